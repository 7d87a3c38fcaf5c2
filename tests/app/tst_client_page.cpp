// The client page's work: the keyed start-up sequence and a change of client, the private
// notes' debounced and leaving saves, the summary read's failures, the profile save, the
// removal, and the meeting and event actions.

#include "ClientPageHarness.h"

#include <QFile>
#include <QSignalSpy>

using namespace cobblewick;
using namespace cobblewick::testing;

namespace {

const QByteArray kSummaryA = "GET /clients/c-1/summary";
const QByteArray kSummaryB = "GET /clients/c-2/summary";
const QByteArray kPatchA = "PATCH /clients/c-1";

const Client kAnn = makeClient("c-1", "Ann", "ann@example.com", "stored");
const Client kBo = makeClient("c-2", "Bo", std::nullopt, "Bo's notes");

QJsonObject annJson(const QString &notes = QStringLiteral("stored"))
{
    return clientObject("c-1", "Ann", {{"email", "ann@example.com"}, {"notes_private", notes}});
}

// The backend stores what it is sent, and its summary reads it back.
void acceptPatches(ClientPageHarness &h)
{
    h.on(kPatchA, HttpPeer::Reply::json(200, clientReply(annJson("saved"))));
    h.servesSaved();
}

QString sentNotes(ClientPageHarness &h, int nth = 0)
{
    return h.body(kPatchA, nth).value("notes_private").toString();
}

} // namespace

class TestClientPage : public QObject {
    Q_OBJECT

private slots:
    // Shown: the window hears of the client at once and again from the keyed work, which
    // reads the summary, then the stored chat, then the calendar. Leaving clears it.
    void startUpSequence()
    {
        ClientPageHarness h;
        h.on(kSummaryA, HttpPeer::Reply::json(200, summaryReply(annJson("from backend"), 2)));
        auto page = h.open(kAnn);
        QCoro::waitFor(page->appear());
        QCOMPARE(*h.log, (QStringList{"context c-1", "context c-1", "GET /clients/c-1/summary",
                                      "GET /ai/chat/latest?scope=client&scope_id=c-1", "GET /calendar/connections"}));
        QCOMPARE(page->coachNotes(), QStringLiteral("from backend"));
        QCOMPARE(page->meetingCountText(), QStringLiteral("2 meetings"));
        QVERIFY(!page->loading());
        page->leave();
        QCOMPARE(h.log->last(), QStringLiteral("context none"));
        h.pageClock->advance(2s);
        QCoreApplication::processEvents();
        QCOMPARE(h.peer.requests().size(), 3); // nothing typed, nothing saved
    }

    // A to B: A's pending notes go to A with A's own data, A's summary goes at once, and
    // A's chat answer that arrives afterwards is dropped.
    void anotherClientSavesTheOldNotesAndDropsTheOldWork()
    {
        ClientPageHarness h;
        auto page = h.openShown(kAnn, summaryReply(annJson(), 1, {sessionObject("m-1")}));
        h.on("POST /ai/chat", HttpPeer::Reply::hang());
        h.on(kPatchA, HttpPeer::Reply::json(200, clientReply(annJson("typed for Ann"))));
        h.on(kSummaryB, HttpPeer::Reply::hang());
        page->askChat().setText(QStringLiteral("How is Ann?"));
        page->askChat().askCurrentQuestion();
        QVERIFY(h.waitForRequests(1));
        page->setCoachNotes(QStringLiteral("typed for Ann"));

        auto restarted = page->setClient(kBo);
        QVERIFY(!page->summary());
        QVERIFY(page->recentSessions().isEmpty());
        QCOMPARE(page->displayClient().name, QStringLiteral("Bo"));
        QCOMPARE(page->coachNotes(), QStringLiteral("Bo's notes"));
        QVERIFY(page->askChat().messages().isEmpty());
        QVERIFY(h.waitForRequests(4));
        // The save (after its read of Ann) and the load leave together, over two connections:
        // either may arrive first.
        QStringList requests = h.requests();
        QCOMPARE(requests.takeFirst(), QStringLiteral("POST /ai/chat"));
        QVERIFY(requests.indexOf("GET /clients/c-1/summary") < requests.indexOf("PATCH /clients/c-1"));
        requests.sort();
        QCOMPARE(requests, (QStringList{"GET /clients/c-1/summary", "GET /clients/c-2/summary", "PATCH /clients/c-1"}));
        QCOMPARE(h.log->first(), QStringLiteral("POST /ai/chat"));
        QCOMPARE(h.log->at(1), QStringLiteral("context c-2"));
        QCOMPARE(h.body(kPatchA), (QJsonObject{{"name", "Ann"}, {"email", "ann@example.com"},
                                                {"notes_private", "typed for Ann"}}));
        // Ann's answer comes late: Bo's chat stays empty.
        QVERIFY(h.peer.answerHeld(HttpPeer::Reply::json(200, R"({"session_id":"s-ann","answer":"Fine","citations":[],"insufficient_context":false})")));
        QTRY_VERIFY(!h.model->busy());
        QVERIFY(h.peer.answerHeld(HttpPeer::Reply::json(200, summaryReply(clientObject("c-2", "Bo")))));
        QTRY_VERIFY(!page->loading());
        h.pageClock->advance(1s);
        QVERIFY(page->askChat().messages().isEmpty());
        QCOMPARE(page->askChat().sessionId(), std::nullopt);
        QCOMPARE(h.model->errorMessage(), std::nullopt);
        QCOMPARE(page->displayClient().id, QStringLiteral("c-2"));
        QCOMPARE(page->summary()->client.id, QStringLiteral("c-2"));
        QCoro::waitFor(restarted);
        h.pageClock->advance(2s);
        QCOMPARE(h.requests().count(kPatchA), 1);
    }

