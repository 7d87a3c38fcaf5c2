// The meeting screen's first load, its reads and seeding, and the processing poll.

#include "NoteScreenHarness.h"

#include <QSignalSpy>

using namespace cobblewick;
using namespace cobblewick::testing;

namespace {

// Each route constant is a method and path exactly as the request log records them, so comparisons
// against h.requests() match whole strings.
const QByteArray kNote = "GET /meetings/m-1/note";
const QByteArray kFeedback = "GET /meetings/m-1/feedback";
const QByteArray kTranscript = "GET /meetings/m-1/transcript";
const QByteArray kChat = "GET /ai/chat/latest";
// kReadNames and kReadRoutes are parallel arrays indexed by the read's position in the load: 0
// note, 1 feedback, 2 transcript. failedReads uses one index for both the row name and the route
// it breaks.
const QByteArray kReadNames[] = {"note", "feedback", "transcript"};
const QByteArray kReadRoutes[] = {kNote, kFeedback, kTranscript};
// The chat read is logged with its query string, so an expected log entry for it must carry the
// scope and scope_id parameters and not the bare route.
const QString kChatTarget = QStringLiteral("GET /ai/chat/latest?scope=meeting&scope_id=m-1");

// Builds an expected request log from route constants, replacing kChat with its full query target.
// For example, {kNote, kChat} gives "GET /meetings/m-1/note" then "GET
// /ai/chat/latest?scope=meeting&scope_id=m-1".
QStringList targets(std::initializer_list<QByteArray> routes)
{
    QStringList out;
    for (const QByteArray &route : routes)
        out << (route == kChat ? kChatTarget : QString::fromUtf8(route));
    return out;
}

} // namespace

// Each slot builds its own harness, so the scripted replies, request log and screen clock of one
// test never reach another.
class TestNoteLoad : public QObject {
    Q_OBJECT

private slots:
    // The three reads go one after another: the feedback is asked for only once the note
    // has come back, and so on; the editor shows from the start.
    void readsRunInSequence()
    {
        NoteScreenHarness h;
        h.prepare(R"([{"id":"m-1","title":"Weekly","client_id":"c-1","template_id":"t-1"}])");
        h.scriptReads("ready_for_review");
        // The note reply is held open, so the first read stays in flight and the test can check
        // that nothing else was sent meanwhile.
        h.once(kNote, HttpPeer::Reply::hang());
        auto screen = h.open();
        QCOMPARE(screen->content(), NoteScreenModel::Content::editor);
        auto load = screen->initialLoad();
        QVERIFY(h.waitForRequests(1));
        // This pause gives a read started in parallel time to show up in the log before the log is
        // compared against the note alone.
        QTest::qWait(50);
        QCOMPARE(h.requests(), targets({kNote}));
        QVERIFY(screen->loading());

        // Releasing the held note reply lets the rest of the chain run: feedback, transcript, then
        // the chat restore, in that order.
        QVERIFY(h.peer.answerHeld(HttpPeer::Reply::json(200, noteJson("ready_for_review"))));
        QCoro::waitFor(std::move(load));
        QCOMPARE(h.requests(), targets({kNote, kFeedback, kTranscript, kChat}));
        QVERIFY(!screen->loading());
        QCOMPARE(screen->note()->id, QStringLiteral("n-1"));
        QVERIFY(screen->feedback().has_value());
        QCOMPARE(screen->transcript().size(), 1);
        QCOMPARE(screen->title(), QStringLiteral("Weekly"));
        QCOMPARE(screen->lastPersistedTitle(), QStringLiteral("Weekly"));
        QCOMPARE(screen->clientId(), QStringLiteral("c-1"));
        QVERIFY(screen->clientSelectionLoaded());
        QCOMPARE(screen->templateId(), QStringLiteral("t-1"));
        QCOMPARE(screen->askChat().sessionId(), QStringLiteral("chat-1"));
        QCOMPARE(screen->askChat().messages().size(), 2);
        QVERIFY(!screen->askChat().showChat());
        QCOMPARE(screen->content(), NoteScreenModel::Content::editor);
    }

    // Two rows per read, six in all. A 500 marks the screen unreachable and a 404 does not; for
    // example, row "feedback 500" has failing=1, status=500 and fails=true.
    void failedReads_data()
    {
        QTest::addColumn<int>("failing");      // index of the failing read
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("fails");
        for (int read = 0; read < 3; ++read) {
            const QByteArray name = kReadNames[read];
            QTest::newRow(name + " 500") << read << 500 << true;
            QTest::newRow(name + " 404") << read << 404 << false;
        }
    }

