// The meeting screen while its meeting is recorded: recordings start through the
// application model on the headless sound server, with captions from the local speech
// service. The screen's quiet note read, typed notes that outlive the screen, the stop
// and its guard, the pill and toolbar over every caption state, the template choice and
// the ask context.

#include "NoteScreenHarness.h"
#include "PrivateSoundServer.h"
#include "SpeechServiceSeam.h"

#include <QSignalSpy>

using namespace cobblewick;
using namespace cobblewick::testing;

namespace {

const QByteArray kNote = "GET /meetings/m-1/note";
const QByteArray kPatchNotes = "PATCH /notes/n-1";
const QByteArray kToken = "POST /transcription/deepgram-token";
const QByteArray kComplete = "POST /audio/upload-session/m-1/complete";
const QByteArray kTranscript = "GET /meetings/m-1/transcript";
const QString kChatTarget = QStringLiteral("GET /ai/chat/latest?scope=meeting&scope_id=m-1");

// A note screen harness whose model records through the landed engine and captions, the
// captions streaming to the local speech service.
struct Recording : SpeechServiceSeam {
    NoteScreenHarness h{maker()};

    explicit Recording(const QByteArray &meetings = R"([{"id":"m-1","title":"Weekly"},{"id":"m-2","title":"Other"}])")
    {
        h.prepare(meetings);
        h.on("POST /meetings/m-1/start-recording", HttpPeer::Reply::json(200, meetingReply("m-1")));
        h.on("GET /meetings", HttpPeer::Reply::json(200, R"({"meetings":)" + meetings + '}'));
        h.on(kToken, HttpPeer::Reply::json(200, R"({"token":"dg-1","expires_in":60})"));
        h.on(kPatchNotes, HttpPeer::Reply::json(200, noteJson("ready_for_review")));
        h.on(kComplete, HttpPeer::Reply::json(200, "{}"));
        h.on("GET /ai/chat/latest", HttpPeer::Reply::json(200, chatReply()));
    }

    ~Recording()
    {
        // Let a recording still running end, so nothing waits on the clocks.
        if (h.model->isRecording())
            stopThroughModel();
    }

    // Starts recording m-1 through the model, waits for live captions, forgets the log. The
    // meeting holds no transcript at the start, nor when the upload reads it first.
    void start(bool connect = true)
    {
        h.once(kTranscript, HttpPeer::Reply::json(404, errorReply("none")));
        QVERIFY(QCoro::waitFor(h.model->startExistingSession(QStringLiteral("m-1"), QStringLiteral("n-1"))));
        h.once(kTranscript, HttpPeer::Reply::json(404, errorReply("none")));
        if (connect) {
            QVERIFY(speech.waitForConnections(1));
            QTRY_COMPARE(h.model->live().status(), LiveStatus::live());
        }
        h.forget();
    }

    // A screen on m-1 whose first load read this note.
    std::shared_ptr<NoteScreenModel> openScreen(const HttpPeer::Reply &note)
    {
        h.on(kNote, note);
        auto screen = h.open();
        QCoro::waitFor(screen->initialLoad());
        return screen;
    }

    // Moves the captions' clock (the grace after the close-stream message) until the
    // recording has been uploaded.
    bool waitForUpload()
    {
        return runCaptionsUntil([&] { return !h.model->isRecording(); });
    }

    void stopThroughModel()
    {
        auto stopping = h.model->stopAndProcess();
        QVERIFY(runCaptionsUntil([&] { return stopping.isReady(); }));
    }

    // Runs a screen's stop() to its end: the grace, the upload, the reloads.
    void stop(NoteScreenModel &screen)
    {
        auto stopping = screen.stop();
        QVERIFY(runCaptionsUntil([&] { return stopping.isReady(); }));
    }
};

QStringList texts(const QList<NoteScreenModel::ToolbarItem> &items)
{
    QStringList out;
    for (const auto &item : items)
        out << item.text + (item.enabled ? QString() : QStringLiteral(" (disabled)"));
    return out;
}

} // namespace