    // A page that never showed its client's notes saves none: not when handed another
    // client, not when it goes.
    void anUnshownPageSavesNoNotes()
    {
        ClientPageHarness h;
        auto page = h.open(kAnn);
        QCoro::waitFor(page->setClient(kBo));
        page->leave();
        h.pageClock->advance(2s);
        QCoreApplication::processEvents();
        QVERIFY(h.peer.requests().isEmpty());
        QVERIFY(h.log->isEmpty());
        QCOMPARE(page->displayClient().id, QStringLiteral("c-2"));
    }

    // A's summary still on its way when B is handed over is aborted and never shown.
    void theOldClientsLateSummaryIsDropped()
    {
        ClientPageHarness h;
        h.on(kSummaryA, HttpPeer::Reply::hang());
        h.on(kSummaryB, HttpPeer::Reply::json(200, summaryReply(clientObject("c-2", "Bo"), 7)));
        auto page = h.open(kAnn);
        page->appear();
        QVERIFY(h.waitForRequests(1));
        QCoro::waitFor(page->setClient(kBo));
        QCOMPARE(page->summary()->sessionsCount, 7);
        QCOMPARE(h.model->errorMessage(), std::nullopt);
        QCOMPARE(h.requests().first(), QString::fromUtf8(kSummaryA));
        QCOMPARE(h.requests().at(1), QString::fromUtf8(kSummaryB));
        // Aborted: nothing is left to answer.
        QTRY_COMPARE(h.peer.heldCount(), 0);
        QVERIFY(!h.peer.answerHeld(HttpPeer::Reply::json(200, summaryReply(annJson(), 1))));
        QCOMPARE(page->summary()->client.id, QStringLiteral("c-2"));
        QCOMPARE(page->askChat().messages(), QList<AskChatMessage>());
    }

    // Edits 300 ms apart; nothing goes out before 900 ms after the last one, then at most one
    // save, after its read. Notes equal to the stored ones (absent counts as empty) send
    // nothing.
    void debouncedNotes_data()
    {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<QStringList>("edits");
        QTest::addColumn<int>("reads");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("steady typing") << std::optional<QString>("a") << QStringList{"ab", "abc", "abcd"} << 1
                                       << QStringList{"abcd"};
        QTest::newRow("typed and deleted, absent")
            << std::optional<QString>() << QStringList{"x", ""} << 0 << QStringList{};
        QTest::newRow("back to the stored text")
            << std::optional<QString>("keep") << QStringList{"keep!", "keep"} << 0 << QStringList{};
        // Saved, as it differs from the stored text; the read finds the backend holding it as
        // it would store it (trimmed), so nothing is sent.
        QTest::newRow("surrounding line break")
            << std::optional<QString>("keep") << QStringList{"keep\n"} << 1 << QStringList{};
    }

    void debouncedNotes()
    {
        QFETCH(std::optional<QString>, stored);
        QFETCH(QStringList, edits);
        QFETCH(int, reads);
        QFETCH(QStringList, sent);
        ClientPageHarness h;
        QJsonObject client = clientObject("c-1", "Ann");
        if (stored)
            client.insert("notes_private", *stored);
        auto page = h.openShown(makeClient("c-1", "Ann", std::nullopt, stored), summaryReply(client));
        QCOMPARE(page->coachNotes(), stored.value_or(QString()));
        h.on(kPatchA, HttpPeer::Reply::json(200, clientReply(client)));
        for (const QString &edit : edits) {
            page->setCoachNotes(edit);
            h.pageClock->advance(300ms);
        }
        h.pageClock->advance(599ms);
        QCoreApplication::processEvents();
        QVERIFY(h.peer.requests().isEmpty());
        h.pageClock->advance(1ms);
        QVERIFY(h.waitForRequests(reads + sent.size()));
        QTRY_VERIFY(!h.model->busy());
        QCOMPARE(h.requests().count(QString::fromUtf8(kSummaryA)), reads);
        QCOMPARE(h.peer.requests().size(), reads + sent.size());
        for (int i = 0; i < sent.size(); ++i)
            QCOMPARE(sentNotes(h, i), sent[i]);
        QCOMPARE(page->coachNotes(), edits.last());
    }