    // A failing read gives its empty result; the others are still read; a failure other
    // than 404 makes the screen unreachable, and none reaches the alert.
    void failedReads()
    {
        QFETCH(int, failing);
        QFETCH(int, status);
        QFETCH(bool, fails);
        NoteScreenHarness h;
        h.prepare(R"([{"id":"m-1","title":"Weekly"}])");
        h.scriptReads("ready_for_review");
        const QByteArray route = kReadRoutes[failing];
        h.on(route, HttpPeer::Reply::json(status, errorReply("broken")));
        auto screen = h.open();
        h.load(*screen);

        QCOMPARE(h.requests(), targets({kNote, kFeedback, kTranscript, kChat}));
        // Only the failing read's result is empty. With failing=2, the note and feedback are
        // present and the transcript list is empty.
        QCOMPARE(screen->note().has_value(), failing != 0);
        QCOMPARE(screen->feedback().has_value(), failing != 1);
        QCOMPARE(screen->transcript().isEmpty(), failing == 2);
        QCOMPARE(h.model->errorMessage(), std::nullopt);
        QVERIFY(!screen->loading());
        QCOMPARE(screen->title(), QStringLiteral("Weekly"));
        if (failing == 0) {
            // No note: the editor, which takes no typing for lack of a place to store it,
            // unless the read failed and cannot tell.
            QCOMPARE(screen->content(), NoteScreenModel::Content::editor);
            // Per row, a 404 note read gives a non-editable editor and a 500 gives an editable
            // one.
            QCOMPARE(screen->rawNotesEditable(), fails);
        }
        QCOMPARE(screen->unreachable(), fails);
    }

    // Reads that fail are tried again after 2 s, doubling to 60 s, on the screen's clock,
    // with no alert; the first that succeeds ends the failing state and the retries.
    void failedReadsAreRetriedOnTheBackoff()
    {
        NoteScreenHarness h;
        h.prepare(R"([{"id":"m-1","title":"Weekly"}])");
        h.scriptReads("ready_for_review");
        h.on(kNote, HttpPeer::Reply::json(503, errorReply("down")));
        auto screen = h.open();
        // The spy is attached before the load, so it catches the derived change that the failed
        // read's unreachable state produces.
        QSignalSpy derived(screen.get(), &NoteScreenModel::derivedChanged);
        h.load(*screen);
        QVERIFY(screen->unreachable());
        QVERIFY(!derived.isEmpty());
        using std::chrono::seconds;
        // The backoff doubles from 2 s and caps at 60 s, so the last two waits are both 60 s.
        // Advancing to 1 ms short of each deadline must leave the one retry timer pending and no
        // read running; the final millisecond fires it.
        for (const seconds wait : {2s, 4s, 8s, 16s, 32s, 60s, 60s}) {
            h.screenClock->advance(wait - 1ms);
            QCOMPARE(h.screenClock->pendingCount(), 1);
            QVERIFY(!screen->loading());
            h.screenClock->advance(1ms);
            QVERIFY(screen->loading());
            // The retry's read fails again asynchronously, so the test waits for loading to drop
            // before checking that the screen is still unreachable.
            QTRY_VERIFY(!screen->loading());
            QVERIFY(screen->unreachable());
        }
        QCOMPARE(h.model->errorMessage(), std::nullopt);

        // The route is switched to success before the next capped 60 s wait, so that retry is the
        // first one to succeed.
        h.on(kNote, HttpPeer::Reply::json(200, noteJson("ready_for_review")));
        derived.clear();
        h.screenClock->advance(60s);
        QTRY_VERIFY(!screen->unreachable());
        QVERIFY(!derived.isEmpty());
        QCOMPARE(screen->note()->id, QStringLiteral("n-1"));
        // No timer is left pending, which shows a success stops the retry schedule instead of
        // arming another backoff.
        QCOMPARE(h.screenClock->pendingCount(), 0);
    }

