// One meeting end to end in the main window, driven through its widgets: notes and title
// typed, saved and read back after another meeting was open; the recording on the headless
// sound server with live captions from the local speech service; the stop, the processing
// poll on virtual time and the enhanced notes.

#include "MainWindowFixture.h"
#include "NoteScreenHarness.h"
#include "SoundPlayback.h"
#include "SpeechServiceSeam.h"
#include "components/MarkdownView.h"
#include "meeting/LiveTranscriptPanel.h"
#include "meeting/NoteTitleField.h"
#include "meeting/PlainNoteTextEditor.h"
#include "meeting/ProcessingBanner.h"
#include "meeting/RecordingPill.h"
#include "meeting/TranscriptChatModel.h"
#include "shell/SidebarListModel.h"

#include <QJsonArray>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>

using namespace cobblewick;
using namespace cobblewick::testing;
using namespace std::chrono_literals;

namespace {

const QByteArray kNote = "GET /meetings/m-1/note";
const QByteArray kPatchNotes = "PATCH /notes/n-1";
const QByteArray kPatchMeeting = "PATCH /meetings/m-1";
const QByteArray kComplete = "POST /audio/upload-session/m-1/complete";

const QString kNotes = QStringLiteral("Sleep goals\nWalk after lunch");
// Built apart: moc reads a "#" that starts a line inside a literal as a directive.
const QByteArray kEnhanced = QByteArray("\x23") + " Sleep plan\n\n- Walk after lunch, three days a week\n"
                             "- Screens off at ten\n\n**Next:** review the sleep log.";

QByteArray meetingM1(const QByteArray &title, const QByteArray &status)
{
    return meetingJson("m-1", R"("title":")" + title + R"(","status":")" + status
                                  + R"(","starts_at":"2025-03-05T15:00:00Z")");
}

const QByteArray kMeetingM2 = meetingJson("m-2", R"("title":"Intro call","starts_at":"2025-03-04T09:00:00Z")");

QByteArray jsonString(const QString &text)
{
    return compact(QJsonArray{text}).mid(1).chopped(1);
}

QStringList rowsOf(const TranscriptChatModel *model)
{
    QStringList out;
    for (const LiveCaptionRow &row : model->filteredRows())
        out << row.speaker + '|' + row.text;
    return out;
}

// The shown actions' texts, with "(disabled)" after each that is.
QStringList toolbarStates(QToolBar *toolbar)
{
    QStringList out;
    for (QAction *action : toolbar->actions()) {
        if (!action->text().isEmpty() && action->isVisible())
            out << action->text() + (action->isEnabled() ? "" : " (disabled)");
    }
    return out;
}

// The main window over a backend peer that knows two meetings: m-1, scheduled, with its
// note n-1, and m-2 without a note yet. The model records through the landed engine with
// captions from the speech-service peer; the window and its screens run on a clock of
// their own, so that its pending calls are the screen's debounces and poll alone.
struct MeetingWindow {
    SpeechServiceSeam sound;
    MainWindowFixture f{"null", sound.maker()};
    NoteView *note = nullptr;

    MeetingWindow()
    {
        f.screenClock = std::make_shared<VirtualScheduler>();
        f.setMeetings({meetingM1("Weekly", "scheduled"), kMeetingM2});
        backendNote("draft");
        f.h.on("GET /meetings/m-1/feedback", HttpPeer::Reply::json(404, errorReply("none")));
        f.h.on("GET /meetings/m-1/transcript", HttpPeer::Reply::json(200, segmentsJson()));
        f.h.on("GET /meetings/m-2/note", HttpPeer::Reply::json(404, errorReply("none")));
        f.h.on("GET /meetings/m-2/feedback", HttpPeer::Reply::json(404, errorReply("none")));
        f.h.on("GET /meetings/m-2/transcript", HttpPeer::Reply::json(200, segmentsJson()));
        f.h.on("GET /ai/chat/latest", HttpPeer::Reply::json(200, R"({"session":null})"));
        f.h.on(kPatchNotes, HttpPeer::Reply::json(200, noteJson("draft")));
        f.h.on("POST /transcription/deepgram-token", HttpPeer::Reply::json(200, R"({"token":"dg-1","expires_in":60})"));
        f.h.on(kComplete, HttpPeer::Reply::json(200, "{}"));
    }

    // What the backend answers for n-1 from now on.
    void backendNote(const QByteArray &state, const QByteArray &extra = {})
    {
        f.h.on(kNote, HttpPeer::Reply::json(200, noteJson(state, extra)));
    }
    void backendMeeting(const QByteArray &title, const QByteArray &status)
    {
        f.setMeetings({meetingM1(title, status), kMeetingM2});
    }

