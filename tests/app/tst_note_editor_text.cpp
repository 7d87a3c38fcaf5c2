// The note editor's text, read after each change from what changed since the last read, against
// the whole document walked afresh, through random runs of what the coach and other windows do
// (RapidCheck). A failure prints the RC_PARAMS that replay it.
#include "ViewTest.h"
#include "meeting/EditorText.h"
#include "meeting/PlainNoteTextEditor.h"

#include <QClipboard>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include <rapidcheck.h>

#include <memory>
#include <string>
#include <vector>

using namespace cobblewick;

namespace {

// Every kind of line break the document splits on, a separator it keeps in a paragraph, a
// character of two code units and one it reads back as a space.
const QStringList pieces{QStringLiteral("a"),      QStringLiteral("b"),      QStringLiteral(" "),
                         QStringLiteral("\n"),     QStringLiteral("\r\n"),   QStringLiteral("\r"),
                         QStringLiteral("\u2028"), QStringLiteral("\u2029"), QStringLiteral("\U0001F600"),
                         QStringLiteral("\u00a0")};

QString someText(int most)
{
    QString text;
    for (const int piece :
         *rc::gen::resize(most, rc::gen::container<std::vector<int>>(rc::gen::inRange(0, int(pieces.size())))))
        text += pieces.at(piece);
    return text;
}

// Another window's copy: mostly one kind of break, at times mixed.
QString handedIn()
{
    QString text = someText(40);
    if (*rc::gen::inRange(0, 3) != 0) {
        const QString only =
            QStringList{QStringLiteral("\n"), QStringLiteral("\r\n"), QStringLiteral("\r")}[*rc::gen::inRange(0, 3)];
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"))
            .replace(QLatin1Char('\r'), QLatin1Char('\n'))
            .replace(QChar::ParagraphSeparator, QLatin1Char('\n'))
            .replace(QLatin1Char('\n'), only);
    }
    return text;
}

std::string shown(const QString &text)
{
    const std::unique_ptr<char[]> pretty(QTest::toPrettyUnicode(text));
    return pretty.get();
}

int somePosition(const QTextDocument &document)
{
    return *rc::gen::inRange(0, document.characterCount());
}

enum class Act { type, typeOver, select, backspace, del, enter, paste, undo, redo, setText, count };

} // namespace

class NoteEditorTextTest : public QObject {
    Q_OBJECT

private slots:
    void readsAsTheDocumentWalked()
    {
        const bool held = rc::check("the editor's text is the document's", [] {
            auto *editor = new PlainNoteTextEditor({});
            const std::unique_ptr<QWidget> window = viewtest::host(editor, {480, 360});
            editor->setFocus();
            QTextDocument &document = *editor->document();
            // The break the editor writes: the first kind of the last text that replaced its own.
            QString lineBreak = QStringLiteral("\n");
            const int steps = *rc::gen::inRange(1, 60);
            for (int step = 0; step < steps; ++step) {
                // Some changes come between two reads.
                for (int change = *rc::gen::inRange(1, 4); change > 0; --change) {
                    QTextCursor cursor = editor->textCursor();
                    switch (*rc::gen::inRange(0, int(Act::count))) {
                    case int(Act::type):
                        cursor.setPosition(somePosition(document));
                        cursor.insertText(someText(6));
                        editor->setTextCursor(cursor);
                        break;
                    case int(Act::typeOver):
                        cursor.insertText(someText(4));
                        editor->setTextCursor(cursor);
                        break;
                    case int(Act::select):
                        cursor.setPosition(somePosition(document));
                        cursor.setPosition(somePosition(document), QTextCursor::KeepAnchor);
                        editor->setTextCursor(cursor);
                        break;
                    case int(Act::backspace):
                        QTest::keyClick(editor, Qt::Key_Backspace);
                        break;
                    case int(Act::del):
                        QTest::keyClick(editor, Qt::Key_Delete);
                        break;
                    case int(Act::enter):
                        QTest::keyClick(editor, Qt::Key_Return);
                        break;
                    case int(Act::paste):
                        QGuiApplication::clipboard()->setText(
                            someText(12).replace(QLatin1Char('\n'), QLatin1String("\r\n")));
                        editor->paste();
                        break;
                    case int(Act::undo):
                        editor->undo();
                        break;
                    case int(Act::redo):
                        editor->redo();
                        break;
                    case int(Act::setText): {
                        const QString text = handedIn();
                        if (EditorText::of(document, lineBreak) != text)
                            lineBreak = EditorText::lineBreakOf(text);
                        editor->setText(text);
                        break;
                    }
                    }
                }
                const QString read = editor->text();
                const QString walked = EditorText::of(document, lineBreak);
                if (read != walked)
                    RC_FAIL("read " + shown(read) + ", the document holds " + shown(walked));
            }
        });
        QVERIFY(held);
    }
};

QTEST_MAIN(NoteEditorTextTest)
#include "tst_note_editor_text.moc"
