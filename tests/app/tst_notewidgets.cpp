/*
 * Tests the meeting-note widgets with Qt Test: the plain-text notes editor, the note title field,
 * the ask bar, metadata chips and the meeting banners. Each private slot is one test, and an
 * X_data slot feeds rows to X, which reads them back with QFETCH. Helpers in the anonymous
 * namespace put an editor in a focused window and record the text each edit signal reports. They
 * also convert an index in the stored text, where CR LF counts as two characters, into a document
 * position, where it counts as one. initTestCase pins DateText to a fixed UTC noon in en_US so
 * banner titles come out the same on every run, and cleanupTestCase resets that context. The
 * single test that switches the context puts the pinned one back through a scope guard.
 */
#include "LayoutCheck.h"
#include "ViewTest.h"
#include "WordOrder.h"
#include "components/DateText.h"
#include "meeting/AskBar.h"
#include "meeting/CaptureNoticeBanner.h"
#include "meeting/EditorText.h"
#include "meeting/MetadataChip.h"
#include "meeting/NoteTitleField.h"
#include "meeting/PlainNoteTextEditor.h"
#include "meeting/ProcessingBanner.h"
#include "meeting/ScheduledMeetingBanner.h"
#include "meeting/UnsentTranscriptBanner.h"

#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextLayout>

#include <functional>

using namespace cobblewick;
using cobblewick::testing::layoutFaults;
using cobblewick::testing::wordOrderOnScreen;

namespace {

// Sets DateText's zone, locale and clock to UTC, en_US and 2025-06-10 12:00 UTC. bannerTitle's
// "Today" and "Yesterday" rows depend on that fixed now. Called once from initTestCase, and again
// by the scope guard in composedDatesReadAsTheirLocaleWritesThem to restore the context after it
// swaps in another.
void pinDates()
{
    // The clock lambda returns the same instant on every call, so relative dates never drift while
    // the suite runs.
    DateText::setContext(DateContext{QTimeZone::utc(), QLocale(QStringLiteral("en_US")),
                                     [] { return QDateTime(QDate(2025, 6, 10), QTime(12, 0), QTimeZone::utc()); }});
}

// An editor in a window, focused, caret at the end.
struct EditorFixture {
    // Metrics defaults to {}, which the tests expect to give the meeting look: 17 px text, line
    // height 4, paragraph margin 8. metricsAreTheScreens passes its own {size, line, paragraph}.
    // The editor is built without a parent and handed to viewtest::host, which returns the window
    // as a unique_ptr.
    explicit EditorFixture(PlainNoteTextEditor::Metrics metrics = {})
        : editor(new PlainNoteTextEditor(metrics))
        , window(viewtest::host(editor, {480, 360}))
    {
        // Focus makes the QTest key events land on the editor the way the coach's typing would.
        editor->setFocus();
    }
    // The unique_ptr gives up the window first so it is not deleted twice. deleteLater then
    // postpones deletion until control returns to the event loop, after events queued by the
    // test's keystrokes have been handled. The fixture never deletes editor itself.
    ~EditorFixture() { window.release()->deleteLater(); }

    // Raw pointer into the hosted window; the tests use it only while the fixture is alive.
    PlainNoteTextEditor *editor;
    // Owns the window viewtest::host built around the editor until the destructor releases it.
    std::unique_ptr<QWidget> window;
};

// Each edit's text, as the screen takes it.
void recordEdits(NoteTitleField *field, QStringList &edits)
{
    // The field is the connection's context object, so Qt drops the connection when the field is
    // destroyed. edits is captured by reference and must outlive every emission.
    QObject::connect(field, &NoteTitleField::textEdited, field, [&edits](const QString &text) { edits << text; });
}
// edited carries no text, so the lambda reads editor->text() when the signal fires; each entry is
// the whole text after that edit.
void recordEdits(PlainNoteTextEditor *editor, QStringList &edits)
{
    QObject::connect(editor, &PlainNoteTextEditor::edited, editor, [editor, &edits] { edits << editor->text(); });
}

// Hands `stored` to the field as the screen would: once, again unchanged, then back after
// each edit; the caret, the selection, the document's revision and its undo history stay.
template<class Field> void handBackTouchesNothing(Field *field, const QString &stored)
{
    // Only edit signals fill this list. Exactly one entry later shows that none of the setText
    // calls counted as an edit.
    QStringList edits;
    recordEdits(field, edits);
    // The first hand-in really sets the text. shown keeps the document's normalised plain text,
    // which the final undo must return to.
    field->setText(stored);
    QTextDocument *document = field->document();
    const QString shown = document->toPlainText();

    // Every stored text used has more than three characters, so position 3 is valid inside the
    // first word.
    QTextCursor caret = field->textCursor();
    caret.setPosition(3);
    field->setTextCursor(caret);
    // QTextDocument::revision rises on each change to the document. An equal value after the
    // second setText proves the document was not rewritten.
    const int revision = document->revision();
    field->setText(stored);
    QCOMPARE(document->revision(), revision);
    QCOMPARE(field->textCursor().position(), 3);

    // A keystroke, the screen's echo of it, and the same value again later.
    QTest::keyClicks(field, QStringLiteral("x"));
    // Only the keystroke added an edit. For "Weekly plan…", an x typed at position 3 gives
    // "Weexkly plan…", which is what gets echoed back.
    QCOMPARE(edits.size(), 1);
    // The echo carries the field's own reported text. It must match the document closely enough to
    // be taken as no change.
    field->setText(edits.last());
    caret = field->textCursor();
    caret.setPosition(1);
    // Anchor 1 and position 5 make a selection. If the text were replaced, it would collapse or
    // move.
    caret.setPosition(5, QTextCursor::KeepAnchor);
    field->setTextCursor(caret);
    const int edited = document->revision();
    // The keystroke left at least one undo step. Repeated hand-ins must neither add to nor clear
    // the history.
    const int undoSteps = document->availableUndoSteps();
    QVERIFY(undoSteps >= 1);
    // Handed in twice, as a screen that echoes each change and later repeats its value would do.
    field->setText(edits.last());
    field->setText(edits.last());
    QCOMPARE(document->revision(), edited);
    QCOMPARE(document->availableUndoSteps(), undoSteps);
    QCOMPARE(field->textCursor().anchor(), 1);
    QCOMPARE(field->textCursor().position(), 5);
    QCOMPARE(edits.size(), 1);

    // The history still undoes the keystroke.
    document->undo();
    QCOMPARE(document->toPlainText(), shown);
}

// Types `keys` into `target`: "\n" is Return, "\r" the keypad's Enter, the rest as typed.
void typeKeys(QWidget *target, const QString &keys)
{
    // Each QChar becomes one key event. Keypad Enter is sent with KeypadModifier, so it arrives as
    // Key_Enter from the keypad, distinct from Return.
    for (const QChar key : keys) {
        if (key == u'\n')
            QTest::keyClick(target, Qt::Key_Return);
        else if (key == u'\r')
            QTest::keyClick(target, Qt::Key_Enter, Qt::KeypadModifier);
        else
            QTest::keyClicks(target, QString(key));
    }
}

// Where the document has the stored text's index `at`: a CR LF is one paragraph break there.
int documentPosition(const QString &stored, qsizetype at)
{
    // Each CR LF before `at` takes two stored characters but only one paragraph break in the
    // document, so their count is subtracted. LF, lone CR, U+2028 and U+2029 take one character in
    // both, so they need no change. Example: in "a\r\nb\nc", at 4 gives left(4) = "a\r\nb", one CR
    // LF, so position 3, just after b.
    return int(at - stored.left(at).count(QLatin1String("\r\n")));
}

// The index where the stored text's last line starts, after its last line break.
qsizetype lastLineStart(const QString &text)
{
    // The "\r\n" alternative comes first, so a CR LF matches as one break rather than a CR and
    // then an LF. Static, so the pattern is compiled once.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|[\r\n\u2028\u2029]"));
    qsizetype start = 0;
    // start ends at the end of the last break found. A text without breaks leaves 0. Example:
    // "Weekly plan\r\nsecond\tline\r\nthird" has its last CR LF at 24–25, so it returns 26.
    for (const QRegularExpressionMatch &found : lineBreak.globalMatch(text))
        start = found.capturedEnd();
    return start;
}

// Rows of stored texts, each for the notes' editor and for the title field.
void addStoredTextRows(const QList<std::pair<const char *, QString>> &texts)
{
    // The title column chooses NoteTitleField when true and PlainNoteTextEditor when false.
    QTest::addColumn<bool>("title");
    QTest::addColumn<QString>("stored");
    // Every text appears twice, giving rows named like "notes, CR LF" and "title, CR LF".
    for (const bool title : {false, true}) {
        for (const auto &[name, text] : texts)
            QTest::addRow("%s, %s", title ? "title" : "notes", name) << title << text;
    }
}

} // namespace