    // Another call answered: the backend is back, and the screen does not wait out its backoff.
    void anAnswerElsewhereRetriesAtOnce()
    {
        NoteScreenHarness h;
        h.prepare(R"([{"id":"m-1","title":"Weekly"}])");
        h.scriptReads("ready_for_review");
        // With the peer paused, the first load's reads fail and leave the screen unreachable, with
        // a backoff timer armed.
        h.peer.pause();
        auto screen = h.open();
        h.load(*screen);
        QVERIFY(screen->unreachable());

        QVERIFY(h.peer.resume());
        h.on("GET /templates", HttpPeer::Reply::json(200, R"({"templates":[]})"));
        QCoro::waitFor(h.model->loadTemplates());
        // Advancing by zero only runs timers already due. The retry therefore has to have been
        // rescheduled for now by the templates answer, not left at its backoff deadline.
        h.screenClock->advance(std::chrono::milliseconds(0));
        QTRY_VERIFY(!screen->unreachable());
        QCOMPARE(screen->note()->id, QStringLiteral("n-1"));
    }

    // The backend refuses the session's token: the screen reads nothing more however long it
    // waits; signed in again, it reads at once with the new token.
    void aRefusedSessionHoldsTheReadsUntilSigningInAgain()
    {
        NoteScreenHarness h;
        h.prepare(R"([{"id":"m-1","title":"Weekly"}])");
        h.scriptReads("ready_for_review");
        // A 401 on the note read marks the whole model's session refused, not just this screen.
        h.on(kNote, HttpPeer::Reply::json(401, errorReply("unknown token")));
        auto screen = h.open();
        h.load(*screen);
        QVERIFY(h.model->sessionRefused());
        const QStringList before = h.requests();
        // Ten minutes on the screen clock is far past the 60 s backoff cap, yet the log must stay
        // unchanged because a refused session arms no retry.
        for (int wait = 0; wait < 10; ++wait)
            h.screenClock->advance(60s);
        QVERIFY(!screen->loading());
        QCOMPARE(h.requests(), before);

        h.on(kNote, HttpPeer::Reply::json(200, noteJson("ready_for_review")));
        h.once("POST /auth/login", HttpPeer::Reply::json(200, authReply("tok-2")));
        QCoro::waitFor(h.model->login(QStringLiteral("coach@example.com"), QStringLiteral("pw")));
        QVERIFY(!h.model->sessionRefused());
        // After the login, a zero advance is enough to run the held read, so the read is due
        // immediately rather than at a backoff deadline.
        h.screenClock->advance(0ms);
        QTRY_VERIFY(!screen->unreachable());
        QCOMPARE(screen->note()->id, QStringLiteral("n-1"));
        // The index count-1 selects the last note request, which is the one sent after signing in,
        // so its Authorization header must carry the new token.
        QCOMPARE(h.request(kNote, h.requests().count(QString::fromUtf8(kNote)) - 1)->header("Authorization"),
                 QByteArray("Bearer tok-2"));
    }

    // An empty meeting list leaves the screen without a meeting record: the placeholder title, no
    // persisted title, no client or template, and the default date and chip texts.
    void unknownMeetingReadsNewNote()
    {
        NoteScreenHarness h;
        h.prepare("[]");
        h.scriptReads("ready_for_review");
        auto screen = h.open();
        h.load(*screen);
        QCOMPARE(screen->title(), QStringLiteral("New note"));
        QCOMPARE(screen->lastPersistedTitle(), QString());
        QCOMPARE(screen->clientId(), std::nullopt);
        QVERIFY(!screen->clientSelectionLoaded());
        QCOMPARE(screen->templateId(), std::nullopt);
        QCOMPARE(screen->dateText(), DateText::isolated(QStringLiteral("Today")));
        QCOMPARE(screen->templateChipTitle(), QStringLiteral("Template"));
        QCOMPARE(screen->effectiveClientId(), std::nullopt);
    }

    // The rows cover the fallback order: enhanced notes are shown trimmed, "\n*E* \n" becoming
    // "*E*"; a blank enhanced falls to the summary, which is shown untrimmed even when blank;
    // stored raw notes are shown verbatim; blank raw notes give the editor with empty text.
    void contentBranches_data()
    {
        QTest::addColumn<QByteArray>("noteFields");
        QTest::addColumn<NoteScreenModel::Content>("content");
        QTest::addColumn<QString>("text");
        using C = NoteScreenModel::Content;
        QTest::newRow("enhanced, trimmed") << QByteArray(R"("enhanced_notes_markdown":"\n*E* \n","summary_markdown":"S")")
                                           << C::enhancedNotes << "*E*";
        QTest::newRow("blank enhanced falls to summary")
            << QByteArray(R"("enhanced_notes_markdown":" \n","summary_markdown":"S ")") << C::summary << "S ";
        QTest::newRow("blank summary still shown")
            << QByteArray(R"("summary_markdown":"  ","raw_user_notes_markdown":"raw")") << C::summary << "  ";
        QTest::newRow("stored raw notes") << QByteArray(R"("raw_user_notes_markdown":" raw\n")") << C::rawNotesText
                                          << " raw\n";
        QTest::newRow("blank raw notes: editor") << QByteArray(R"("raw_user_notes_markdown":"  ")") << C::editor
                                                 << QString();
    }