    // Typing while the summary loads is kept over the loaded notes; the notes it did not
    // begin from are a conflict, and the typing is saved once the coach keeps it.
    void typingDuringALoadSurvivesAndIsSaved()
    {
        ClientPageHarness h;
        h.on(kSummaryA, HttpPeer::Reply::hang());
        h.on(kPatchA, HttpPeer::Reply::json(200, clientReply(annJson("typed"))));
        auto page = h.open(kAnn);
        auto started = page->appear();
        QVERIFY(h.waitForRequests(1));
        page->setCoachNotes(QStringLiteral("typed"));
        QCOMPARE(h.pageClock->pendingCount(), 0); // nothing scheduled while loading
        QVERIFY(h.peer.answerHeld(HttpPeer::Reply::json(200, summaryReply(annJson("stored on the backend")))));
        QCoro::waitFor(started);
        QCOMPARE(page->coachNotes(), QStringLiteral("typed"));
        // Held from the keystroke: shown over the backend's copy.
        QCOMPARE(page->displayClient().notesPrivate, QStringLiteral("typed"));
        // It did not begin from the backend's notes: the coach sees both, nothing goes over them.
        const QList<EditOutbox::Conflict> conflicts = h.model->editOutbox().conflicts();
        QCOMPARE(conflicts.size(), 1);
        QCOMPARE(conflicts.first().mine.value(EditOutbox::notesPrivateField), QStringLiteral("typed"));
        QCOMPARE(conflicts.first().theirs.value(EditOutbox::notesPrivateField),
                 QStringLiteral("stored on the backend"));
        h.forget();
        h.pageClock->advance(900ms);
        QTRY_VERIFY(!h.model->busy());
        QCOMPARE(h.requests().count(QString::fromUtf8(kPatchA)), 0);

        h.on(kSummaryA, HttpPeer::Reply::json(200, summaryReply(annJson("stored on the backend"))));
        h.model->editOutbox().keepMine(conflicts.first().key);
        QVERIFY(h.waitForRequests(2));
        QCOMPARE(h.requests().first(), QString::fromUtf8(kSummaryA)); // still as it was
        QCOMPARE(sentNotes(h), QStringLiteral("typed"));
        QTRY_COMPARE(page->displayClient().notesPrivate, QStringLiteral("typed"));
    }

    void aLateReadKeepsTheSavedNotes_data()
    {
        QTest::addColumn<bool>("readAnsweredFirst");
        QTest::newRow("read answered after the save") << false;
        QTest::newRow("read answered before the save") << true;
    }

    // A summary read that left before the notes' save was answered, answered before or after
    // it, takes back neither the editor's notes nor the stored copy; the next save carries
    // everything typed, and a read that leaves later is taken.
    void aLateReadKeepsTheSavedNotes()
    {
        QFETCH(bool, readAnsweredFirst);
        ClientPageHarness h;
        auto page = h.openShown(kAnn, summaryReply(annJson()));
        const QString typed = QStringLiteral("agreed: weekly call");
        h.on(kPatchA, HttpPeer::Reply::hang());
        h.servesSaved();
        page->setCoachNotes(typed);
        h.pageClock->advance(ClientPageModel::notesSaveDebounce);
        QVERIFY(h.waitForRequests(2)); // the save's read, then the save
        if (!readAnsweredFirst)
            h.once(kSummaryA, HttpPeer::Reply::hang());
        auto loading = page->load();
        const HttpPeer::Reply saved = HttpPeer::Reply::json(200, clientReply(annJson(typed)));
        if (readAnsweredFirst) {
            QCoro::waitFor(std::move(loading));
            QCOMPARE(page->coachNotes(), typed);
            QVERIFY(h.answerHeld(saved));
        } else {
            QTRY_COMPARE(h.peer.heldCount(), 2);
            QVERIFY(h.answerHeld(saved));
            QTRY_COMPARE(page->displayClient().notesPrivate, typed);
            QVERIFY(h.peer.answerHeld(HttpPeer::Reply::json(200, summaryReply(annJson()))));
            QCoro::waitFor(std::move(loading));
        }
        QTRY_VERIFY(!h.model->busy());
        QCOMPARE(page->coachNotes(), typed);
        QCOMPARE(page->displayClient().notesPrivate, typed);

        const QString more = typed + QStringLiteral("\nnext");
        h.on(kPatchA, HttpPeer::Reply::json(200, clientReply(annJson(more))));
        page->setCoachNotes(more);
        h.pageClock->advance(ClientPageModel::notesSaveDebounce);
        QTRY_COMPARE(page->displayClient().notesPrivate, more);
        QCOMPARE(sentNotes(h, 1), more);

        h.on(kSummaryA, HttpPeer::Reply::json(200, summaryReply(annJson("from elsewhere"))));
        QCoro::waitFor(page->load());
        QCOMPARE(page->coachNotes(), QStringLiteral("from elsewhere"));
    }

