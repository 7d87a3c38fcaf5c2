// What becomes of a stopped recording's transcript that has not reached the backend: cut at
// the Stop, kept on disk per account across sign-outs and new starts, sent byte for byte as
// the first upload would have been, and dropped once the backend holds its lines.

#include "FileContents.h"
#include "UnsentScript.h"
#include "app/TranscriptJournal.h"
#include "components/DateText.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

using namespace cobblewick;
using namespace cobblewick::testing;
using namespace std::chrono_literals;

namespace {

QByteArray noteIn(const QByteArray &state)
{
    return R"({"note":{"id":"n-1","meeting_id":"m-1","state":")" + state + R"("}})";
}

const QByteArray kTranscript = "GET /meetings/m-1/transcript";

// An earlier recording's transcript of the same meeting.
const QList<TranscriptSegmentDTO> kEarlierLines{line("coach", 100, "last week's session")};

// What a full disk leaves of s-1 / m-1 / n-1 after its upload left: the running journal,
// of these final lines and captions not final yet, and the leaving mark.
bool writeFullDiskJournal(const UnsentTranscriptStore &store, const QList<TranscriptSegmentDTO> &interim = {},
                          const QList<TranscriptSegmentDTO> &finals = kLines)
{
    QFile journal(store.journalPath(QStringLiteral("u-1"), QStringLiteral("m-1")));
    if (!journal.open(QIODevice::WriteOnly))
        return false;
    journal.write(TranscriptJournal::record("session", encodeJsonObject(UploadSession{"s-1", "m-1", "n-1"})));
    for (const TranscriptSegmentDTO &kept : finals)
        journal.write(TranscriptJournal::record("add", encodeJsonObject(kept)));
    QJsonArray captions;
    for (const TranscriptSegmentDTO &caption : interim)
        captions.append(encodeJsonObject(caption));
    if (!interim.isEmpty())
        journal.write(TranscriptJournal::record("interim", captions));
    journal.close();
    return QFile(store.leavingMarkPath(QStringLiteral("u-1"), QStringLiteral("m-1"))).open(QIODevice::WriteOnly);
}

// The unsent card of m-1 is shown: a stopped recording with a kept upload.
bool cardShown(const AppModel &model)
{
    return model.transcriptInHand() && !model.isRecording() && model.uploadFailure(QStringLiteral("m-1")).has_value();
}

} // namespace

class TestAppModelUnsent : public QObject {
    Q_OBJECT