    void contentBranches()
    {
        QFETCH(QByteArray, noteFields);
        QFETCH(NoteScreenModel::Content, content);
        QFETCH(QString, text);
        NoteScreenHarness h;
        h.prepare(R"([{"id":"m-1","title":"Weekly"}])");
        h.scriptReads("ready_for_review");
        h.on(kNote, HttpPeer::Reply::json(200, noteJson("ready_for_review", noteFields)));
        auto screen = h.open();
        h.load(*screen);
        QCOMPARE(screen->content(), content);
        QCOMPARE(screen->contentText(), text);
        // Whichever content branch is shown, a loaded note keeps its raw notes editable.
        QVERIFY(screen->rawNotesEditable());
    }

    // The screen of a scheduled meeting shows the editor and "Scheduled".
    void scheduledMeeting()
    {
        NoteScreenHarness h;
        // The "scheduled" status drives isScheduledMeeting, and starts_at, not the current day,
        // supplies the date text.
        h.prepare(R"([{"id":"m-1","title":"Plan","status":"scheduled","starts_at":"2025-06-12T09:00:00Z"}])");
        h.scriptReads("ready_for_review");
        auto screen = h.open();
        h.load(*screen);
        QVERIFY(screen->isScheduledMeeting());
        QCOMPARE(screen->content(), NoteScreenModel::Content::editor);
        QCOMPARE(screen->recordingStatusText(), QStringLiteral("Scheduled"));
        QCOMPARE(screen->dateText(), DateText::isolated(QStringLiteral("Jun 12, 2025")));
    }

    // The same poll is reached in two ways: a first load that finds the note processing, or a
    // template change whose re-enhance leaves it processing.
    void stuckPoll_data()
    {
        QTest::addColumn<bool>("viaTemplate");
        QTest::newRow("opened while processing") << false;
        QTest::newRow("template change") << true;
    }

    // A note that stays "processing" is read 45 times, 2 s apart; then the poll ends, the
    // screen's own message clears and the default banner stays.
    void stuckPoll()
    {
        QFETCH(bool, viaTemplate);
        NoteScreenHarness h;
        h.prepare(R"([{"id":"m-1","title":"Weekly"}])");
        // On the template path the first load must find a finished note, so that the poll is
        // started only by setTemplate.
        h.scriptReads(viaTemplate ? "ready_for_review" : "processing");
        auto screen = h.open();
        // Only the first-load path owns a task to await, because that poll runs inside
        // initialLoad; the template path's poll runs on its own.
        std::optional<QCoro::Task<void>> keyed;
        if (viaTemplate) {
            h.load(*screen);
            h.on(kNote, HttpPeer::Reply::json(200, noteJson("processing")));
            h.on("POST /notes/n-1/re-enhance", HttpPeer::Reply::json(200, noteJson("processing")));
            h.on("GET /meetings", HttpPeer::Reply::json(200, R"({"meetings":[{"id":"m-1","title":"Weekly"}]})"));
            screen->setTemplate(QStringLiteral("t-2"));
            QCOMPARE(screen->processingMessage(), NoteScreenModel::templateProcessingText);
        } else {
            keyed = screen->initialLoad();
        }
        QVERIFY(h.waitForPending(1));
        QCOMPARE(screen->visibleProcessingMessage(),
                 viaTemplate ? NoteScreenModel::templateProcessingText : NoteScreenModel::defaultProcessingText);
        // Clearing the log here makes the loop's counts cover the poll's reads alone.
        h.forget();

        // On each round one poll timer is pending and the log holds exactly `attempt` reads;
        // advancing one interval must add exactly one more.
        for (int attempt = 0; attempt < NoteScreenModel::pollAttempts; ++attempt) {
            QVERIFY(h.waitForPending(1));
            QCOMPARE(h.peer.requests().size(), attempt);
            h.screenClock->advance(NoteScreenModel::pollInterval);
            QVERIFY(h.waitForRequests(attempt + 1));
        }
        // No timer is pending after the last attempt, so the poll gives up instead of
        // rescheduling.
        QVERIFY(h.waitForPending(0));
        if (keyed)
            QCoro::waitFor(std::move(*keyed));
        else
            QVERIFY(QTest::qWaitFor([&] { return !screen->processingMessage(); }));

        // Only the first-load path restores the chat after the poll, which is why its last
        // expected entry is the chat target.
        QStringList expected(NoteScreenModel::pollAttempts, QString::fromUtf8(kNote));
        if (!viaTemplate)
            expected << kChatTarget;
        QCOMPARE(h.requests(), expected);
        for (int i = 0; i < NoteScreenModel::pollAttempts; ++i)
            QCOMPARE(h.arrivals[i], NoteScreenModel::pollInterval * (i + 1));
        QCOMPARE(screen->processingMessage(), std::nullopt);
        QCOMPARE(screen->visibleProcessingMessage(), NoteScreenModel::defaultProcessingText);
        QCOMPARE(screen->recordingStatusText(), QStringLiteral("Ready"));
    }

