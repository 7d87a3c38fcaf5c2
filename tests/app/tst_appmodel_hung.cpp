// A backend that takes connections and never answers: every call ends after the backend
// client's time-out and is told as an outage is, and a save left unanswered may have been
// stored, so it stays held and goes again only after a read finds it missing.

#include "AppModelHarness.h"
#include "UnsentScript.h"
#include "api/APIClient.h"

#include <QTest>

using namespace cobblewick;
using namespace cobblewick::testing;
using namespace std::chrono_literals;

namespace {

const QString timedOut = QStringLiteral("Network error: The request timed out.");
const EditOutbox::Key notesKey{EditOutbox::Kind::notes, QStringLiteral("n-1")};

// Signed in as u-1, meeting m-1's note n-1 read empty; a save stored from then on is what
// the note's reads answer.
void signInWithNote(AppModelHarness &h)
{
    h.on("GET /meetings/m-1/note", noteHolding(""));
    h.on("PATCH /notes/n-1", HttpPeer::Reply::json(200, noteReply("n-1")));
    h.servesSaved();
    h.signIn("tok-1", {"m-1"});
    QCoro::waitFor(h.model->note(QStringLiteral("m-1")));
    h.peer.takeRequests();
}

} // namespace

class TestAppModelHung : public QObject {
    Q_OBJECT

private slots:
    void everyCallEndsAtTheTimeout_data()
    {
        QTest::addColumn<QByteArray>("call");
        QTest::addColumn<int>("timeouts");
        QTest::newRow("meetings list") << QByteArray("meetings") << 1;
        QTest::newRow("note read by a screen") << QByteArray("note") << 1;
        QTest::newRow("save, its read unanswered") << QByteArray("save read") << 1;
        QTest::newRow("save, its send unanswered") << QByteArray("save") << 1;
        QTest::newRow("ask chat") << QByteArray("ask") << 1;
        QTest::newRow("sign-in") << QByteArray("login") << 1;
        // The upload may have arrived: the backend's transcript is read before it is told.
        QTest::newRow("upload") << QByteArray("upload") << 2;
    }

    // Each call ends once the backend has been silent for the time-out, not before, and what
    // it tells is where an outage's failure is told: the window's notice for the coach's own
    // commands, the outbox's state for saves, the screen's state for its reads.
    void everyCallEndsAtTheTimeout()
    {
        QFETCH(QByteArray, call);
        QFETCH(int, timeouts);
        AppModelHarness h;
        if (call != "login")
            signInWithNote(h);
        if (call == "upload")
            startRecording(h);
        if (call == "save")
            h.on("PATCH /notes/n-1", HttpPeer::Reply::hang());
        else
            h.hung = true;
        AppModel::NoteRead read;
        auto task = [](AppModelHarness &h, QByteArray call, AppModel::NoteRead &read) -> QCoro::Task<void> {
            if (call == "meetings")
                co_await h.model->loadMeetings();
            else if (call == "note")
                read = co_await h.model->readNote(QStringLiteral("m-1"));
            else if (call.startsWith("save"))
                co_await h.model->saveRawNotes(QStringLiteral("m-1"), QStringLiteral("n-1"), QStringLiteral("mine"));
            else if (call == "ask")
                co_await h.model->ask(QStringLiteral("What next?"), QStringLiteral("global"), std::nullopt,
                                      std::nullopt, std::nullopt);
            else if (call == "login")
                co_await h.model->login(QStringLiteral("coach@example.com"), QStringLiteral("pw"));
            else
                co_await h.model->stopAndProcess();
        }(h, call, read);
        // Each time-out counts from the request the backend holds then.
        for (qsizetype timeout = 1, sent = 0; timeout <= timeouts; ++timeout) {
            QTRY_VERIFY(h.peer.requests().size() > sent && h.peer.heldCount() == 1);
            sent = h.peer.requests().size();
            h.clock->advance(APIClient::defaultTimeout - 1ms);
            for (int i = 0; i < 20; ++i)
                QCoreApplication::processEvents();
            QVERIFY(!task.isReady());
            h.clock->advance(1ms);
        }
        QTRY_VERIFY(task.isReady());
        QCOMPARE(h.model->api().callsInFlight(), 0);

        if (call == "note") {
            QVERIFY(read.failed && read.unanswered);
            QCOMPARE(h.model->errorMessage(), std::nullopt);
        } else if (call.startsWith("save")) {
            QCOMPARE(h.model->editOutbox().sendFailure(), timedOut);
            QCOMPARE(h.model->editOutbox().held(notesKey, EditOutbox::textField), QStringLiteral("mine"));
            QCOMPARE(h.model->errorMessage(), std::nullopt);
            QCOMPARE(h.requests().count(QStringLiteral("PATCH /notes/n-1")), call == "save" ? 1 : 0);
        } else {
            QCOMPARE(h.model->errorMessage(), timedOut);
        }
        if (call == "login")
            QVERIFY(!h.model->isAuthenticated());
        if (call == "upload") {
            QCOMPARE(h.model->uploadFailure(QStringLiteral("m-1")), timedOut);
            QCOMPARE(h.requests().count(QString::fromUtf8(kComplete)), 1);
        }
    }

    void aSaveLeftUnansweredMayHaveBeenStored_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::newRow("stored") << true;
        QTest::newRow("not stored") << false;
    }

    // The backend took the save and never answered, having stored it or not: the text stays
    // held, and once the backend answers again the retry reads first, sending it again only
    // when the read does not find it.
    void aSaveLeftUnansweredMayHaveBeenStored()
    {
        QFETCH(bool, stored);
        AppModelHarness h;
        signInWithNote(h);
        h.on("PATCH /notes/n-1", HttpPeer::Reply::hang());
        auto save = h.model->saveRawNotes(QStringLiteral("m-1"), QStringLiteral("n-1"), QStringLiteral("mine"));
        QTRY_COMPARE(h.peer.heldCount(), 1);
        if (stored)
            h.on("GET /meetings/m-1/note", noteHolding("mine"));
        h.clock->advance(APIClient::defaultTimeout);
        QVERIFY(!QCoro::waitFor(std::move(save)));
        QVERIFY(h.model->editOutbox().hasUnsaved());

        h.on("PATCH /notes/n-1", HttpPeer::Reply::json(200, noteReply("n-1")));
        h.peer.takeRequests();
        h.clock->advance(EditOutbox::firstRetry);
        QTRY_VERIFY(!h.model->editOutbox().hasUnsaved());
        QCOMPARE(h.requests().first(), QStringLiteral("GET /meetings/m-1/note"));
        QCOMPARE(h.requests().count(QStringLiteral("PATCH /notes/n-1")), stored ? 0 : 1);
        QCOMPARE(h.model->editOutbox().sendFailure(), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestAppModelHung)
#include "tst_appmodel_hung.moc"