// Qt Test runs the private slots in declaration order. initTestCase and cleanupTestCase bracket
// the whole run, and each X_data slot supplies the rows for X.
class NoteWidgetsTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the first test; the style and pinned dates stay in force for every test.
    void initTestCase()
    {
        viewtest::installStyle();
        pinDates();
    }
    // Clears the pinned context so nothing set here outlives the suite.
    void cleanupTestCase() { DateText::resetContext(); }

    void typingKeepsCaretAndHistory()
    {
        // Starts from the fixture's empty, focused editor.
        EditorFixture f;
        QStringList edits;
        recordEdits(f.editor, edits);
        f.editor->setText(QStringLiteral("first line"));
        QVERIFY(edits.isEmpty()); // an outside value is not an edit
        // Moving to the end puts the typed text after "first line".
        f.editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(f.editor, QStringLiteral(" more"));
        QCOMPARE(f.editor->text(), QStringLiteral("first line more"));
        // The last recorded edit holds the whole text, not just the typed characters.
        QCOMPARE(edits.last(), QStringLiteral("first line more"));
        // The screen hands each edit back: the same text changes nothing.
        f.editor->setText(edits.last());
        // 15 is the length of "first line more". Handing back the same text leaves the caret right
        // after the typed characters.
        QCOMPARE(f.editor->textCursor().position(), 15);
        QVERIFY(f.editor->document()->isUndoAvailable());
        // A single Ctrl+Z is expected to remove all five typed characters at once. That can only
        // work if the echo above left the undo history alone.
        QTest::keyClick(f.editor, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(f.editor->text(), QStringLiteral("first line"));
    }

    // Stored texts that the document reads back normalised: handed in again, or echoed
    // after an edit, they touch nothing in the notes' editor nor in the title field.
    void aValueHandedInAgainTouchesNothing_data()
    {
        // Each text uses a line break or space that the document may store differently from the
        // stored value. The hand-in has to recognise it as the same text anyway.
        addStoredTextRows({
            {"plain", QStringLiteral("Weekly plan\nsecond line")},
            {"CR LF", QStringLiteral("Weekly plan\r\nsecond line\r\n")},
            {"lone CR", QStringLiteral("Weekly plan\rsecond line")},
            {"U+2028", QStringLiteral("Weekly plan\u2028second line")},
            {"U+2029", QStringLiteral("Weekly plan\u2029second line")},
            {"U+00A0", QStringLiteral("Weekly\u00a0plan second line")},
            {"mixed", QStringLiteral("Weekly plan\r\nsecond\nthird\rfourth\u2029fifth")},
        });
    }

    // Runs handBackTouchesNothing on the title field or the notes editor, as the row chooses.
    void aValueHandedInAgainTouchesNothing()
    {
        QFETCH(bool, title);
        QFETCH(QString, stored);
        if (title) {
            // The title field has no fixture, so it is hosted and focused here in a wider 720×200
            // window.
            auto *field = new NoteTitleField;
            auto window = viewtest::host(field, {720, 200});
            field->setFocus();
            handBackTouchesNothing(field, stored);
            // Same ownership pattern as EditorFixture's destructor: release, then deferred
            // deletion.
            window.release()->deleteLater();
        } else {
            EditorFixture f;
            handBackTouchesNothing(f.editor, stored);
        }
    }

    // Typing changes the stored text where it types and nowhere else, whatever its line
    // breaks and spaces: a character typed, a line break deleted and a line broken, at the
    // start, at the last line's start and at the end, each undone.
    void anEditChangesOnlyWhatWasTyped_data()
    {
        QTest::addColumn<bool>("title");
        QTest::addColumn<QString>("stored");
        // Three places per text: the start, where the last line begins, and the end. Both widgets
        // are covered, which gives 8 texts × 3 × 2 = 48 rows.
        QTest::addColumn<int>("at"); // where the caret goes, in the stored text
        const QList<std::pair<const char *, QString>> texts = {
            {"CR LF", QStringLiteral("Weekly plan\r\nsecond\tline\r\nthird")},
            {"LF", QStringLiteral("Weekly plan\nsecond line\nthird")},
            {"lone CR", QStringLiteral("Weekly plan\rsecond line")},
            {"mixed", QStringLiteral("a\r\nb\nc\rd")},
            {"mixed, LF first", QStringLiteral("a\nb\r\n\r\nc\rd")},
            {"U+2028", QStringLiteral("Weekly plan\u2028second line")},
            {"U+2029 and CR LF", QStringLiteral("Weekly plan\u2029second\r\nline")},
            {"U+00A0", QStringLiteral("Weekly\u00a0plan second line")},
        };
        for (const bool title : {false, true}) {
            for (const auto &[name, text] : texts) {
                // For "lone CR", "Weekly plan\rsecond line", the last line starts at 12 and the
                // end is 23.
                const std::pair<const char *, qsizetype> places[] = {
                    {"start", 0}, {"last line", lastLineStart(text)}, {"end", text.size()}};
                for (const auto &[where, at] : places)
                    QTest::addRow("%s, %s, %s", title ? "title" : "notes", name, where) << title << text << int(at);
            }
        }
    }

    void anEditChangesOnlyWhatWasTyped()
    {
        QFETCH(bool, title);
        QFETCH(QString, stored);
        QFETCH(int, at);
        // A generic lambda, so the same steps run on NoteTitleField and PlainNoteTextEditor. Each
        // call starts again from setText(stored).
        const auto edit = [&](auto *field) {
            field->setText(stored);
            const auto caretAt = [&] {
                QTextCursor caret = field->textCursor();
                // The caret is placed by converting the stored index to a document position, so a
                // CR LF before it counts once.
                caret.setPosition(documentPosition(stored, at));
                field->setTextCursor(caret);
            };
            caretAt();
            QTest::keyClicks(field, QStringLiteral("!"));
            // The expected text is the stored text with "!" inserted at the stored index, so every
            // other character and break has to come back unchanged.
            QCOMPARE(field->text(), QString(stored).insert(at, u'!'));
            // Undo must restore the exact stored text, CR LFs included, before the next step.
            QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(field->text(), stored);
            // At the start there is nothing before the caret for Backspace to delete.
            if (at > 0) {
                caretAt();
                QTest::keyClick(field, Qt::Key_Backspace);
                // One Backspace removes one document break. If that break was a CR LF, two stored
                // characters go. Example: "Weekly plan\r\nsecond…" at 13 sees "\r\n" before it and
                // removes 2, while "Weekly plan\rsecond line" at 12 sees "n\r" and removes 1.
                const qsizetype deleted = stored.mid(at - 2, 2) == QLatin1String("\r\n") ? 2 : 1;
                QCOMPARE(field->text(), QString(stored).remove(at - deleted, deleted));
                QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
                QCOMPARE(field->text(), stored);
            }
        };
        if (title) {
            auto *field = new NoteTitleField;
            auto window = viewtest::host(field, {720, 200});
            field->setFocus();
            edit(field);
            window.release()->deleteLater();
        } else {
            EditorFixture f;
            edit(f.editor);
            // A line break the coach adds is the text's first kind, Return or Shift+Return.
            for (const Qt::KeyboardModifier modifier : {Qt::NoModifier, Qt::ShiftModifier}) {
                QTextCursor caret = f.editor->textCursor();
                caret.setPosition(documentPosition(stored, at));
                f.editor->setTextCursor(caret);
                QTest::keyClick(f.editor, Qt::Key_Return, modifier);
                // The expected break is the one EditorText::lineBreakOf gives for the stored text,
                // inserted at the stored index.
                QCOMPARE(f.editor->text(), QString(stored).insert(at, EditorText::lineBreakOf(stored)));
                // Undone each time, so the second modifier starts from the stored text again.
                QTest::keyClick(f.editor, Qt::Key_Z, Qt::ControlModifier);
                QCOMPARE(f.editor->text(), stored);
            }
        }
    }

    void anOutsideChangeReplacesTheText()
    {
        EditorFixture f;
        QSignalSpy edits(f.editor, &PlainNoteTextEditor::edited);
        QTest::keyClicks(f.editor, QStringLiteral("typed"));
        // Clears the edits from typing "typed", so only a setText emission could be counted.
        edits.clear();
        f.editor->setText(QStringLiteral("reloaded\nfrom the backend"));
        QCOMPARE(f.editor->text(), QStringLiteral("reloaded\nfrom the backend"));
        // setText is a change from outside, not an edit, so it must not emit edited.
        QCOMPARE(edits.count(), 0);
        // Every block keeps the editor's look, and typing after it too.
        for (QTextBlock block = f.editor->document()->begin(); block.isValid(); block = block.next()) {
            // 4, 8 and 17 are the "meeting" row of metricsAreTheScreens, which the default Metrics
            // must give to every block, including those setText creates.
            QCOMPARE(block.blockFormat().lineHeight(), 4.0);
            QCOMPARE(block.blockFormat().bottomMargin(), 8.0);
            QCOMPARE(block.charFormat().font().pixelSize(), 17);
        }
        f.editor->moveCursor(QTextCursor::End);
        // A block added by Return after a replacement must still get the paragraph margin and the
        // 17 px font.
        QTest::keyClick(f.editor, Qt::Key_Return);
        QTest::keyClicks(f.editor, QStringLiteral("x"));
        const QTextBlock last = f.editor->document()->lastBlock();
        QCOMPARE(last.blockFormat().bottomMargin(), 8.0);
        QCOMPARE(f.editor->textCursor().charFormat().font().pixelSize(), 17);
    }

    // Text another window of the note typed arrives while the caret is in the middle: the
    // caret and the selection stay by their words, wherever the change was; where their
    // words were replaced, the caret goes to the end of the new ones.
    void anOutsideChangeKeepsTheCaretByItsWords_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        // In each row the selected "o" of "two" is where the typed Q should land, or the caret's
        // new place if that word is gone.
        QTest::addColumn<QString>("typed"); // what typing "Q" over the selection leaves
        const QString words = QStringLiteral("one two three");
        // A word added before the selection moves it; the same "o" stays selected, so Q replaces
        // it.
        QTest::newRow("before the caret") << words << "zero one two three"
                                          << "zero one twQ three";
        QTest::newRow("after the caret") << words << "one two three four"
                                         << "one twQ three four";
        // "tXXo" still ends in the selected "o", so Q replaces that "o" and the XX stays.
        QTest::newRow("just before the caret") << words << "one tXXo three"
                                               << "one tXXQ three";
        // The selected word is gone, so the caret goes to the end of "ZZZ" with nothing selected
        // and Q is added after it.
        QTest::newRow("the selected words replaced") << words << "one ZZZ three"
                                                     << "one ZZZQ three";
        // Everything after "one" is gone, so the caret ends at the text's end.
        QTest::newRow("nothing left after it") << words << "one"
                                               << "oneQ";
        // A break of two characters is one position in the document.
        QTest::newRow("CR LF lines before the caret") << "one\r\ntwo three"
                                                      << "0\r\n1\r\none\r\ntwo three"
                                                      << "0\r\n1\r\none\r\ntwQ three";
        QTest::newRow("CR LF lines after the caret") << "one\r\ntwo three"
                                                     << "one\r\ntwo three\r\nfour"
                                                     << "one\r\ntwQ three\r\nfour";
    }

    void anOutsideChangeKeepsTheCaretByItsWords()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QString, typed);
        EditorFixture f;
        f.editor->setText(before);
        QTextCursor caret = f.editor->textCursor();
        // In "one two three", position 6 is between w and o, and moving to 7 with KeepAnchor
        // selects that "o". In the CR LF rows, "one\r\n" is four document positions, so 6–7 is
        // again the "o" of "two".
        caret.setPosition(6); // "tw|o", with "o" selected
        caret.setPosition(7, QTextCursor::KeepAnchor);
        f.editor->setTextCursor(caret);
        // The outside change arrives while the selection is live; typing Q then shows where the
        // selection went.
        f.editor->setText(after);
        QTest::keyClicks(f.editor, QStringLiteral("Q"));
        QCOMPARE(f.editor->text(), typed);
    }

    // Every Return adds a line, an empty line's too, as in a bare editor, and the new lines
    // keep the notes' look.
    void everyReturnAddsALine_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("expected");
        // Rows are given as UTF-8 C strings; typeKeys turns "\n" into Return and "\r" into keypad
        // Enter.
        const auto row = [](const char *name, const char *stored, const char *keys, const char *expected) {
            QTest::newRow(name) << QString::fromUtf8(stored) << QString::fromUtf8(keys) << QString::fromUtf8(expected);
        };
        row("blank line between", "", "K\n\nL", "K\n\nL");
        row("into an empty note", "", "\n\nL", "\n\nL");
        row("after stored text", "first line", "\n\n\nK", "first line\n\n\nK");
        // Keypad Enter must add the same LF breaks as Return.
        row("keypad Enter", "", "K\r\rL", "K\n\nL");
    }

    void everyReturnAddsALine()
    {
        QFETCH(QString, stored);
        QFETCH(QString, keys);
        QFETCH(QString, expected);
        // A bare QTextEdit runs the same keys first, so each row's expected text is checked
        // against plain Qt behaviour before the notes editor is compared with it.
        QTextEdit bare;
        bare.setPlainText(stored);
        bare.moveCursor(QTextCursor::End);
        typeKeys(&bare, keys);
        QCOMPARE(bare.toPlainText(), expected);

        EditorFixture f;
        QStringList edits;
        recordEdits(f.editor, edits);
        f.editor->setText(stored);
        f.editor->moveCursor(QTextCursor::End);
        typeKeys(f.editor, keys);
        QCOMPARE(f.editor->text(), expected);
        // One edited signal per key. "K\n\nL" is four keys, so four edits, and the last holds the
        // whole text.
        QCOMPARE(edits.size(), keys.size());
        QCOMPARE(edits.last(), expected);
        for (QTextBlock block = f.editor->document()->begin(); block.isValid(); block = block.next()) {
            QCOMPARE(block.blockFormat().lineHeight(), 4.0);
            QCOMPARE(block.blockFormat().bottomMargin(), 8.0);
        }
        // expected has only LF breaks, so its length is also the document position of the end.
        QCOMPARE(f.editor->textCursor().position(), expected.size());
        // Undone, each line goes again.
        while (f.editor->document()->isUndoAvailable())
            f.editor->undo();
        QCOMPARE(f.editor->text(), stored);
    }

    // Whether the notes are blank, told at each edit as the screen asks for it, matches their
    // text through typing, deleting, replacing, pasting and undoing.
    void blanknessFollowsEveryEdit()
    {
        EditorFixture f;
        QStringList wrong;
        // Each check compares isBlank with the document's trimmed plain text. Failing step names
        // are collected, so one QVERIFY2 at the end reports every mismatch together.
        const auto check = [&](const char *step) {
            if (f.editor->isBlank() != f.editor->document()->toPlainText().trimmed().isEmpty())
                wrong << QLatin1String(step);
        };
        // Checked from inside every edited emission, as the screen would ask after each edit.
        QObject::connect(f.editor, &PlainNoteTextEditor::edited, f.editor, [&] { check("an edit"); });
        check("empty");
        // "  \t", Return and "x " are typed, then two Backspaces remove " " and "x", leaving only
        // whitespace.
        QTest::keyClicks(f.editor, QStringLiteral("  \t"));
        QTest::keyClick(f.editor, Qt::Key_Return);
        QTest::keyClicks(f.editor, QStringLiteral("x "));
        QTest::keyClick(f.editor, Qt::Key_Backspace);
        QTest::keyClick(f.editor, Qt::Key_Backspace);
        check("typed and deleted");
        QVERIFY(f.editor->isBlank());
        // One undo must bring back non-blank text.
        f.editor->undo();
        check("undone");
        QVERIFY(!f.editor->isBlank());

        // Far apart: deleting one leaves the other; deleting both leaves only empty lines.
        f.editor->setText(QStringLiteral("x") + QString(5000, u'\n') + QStringLiteral("y"));
        check("set");
        f.editor->moveCursor(QTextCursor::Start);
        // Delete at the start removes x; y still makes the text non-blank.
        QTest::keyClick(f.editor, Qt::Key_Delete);
        check("first deleted");
        QVERIFY(!f.editor->isBlank());
        f.editor->moveCursor(QTextCursor::End);
        // Backspace at the end removes y; only empty lines remain.
        QTest::keyClick(f.editor, Qt::Key_Backspace);
        check("last deleted");
        QVERIFY(f.editor->isBlank());

        f.editor->setText(QStringLiteral("  kept  "));
        // Ctrl+A selects everything, so the pasted " \n " replaces "  kept  ".
        QTest::keyClick(f.editor, Qt::Key_A, Qt::ControlModifier);
        QGuiApplication::clipboard()->setText(QStringLiteral(" \n "));
        f.editor->paste();
        check("pasted over");
        QVERIFY(f.editor->isBlank());
        // setText does not emit edited, so these checks run directly after each outside change.
        f.editor->setText(QStringLiteral("from the backend"));
        check("replaced");
        f.editor->setText(QStringLiteral("  "));
        check("replaced by spaces");
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u", ")));
    }

    void metricsAreTheScreens_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("line");
        // Columns are the font's pixel size, the block line height and the paragraph bottom
        // margin; the client page row has no paragraph gap.
        QTest::addColumn<int>("paragraph");
        QTest::newRow("meeting") << 17 << 4 << 8;
        QTest::newRow("client page") << 16 << 4 << 0;
    }

    void metricsAreTheScreens()
    {
        QFETCH(int, size);
        QFETCH(int, line);
        QFETCH(int, paragraph);
        // The braced values fill Metrics in the order size, line, paragraph.
        EditorFixture f({size, line, paragraph});
        f.editor->setText(QStringLiteral("a\nb"));
        const QTextBlock first = f.editor->document()->firstBlock();
        QCOMPARE(first.charFormat().font().pixelSize(), size);
        QCOMPARE(first.blockFormat().lineHeight(), qreal(line));
        QCOMPARE(first.blockFormat().bottomMargin(), qreal(paragraph));
        // Paragraph spacing shows: the second block starts below the first line plus it.
        const auto *layout = f.editor->document()->documentLayout();
        // Distance from the top of the first block to the top of the second, as the document
        // layout places them.
        const qreal gap = layout->blockBoundingRect(first.next()).top() - layout->blockBoundingRect(first).top();
        // The gap must hold at least the font's line height plus the bottom margin. For the
        // meeting row that is the height of a 17 px font plus 8. The gap is printed on failure.
        QVERIFY2(gap >= QFontMetricsF(first.charFormat().font()).height() + paragraph, qPrintable(QString::number(gap)));
        // A change of the widget's font, as when the desktop's font changes, leaves the notes' own.
        QFont large = f.editor->font();
        // 30 px differs from both rows' sizes, so a document following the widget's font would
        // fail the comparison.
        large.setPixelSize(30);
        f.editor->setFont(large);
        QCOMPARE(f.editor->document()->defaultFont().pixelSize(), size);
    }

    void noScrollBarsEvenWhenTall()
    {
        EditorFixture f;
        // 200 lines are far taller than the 360-pixel window. settle lets the layout run before
        // visibility is checked.
        f.editor->setText(QStringLiteral("line\n").repeated(200));
        viewtest::settle();
        QVERIFY(!f.editor->verticalScrollBar()->isVisible());
        QVERIFY(!f.editor->horizontalScrollBar()->isVisible());
        // No frame is drawn around the editor either.
        QCOMPARE(f.editor->frameShape(), QFrame::NoFrame);
    }

    void pastedRichTextArrivesPlain()
    {
        EditorFixture f;
        auto *mime = new QMimeData;
        // The clipboard offers HTML and a plain-text version; only the plain text may arrive.
        mime->setHtml(QStringLiteral("<b>bold</b> <span style='color:red'>red</span>"));
        mime->setText(QStringLiteral("bold red"));
        QGuiApplication::clipboard()->setMimeData(mime);
        f.editor->paste();
        QCOMPARE(f.editor->text(), QStringLiteral("bold red"));
        QCOMPARE(f.editor->document()->firstBlock().charFormat().fontWeight(), QFont::Normal);
        // Qt writes red as "color:#ff0000" when it exports HTML, so its absence shows the colour
        // was not pasted.
        QVERIFY(!f.editor->toHtml().contains(QLatin1String("color:#ff0000")));
    }

    // Every clipboard, pasted with the keys into every kind of editor the coach types in. A
    // clipboard that offers no format at all, as one does just after the program that filled
    // it has gone, pastes nothing; every other pastes its text, plain, marks and all.
    void everyClipboardPastesItsText_data()
    {
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("pasted");
        // pasted is the text each editor should hold after Ctrl+V; it is empty where the clipboard
        // has no usable text.
        const QList<std::pair<const char *, QString>> clipboards = {
            {"no format", QString()},
            {"plain text", QStringLiteral("pasted")},
            {"HTML only", QString()},
            {"rich text", QStringLiteral("bold red")},
            {"Markdown", QStringLiteral("**bold** and _slanted_")},
            {"image only", QString()},
            {"URL only", QStringLiteral("https://example.com/a")},
            {"empty text", QString()},
            {"another program's format", QString()},
        };
        // Four editors × nine clipboards gives 36 rows. "line" is a bare QLineEdit.
        for (const char *editor : {"notes", "title", "ask", "line"}) {
            for (const auto &[clipboard, pasted] : clipboards)
                QTest::addRow("%s, %s", editor, clipboard) << editor << clipboard << pasted;
        }
    }

    void everyClipboardPastesItsText()
    {
        QFETCH(QString, editor);
        QFETCH(QString, clipboard);
        QFETCH(QString, pasted);
        // Filled according to the row's clipboard name. "no format" matches no branch and leaves
        // the QMimeData empty.
        auto *mime = new QMimeData;
        if (clipboard == QLatin1String("plain text")) {
            mime->setText(pasted);
        } else if (clipboard == QLatin1String("HTML only")) {
            mime->setHtml(QStringLiteral("<b>bold</b>"));
        } else if (clipboard == QLatin1String("rich text")) {
            mime->setHtml(QStringLiteral("<b>bold</b> <span style='color:red'>red</span>"));
            mime->setText(pasted);
        } else if (clipboard == QLatin1String("Markdown")) {
            // The Markdown row offers text/markdown and plain text together; the expected result
            // keeps the raw ** and _ marks.
            mime->setData(QStringLiteral("text/markdown"), pasted.toUtf8());
            mime->setText(pasted);
        } else if (clipboard == QLatin1String("image only")) {
            mime->setImageData(QImage(4, 4, QImage::Format_RGB32));
        } else if (clipboard == QLatin1String("URL only")) {
            mime->setUrls({QUrl(pasted)});
        } else if (clipboard == QLatin1String("empty text")) {
            mime->setText(QString());
        } else if (clipboard == QLatin1String("another program's format")) {
            mime->setData(QStringLiteral("application/x-other"), "data");
        }
        // QClipboard takes ownership of mime, so the test does not delete it.
        QGuiApplication::clipboard()->setMimeData(mime);

        QWidget *field = nullptr;
        // Each editor exposes its text differently, so text() wraps the right accessor for the
        // chosen widget.
        std::function<QString()> text;
        if (editor == QLatin1String("notes")) {
            auto *notes = new PlainNoteTextEditor({});
            text = [notes] { return notes->text(); };
            field = notes;
        } else if (editor == QLatin1String("title")) {
            auto *title = new NoteTitleField;
            text = [title] { return title->text(); };
            field = title;
        } else if (editor == QLatin1String("ask")) {
            // The third value is the bar's corner radius, which askBarButton reads back through
            // radius().
            auto *bar = new AskBar({QStringLiteral("Ask anything"), QMargins(18, 12, 18, 12), 18});
            text = [bar] { return bar->field()->toPlainText(); };
            field = bar;
        } else {
            // As the searches and the client's fields are.
            auto *line = new QLineEdit;
            text = [line] { return line->text(); };
            field = line;
        }
        auto window = viewtest::host(field, {480, 200});
        // For the ask bar the keys go to its inner field, not to the bar.
        QWidget *typed = editor == QLatin1String("ask") ? static_cast<AskBar *>(field)->field() : field;
        typed->setFocus();
        // Ctrl+V goes through each widget's own key handling rather than a paste() call.
        QTest::keyClick(typed, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(text(), pasted);
        // Typing after the paste must work and land right after the pasted text, including where
        // nothing was pasted.
        QTest::keyClicks(typed, QStringLiteral("!"));
        QCOMPARE(text(), pasted + u'!');
        window.release()->deleteLater();
    }

    void anEmptyEditorHasNoPlaceholderOfItsOwn()
    {
        EditorFixture f;
        // The empty editor must show no placeholder text of its own.
        QVERIFY(f.editor->placeholderText().isEmpty());
        QVERIFY(f.editor->text().isEmpty());
    }

    // At rest a title longer than two lines shows its start and "…"; with the focus in the
    // field the whole text is there to edit.
    void aLongTitleIsElidedAtRest_data()
    {
        QTest::addColumn<QString>("title");
        // lines is how many rows the resting text has; ellipsis says whether its last row ends
        // with "…".
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("ellipsis");
        QTest::newRow("short") << QStringLiteral("Weekly sync") << 1 << false;
        QTest::newRow("two lines") << QStringLiteral("Weekly\r\nsync") << 2 << false;
        QTest::newRow("5,000 characters")
            << QStringLiteral("Quarterly review with the whole team ").repeated(135) << 2 << true;
        // A single 5000-character word has no space to break at, yet still fits in two rows with
        // an ellipsis.
        QTest::newRow("one long word") << QStringLiteral("x").repeated(5000) << 2 << true;
        // The lines past the second join it, and nothing is lost.
        QTest::newRow("four short lines") << QStringLiteral("one\ntwo\nthree\nfour") << 2 << false;
    }

    void aLongTitleIsElidedAtRest()
    {
        QFETCH(QString, title);
        QFETCH(int, lines);
        QFETCH(bool, ellipsis);
        // A second widget in the column gives the focus somewhere else to go, so the title field
        // starts at rest.
        auto *column = new QWidget;
        auto *layout = new QVBoxLayout(column);
        auto *field = new NoteTitleField;
        auto *other = new QLineEdit;
        layout->addWidget(field);
        layout->addWidget(other);
        auto window = viewtest::host(column, {720, 300});
        window->activateWindow();
        // The window has to be active for setFocus to move the keyboard focus between the two
        // widgets.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        other->setFocus();
        field->setText(title);
        // settle lets the resting layout and height be applied before they are measured.
        viewtest::settle();

        const QString shown = field->document()->toPlainText();
        // The field's height is expected to be exactly the row count times the font's line
        // spacing, plus 6.
        QCOMPARE(field->height(), lines * field->fontMetrics().lineSpacing() + 6);
        const QStringList resting = field->restingText().split(QLatin1Char('\n'));
        // restingText separates its rows with "\n", so splitting gives one entry per row.
        QCOMPARE(resting.size(), lines);
        QVERIFY(shown.startsWith(resting.first()));
        QCOMPARE(resting.last().endsWith(QStringLiteral("…")), ellipsis);
        // Every resting row must fit the viewport's width.
        for (const QString &line : resting)
            QVERIFY(field->fontMetrics().horizontalAdvance(line) <= field->viewport()->width());
        // Without an ellipsis, the rows joined by spaces must hold the whole text with its breaks
        // turned into spaces, so no word is lost.
        if (!ellipsis)
            QCOMPARE(resting.join(QLatin1Char(' ')).simplified(),
                     QString(shown).replace(QLatin1Char('\n'), QLatin1Char(' ')).simplified());

        // Edited, the field holds every character; typing at the end lands after the last.
        field->setFocus();
        field->moveCursor(QTextCursor::End);
        QTest::keyClicks(field, QStringLiteral("!"));
        // text() returns the value as stored plus the typed "!". For "two lines" that is
        // "Weekly\r\nsync!", with its CR LF kept.
        QCOMPARE(field->text(), title + QStringLiteral("!"));
        window.release()->deleteLater();
    }

    void chip_data()
    {
        QTest::addColumn<bool>("indicator");
        QTest::newRow("menu") << true;
        QTest::newRow("plain") << false;
    }

    void chip()
    {
        QFETCH(bool, indicator);
        // chip has the row's indicator, and wide has the opposite one, so their widths can be
        // compared.
        auto *chip = new MetadataChip(QStringLiteral("person.2"), QStringLiteral("Tom & Jerry"), indicator);
        MetadataChip wide(QStringLiteral("person.2"), QStringLiteral("Tom & Jerry"), !indicator);
        QCOMPARE(chip->showsMenuIndicator(), indicator);
        QCOMPARE(chip->title(), QStringLiteral("Tom & Jerry"));
        // The chevron takes its room only when shown; the chip is one line high whatever the title.
        QCOMPARE(chip->sizeHint().width() < wide.sizeHint().width(), !indicator);
        MetadataChip longChip(QStringLiteral("folder"), QStringLiteral("A template name far longer than any chip row").repeated(3),
                              indicator);
        // A title repeated three times must not make the chip taller.
        QCOMPARE(longChip.sizeHint().height(), chip->sizeHint().height());
        // A chip without the menu indicator lets mouse events pass through; with it, the chip
        // receives them.
        QCOMPARE(chip->testAttribute(Qt::WA_TransparentForMouseEvents), !indicator);
        delete chip;
    }

    void bannerTitle_data()
    {
        QTest::addColumn<QString>("startsAt");
        QTest::addColumn<QString>("title");
        // An absent start and a start that cannot be parsed both get the same fallback title.
        QTest::newRow("absent") << QString() << "Meeting is scheduled";
        QTest::newRow("unreadable") << "next tuesday" << "Meeting is scheduled";
        // Each date and time is isolated, so it reads as its locale writes it.
        QTest::newRow("later today") << "2025-06-10T15:30:00Z"
                                     << "Meeting starts \u2068Today\u2069 at \u20683:30\u202fPM\u2069";
        // Fractional seconds are accepted; 09:05 the day before the pinned noon reads "Yesterday".
        QTest::newRow("yesterday") << "2025-06-09T09:05:00.250Z"
                                   << "Meeting starts \u2068Yesterday\u2069 at \u20689:05\u202fAM\u2069";
        QTest::newRow("another day") << "2025-07-04T18:00:00Z"
                                     << "Meeting starts \u2068Jul 4, 2025\u2069 at \u20686:00\u202fPM\u2069";
        QTest::newRow("day only") << "2025-06-12"
                                  << "Meeting starts \u2068Jun 12, 2025\u2069 at \u206812:00\u202fAM\u2069";
    }

    void bannerTitle()
    {
        QFETCH(QString, startsAt);
        QFETCH(QString, title);
        // Only a null QString, the "absent" row, becomes nullopt. An empty but non-null string
        // would still be passed on.
        const std::optional<QString> start = startsAt.isNull() ? std::nullopt : std::optional(startsAt);
        QString expected = ScheduledMeetingBanner::title(start);
        // ICU may write the space before AM/PM as a plain or a narrow one.
        expected.replace(QChar(0x202f), QChar(u' '));
        title.replace(QChar(0x202f), QChar(u' '));
        QCOMPARE(expected, title);
        ScheduledMeetingBanner banner(start, false);
        // The banner's label named scheduledTitle must show the static title exactly,
        // unnormalised, since both come from the same context.
        QCOMPARE(banner.findChild<QLabel *>(QStringLiteral("scheduledTitle"))->text(), ScheduledMeetingBanner::title(start));
    }

    // A right-to-left date inside the banner's left-to-right text reads as its locale writes it:
    // its words keep on screen the order they have alone, and the text stays whole when cut.
    void composedDatesReadAsTheirLocaleWritesThem_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        // 2026-12-14 is 23 Azar 1405; 06:00 UTC is 9:30 in Tehran.
        QTest::newRow("fa_IR") << "fa_IR"
                               << "Asia/Tehran" << QStringLiteral("۲۳ آذر ۱۴۰۵") << QStringLiteral("۹:۳۰");
        QTest::newRow("en_US") << "en_US"
                               << "UTC" << QStringLiteral("Dec 14, 2026") << QStringLiteral("6:00\u202fAM");
    }

    void composedDatesReadAsTheirLocaleWritesThem()
    {
        QFETCH(QString, locale);
        QFETCH(QString, zone);
        QFETCH(QString, date);
        QFETCH(QString, time);
        // Now is 2026-12-01 noon UTC, thirteen days before the meeting, so both rows expect a full
        // date rather than a relative word.
        DateText::setContext(DateContext{QTimeZone(zone.toLatin1()), QLocale(locale),
                                         [] { return QDateTime(QDate(2026, 12, 1), QTime(12, 0), QTimeZone::utc()); }});
        // The guard runs pinDates on every exit, including the early return of a failed QCOMPARE,
        // so later tests still see en_US and UTC.
        const auto restore = qScopeGuard([] { pinDates(); });
        ScheduledMeetingBanner banner(QStringLiteral("2026-12-14T06:00:00Z"), false);
        auto *label = banner.findChild<QLabel *>(QStringLiteral("scheduledTitle"));
        QString shown = label->text();
        // The isolates are stripped and narrow spaces made plain, so the label text can be
        // compared with the row's date and time as plain text.
        QCOMPARE(shown.remove(DateText::firstStrongIsolate)
                     .remove(DateText::popDirectionalIsolate)
                     .replace(QChar(0x202f), u' '),
                 QStringLiteral("Meeting starts ") + date + QStringLiteral(" at ")
                     + QString(time).replace(QChar(0x202f), u' '));

        // The date's words, left to right on screen, as the label lays out its text.
        const QString title = label->text();
        // title still holds the isolates. The date follows "Meeting starts " and an isolate, so
        // its index is greater than 0.
        const qsizetype at = title.indexOf(date);
        QVERIFY(at > 0);
        // alone is the order the date's words take when laid out by themselves with automatic
        // direction. The date inside the label, laid out in the label's direction, must keep that
        // order.
        const QList<int> alone = wordOrderOnScreen(date, 0, date, label->font(), Qt::LayoutDirectionAuto);
        QCOMPARE(wordOrderOnScreen(title, at, date, label->font(), label->layoutDirection()), alone);
        if (locale == QLatin1String("fa_IR"))
            QCOMPARE(alone, (QList<int>{2, 1, 0})); // the day rightmost, the year leftmost

        // Cut inside the date, the text keeps its isolates paired and ends with "…".
        const QFontMetrics metrics(label->font());
        // The width is that of the title up to three characters into the date, so eliding must cut
        // inside the date.
        const QString cut = metrics.elidedText(title, Qt::ElideRight, metrics.horizontalAdvance(title.left(at + 3)));
        QVERIFY(cut.contains(QChar(0x2026)));
        // Equal counts of the two isolates mean eliding dropped none without its partner.
        QCOMPARE(cut.count(DateText::firstStrongIsolate), cut.count(DateText::popDirectionalIsolate));
        QVERIFY(metrics.horizontalAdvance(cut) <= metrics.horizontalAdvance(title.left(at + 3)));

        // Only the right-to-left row leaves a screenshot, of the banner and of a calendar chip
        // with an isolated relative date.
        if (locale == QLatin1String("fa_IR")) {
            auto *column = new QWidget;
            auto *rows = new QVBoxLayout(column);
            rows->addWidget(new ScheduledMeetingBanner(QStringLiteral("2026-12-14T06:00:00Z"), false));
            rows->addWidget(
                new MetadataChip(QStringLiteral("calendar"),
                                 DateText::isolated(DateText::relative(QStringLiteral("2026-12-14T06:00:00Z"))), false),
                0, Qt::AlignLeft);
            const auto window = viewtest::host(column, {620, 200});
            viewtest::screenshot(window.get(), QStringLiteral("composed-dates-fa_IR"));
        }
    }

    // Short of width, the notice cards grow to their wrapped texts rather than cut them.
    void noticeCardsWrapWhole()
    {
        // Both cards get long texts and the window is only 420 px wide, so they have to wrap.
        auto *column = new QWidget;
        auto *rows = new QVBoxLayout(column);
        auto *unsent = new UnsentTranscriptBanner;
        UnsentTranscriptBanner::State state;
        state.shown = true;
        state.failure = QStringLiteral("The server could not be reached: the connection timed out after "
                                       "thirty seconds while the transcript was being sent.");
        // shown must be true for the unsent card to appear; the visibility check below depends on
        // it.
        unsent->setState(state);
        auto *notice = new CaptureNoticeBanner;
        notice->setNotice(QStringLiteral("Nothing is being captured: the sound server cannot be reached."),
                          CaptureNoticeBanner::detailOf(true, true));
        rows->addWidget(unsent);
        rows->addWidget(notice);
        rows->addStretch(1);
        const auto window = viewtest::host(column, {420, 700});
        QVERIFY(unsent->isVisible() && notice->isVisible());
        viewtest::screenshot(window.get(), QStringLiteral("notice-cards-narrow"));
        // layoutFaults returns one description per problem it finds in the window; any entry fails
        // the test, and the list is printed.
        const QStringList faults = layoutFaults(window.get());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    void startNowIsDisabledWhileBusy()
    {
        // The second argument starts the banner busy, which must leave Start Now disabled.
        ScheduledMeetingBanner banner(QStringLiteral("2025-06-10T15:30:00Z"), true);
        QSignalSpy starts(&banner, &ScheduledMeetingBanner::startRequested);
        QPushButton *start = banner.startButton();
        QCOMPARE(start->text(), QStringLiteral("Start Now"));
        QVERIFY(!start->isEnabled());
        banner.setBusy(false);
        QVERIFY(start->isEnabled());
        start->click();
        // Once enabled, one click emits exactly one startRequested.
        QCOMPARE(starts.count(), 1);
    }

    void askBarKeys()
    {
        auto *bar = new AskBar({QStringLiteral("Ask anything"), QMargins(18, 12, 18, 12), 18});
        auto window = viewtest::host(bar, {560, 120});
        QSignalSpy submitted(bar, &AskBar::submitted);
        QSignalSpy activated(bar, &AskBar::activated);
        QSignalSpy edits(bar, &AskBar::textEdited);
        QCOMPARE(bar->field()->placeholderText(), QStringLiteral("Ask anything"));
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // The focus first goes to the send button and activated is cleared, so only the following
        // focus change into the field is counted.
        bar->sendButton()->setFocus();
        activated.clear();
        bar->field()->setFocus(Qt::TabFocusReason);
        QCOMPARE(activated.count(), 1);
        QTest::keyClicks(bar->field(), QStringLiteral("first"));
        // Shift+Return inserts a line break instead of submitting.
        QTest::keyClick(bar->field(), Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(bar->field(), QStringLiteral("second"));
        QCOMPARE(bar->text(), QStringLiteral("first\nsecond"));
        QCOMPARE(submitted.count(), 0);
        QTest::keyClick(bar->field(), Qt::Key_Return);
        // Return and Enter each submit once. Submitting does not clear the text.
        QTest::keyClick(bar->field(), Qt::Key_Enter);
        QCOMPARE(submitted.count(), 2);
        QCOMPARE(bar->text(), QStringLiteral("first\nsecond"));
        // textEdited's first argument is the bar's whole text after the edit.
        QCOMPARE(edits.last().first().toString(), QStringLiteral("first\nsecond"));

        // A click in the field asks for the chat again, even with the focus already there.
        activated.clear();
        // The click goes to the field's viewport while the field already has the focus, and
        // activated must still fire once.
        QTest::mouseClick(bar->field()->viewport(), Qt::LeftButton);
        QCOMPARE(activated.count(), 1);

        // The screen's value: the same text keeps the caret, another replaces the text.
        bar->field()->moveCursor(QTextCursor::Start);
        edits.clear();
        bar->setText(QStringLiteral("first\nsecond"));
        // Handing in the same text leaves the caret at the start, where it was moved.
        QCOMPARE(bar->field()->textCursor().position(), 0);
        bar->setText(QString());
        QCOMPARE(bar->text(), QString());
        // Neither setText call emits textEdited.
        QCOMPARE(edits.count(), 0);
        window.release()->deleteLater();
    }

    void askBarGrowsFromOneToThreeLines()
    {
        auto *bar = new AskBar({QStringLiteral("Ask anything"), QMargins(18, 12, 18, 12), 18});
        auto window = viewtest::host(bar, {560, 200});
        const int one = bar->field()->height();
        bar->setText(QStringLiteral("a\nb"));
        viewtest::settle();
        const int two = bar->field()->height();
        // Five lines exceed three; many – one equals two line spacings, so the field grows from
        // one line to at most three.
        bar->setText(QStringLiteral("a\nb\nc\nd\ne"));
        viewtest::settle();
        const int many = bar->field()->height();
        QVERIFY2(one < two && two < many, qPrintable(QStringLiteral("%1 %2 %3").arg(one).arg(two).arg(many)));
        const int line = QFontMetrics(bar->field()->font()).lineSpacing();
        QCOMPARE(many - one, 2 * line);
        window.release()->deleteLater();
    }

    void askBarButton_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("send") << "" << "" << true;
        QTest::newRow("titled") << "Write follow-up email" << "Write follow-up email" << true;
        // The button text doubles the ampersand so Qt shows it literally instead of as a mnemonic.
        // This row also tests a disabled button.
        QTest::newRow("ampersand") << "Notes & todos" << "Notes && todos" << false;
    }

    void askBarButton()
    {
        QFETCH(QString, title);
        QFETCH(QString, shown);
        QFETCH(bool, enabled);
        AskBar bar({QStringLiteral("Ask anything about this client"), QMargins(18, 13, 18, 13), 20});
        // The button is described by title, icon name, tooltip and enabled state, as the
        // comparisons below read back.
        bar.setButton({title, QStringLiteral("envelope"), QStringLiteral("Help"), enabled});
        QPushButton *send = bar.sendButton();
        QCOMPARE(send->text(), shown);
        QCOMPARE(send->toolTip(), QStringLiteral("Help"));
        QCOMPARE(send->isEnabled(), enabled);
        QVERIFY(!send->icon().isNull());
        QSignalSpy clicks(&bar, &AskBar::sendClicked);
        send->click();
        // A disabled button's click emits no sendClicked.
        QCOMPARE(clicks.count(), enabled ? 1 : 0);
        // isVisibleTo(&bar) is used because the bar here is never shown in a window. The progress
        // bar is hidden until setBusy(true).
        QVERIFY(!bar.findChild<QProgressBar *>(QStringLiteral("askProgress"))->isVisibleTo(&bar));
        bar.setBusy(true);
        QVERIFY(bar.findChild<QProgressBar *>(QStringLiteral("askProgress"))->isVisibleTo(&bar));
        QCOMPARE(bar.radius(), 20);
    }

    // Builds chips, banners, a filled editor and two ask bars in one column to produce the
    // note-widgets screenshot.
    void screenshots()
    {
        auto *column = new QWidget;
        auto *layout = new QVBoxLayout(column);
        layout->setSpacing(16);
        auto *chips = new QHBoxLayout;
        chips->setSpacing(10);
        chips->addWidget(new MetadataChip(QStringLiteral("calendar"), QStringLiteral("Today"), false));
        chips->addWidget(new MetadataChip(QStringLiteral("person.2"), QStringLiteral("Tom & Jerry"), true));
        chips->addWidget(new MetadataChip(QStringLiteral("folder"), QStringLiteral("Template"), true));
        chips->addStretch(1);
        layout->addLayout(chips);
        layout->addWidget(new ScheduledMeetingBanner(QStringLiteral("2025-06-10T15:30:00Z"), false));
        layout->addWidget(new ProcessingBanner(QStringLiteral("Saving transcript, enhancing note, and preparing coach feedback")),
                          0, Qt::AlignLeft);
        auto *editor = new PlainNoteTextEditor({});
        editor->setText(QStringLiteral("Client wants to rebuild the morning routine.\nAgreed: two small steps this week.\n\n"
                                       "Follow up on the sleep log."));
        editor->setMinimumHeight(120);
        layout->addWidget(editor);
        auto *bar = new AskBar({QStringLiteral("Ask anything"), QMargins(18, 12, 18, 12), 18});
        bar->setButton({QStringLiteral("Write follow-up email"), QStringLiteral("envelope"), QStringLiteral("Write follow-up email"), true});
        layout->addWidget(bar);
        auto *asking = new AskBar({QStringLiteral("Ask anything about this client"), QMargins(18, 13, 18, 13), 20});
        asking->setText(QStringLiteral("What did we agree\nabout the sleep log?"));
        // An empty title gives an icon-only send button; the bar is busy with two lines of text.
        asking->setButton({{}, QStringLiteral("paperplane.circle"), QStringLiteral("Send"), true});
        asking->setBusy(true);
        layout->addWidget(asking);
        auto window = viewtest::host(column, {760, 560});
        viewtest::screenshot(window.get(), QStringLiteral("note-widgets"));
        window.release()->deleteLater();
    }
};

// QTEST_MAIN supplies main and the application object. The moc include is needed because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(NoteWidgetsTest)
#include "tst_notewidgets.moc"