    void comingBackWhileTheSaveWaits_data()
    {
        QTest::addColumn<bool>("newPage"); // else the page is handed the client again
        QTest::addColumn<QString>("typedOnReturn");
        QTest::newRow("A, B, A") << false << QString();
        QTest::newRow("A, B, A, typing on") << false << QStringLiteral(" and more");
        QTest::newRow("A, away, A on a new page") << true << QString();
        QTest::newRow("A, away, A on a new page, typing on") << true << QStringLiteral(" and more");
    }

    // Back on a client whose notes' save still waits, with the sidebar's copy older than
    // what was typed: the page shows the typed notes, the save's reply does not make the
    // page's own later read count as old, and leaving sends only what was typed since.
    void comingBackWhileTheSaveWaits()
    {
        QFETCH(bool, newPage);
        QFETCH(QString, typedOnReturn);
        ClientPageHarness h;
        const QString typed = QStringLiteral("typed for Ann");
        auto page = h.openShown(kAnn, summaryReply(annJson()));
        h.on(kSummaryB, HttpPeer::Reply::json(200, summaryReply(clientObject("c-2", "Bo"))));
        h.on(kPatchA, HttpPeer::Reply::hang());
        h.servesSaved();
        page->setCoachNotes(typed);
        if (newPage) {
            page->leave();
        } else {
            QCoro::waitFor(page->setClient(kBo));
            QCOMPARE(page->displayClient().id, QStringLiteral("c-2"));
        }
        QTRY_COMPARE(h.peer.heldCount(), 1);

        h.once(kSummaryA, HttpPeer::Reply::hang());
        std::shared_ptr<ClientPageModel> back = newPage ? h.open(kAnn) : page;
        auto shown = newPage ? back->appear() : back->setClient(kAnn); // the sidebar's copy: "stored"
        QCOMPARE(back->coachNotes(), typed);
        QTRY_COMPARE(h.peer.heldCount(), 2);
        if (!typedOnReturn.isEmpty())
            back->setCoachNotes(typed + typedOnReturn);
        QVERIFY(h.answerHeld(HttpPeer::Reply::json(200, clientReply(annJson(typed)))));
        QTRY_VERIFY(!h.model->busy());
        QVERIFY(h.peer.answerHeld(HttpPeer::Reply::json(200, summaryReply(annJson(typed)))));
        QCoro::waitFor(std::move(shown));
        QCOMPARE(back->coachNotes(), typed + typedOnReturn);

        h.on(kPatchA, HttpPeer::Reply::json(200, clientReply(annJson(typed + typedOnReturn))));
        back->leave();
        h.pageClock->advance(5s);
        QTRY_VERIFY(!h.model->busy());
        QTest::qWait(50);
        QCOMPARE(h.requests().count(kPatchA), typedOnReturn.isEmpty() ? 1 : 2);
        QCOMPARE(sentNotes(h, 0), typed);
        if (!typedOnReturn.isEmpty())
            QCOMPARE(sentNotes(h, 1), typed + typedOnReturn);
    }

    // Private notes the backend failed to store are held for the client: a page opened on
    // it again shows them over the backend's older copy, and they go out on the backoff.
    void failedNotesShowWhenComingBack()
    {
        ClientPageHarness h;
        auto page = h.openShown(kAnn, summaryReply(annJson()));
        h.on(kPatchA, HttpPeer::Reply::json(503, errorReply("down")));
        page->setCoachNotes(QStringLiteral("typed for Ann"));
        page->leave();
        QTRY_VERIFY(h.model->editOutbox().hasUnsaved());
        QTRY_VERIFY(!h.model->busy());
        page.reset();

        auto back = h.openShown(kAnn, summaryReply(annJson()));
        QCOMPARE(back->coachNotes(), QStringLiteral("typed for Ann"));
        acceptPatches(h);
        h.clock->advance(EditOutbox::firstRetry);
        QTRY_VERIFY(!h.model->editOutbox().hasUnsaved());
        QCOMPARE(h.requests().count(kPatchA), 1);
        QCOMPARE(sentNotes(h), QStringLiteral("typed for Ann"));
        back->leave();
        QTRY_VERIFY(!h.model->busy());
    }

    // Private notes changed elsewhere while the page's waited to be saved: the coach keeps
    // the other version, which the open page then shows; nothing typed goes over it.
    void keepingTheOtherVersionReplacesThePagesNotes()
    {
        ClientPageHarness h;
        auto page = h.openShown(kAnn, summaryReply(annJson()));
        h.on(kPatchA, HttpPeer::Reply::json(503, errorReply("down")));
        page->setCoachNotes(QStringLiteral("mine"));
        page->saveCoachNotesNow();
        QTRY_VERIFY(h.model->editOutbox().sendFailure());
        h.on(kSummaryA, HttpPeer::Reply::json(200, summaryReply(annJson("theirs"))));
        h.clock->advance(EditOutbox::firstRetry);
        QTRY_COMPARE(h.model->editOutbox().conflicts().size(), 1);

        QVERIFY(QCoro::waitFor(
            h.model->editOutbox().keepTheirs(EditOutbox::Key{EditOutbox::Kind::client, QStringLiteral("c-1")})));
        QCOMPARE(page->coachNotes(), QStringLiteral("theirs"));
        h.peer.takeRequests();
        page->leave();
        h.pageClock->advance(5s);
        QTRY_VERIFY(!h.model->busy());
        QCOMPARE(h.requests().count(kPatchA), 0);
        QVERIFY(!h.model->editOutbox().hasUnsaved());
    }