    // When processing ends: the meetings, the feedback and the transcript are read again in
    // that order, the screen is seeded keeping its choices, and then the chat is restored.
    void pollFinishes()
    {
        NoteScreenHarness h;
        h.prepare(R"([{"id":"m-1","title":"Weekly","client_id":"c-1"}])");
        h.scriptReads("processing");
        // The feedback first answers 404, so the screen starts with none and the later 200 shows
        // that the finished poll read it again.
        h.on(kFeedback, HttpPeer::Reply::json(404, errorReply("none yet")));
        auto screen = h.open();
        auto keyed = screen->initialLoad();
        QVERIFY(h.waitForPending(1));
        QVERIFY(!screen->feedback());
        // A choice of the coach's, which the poll's seeding keeps.
        h.on("PATCH /meetings/m-1", HttpPeer::Reply::json(200, meetingReply("m-1", R"("title":"Weekly")")));
        // The meetings list is scripted once for the reload that follows the PATCH which clears
        // the client.
        h.once("GET /meetings", HttpPeer::Reply::json(200, R"({"meetings":[{"id":"m-1","title":"Weekly"}]})"));
        QSignalSpy meetings(h.model.get(), &AppModel::meetingsChanged);
        screen->setClient(std::nullopt);
        // Waiting for both meetings changes keeps the requests of the client change out of the log
        // before it is cleared.
        QVERIFY(QTest::qWaitFor([&] { return meetings.count() == 2; }));
        h.forget();

        // The first poll tick still reads a processing note, from the scripted reads.
        h.screenClock->advance(NoteScreenModel::pollInterval);
        QVERIFY(h.waitForRequests(1));
        QVERIFY(h.waitForPending(1));
        h.on(kNote, HttpPeer::Reply::json(200, noteJson("ready_for_review", R"("summary_markdown":"Done")")));
        h.on("GET /meetings", HttpPeer::Reply::json(200, R"({"meetings":[{"id":"m-1","title":"Renamed","client_id":"c-9"}]})"));
        h.on(kFeedback, HttpPeer::Reply::json(200, feedbackJson()));
        // The second tick reads the finished note, which triggers the meetings, feedback and
        // transcript reads and then the chat restore.
        h.screenClock->advance(NoteScreenModel::pollInterval);
        QCoro::waitFor(std::move(keyed));

        QCOMPARE(h.requests(), targets({kNote, kNote, "GET /meetings", kFeedback, kTranscript, kChat}));
        QCOMPARE(screen->note()->state, QStringLiteral("ready_for_review"));
        QVERIFY(screen->feedback().has_value());
        // The title follows the reread meeting, but the client stays cleared although that meeting
        // now names c-9, so the coach's choice outlives the seeding.
        QCOMPARE(screen->title(), QStringLiteral("Renamed"));
        QCOMPARE(screen->clientId(), std::nullopt);
        QCOMPARE(screen->content(), NoteScreenModel::Content::summary);
        QCOMPARE(screen->visibleProcessingMessage(), std::nullopt);
        QCOMPARE(screen->askChat().messages().size(), 2);
    }

