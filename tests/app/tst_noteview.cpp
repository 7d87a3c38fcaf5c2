// The meeting screen's view over the real screen model and application model (backend on
// the HTTP peer, recording through the fakes): content branches, header, menus, pill,
// toolbar, overlays and sheets.

#include "AskFieldFocus.h"
#include "FileContents.h"
#include "LayoutCheck.h"
#include "NoteScreenHarness.h"
#include "RevealedAnswer.h"
#include "ViewTest.h"
#include "audio/AudioCaptureEngine.h"
#include "components/AskChatPanel.h"
#include "components/MarkdownView.h"
#include "components/OverlayTransition.h"
#include "meeting/AskBar.h"
#include "meeting/CaptureNoticeBanner.h"
#include "meeting/CoachFeedbackPanel.h"
#include "meeting/CompletedTranscriptPanel.h"
#include "meeting/LiveTranscriptPanel.h"
#include "meeting/MetadataChip.h"
#include "meeting/NoteTitleField.h"
#include "meeting/NoteView.h"
#include "meeting/PlainNoteTextEditor.h"
#include "meeting/ProcessingBanner.h"
#include "meeting/ReadRetry.h"
#include "meeting/RecordingPill.h"
#include "meeting/SpacedTextView.h"
#include "meeting/TranscriptChatModel.h"
#include "meeting/UnsentTranscriptBanner.h"
#include "shell/MainView.h"
#include "shell/WindowShell.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>
#include <QVariantAnimation>

using namespace cobblewick;
using namespace cobblewick::testing;

namespace {

// Request keys are the method and path in one string, the form that the harness's on, once,
// request and body calls take.
const QByteArray kNote = "GET /meetings/m-1/note";
// The client name holds an ampersand. Chips show it as typed, while menus show it doubled, because
// Qt reads a single "&" in action text as a mnemonic marker.
const QByteArray kMeeting = R"([{"id":"m-1","title":"Weekly","client_id":"c-1","starts_at":"2025-06-10T09:00:00Z"}])";
const QByteArray kClients = R"([{"id":"c-1","name":"Tom & Jerry"},{"id":"c-2","name":"Ann"}])";

// aboutToShow is emitted first, so any handler that fills the menu when it shows runs before the
// actions are read. Separators become "--", an action whose "symbol" property is "checkmark" gets
// "*", and disabled actions get " (disabled)".
QStringList menuItems(QMenu *menu)
{
    emit menu->aboutToShow();
    QStringList out;
    for (QAction *action : menu->actions()) {
        if (action->isSeparator())
            out << QStringLiteral("--");
        else
            out << action->text() + (action->property("symbol").toString() == QLatin1String("checkmark") ? "*" : "")
                    + (action->isEnabled() ? "" : " (disabled)");
    }
    return out;
}

// Lists the view's toolbar actions in their order, with disabled ones marked, so a whole toolbar
// state compares as one list.
QStringList toolbarTexts(const NoteView *view)
{
    QStringList out;
    for (QAction *action : view->toolbarActions())
        out << action->text() + (action->isEnabled() ? "" : " (disabled)");
    return out;
}

// About 1 MB of stored notes with Windows line breaks, as the note field's JSON.
QByteArray windowsNotesField(QString *notes = nullptr)
{
    // Paragraphs are appended until the text reaches a million characters. Each ends in "\r\n",
    // which the read-only notes view shows as "\n".
    QString text;
    for (int i = 0; text.size() < 1'000'000; ++i)
        text += QStringLiteral("Paragraph %1: the client named the morning routine as the lever.\r\n").arg(i);
    if (notes)
        *notes = text;
    // Wrapping the text in a one-element array and cutting off the brackets leaves its JSON string
    // literal, quotes and escapes included. That literal is then keyed as a member for noteJson's
    // extra fields.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return "\"raw_user_notes_markdown\":" + array.mid(1, array.size() - 2);
}

// Notes of `lines` lines as enhanced notes read (headings, bullet items, paragraphs), as the
// JSON of the note's `key` field.
QByteArray longNotesField(const char *key, int lines)
{
    QString text;
    // Lines come in groups of eight: i % 8 == 0 is a heading, 1 to 3 are bullet items, 4 and 5 are
    // paragraph lines, and 6 and 7 are blank. For example, i = 9 is an item and i = 14 is blank.
    for (int i = 0; i < lines; ++i) {
        if (i % 8 == 0)
            text += QStringLiteral("## Part %1 of the session\n").arg(i / 8);
        else if (i % 8 < 4)
            text += QStringLiteral("- Item %1: the client named the morning routine as the lever.\n").arg(i);
        else
            text += i % 8 < 6 ? QStringLiteral("Line %1 of a paragraph about the week and what comes next.\n").arg(i)
                              : QStringLiteral("\n");
    }
    // This uses the same JSON-literal trick as windowsNotesField, keyed by the given field name.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return "\"" + QByteArray(key) + "\":" + array.mid(1, array.size() - 2);
}

// Holds one harness, the view under test and its host window. screenRef tracks the screen model's
// lifetime without keeping it alive, so the destructor can wait for it.
struct Fixture {
    NoteScreenHarness h;
    NoteView *view = nullptr;
    std::unique_ptr<QWidget> window;
    std::weak_ptr<NoteScreenModel> screenRef;

    explicit Fixture(const QByteArray &meetings = kMeeting, const QByteArray &clients = kClients)
    {
        h.prepare(meetings, clients);
        h.scriptReads("ready_for_review");
    }
    // The view goes first; its screen's work (saves on leaving) ends before the model goes.
    ~Fixture()
    {
        // Destroying the window takes the view with it, and the wait lets the screen model's
        // remaining work end. Only after the body do the members go, the harness last, so its
        // model outlives that work. The 5 s limit only warns.
        window.reset();
        if (!QTest::qWaitFor([this] { return screenRef.expired(); }, 5000))
            qWarning("the meeting screen's work did not end");
    }
    // Uses on rather than once, so every later note read gets a ready_for_review note carrying the
    // given fields.
    void note(const QByteArray &fields) { h.on(kNote, HttpPeer::Reply::json(200, noteJson("ready_for_review", fields))); }
    // Builds the screen and waits for its first load to end.
    void open(QSize size = {1000, 760}, bool waitForLoad = true)
    {
        // The view gets the harness's screen clock, so its debounces and retries move only when a
        // test advances that clock.
        view = new NoteView(*h.model, QStringLiteral("m-1"), h.composer, h.screenClock);
        window = viewtest::host(view, size, 0);
        // weak_from_this shows the screen model is held by a shared_ptr; the destructor polls this
        // weak reference until it expires.
        screenRef = view->screen().weak_from_this();
        // Passing false lets a test open over a note read that is held and never answered.
        if (waitForLoad) {
            QTRY_VERIFY(!view->screen().loading());
            // The last read of the first load: the stored chat, restored.
            QTRY_VERIFY(view->screen().askChat().sessionId().has_value());
        }
        viewtest::settle();
        h.forget();
    }
    template<class T = QWidget>
    T *find(const char *name) const
    {
        return view->findChild<T *>(QLatin1String(name));
    }
    // The widget that the noteSession stack currently shows, which is the content branch the
    // screen chose.
    QWidget *session() const { return find<QStackedWidget>("noteSession")->currentWidget(); }
    bool bannerShown() const { return find("unreachableBanner")->isVisible(); }
    // The start-recording call is answered once. QCoro::waitFor runs startExistingSession to its
    // end, and the test fails unless it reports success.
    void record()
    {
        h.once("POST /meetings/m-1/start-recording", HttpPeer::Reply::json(200, meetingReply("m-1")));
        QVERIFY(QCoro::waitFor(h.model->startExistingSession(QStringLiteral("m-1"), QStringLiteral("n-1"))));
        viewtest::settle();
    }
    // Opens the screen on a recording with a line said, whose data folder is a file: nothing
    // of it can be kept. The folder's path, to give it back.
    QString recordUnkept()
    {
        open();
        record();
        // The unsent data folder's path is replaced by a plain file, so every write of recording
        // data fails. Callers remove that file at the end.
        const QString folder = h.unsentFolder.path();
        if (!replaceByFile(folder))
            qFatal("the data folder could not be replaced");
        // One said line gives the recording something that should be kept.
        h.live->setLines({TranscriptSegmentDTO{"mic", "coach", 0, 500, "said", 0.9}});
        return folder;
    }
};

} // namespace

class NoteViewTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { viewtest::installStyle(); }

    // While the note read hangs, the editor shows and takes the keys; the read's answer
    // leaves what was typed in it.
    void theEditorTakesKeysWhileTheNoteLoads()
    {
        Fixture f;
        // The first note read is held, so loading stays true; open is therefore told not to wait
        // for the load.
        f.h.once(kNote, HttpPeer::Reply::hang());
        f.open({1000, 760}, false);
        auto *editor = f.find<PlainNoteTextEditor>("rawNotesEditor");
        // The editor sits inside the shown session while the read is still out.
        QCOMPARE(f.session()->findChild<PlainNoteTextEditor *>(), editor);
        QVERIFY(editor->isEnabled());
        QVERIFY(!f.bannerShown());
        viewtest::screenshot(f.window.get(), QStringLiteral("note-loading"));
        editor->setFocus();
        QTest::keyClicks(editor, QStringLiteral("typed at once"));
        QCOMPARE(editor->text(), QStringLiteral("typed at once"));
        // One held request confirms that the note read is what waits before the test answers it.
        QTRY_COMPARE(f.h.peer.heldCount(), 1);
        QVERIFY(f.h.peer.answerHeld(HttpPeer::Reply::json(200, noteJson("ready_for_review"))));
        QTRY_VERIFY(!f.view->screen().loading());
        QCOMPARE(f.session()->findChild<PlainNoteTextEditor *>(), editor);
        QCOMPARE(editor->text(), QStringLiteral("typed at once"));
        // The outbox holds the typed text under the note's kind and id, n-1, and the late read's
        // answer leaves it there.
        QCOMPARE(f.h.model->editOutbox().held({EditOutbox::Kind::notes, QStringLiteral("n-1")}, EditOutbox::textField),
                 QStringLiteral("typed at once"));
    }

    // The rows follow the branch order. Non-blank enhanced markdown shows trimmed. Blank enhanced
    // markdown falls to the summary. Stored raw notes show read-only and untrimmed. Blank raw
    // notes bring the editor with the blanks kept.
    void contentBranches_data()
    {
        QTest::addColumn<QByteArray>("noteFields");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("text");
        QTest::newRow("enhanced, trimmed") << QByteArray("\"enhanced_notes_markdown\":\"\\n# Plan \\n\",\"summary_markdown\":\"S\"")
                                           << "noteMarkdown" << "# Plan";
        QTest::newRow("blank enhanced falls to summary")
            << QByteArray(R"("enhanced_notes_markdown":" \n","summary_markdown":"Summary")") << "noteMarkdown" << "Summary";
        QTest::newRow("stored raw notes read-only") << QByteArray(R"("raw_user_notes_markdown":" raw\nnotes")")
                                                    << "rawNotesText" << " raw\nnotes";
        QTest::newRow("blank raw notes: editor") << QByteArray(R"("raw_user_notes_markdown":"  ")") << "rawNotesEditor"
                                                 << "  ";
    }

    // In the editor branch the editor is looked up inside the session widget. Every other branch
    // is the session widget itself, checked by object name and by its markdown or its text.
    void contentBranches()
    {
        QFETCH(QByteArray, noteFields);
        QFETCH(QString, shown);
        QFETCH(QString, text);
        Fixture f;
        f.note(noteFields);
        f.open();
        QWidget *session = f.session();
        if (shown == QLatin1String("rawNotesEditor")) {
            QCOMPARE(session->findChild<PlainNoteTextEditor *>()->objectName(), shown);
            QCOMPARE(f.find<PlainNoteTextEditor>("rawNotesEditor")->text(), text);
            QVERIFY(f.find("rawNotesPlaceholder")->isVisible());
            // The placeholder lets mouse events through, so clicks over it reach the editor
            // beneath.
            QVERIFY(f.find("rawNotesPlaceholder")->testAttribute(Qt::WA_TransparentForMouseEvents));
        } else {
            QCOMPARE(session->objectName(), shown);
            if (auto *markdown = qobject_cast<MarkdownView *>(session))
                QCOMPARE(markdown->markdown(), text);
            else
                QCOMPARE(static_cast<SpacedTextView *>(session)->text(), text);
        }
    }

    void aNoteThatCouldNotBeLoaded_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("failed") << 503;
        QTest::newRow("none yet") << 404;
    }

    // A failed read shows the editor, ready for typing, under a banner that says the server
    // cannot be reached; a retry that reads the note takes the banner away. Without a note
    // the editor takes no keys and invites no writing.
    void aNoteThatCouldNotBeLoaded()
    {
        QFETCH(int, status);
        // 404 means no note exists yet, while any other status, here 503, is a failed read.
        const bool failed = status != 404;
        Fixture f;
        f.h.on(kNote, HttpPeer::Reply::json(status, errorReply("down")));
        f.open();
        auto *editor = f.find<PlainNoteTextEditor>("rawNotesEditor");
        QVERIFY(editor->isVisible());
        // A failed read enables the editor and shows both the placeholder and the banner. A 404
        // shows none of that. Neither case sets the model's error message.
        QCOMPARE(editor->isEnabled(), failed);
        QCOMPARE(f.find("rawNotesPlaceholder")->isVisible(), failed);
        QCOMPARE(f.bannerShown(), failed);
        QCOMPARE(f.h.model->errorMessage(), std::nullopt);
        if (!failed)
            return;
        QCOMPARE(f.find<QLabel>("unreachableText")->text(), ReadRetry::unreachableText);
        // At the narrowest the screen allows, the banner's line wraps inside the column.
        f.window->resize(f.window->minimumSizeHint().width(), 760);
        viewtest::settle();
        QCOMPARE(layoutFaults(f.window.get()), QStringList());
        viewtest::screenshot(f.window.get(), QStringLiteral("note-unreachable"));

        // note({}) makes the next read succeed, and advancing the screen clock by firstRetry fires
        // the retry that reads it.
        f.note({});
        f.h.screenClock->advance(ReadRetry::firstRetry);
        QTRY_VERIFY(!f.bannerShown());
        QVERIFY(editor->isEnabled());
        QVERIFY(f.find("rawNotesPlaceholder")->isVisible());
    }

    // Stored notes show as text and the hidden editor stays empty; a recording brings the
    // editor back with the notes, ready for more.
    void theEditorTakesTheNotesWhenItShows()
    {
        Fixture f;
        // The stored notes use a Windows line break, so the check below shows that the editor
        // takes them as stored, "\r\n" kept.
        f.note(QByteArray(R"("raw_user_notes_markdown":"Stored line\r\nSecond line")"));
        f.open();
        auto *editor = f.find<PlainNoteTextEditor>("rawNotesEditor");
        QCOMPARE(f.session()->objectName(), QStringLiteral("rawNotesText"));
        // While the notes show as text, the hidden editor's document stays empty; it is filled
        // only when recording brings it forward.
        QVERIFY(editor->document()->isEmpty());
        f.record();
        QCOMPARE(f.session()->findChild<PlainNoteTextEditor *>(), editor);
        QVERIFY(editor->isVisible());
        QCOMPARE(editor->text(), QStringLiteral("Stored line\r\nSecond line"));
        QVERIFY(!f.find("rawNotesPlaceholder")->isVisible());

        // Opened to be written in, the notes take the typing after what they hold.
        f.view->focusNotes();
        // focusNotes puts the caret after the stored text, so the typing appends to it.
        QTest::keyClicks(editor, QStringLiteral(" and more"));
        QCOMPARE(editor->text(), QStringLiteral("Stored line\r\nSecond line and more"));
    }

    void theEditorSurvivesTheFirstKeystroke()
    {
        // If the first keystroke rebuilt the editor, for example when the notes stop being blank,
        // the same pointer and caret checks below would fail.
        Fixture f;
        f.note({});
        f.h.on("PATCH /notes/n-1", HttpPeer::Reply::json(200, noteJson("ready_for_review")));
        f.open();
        auto *editor = f.find<PlainNoteTextEditor>("rawNotesEditor");
        QVERIFY(editor->isVisible());
        QVERIFY(editor->isEnabled());
        editor->setFocus();
        QTest::keyClicks(editor, QStringLiteral("F"));
        viewtest::settle();
        QCOMPARE(f.find<PlainNoteTextEditor>("rawNotesEditor"), editor);
        QVERIFY(editor->isVisible());
        QVERIFY(!f.find("rawNotesPlaceholder")->isVisible());
        QTest::keyClicks(editor, QStringLiteral("ocus"));
        QCOMPARE(editor->text(), QStringLiteral("Focus"));
        // A caret at 5, the text's length, shows that nothing reset the cursor between the
        // keystrokes.
        QCOMPARE(editor->textCursor().position(), 5);
        QCOMPARE(f.view->screen().rawNotes(), QStringLiteral("Focus"));
        // Advancing by exactly saveDebounce fires the one waiting save, which carries the whole
        // text.
        f.h.screenClock->advance(NoteScreenModel::saveDebounce);
        QTRY_VERIFY(f.h.request("PATCH /notes/n-1"));
        QCOMPARE(f.h.body("PATCH /notes/n-1").value(QStringLiteral("raw_user_notes_markdown")).toString(),
                 QStringLiteral("Focus"));
    }

    // A click at the end of the notes and K, Return, Return, L: every keystroke is in the
    // editor, the screen's text and the save, the blank line's too.
    void aBlankLineTypedAtTheEndIsSaved_data()
    {
        QTest::addColumn<QByteArray>("noteFields");
        QTest::addColumn<bool>("recording");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty note") << QByteArray() << false << "K\n\nL";
        QTest::newRow("recording over stored notes")
            << QByteArray(R"("raw_user_notes_markdown":"Stored line")") << true << "Stored lineK\n\nL";
    }

    void aBlankLineTypedAtTheEndIsSaved()
    {
        QFETCH(QByteArray, noteFields);
        QFETCH(bool, recording);
        QFETCH(QString, expected);
        Fixture f;
        f.note(noteFields);
        f.h.on("PATCH /notes/n-1", HttpPeer::Reply::json(200, noteJson("ready_for_review")));
        f.open();
        if (recording)
            f.record();
        auto *editor = f.find<PlainNoteTextEditor>("rawNotesEditor");
        QVERIFY(editor->isVisible() && editor->isEnabled());
        const QRect area = editor->viewport()->rect();
        // The click lands 4 px inside the viewport's bottom-right corner, below the text. That
        // puts the caret at the end: characterCount() - 1, because the count includes the
        // document's closing paragraph separator.
        QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, area.bottomRight() - QPoint(4, 4));
        QCOMPARE(editor->textCursor().position(), editor->document()->characterCount() - 1);
        QTest::keyClicks(editor, QStringLiteral("K"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClicks(editor, QStringLiteral("L"));
        // Both Returns survive as "\n", so "K", two line breaks and "L" arrive whole in the
        // editor, the screen and the save.
        QCOMPARE(editor->text(), expected);
        QCOMPARE(f.view->screen().rawNotes(), expected);
        f.h.screenClock->advance(NoteScreenModel::saveDebounce);
        QTRY_VERIFY(f.h.request("PATCH /notes/n-1"));
        QCOMPARE(f.h.body("PATCH /notes/n-1").value(QStringLiteral("raw_user_notes_markdown")).toString(), expected);
    }

    // A note of a few hundred lines on a screen of the window's default size runs below the
    // page: the caret's line stays in view, clear of the bottom bar, as the coach goes to the
    // end, types there and moves the caret about.
    void theCaretStaysInView()
    {
        // A scheduled meeting shows the editor, so the caret checks run on editable notes.
        Fixture f(R"([{"id":"m-1","title":"Planning","status":"scheduled","starts_at":"2025-06-10T15:30:00Z"}])");
        QString notes;
        for (int i = 0; i < 300; ++i)
            notes += QStringLiteral("Line %1 of the notes about the week and the morning routine.\n").arg(i);
        // This is the same JSON-literal trick: compact array, first and last characters cut off.
        f.note("\"raw_user_notes_markdown\":" + compact(QJsonArray{notes}).mid(1).chopped(1));
        // The window's default size less the sidebar and the toolbar.
        f.open(WindowShell::defaultSize - QSize(MainView::sidebarIdealWidth, 50));
        auto *editor = f.find<PlainNoteTextEditor>("rawNotesEditor");
        auto *scroll = f.find<QScrollArea>("noteScroll");
        QWidget *bar = f.find("noteBottomBar");
        QVERIFY(editor->isVisible());
        // Returns an empty string when the caret is inside the editor's viewport, inside the
        // scroll area's page (both mapped into view coordinates) and fully above the bottom bar's
        // top edge. Otherwise it returns the geometry for the failure message.
        const auto caretShown = [&]() -> QString {
            viewtest::settle();
            const QRect caret = editor->cursorRect();
            const QRect onScreen(editor->viewport()->mapTo(f.view, caret.topLeft()), caret.size());
            const QRect page(scroll->viewport()->mapTo(f.view, QPoint()), scroll->viewport()->size());
            if (editor->viewport()->rect().contains(caret) && page.contains(onScreen)
                && onScreen.bottom() < bar->geometry().top())
                return {};
            return QStringLiteral(
                       "caret at %1,%2 %3x%4 in the screen; page %5..%6, bottom bar from %7; in editor %8 of %9")
                .arg(onScreen.x())
                .arg(onScreen.y())
                .arg(onScreen.width())
                .arg(onScreen.height())
                .arg(page.top())
                .arg(page.bottom())
                .arg(bar->geometry().top())
                .arg(caret.y())
                .arg(editor->viewport()->height());
        };
        // If the page could not scroll, the caret checks would pass without testing anything.
        QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
        // The editor lays a long text out in steps on a timer of its own, to its last line.
        QTRY_VERIFY(editor->document()->lastBlock().layout()->lineCount() > 0);
        editor->setFocus();
        const QList<std::pair<const char *, std::function<void()>>> steps = {
            {"Ctrl+End", [&] { QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier); }},
            {"typing", [&] { QTest::keyClicks(editor, QStringLiteral("More about sleep")); }},
            {"Return", [&] { QTest::keyClick(editor, Qt::Key_Return); }},
            {"Ctrl+Home", [&] { QTest::keyClick(editor, Qt::Key_Home, Qt::ControlModifier); }},
            {"Page Down", [&] { QTest::keyClick(editor, Qt::Key_PageDown); }},
            {"Down",
             [&] {
                 for (int i = 0; i < 40; ++i)
                     QTest::keyClick(editor, Qt::Key_Down);
             }},
            {"Up",
             [&] {
                 QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
                 for (int i = 0; i < 40; ++i)
                     QTest::keyClick(editor, Qt::Key_Up);
             }},
        };
        // Each step runs in turn and is checked at once, and the step's name labels any failure.
        for (const auto &[name, step] : steps) {
            step();
            const QString fault = caretShown();
            QVERIFY2(fault.isEmpty(), qPrintable(QLatin1String(name) + QStringLiteral(": ") + fault));
        }
    }

    // However often the layout asks, the notes are laid out at most once per width to tell
    // their height; a note longer than the view measures scrolls itself and is not laid
    // out whole at all.
    void openingLaysTheNotesOutOncePerWidth_data()
    {
        QTest::addColumn<QByteArray>("noteFields");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("scrollsItself");
        QTest::newRow("raw notes") << longNotesField("raw_user_notes_markdown", 400) << "rawNotesText" << false;
        QTest::newRow("enhanced notes") << longNotesField("enhanced_notes_markdown", 400) << "noteMarkdown" << false;
        QTest::newRow("900 kB of raw notes")
            << longNotesField("raw_user_notes_markdown", 20000) << "rawNotesText" << true;
    }

    void openingLaysTheNotesOutOncePerWidth()
    {
        // 400 lines are measured and laid out whole. 20000 lines, about 900 kB, scroll themselves
        // and are never measured.
        QFETCH(QByteArray, noteFields);
        QFETCH(QString, shown);
        QFETCH(bool, scrollsItself);
        Fixture f;
        f.note(noteFields);
        f.open();
        auto *view = qobject_cast<SelectableTextView *>(f.session());
        QVERIFY(view);
        QCOMPARE(view->objectName(), shown);
        // More layout passes at the same width: a taller window, the notes' meeting again.
        f.window->resize(f.window->width(), f.window->height() + 40);
        viewtest::settle();
        QCoro::waitFor(f.h.model->loadMeetings());
        viewtest::settle();
        const QList<int> widths = view->measuredWidths();
        // Every measured width is unique, so each width was laid out at most once however often
        // the layout asked.
        QCOMPARE(QSet<int>(widths.cbegin(), widths.cend()).size(), widths.size());
        QCOMPARE(view->scrollsItself(), scrollsItself);
        // A view that scrolls itself measures nothing, is shorter than the window, and scrolls
        // inside itself.
        if (scrollsItself) {
            QVERIFY(widths.isEmpty());
            QVERIFY(view->height() < f.window->height());
            QVERIFY(view->verticalScrollBar()->maximum() > 0);
            viewtest::screenshot(f.window.get(), QStringLiteral("note-long-raw-notes"));
        } else {
            QVERIFY(!widths.isEmpty());
            // Otherwise the view's height is exactly its height for its width, so the whole text
            // shows without its own scrolling.
            QCOMPARE(view->height(), view->heightForWidth(view->width()));
        }
    }

    // The notes keep their own font and line gap when the widget's font changes, as it does
    // when the desktop's font does.
    void storedNotesKeepTheirLookAcrossFontChanges()
    {
        // The checks below show what the two arguments do: the document keeps pixel size 16, and
        // every block keeps a line height of 5.
        SpacedTextView view(16, 5);
        view.setText(QStringLiteral("one\ntwo"));
        QFont large = view.font();
        large.setPixelSize(30);
        view.setFont(large);
        QCOMPARE(view.document()->defaultFont().pixelSize(), 16);
        // Every block is checked, not only the first, since each line of "one\ntwo" is its own
        // block.
        for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next())
            QCOMPARE(block.blockFormat().lineHeight(), 5.0);
    }

    // A keystroke reads nothing back: the debounced save reads the editor when it goes, and
    // the placeholder follows the editor's own text.
    void typedNotesReachTheSaveUnread()
    {
        Fixture f;
        f.note({});
        f.h.on("PATCH /notes/n-1", HttpPeer::Reply::json(200, noteJson("ready_for_review")));
        f.open();
        auto *editor = f.find<PlainNoteTextEditor>("rawNotesEditor");
        QWidget *placeholder = f.find("rawNotesPlaceholder");
        editor->setFocus();
        // Two spaces keep the placeholder, so it follows whether the text is blank, not whether it
        // is empty.
        QTest::keyClicks(editor, QStringLiteral("  "));
        QVERIFY(placeholder->isVisible());
        QTest::keyClicks(editor, QStringLiteral("Sleep"));
        QVERIFY(!placeholder->isVisible());
        // Select-all and Delete empty the editor, and the placeholder comes back.
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Delete);
        QVERIFY(placeholder->isVisible());
        QTest::keyClicks(editor, QStringLiteral("Sleep goals"));
        // One debounce interval after the last keystroke yields a save with only the final text.
        f.h.screenClock->advance(NoteScreenModel::saveDebounce);
        QTRY_VERIFY(f.h.request("PATCH /notes/n-1"));
        QCOMPARE(f.h.body("PATCH /notes/n-1").value(QStringLiteral("raw_user_notes_markdown")).toString(),
                 QStringLiteral("Sleep goals"));
        QCOMPARE(f.view->screen().rawNotes(), QStringLiteral("Sleep goals"));
    }

    void chipsAndMenus_data()
    {
        QTest::addColumn<QByteArray>("meetings");
        QTest::addColumn<QByteArray>("clients");
        QTest::addColumn<QByteArray>("templates");
        QTest::addColumn<QStringList>("chips"); // the date isolated
        QTest::addColumn<QStringList>("clientMenu");
        QTest::addColumn<QStringList>("templateMenu");
        // Dates read as relative to the harness's day: 2025-06-09 shows "Yesterday" and 2025-06-05
        // a full date. Names come from the loaded lists, the chosen template is marked "*", and
        // ampersands in menu entries are doubled.
        QTest::newRow("client and template")
            << QByteArray(
                   R"([{"id":"m-1","title":"W","client_id":"c-1","template_id":"t-2","starts_at":"2025-06-09T09:00:00Z"}])")
            << kClients << QByteArray(R"([{"id":"t-1","name":"Intake"},{"id":"t-2","name":"GROW & Review"}])")
            << QStringList{DateText::isolated("Yesterday"), "Tom & Jerry", "GROW & Review"}
            << QStringList{"No client", "--", "Tom && Jerry", "Ann"} << QStringList{"Intake", "GROW && Review*"};
        // Ids with no match show "Unknown client" and "Template". An empty client list leaves only
        // "No client", and an empty template list gives one disabled entry. This meeting has no
        // start time and its date chip reads "Today".
        QTest::newRow("nothing known") << QByteArray(
            R"([{"id":"m-1","title":"W","client_id":"c-9","template_id":"t-9"}])")
                                       << QByteArray("[]") << QByteArray("[]")
                                       << QStringList{DateText::isolated("Today"), "Unknown client", "Template"}
                                       << QStringList{"No client"} << QStringList{"No templates (disabled)"};
        QTest::newRow("no client") << QByteArray(R"([{"id":"m-1","title":"W","starts_at":"2025-06-05T09:00:00Z"}])")
                                   << kClients << QByteArray(R"([{"id":"t-1","name":"Intake"}])")
                                   << QStringList{DateText::isolated("Jun 5, 2025"), "No client", "Template"}
                                   << QStringList{"No client", "--", "Tom && Jerry", "Ann"} << QStringList{"Intake"};
        // 300 W's make a name wider than any window, so the client chip must cut it.
        const QString longName = QStringLiteral("Ada ") + QString(300, u'W');
        QTest::newRow("a very long client name")
            << QByteArray(R"([{"id":"m-1","title":"W","client_id":"c-1","starts_at":"2025-06-05T09:00:00Z"}])")
            << QByteArray("[{\"id\":\"c-1\",\"name\":\"" + longName.toUtf8() + "\"}]")
            << QByteArray(R"([{"id":"t-1","name":"Intake"}])")
            << QStringList{DateText::isolated("Jun 5, 2025"), longName, "Template"}
            << QStringList{"No client", "--", longName} << QStringList{"Intake"};
    }

    void chipsAndMenus()
    {
        QFETCH(QByteArray, meetings);
        QFETCH(QByteArray, clients);
        QFETCH(QByteArray, templates);
        Fixture f(meetings, clients);
        // Templates are loaded before the screen opens, so the chips and menus see them on first
        // build.
        f.h.once("GET /templates", HttpPeer::Reply::json(200, R"({"templates":)" + templates + '}'));
        QCoro::waitFor(f.h.model->loadTemplates());
        f.open();
        const QStringList chips = {f.find<MetadataChip>("dateChip")->title(), f.find<MetadataChip>("clientChip")->title(),
                                   f.find<MetadataChip>("templateChip")->title()};
        QTEST(chips, "chips");
        // A long client name is cut; the date and the template still show whole.
        for (const char *name : {"dateChip", "templateChip"}) {
            auto *chip = f.find<MetadataChip>(name);
            QVERIFY2(chip->width() >= chip->sizeHint().width(), name);
        }
        // The date chip opens no menu, so it draws no menu indicator.
        QVERIFY(!f.find<MetadataChip>("dateChip")->showsMenuIndicator());
        QTEST(menuItems(f.find<QMenu>("clientMenu")), "clientMenu");
        QTEST(menuItems(f.find<QMenu>("templateMenu")), "templateMenu");
    }

    void choosingAClientGoesToTheModel()
    {
        Fixture f;
        // Both the PATCH reply and the later meeting list carry c-2, so the refresh after the save
        // agrees with the choice.
        f.h.on("PATCH /meetings/m-1", HttpPeer::Reply::json(200, meetingReply("m-1", R"("title":"Weekly","client_id":"c-2")")));
        f.h.on("GET /meetings", HttpPeer::Reply::json(200, R"({"meetings":[)" + meetingJson("m-1", R"("title":"Weekly","client_id":"c-2")") + "]}"));
        f.open();
        QMenu *menu = f.find<QMenu>("clientMenu");
        emit menu->aboutToShow();
        // The last entry is Ann, c-2. The chip changes before the PATCH is even sent.
        menu->actions().last()->trigger();
        QCOMPARE(f.find<MetadataChip>("clientChip")->title(), QStringLiteral("Ann")); // at once
        QTRY_VERIFY(f.h.request("PATCH /meetings/m-1"));
        QCOMPARE(f.h.body("PATCH /meetings/m-1").value(QStringLiteral("client_id")).toString(), QStringLiteral("c-2"));
    }

    void titleSavesOnReturnAndFocusLoss_data()
    {
        QTest::addColumn<bool>("byReturn");
        QTest::newRow("Return") << true;
        QTest::newRow("focus loss") << false;
    }

    void titleSavesOnReturnAndFocusLoss()
    {
        QFETCH(bool, byReturn);
        Fixture f;
        f.h.on("PATCH /meetings/m-1", HttpPeer::Reply::json(200, meetingReply("m-1", R"("title":"Weekly review","client_id":"c-1")")));
        // The backend lists the meeting as it stores it.
        f.h.on("GET /meetings", HttpPeer::Reply::json(200, R"({"meetings":)" + kMeeting + '}'));
        f.h.servesSaved();
        f.open();
        // The window must be active for the focus move to the editor to be a real focus loss for
        // the title field.
        f.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        auto *title = f.find<NoteTitleField>("noteTitleField");
        QCOMPARE(title->text(), QStringLiteral("Weekly"));
        QCOMPARE(title->placeholderText(), QStringLiteral("New note"));
        title->setFocus();
        title->moveCursor(QTextCursor::End);
        QTest::keyClicks(title, QStringLiteral(" review"));
        // Either way ends the edit: Return in the title field, or focus moving to the notes
        // editor.
        if (byReturn)
            QTest::keyClick(title, Qt::Key_Return);
        else
            f.find<PlainNoteTextEditor>("rawNotesEditor")->setFocus();
        QCOMPARE(title->text(), QStringLiteral("Weekly review")); // Return breaks no line
        QTRY_VERIFY(f.h.request("PATCH /meetings/m-1"));
        QCOMPARE(f.h.body("PATCH /meetings/m-1").value(QStringLiteral("title")).toString(), QStringLiteral("Weekly review"));
        // The screen clock was never advanced, so this save went out without waiting for a
        // debounce.
        QCOMPARE(f.h.screenClock->now(), Scheduler::Duration(0)); // sent without the debounce
    }

    // A pause longer than the save's delay stores the title trimmed; the space the coach
    // typed before it stays in the field they are typing in, and the next word follows it.
    void aTitleKeepsTheSpaceTypedBeforeAPause()
    {
        Fixture f;
        f.h.on("PATCH /meetings/m-1", HttpPeer::Reply::json(200, meetingReply("m-1", R"("title":"Bravo")")));
        f.h.on("GET /meetings", HttpPeer::Reply::json(200, R"({"meetings":)" + kMeeting + '}'));
        f.h.servesSaved();
        f.open();
        f.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        auto *title = f.find<NoteTitleField>("noteTitleField");
        title->setFocus();
        title->selectAll();
        QTest::keyClicks(title, QStringLiteral("Bravo "));
        // 1600 ms passes the title's save delay, so the trimmed title is stored while the field is
        // still in use.
        f.h.screenClock->advance(1600ms);
        QTRY_COMPARE(f.view->screen().lastPersistedTitle(), QStringLiteral("Bravo"));
        QTRY_VERIFY(f.h.request("GET /meetings"));
        viewtest::settle();
        // The refresh after the save leaves the field as typed, trailing space included, so the
        // next word joins with a space.
        QCOMPARE(title->text(), QStringLiteral("Bravo "));
        // The reply is routed again, so the second save's answer and the list that follows carry
        // the new title.
        f.h.on("PATCH /meetings/m-1", HttpPeer::Reply::json(200, meetingReply("m-1", R"("title":"Bravo two")")));
        QTest::keyClicks(title, QStringLiteral("two"));
        QCOMPARE(title->text(), QStringLiteral("Bravo two"));
        QTest::keyClick(title, Qt::Key_Return);
        // Index 1 is the second PATCH: the first sent the trimmed "Bravo", the second the text
        // after Return.
        QTRY_VERIFY(f.h.request("PATCH /meetings/m-1", 1));
        QCOMPARE(f.h.body("PATCH /meetings/m-1", 0).value(QStringLiteral("title")).toString(), QStringLiteral("Bravo"));
        QCOMPARE(f.h.body("PATCH /meetings/m-1", 1).value(QStringLiteral("title")).toString(),
                 QStringLiteral("Bravo two"));
    }

    void pillAndToolbar()
    {
        Fixture f;
        f.open();
        auto *pill = f.find<RecordingPill>("recordingPill");
        QCOMPARE(pill->state().text, QStringLiteral("Ready"));
        QCOMPARE(pill->statusButton()->toolTip(), QStringLiteral("Show transcript"));
        QCOMPARE(pill->state().symbol, QStringLiteral("text.bubble"));
        QVERIFY(!pill->stopButton()->isVisible());
        QCOMPARE(toolbarTexts(f.view), (QStringList{"Transcript", "Coach Feedback"}));
        // The toolbar's symbols follow the look.
        QAction *transcript = f.view->findChild<QAction *>(QStringLiteral("noteTranscriptAction"));
        // The icon's cache key changes when the scheme switches to dark. The light scheme is set
        // back afterwards because the style applies to the whole application, later tests
        // included.
        const qint64 lightIcon = transcript->icon().cacheKey();
        AppStyle::apply(ColorScheme::Dark);
        viewtest::settle();
        QVERIFY(transcript->icon().cacheKey() != lightIcon);
        AppStyle::apply(ColorScheme::Light);
        viewtest::settle();

        // The spy is attached before recording starts, so it counts the toolbar rebuild that
        // recording causes.
        QSignalSpy changed(f.view, &NoteView::toolbarActionsChanged);
        f.record();
        QVERIFY(changed.count() >= 1);
        QCOMPARE(toolbarTexts(f.view), (QStringList{"Save", "Show Transcript", "Stop and Process"}));
        QCOMPARE(pill->state().symbol, QStringLiteral("waveform"));
        QCOMPARE(pill->statusButton()->toolTip(), QStringLiteral("Show live transcript"));
        QVERIFY(pill->stopButton()->isVisible());
        QVERIFY(pill->stopButton()->isEnabled());
        QCOMPARE(pill->stopButton()->toolTip(), QStringLiteral("Stop and process"));
        // In the recording state, statusColor gives this green for the pill's palette.
        QCOMPARE(RecordingPill::statusColor(pill->palette(), true), QColor::fromRgb(0x248a3d));
        // The recording screen writes into the editor.
        QCOMPARE(f.session()->findChild<PlainNoteTextEditor *>(), f.find<PlainNoteTextEditor>("rawNotesEditor"));
        viewtest::screenshot(f.window.get(), QStringLiteral("note-recording"));

        pill->statusButton()->click();
        QVERIFY(f.view->screen().showLiveTranscript());
        QCOMPARE(toolbarTexts(f.view), (QStringList{"Save", "Hide Transcript", "Stop and Process"}));
        QWidget *overlay = f.find("transcriptOverlay");
        QVERIFY(overlay && overlay->isVisible());
        // The overlay sits overlayLeading from the view's left edge, its top 420 px above the line
        // overlayBottom up from the bottom, at overlaySize.
        QCOMPARE(overlay->geometry(), QRect(QPoint(NoteView::overlayLeading, f.view->height() - NoteView::overlayBottom - 420),
                                            NoteView::overlaySize));
        QVERIFY(overlay->graphicsEffect());
        // Above the bottom bar: later among the view's children.
        const QObjectList children = f.view->children();
        QVERIFY(children.indexOf(overlay) > children.indexOf(f.find("noteBottomBar")));
        QCOMPARE(overlay->objectName(), QStringLiteral("transcriptOverlay"));
        QVERIFY(overlay->inherits("cobblewick::LiveTranscriptPanel"));
        viewtest::screenshot(f.window.get(), QStringLiteral("note-live-overlay"));

        // Stop: disabled for the whole stop, the overlay gone afterwards.
        f.h.live->finishGate.closed = true;
        // The finish gate was closed just above, so the stop cannot end. The checks below
        // therefore see it in progress until the gate opens.
        pill->stopButton()->click();
        viewtest::settle();
        QVERIFY(f.view->screen().stopping());
        QVERIFY(!pill->stopButton()->isEnabled());
        QCOMPARE(toolbarTexts(f.view).last(), QStringLiteral("Stop and Process (disabled)"));
        // The note read while recording is ready for review; the stop shows its own texts
        // all the same until it ends.
        auto *banner = f.find<ProcessingBanner>("processingBanner");
        QCOMPARE(f.view->screen().note()->state, QStringLiteral("ready_for_review"));
        QCOMPARE(pill->state().text, QStringLiteral("Enhancing"));
        QVERIFY(banner->isVisible());
        QCOMPARE(banner->message(), NoteScreenModel::stopProcessingText);
        viewtest::screenshot(f.window.get(), QStringLiteral("note-stopping"));
        // Opening the gate lets the stop end. The overlay is then deleted, not only hidden, so the
        // lookup finds nothing.
        f.h.live->finishGate.open();
        QTRY_VERIFY(!f.view->screen().stopping());
        QVERIFY(!f.find("transcriptOverlay"));
        QVERIFY(!banner->isVisible());
        QVERIFY(pill->state().text != QStringLiteral("Enhancing"));
    }

    // While the meeting records, a card says which side is not being captured and why; with
    // neither, the pill reads "No audio" in orange and the live panel says so too. All of it
    // goes once both sides run again.
    void aSideNotCapturedIsShown()
    {
        Fixture f;
        f.open();
        f.record();
        auto *card = f.find<CaptureNoticeBanner>("captureNoticeBanner");
        auto *notice = f.find<QLabel>("captureNoticeText");
        auto *pill = f.find<RecordingPill>("recordingPill");
        QVERIFY(!card->isVisible());
        const QString unreachable = AudioCaptureEngine::serverUnreachableReason;
        const QString noMicrophone = AudioCaptureEngine::noMicrophoneReason;
        // One case per capture state: each side's failure reason or none, the notice text, the
        // pill text, and an optional screenshot name.
        struct Case {
            std::optional<QString> mic;
            std::optional<QString> system;
            QString notice;
            QString status;
            const char *screenshot;
        };
        const QList<Case> cases{
            {noMicrophone, std::nullopt, QStringLiteral("Microphone not captured: no microphone was found."),
             QStringLiteral("Recording"), nullptr},
            {std::nullopt, AudioCaptureEngine::noOutputReason,
             QStringLiteral("Computer audio not captured: no sound output was found."), QStringLiteral("Recording"),
             "note-computer-audio-not-captured"},
            {noMicrophone, unreachable,
             QStringLiteral("Nothing is being captured. Microphone: no microphone was found. Computer audio: the sound "
                            "server cannot be reached."),
             QStringLiteral("No audio"), nullptr},
            {unreachable, unreachable, QStringLiteral("Nothing is being captured: the sound server cannot be reached."),
             QStringLiteral("No audio"), "note-nothing-captured"},
        };
        for (const Case &c : cases) {
            f.h.capture->setFailures(c.mic, c.system);
            viewtest::settle();
            QVERIFY(card->isVisible());
            QCOMPARE(notice->text(), c.notice);
            // Reasons are shown as plain text, so anything in them is never read as markup.
            QCOMPARE(notice->textFormat(), Qt::PlainText);
            QCOMPARE(pill->state().text, c.status);
            // Only both sides failing together turn the pill into the alert state, with the
            // triangle symbol and "No audio".
            const bool nothing = c.mic && c.system;
            QCOMPARE(pill->state().alert, nothing);
            QCOMPARE(pill->state().symbol,
                     nothing ? QStringLiteral("exclamationmark.triangle") : QStringLiteral("waveform"));
            QVERIFY(pill->stopButton()->isVisible());
            if (c.screenshot)
                viewtest::screenshot(f.window.get(), QLatin1String(c.screenshot));
        }
        // statusColor in the alert state gives this orange.
        QCOMPARE(RecordingPill::statusColor(pill->palette(), true, true), QColor::fromRgb(0xc93400));

        pill->statusButton()->click();
        auto *live = f.find<LiveTranscriptPanel>("transcriptOverlay");
        QVERIFY(live && live->isVisible());
        // With nothing captured, the live panel's placeholder says so instead of waiting for
        // captions.
        QCOMPARE(live->placeholder(), QStringLiteral("Nothing is being captured."));
        viewtest::screenshot(f.window.get(), QStringLiteral("note-nothing-captured-live"));

        f.h.capture->setFailures(std::nullopt, std::nullopt);
        viewtest::settle();
        QVERIFY(!card->isVisible());
        QCOMPARE(pill->state().text, QStringLiteral("Recording"));
        QVERIFY(!pill->state().alert);
        // This recording has no captions (no speech-service credentials here).
        QCOMPARE(live->placeholder(), QStringLiteral("Live captions are unavailable. Recording continues."));
    }

    // A recording that cannot be kept on this computer: the card says so and what is done
    // about it, and adds the capture line only while a side is not captured too.
    void aRecordingThatCannotBeKeptSaysWhatIsDone()
    {
        Fixture f;
        const QString folder = f.recordUnkept();
        // keepNow tries a write at once, which fails because the folder's path is a file. The
        // error message is cleared so only the card reports the failure.
        f.h.model->keepNow();
        f.h.model->setErrorMessage(std::nullopt);
        viewtest::settle();
        const std::optional<QString> notKept = f.h.model->transcriptKeepFailure();
        QVERIFY(notKept);
        auto *detail = f.find<QLabel>("captureNoticeDetail");
        QVERIFY(f.find<CaptureNoticeBanner>("captureNoticeBanner")->isVisible());
        QCOMPARE(f.find<QLabel>("captureNoticeText")->text(), *notKept);
        QCOMPARE(detail->text(), CaptureNoticeBanner::notKeptDetailText);
        viewtest::screenshot(f.window.get(), QStringLiteral("note-recording-not-kept"));

        f.h.capture->setFailures(AudioCaptureEngine::noMicrophoneReason, std::nullopt);
        viewtest::settle();
        // With a side also failing, the capture line comes first and the keep failure follows on a
        // new line. The detail below joins its two texts in the same order.
        QCOMPARE(f.find<QLabel>("captureNoticeText")->text(),
                 QStringLiteral("Microphone not captured: no microphone was found.\n") + *notKept);
        QCOMPARE(detail->text(),
                 CaptureNoticeBanner::detailText + QLatin1Char('\n') + CaptureNoticeBanner::notKeptDetailText);
        f.h.capture->setFailures(std::nullopt, std::nullopt);
        // Removing the file put at the folder's path lets later writes and the fixture's teardown
        // go on.
        QVERIFY(QFile::remove(folder));
    }

    // A transcript whose upload failed: the card says so with the failure and offers
    // "Send Again"; "Discard..." drops it only once the coach confirms, and then a new
    // meeting starts.
    void anUnsentTranscriptIsSentAgainOrDiscarded_data()
    {
        QTest::addColumn<bool>("sentAtLast"); // else: it fails three times and is discarded
        QTest::newRow("sent on the second try") << true;
        QTest::newRow("failing three times, then discarded") << false;
    }

    void anUnsentTranscriptIsSentAgainOrDiscarded()
    {
        QFETCH(bool, sentAtLast);
        Fixture f;
        f.open();
        f.record();
        auto *banner = f.find<UnsentTranscriptBanner>("unsentTranscriptBanner");
        auto *failure = f.find<QLabel>("unsentTranscriptFailure");
        QVERIFY(!banner->isVisible());
        const QByteArray complete = "POST /audio/upload-session/m-1/complete";
        // Each resend answers the complete call once and clicks Send Again. While the send runs,
        // the screen reports stopping and the card hides. Once it ends, the error message is
        // cleared so only the card speaks.
        const auto sendAgain = [&](const HttpPeer::Reply &reply) {
            f.h.once(complete, reply);
            banner->sendAgainButton()->click();
            QVERIFY(f.view->screen().stopping());
            QVERIFY(!banner->isVisible()); // the processing banner tells of the send meanwhile
            QTRY_VERIFY(!f.view->screen().stopping());
            f.h.model->setErrorMessage(std::nullopt);
        };

        // The backend holds no transcript of the meeting that sending this one would replace.
        f.h.on("GET /meetings/m-1/transcript", HttpPeer::Reply::json(200, segmentsJson()));
        f.h.live->setLines({TranscriptSegmentDTO{"mic", "coach", 0, 500, "said", 0.9}});
        // The first complete call fails with 503, so the stop leaves the transcript in hand and
        // the card shows.
        f.h.once(complete, HttpPeer::Reply::json(503, errorReply("upload down")));
        QCoro::waitFor(f.view->screen().stop());
        f.h.model->setErrorMessage(std::nullopt);
        QVERIFY(banner->isVisible());
        // Named by the meeting it was recorded in, whose page shows the lines kept here.
        QCOMPARE(f.find<QLabel>("unsentTranscriptTitle")->text(),
                 QStringLiteral(
                     "The transcript of \u201CWeekly\u201D (\u2068Today\u2069, \u206812:00\u202FPM\u2069) has not been "
                     "sent."));
        QCOMPARE(f.view->screen().transcript().size(), 1);
        QCOMPARE(f.view->screen().transcript().constFirst().text, QStringLiteral("said"));
        // The failure reads "Server error", the status and the backend's message.
        QCOMPARE(failure->text(), QStringLiteral("Server error 503: upload down"));
        QCOMPARE(failure->textFormat(), Qt::PlainText);
        QVERIFY(banner->sendAgainButton()->isEnabled() && banner->discardButton()->isEnabled());
        // Capture is over: no recording controls.
        QVERIFY(!f.find<RecordingPill>("recordingPill")->stopButton()->isVisible());
        QCOMPARE(toolbarTexts(f.view), (QStringList{"Transcript", "Coach Feedback"}));

        if (sentAtLast) {
            sendAgain(HttpPeer::Reply::json(200, "{}"));
            QVERIFY(!banner->isVisible());
            QVERIFY(!f.h.model->transcriptInHand());
            // Two complete calls went out, the failed one and the resend.
            QCOMPARE(f.h.requests().count(QString::fromUtf8(complete)), 2);
            return;
        }
        sendAgain(HttpPeer::Reply::json(502, errorReply("still down")));
        // The markup in this error must show literally, which the plain-text check below confirms.
        sendAgain(HttpPeer::Reply::json(502, errorReply("down <b>again</b>")));
        QVERIFY(banner->isVisible());
        QCOMPARE(failure->text(), QStringLiteral("Server error 502: down <b>again</b>"));
        // Three calls in all: the first failure and two failed resends.
        QCOMPARE(f.h.requests().count(QString::fromUtf8(complete)), 3);
        viewtest::screenshot(f.window.get(), QStringLiteral("note-unsent-transcript"));

        // Cancelled, the question keeps the transcript.
        banner->discardButton()->click();
        QMessageBox *box = banner->confirmation();
        QVERIFY(box && box->isVisible());
        QCOMPARE(box->windowModality(), Qt::WindowModal);
        QCOMPARE(box->text(),
                 QStringLiteral("Discard the transcript of \u201CWeekly\u201D (\u2068Today\u2069, "
                                "\u206812:00\u202FPM\u2069)?"));
        QCOMPARE(box->informativeText(),
                 QStringLiteral("It has not been sent and cannot be recovered once "
                                "discarded. The meeting and its notes stay."));
        // Cancel is the default button, so Return on the question keeps the transcript.
        QCOMPARE(box->defaultButton(), box->button(QMessageBox::Cancel));
        viewtest::screenshot(box, QStringLiteral("note-discard-confirmation"));
        box->findChild<QAbstractButton *>(QStringLiteral("cancelDiscardButton"))->click();
        QTRY_VERIFY(!banner->confirmation());
        QVERIFY(f.h.model->transcriptInHand());
        QVERIFY(banner->isVisible());

        banner->discardButton()->click();
        banner->confirmation()->findChild<QAbstractButton *>(QStringLiteral("confirmDiscardButton"))->click();
        // Confirming drops the transcript and ends the recording before the click returns.
        QVERIFY(!f.h.model->transcriptInHand() && !f.h.model->isRecording());
        QVERIFY(!banner->isVisible());
        QTRY_VERIFY(!banner->confirmation());
        // Discarding sends nothing more to the backend.
        QCOMPARE(f.h.requests().count(QString::fromUtf8(complete)), 3);

        // After the discard, a new note can start capturing, and the card stays hidden over it.
        f.h.once("POST /audio/upload-session", HttpPeer::Reply::json(200, uploadSessionReply("s-2", "m-2", "n-2")));
        QCOMPARE(QCoro::waitFor(f.h.model->newNote(std::nullopt, {}, std::nullopt)), QStringLiteral("m-2"));
        QVERIFY(f.h.model->isCapturing());
        QVERIFY(!banner->isVisible());
    }

    // The backend holds another transcript of the meeting (an earlier recording's): Send
    // Again replaces it only once the coach has said so, told how many stored lines go.
    void sendingOverAnotherStoredTranscriptAsksFirst()
    {
        Fixture f;
        f.open();
        f.record();
        f.h.live->setLines({TranscriptSegmentDTO{"mic", "coach", 0, 500, "said", 0.9}});
        const QByteArray complete = "POST /audio/upload-session/m-1/complete";
        f.h.once(complete, HttpPeer::Reply::json(503, errorReply("upload down")));
        QCoro::waitFor(f.view->screen().stop());
        f.h.model->setErrorMessage(std::nullopt);
        auto *banner = f.find<UnsentTranscriptBanner>("unsentTranscriptBanner");
        QVERIFY(banner->isVisible());
        // Here the card's failure line tells of the other stored transcript,
        // otherTranscriptText(1, 1), instead of the server error.
        QCOMPARE(f.find<QLabel>("unsentTranscriptFailure")->text(), AppModel::otherTranscriptText(1, 1));

        banner->sendAgainButton()->click();
        QMessageBox *box = banner->confirmation();
        QVERIFY(box && box->isVisible());
        QCOMPARE(box->text(),
                 UnsentTranscriptBanner::replaceOf(
                     QStringLiteral("\u201CWeekly\u201D (\u2068Today\u2069, \u206812:00\u202FPM\u2069)")));
        QCOMPARE(box->informativeText(), UnsentTranscriptBanner::replaceDetail(1));
        // replaceDetail(1) states the count as "(1 line)".
        QVERIFY(box->informativeText().contains(QStringLiteral("(1 line)")));
        QCOMPARE(box->defaultButton(), box->button(QMessageBox::Cancel));
        viewtest::screenshot(box, QStringLiteral("note-replace-transcript-confirmation"));
        box->findChild<QAbstractButton *>(QStringLiteral("cancelReplaceButton"))->click();
        QTRY_VERIFY(!banner->confirmation());
        // Cancel sends nothing: the only complete call is still the first, failed one.
        QCOMPARE(f.h.requests().count(QString::fromUtf8(complete)), 1);

        f.h.once(complete, HttpPeer::Reply::json(200, "{}"));
        banner->sendAgainButton()->click();
        banner->confirmation()->findChild<QAbstractButton *>(QStringLiteral("confirmReplaceButton"))->click();
        QTRY_VERIFY(!f.h.model->transcriptInHand());
        QTRY_VERIFY(!f.view->screen().stopping());
        // Only the confirmed replace sends the second complete call.
        QCOMPARE(f.h.requests().count(QString::fromUtf8(complete)), 2);
        QVERIFY(!banner->isVisible());
    }

    // A transcript that is neither sent nor on disk: the card says it will be lost, until a
    // later write succeeds.
    void anUnsentTranscriptThatCannotBeKeptSaysSo()
    {
        Fixture f;
        const QString folder = f.recordUnkept();
        f.h.on("GET /meetings/m-1/transcript", HttpPeer::Reply::json(200, segmentsJson()));
        f.h.once("POST /audio/upload-session/m-1/complete", HttpPeer::Reply::json(503, errorReply("upload down")));
        QCoro::waitFor(f.view->screen().stop());
        f.h.model->setErrorMessage(std::nullopt);

        auto *failure = f.find<QLabel>("unsentTranscriptFailure");
        QVERIFY(f.find<UnsentTranscriptBanner>("unsentTranscriptBanner")->isVisible());
        QVERIFY(f.h.model->transcriptKeepFailure());
        // The server error and the keep failure show together, joined by a newline.
        QCOMPARE(failure->text(),
                 QStringLiteral("Server error 503: upload down\n") + *f.h.model->transcriptKeepFailure());
        QVERIFY(failure->text().endsWith(QStringLiteral("It will be lost if Cobblewick quits before it is sent.")));
        viewtest::screenshot(f.window.get(), QStringLiteral("note-unsent-transcript-not-kept"));

        // With the file gone, keepNow can write, and the keep failure line disappears from the
        // card.
        QVERIFY(QFile::remove(folder));
        f.h.model->keepNow();
        QCOMPARE(failure->text(), QStringLiteral("Server error 503: upload down"));
    }

    void sheets_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QString>("panel");
        // Each sheet opens from its toolbar action with its own minimum size and panel.
        QTest::newRow("transcript") << "noteTranscriptAction" << QSize(720, 560) << "completedTranscriptPanel";
        QTest::newRow("feedback") << "noteFeedbackAction" << QSize(760, 560) << "coachFeedbackPanel";
    }

    void sheets()
    {
        QFETCH(QString, action);
        QFETCH(QSize, minimum);
        QFETCH(QString, panel);
        Fixture f;
        f.open();
        // Triggering the action opens the sheet window-modal over the view.
        f.view->findChild<QAction *>(action)->trigger();
        QDialog *sheet = f.view->sheet();
        QVERIFY(sheet && sheet->isVisible());
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        QCOMPARE(sheet->minimumSize(), minimum);
        QVERIFY(sheet->findChild<QWidget *>(panel));
        viewtest::screenshot(sheet, QStringLiteral("note-sheet-") + QTest::currentDataTag());
        sheet->findChild<QAbstractButton *>(QStringLiteral("popupClose"))->click();
        // Closing clears the presented panel before the click returns, while the dialog itself
        // goes later, hence the QTRY.
        QCOMPARE(f.view->screen().presentedPanel(), std::nullopt);
        QTRY_VERIFY(!f.view->sheet());
        // Escape closes it the same way.
        f.view->findChild<QAction *>(action)->trigger();
        // reject is what Escape does to a QDialog, so this takes the same path as the key.
        f.view->sheet()->reject();
        QCOMPARE(f.view->screen().presentedPanel(), std::nullopt);
        // Left open, the sheet goes with the view.
        f.view->findChild<QAction *>(action)->trigger();
        QPointer<QDialog> open = f.view->sheet();
        // Destroying the window deletes an open sheet with the view, which the QPointer shows by
        // going null.
        f.window.reset();
        QVERIFY(!open);
    }

    // Feedback and a transcript that arrive while their sheet is open show in it; the same
    // values read again leave the sheet as it is.
    void openSheetsFollowLaterValues_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("transcript") << "noteTranscriptAction";
        QTest::newRow("feedback") << "noteFeedbackAction";
    }

    void openSheetsFollowLaterValues()
    {
        QFETCH(QString, action);
        Fixture f;
        // The first load has no feedback and no transcript lines, so the sheet opens on its empty
        // state.
        f.h.on("GET /meetings/m-1/feedback", HttpPeer::Reply::json(404, errorReply("none yet")));
        f.h.on("GET /meetings/m-1/transcript", HttpPeer::Reply::json(200, segmentsJson()));
        f.open();
        f.view->findChild<QAction *>(action)->trigger();
        QDialog *sheet = f.view->sheet();
        QVERIFY(sheet->findChild<QWidget *>(QStringLiteral("feedbackUnavailable"))
                || sheet->findChild<QWidget *>(QStringLiteral("transcriptPlaceholder"))->isVisible());

        // From here the reads return feedback and two transcript lines.
        f.h.on("GET /meetings/m-1/feedback", HttpPeer::Reply::json(200, feedbackJson()));
        const QByteArray segments =
            R"({"id":"s-1","speaker_label":"coach","start_ms":0,"end_ms":900,"text":"Hi"},)"
            R"({"id":"s-2","speaker_label":"client","start_ms":1000,"end_ms":1900,"text":"Hello"})";
        f.h.on("GET /meetings/m-1/transcript", HttpPeer::Reply::json(200, segmentsJson(segments)));
        // A second load with the new replies arrives while the sheet is open.
        QCoro::waitFor(f.view->screen().load(false, false));
        viewtest::settle();
        // The sheet stays the same dialog; only its content follows the new values.
        QCOMPARE(f.view->sheet(), sheet);
        QWidget *shown = nullptr;
        if (auto *feedback = sheet->findChild<CoachFeedbackPanel *>()) {
            QVERIFY(!sheet->findChild<QWidget *>(QStringLiteral("feedbackUnavailable")));
            shown = feedback->findChild<QWidget *>(QStringLiteral("feedbackMetricsSection"));
            QVERIFY(shown && shown->isVisible());
            // The feedback fills the card as it does in a sheet opened on it.
            QCOMPARE(feedback->findChild<QWidget *>(QStringLiteral("feedbackScroll"))->width(),
                     feedback->findChild<QWidget *>(QStringLiteral("popupContent"))->width());
        } else {
            auto *transcript = sheet->findChild<CompletedTranscriptPanel *>();
            QCOMPARE(transcript->model()->rowCount(), 2);
            QVERIFY(transcript->list()->isVisible());
            shown = transcript->list();
        }
        viewtest::screenshot(sheet, QStringLiteral("note-sheet-later-") + QTest::currentDataTag());

        // The QPointer would go null if a reload of identical values rebuilt the shown widget.
        QPointer<QWidget> kept = shown;
        QCoro::waitFor(f.view->screen().load(false, false));
        viewtest::settle();
        QVERIFY(kept);
        QVERIFY(kept->isVisible());
    }

    // The screen over about 1 MB of stored notes with Windows line breaks: typing into the
    // ask field, a busy change and an answer's whole reveal reach neither the notes, nor
    // the title, nor the rest of the document column.
    void otherChangesLeaveTheDocumentAlone_data()
    {
        QTest::addColumn<QByteArray>("meetings");
        QTest::addColumn<QString>("shown");
        QTest::newRow("scheduled: the editor")
            << QByteArray(R"([{"id":"m-1","title":"Weekly","status":"scheduled","starts_at":"2025-06-10T15:30:00Z"}])")
            << "rawNotesEditor";
        QTest::newRow("processed: the notes as text") << kMeeting << "rawNotesText";
    }

    void otherChangesLeaveTheDocumentAlone()
    {
        QFETCH(QByteArray, meetings);
        QFETCH(QString, shown);
        Fixture f(meetings);
        QString notes;
        // windowsNotesField also returns the text, for comparing the notes each branch shows.
        f.note(windowsNotesField(&notes));
        // The answer is long enough that revealing it takes several steps.
        const QString answer = QStringLiteral("We agreed to meet weekly. ").repeated(6);
        const QByteArray reply = compact(QJsonObject{{"session_id", "chat-1"},
                                                     {"answer", answer},
                                                     {"citations", QJsonArray()},
                                                     {"insufficient_context", false}});
        f.h.on("POST /ai/chat", HttpPeer::Reply::json(200, reply));
        f.open();
        QVERIFY(f.session()->objectName() == shown || f.session()->findChild<QWidget *>(shown));
        auto *editor = f.find<PlainNoteTextEditor>("rawNotesEditor");
        // The notes are in the view that shows them; the hidden editor is filled only when it shows.
        if (shown == QLatin1String("rawNotesEditor"))
            QCOMPARE(editor->text(), notes);
        else
            QCOMPARE(f.find<SpacedTextView>("rawNotesText")->toPlainText(),
                     QString(notes).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));

        // Every document the column holds, and how often each changed.
        QList<QTextDocument *> documents = {editor->document(), f.find<NoteTitleField>("noteTitleField")->document(),
                                            f.find<SpacedTextView>("rawNotesText")->document(),
                                            f.find<MarkdownView>("noteMarkdown")->document()};
        // Revisions and contentsChange spies are taken after opening, so only the changes below
        // count.
        QList<int> revisions;
        std::vector<std::unique_ptr<QSignalSpy>> changes;
        for (QTextDocument *document : documents) {
            revisions << document->revision();
            changes.push_back(std::make_unique<QSignalSpy>(document, &QTextDocument::contentsChange));
        }

        auto *bar = f.find<AskBar>("askBar");
        bar->field()->setFocus();
        QTest::keyClicks(bar->field(), QStringLiteral("What did we agree?"));

        // Client creation is held to keep the model busy, then answered, so both busy changes
        // happen while the screen watches.
        f.h.once("POST /clients", HttpPeer::Reply::hang());
        f.h.on("GET /clients", HttpPeer::Reply::json(200, R"({"clients":)" + kClients + '}'));
        auto creating = f.h.model->createClient(QStringLiteral("Ann"), {}, {});
        QTRY_VERIFY(f.h.model->busy());
        QTRY_COMPARE(f.h.peer.heldCount(), 1);
        QVERIFY(f.h.peer.answerHeld(HttpPeer::Reply::json(200, R"({"client":{"id":"c-3","name":"Ann"}})")));
        QTRY_VERIFY(!f.h.model->busy());

        QTest::keyClick(bar->field(), Qt::Key_Return);
        QTRY_VERIFY(!f.view->screen().askChat().asking());
        // One second of screen clock runs the answer's reveal to its end.
        f.h.screenClock->advance(std::chrono::seconds(1));
        QTRY_COMPARE(f.find<AskChatPanel>("askOverlay")->messages().last().text, answer);

        // No document in the column changed its revision or emitted contentsChange.
        for (qsizetype i = 0; i < documents.size(); ++i) {
            QCOMPARE(documents[i]->revision(), revisions[i]);
            QCOMPARE(changes[i]->count(), 0);
        }
    }

    void askBarFollowsTheModesTable()
    {
        Fixture f;
        f.open();
        auto *bar = f.find<AskBar>("askBar");
        // An empty field offers a mode's suggestion as the send button's text.
        QCOMPARE(bar->sendButton()->text(), QStringLiteral("Write follow-up email"));
        bar->field()->setFocus();
        QTest::keyClicks(bar->field(), QStringLiteral("What next?"));
        QCOMPARE(f.view->screen().askChat().text(), QStringLiteral("What next?"));
        // Once text is typed, the button shows no text and its tooltip reads "Send".
        QCOMPARE(bar->sendButton()->text(), QString());
        QCOMPARE(bar->sendButton()->toolTip(), QStringLiteral("Send"));
        f.record();
        // Both the bar and the chat controller are cleared, so the button shows the recording
        // mode's suggestion.
        bar->setText({});
        f.view->screen().askChat().setText({});
        QCOMPARE(bar->sendButton()->text(), QStringLiteral("List recent todos"));
    }

    // Return asks: the overlay opens with the exchange and the thinking row; closed, a
    // click in the field brings it back with its messages.
    void askOverlayOpensClosesAndReopens()
    {
        Fixture f;
        f.h.once("POST /ai/chat", HttpPeer::Reply::hang());
        f.open();
        auto *bar = f.find<AskBar>("askBar");
        bar->field()->setFocus(Qt::TabFocusReason);
        // Focus brings back the restored exchange, coming in over 0.16 s.
        QTRY_VERIFY(f.find("askOverlay"));
        viewtest::finishTransitions(f.window.get());
        QTest::keyClicks(bar->field(), QStringLiteral("What did we agree?"));
        QTest::keyClick(bar->field(), Qt::Key_Return);
        // Sending clears the field at once, while the answer is still held.
        QCOMPARE(bar->text(), QString());
        auto *panel = f.find<AskChatPanel>("askOverlay");
        QVERIFY(panel && panel->isVisible());
        QCOMPARE(panel->size(), NoteView::overlaySize);
        QVERIFY(panel->isThinking());
        QVERIFY(bar->findChild<QProgressBar *>(QStringLiteral("askProgress"))->isVisible());
        QCOMPARE(panel->messages().size(), 3); // the restored two and the question
        QTRY_COMPARE(f.h.peer.heldCount(), 1);
        QVERIFY(f.h.peer.answerHeld(HttpPeer::Reply::json(200, R"({"session_id":"chat-1","answer":"To meet weekly.","citations":[],"insufficient_context":false})")));
        QTRY_VERIFY(!panel->isThinking());
        // The close button removes the overlay at once.
        panel->findChild<QAbstractButton *>(QStringLiteral("popupClose"))->click();
        QVERIFY(!f.find("askOverlay"));
        // A click in the field reopens the overlay, this time behind an entrance transition.
        QTest::mouseClick(bar->field()->viewport(), Qt::LeftButton);
        QWidget *reopened = f.find("askOverlay");
        QVERIFY(reopened);
        // A picture of the panel plays the entrance: from 98 % at the bottom-leading corner, fading in.
        OverlayTransition *entrance = OverlayTransition::of(reopened);
        QVERIFY(entrance && !reopened->isVisible());
        QCOMPARE(entrance->geometry(), reopened->geometry());
        QVERIFY(entrance->graphicsEffect()); // the picture casts the panel's shadow
        auto *animation = entrance->findChild<QVariantAnimation *>();
        QCOMPARE(animation->duration(), 160);
        QCOMPARE(animation->easingCurve().type(), QEasingCurve::OutQuad);
        // At 60 of 160 ms the entrance is under way, with progress strictly between 0 and 1.
        animation->setCurrentTime(60);
        QVERIFY(entrance->progress() > 0 && entrance->progress() < 1);
        viewtest::screenshot(f.window.get(), QStringLiteral("note-ask-overlay-entering"));
        viewtest::finishTransitions(f.window.get());
        QVERIFY(reopened->isVisible());
        QVERIFY(!OverlayTransition::of(reopened));
        f.h.screenClock->advance(std::chrono::seconds(1)); // the reveal runs to its end
        QTRY_COMPARE(f.find<AskChatPanel>("askOverlay")->messages().last().text, QStringLiteral("To meet weekly."));
        viewtest::screenshot(f.window.get(), QStringLiteral("note-ask-overlay"));
    }

    // Closed with its ×, the overlay stays closed while the focus only comes back to the
    // field (a menu dismissed, a dialog closed); a click or typing in the field opens it.
    void aClosedAskOverlayOpensOnlyForTheCoach()
    {
        Fixture f;
        f.open();
        AskChatController &chat = f.view->screen().askChat();
        auto *bar = f.find<AskBar>("askBar");
        // Transitions are finished first, so the overlay is fully shown and its close button can
        // be clicked.
        const auto close = [&f] {
            viewtest::finishTransitions(f.window.get());
            f.find<AskChatPanel>("askOverlay")->findChild<QAbstractButton *>(QStringLiteral("popupClose"))->click();
            QVERIFY(!f.find("askOverlay"));
        };
        QTest::mouseClick(bar->field()->viewport(), Qt::LeftButton);
        QVERIFY(chat.showChat());
        QVERIFY(bar->field()->hasFocus());
        close();

        // This runs the focus-return and typing checks. A failure inside the helper returns only
        // from the helper, so the test checks for it and stops.
        focusComesBackThenTheCoachTypes(f.window.get(), bar, chat);
        if (QTest::currentTestFailed())
            return;
        close();
        QTest::mouseClick(bar->field()->viewport(), Qt::LeftButton);
        QVERIFY(chat.showChat());
        QVERIFY(f.find("askOverlay"));
    }

    // The coach moving the focus into the field opens the overlay; focus handed back to it
    // does not.
    void onlyTheCoachsFocusOpensTheAskOverlay_data()
    {
        QTest::addColumn<Qt::FocusReason>("reason");
        QTest::addColumn<bool>("opens");
        // Focus the coach moves in (click, Tab, Shift+Tab, shortcut) opens the overlay.
        QTest::newRow("click") << Qt::MouseFocusReason << true;
        QTest::newRow("Tab") << Qt::TabFocusReason << true;
        QTest::newRow("Shift+Tab") << Qt::BacktabFocusReason << true;
        QTest::newRow("shortcut") << Qt::ShortcutFocusReason << true;
        // Focus handed back by a closed menu, window activation or the program leaves the overlay
        // closed.
        QTest::newRow("a menu closed") << Qt::PopupFocusReason << false;
        QTest::newRow("the window activated") << Qt::ActiveWindowFocusReason << false;
        QTest::newRow("the program") << Qt::OtherFocusReason << false;
    }

    void onlyTheCoachsFocusOpensTheAskOverlay()
    {
        QFETCH(Qt::FocusReason, reason);
        QFETCH(bool, opens);
        Fixture f;
        f.open();
        QPlainTextEdit *field = f.find<AskBar>("askBar")->field();
        QVERIFY(!field->hasFocus());
        field->setFocus(reason);
        QVERIFY(field->hasFocus());
        QCOMPARE(f.view->screen().askChat().showChat(), opens);
    }

    // On the screen, an answer's reveal keeps its end in view: after every step, the last
    // one too, which starts a new line, the list sits at its maximum.
    void anAnswersRevealEndsInView()
    {
        Fixture f;
        const QString answer = answerEndingOnANewLine(AskChatPanel::bubbleMaxWidth - 28, 8);
        f.h.on("POST /ai/chat",
               HttpPeer::Reply::json(200,
                                     compact(QJsonObject{{"session_id", "chat-1"},
                                                         {"answer", answer},
                                                         {"citations", QJsonArray()},
                                                         {"insufficient_context", false}})));
        f.open();
        auto *bar = f.find<AskBar>("askBar");
        bar->field()->setFocus(Qt::MouseFocusReason);
        QTest::keyClicks(bar->field(), QStringLiteral("What next?"));
        QTest::keyClick(bar->field(), Qt::Key_Return);
        QTRY_VERIFY(!f.view->screen().askChat().asking());
        auto *panel = f.find<AskChatPanel>("askOverlay");
        QScrollBar *scroll = panel->findChild<QScrollArea *>(QStringLiteral("askChatList"))->verticalScrollBar();
        // This records the answer view's height before each reveal step, to compare against the
        // final step.
        int heightBefore = 0;
        for (int step = 0;; ++step) {
            viewtest::finishTransitions(f.window.get());
            viewtest::settle();
            QVERIFY2(
                scroll->value() == scroll->maximum(),
                qPrintable(
                    QStringLiteral("after step %1: %2 of %3").arg(step).arg(scroll->value()).arg(scroll->maximum())));
            // The loop ends once the last message holds the whole answer. Every step before that
            // advances by one reveal pause.
            if (panel->messages().last().text == answer)
                break;
            heightBefore = panel->findChildren<MarkdownView *>(QStringLiteral("askChatAnswer")).last()->height();
            f.h.screenClock->advance(AskChatController::revealPause);
        }
        QVERIFY(scroll->maximum() > 0);
        QVERIFY2(panel->findChildren<MarkdownView *>(QStringLiteral("askChatAnswer")).last()->height() > heightBefore,
                 "the last step starts a line");
        // The reveal's last pause still waits on the clock, and advancing through it ends the
        // reveal.
        f.h.screenClock->advance(AskChatController::revealPause); // the reveal's last pause ends it
    }

    void leavingSavesAtOnce()
    {
        Fixture f;
        f.note({});
        f.h.on("PATCH /notes/n-1", HttpPeer::Reply::json(200, noteJson("ready_for_review")));
        f.open();
        // The keys are typed without advancing the clock, so the debounced save is still waiting
        // when the view goes.
        QTest::keyClicks(f.find<PlainNoteTextEditor>("rawNotesEditor"), QStringLiteral("kept"));
        QPointer<NoteView> view = f.view;
        f.window.reset(); // the view goes: its leave step replaces the waiting save
        QVERIFY(!view);
        QTRY_VERIFY(f.h.request("PATCH /notes/n-1"));
        QCOMPARE(f.h.body("PATCH /notes/n-1").value(QStringLiteral("raw_user_notes_markdown")).toString(),
                 QStringLiteral("kept"));
        // No timer is left on the screen clock, so the waiting save was replaced, not left to fire
        // later.
        QCOMPARE(f.h.screenClock->pendingCount(), 0);
    }

    void screenshots()
    {
        {
            Fixture f;
            // Built apart: moc reads a "#" inside a raw string as a directive.
            f.note(QByteArray("\"enhanced_notes_markdown\":\"") + "\x23 Session notes\\n\\n- Morning routine: two small steps\\n"
                   "- Sleep log every evening\\n\\n**Next:** review in a week.\"");
            f.open();
            viewtest::screenshot(f.window.get(), QStringLiteral("note-enhanced"));
            // The live transcript overlay shows here without recording, so it can be captured over
            // the enhanced notes.
            f.view->screen().setShowLiveTranscript(true);
            viewtest::screenshot(f.window.get(), QStringLiteral("note-transcript-overlay"));
        }
        {
            Fixture f(R"([{"id":"m-1","title":"Planning","client_id":"c-2","status":"scheduled","starts_at":"2025-06-10T15:30:00Z"}])");
            f.open();
            // A scheduled meeting: the editor, "Scheduled", and no follow-up without a draft.
            QCOMPARE(f.find<RecordingPill>("recordingPill")->state().text, QStringLiteral("Scheduled"));
            QVERIFY(f.find("scheduledMeetingBanner")->isVisible());
            QVERIFY(f.find<QPushButton>("startNowButton")->isEnabled());
            // A scheduled meeting with no draft offers the follow-up email, but its button is
            // disabled.
            auto *send = f.find<AskBar>("askBar")->sendButton();
            QCOMPARE(send->text(), QStringLiteral("Write follow-up email"));
            QVERIFY(!send->isEnabled());
            QCOMPARE(f.session()->findChild<PlainNoteTextEditor *>(), f.find<PlainNoteTextEditor>("rawNotesEditor"));
            viewtest::screenshot(f.window.get(), QStringLiteral("note-scheduled"));
        }
        {
            Fixture f;
            f.note({});
            f.open();
            viewtest::screenshot(f.window.get(), QStringLiteral("note-empty-editor"));
        }
        {
            // A 5,000-character title at rest: two lines, the second ending in "…".
            const QByteArray title = QByteArray("Quarterly review with the whole team and the board ").repeated(98);
            // The repeated phrase is 51 characters, so 98 copies make 4998 characters, too many
            // for the two lines the title shows at rest.
            const QJsonObject meeting{{"id", "m-1"},
                                      {"title", QString::fromUtf8(title)},
                                      {"client_id", "c-1"},
                                      {"starts_at", "2025-06-10T09:00:00Z"}};
            Fixture f(compact(QJsonArray{meeting}));
            f.note(R"("raw_user_notes_markdown":"Stored notes")");
            f.open();
            // At rest the title is cut and its shown text ends in an ellipsis.
            QVERIFY(f.find<NoteTitleField>("noteTitleField")->restingText().endsWith(QStringLiteral("…")));
            viewtest::screenshot(f.window.get(), QStringLiteral("note-long-title"));
        }
    }
};

QTEST_MAIN(NoteViewTest)
#include "tst_noteview.moc"