class TestNoteRecording : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("PULSE_SERVER"), "run through ctest: the pulseaudio fixture sets PULSE_SERVER");
        qunsetenv("COBBLEWICK_NATIVE_AEC");
    }

    void openedWhileRecording_data()
    {
        QTest::addColumn<bool>("readFails");
        QTest::newRow("stored notes adopted") << false;
        QTest::newRow("read failed") << true;
    }

    // A screen opened on the recording meeting loads no list and shows the editor, ready for
    // typing, while its note is read; then it shows the stored notes, or that the server
    // cannot be reached. The chat is restored either way, and leaving untouched notes sends
    // nothing.
    void openedWhileRecording()
    {
        QFETCH(bool, readFails);
        Recording r;
        r.start();
        auto &h = r.h;
        h.on(kNote, HttpPeer::Reply::hang());
        auto screen = h.open();
        auto keyed = screen->initialLoad();
        QVERIFY(!screen->loading());
        QVERIFY(screen->isRecording());
        QCOMPARE(screen->content(), NoteScreenModel::Content::editor);
        QVERIFY(screen->rawNotesEditable());
        QVERIFY(h.waitForRequests(1));
        QVERIFY(h.peer.answerHeld(
            readFails
                ? HttpPeer::Reply::json(503, errorReply("down"))
                : HttpPeer::Reply::json(200, noteJson("recording", R"("raw_user_notes_markdown":"stored notes")"))));
        QCoro::waitFor(std::move(keyed));
        QVERIFY(!screen->loading());
        QCOMPARE(screen->content(), NoteScreenModel::Content::editor);
        QVERIFY(screen->rawNotesEditable());
        QCOMPARE(screen->unreachable(), readFails);
        QCOMPARE(h.model->errorMessage(), std::nullopt);
        QCOMPARE(screen->rawNotes(), readFails ? QString() : QStringLiteral("stored notes"));
        QCOMPARE(h.requests(), (QStringList{QString::fromUtf8(kNote), kChatTarget}));
        QCOMPARE(screen->askChat().messages().size(), 2);
        QCOMPARE(screen->title(), QStringLiteral("Weekly"));
        screen->leave();
        h.drain();
        QCOMPARE(h.requests().size(), 2);
    }

    // Notes typed on a screen that found no note stored go to the recording's note,
    // debounced and on leaving; a screen opened again adopts them, and its stop, with
    // nothing typed since, sends no notes.
    void typedNotesSurviveLeaveAndReturn()
    {
        Recording r;
        r.start();
        auto &h = r.h;
        h.on(kNote, HttpPeer::Reply::json(404, errorReply("not yet")));
        h.servesSaved();
        auto first = h.open();
        QCoro::waitFor(first->initialLoad());
        QVERIFY(!first->note());
        QVERIFY(first->rawNotesEditable());
        h.forget();

        first->setRawNotes(QStringLiteral("goal: sleep"));
        h.screenClock->advance(NoteScreenModel::saveDebounce);
        QVERIFY(h.waitForRequests(2));
        first->setRawNotes(QStringLiteral("goal: sleep more"));
        h.screenClock->advance(300ms);
        first->leave();
        first.reset();
        QVERIFY(h.waitForRequests(4));
        h.screenClock->advance(1s);
        QTest::qWait(50);
        // Each save reads the note first: none stored yet, then what the first save stored.
        QCOMPARE(
            h.requests(),
            (QStringList{"GET /meetings/m-1/note", "PATCH /notes/n-1", "GET /meetings/m-1/note", "PATCH /notes/n-1"}));
        QCOMPARE(h.body(kPatchNotes, 1), (QJsonObject{{"raw_user_notes_markdown", "goal: sleep more"}}));

        h.on(kNote, HttpPeer::Reply::json(200, noteJson("recording", R"("raw_user_notes_markdown":"goal: sleep more")")));
        auto second = h.open();
        QCoro::waitFor(second->initialLoad());
        QCOMPARE(second->rawNotes(), QStringLiteral("goal: sleep more"));
        h.forget();
        h.on(kNote, HttpPeer::Reply::json(200, noteJson("ready_for_review", R"("raw_user_notes_markdown":"goal: sleep more")")));
        h.on("GET /meetings/m-1/feedback", HttpPeer::Reply::json(404, errorReply("none")));
        h.on("GET /meetings/m-1/transcript", HttpPeer::Reply::json(200, segmentsJson()));
        r.stop(*second);
        QCOMPARE(h.requests().mid(0, 2), (QStringList{QString::fromUtf8(kTranscript), QString::fromUtf8(kComplete)}));
        QCOMPARE(h.requests().count(QString::fromUtf8(kPatchNotes)), 0);
    }

    // Notes the screen neither read nor was given are never sent over the stored ones:
    // "Save" sends nothing and the stop uploads without storing notes.
    void unknownNotesAreNotSent()
    {
        Recording r;
        r.start();
        auto &h = r.h;
        auto screen = r.openScreen(HttpPeer::Reply::json(500, errorReply("down")));
        QVERIFY2(h.model->isRecording(), qPrintable(h.model->errorMessage().value_or("no error")));
        h.forget();
        QCoro::waitFor(screen->saveToRecording());
        h.on(kNote, HttpPeer::Reply::json(404, errorReply("gone")));
        h.on("GET /meetings/m-1/feedback", HttpPeer::Reply::json(404, errorReply("none")));
        h.on("GET /meetings/m-1/transcript", HttpPeer::Reply::json(404, errorReply("none")));
        r.stop(*screen);
        QCOMPARE(h.requests().count(QString::fromUtf8(kPatchNotes)), 0);
        QCOMPARE(h.requests().mid(0, 2), (QStringList{QString::fromUtf8(kTranscript), QString::fromUtf8(kComplete)}));
    }

    // stop(): the message, the notes, the finished captions and the upload, the overlay
    // hidden, the reload and the poll, then the message cleared. A second stop while one
    // runs is refused, and its controls are disabled for the whole run.
    void stopOrderAndGuard()
    {
        Recording r;
        r.start();
        auto &h = r.h;
        auto screen = r.openScreen(HttpPeer::Reply::json(200, noteJson("recording")));
        screen->setShowLiveTranscript(true);
        screen->setRawNotes(QStringLiteral("notes"));
        QCOMPARE(texts(screen->toolbarItems()), (QStringList{"Save", "Hide Transcript", "Stop and Process"}));
        QVERIFY(r.speech.sendText(SpeechServicePeer::result(QStringLiteral("Hello there"), true, 1.0, 1.0, 0)));
        QTRY_COMPARE(h.model->live().lines().size(), 1);
        h.forget();
        h.on(kNote, HttpPeer::Reply::json(200, noteJson("processing")));
        h.on("GET /meetings/m-1/feedback", HttpPeer::Reply::json(404, errorReply("none")));
        h.on("GET /meetings/m-1/transcript", HttpPeer::Reply::json(200, segmentsJson()));

        QSignalSpy overlay(screen.get(), &NoteScreenModel::showLiveTranscriptChanged);
        auto stopping = screen->stop();
        QVERIFY(screen->stopping());
        QCOMPARE(screen->processingMessage(), NoteScreenModel::stopProcessingText);
        QCOMPARE(screen->recordingStatusText(), QStringLiteral("Enhancing"));
        QVERIFY(!screen->stopEnabled());
        // Stopped, it hears nothing more, however long the upload takes.
        QVERIFY(!screen->isCapturing());
        QCOMPARE(screen->pillSymbol(), QStringLiteral("text.bubble"));
        // Nothing is saved into a recording that is being stopped.
        QCOMPARE(texts(screen->toolbarItems()),
                 (QStringList{"Save (disabled)", "Hide Transcript", "Stop and Process (disabled)"}));
        screen->triggerToolbar(NoteScreenModel::ToolbarAction::stopAndProcess);
        QCoro::waitFor(screen->stop());
        // The upload is in: the screen reloads twice (its stop and the end of the
        // recording) and polls the processing note.
        QVERIFY(r.waitForUpload());
        QVERIFY(h.waitForPending(1));
        QCOMPARE(overlay.count(), 1);
        QVERIFY(!screen->showLiveTranscript());
        QVERIFY(screen->stopping());
        h.on(kNote, HttpPeer::Reply::json(200, noteJson("ready_for_review")));
        h.screenClock->advance(NoteScreenModel::pollInterval);
        QCoro::waitFor(std::move(stopping));
        QVERIFY(!screen->stopping());
        QCOMPARE(screen->processingMessage(), std::nullopt);

        const QStringList requests = h.requests();
        QCOMPARE(requests.mid(0, 4),
                 (QStringList{"GET /meetings/m-1/note", "PATCH /notes/n-1", "GET /meetings/m-1/transcript",
                              "POST /audio/upload-session/m-1/complete"}));
        QCOMPARE(h.body(kPatchNotes), (QJsonObject{{"raw_user_notes_markdown", "notes"}}));
        QCOMPARE(requests.count(QString::fromUtf8(kComplete)), 1);
        QCOMPARE(h.request(kComplete)->body.count("Hello there"), 1);
        // The notes' save's read, two loads of three reads, the poll's read, then its meetings,
        // feedback and transcript.
        QCOMPARE(requests.count(QString::fromUtf8(kNote)), 4);
        QCOMPARE(requests.count(QStringLiteral("GET /meetings/m-1/feedback")), 3);
        QCOMPARE(requests.count(QStringLiteral("GET /meetings")), 2);
        QCOMPARE(texts(screen->toolbarItems()), (QStringList{"Transcript", "Coach Feedback"}));
        QCOMPARE(screen->recordingStatusText(), QStringLiteral("Ready"));
        QCOMPARE(screen->pillSymbol(), QStringLiteral("text.bubble"));
    }

    // With the backend down at Stop, the notes are held and sent again: their failure is the
    // outbox's state all along, never part of the stop's alert; the failing reloads are the
    // screen's state, never an alert.
    void theNotesFailureIsTheirStateNotTheAlerts()
    {
        Recording r;
        r.start();
        auto &h = r.h;
        auto screen = r.openScreen(HttpPeer::Reply::json(200, noteJson("recording")));
        screen->setRawNotes(QStringLiteral("notes"));
        for (const QByteArray &route : {kPatchNotes, kComplete, kNote, QByteArray("GET /meetings/m-1/feedback"),
                                        QByteArray("GET /meetings/m-1/transcript"), QByteArray("GET /meetings")})
            h.on(route, HttpPeer::Reply::json(503, errorReply("down")));
        h.forget();
        QStringList shown;
        QObject listening; // gone before `shown`, with the connection
        connect(h.model.get(), &AppModel::errorMessageChanged, &listening,
                [&] { shown << h.model->errorMessage().value_or(QString()); });
        r.stop(*screen);
        // The notes' read fails: nothing of them is sent blind.
        QCOMPARE(h.requests().mid(0, 3),
                 (QStringList{"GET /meetings/m-1/note", "GET /meetings/m-1/transcript",
                              "POST /audio/upload-session/m-1/complete"}));
        QVERIFY(h.requests().count(QString::fromUtf8(kNote)) >= 1);
        QCOMPARE(shown.size(), 1); // the stop's
        QVERIFY2(!shown.first().contains(QStringLiteral("The notes were not saved")), qPrintable(shown.first()));
        QCOMPARE(h.model->editOutbox().sendFailure(), QStringLiteral("Server error 503: down"));
        QVERIFY(screen->unreachable());

        h.model->setErrorMessage(std::nullopt);
        QCoro::waitFor(screen->load(false, false));
        QCOMPARE(h.model->errorMessage(), std::nullopt);
        QVERIFY(screen->unreachable());
    }

    void statusAndToolbar_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("meeting");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QStringList>("toolbar");
        const QStringList recording{"Save", "Show Transcript", "Stop and Process"};
        const QStringList other{"Transcript", "Coach Feedback"};
        QTest::newRow("connecting") << "connecting" << "m-1" << "Connecting" << "waveform" << recording;
        QTest::newRow("live") << "live" << "m-1" << "Recording" << "waveform" << recording;
        QTest::newRow("reconnecting") << "reconnecting" << "m-1" << "Reconnecting" << "waveform" << recording;
        QTest::newRow("failed") << "failed" << "m-1" << "Recording" << "waveform" << recording;
        QTest::newRow("upload failed: recording over") << "idle" << "m-1" << "Ready" << "text.bubble" << other;
        QTest::newRow("another meeting's, live") << "live" << "m-2" << "Ready" << "text.bubble" << other;
        QTest::newRow("another meeting's, connecting") << "connecting" << "m-2" << "Ready" << "text.bubble" << other;
    }

    // The pill and the toolbar over every caption state; another meeting's recording, and
    // this one's once its upload failed, show on this screen as "Ready", without recording
    // controls.
    void statusAndToolbar()
    {
        QFETCH(QString, state);
        QFETCH(QString, meeting);
        QFETCH(QString, status);
        QFETCH(QString, symbol);
        QFETCH(QStringList, toolbar);
        Recording r;
        auto &h = r.h;
        if (state == "connecting")
            r.speech.setHoldConnections(true);
        if (state == "failed")
            h.on(kToken, HttpPeer::Reply::json(500, errorReply("no token")));
        r.start(state != "connecting" && state != "failed");
        if (state == "reconnecting") {
            QVERIFY(r.speech.dropConnection());
            QTRY_COMPARE(h.model->live().status(), LiveStatus::reconnecting());
        }
        if (state == "idle") {
            h.on(kComplete, HttpPeer::Reply::json(500, errorReply("upload failed")));
            r.stopThroughModel();
            QVERIFY(!h.model->isRecording() && h.model->transcriptInHand());
            QCOMPARE(h.model->live().status(), LiveStatus::idle());
            h.on(kComplete, HttpPeer::Reply::json(200, "{}"));
        }
        if (state == "failed")
            QCOMPARE(h.model->live().status().kind(), LiveStatus::Kind::failed);
        if (state == "connecting")
            QCOMPARE(h.model->live().status(), LiveStatus::connecting());

        h.on(QByteArray("GET /meetings/") + meeting.toUtf8() + "/note", HttpPeer::Reply::json(404, errorReply("none")));
        h.on(QByteArray("GET /meetings/") + meeting.toUtf8() + "/feedback", HttpPeer::Reply::json(404, errorReply("none")));
        h.on(QByteArray("GET /meetings/") + meeting.toUtf8() + "/transcript", HttpPeer::Reply::json(200, segmentsJson()));
        auto screen = h.open(meeting);
        QCoro::waitFor(screen->initialLoad());
        QCOMPARE(screen->recordingStatusText(), status);
        QCOMPARE(screen->pillSymbol(), symbol);
        const bool recording = symbol == "waveform";
        QCOMPARE(screen->isRecording(), recording);
        QCOMPARE(screen->transcriptUnsent(), state == "idle");
        QCOMPARE(screen->pillHelp(), recording ? QStringLiteral("Show live transcript") : QStringLiteral("Show transcript"));
        QCOMPARE(texts(screen->toolbarItems()), toolbar);
        QCOMPARE(screen->sendButton().mode,
                 recording ? NoteScreenModel::SendMode::listTodos : NoteScreenModel::SendMode::writeFollowUp);
        if (state == "connecting")
            r.speech.setHoldConnections(false);
    }

    // What the screen shows while the sound server comes and goes: nothing captured while
    // there is none at the start, then both sides once it appears, nothing once it goes away
    // mid-session and both again once it is back, each without a new start (the engine
    // tries again on the captions' clock).
    void captureFollowsTheSoundServer()
    {
        PrivateSoundServer server; // not running yet
        Recording r;
        r.start();
        auto &h = r.h;
        auto screen = r.openScreen(HttpPeer::Reply::json(200, noteJson("recording")));
        const QString nothing = QStringLiteral("Nothing is being captured: the sound server cannot be reached.");
        const auto shows = [&](const std::optional<QString> &notice, const QString &status, const QString &symbol) {
            return screen->captureNotice() == notice && screen->capturesNothing() == notice.has_value()
                && screen->recordingStatusText() == status && screen->pillSymbol() == symbol;
        };
        QVERIFY(shows(nothing, QStringLiteral("No audio"), QStringLiteral("exclamationmark.triangle")));
        QSignalSpy derived(screen.get(), &NoteScreenModel::derivedChanged);

        QVERIFY(server.start());
        QVERIFY(r.runCaptionsUntil([&] { return !screen->captureNotice(); }));
        QVERIFY(shows(std::nullopt, QStringLiteral("Recording"), QStringLiteral("waveform")));
        QVERIFY(derived.count() > 0);

        QVERIFY(server.stop());
        QVERIFY(r.runCaptionsUntil([&] { return screen->captureNotice() == nothing; }));
        QVERIFY(shows(nothing, QStringLiteral("No audio"), QStringLiteral("exclamationmark.triangle")));

        QVERIFY(server.start());
        QVERIFY(r.runCaptionsUntil([&] { return !screen->captureNotice(); }));
        QVERIFY(shows(std::nullopt, QStringLiteral("Recording"), QStringLiteral("waveform")));

        // It captured: the stop tells nothing.
        h.on(kNote, HttpPeer::Reply::json(200, noteJson("ready_for_review")));
        h.on("GET /meetings/m-1/feedback", HttpPeer::Reply::json(200, feedbackJson()));
        h.on("GET /meetings/m-1/transcript", HttpPeer::Reply::json(200, segmentsJson()));
        r.stop(*screen);
        QVERIFY(!h.model->isRecording());
        QCOMPARE(h.model->errorMessage(), std::nullopt);
        QCOMPARE(screen->captureNotice(), std::nullopt);
    }

    // With no sound server all along, the stop still ends the recording, keeps the notes and
    // sends the empty transcript, and says that nothing was captured.
    void aSessionThatCapturedNothingSaysSo()
    {
        PrivateSoundServer server; // never started
        Recording r;
        r.start();
        auto &h = r.h;
        auto screen = r.openScreen(HttpPeer::Reply::json(200, noteJson("recording")));
        screen->setRawNotes(QStringLiteral("typed all the same"));
        QVERIFY(screen->capturesNothing());
        h.on(kNote, HttpPeer::Reply::json(200, noteJson("ready_for_review")));
        h.on("GET /meetings/m-1/feedback", HttpPeer::Reply::json(200, feedbackJson()));
        h.on("GET /meetings/m-1/transcript", HttpPeer::Reply::json(200, segmentsJson()));
        h.forget();
        r.stop(*screen);
        QVERIFY(!h.model->isRecording());
        QCOMPARE(h.body(kPatchNotes), (QJsonObject{{"raw_user_notes_markdown", "typed all the same"}}));
        QVERIFY(h.request(kComplete));
        QCOMPARE(h.model->errorMessage(), AppModel::nothingCapturedText);
    }

    // The toolbar's "Save" stores the screen's notes on the recording's note, while the
    // model is not busy.
    void toolbarSave()
    {
        Recording r;
        r.start();
        auto &h = r.h;
        auto screen = r.openScreen(HttpPeer::Reply::json(200, noteJson("recording")));
        screen->setRawNotes(QStringLiteral("saved by hand"));
        h.forget();
        screen->triggerToolbar(NoteScreenModel::ToolbarAction::save);
        QVERIFY(h.waitForRequests(2)); // the note's read, then the save
        QCOMPARE(h.body(kPatchNotes), (QJsonObject{{"raw_user_notes_markdown", "saved by hand"}}));
        screen->triggerToolbar(NoteScreenModel::ToolbarAction::toggleTranscript);
        QVERIFY(screen->showLiveTranscript());
        QCOMPARE(screen->toolbarItems()[1].text, QStringLiteral("Hide Transcript"));
    }

    // A template chosen while recording is only stored on the meeting.
    void templateWhileRecording()
    {
        Recording r;
        r.start();
        auto &h = r.h;
        auto screen = r.openScreen(HttpPeer::Reply::json(200, noteJson("recording")));
        h.forget();
        h.on("PATCH /meetings/m-1", HttpPeer::Reply::json(200, meetingReply("m-1", R"("template_id":"t-2")")));
        screen->setTemplate(QStringLiteral("t-2"));
        QVERIFY(h.waitForRequests(2));
        QTest::qWait(50);
        QCOMPARE(h.requests(), (QStringList{"PATCH /meetings/m-1", "GET /meetings"}));
        QCOMPARE(h.body("PATCH /meetings/m-1"), (QJsonObject{{"template_id", "t-2"}}));
        QCOMPARE(screen->processingMessage(), std::nullopt);
    }

    // While recording, the ask context holds the notes, the committed lines and the
    // interim caption; the empty field's button asks the to-do question with it.
    void askContextWhileRecording()
    {
        Recording r;
        r.start();
        auto &h = r.h;
        auto screen = r.openScreen(HttpPeer::Reply::json(200, noteJson("recording")));
        screen->setRawNotes(QStringLiteral("  Sleep goals\n"));
        QCOMPARE(screen->currentAskContext(), QStringLiteral("# Current draft notes\nSleep goals"));
        QVERIFY(r.speech.sendText(SpeechServicePeer::result(QStringLiteral("Hello"), true, 75.5, 1.0, 0)));
        QVERIFY(r.speech.sendText(SpeechServicePeer::result(QStringLiteral("and then"), false, 80.0, 0.5, 1)));
        QTRY_COMPARE(h.model->live().tentative(), QStringLiteral("and then"));
        QCOMPARE(h.model->live().lines().size(), 1);
        const QString context = QStringLiteral("# Current draft notes\nSleep goals\n\n"
                                               "# Live transcript so far\n[1:15] coach: Hello\n\n"
                                               "# Current interim caption\nand then");
        QCOMPARE(screen->currentAskContext(), context);

        h.forget();
        h.on("POST /ai/chat", HttpPeer::Reply::json(200, R"({"session_id":"chat-1","answer":"- sleep",)"
                                                         R"("citations":[],"insufficient_context":false})"));
        QCOMPARE(screen->sendButton().title, QStringLiteral("List recent todos"));
        QCOMPARE(screen->sendButton().symbol, QStringLiteral("square.and.pencil"));
        screen->askChat().setText(QStringLiteral(" "));
        screen->pressSendButton();
        QVERIFY(h.waitForRequests(1));
        QTRY_VERIFY(!screen->askChat().asking());
        QCOMPARE(h.body("POST /ai/chat"),
                 (QJsonObject{{"scope", "meeting"}, {"scope_id", "m-1"},
                              {"question", "List recent todos from this session."}, {"session_id", "chat-1"},
                              {"context", context}}));
        while (h.screenClock->pendingCount())
            h.screenClock->advance(AskChatController::revealPause);
        QCOMPARE(screen->askChat().messages().last().text, QStringLiteral("- sleep"));
    }

    // The scheduled meeting's start: notes typed and not saved yet stored first, the
    // recording started, the overlay shown; a second start while the first runs is refused.
    void startScheduledMeeting()
    {
        Recording r(R"([{"id":"m-1","title":"Plan","status":"scheduled"}])");
        auto &h = r.h;
        h.scriptReads("ready_for_review");
        auto screen = h.open();
        QCoro::waitFor(screen->initialLoad());
        QVERIFY(screen->isScheduledMeeting());
        QCOMPARE(screen->recordingStatusText(), QStringLiteral("Scheduled"));
        screen->setRawNotes(QStringLiteral("stored notes, agenda"));
        h.forget();
        auto starting = screen->startScheduledMeetingNow();
        QVERIFY(screen->starting());
        QCoro::waitFor(screen->startScheduledMeetingNow());
        QCoro::waitFor(std::move(starting));
        QVERIFY(!screen->starting());
        QVERIFY(screen->isRecording());
        QVERIFY(screen->showLiveTranscript());
        QVERIFY(!screen->isScheduledMeeting());
        QCOMPARE(h.requests().mid(0, 4),
                 (QStringList{"GET /meetings/m-1/note", "PATCH /notes/n-1", "POST /meetings/m-1/start-recording",
                              "POST /transcription/deepgram-token"}));
        QCOMPARE(h.requests().count(QStringLiteral("POST /meetings/m-1/start-recording")), 1);
        QCOMPARE(h.body(kPatchNotes), (QJsonObject{{"raw_user_notes_markdown", "stored notes, agenda"}}));
        QCOMPARE(h.requests().count(QString::fromUtf8(kPatchNotes)), 1);
        QVERIFY(r.speech.waitForConnections(1));
    }
};

QTEST_GUILESS_MAIN(TestNoteRecording)
#include "tst_note_recording.moc"
