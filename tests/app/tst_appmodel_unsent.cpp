// What becomes of a stopped recording's transcript that has not reached the backend: cut at
// the Stop, kept on disk per account across sign-outs and new starts, sent byte for byte as
// the first upload would have been, and dropped once the backend shows it has it.

#include "AppModelHarness.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

using namespace cobblewick;
using namespace cobblewick::testing;
using namespace std::chrono_literals;

namespace {

const QByteArray kComplete = "POST /audio/upload-session/s-1/complete";
const QByteArray kLogin = "POST /auth/login";

TranscriptSegmentDTO line(const QString &speaker, qint64 startMs, const QString &text)
{
    return TranscriptSegmentDTO{speaker == QLatin1String("coach") ? QStringLiteral("mic") : QStringLiteral("system"),
                                speaker, startMs, startMs + 700, text, 0.8125};
}

const QList<TranscriptSegmentDTO> kLines{line("client", 900, "I will call Ann"), line("coach", 100, "what & why?"),
                                         line("coach", 2400, "noted \"weekly\"")};

// Starts a cloud recording of s-1 / m-1 / n-1 with these lines, and forgets the log so far.
void startRecording(AppModelHarness &h)
{
    h.once("POST /audio/upload-session", HttpPeer::Reply::json(200, uploadSessionReply("s-1", "m-1", "n-1")));
    h.once("POST /transcription/deepgram-token", HttpPeer::Reply::json(200, R"({"token":"dg-1","expires_in":60})"));
    if (QCoro::waitFor(h.model->newNote(std::nullopt, QStringLiteral("New note"), std::nullopt)) != "m-1")
        qFatal("the recording did not start");
    h.live->setLines(kLines);
    h.peer.takeRequests();
    h.log->clear();
}

// Signs in as another account with its own id.
void signInAs(AppModelHarness &h, const QByteArray &userId)
{
    h.once(kLogin, HttpPeer::Reply::json(200, authReply("tok-" + userId, userId, userId + "@example.com")));
    h.once("GET /clients", HttpPeer::Reply::json(200, R"({"clients":[]})"));
    h.once("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-1"})));
    h.once("GET /templates", HttpPeer::Reply::json(200, R"({"templates":[]})"));
    QCoro::waitFor(h.model->login(QString::fromUtf8(userId), QStringLiteral("pw")));
    if (!h.model->isAuthenticated())
        qFatal("the sign-in failed");
}

QByteArray noteIn(const QByteArray &state)
{
    return R"({"note":{"id":"n-1","meeting_id":"m-1","state":")" + state + R"("}})";
}

// The unsent card of m-1 is shown: a stopped recording with a kept upload.
bool cardShown(const AppModel &model)
{
    return model.hasUnsentTranscript() && !model.isCapturing() && model.uploadFailure().has_value()
        && model.activeSession() && model.activeSession()->meetingId == QLatin1String("m-1");
}

} // namespace

class TestAppModelUnsent : public QObject {
    Q_OBJECT

