/*
 * Checks how MarkdownView turns Markdown into a QTextDocument: block sizes, margins and weights,
 * bullet indents, inline styles, and the text each block shows. The helpers walk the document's
 * blocks and fragments to find formats, shown text and whether any image exists. Other tests cover
 * fallbacks for text that Qt's parser would drop or that costs too much to style, raw HTML shown
 * as text, images that are never fetched, and links that open only for web and mail schemes. The
 * widget tests host the view in a window and drive it with QTest mouse events.
 */
#include "HttpPeer.h"
#include "ViewTest.h"
#include "components/MarkdownParser.h"
#include "components/MarkdownView.h"

#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

using namespace cobblewick;

namespace {

// Collects every block in document order, from begin() until next() returns an invalid block.
QList<QTextBlock> blocks(const QTextDocument *doc)
{
    QList<QTextBlock> out;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        out << b;
    return out;
}

// The format of the first fragment holding `text`.
QTextCharFormat formatOf(const QTextDocument *doc, const QString &text)
{
    for (const QTextBlock &block : blocks(doc))
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().text().contains(text))
                return it.fragment().charFormat();
    // An empty format means no fragment held the text; its default weight and style make checks
    // that expect styling fail.
    return {};
}

// The document's blocks, one a line; line breaks inside a block show as U+2028.
QString shownText(const QTextDocument *doc)
{
    QStringList out;
    for (const QTextBlock &block : blocks(doc))
        out << block.text();
    return out.join(u'\n');
}

// Concatenates count copies of unit; a count of zero or less gives an empty string.
QString repeated(const QString &unit, qsizetype count)
{
    QString out;
    for (qsizetype i = 0; i < count; ++i)
        out += unit;
    return out;
}

// True if any fragment in any block has an image format, which is how an embedded image would
// appear.
bool hasImage(const QTextDocument *doc)
{
    for (const QTextBlock &block : blocks(doc))
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                return true;
    return false;
}

// The middle of the first character of the fragment holding `text`, in viewport coordinates.
QPoint pointAt(MarkdownView *view, const QString &text)
{
    for (const QTextBlock &block : blocks(view->document()))
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().text().contains(text)) {
                QTextCursor cursor(view->document());
                // One past the fragment's start puts the cursor after its first character, so the
                // point falls inside the fragment rather than on its boundary with the text before
                // it.
                cursor.setPosition(it.fragment().position() + 1);
                return view->cursorRect(cursor).center();
            }
    return {};
}

} // namespace

class MarkdownViewTest : public QObject {
    Q_OBJECT

private slots:
    // Installs the test style once, before any view in this class is built.
    void initTestCase() { viewtest::installStyle(); }

    void blocksTakeTheirSizes_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::addColumn<QList<int>>("sizes");
        QTest::addColumn<QList<int>>("topMargins");