    // Leaving 0.5 s after the last keystroke: the waiting save is replaced by one sent after
    // the window was told the page is gone; nothing follows it.
    void leavingSendsThePendingNotesOnce()
    {
        ClientPageHarness h;
        auto page = h.openShown(kAnn, summaryReply(annJson()));
        acceptPatches(h);
        page->setCoachNotes(QStringLiteral("last words"));
        h.pageClock->advance(500ms);
        page->leave();
        QVERIFY(h.waitForRequests(2));
        QCOMPARE(h.log->first(), QStringLiteral("context none"));
        QCOMPARE(h.log->mid(1, 2), (QStringList{"GET /clients/c-1/summary", "PATCH /clients/c-1"}));
        QCOMPARE(sentNotes(h), QStringLiteral("last words"));
        h.pageClock->advance(5s);
        QTRY_VERIFY(!h.model->busy());
        QCOMPARE(h.peer.requests().size(), 2);
    }

    // Notes changed and changed back while saves fail: the held text follows the field, so
    // the backend, once it heals, keeps the field's text and never gets the removed words.
    void undoWhileSavesFail()
    {
        ClientPageHarness h;
        auto page = h.openShown(kAnn, summaryReply(annJson()));
        h.on(kPatchA, HttpPeer::Reply::json(503, errorReply("down")));
        page->setCoachNotes(QStringLiteral("stored NEWWORD"));
        h.pageClock->advance(ClientPageModel::notesSaveDebounce);
        QTRY_COMPARE(h.requests().count(QString::fromUtf8(kPatchA)), 1);
        QTRY_VERIFY(!h.model->busy());
        page->setCoachNotes(QStringLiteral("stored"));
        h.pageClock->advance(ClientPageModel::notesSaveDebounce);
        const EditOutbox::Key key{EditOutbox::Kind::client, QStringLiteral("c-1")};
        QCOMPARE(h.model->editOutbox().held(key, EditOutbox::notesPrivateField), QStringLiteral("stored"));

        acceptPatches(h);
        h.clock->advance(EditOutbox::firstRetry);
        QTRY_VERIFY(!h.model->editOutbox().hasUnsaved());
        QCOMPARE(h.requests().count(QString::fromUtf8(kPatchA)), 1);
        page->leave();
        QTRY_VERIFY(!h.model->busy());
        QCOMPARE(h.requests().count(QString::fromUtf8(kPatchA)), 1);
    }

    // Two pages of one client show one text: what one types the other shows at once, so
    // typing in the other goes on from it.
    void twoPagesOfOneClientShowOneText()
    {
        ClientPageHarness h;
        auto first = h.openShown(kAnn, summaryReply(annJson()));
        auto second = h.openShown(kAnn, summaryReply(annJson()));
        acceptPatches(h);
        first->setCoachNotes(QStringLiteral("stored W1"));
        QCOMPARE(second->coachNotes(), QStringLiteral("stored W1"));
        second->setCoachNotes(second->coachNotes() + QStringLiteral(" W2"));
        QCOMPARE(first->coachNotes(), QStringLiteral("stored W1 W2"));
        h.pageClock->advance(ClientPageModel::notesSaveDebounce);
        QTRY_VERIFY(!h.model->editOutbox().hasUnsaved());
        first->leave();
        second->leave();
        QTRY_VERIFY(!h.model->busy());
        const QStringList requests = h.requests().filter("PATCH");
        QVERIFY(!requests.isEmpty());
        QCOMPARE(sentNotes(h, int(requests.size()) - 1), QStringLiteral("stored W1 W2"));
        for (int nth = 0; nth < requests.size(); ++nth)
            QVERIFY(sentNotes(h, nth) != QStringLiteral("stored W1"));
    }

    // Typed on one page and taken back there, the notes are the stored ones again on the
    // other page too: typing there goes on from them.
    void notesTakenBackShowOnTheOtherPage()
    {
        ClientPageHarness h;
        auto first = h.openShown(kAnn, summaryReply(annJson()));
        auto second = h.openShown(kAnn, summaryReply(annJson()));
        acceptPatches(h);
        first->setCoachNotes(QStringLiteral("stored!"));
        QCOMPARE(second->coachNotes(), QStringLiteral("stored!"));
        first->setCoachNotes(QStringLiteral("stored"));
        QCOMPARE(second->coachNotes(), QStringLiteral("stored"));
        QVERIFY(!h.model->editOutbox().hasUnsaved());
        second->setCoachNotes(second->coachNotes() + QStringLiteral(" 2"));
        QCOMPARE(first->coachNotes(), QStringLiteral("stored 2"));
        h.pageClock->advance(ClientPageModel::notesSaveDebounce);
        QTRY_VERIFY(!h.model->editOutbox().hasUnsaved());
        first->leave();
        second->leave();
        QTRY_VERIFY(!h.model->busy());
        QCOMPARE(h.requests().count(QString::fromUtf8(kPatchA)), 1);
        QCOMPARE(sentNotes(h), QStringLiteral("stored 2"));
    }