    // Clicks the meeting's row in the sidebar and waits for its screen's first load; false
    // when there is no such row or another screen shows.
    bool open(const QString &meetingId)
    {
        auto *list = f.find<QListView>("sidebarList");
        QModelIndex row;
        for (int i = 0; i < list->model()->rowCount() && !row.isValid(); ++i) {
            if (list->model()->index(i, 0).data(SidebarListModel::IdRole).toString() == meetingId)
                row = list->model()->index(i, 0);
        }
        if (!row.isValid())
            return false;
        // The last read of the first load: the stored chat.
        const QString chat = QStringLiteral("GET /ai/chat/latest?scope=meeting&scope_id=") + meetingId;
        const qsizetype chats = f.h.requests().count(chat);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(row).center());
        note = qobject_cast<NoteView *>(f.view->detail());
        if (f.view->selection() != SidebarItem::meeting(meetingId) || !note || note->meetingId() != meetingId)
            return false;
        const bool loaded = QTest::qWaitFor([&] { return !note->screen().loading(); }) && waitForRequest(chat, chats + 1);
        viewtest::settle();
        return loaded;
    }

    // Waits (real I/O) until the peer has seen `request` `count` times.
    bool waitForRequest(const QString &request, qsizetype count = 1)
    {
        return QTest::qWaitFor([&] { return f.h.requests().count(request) >= count; }) && f.h.requests().count(request) == count;
    }

    template<class T = QWidget>
    T *find(const char *name) const
    {
        return note->findChild<T *>(QLatin1String(name));
    }
    NoteTitleField *title() const { return find<NoteTitleField>("noteTitleField"); }
    PlainNoteTextEditor *editor() const { return find<PlainNoteTextEditor>("rawNotesEditor"); }
    RecordingPill *pill() const { return find<RecordingPill>("recordingPill"); }
    QWidget *session() const { return find<QStackedWidget>("noteSession")->currentWidget(); }
};

} // namespace

class MainWindowMeetingTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("PULSE_SERVER"), "run through ctest: the pulseaudio fixture sets PULSE_SERVER");
        qunsetenv("COBBLEWICK_NATIVE_AEC");
        isolateSettings("tst_mainwindow_meeting");
        viewtest::installStyle();
    }

    void aMeetingFromNotesToEnhancedNotes()
    {
        MeetingWindow w;
        MainWindowFixture &f = w.f;
        HttpPeer &peer = f.h.peer;
        f.open({1180, 780});
        f.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        peer.takeRequests();

        // --- Title and notes typed into a scheduled meeting.
        QVERIFY(w.open(QStringLiteral("m-1")));
        QCOMPARE(w.title()->text(), QStringLiteral("Weekly"));
        QVERIFY(w.find("scheduledMeetingBanner")->isVisible());
        QVERIFY(w.editor()->isVisible());
        QVERIFY(w.find("rawNotesPlaceholder")->isVisible());

        // The backend keeps what it is sent, and reads it back.
        f.h.on(kPatchMeeting, HttpPeer::Reply::json(200, meetingReply("m-1", R"("title":"Sleep plan","status":"scheduled")")));
        f.h.servesSaved();
        QTest::mouseClick(w.title()->viewport(), Qt::LeftButton);
        QVERIFY(w.title()->hasFocus());
        QTest::keyClick(w.title(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(w.title(), QStringLiteral("Sleep plan"));
        // Into the notes: the title leaves its field and is sent at once.
        QTest::mouseClick(w.editor()->viewport(), Qt::LeftButton);
        QVERIFY(w.editor()->hasFocus());
        QVERIFY(w.waitForRequest(QString::fromUtf8(kPatchMeeting)));
        QCOMPARE(f.h.body(kPatchMeeting), (QJsonObject{{"title", "Sleep plan"}}));
        QTest::keyClicks(w.editor(), QStringLiteral("Sleep goals"));
        QTest::keyClick(w.editor(), Qt::Key_Return);
        QTest::keyClicks(w.editor(), QStringLiteral("Walk after lunch"));
        QCOMPARE(w.editor()->text(), kNotes);
        QVERIFY(!w.find("rawNotesPlaceholder")->isVisible());
        // The notes go once the typing has paused.
        QCOMPARE(f.h.requests().count(QString::fromUtf8(kPatchNotes)), 0);
        f.screenClock->advance(NoteScreenModel::saveDebounce);
        QVERIFY(w.waitForRequest(QString::fromUtf8(kPatchNotes)));
        QCOMPARE(f.h.body(kPatchNotes), (QJsonObject{{"raw_user_notes_markdown", kNotes}}));
        // The sidebar row follows the stored title.
        QTRY_COMPARE(f.view->meetingRows().first().title, QStringLiteral("Sleep plan"));
        viewtest::screenshot(f.window.get(), QStringLiteral("main-meeting-editing"));

        // --- Another meeting, then back: the screen is new, the text comes from the backend.
        QPointer<NoteView> first = w.note;
        QVERIFY(w.open(QStringLiteral("m-2")));
        QCOMPARE(w.title()->text(), QStringLiteral("Intro call"));
        QCOMPARE(w.editor()->text(), QString());
        // Leaving sent neither the stored notes nor the unchanged title again.
        QTRY_VERIFY(!first);
        QCOMPARE(f.h.requests().count(QString::fromUtf8(kPatchNotes)), 1);
        QVERIFY(w.open(QStringLiteral("m-1")));
        QCOMPARE(w.title()->text(), QStringLiteral("Sleep plan"));
        QCOMPARE(w.editor()->text(), kNotes);
        QCOMPARE(f.h.requests().count(QString::fromUtf8(kPatchMeeting)), 1);
        // The screens' two loads, and the notes' save's own read.
        QCOMPARE(f.h.requests().count(QString::fromUtf8(kNote)), 3);

        // --- "Start Now": the recording runs on the sound server, captions stream.
        f.h.on("POST /meetings/m-1/start-recording",
               HttpPeer::Reply::json(200, meetingReply("m-1", R"("title":"Sleep plan","status":"recording")")));
        w.backendMeeting("Sleep plan", "recording");
        peer.takeRequests();
        QTest::mouseClick(w.find<QPushButton>("startNowButton"), Qt::LeftButton);
        QVERIFY(w.sound.speech.waitForConnections(1, 15s));
        QTRY_COMPARE_WITH_TIMEOUT(f.h.model->live().status(), LiveStatus::live(), 15000);
        QTRY_VERIFY(w.note->screen().showLiveTranscript());
        // The notes are stored already: the start sends them no more.
        QCOMPARE(f.h.requests().mid(0, 2),
                 (QStringList{"POST /meetings/m-1/start-recording", "POST /transcription/deepgram-token"}));
        QCOMPARE(f.h.requests().count(QString::fromUtf8(kPatchNotes)), 0);
        viewtest::settle();
        QVERIFY(!w.find("scheduledMeetingBanner")->isVisible());
        QCOMPARE(w.pill()->state().text, QStringLiteral("Recording"));
        QVERIFY(w.pill()->stopButton()->isVisible());
        QCOMPARE(toolbarStates(f.find<QToolBar>("mainToolbar")),
                 (QStringList{"Save", "Hide Transcript", "Stop and Process", "New Meeting (disabled)"}));
        auto *live = w.find<LiveTranscriptPanel>("transcriptOverlay");
        QVERIFY(live && live->isVisible());
        QCOMPARE(live->placeholder(), QStringLiteral("Listening for live captions."));
        QVERIFY(rowsOf(live->model()).isEmpty());

        // Both sides reach the speech service, sent on the captions' clock; it answers for
        // each channel.
        auto coach = startPlaying(QStringLiteral("mic_feed"), coachPhrase());
        auto client = startPlaying(QStringLiteral("speakers"), clientSpeech());
        QVERIFY(w.sound.runCaptionsUntil([&] {
            return coach->state() == QProcess::NotRunning && client->state() == QProcess::NotRunning
                && w.sound.speech.binaryMessages().size() >= 10;
        }));
        for (QProcess *player : {coach.get(), client.get()})
            QVERIFY(player->exitStatus() == QProcess::NormalExit && player->exitCode() == 0);
        QVERIFY(w.sound.speech.sendText(
            SpeechServicePeer::result(QStringLiteral("How did the mornings go this week?"), true, 0.2, 2.0, 0)));
        QTRY_COMPARE(rowsOf(live->model()), QStringList{"Coach|How did the mornings go this week?"});
        QVERIFY(w.sound.speech.sendText(
            SpeechServicePeer::result(QStringLiteral("Better, I walked after lunch."), true, 2.5, 1.8, 1)));
        QVERIFY(w.sound.speech.sendText(SpeechServicePeer::result(QStringLiteral("What helped"), false, 4.6, 0.6, 0)));
        const QStringList shown{"Coach|How did the mornings go this week?", "Client|Better, I walked after lunch.",
                                "Live|What helped"};
        QTRY_COMPARE(rowsOf(live->model()), shown);
        QVERIFY(w.sound.speech.sendText(
            SpeechServicePeer::result(QStringLiteral("What helped the most?"), true, 4.6, 1.1, 0)));
        QTRY_COMPARE(rowsOf(live->model()).last(), QStringLiteral("Coach|What helped the most?"));
        QCOMPARE(live->list()->model()->rowCount(), 3);
        viewtest::screenshot(f.window.get(), QStringLiteral("main-meeting-recording"));

        // --- Stop: the captions go up, then the note is polled.
        w.backendNote("processing", R"("raw_user_notes_markdown":)" + jsonString(kNotes));
        w.backendMeeting("Sleep plan", "processing");
        peer.takeRequests();
        QVERIFY(w.pill()->stopButton()->isEnabled());
        w.pill()->stopButton()->click();
        QVERIFY(w.note->screen().stopping());
        QCOMPARE(w.pill()->state().text, QStringLiteral("Enhancing"));
        QVERIFY(w.sound.runCaptionsUntil([&] { return !f.h.model->isRecording(); }));
        // The poll's pause is the screen's only waiting call.
        QTRY_COMPARE(f.screenClock->pendingCount(), 1);
        viewtest::settle();
        // Nothing typed since the notes were stored: the Stop uploads without them, once a read
        // finds only the transcript the meeting held when the recording began.
        QCOMPARE(f.h.requests().mid(0, 2),
                 (QStringList{QStringLiteral("GET /meetings/m-1/transcript"), QString::fromUtf8(kComplete)}));
        QVERIFY(f.h.requests().contains(QStringLiteral("GET /meetings")));
        QCOMPARE(f.h.requests().count(QString::fromUtf8(kPatchNotes)), 0);
        QStringList uploaded;
        for (const QJsonValue &line : f.h.body(kComplete).value(QStringLiteral("transcript_seed")).toArray())
            uploaded << line[QStringLiteral("speaker_label")].toString() + '|' + line[QStringLiteral("text")].toString();
        QCOMPARE(uploaded, (QStringList{"coach|How did the mornings go this week?", "client|Better, I walked after lunch.",
                                        "coach|What helped the most?"}));
        QVERIFY(!w.find("transcriptOverlay"));
        QVERIFY(!w.pill()->stopButton()->isVisible());
        QCOMPARE(w.pill()->state().text, QStringLiteral("Enhancing"));
        auto *banner = w.find<ProcessingBanner>("processingBanner");
        QVERIFY(banner->isVisible());
        QCOMPARE(banner->message(), NoteScreenModel::stopProcessingText);
        QCOMPARE(toolbarStates(f.find<QToolBar>("mainToolbar")),
                 (QStringList{"Transcript", "Coach Feedback", "New Meeting"}));
        viewtest::screenshot(f.window.get(), QStringLiteral("main-meeting-processing"));

        // Still processing after 2 s: the poll reads again.
        const qsizetype reads = f.h.requests().count(QString::fromUtf8(kNote));
        f.screenClock->advance(NoteScreenModel::pollInterval);
        QVERIFY(w.waitForRequest(QString::fromUtf8(kNote), reads + 1));
        QTRY_COMPARE(f.screenClock->pendingCount(), 1);
        QVERIFY(banner->isVisible());

        // Ready 2 s later: the enhanced notes replace the editor.
        w.backendNote("ready_for_review", R"("raw_user_notes_markdown":)" + jsonString(kNotes)
                                            + R"(,"enhanced_notes_markdown":)" + jsonString(QString::fromUtf8(kEnhanced)));
        w.backendMeeting("Sleep plan", "ready");
        f.h.on("GET /meetings/m-1/feedback", HttpPeer::Reply::json(200, feedbackJson()));
        f.screenClock->advance(NoteScreenModel::pollInterval);
        QTRY_VERIFY(!w.note->screen().stopping());
        QCOMPARE(f.screenClock->pendingCount(), 0);
        viewtest::settle();
        auto *markdown = qobject_cast<MarkdownView *>(w.session());
        QVERIFY(markdown);
        QCOMPARE(markdown->objectName(), QStringLiteral("noteMarkdown"));
        QVERIFY(markdown->isVisible());
        QCOMPARE(markdown->markdown(), QString::fromUtf8(kEnhanced));
        QVERIFY(!banner->isVisible());
        QCOMPARE(w.pill()->state().text, QStringLiteral("Ready"));
        QCOMPARE(w.title()->text(), QStringLiteral("Sleep plan"));
        QVERIFY(w.note->screen().feedback().has_value());
        QCOMPARE(f.h.model->errorMessage(), std::nullopt);
        viewtest::screenshot(f.window.get(), QStringLiteral("main-meeting-enhanced"));
    }
};

QTEST_MAIN(MainWindowMeetingTest)
#include "tst_mainwindow_meeting.moc"