    // Leaving while the first load polls: the poll reads nothing more and no chat is
    // restored; only the leave's own save of what was typed goes out.
    void leavingMidPollSendsNothingMore()
    {
        NoteScreenHarness h;
        h.prepare(R"([{"id":"m-1","title":"Weekly"}])");
        h.scriptReads("processing");
        h.on("PATCH /notes/n-1", HttpPeer::Reply::json(200, noteJson("processing")));
        auto screen = h.open();
        auto keyed = screen->initialLoad();
        QVERIFY(h.waitForPending(1));
        // One tick runs a poll read, and the next wait is pending when the screen is left.
        h.screenClock->advance(NoteScreenModel::pollInterval);
        QVERIFY(h.waitForPending(1));
        h.forget();

        screen->setRawNotes(QStringLiteral("stored notes, more"));
        screen->leave();
        // The two requests are the leave's save: the note read and then the PATCH.
        QVERIFY(h.waitForRequests(2));
        // Three more intervals would each have fired a poll read had leaving not stopped the poll.
        for (int i = 0; i < 3; ++i)
            h.screenClock->advance(NoteScreenModel::pollInterval);
        QCoro::waitFor(std::move(keyed));
        QTest::qWait(50);
        // The save's own read of the note, then the save; no poll.
        QCOMPARE(h.requests(), (QStringList{"GET /meetings/m-1/note", "PATCH /notes/n-1"}));
        // The save arrived at the clock time of the leave, one interval in, not after the later
        // advances.
        QCOMPARE(h.arrivals.last(), NoteScreenModel::pollInterval); // at once
        QCOMPARE(h.body("PATCH /notes/n-1"), (QJsonObject{{"raw_user_notes_markdown", "stored notes, more"}}));
        QCOMPARE(h.screenClock->pendingCount(), 0);
    }

    // Not recording: the toolbar presents the transcript and the feedback as sheets.
    void sheetsFromTheToolbar()
    {
        NoteScreenHarness h;
        h.prepare(R"([{"id":"m-1","title":"Weekly"}])");
        auto screen = h.openLoaded();
        QSignalSpy presented(screen.get(), &NoteScreenModel::presentedPanelChanged);
        QCOMPARE(screen->toolbarItems().size(), 2);
        QCOMPARE(screen->toolbarItems()[0].symbol, QStringLiteral("text.bubble"));
        QCOMPARE(screen->toolbarItems()[1].symbol, QStringLiteral("waveform.path.ecg"));
        screen->triggerToolbar(NoteScreenModel::ToolbarAction::showTranscript);
        QCOMPARE(screen->presentedPanel(), NotePanel::transcript);
        screen->triggerToolbar(NoteScreenModel::ToolbarAction::showFeedback);
        QCOMPARE(screen->presentedPanel(), NotePanel::feedback);
        screen->setPresentedPanel(std::nullopt);
        // Three notifications: transcript, feedback, then clearing the panel.
        QCOMPARE(presented.count(), 3);
        QCOMPARE(screen->pillHelp(), QStringLiteral("Show transcript"));
        screen->setShowLiveTranscript(true);
        QVERIFY(screen->showLiveTranscript());
        // Showing sheets and toggling the live transcript only change local state, with no
        // request.
        QCOMPARE(h.peer.requests().size(), 0);
    }

    // The view's signals: every state write tells its own signal and derivedChanged.
    void stateWritesNotify()
    {
        NoteScreenHarness h;
        h.prepare(R"([{"id":"m-1","title":"Weekly"}])");
        h.scriptReads("ready_for_review");
        auto screen = h.open();
        QSignalSpy loading(screen.get(), &NoteScreenModel::loadingChanged);
        QSignalSpy note(screen.get(), &NoteScreenModel::noteChanged);
        QSignalSpy derived(screen.get(), &NoteScreenModel::derivedChanged);
        h.load(*screen);
        // Loading starts true, so only its drop to false is announced.
        QCOMPARE(loading.count(), 1); // true from the start, false at the end
        QCOMPARE(note.count(), 1);
        QVERIFY(derived.count() >= 4);
        derived.clear();
        h.once("GET /meetings", HttpPeer::Reply::json(200, R"({"meetings":[]})"));
        QCoro::waitFor(h.model->loadMeetings());
        // A meetings reload emits exactly one derived change, even though several derived values
        // may depend on the list.
        QCOMPARE(derived.count(), 1);
        QCOMPARE(screen->dateText(), DateText::isolated(QStringLiteral("Today")));
    }
};

// QTEST_GUILESS_MAIN runs these slots under a QCoreApplication, so no window system is needed.
QTEST_GUILESS_MAIN(TestNoteLoad)
#include "tst_note_load.moc"