    // The backend stores the notes trimmed: read back after a save, they leave the white
    // space the coach typed last in the editor, so the next word does not join the line.
    void aReadAfterASaveKeepsTheTypedWhiteSpace()
    {
        ClientPageHarness h;
        auto page = h.openShown(kAnn, summaryReply(annJson()));
        h.on(kPatchA, HttpPeer::Reply::json(200, clientReply(annJson("stored plan"))));
        page->setCoachNotes(QStringLiteral("stored plan\n"));
        h.pageClock->advance(ClientPageModel::notesSaveDebounce);
        QTRY_VERIFY(!h.model->editOutbox().hasUnsaved());
        QTRY_VERIFY(!h.model->busy());
        h.on(kSummaryA, HttpPeer::Reply::json(200, summaryReply(annJson("stored plan"))));
        QCoro::waitFor(page->load());
        QCOMPARE(page->coachNotes(), QStringLiteral("stored plan\n"));
        QCOMPARE(sentNotes(h), QStringLiteral("stored plan"));
    }

    // Leaving while the summary is read aborts the read; no alert, no further reads.
    void leavingMidLoadIsSilent()
    {
        ClientPageHarness h;
        h.on(kSummaryA, HttpPeer::Reply::hang());
        auto page = h.open(kAnn);
        auto started = page->appear();
        QVERIFY(h.waitForRequests(1));
        page->leave();
        QCoro::waitFor(started);
        QCOMPARE(h.model->errorMessage(), std::nullopt);
        QVERIFY(!page->summary());
        QCOMPARE(h.requests(), QStringList{QString::fromUtf8(kSummaryA)});
        QTRY_COMPARE(h.peer.openConnectionCount(), 0);
    }

    // A failing read is the page's state, not an alert: it keeps the summary shown before
    // and is read again after the first wait of the backoff.
    void aFailingReadKeepsTheOldSummary_data()
    {
        QTest::addColumn<HttpPeer::Reply>("reply");
        QTest::newRow("500") << HttpPeer::Reply::json(500, errorReply("boom"));
        QTest::newRow("unreadable") << HttpPeer::Reply::json(200, R"({"summary":{}})");
    }

    void aFailingReadKeepsTheOldSummary()
    {
        QFETCH(HttpPeer::Reply, reply);
        ClientPageHarness h;
        auto page = h.openShown(kAnn, summaryReply(annJson(), 4));
        QSignalSpy derived(page.get(), &ClientPageModel::derivedChanged);
        h.on(kSummaryA, reply);
        QCoro::waitFor(page->load());
        QCOMPARE(h.model->errorMessage(), std::nullopt);
        QCOMPARE(page->summary()->sessionsCount, 4);
        QVERIFY(!page->loading());
        QVERIFY(page->unreachable());
        QVERIFY(!derived.isEmpty());

        h.on(kSummaryA, HttpPeer::Reply::json(200, summaryReply(annJson(), 5)));
        h.forget();
        h.pageClock->advance(ReadRetry::firstRetry);
        QTRY_VERIFY(!page->unreachable());
        QCOMPARE(page->summary()->sessionsCount, 5);
        QCOMPARE(h.requests().first(), QString::fromUtf8(kSummaryA));
        QCOMPARE(h.pageClock->pendingCount(), 0);
    }

    void anOutageKeepsTyping_data()
    {
        QTest::addColumn<HttpPeer::Reply>("down");
        QTest::newRow("503") << HttpPeer::Reply::json(503, errorReply("down"));
        QTest::newRow("connection closed") << HttpPeer::Reply::close();
    }

