/*
 * Checks that MarkdownParser::parse cuts Markdown text into heading, bullet, paragraph and divider
 * blocks, each with a level, trimmed text and an id. Each data row gives source text and the
 * expected blocks, flattened by describe into one short string per block. A separate test checks
 * that ids differ between blocks and between parses.
 */
#include "components/MarkdownParser.h"

#include <QTest>

using namespace cobblewick;

namespace {

// Blocks as one line each: "H2 text", "B1 text", "P text", "D".
QStringList describe(const QList<MarkdownBlock> &blocks)
{
    QStringList out;
    for (const MarkdownBlock &block : blocks) {
        switch (block.kind) {
        case MarkdownBlock::Kind::Heading:
            // Headings and bullets print their level, so a wrong nesting depth fails the
            // comparison just as wrong text would.
            out << QStringLiteral("H%1 %2").arg(block.level).arg(block.text);
            break;
        case MarkdownBlock::Kind::Bullet:
            out << QStringLiteral("B%1 %2").arg(block.level).arg(block.text);
            break;
        case MarkdownBlock::Kind::Paragraph:
            out << QStringLiteral("P ") + block.text;
            break;
        case MarkdownBlock::Kind::Divider:
            // The block's text is appended, so the expected "D" also checks that a divider carries
            // no text.
            out << QStringLiteral("D") + block.text;
            break;
        }
    }
    return out;
}

} // namespace

class MarkdownParserTest : public QObject {
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QStringList>("blocks");

        QTest::newRow("empty") << "" << QStringList();
        // Lines made only of whitespace count as blank, so they yield no blocks at all.
        QTest::newRow("blank lines only") << "\n  \n\t\n" << QStringList();
        // Adjacent lines join into one paragraph with "\n", and a blank line ends it; "  - nested"
        // shows that two leading spaces make level 1.
        QTest::newRow("every kind")
            << "first line\nsecond line\n\n## Heading\n- item\n  - nested\n---"
            << QStringList{"P first line\nsecond line", "H2 Heading", "B0 item", "B1 nested", "D"};
        // Both CR and CRLF end a line, so "c\r\r\nd" reads as "c", a blank line, then "d": two
        // paragraphs.
        QTest::newRow("CR and CRLF") << "a\rb\r\nc\r\r\nd" << QStringList{"P a\nb\nc", "P d"};
        // A heading needs one to six hashes and then a space; a tab, no text or a seventh hash
        // leaves a paragraph.
        QTest::newRow("hash without space") << "#word" << QStringList{"P #word"};
        QTest::newRow("seven hashes") << "####### deep" << QStringList{"P ####### deep"};
        QTest::newRow("hash alone") << "#" << QStringList{"P #"};
        QTest::newRow("hash and spaces") << "#   " << QStringList{"P #"};
        QTest::newRow("hash then tab") << "#\tword" << QStringList{"P #\tword"};
        QTest::newRow("six hashes") << "###### six" << QStringList{"H6 six"};
        QTest::newRow("closing hashes kept") << "# Title ##" << QStringList{"H1 Title ##"};
        QTest::newRow("indented heading") << "   ### Indented" << QStringList{"H3 Indented"};
        // A divider is exactly three dashes or asterisks, with spaces only around them; "- - -" is
        // read as a bullet instead.
        QTest::newRow("four dashes") << "----" << QStringList{"P ----"};
        QTest::newRow("spaced dashes") << "- - -" << QStringList{"B0 - -"};
        QTest::newRow("spaced asterisks") << "* * *" << QStringList{"B0 * *"};
        QTest::newRow("three asterisks") << "***" << QStringList{"D"};
        QTest::newRow("indented rule") << "  ---  " << QStringList{"D"};
        QTest::newRow("dash and spaces") << "-   " << QStringList{"P -"};
        QTest::newRow("dot bullet") << QString::fromUtf8("\u2022 dot") << QStringList{"B0 dot"};
        // Indent level follows leading spaces: three give level 1 and four give level 2, while a
        // tab gives 0.
        QTest::newRow("three spaces") << "   - three" << QStringList{"B1 three"};
        QTest::newRow("four spaces") << "    - four" << QStringList{"B2 four"};
        QTest::newRow("tab indent") << "\t- tabbed" << QStringList{"B0 tabbed"};
        QTest::newRow("bullet text trimmed") << "-    spaced  " << QStringList{"B0 spaced"};
        // Numbered and quoted lines have no block kind of their own, so they stay inside the
        // paragraph; a bullet or heading ends it.
        QTest::newRow("numbered and quoted lines join")
            << "Intro\n1. one\n> quoted\n# Next" << QStringList{"P Intro\n1. one\n> quoted", "H1 Next"};
        QTest::newRow("bullet ends paragraph") << "text\n- item\nmore" << QStringList{"P text", "B0 item", "P more"};
        QTest::newRow("inner spacing kept") << "  a   b  \n c" << QStringList{"P a   b\nc"};
        // Trimming removes Unicode spaces such as no-break, em and ideographic spaces, but not a
        // vertical tab.
        QTest::newRow("unicode spaces trimmed") << QString::fromUtf8("\u00a0\u2003word\u3000") << QStringList{"P word"};
        QTest::newRow("vertical tab is not trimmed") << "\vword" << QStringList{"P \vword"};
    }

    void parse()
    {
        QFETCH(QString, markdown);
        QFETCH(QStringList, blocks);
        QCOMPARE(describe(MarkdownParser::parse(markdown)), blocks);
    }

    void everyBlockGetsItsOwnId()
    {
        const auto first = MarkdownParser::parse(QStringLiteral("# a\nb\n- c"));
        const auto again = MarkdownParser::parse(QStringLiteral("# a\nb\n- c"));
        QCOMPARE(first.size(), 3);
        QVERIFY(first[0].id != first[1].id && first[1].id != first[2].id);
        // Parsing the same text twice gives new ids, so ids cannot be derived from content or
        // position.
        QVERIFY(first[0].id != again[0].id);
    }
};

// The parser builds no widgets, so a GUI-less application is enough.
QTEST_GUILESS_MAIN(MarkdownParserTest)
#include "tst_markdownparser.moc"