    static QString keptFile(AppModelHarness &h, const QString &userId = QStringLiteral("u-1"))
    {
        return UnsentTranscriptStore(h.unsentFolder.path()).filePath(userId);
    }

private slots:
    // A slow notes save does not keep capture running: the recording ends at Stop, quitting
    // no longer speaks of a recording, and lines that came after Stop are not uploaded.
    void stopEndsCaptureBeforeTheNotesAreSaved()
    {
        AppModelHarness h;
        h.signIn();
        startRecording(h);
        h.once("PATCH /notes/n-1", HttpPeer::Reply::hang());
        h.once(kComplete, HttpPeer::Reply::json(200, "{}"));
        h.once("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-1"})));

        auto finishing = h.model->finishSession(QStringLiteral("# notes"));
        QVERIFY(!h.capture->capturing);
        QVERIFY(!h.model->isCapturing() && h.model->hasUnsentTranscript());
        QTRY_COMPARE(h.peer.heldCount(), 1);
        h.live->setLines(kLines + QList{line("client", 3000, "said after Stop")});
        QVERIFY(h.peer.answerHeld(HttpPeer::Reply::json(200, noteIn("draft"))));
        QCOMPARE(QCoro::waitFor(std::move(finishing)), QStringLiteral("m-1"));

        QCOMPARE(*h.log, (QStringList{"live.finish", "capture.stop", "live.stop", "PATCH /notes/n-1",
                                      QString::fromUtf8(kComplete), "GET /meetings"}));
        const QByteArray sent = h.request(kComplete)->body;
        QVERIFY(sent.contains("I will call Ann"));
        QVERIFY(!sent.contains("said after Stop"));
    }

    // The file: owner-only, the account's own, present from the Stop until the transcript is
    // sent or discarded; the next start of the same account offers it again, unchanged.
    void theKeptTranscriptOutlivesTheApplication_data()
    {
        QTest::addColumn<bool>("send"); // else discard
        QTest::newRow("sent after the restart") << true;
        QTest::newRow("discarded after the restart") << false;
    }

    void theKeptTranscriptOutlivesTheApplication()
    {
        QFETCH(bool, send);
        AppModelHarness h;
        h.signIn();
        startRecording(h);
        h.once(kComplete, HttpPeer::Reply::close());
        h.once("GET /meetings/m-1/note", HttpPeer::Reply::json(200, noteIn("draft")));
        QCOMPARE(QCoro::waitFor(h.model->stopAndProcess()), std::nullopt);
        QVERIFY(cardShown(*h.model));
        const QByteArray firstTry = h.request(kComplete)->body;
        const QString file = keptFile(h);
        QVERIFY(QFile::exists(file));
        struct stat status {};
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &status), 0);
        QCOMPARE(status.st_mode & 0777, mode_t(0600));
        QVERIFY(!file.contains(QLatin1String("u-1")));

        h.startAgain();
        QVERIFY(!h.model->hasUnsentTranscript());
        h.signIn();
        QVERIFY(cardShown(*h.model));
        QCOMPARE(h.model->uploadFailure(), QString());
        // The refusals and quit texts follow the kept transcript as before; New Meeting shows it.
        QCOMPARE(QCoro::waitFor(h.model->newNote(std::nullopt, {}, std::nullopt)), QStringLiteral("m-1"));
        QCOMPARE(h.model->errorMessage(), AppModel::meetingUnsentText);

        if (send) {
            h.once(kComplete, HttpPeer::Reply::json(200, "{}"));
            h.once("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-1"})));
            QCOMPARE(QCoro::waitFor(h.model->sendTranscriptAgain()), QStringLiteral("m-1"));
            QCOMPARE(h.request(kComplete)->body, firstTry);
            QCOMPARE(h.request(kComplete)->header("Authorization"), QByteArray("Bearer tok-1"));
        } else {
            h.model->discardTranscript();
        }
        QVERIFY(!h.model->hasUnsentTranscript());
        QVERIFY(!QFile::exists(file));
        h.startAgain();
        h.signIn();
        QVERIFY(!h.model->hasUnsentTranscript());
    }

    // The desktop ends the application while it records: the recording stops and its
    // transcript waits on disk, unsent, for the next start.
    void aRunningRecordingIsKeptForExit()
    {
        AppModelHarness h;
        h.signIn();
        startRecording(h);
        QCoro::waitFor(h.model->keepForExit());
        QCOMPARE(*h.log, (QStringList{"live.finish", "capture.stop", "live.stop"}));
        QVERIFY(QFile::exists(keptFile(h)));

        h.startAgain();
        h.signIn();
        QVERIFY(cardShown(*h.model));
        h.once(kComplete, HttpPeer::Reply::json(200, "{}"));
        h.once("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-1"})));
        QCOMPARE(QCoro::waitFor(h.model->sendTranscriptAgain()), QStringLiteral("m-1"));
        QCOMPARE(h.body(kComplete).value("transcript_seed").toArray().size(), kLines.size());
        QCOMPARE(h.body(kComplete).value("transcript_seed").toArray().first().toObject().value("text"),
                 QJsonValue("what & why?"));
        QVERIFY(!QFile::exists(keptFile(h)));
    }

    // A refused token can only be mended by signing in again: the transcript waits for its
    // account through the sign-out, and no other account ever sees it.
    void aSignOutKeepsTheTranscriptForItsAccount()
    {
        AppModelHarness h;
        h.signIn();
        startRecording(h);
        h.once(kComplete, HttpPeer::Reply::json(401, errorReply("token expired")));
        QCOMPARE(QCoro::waitFor(h.model->stopAndProcess()), std::nullopt);
        QVERIFY(cardShown(*h.model));

        h.model->logout();
        QVERIFY(!h.model->hasUnsentTranscript());
        signInAs(h, "u-2");
        QVERIFY(!h.model->hasUnsentTranscript() && !h.model->isRecording());
        QVERIFY(!QFile::exists(keptFile(h, QStringLiteral("u-2"))));
        h.model->logout();

        h.signIn("tok-2");
        QVERIFY(cardShown(*h.model));
        h.once(kComplete, HttpPeer::Reply::json(200, "{}"));
        h.once("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-1"})));
        QCOMPARE(QCoro::waitFor(h.model->sendTranscriptAgain()), QStringLiteral("m-1"));
        QCOMPARE(h.request(kComplete)->header("Authorization"), QByteArray("Bearer tok-2"));
        QVERIFY(!h.model->hasUnsentTranscript());
        QVERIFY(!QFile::exists(keptFile(h)));
    }

    // An upload whose reply never comes, or a kept transcript whose meeting turns out to be
    // processed: the note decides, and a transcript the backend has is neither offered nor
    // sent again.
    void aTranscriptTheBackendHasIsNotOfferedAgain_data()
    {
        QTest::addColumn<QByteArray>("state");
        QTest::addColumn<bool>("arrived");
        QTest::newRow("processing") << QByteArray("processing") << true;
        QTest::newRow("processed") << QByteArray("ready_for_review") << true;
        QTest::newRow("not yet") << QByteArray("draft") << false;
    }

    void aTranscriptTheBackendHasIsNotOfferedAgain()
    {
        QFETCH(QByteArray, state);
        QFETCH(bool, arrived);
        AppModelHarness h;
        h.signIn();
        startRecording(h);
        h.once(kComplete, HttpPeer::Reply::hang());
        h.once("GET /meetings/m-1/note", HttpPeer::Reply::json(200, noteIn(state)));
        h.once("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-1"})));
        auto stop = h.model->stopAndProcess();
        QTRY_COMPARE(h.peer.heldCount(), 1);
        h.clock->advance(APIClient::defaultTimeout);
        QCOMPARE(QCoro::waitFor(std::move(stop)), arrived ? std::optional(QStringLiteral("m-1")) : std::nullopt);
        QCOMPARE(h.model->hasUnsentTranscript(), !arrived);
        QCOMPARE(QFile::exists(keptFile(h)), !arrived);
        QCOMPARE(h.requests().count(QString::fromUtf8(kComplete)), 1);
        if (arrived)
            return;
        QCOMPARE(h.model->uploadFailure(), std::optional(QStringLiteral("Network error: The request timed out.")));

        // The meeting screen's next read of the note finds the backend at work after all.
        h.once("GET /meetings/m-1/note", HttpPeer::Reply::json(200, noteIn("processing")));
        QVERIFY(QCoro::waitFor(h.model->note(QStringLiteral("m-1"))));
        QVERIFY(!h.model->hasUnsentTranscript() && !h.model->isRecording());
        QVERIFY(!QFile::exists(keptFile(h)));
        QCOMPARE(h.requests().count(QString::fromUtf8(kComplete)), 1);
    }
};

QTEST_GUILESS_MAIN(TestAppModelUnsent)
#include "tst_appmodel_unsent.moc"