    // Opened while the backend is down, the page shows the client's notes as this run knows
    // them and takes typing at once: every keystroke held, on disk within the keeping time.
    // The summary is read again after 2 s, doubling to 60 s, with no alert; once it reads,
    // the typing stays and is sent.
    void anOutageKeepsTyping()
    {
        QFETCH(HttpPeer::Reply, down);
        ClientPageHarness h;
        // Nothing answers: an answer would bring the page's retry forward.
        for (const QByteArray &route :
             {kSummaryA, kPatchA, QByteArray("GET /ai/chat/latest"), QByteArray("GET /calendar/connections")})
            h.on(route, down);
        // As the clients list read it before the outage: what the typing begins from.
        h.model->clientRead(kAnn);
        auto page = h.open(kAnn);
        auto started = page->appear();
        QCOMPARE(page->coachNotes(), QStringLiteral("stored"));
        const EditOutbox::Key key{EditOutbox::Kind::client, QStringLiteral("c-1")};
        QString typed = page->coachNotes();
        for (const QChar c : QStringLiteral(" and more")) {
            typed += c;
            page->setCoachNotes(typed);
            QCOMPARE(h.model->editOutbox().held(key, EditOutbox::notesPrivateField), typed);
        }
        h.clock->advance(EditOutbox::keepWithin);
        QTRY_VERIFY(QFile::exists(h.model->editOutbox().filePath(QStringLiteral("u-1"))));
        QCoro::waitFor(std::move(started));
        QVERIFY(page->unreachable());
        QCOMPARE(page->coachNotes(), typed);
        // The calendar's own notice, dismissed: the page's reads add none.
        h.model->setErrorMessage(std::nullopt);

        // Each wait but the retry's holds the notes' debounced save, which fails as well.
        using std::chrono::seconds;
        for (const seconds wait : {2s, 4s, 8s, 16s, 32s, 60s, 60s}) {
            h.pageClock->advance(wait - 1ms);
            QCOMPARE(h.pageClock->pendingCount(), 1);
            QVERIFY(!page->loading());
            h.pageClock->advance(1ms);
            QVERIFY(page->loading());
            QTRY_VERIFY(!page->loading());
            QVERIFY(page->unreachable());
            QCOMPARE(page->coachNotes(), typed);
        }
        QCOMPARE(h.model->errorMessage(), std::nullopt);
        QCOMPARE(h.model->editOutbox().held(key, EditOutbox::notesPrivateField), typed);

        h.on(kSummaryA, HttpPeer::Reply::json(200, summaryReply(annJson())));
        h.on("GET /ai/chat/latest", HttpPeer::Reply::json(200, R"({"session":null})"));
        acceptPatches(h);
        h.forget();
        h.pageClock->advance(60s);
        QTRY_VERIFY(!page->unreachable());
        QTRY_VERIFY(!page->loading());
        QCOMPARE(page->coachNotes(), typed);
        h.pageClock->advance(ClientPageModel::notesSaveDebounce);
        QTRY_VERIFY(!h.model->editOutbox().held(key, EditOutbox::notesPrivateField));
        QCOMPARE(sentNotes(h, int(h.requests().count(kPatchA)) - 1), typed);
        page->leave();
        QTRY_VERIFY(!h.model->busy());
    }

    // A blank name sends nothing; a good save adopts the returned client, then reloads.
    void profileSave()
    {
        ClientPageHarness h;
        auto page = h.openShown(kAnn, summaryReply(annJson()));
        QVERIFY(!QCoro::waitFor(page->saveProfile(QStringLiteral(" \n "), QStringLiteral("x@example.com"), kAnn)));
        QVERIFY(h.peer.requests().isEmpty());

        h.on(kPatchA, HttpPeer::Reply::json(200, clientReply(clientObject("c-1", "Annie", {{"notes_private", "stored"}}))));
        // The save's read finds Ann as shown; the reload after the save waits.
        h.once(kSummaryA, HttpPeer::Reply::json(200, summaryReply(annJson())));
        h.once(kSummaryA, HttpPeer::Reply::hang());
        auto saving = page->saveProfile(QStringLiteral(" Annie "), QStringLiteral(""), kAnn);
        QVERIFY(h.waitForRequests(3));
        QCOMPARE(page->displayClient().name, QStringLiteral("Annie")); // adopted before the reload ends
        QCOMPARE(h.body(kPatchA), (QJsonObject{{"name", "Annie"}, {"email", QJsonValue::Null}, {"notes_private", "stored"}}));
        QVERIFY(h.peer.answerHeld(HttpPeer::Reply::json(200, summaryReply(clientObject("c-1", "Annie B")))));
        QVERIFY(QCoro::waitFor(saving));
        QCOMPARE(h.requests(),
                 (QStringList{"GET /clients/c-1/summary", "PATCH /clients/c-1", "GET /clients/c-1/summary"}));
        QCOMPARE(page->displayClient().name, QStringLiteral("Annie B"));
    }

    // A field the sheet sends as it showed it is not the coach's: the name another device gave
    // the client since stays, and a save that changes nothing sends nothing.
    void profileSaveSendsOnlyWhatChanged()
    {
        ClientPageHarness h;
        auto page = h.openShown(kAnn, summaryReply(annJson()));
        QVERIFY(QCoro::waitFor(page->saveProfile(QStringLiteral("Ann "), QStringLiteral("ann@example.com"), kAnn)));
        QVERIFY(h.peer.requests().isEmpty());

        const QJsonObject renamed =
            clientObject("c-1", "Annabel", {{"email", "ann@example.com"}, {"notes_private", "stored"}});
        h.on(kSummaryA, HttpPeer::Reply::json(200, summaryReply(renamed)));
        h.on(kPatchA,
             HttpPeer::Reply::json(200, clientReply(clientObject("c-1", "Annabel", {{"email", "a@example.com"}}))));
        QVERIFY(QCoro::waitFor(page->saveProfile(QStringLiteral("Ann"), QStringLiteral("a@example.com"), kAnn)));
        QCOMPARE(h.body(kPatchA),
                 (QJsonObject{{"name", "Annabel"}, {"email", "a@example.com"}, {"notes_private", "stored"}}));
        QTRY_VERIFY(!h.model->busy());
    }