        // "# H1", "## H2", "### H3", paragraph, bullet, divider, "#### H4".
        QTest::newRow("normal") << false << QList<int>{20, 17, 16, 16, 16, -1, 16}
                                << QList<int>{2, 22, 22, 12, 12, 20, 22};
        // Each row lists pixel sizes and top margins for the seven blocks, in source order; -1
        // marks the divider, which has no text to size.
        QTest::newRow("compact") << true << QList<int>{16, 15, 14, 14, 14, -1, 14}
                                 << QList<int>{0, 14, 14, 8, 8, 16, 14};
    }

    void blocksTakeTheirSizes()
    {
        QFETCH(bool, compact);
        QFETCH(QList<int>, sizes);
        QFETCH(QList<int>, topMargins);
        // Seven lines make seven blocks: three headings, a paragraph, a bullet, a divider and a
        // fourth-level heading.
        MarkdownView view(QStringLiteral("# One\n## Two\n### Three\nPlain text\n- item\n---\n#### Four"), compact);
        const QList<QTextBlock> all = blocks(view.document());
        QCOMPARE(all.size(), sizes.size());
        // Headings are demi-bold, and the paragraph, bullet and divider are normal weight; the
        // divider's entry is never read.
        const QList<QFont::Weight> weights{QFont::DemiBold, QFont::DemiBold, QFont::DemiBold, QFont::Normal,
                                           QFont::Normal, QFont::Normal, QFont::DemiBold};
        for (int i = 0; i < all.size(); ++i) {
            QCOMPARE(all[i].blockFormat().topMargin(), topMargins[i]);
            if (sizes[i] < 0) {
                // A divider is drawn as a trailing horizontal ruler with an 8 px bottom margin in
                // both modes.
                QVERIFY(all[i].blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth));
                QCOMPARE(all[i].blockFormat().bottomMargin(), 8);
                continue;
            }
            const QTextCharFormat text = formatOf(view.document(), all[i].text().right(3));
            QCOMPARE(text.font().pixelSize(), sizes[i]);
            QCOMPARE(text.fontWeight(), int(weights[i]));
        }
        // The heading marker is dropped, so the block shows only "One".
        QCOMPARE(all[0].text(), QStringLiteral("One"));
        QCOMPARE(all[3].blockFormat().lineHeight(), compact ? 3 : 5);
        QCOMPARE(all[4].blockFormat().lineHeight(), compact ? 3 : 4);
        // headingFont must give the same size that the level-1 block uses, in both modes.
        QCOMPARE(MarkdownView::headingFont(1, compact).pixelSize(), sizes[0]);
    }

    void bulletsIndentByLevelUnderASecondaryGlyph()
    {
        MarkdownView view(QStringLiteral("- zero\n  - one\n    - two\n- a long item that wraps"));
        const QList<QTextBlock> all = blocks(view.document());
        QCOMPARE(all.size(), 4);
        const qreal base = all[0].blockFormat().leftMargin();
        // Each nesting level adds 18 px to the left margin, counted from the level-0 margin.
        QCOMPARE(all[1].blockFormat().leftMargin() - base, 18.0);
        QCOMPARE(all[2].blockFormat().leftMargin() - base, 36.0);
        // The glyph hangs before the text: wrapped lines start under the text.
        QCOMPARE(all[0].blockFormat().textIndent(), -base);
        QVERIFY(all[0].text().startsWith(QChar(0x2022)));
        const QTextCharFormat glyph = formatOf(view.document(), QString(QChar(0x2022)));
        QCOMPARE(glyph.font().pixelSize(), 15);
        // The glyph is 15 px in the palette's secondary colour, set apart from the item's text.
        QCOMPARE(glyph.foreground().color(), AppStyle::secondary(view.palette()));
    }

    void inlineStylesAreKept()
    {
        MarkdownView view(QStringLiteral("Some **bold**, *slanted*, `code` and ~~gone~~ text\n# A **strong** head"));
        const QTextDocument *doc = view.document();
        // Emphasis, code and strike markers are removed from the shown text; only their formats
        // remain.
        QCOMPARE(doc->toPlainText(), QStringLiteral("Some bold, slanted, code and gone text\nA strong head"));
        QVERIFY(formatOf(doc, "bold").fontWeight() >= QFont::Bold);
        QVERIFY(formatOf(doc, "slanted").fontItalic());
        QVERIFY(formatOf(doc, "code").fontFixedPitch());
        QVERIFY(formatOf(doc, "gone").fontStrikeOut());
        QCOMPARE(formatOf(doc, "Some").fontWeight(), int(QFont::Normal));
        // Inline code keeps the 16 px body size and only switches to a fixed-pitch font.
        QCOMPARE(formatOf(doc, "code").font().pixelSize(), 16);
        QVERIFY(formatOf(doc, "strong").fontWeight() >= QFont::Bold);
        // Bold inside a level-1 heading keeps the heading's 20 px size.
        QCOMPARE(formatOf(doc, "strong").font().pixelSize(), 20);
    }

    void structureQtFindsInABlockStaysReadable()
    {
        MarkdownView view(QStringLiteral("Steps:\n1. first\n2. second\n> quoted"));
        const QList<QTextBlock> all = blocks(view.document());
        // Numbered and quoted lines stay in one block with their markers visible, instead of
        // becoming separate list or quote blocks.
        QCOMPARE(all.size(), 1);
        const QString text = all[0].text();
        QVERIFY2(text.contains(QStringLiteral("1. first")) && text.contains(QStringLiteral("2. second")),
                 qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("quoted")));
    }

    void blocksShowTheirOwnText_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("shown");

        // Lines joined inside one block show as U+2028 in QTextBlock::text, so the expected
        // strings use it between source lines.
        const QString br(QChar::LineSeparator);
        QTest::newRow("plus marker") << "+ item" << "+ item";
        QTest::newRow("dash and tab") << "-\titem" << "-\titem";
        QTest::newRow("four dashes") << "----" << "----";
        QTest::newRow("underscores") << "___" << "___";
        // "- - -" is a bullet whose text is "- -", so it shows the bullet glyph before that text.
        QTest::newRow("spaced dashes") << "- - -" << QStringLiteral("\u2022- -");
        QTest::newRow("spaced asterisks") << "* * *" << QStringLiteral("\u2022* *");
        QTest::newRow("numbered lines") << "1. one\n2) two" << "1. one" + br + "2) two";
        QTest::newRow("quote") << "> quoted" << "> quoted";
        QTest::newRow("underlined with =") << "Title\n===" << "Title" + br + "===";
        QTest::newRow("underlined with -") << "Title\n----" << "Title" + br + "----";
        QTest::newRow("fence") << "```\ncode\n```" << "```" + br + "code" + br + "```";
        QTest::newRow("tilde fence") << "~~~ x" << "~~~ x";
        QTest::newRow("table") << "| a |\n| --- |" << "| a |" + br + "| --- |";
        QTest::newRow("link definition") << "[a]: https://example.com" << "[a]: https://example.com";
        QTest::newRow("hash and tab") << "#\tword" << "#\tword";
        QTest::newRow("paragraph lines") << "one\ntwo" << "one" + br + "two";
        QTest::newRow("markup at a line start") << "**bold** and\n*slanted* `code`" << "bold and" + br + "slanted code";
        // Three backticks closing on the same line form an inline code span, not a fence, so only
        // "code here" shows.
        QTest::newRow("code span of three backticks") << "```code``` here" << "code here";
    }

    void blocksShowTheirOwnText()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, shown);
        MarkdownView view(markdown);
        QCOMPARE(shownText(view.document()), shown);
    }

    // Lines without markup skip Qt's parse: only those the parse shows as they are.
    void plainLinesSkipTheParseUnchanged_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("plain");
        QTest::newRow("words and punctuation")
            << "Line 4: the client's week (and what's next) - 50% done, #3; really? yes! \"so\" = fine" << true;
        QTest::newRow("slash, colon, plus") << "and/or at 9:30, 2+2, see notes/week" << true;
        QTest::newRow("two spaces inside") << "two  spaces" << true;
        QTest::newRow("other scripts") << QStringLiteral("۲۳ آذر — café “quoted” …") << true;
        QTest::newRow("several lines") << "one\ntwo\nthree" << true;
        // Block openers on later lines still count as plain, so inlineSource must stop Qt from
        // reading them as lists, headings or underlines.
        QTest::newRow("a block opener on a later line") << "intro\n1. one\n# two\n+ three\n- four\n===" << true;
        QTest::newRow("emphasis") << "a *b* c" << false;
        QTest::newRow("underscore") << "snake_case" << false;
        QTest::newRow("code") << "run `x`" << false;
        QTest::newRow("link") << "[a](https://example.com)" << false;
        QTest::newRow("web address") << "see https://example.com" << false;
        QTest::newRow("www address") << "see WWW.example.com" << false;
        QTest::newRow("mail address") << "mail ann@example.com" << false;
        QTest::newRow("entity") << "AT&amp;T" << false;
        QTest::newRow("escape") << "a \\* b" << false;
        QTest::newRow("html") << "<b>x</b>" << false;
        QTest::newRow("strikethrough") << "~~x~~" << false;
        QTest::newRow("tab") << "a\tb" << false;
        QTest::newRow("line separator") << QStringLiteral("a\u2028b") << false;
        QTest::newRow("next line control") << QStringLiteral("a\u0085b") << false;
        QTest::newRow("blank at a line's start") << "one\n two" << false;
        QTest::newRow("blank at a line's end") << "one \ntwo" << false;
    }

    void plainLinesSkipTheParseUnchanged()
    {
        QFETCH(QString, text);
        QFETCH(bool, plain);
        QCOMPARE(MarkdownParser::isPlainInline(text), plain);
        if (!plain)
            return;
        QTextDocument parsed;
        parsed.setMarkdown(MarkdownParser::inlineSource(text),
                           QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub
                                                           | QTextDocument::MarkdownNoHTML));
        // For a plain line, Qt's parse of inlineSource must give back the text unchanged,
        // character for character.
        QCOMPARE(parsed.toPlainText(), text);
    }

    // A link reference definition would be taken by Qt's parser and dropped with its
    // label, however the label and destination fall over the lines: every word shows, in
    // the source's order.
    void linkDefinitionsShowEveryWord_data()
    {
        QTest::addColumn<QString>("markdown");
        const QString url = QStringLiteral("https://example.com/ws");
        QTest::newRow("at the start, one line") << "[ws]: " + url;
        QTest::newRow("label over two lines") << "[Worksheet for\nnext session]: " + url;
        QTest::newRow("label over three lines, title on the next")
            << "[Worksheet\nfor the next\nsession]:\n" + url + "\n(Values worksheet)";
        QTest::newRow("inside a paragraph, with a title") << "Intro line\n[Worksheet for\nnext session]: " + url
                + " \"Values worksheet\"\nPlease fill it in before Friday.";
        QTest::newRow("a paragraph of its own, with a title and a line after")
            << "Intro line\n\n[Worksheet for\nnext session]: " + url
                + " \"Values worksheet\"\nPlease fill it in before Friday.";
        QTest::newRow("after a line, on one line") << "Intro line\n[ws]: " + url;
        QTest::newRow("destination with spaces, bracketed")
            << QStringLiteral("[ws]: <https://example.com/values sheet>");
        QTest::newRow("destination with spaces") << QStringLiteral("[ws]: https://example.com/values sheet");
        QTest::newRow("destination on the next line") << "[ws]:\n" + url;
        QTest::newRow("two in a row") << QStringLiteral("[a]: https://example.com/a\n[b]: https://example.com/b");
        QTest::newRow("used by a reference") << "See [ws] first.\n[ws]: " + url;
        QTest::newRow("escaped bracket in the label") << "[work\\]sheet]: " + url;
        QTest::newRow("bracket inside the label") << "[work [sheet] one]: " + url;
        // CommonMark allows link labels of up to 999 characters, so rows on both sides of that
        // bound are checked.
        QTest::newRow("label of 999 characters") << "[" + QString(999, u'w') + "]: " + url;
        QTest::newRow("label past 999 characters") << "[" + QString(1000, u'w') + "]: " + url;
    }

    void linkDefinitionsShowEveryWord()
    {
        QFETCH(QString, markdown);
        // Both the normal and the compact view must keep every word.
        for (const bool compact : {false, true}) {
            MarkdownView view(markdown, compact);
            const QString shown = view.document()->toPlainText();
            qsizetype at = 0;
            // Splitting on runs of non-word characters leaves the bare words; searching from the
            // last match proves they appear in the source's order.
            for (const QString &word : markdown.split(QRegularExpression(QStringLiteral("\\W+")), Qt::SkipEmptyParts)) {
                at = shown.indexOf(word, at);
                QVERIFY2(at >= 0, qPrintable(QStringLiteral("\"%1\" missing from \"%2\"").arg(word, shown)));
                at += word.size();
            }
        }
    }

    void costlyBlocksShowAsPlainText_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("styled");

        const qsizetype length = MarkdownView::maxBlockLength;
        const qsizetype pieces = MarkdownView::maxStyledPieces;
        // "**b** " is six characters, so atLength is exactly maxBlockLength long and still styled;
        // it shows as "b" followed by everything after the closing markers.
        const QString atLength = QStringLiteral("**b** ") + QString(length - 6, u'x');
        QTest::newRow("at the length bound") << atLength << u'b' + atLength.mid(5) << true;
        QTest::newRow("past the length bound")
            << atLength + u'y' << atLength + QChar(0x2026) << false;
        // 20000 characters of "*a" are cut to the first maxBlockLength of them, shown raw because
        // the fallback does no styling.
        QTest::newRow("past it by far") << repeated(QStringLiteral("*a"), 10000)
                                        << repeated(QStringLiteral("*a"), length / 2) + QChar(0x2026) << false;
        // The cut never splits a character of two code units.
        const QString faces = u'x' + repeated(QStringLiteral("\U0001F600"), length / 2);
        QTest::newRow("cut before a pair") << faces << faces.left(length - 1) + QChar(0x2026) << false;
        // maxStyledPieces emphasis pairs are still styled and lose their markers; two more make
        // the block fall back to its raw source.
        QTest::newRow("at the piece bound") << repeated(QStringLiteral("*b"), pieces) << QString(pieces, u'b') << true;
        const QString tooMany = repeated(QStringLiteral("*b"), pieces + 2);
        QTest::newRow("past the piece bound") << tooMany << tooMany << false;
        // The plain fallback keeps line breaks as U+2028 inside one block, just like styled
        // paragraphs.
        QTest::newRow("plain lines keep their breaks")
            << tooMany + QStringLiteral("\nnext") << tooMany + QChar(QChar::LineSeparator) + QStringLiteral("next")
            << false;
    }

    void costlyBlocksShowAsPlainText()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, shown);
        QFETCH(bool, styled);
        MarkdownView view(markdown);
        QCOMPARE(shownText(view.document()), shown);
        // The first fragment holding "b" shows whether any styling was applied: it must be italic
        // or bold only when the row expects styling.
        QCOMPARE(formatOf(view.document(), QStringLiteral("b")).fontItalic()
                     || formatOf(view.document(), QStringLiteral("b")).fontWeight() >= QFont::Bold,
                 styled);
    }

    void htmlShowsAsText()
    {
        MarkdownView view(QStringLiteral("<b>bold?</b> and <img src=\"file:///etc/hostname\">\n\n<div>block</div>"));
        const QString text = view.document()->toPlainText();
        QVERIFY2(text.contains(QStringLiteral("<b>bold?</b>")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("<img src=\"file:///etc/hostname\">")));
        QVERIFY(text.contains(QStringLiteral("<div>block</div>")));
        // The img tag appears only as text, so no image format is created.
        QVERIFY(!hasImage(view.document()));
        // A "<b>" tag shown as text must not make its content bold.
        QVERIFY(formatOf(view.document(), "bold?").fontWeight() < QFont::Bold);
    }

    void imagesAreNeverLoaded()
    {
        QTemporaryDir dir;
        // A real image on disk and a local HTTP server answering every request give a local and a
        // remote image that could load if fetching were attempted.
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        const QString file = dir.filePath(QStringLiteral("x.png"));
        QVERIFY(image.save(file));
        HttpPeer peer;
        QVERIFY(peer.listen());
        peer.setHandler([](const HttpPeer::Request &) { return HttpPeer::Reply::text(200, "png?", "image/png"); });
        const QUrl local = QUrl::fromLocalFile(file);
        const QUrl remote(peer.baseUrl().toString() + QStringLiteral("/x.png"));

        MarkdownView view(QStringLiteral("![local](%1) and ![remote](%2)\n- ![](%1)")
                              .arg(local.toString(), remote.toString()));
        auto window = viewtest::host(&view, {400, 200});
        // Painting and settling give lazy resource loading every chance to run before the checks.
        window->grab(); // lays out and paints the whole document
        viewtest::settle();
        QVERIFY(!hasImage(view.document()));
        // Images show as their alt text; the bullet with empty alt text shows only its glyph.
        QCOMPARE(view.document()->toPlainText(), QStringLiteral("local and remote\n\u2022"));
        for (const QUrl &url : {local, remote}) {
            QVERIFY(view.document()->resource(QTextDocument::ImageResource, url).isNull());
        }
        // The server received no request, so the remote image was never fetched.
        QVERIFY(peer.requests().isEmpty());
        window.release()->deleteLater();
    }

    void onlyWebAndMailLinksOpenOnAClick_data()
    {
        QTest::addColumn<QString>("href");
        QTest::addColumn<bool>("opens");

        QTest::newRow("https") << "https://example.com/a?b=1" << true;
        QTest::newRow("http") << "http://example.com/" << true;
        QTest::newRow("mailto") << "mailto:coach@example.com" << true;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        // Only http, https and mailto open; file, javascript, relative and custom-scheme links
        // stay inert.
        QTest::newRow("relative") << "notes/other" << false;
        QTest::newRow("custom scheme") << "cobblewick://open" << false;
    }

    void onlyWebAndMailLinksOpenOnAClick()
    {
        QFETCH(QString, href);
        QFETCH(bool, opens);
        MarkdownView view(QStringLiteral("Read [the link](%1) now").arg(href), true);
        QList<QUrl> opened;
        // The opener records each URL instead of opening it, so the test can see whether a click
        // reached it.
        view.setLinkOpener([&opened](const QUrl &url) { opened << url; });
        auto window = viewtest::host(&view, {400, 120});
        // The anchor keeps its href as written even when its scheme will be refused, so refusal
        // happens at click time.
        QCOMPARE(formatOf(view.document(), "the link").anchorHref(), href);

        const QPoint link = pointAt(&view, QStringLiteral("the link"));
        // Hovering and a click outside the link open nothing.
        QTest::mouseMove(view.viewport(), link);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, pointAt(&view, QStringLiteral("Read")));
        // Hovering over the link and clicking on plain text must not open anything.
        QVERIFY(opened.isEmpty());
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, link);
        // Only a click on the link itself calls the opener, and only for an allowed scheme.
        QCOMPARE(opened, opens ? QList<QUrl>{QUrl(href)} : QList<QUrl>());
        window.release()->deleteLater();
    }

    void emptyTextGivesAnEmptyDocument()
    {
        MarkdownView view(QStringLiteral("\n \n"));
        // Text holding only blank lines gives a document with no content.
        QVERIFY(view.document()->isEmpty());
        // setMarkdown replaces the earlier content and applies inline styling again.
        view.setMarkdown(QStringLiteral("now *some*"));
        QCOMPARE(view.document()->toPlainText(), QStringLiteral("now some"));
    }

    void screenshots()
    {
        // One note holding every block kind, nested bullets, a link, inline HTML and numbered
        // lines, rendered at normal and compact sizes for visual checks.
        const QString note = QStringLiteral(
            "# Session summary\nThe client described **three** pressures at work and one at home; "
            "we agreed to *focus on delegation* first.\n\n## Themes\n- Delegation: hands off `status reports`\n"
            "  - Trusting the new lead\n    - Weekly check-in instead of daily\n- Boundaries after 7 pm\n---\n"
            "### Next steps\nRead [the article](https://example.com) and note <b>one</b> moment.\n1. Try it\n2. Log it");
        MarkdownView normal(note);
        auto window = viewtest::host(&normal, {560, 620});
        viewtest::screenshot(window.get(), QStringLiteral("markdown-normal"));
        MarkdownView compact(note, true);
        auto small = viewtest::host(&compact, {420, 480});
        viewtest::screenshot(small.get(), QStringLiteral("markdown-compact"));
        window.release()->deleteLater();
        small.release()->deleteLater();
    }
};

// The view is a widget, so the test needs a full GUI application.
QTEST_MAIN(MarkdownViewTest)
#include "tst_markdownview.moc"