    static QString keptFile(AppModelHarness &h, const QString &userId = QStringLiteral("u-1"))
    {
        return UnsentTranscriptStore(h.unsentFolder.path()).filePath(userId, QStringLiteral("m-1"));
    }

private slots:
    // A slow notes save does not keep capture running: the recording ends at Stop, quitting
    // no longer speaks of a recording, and lines that came after Stop are not uploaded.
    void stopEndsCaptureBeforeTheNotesAreSaved()
    {
        AppModelHarness h;
        h.signIn();
        startRecording(h);
        h.once("GET /meetings/m-1/note", noteHolding(""));
        h.once("PATCH /notes/n-1", HttpPeer::Reply::hang());
        h.once(kComplete, HttpPeer::Reply::json(200, "{}"));
        h.once("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-1"})));

        auto finishing = h.model->finishSession(QStringLiteral("# notes"));
        QVERIFY(!h.capture->capturing);
        QVERIFY(!h.model->isCapturing() && h.model->transcriptInHand());
        QTRY_COMPARE(h.peer.heldCount(), 1);
        h.live->setLines(kLines + QList{line("client", 3000, "said after Stop")});
        QVERIFY(h.peer.answerHeld(HttpPeer::Reply::json(200, noteIn("draft"))));
        QCOMPARE(QCoro::waitFor(std::move(finishing)), QStringLiteral("m-1"));

        QCOMPARE(*h.log,
                 (QStringList{"live.finish", "capture.stop", "live.stop", "GET /meetings/m-1/note", "PATCH /notes/n-1",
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
        h.once(kTranscript, HttpPeer::Reply::json(200, transcriptOf({})));
        QCOMPARE(QCoro::waitFor(h.model->stopAndProcess()), std::nullopt);
        QVERIFY(cardShown(*h.model));
        // The backend took it and closed: the upload went out once all the same.
        QCOMPARE(h.requests().count(QString::fromUtf8(kComplete)), 1);
        const QByteArray firstTry = h.request(kComplete)->body;
        const QString file = keptFile(h);
        QVERIFY(QFile::exists(file));
        struct stat status {};
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &status), 0);
        QCOMPARE(status.st_mode & 0777, mode_t(0600));
        QVERIFY(!file.contains(QLatin1String("u-1")));

        h.startAgain();
        QVERIFY(!h.model->transcriptInHand());
        // The upload may have arrived: the sign-in asks the backend first, which holds none.
        holdingNothing(h);
        h.signIn("tok-1", {"m-1"});
        QVERIFY(cardShown(*h.model));
        QCOMPARE(h.model->uploadFailure(QStringLiteral("m-1")), QString());
        // The refusals and quit texts follow the kept transcript as before.
        QVERIFY(!QCoro::waitFor(h.model->startExistingSession(QStringLiteral("m-1"), QStringLiteral("n-1"))));
        QCOMPARE(h.model->errorMessage(), AppModel::meetingUnsentText);

        if (send) {
            // Asked once more before it is posted again.
            h.once(kTranscript, HttpPeer::Reply::json(200, transcriptOf({})));
            h.once("GET /meetings/m-1/note", HttpPeer::Reply::json(200, noteIn("draft")));
            h.once(kComplete, HttpPeer::Reply::json(200, "{}"));
            h.once("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-1"})));
            QCOMPARE(QCoro::waitFor(h.model->sendTranscriptAgain(QStringLiteral("m-1"))), QStringLiteral("m-1"));
            QCOMPARE(h.request(kComplete)->body, firstTry);
            QCOMPARE(h.request(kComplete)->header("Authorization"), QByteArray("Bearer tok-1"));
        } else {
            h.model->discardTranscript(QStringLiteral("m-1"));
        }
        QVERIFY(!h.model->transcriptInHand());
        QVERIFY(!QFile::exists(file));
        h.startAgain();
        h.signIn();
        QVERIFY(!h.model->transcriptInHand());
    }

    // The desktop ends the application while it records: the recording stops and its
    // transcript waits on disk, unsent, for the next start.
    void aRunningRecordingIsKeptForExit()
    {
        AppModelHarness h;
        h.signIn();
        startRecording(h);
        QCoro::waitFor(h.model->stopAndKeep());
        QCOMPARE(*h.log, (QStringList{"live.finish", "capture.stop", "live.stop"}));
        QVERIFY(QFile::exists(keptFile(h)));

        h.startAgain();
        h.signIn("tok-1", {"m-1"});
        QVERIFY(cardShown(*h.model));
        holdingNothing(h);
        h.once(kComplete, HttpPeer::Reply::json(200, "{}"));
        h.once("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-1"})));
        QCOMPARE(QCoro::waitFor(h.model->sendTranscriptAgain(QStringLiteral("m-1"))), QStringLiteral("m-1"));
        QCOMPARE(h.body(kComplete).value("transcript_seed").toArray().size(), kLines.size());
        QCOMPARE(h.body(kComplete).value("transcript_seed").toArray().first().toObject().value("text"),
                 QJsonValue("what & why?"));
        QVERIFY(!QFile::exists(keptFile(h)));
    }

    // An upload that could not reach the backend is told, and the card offers it again; once
    // the backend answers, the failure told ends, and the card stays until it is sent.
    void anOutageOfTheUploadIsToldUntilTheBackendAnswers()
    {
        AppModelHarness h;
        h.signIn();
        startRecording(h);
        h.peer.pause();
        QCOMPARE(QCoro::waitFor(h.model->stopAndProcess()), std::nullopt);
        QVERIFY(cardShown(*h.model));
        const std::optional<QString> told = h.model->errorMessage();
        QVERIFY(told && told->startsWith(QLatin1String("Network error")));
        QVERIFY(h.peer.resume());
        h.once("GET /templates", HttpPeer::Reply::json(200, R"({"templates":[]})"));
        QCoro::waitFor(h.model->loadTemplates());
        QCOMPARE(h.model->errorMessage(), std::nullopt);
        QVERIFY(cardShown(*h.model));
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
        QVERIFY(!h.model->transcriptInHand());
        signInAs(h, "u-2");
        QVERIFY(!h.model->transcriptInHand() && !h.model->isRecording());
        QVERIFY(!QFile::exists(keptFile(h, QStringLiteral("u-2"))));
        h.model->logout();

        h.signIn("tok-2", {"m-1"});
        QVERIFY(cardShown(*h.model));
        holdingNothing(h);
        h.once(kComplete, HttpPeer::Reply::json(200, "{}"));
        h.once("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-1"})));
        QCOMPARE(QCoro::waitFor(h.model->sendTranscriptAgain(QStringLiteral("m-1"))), QStringLiteral("m-1"));
        QCOMPARE(h.request(kComplete)->header("Authorization"), QByteArray("Bearer tok-2"));
        QVERIFY(!h.model->transcriptInHand());
        QVERIFY(!QFile::exists(keptFile(h)));
    }

    // An upload whose reply never comes: the backend's stored transcript decides. A meeting
    // recorded again has a processed note and the earlier recording's lines, which are not
    // this upload's, so its transcript is kept, told as another one the backend holds; a
    // later processed note read decides alike.
    void theBackendsTranscriptDecidesArrival_data()
    {
        const QString timedOut = QStringLiteral("Network error: The request timed out.");
        QTest::addColumn<QByteArray>("held");
        QTest::addColumn<bool>("arrived");
        QTest::addColumn<QString>("state");
        QTest::newRow("these lines") << transcriptOf(kLines) << true << QString();
        QTest::newRow("an earlier recording's lines")
            << transcriptOf(kEarlierLines) << false << AppModel::otherTranscriptText(1, 3);
        QTest::newRow("none") << transcriptOf({}) << false << timedOut;
        QTest::newRow("read failed") << QByteArray() << false << timedOut;
    }

    void theBackendsTranscriptDecidesArrival()
    {
        QFETCH(QByteArray, held);
        QFETCH(bool, arrived);
        QFETCH(QString, state);
        AppModelHarness h;
        h.signIn();
        startRecording(h);
        h.once(kComplete, HttpPeer::Reply::hang());
        h.once(kTranscript,
               held.isEmpty() ? HttpPeer::Reply::json(503, errorReply("busy")) : HttpPeer::Reply::json(200, held));
        // Other lines: the note tells whether they are still being processed.
        if (held == transcriptOf(kEarlierLines))
            h.once("GET /meetings/m-1/note", HttpPeer::Reply::json(200, noteIn("ready_for_review")));
        h.once("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-1"})));
        auto stop = h.model->stopAndProcess();
        QTRY_COMPARE(h.peer.heldCount(), 1);
        h.clock->advance(APIClient::defaultTimeout);
        QCOMPARE(QCoro::waitFor(std::move(stop)), arrived ? std::optional(QStringLiteral("m-1")) : std::nullopt);
        QCOMPARE(h.model->transcriptInHand(), !arrived);
        QCOMPARE(QFile::exists(keptFile(h)), !arrived);
        QCOMPARE(h.requests().count(QString::fromUtf8(kComplete)), 1);
        if (arrived)
            return;
        QCOMPARE(h.model->uploadFailure(QStringLiteral("m-1")), state);

        // The meeting screen reads a processed note: only this upload's lines end the card.
        h.once("GET /meetings/m-1/note", HttpPeer::Reply::json(200, noteIn("ready_for_review")));
        h.once(kTranscript, HttpPeer::Reply::json(200, transcriptOf(kEarlierLines)));
        QVERIFY(QCoro::waitFor(h.model->note(QStringLiteral("m-1"))));
        QVERIFY(cardShown(*h.model));
        QVERIFY(QFile::exists(keptFile(h)));
        h.once("GET /meetings/m-1/note", HttpPeer::Reply::json(200, noteIn("processing")));
        h.once(kTranscript, HttpPeer::Reply::json(200, transcriptOf(kLines)));
        QVERIFY(QCoro::waitFor(h.model->note(QStringLiteral("m-1"))));
        QVERIFY(!h.model->transcriptInHand() && !h.model->isRecording());
        QVERIFY(!QFile::exists(keptFile(h)));
        QCOMPARE(h.requests().count(QString::fromUtf8(kComplete)), 1);
    }

    // A refused connection never carried the upload: no "may have arrived" on disk, and a
    // processed note read later leaves the card alone without asking for the transcript.
    void aRefusedUploadWasNotSent()
    {
        AppModelHarness h;
        h.signIn();
        startRecording(h);
        h.peer.pause();
        // A read first finds the idle connection closed (and is sent again, to be refused),
        // so the upload meets the refusal itself.
        QCoro::waitFor(h.model->loadTemplates());
        QCOMPARE(QCoro::waitFor(h.model->stopAndProcess()), std::nullopt);
        QVERIFY(cardShown(*h.model));
        QCOMPARE(h.model->uploadFailure(QStringLiteral("m-1")), std::optional(QStringLiteral("Network error: Connection refused")));
        QFile kept(keptFile(h));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QVERIFY(kept.readAll().contains(R"("may_have_arrived":false)"));

        QVERIFY(h.peer.resume());
        h.once("GET /meetings/m-1/note", HttpPeer::Reply::json(200, noteIn("ready_for_review")));
        QVERIFY(QCoro::waitFor(h.model->note(QStringLiteral("m-1"))));
        QVERIFY(cardShown(*h.model));
        QCOMPARE(h.requests(), QStringList{"GET /meetings/m-1/note"});
    }

    // The upload leaves with "may have arrived" on disk; the application ends before its
    // reply. The next sign-in asks the backend: holding these lines, nothing is offered and
    // the file goes; holding anything else, the card comes back.
    void aRestartAsksTheBackendAfterAnUploadLeft_data()
    {
        QTest::addColumn<QByteArray>("held");
        QTest::addColumn<bool>("offered");
        QTest::newRow("the backend holds it") << transcriptOf(kLines) << false;
        QTest::newRow("it holds an earlier recording's") << transcriptOf(kEarlierLines) << true;
    }

    void aRestartAsksTheBackendAfterAnUploadLeft()
    {
        QFETCH(QByteArray, held);
        QFETCH(bool, offered);
        AppModelHarness h;
        h.signIn();
        startRecording(h);
        h.once(kComplete, HttpPeer::Reply::hang());
        auto stop = h.model->stopAndProcess();
        QTRY_COMPARE(h.peer.heldCount(), 1);

        // The next start finds the file as the ended application left it.
        AppModelHarness next;
        QVERIFY(QFile::copy(keptFile(h), keptFile(next)));
        next.once(kTranscript, HttpPeer::Reply::json(200, held));
        next.signIn("tok-1", {"m-1"});
        QCOMPARE(next.model->transcriptInHand(), offered);
        QCOMPARE(QFile::exists(keptFile(next)), offered);
        if (offered)
            QVERIFY(cardShown(*next.model));

        h.once("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-1"})));
        QVERIFY(h.peer.answerHeld(HttpPeer::Reply::json(200, "{}")));
        QCOMPARE(QCoro::waitFor(std::move(stop)), QStringLiteral("m-1"));
    }

    // A Quit on a frozen disk sent the transcript while the Stop's write of it was stuck; the
    // process ended, and the write landed at the thaw, after nothing more could remove it: a
    // file that says the upload never left. The next sign-in asks the backend all the same:
    // holding these lines, nothing is offered and the file goes; holding none, the card comes
    // back; not answering, the card says the backend could not be asked.
    void aRestartAsksTheBackendOfAFileWrittenLate_data()
    {
        QTest::addColumn<int>("status"); // of the backend's transcript
        QTest::addColumn<QByteArray>("held");
        QTest::addColumn<std::optional<QString>>("failure"); // told on the card; none: no card
        QTest::newRow("the backend holds it") << 200 << transcriptOf(kLines) << std::optional<QString>();
        QTest::newRow("it holds none") << 200 << transcriptOf({}) << std::optional(QString());
        QTest::newRow("it does not answer") << 503 << errorReply("busy") << std::optional(AppModel::uncheckedText);
    }

    void aRestartAsksTheBackendOfAFileWrittenLate()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, held);
        QFETCH(std::optional<QString>, failure);
        AppModelHarness h;
        const UnsentTranscriptStore store(h.unsentFolder.path());
        QVERIFY(QDir().mkpath(h.unsentFolder.path()));
        QCOMPARE(store.save(QStringLiteral("u-1"), {UploadSession{"s-1", "m-1", "n-1"}, kLines, false}), std::nullopt);
        h.once(kTranscript, HttpPeer::Reply::json(status, held));
        h.once("GET /meetings/m-1/note", HttpPeer::Reply::json(200, noteIn("draft")));
        h.signIn("tok-1", {"m-1"});
        QCOMPARE(h.model->uploadFailure(QStringLiteral("m-1")), failure);
        QCOMPARE(QFile::exists(keptFile(h)), failure.has_value());
        QCOMPARE(h.requests().count(QString::fromUtf8(kComplete)), 0);
    }

    // A server error may come from a gateway after the backend took the upload: like a
    // dropped reply it leaves "may have arrived" set, which a refusal of the request itself
    // clears. Either way the next send asks the backend's transcript before it posts.
    void aServerErrorIsCheckedBeforeAnyResend_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("mayHaveArrived");
        QTest::newRow("502") << 502 << true;
        QTest::newRow("503") << 503 << true;
        QTest::newRow("504") << 504 << true;
        QTest::newRow("403") << 403 << false;
    }

    void aServerErrorIsCheckedBeforeAnyResend()
    {
        QFETCH(int, status);
        QFETCH(bool, mayHaveArrived);
        AppModelHarness h;
        h.signIn();
        startRecording(h);
        h.once(kComplete, HttpPeer::Reply::json(status, errorReply("upstream")));
        if (mayHaveArrived) {
            h.once(kTranscript, HttpPeer::Reply::json(200, transcriptOf({})));
            h.once("GET /meetings/m-1/note", HttpPeer::Reply::json(200, noteIn("draft")));
        }
        QCOMPARE(QCoro::waitFor(h.model->stopAndProcess()), std::nullopt);
        QVERIFY(cardShown(*h.model));
        QFile kept(keptFile(h));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll().contains(R"("may_have_arrived":true)"), mayHaveArrived);

        // The backend took it after all: it is found, not posted again.
        h.peer.takeRequests();
        h.once(kTranscript, HttpPeer::Reply::json(200, transcriptOf(kLines)));
        h.once("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-1"})));
        QCOMPARE(QCoro::waitFor(h.model->sendTranscriptAgain(QStringLiteral("m-1"))), QStringLiteral("m-1"));
        QVERIFY(h.requests().contains(QString::fromUtf8(kTranscript)));
        QCOMPARE(h.requests().count(QString::fromUtf8(kComplete)), 0);
        QVERIFY(!h.model->transcriptInHand());
        QVERIFY(!QFile::exists(keptFile(h)));
    }

    // An upload refused outright did not arrive, but by the next send the backend may hold
    // this transcript (a try from elsewhere got through) or another one: every send after the
    // first reads the backend's transcript before it posts, in the same run and after a
    // restart. Another transcript is replaced only at the coach's choice.
    void everySendAfterTheFirstReadsTheBackendFirst_data()
    {
        QTest::addColumn<bool>("restart");
        QTest::addColumn<QByteArray>("held");
        for (bool restart : {false, true}) {
            const char *when = restart ? "after a restart" : "in the same run";
            QTest::addRow("this transcript, %s", when) << restart << transcriptOf(kLines);
            QTest::addRow("another transcript, %s", when) << restart << transcriptOf(kEarlierLines);
            QTest::addRow("none, %s", when) << restart << transcriptOf({});
        }
    }

    void everySendAfterTheFirstReadsTheBackendFirst()
    {
        QFETCH(bool, restart);
        QFETCH(QByteArray, held);
        AppModelHarness h;
        h.signIn();
        startRecording(h);
        h.once(kComplete, HttpPeer::Reply::json(403, errorReply("refused")));
        QCOMPARE(QCoro::waitFor(h.model->stopAndProcess()), std::nullopt);
        QVERIFY(cardShown(*h.model));
        if (restart) {
            h.startAgain();
            h.signIn("tok-1", {"m-1"});
            QVERIFY(cardShown(*h.model));
        }
        h.peer.takeRequests();
        const bool arrived = held == transcriptOf(kLines);
        const bool other = held == transcriptOf(kEarlierLines);
        h.once(kTranscript, HttpPeer::Reply::json(200, held));
        if (!arrived)
            h.once("GET /meetings/m-1/note", HttpPeer::Reply::json(200, noteIn("draft")));
        if (!arrived && !other)
            h.once(kComplete, HttpPeer::Reply::json(200, "{}"));
        h.once("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-1"})));
        QCOMPARE(QCoro::waitFor(h.model->sendTranscriptAgain(QStringLiteral("m-1"))),
                 other ? std::nullopt : std::optional(QStringLiteral("m-1")));
        QCOMPARE(h.requests().value(0), QString::fromUtf8(kTranscript));
        QCOMPARE(h.requests().count(QString::fromUtf8(kComplete)), arrived || other ? 0 : 1);
        QCOMPARE(h.model->transcriptInHand(), other);
        QCOMPARE(QFile::exists(keptFile(h)), other);
        if (!other)
            return;
        QVERIFY(h.model->backendHoldsOther(QStringLiteral("m-1")));
        QCOMPARE(h.model->uploadFailure(QStringLiteral("m-1")), AppModel::otherTranscriptText(1, 3));
        h.once(kTranscript, HttpPeer::Reply::json(200, held));
        h.once("GET /meetings/m-1/note", HttpPeer::Reply::json(200, noteIn("ready_for_review")));
        h.once(kComplete, HttpPeer::Reply::json(200, "{}"));
        QCOMPARE(QCoro::waitFor(h.model->sendTranscriptAgain(QStringLiteral("m-1"), true)), QStringLiteral("m-1"));
        QCOMPARE(h.requests().count(QString::fromUtf8(kComplete)), 1);
        QVERIFY(!h.model->transcriptInHand());
    }

    // The upload's reply is lost while the backend processes it: its transcript is not
    // there yet, so neither "arrived" nor "not arrived" can be said. Nothing is sent again,
    // in this run or after a restart, until the backend's transcript tells; then the alert
    // of the lost reply is withdrawn.
    void anUploadBeingProcessedIsNotSentTwice_data()
    {
        QTest::addColumn<bool>("restart");
        QTest::newRow("in the same run") << false;
        QTest::newRow("after a restart") << true;
    }

    void anUploadBeingProcessedIsNotSentTwice()
    {
        QFETCH(bool, restart);
        AppModelHarness h;
        h.signIn();
        startRecording(h);
        h.once(kComplete, HttpPeer::Reply::hang());
        h.once(kTranscript, HttpPeer::Reply::json(200, transcriptOf({})));
        h.once("GET /meetings/m-1/note", HttpPeer::Reply::json(200, noteIn("processing")));
        auto stop = h.model->stopAndProcess();
        QTRY_COMPARE(h.peer.heldCount(), 1);
        h.clock->advance(APIClient::defaultTimeout);
        QCOMPARE(QCoro::waitFor(std::move(stop)), std::nullopt);
        const QString lostReply = QStringLiteral("Network error: The request timed out.");
        QCOMPARE(h.model->errorMessage(), lostReply);
        if (restart) {
            h.startAgain();
            h.once(kTranscript, HttpPeer::Reply::json(200, transcriptOf({})));
            h.once("GET /meetings/m-1/note", HttpPeer::Reply::json(200, noteIn("processing")));
            h.signIn("tok-1", {"m-1"});
        }
        QVERIFY(cardShown(*h.model));
        QVERIFY(h.model->checkingArrival(QStringLiteral("m-1")));
        QCOMPARE(h.model->uploadFailure(QStringLiteral("m-1")), AppModel::checkingArrivalText);
        h.peer.takeRequests();
        QCOMPARE(QCoro::waitFor(h.model->sendTranscriptAgain(QStringLiteral("m-1"))), std::nullopt);
        QCOMPARE(h.requests(), QStringList());

        // Still processing at the next look; then its transcript is this upload's.
        h.once(kTranscript, HttpPeer::Reply::json(200, transcriptOf({})));
        h.once("GET /meetings/m-1/note", HttpPeer::Reply::json(200, noteIn("processing")));
        QSignalSpy checkedAgain(h.model.get(), &AppModel::uploadFailureChanged);
        h.clock->advance(AppModel::arrivalRecheck);
        QTRY_VERIFY(!checkedAgain.isEmpty());
        QCOMPARE(h.requests().count("GET /meetings/m-1/note"), 1);
        QVERIFY(h.model->checkingArrival(QStringLiteral("m-1")));
        h.once(kTranscript, HttpPeer::Reply::json(200, transcriptOf(kLines)));
        h.clock->advance(AppModel::arrivalRecheck);
        QTRY_VERIFY(!h.model->transcriptInHand());
        QVERIFY(!QFile::exists(keptFile(h)));
        QCOMPARE(h.requests().count(QString::fromUtf8(kComplete)), 0);
        if (!restart)
            QCOMPARE(h.model->errorMessage(), std::nullopt);
    }

    // Processing ended on another transcript: the note read by the meeting screen ends the
    // check, and Send Again posts once more.
    void aProcessedNoteOfAnotherTranscriptEndsTheCheck()
    {
        AppModelHarness h;
        h.signIn();
        startRecording(h);
        h.once(kComplete, HttpPeer::Reply::json(504, errorReply("gateway timeout")));
        h.once(kTranscript, HttpPeer::Reply::json(200, transcriptOf(kEarlierLines)));
        h.once("GET /meetings/m-1/note", HttpPeer::Reply::json(200, noteIn("processing")));
        QCOMPARE(QCoro::waitFor(h.model->stopAndProcess()), std::nullopt);
        QVERIFY(h.model->checkingArrival(QStringLiteral("m-1")));

        h.once("GET /meetings/m-1/note", HttpPeer::Reply::json(200, noteIn("ready_for_review")));
        h.once(kTranscript, HttpPeer::Reply::json(200, transcriptOf(kEarlierLines)));
        h.once("GET /meetings/m-1/note", HttpPeer::Reply::json(200, noteIn("ready_for_review")));
        QVERIFY(QCoro::waitFor(h.model->note(QStringLiteral("m-1"))));
        QVERIFY(!h.model->checkingArrival(QStringLiteral("m-1")));
        QVERIFY(cardShown(*h.model));

        // The backend holds the earlier transcript: Send Again replaces it only at the coach's
        // choice.
        QVERIFY(h.model->backendHoldsOther(QStringLiteral("m-1")));
        QCOMPARE(h.model->uploadFailure(QStringLiteral("m-1")), AppModel::otherTranscriptText(1, 3));
        h.once(kTranscript, HttpPeer::Reply::json(200, transcriptOf(kEarlierLines)));
        h.once("GET /meetings/m-1/note", HttpPeer::Reply::json(200, noteIn("ready_for_review")));
        QCOMPARE(QCoro::waitFor(h.model->sendTranscriptAgain(QStringLiteral("m-1"))), std::nullopt);
        QCOMPARE(h.requests().count(QString::fromUtf8(kComplete)), 1);
        QVERIFY(cardShown(*h.model));

        h.once(kTranscript, HttpPeer::Reply::json(200, transcriptOf(kEarlierLines)));
        h.once("GET /meetings/m-1/note", HttpPeer::Reply::json(200, noteIn("ready_for_review")));
        h.once(kComplete, HttpPeer::Reply::json(200, "{}"));
        h.once("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-1"})));
        QCOMPARE(QCoro::waitFor(h.model->sendTranscriptAgain(QStringLiteral("m-1"), true)), QStringLiteral("m-1"));
        QCOMPARE(h.requests().count(QString::fromUtf8(kComplete)), 2);
    }

    // The backend will never take it (its meeting or upload session is gone, or it is
    // invalid): its lines go to a readable file the coach is told of, a second one never
    // overwrites the first, and nothing waits or blocks a new recording any more.
    void aTranscriptRefusedForGoodIsSetAside_data()
    {
        QTest::addColumn<int>("status");
        for (int status : {400, 404, 410, 422})
            QTest::addRow("%d", status) << status;
    }

    void aTranscriptRefusedForGoodIsSetAside()
    {
        QFETCH(int, status);
        AppModelHarness h;
        h.signIn();
        QStringList told;
        for (const char *why : {"gone", "gone again"}) {
            startRecording(h);
            h.once(kComplete, HttpPeer::Reply::json(status, errorReply(why)));
            QCOMPARE(QCoro::waitFor(h.model->stopAndProcess()), std::nullopt);
            QVERIFY(!h.model->transcriptInHand() && !h.model->isRecording());
            QVERIFY(!QFile::exists(keptFile(h)));
            QVERIFY(h.model->errorMessage());
            told << *h.model->errorMessage();
            QCOMPARE(h.requests().count(QString::fromUtf8(kComplete)), 1);
        }
        const QStringList files =
            QDir(h.unsentFolder.path()).entryList({QStringLiteral("refused-transcript-*.txt")}, QDir::Files);
        QCOMPARE(files.size(), 2);
        for (int i = 0; i < 2; ++i) {
            // Each told of its own file; the second still names the first's, not dismissed yet.
            const auto named = std::find_if(files.cbegin(), files.cend(), [&](const QString &name) {
                return told.at(i).contains(name) && (i == 0 || !told.at(0).contains(name));
            });
            QVERIFY2(named != files.cend() && told.at(i).contains(h.unsentFolder.path()), qPrintable(told.at(i)));
            QCOMPARE(told.at(1 - i).contains(*named), i == 0);
            QFile file(h.unsentFolder.filePath(*named));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
            const QString text = QString::fromUtf8(file.readAll());
            QVERIFY(text.contains(i == 0 ? QStringLiteral(": gone\n") : QStringLiteral(": gone again\n")));
            QVERIFY(text.contains(QStringLiteral("[00:00:00] Coach: what & why?\n")));
            QVERIFY(text.contains(QStringLiteral("[00:00:00] Client: I will call Ann\n")));
            QVERIFY(text.contains(QStringLiteral("[00:00:02] Coach: noted \"weekly\"\n")));
        }

        // Nothing is offered after a restart, and another meeting records at once.
        h.startAgain();
        h.signIn();
        QVERIFY(!h.model->transcriptInHand());
        h.once("POST /audio/upload-session", HttpPeer::Reply::json(200, uploadSessionReply("s-2", "m-2", "n-2")));
        QCOMPARE(QCoro::waitFor(h.model->newNote(std::nullopt, {}, std::nullopt)), QStringLiteral("m-2"));
    }

    // The process ended after a kept transcript was set aside and before its kept file went
    // (a kill while another meeting records, the writer behind): the next run finds it again
    // with its meeting still gone, and points to the file set aside before, written once.
    void aTranscriptIsSetAsideOnce()
    {
        AppModelHarness h;
        const UnsentTranscriptStore store(h.unsentFolder.path());
        QVERIFY(QDir().mkpath(h.unsentFolder.path()));
        QCOMPARE(store.save(QStringLiteral("u-1"), {UploadSession{"s-1", "m-1", "n-1"}, kLines, false}), std::nullopt);
        const QByteArray kept = contents(keptFile(h));
        QStringList told;
        for (int run = 0; run < 2; ++run) {
            if (run > 0) {
                QFile left(keptFile(h));
                QVERIFY(left.open(QIODevice::WriteOnly) && left.write(kept) == kept.size());
                left.close();
                h.startAgain();
            }
            holdingNothing(h);
            h.signIn("tok-1", {});
            QVERIFY(!h.model->transcriptInHand());
            QVERIFY(!QFile::exists(keptFile(h)));
            told << h.model->errorMessage().value_or(QString());
        }
        const QStringList files =
            QDir(h.unsentFolder.path()).entryList({QStringLiteral("refused-transcript-*.txt")}, QDir::Files);
        QCOMPARE(files.size(), 1);
        for (const QString &each : std::as_const(told))
            QVERIFY2(each.contains(files.first()), qPrintable(each));
    }

    // A transcript kept by an earlier run carries its meeting as the backend described it
    // when the recording began: it is named by it, shown on its page, and sent only into
    // that meeting. The sign-in's list of meetings tells: one whose meeting is gone, or whose
    // id the backend now gives another meeting, is set aside then and told so once, never
    // offered to be sent or discarded, and never blocks a recording of the meeting now there.
    void aKeptTranscriptIsSentOnlyIntoItsOwnMeeting_data()
    {
        QTest::addColumn<QByteArray>("listed");
        QTest::addColumn<QString>("title"); // as offered; empty: set aside
        const QByteArray recorded = R"("title":"Renamed","created_at":"2026-12-14T09:00:00.000Z")";
        QTest::newRow("its meeting") << meetingJson("m-1", recorded) << QStringLiteral("Renamed");
        QTest::newRow("its meeting, times written otherwise")
            << meetingJson("m-1", R"("created_at":"2026-12-14T10:00:00+01:00")")
            << QStringLiteral("First session with Sam");
        QTest::newRow("gone") << meetingJson("m-2") << QString();
        QTest::newRow("its id given to another meeting")
            << meetingJson("m-1", R"("title":"Daniel","created_at":"2026-12-15T08:00:00Z")") << QString();
    }

    void aKeptTranscriptIsSentOnlyIntoItsOwnMeeting()
    {
        QFETCH(QByteArray, listed);
        QFETCH(QString, title);
        const QByteArray complete = "POST /audio/upload-session/m-1/complete";
        const QByteArray started = R"({"meeting":)"
            + meetingJson("m-1", R"("title":"First session with Sam","created_at":"2026-12-14T09:00:00Z")") + "}";
        AppModelHarness h;
        h.signIn();
        h.once("POST /meetings/m-1/start-recording", HttpPeer::Reply::json(200, started));
        h.once("POST /transcription/deepgram-token", HttpPeer::Reply::json(200, R"({"token":"dg-1"})"));
        h.once("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-1"})));
        QVERIFY(QCoro::waitFor(h.model->startExistingSession(QStringLiteral("m-1"), QStringLiteral("n-1"))));
        h.live->setLines(kLines);
        QCoro::waitFor(h.model->stopAndKeep());

        h.startAgain();
        h.once(kLogin, HttpPeer::Reply::json(200, authReply("tok-1")));
        h.once("GET /clients", HttpPeer::Reply::json(200, R"({"clients":[]})"));
        h.once("GET /meetings", HttpPeer::Reply::json(200, R"({"meetings":[)" + listed + "]}"));
        h.once("GET /templates", HttpPeer::Reply::json(200, R"({"templates":[]})"));
        QCoro::waitFor(h.model->login(QStringLiteral("coach@example.com"), QStringLiteral("pw")));
        const QStringList files =
            QDir(h.unsentFolder.path()).entryList({QStringLiteral("refused-transcript-*.txt")}, QDir::Files);
        if (!title.isEmpty()) {
            QCOMPARE(h.model->keptTranscriptTitle(QStringLiteral("m-1")), title);
            QCOMPARE(h.model->keptTranscript(QStringLiteral("m-1")).size(), kLines.size());
            QVERIFY(files.isEmpty());
            holdingNothing(h);
            h.once(complete, HttpPeer::Reply::json(200, "{}"));
            h.once("GET /meetings", HttpPeer::Reply::json(200, R"({"meetings":[)" + listed + "]}"));
            QCOMPARE(QCoro::waitFor(h.model->sendTranscriptAgain(QStringLiteral("m-1"))), QStringLiteral("m-1"));
            QCOMPARE(h.requests().count(QString::fromUtf8(complete)), 1);
            QVERIFY(!h.model->transcriptInHand());
            QVERIFY(
                !UnsentTranscriptStore(h.unsentFolder.path()).keepsAny(QStringLiteral("u-1"), QStringLiteral("m-1")));
            return;
        }
        QVERIFY(!h.model->transcriptInHand() && !h.model->isRecording());
        QVERIFY(!UnsentTranscriptStore(h.unsentFolder.path()).keepsAny(QStringLiteral("u-1"), QStringLiteral("m-1")));
        QCOMPARE(files.size(), 1);
        const QString told = h.model->errorMessage().value_or(QString());
        QVERIFY2(told.contains(files.constFirst())
                     && told.contains(QStringLiteral("\u201CFirst session with Sam\u201D"))
                     && told.contains(QStringLiteral("no longer on the server"))
                     && !told.contains(QStringLiteral("refused the transcript")),
                 qPrintable(told));
        QFile file(h.unsentFolder.filePath(files.constFirst()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("Client: I will call Ann"));

        // Told once: the next list says nothing more; and the meeting now under its id records.
        h.model->setErrorMessage(std::nullopt);
        h.once("GET /meetings", HttpPeer::Reply::json(200, R"({"meetings":[)" + listed + "]}"));
        QCoro::waitFor(h.model->loadMeetings());
        QCOMPARE(h.model->errorMessage(), std::nullopt);
        h.once("POST /meetings/m-1/start-recording", HttpPeer::Reply::json(200, R"({"meeting":{"id":"m-1"}})"));
        h.once("POST /transcription/deepgram-token", HttpPeer::Reply::json(200, R"({"token":"dg-2"})"));
        h.once("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-1"})));
        QVERIFY(QCoro::waitFor(h.model->startExistingSession(QStringLiteral("m-1"), QStringLiteral("n-1"))));
        QCOMPARE(h.requests().count(QString::fromUtf8(complete)), 0);
    }

    // Two kept transcripts of one title are told apart by the day and time each was
    // recorded, which their files keep: in what the banners show, and in the notice of one
    // whose meeting turned out gone.
    void keptTranscriptsOfOneTitleAreToldApart()
    {
        QDateTime now(QDate(2026, 12, 14), QTime(9, 0), QTimeZone::utc());
        DateText::setContext(DateContext{QTimeZone::utc(), QLocale(QStringLiteral("en_US")), [&now] { return now; }});
        const auto resetDates = qScopeGuard([] { DateText::resetContext(); });
        AppModelHarness h;
        h.signIn();
        startRecording(h);
        QCoro::waitFor(h.model->stopAndKeep());
        now = now.addSecs(90 * 60);
        h.once("POST /audio/upload-session", HttpPeer::Reply::json(200, uploadSessionReply("s-2", "m-2", "n-2")));
        h.once("POST /transcription/deepgram-token", HttpPeer::Reply::json(200, R"({"token":"dg-2"})"));
        QCOMPARE(QCoro::waitFor(h.model->newNote(std::nullopt, {}, std::nullopt)), QStringLiteral("m-2"));
        h.live->setLines({line("client", 100, "second")});
        QCoro::waitFor(h.model->stopAndKeep());

        h.startAgain();
        h.signIn("tok-1", {"m-2"});
        const QString first = QStringLiteral("\u201CNew note\u201D (\u2068Today\u2069, \u20689:00\u202FAM\u2069)");
        QCOMPARE(h.model->keptTranscriptName(QStringLiteral("m-2")),
                 QStringLiteral("\u201CNew note\u201D (\u2068Today\u2069, \u206810:30\u202FAM\u2069)"));
        QVERIFY(!h.model->keptTranscriptName(QStringLiteral("m-1")));
        QVERIFY2(h.model->errorMessage() && h.model->errorMessage()->startsWith("The meeting " + first),
                 qPrintable(h.model->errorMessage().value_or(QString())));
    }

    // The disk filled up during the recording: its journal ends with a caption not final yet,
    // after three final lines or none, and the upload's reply was lost. The backend stored
    // every line, the caption's final line over its time, whatever words that took: the kept
    // copy arrived, and nothing is offered after a restart. A caption no stored line of its
    // speaker covers, or one whose recording has no final line stored, leaves it offered, to
    // replace only the other lines at the coach's choice.
    void aCaptionNotFinalYetArrivedWithItsFinalLine_data()
    {
        QTest::addColumn<bool>("finals"); // the journal holds kLines before the caption
        QTest::addColumn<QString>("speaker"); // of the line stored over the caption's time
        QTest::addColumn<qint64>("startMs"); // of that line
        QTest::addColumn<QString>("finalText");
        QTest::addColumn<qsizetype>("others"); // stored lines of no kept line; 0: it arrived
        const QString holds = QStringLiteral("And then we planned the next steps.");
        const QString changed = QStringLiteral("Nothing more to add.");
        QTest::newRow("the final line holds the caption") << true << "client" << 3100ll << holds << qsizetype(0);
        QTest::newRow("the final line took other words") << true << "client" << 3100ll << changed << qsizetype(0);
        // Nothing final of this recording is stored: the line may be another device's.
        QTest::newRow("the caption alone, its words changed") << false << "client" << 3000ll << changed << qsizetype(6);
        QTest::newRow("no stored line over its time") << true << "client" << 5000ll << holds << qsizetype(3);
        QTest::newRow("the other speaker over its time") << true << "coach" << 3100ll << holds << qsizetype(3);
    }

    void aCaptionNotFinalYetArrivedWithItsFinalLine()
    {
        QFETCH(bool, finals);
        QFETCH(QString, speaker);
        QFETCH(qint64, startMs);
        QFETCH(QString, finalText);
        QFETCH(qsizetype, others);
        const TranscriptSegmentDTO caption = line("client", 3100, "and then we planned");
        const QList<TranscriptSegmentDTO> stored =
            kLines + QList{line(speaker, startMs, finalText), line("coach", 4000, "good"), line("client", 4800, "bye")};
        AppModelHarness h;
        const UnsentTranscriptStore store(h.unsentFolder.path());
        QVERIFY(writeFullDiskJournal(store, {caption}, finals ? kLines : QList<TranscriptSegmentDTO>()));

        h.once(kTranscript, HttpPeer::Reply::json(200, transcriptOf(stored)));
        if (others > 0)
            h.once("GET /meetings/m-1/note", HttpPeer::Reply::json(200, noteIn("ready_for_review")));
        h.signIn("tok-1", {"m-1"});
        QCOMPARE(h.model->transcriptInHand(), others > 0);
        QCOMPARE(store.keepsAny(QStringLiteral("u-1"), QStringLiteral("m-1")), others > 0);
        QCOMPARE(h.requests().count(QString::fromUtf8(kComplete)), 0);
        if (others > 0)
            QCOMPARE(h.model->uploadFailure(QStringLiteral("m-1")),
                     AppModel::otherTranscriptText(others, finals ? 4 : 1));
    }

    // The backend holds one line of the kept recording beside another transcript's line: the
    // coach is told of the one line a Replace removes, and a Replace sends the stored line of
    // this recording with every kept one, never fewer. Should the backend hold more of
    // another transcript by the Replace than the coach was told, nothing is sent and the
    // coach is told the new count.
    void aReplaceRemovesOnlyTheLinesItTold_data()
    {
        QTest::addColumn<bool>("grown"); // another line stored between the offer and the Replace
        QTest::newRow("as told") << false;
        QTest::newRow("grown since") << true;
    }

    void aReplaceRemovesOnlyTheLinesItTold()
    {
        QFETCH(bool, grown);
        const TranscriptSegmentDTO caption = line("client", 3100, "and then we planned");
        const TranscriptSegmentDTO other = line("coach", 5000, "said on the other device");
        const QList<TranscriptSegmentDTO> stored{kLines.at(0), other};
        AppModelHarness h;
        const UnsentTranscriptStore store(h.unsentFolder.path());
        QVERIFY(writeFullDiskJournal(store, {caption}));
        h.once(kTranscript, HttpPeer::Reply::json(200, transcriptOf(stored)));
        h.once("GET /meetings/m-1/note", HttpPeer::Reply::json(200, noteIn("ready_for_review")));
        h.signIn("tok-1", {"m-1"});
        QCOMPARE(h.model->uploadFailure(QStringLiteral("m-1")), AppModel::otherTranscriptText(1, 4));
        QCOMPARE(h.model->otherTranscriptLines(QStringLiteral("m-1")), 1);

        const QList<TranscriptSegmentDTO> atReplace =
            grown ? stored + QList{line("client", 6000, "and more of it")} : stored;
        h.once(kTranscript, HttpPeer::Reply::json(200, transcriptOf(atReplace)));
        h.once("GET /meetings/m-1/note", HttpPeer::Reply::json(200, noteIn("ready_for_review")));
        h.once(kComplete, HttpPeer::Reply::json(200, "{}"));
        h.on("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-1"})));
        QCOMPARE(QCoro::waitFor(h.model->sendTranscriptAgain(QStringLiteral("m-1"), true)),
                 grown ? std::nullopt : std::optional(QStringLiteral("m-1")));
        if (grown) {
            QCOMPARE(h.requests().count(QString::fromUtf8(kComplete)), 0);
            QCOMPARE(h.model->uploadFailure(QStringLiteral("m-1")), AppModel::otherTranscriptText(2, 4));
            return;
        }
        const QJsonArray sent = h.body(kComplete).value("transcript_seed").toArray();
        QStringList texts;
        for (const QJsonValue &each : sent)
            texts << each.toObject().value("text").toString();
        QCOMPARE(texts, (QStringList{"what & why?", "I will call Ann", "noted \"weekly\"", "and then we planned"}));
    }

    // The copy kept on this computer is shorter than what the backend stored (the disk
    // filled up during the recording and only the leaving mark could be written before the
    // upload's reply was lost): the backend's lines include every kept line, so the upload
    // arrived and nothing is posted over them, in the same run or after a restart.
    void aShorterKeptCopyIsNotSentOverTheStoredLines_data()
    {
        QTest::addColumn<bool>("restart");
        QTest::newRow("in the same run") << false;
        QTest::newRow("after a restart") << true;
    }

    void aShorterKeptCopyIsNotSentOverTheStoredLines()
    {
        QFETCH(bool, restart);
        const QByteArray stored =
            transcriptOf(kLines + QList{line("client", 3100, "and Bob"), line("coach", 3900, "good")});
        AppModelHarness h;
        h.signIn();
        startRecording(h);
        h.once(kComplete, HttpPeer::Reply::hang());
        h.once(kTranscript, HttpPeer::Reply::json(200, stored));
        h.once("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-1"})));
        auto stop = h.model->stopAndProcess();
        QTRY_COMPARE(h.peer.heldCount(), 1);
        if (restart) {
            // Only the running journal and the leaving mark are on disk, as a full disk left them.
            AppModelHarness next;
            const UnsentTranscriptStore nextStore(next.unsentFolder.path());
            QVERIFY(writeFullDiskJournal(nextStore));
            next.once(kTranscript, HttpPeer::Reply::json(200, stored));
            next.signIn();
            QVERIFY(!next.model->transcriptInHand());
            QVERIFY(!nextStore.keepsAny(QStringLiteral("u-1"), QStringLiteral("m-1")));
            QCOMPARE(next.requests().count(QString::fromUtf8(kComplete)), 0);
            QVERIFY(h.peer.answerHeld(HttpPeer::Reply::json(200, "{}")));
            QCOMPARE(QCoro::waitFor(std::move(stop)), QStringLiteral("m-1"));
            return;
        }
        h.clock->advance(APIClient::defaultTimeout);
        QCOMPARE(QCoro::waitFor(std::move(stop)), QStringLiteral("m-1"));
        QVERIFY(!h.model->transcriptInHand());
        QVERIFY(!QFile::exists(keptFile(h)));
        QCOMPARE(h.requests().count(QString::fromUtf8(kComplete)), 1);
    }

    // The recordings of an existing meeting share their upload session's id, which is the
    // meeting's: one sent, or set aside, hides nothing of a later one whose upload is held
    // back for now. After a sign-out and in, the later one is offered, and a third recording
    // of the meeting waits for it rather than writing over its file.
    void aSentRecordingHidesNoLaterOneOfItsMeeting_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("sent") << 200;
        QTest::newRow("set aside") << 422;
    }

    void aSentRecordingHidesNoLaterOneOfItsMeeting()
    {
        QFETCH(int, status);
        const QByteArray complete = "POST /audio/upload-session/m-1/complete";
        AppModelHarness h;
        h.signIn();
        const auto record = [&h](const QList<TranscriptSegmentDTO> &lines) {
            h.once("POST /meetings/m-1/start-recording", HttpPeer::Reply::json(200, R"({"meeting":{"id":"m-1"}})"));
            h.once("POST /transcription/deepgram-token", HttpPeer::Reply::json(200, R"({"token":"dg-1"})"));
            h.on("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-1"})));
            h.on(kTranscript, HttpPeer::Reply::json(200, transcriptOf({})));
            const bool started =
                QCoro::waitFor(h.model->startExistingSession(QStringLiteral("m-1"), QStringLiteral("n-1")));
            h.live->setLines(lines);
            return started;
        };
        QVERIFY(record(kEarlierLines));
        h.once(complete, HttpPeer::Reply::json(status, status == 200 ? QByteArray("{}") : errorReply("invalid")));
        QCoro::waitFor(h.model->stopAndProcess());
        QVERIFY(!h.model->transcriptInHand());

        QVERIFY(record(kLines));
        h.once(complete, HttpPeer::Reply::json(429, errorReply("slow down")));
        QCOMPARE(QCoro::waitFor(h.model->stopAndProcess()), std::nullopt);
        QVERIFY(cardShown(*h.model));
        const QByteArray second = contents(keptFile(h));
        QVERIFY(second.contains("I will call Ann"));

        h.model->logout();
        h.signIn("tok-1", {"m-1"});
        QVERIFY(cardShown(*h.model));
        QCOMPARE(h.model->keptTranscript(QStringLiteral("m-1")).size(), kLines.size());
        QVERIFY(!record(kEarlierLines));
        // Below the set-aside notice of the first recording, which stays until dismissed.
        QVERIFY(h.model->errorMessage()->endsWith(AppModel::meetingUnsentText));
        QCOMPARE(contents(keptFile(h)), second);
    }

    // A meeting recorded again: its first upload reads the backend's transcript first and
    // replaces only the one the meeting held when the recording began. One stored since (the
    // meeting recorded in a second window or on another device meanwhile) is another
    // transcript, replaced only at the coach's choice; a read that fails sends nothing. So is
    // any transcript stored when the read at the start failed, or had not answered by the
    // Stop: nothing tells it is the one this recording was to replace.
    void aMeetingRecordedAgainReplacesOnlyWhatItHeldAtItsStart_data()
    {
        QTest::addColumn<QString>("startRead"); // read, failed, or late (answered after the Stop)
        QTest::addColumn<QByteArray>("atStop");
        QTest::addColumn<bool>("sent");
        QTest::newRow("the one at the start") << "read" << transcriptOf(kEarlierLines) << true;
        QTest::newRow("another stored since")
            << "read" << transcriptOf({line("client", 300, "said in the other window")}) << false;
        QTest::newRow("unreadable") << "read" << QByteArray() << false;
        QTest::newRow("the start's read failed") << "failed" << transcriptOf(kEarlierLines) << false;
        QTest::newRow("the start's read answered late") << "late" << transcriptOf(kEarlierLines) << false;
    }

    void aMeetingRecordedAgainReplacesOnlyWhatItHeldAtItsStart()
    {
        QFETCH(QString, startRead);
        QFETCH(QByteArray, atStop);
        QFETCH(bool, sent);
        const QByteArray complete = "POST /audio/upload-session/m-1/complete";
        AppModelHarness h;
        h.signIn();
        h.once("POST /meetings/m-1/start-recording", HttpPeer::Reply::json(200, R"({"meeting":{"id":"m-1"}})"));
        h.once("POST /transcription/deepgram-token", HttpPeer::Reply::json(200, R"({"token":"dg-1"})"));
        h.once(kTranscript,
               startRead == "read"       ? HttpPeer::Reply::json(200, transcriptOf(kEarlierLines))
                   : startRead == "late" ? HttpPeer::Reply::hang()
                                         : HttpPeer::Reply::json(503, errorReply("busy")));
        h.on("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-1"})));
        QCoro::Task<bool> start = h.model->startExistingSession(QStringLiteral("m-1"), QStringLiteral("n-1"));
        QTRY_VERIFY(h.requests().contains(QString::fromUtf8(kTranscript)));
        if (startRead != "late")
            QVERIFY(QCoro::waitFor(std::move(start)));
        h.live->setLines(kLines);
        h.peer.takeRequests();

        h.once(kTranscript,
               atStop.isEmpty() ? HttpPeer::Reply::json(503, errorReply("busy")) : HttpPeer::Reply::json(200, atStop));
        h.on("GET /meetings/m-1/note", HttpPeer::Reply::json(200, noteIn("ready_for_review")));
        h.on(complete, HttpPeer::Reply::json(200, "{}"));
        QCOMPARE(QCoro::waitFor(h.model->stopAndProcess()), sent ? std::optional(QStringLiteral("m-1")) : std::nullopt);
        if (startRead == "late") {
            QVERIFY(h.answerHeld(HttpPeer::Reply::json(200, transcriptOf(kEarlierLines))));
            QVERIFY(QCoro::waitFor(std::move(start)));
        }
        QCOMPARE(h.requests().value(0), QString::fromUtf8(kTranscript));
        QCOMPARE(h.requests().count(QString::fromUtf8(complete)), sent ? 1 : 0);
        QCOMPARE(h.model->transcriptInHand(), !sent);
        QCOMPARE(h.model->backendHoldsOther(QStringLiteral("m-1")), !sent && !atStop.isEmpty());
        if (!sent)
            QCOMPARE(h.model->keptTranscript(QStringLiteral("m-1")).size(), kLines.size());
    }
};

QTEST_GUILESS_MAIN(TestAppModelUnsent)
#include "tst_appmodel_unsent.moc"