    // Only a removal the backend confirmed marks the page removed; no save follows it.
    void removal_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("afterLeaving");
        QTest::newRow("removed") << 204 << QStringList{};
        QTest::newRow("refused") << 500 << QStringList{"GET /clients/c-1/summary", "PATCH /clients/c-1"};
    }

    void removal()
    {
        QFETCH(int, status);
        QFETCH(QStringList, afterLeaving);
        ClientPageHarness h;
        auto page = h.openShown(kAnn, summaryReply(annJson()));
        h.on("DELETE /clients/c-1", status < 300 ? HttpPeer::Reply::empty(status)
                                                 : HttpPeer::Reply::json(status, errorReply("no")));
        h.on("GET /clients", HttpPeer::Reply::json(200, R"({"clients":[]})"));
        acceptPatches(h);
        page->setCoachNotes(QStringLiteral("typed"));
        QCOMPARE(QCoro::waitFor(page->removeClient()), status < 300);
        QCOMPARE(page->removed(), status < 300);
        QCOMPARE(h.model->errorMessage().has_value(), status >= 300);
        h.forget();
        page->leave();
        h.pageClock->advance(2s);
        QVERIFY(h.waitForRequests(afterLeaving.size()));
        QTRY_VERIFY(!h.model->busy());
        QCOMPARE(h.requests(), afterLeaving);
    }

    // A deleted meeting reloads the page; a refused one does not; the recording one is
    // not even asked for.
    void deleteMeeting()
    {
        ClientPageHarness h;
        auto page = h.openShown(kAnn, summaryReply(annJson(), 2, {sessionObject("m-1"), sessionObject("m-9")}));
        h.on("DELETE /meetings/m-1", HttpPeer::Reply::empty(204));
        h.on("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-9"})));
        h.on(kSummaryA, HttpPeer::Reply::json(200, summaryReply(annJson(), 1, {sessionObject("m-9")})));
        QCoro::waitFor(page->deleteMeeting(QStringLiteral("m-1")));
        QCOMPARE(h.requests(), (QStringList{"DELETE /meetings/m-1", "GET /meetings", "GET /clients/c-1/summary"}));
        QCOMPARE(page->recentSessions().size(), 1);

        h.on("POST /meetings/m-9/start-recording", HttpPeer::Reply::json(200, R"({"meeting":{"id":"m-9"}})"));
        h.on("POST /transcription/deepgram-token", HttpPeer::Reply::json(200, R"({"token":"dg-1","expires_in":60})"));
        QVERIFY(QCoro::waitFor(h.model->startExistingSession(QStringLiteral("m-9"), QStringLiteral("n-9"))));
        h.forget();
        QCOMPARE(page->deleteRefusal(QStringLiteral("m-9")), AppModel::meetingRecordingText);
        QCOMPARE(page->deleteRefusal(QStringLiteral("m-1")), std::nullopt);
        QCoro::waitFor(page->deleteMeeting(QStringLiteral("m-9")));
        QCoreApplication::processEvents();
        QVERIFY(h.peer.requests().isEmpty());
        QCOMPARE(h.model->errorMessage(), std::nullopt);
    }

    // "Open" pressed twice makes one meeting and opens its note once; a failure opens none.
    void openEvent()
    {
        ClientPageHarness h;
        auto page = h.openShown(kAnn, summaryReply(annJson()));
        h.on("POST /calendar/events/e-1/create-meeting", HttpPeer::Reply::hang());
        h.on("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-7"})));
        QSignalSpy derived(page.get(), &ClientPageModel::derivedChanged);
        auto first = page->openEvent(QStringLiteral("e-1"));
        QVERIFY(!page->canOpenEvent(QStringLiteral("e-1")));
        QVERIFY(!page->canOpenEvent(QStringLiteral("e-2"))); // busy
        QVERIFY(derived.count() > 0);
        auto second = page->openEvent(QStringLiteral("e-1"));
        QVERIFY(h.waitForRequests(1));
        QVERIFY(h.peer.answerHeld(HttpPeer::Reply::json(200, R"({"meeting":{"id":"m-7"},"note":{"id":"n-7","meeting_id":"m-7","state":"draft"}})")));
        QCoro::waitFor(first);
        QCoro::waitFor(second);
        QCOMPARE(*h.log, (QStringList{"POST /calendar/events/e-1/create-meeting", "GET /meetings", "open m-7"}));
        QVERIFY(page->canOpenEvent(QStringLiteral("e-1")));

        h.forget();
        h.on("POST /calendar/events/e-1/create-meeting", HttpPeer::Reply::json(500, errorReply("no")));
        QCoro::waitFor(page->openEvent(QStringLiteral("e-1")));
        QCOMPARE(*h.log, (QStringList{"POST /calendar/events/e-1/create-meeting"}));
    }
};

QTEST_GUILESS_MAIN(TestClientPage)
#include "tst_client_page.moc"
