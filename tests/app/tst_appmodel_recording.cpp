// The recording flow: starting (both caption modes and their credentials), the model's
// preparation, stopping and uploading, the kept upload and its retry, and the refusals.

#include "AppModelHarness.h"

#include <QDir>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

using namespace cobblewick;
using namespace cobblewick::testing;

namespace {

// Builds a segment: channel "mic" for the coach and "system" for any other speaker, ending 500 ms
// after its start, with confidence 0.9. For example, line("coach", 100, "a") gives {mic, coach,
// 100, 600, "a", 0.9}, the exact object stopUploadsTheSortedTranscript expects at seed[0].
TranscriptSegmentDTO line(const QString &speaker, qint64 startMs, const QString &text)
{
    return TranscriptSegmentDTO{speaker == QLatin1String("coach") ? QStringLiteral("mic") : QStringLiteral("system"),
                                speaker, startMs, startMs + 500, text, 0.9};
}

const auto kTokenRoute = QByteArray("POST /transcription/deepgram-token");

// Starts a cloud recording of a new meeting s-1 / m-1 / n-1 with a speech token, and forgets
// the log so far.
void startRecording(AppModelHarness &h)
{
    // Scripts a single reply for the upload session and one for the token, which the start asks
    // for unless the mode variable selects local.
    h.once("POST /audio/upload-session", HttpPeer::Reply::json(200, uploadSessionReply("s-1", "m-1", "n-1")));
    h.once(kTokenRoute, HttpPeer::Reply::json(200, R"({"token":"dg-1","expires_in":60})"));
    // Every caller needs a running meeting m-1, so a failed start aborts the binary instead of
    // failing one test.
    if (QCoro::waitFor(h.model->newNote(std::nullopt, QStringLiteral("New note"), std::nullopt)) != "m-1")
        qFatal("the recording did not start");
    // Emptying the request record and the log means later exact comparisons cover only what
    // happens after the start.
    h.peer.takeRequests();
    h.log->clear();
}

} // namespace

class TestAppModelRecording : public QObject {
    Q_OBJECT

private slots:
    // Each test starts without a model override, so starts that don't set one expect "nova-3" in
    // the log.
    void init() { qunsetenv("COBBLEWICK_DEEPGRAM_MODEL"); }

    void beginCaptureBranches_data()
    {
        // The mode string the test writes to COBBLEWICK_TRANSCRIPTION_MODE.
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<int>("tokenStatus"); // 0: not asked
        QTest::addColumn<QByteArray>("token");
        // The API key the cloud start falls back to when the backend gives no token.
        QTest::addColumn<QByteArray>("key");
        // The exact log the start must produce, requests and fake calls together.
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<LiveStatus>("status");
        const QString upload = "POST /audio/upload-session";
        const QString tokenRequest = "POST /transcription/deepgram-token";
        // A backend token is used as a Bearer credential, and the key is never read.
        QTest::newRow("cloud, backend token") << QByteArray("deepgram") << 200 << QByteArray("dg-1") << QByteArray("k-1")
            << QStringList{upload, tokenRequest, "live.startDeepgram [Bearer dg-1] nova-2", "capture.start"}
            << LiveStatus::connecting();
        // A failed token request falls back to the key. Surrounding whitespace is trimmed, so "
        // \tk-1\n" is sent as "Token k-1".
        QTest::newRow("cloud, token fails, trimmed key") << QByteArray("deepgram") << 500 << QByteArray() << QByteArray(" \tk-1\n")
            << QStringList{upload, tokenRequest, "live.startDeepgram [Token k-1] nova-2", "capture.start"}
            << LiveStatus::connecting();
        // A 200 reply with an empty token also falls back to the key.
        QTest::newRow("cloud, empty token, key") << QByteArray("deepgram") << 200 << QByteArray("") << QByteArray("k-1")
            << QStringList{upload, tokenRequest, "live.startDeepgram [Token k-1] nova-2", "capture.start"}
            << LiveStatus::connecting();
        // A key of only spaces counts as none. Capture still starts, without buffering, and the
        // live transcript is marked unavailable, so the status is failed with
        // cloudUnavailableText.
        QTest::newRow("cloud, no credentials") << QByteArray("deepgram") << 500 << QByteArray() << QByteArray("  ")
            << QStringList{upload, tokenRequest, "capture.buffering off", "capture.clearPCM", "capture.start",
                           "live.markUnavailable " + AppModel::cloudUnavailableText}
            << LiveStatus::failed(AppModel::cloudUnavailableText);
        // Local mode asks for no token. It turns buffering on, clears the buffer before the
        // capture starts, and begins preparing the model.
        QTest::newRow("local") << QByteArray("local") << 0 << QByteArray() << QByteArray("k-1")
            << QStringList{upload, "capture.buffering on", "capture.clearPCM", "capture.start", "live.start",
                           "transcriber.warmUp"}
            << LiveStatus::live();
    }

    void beginCaptureBranches()
    {
        QFETCH(QByteArray, mode);
        QFETCH(int, tokenStatus);
        QFETCH(QByteArray, token);
        QFETCH(QByteArray, key);
        QFETCH(QStringList, log);
        QFETCH(LiveStatus, status);
        AppModelHarness h;
        h.signIn("tok-1");
        qputenv("COBBLEWICK_TRANSCRIPTION_MODE", mode);
        qputenv("COBBLEWICK_DEEPGRAM_API_KEY", key);
        qputenv("COBBLEWICK_DEEPGRAM_MODEL", "nova-2");
        // Holding the warm-up lets the test see modelDownloading as true right after a local
        // start.
        h.warmUp->gate.closed = true;
        h.once("POST /audio/upload-session", HttpPeer::Reply::json(200, uploadSessionReply("s-1", "m-1", "n-1")));
        // A status of 0 scripts nothing, so a token request in local mode would get the peer's
        // unscripted reply and show up in the log.
        if (tokenStatus == 200)
            h.once(kTokenRoute, HttpPeer::Reply::json(200, R"({"token":")" + token + R"(","expires_in":60})"));
        else if (tokenStatus)
            h.once(kTokenRoute, HttpPeer::Reply::json(tokenStatus, errorReply("no token")));

        QCOMPARE(QCoro::waitFor(h.model->newNote(std::nullopt, {}, std::nullopt)), QStringLiteral("m-1"));

        QCOMPARE(*h.log, log);
        QCOMPARE(h.model->live().status(), status);
        // newNote was given an empty title, and the request carries "New note" instead.
        QCOMPARE(h.body("POST /audio/upload-session"), (QJsonObject{{"title", "New note"}}));
        if (tokenStatus) {
            // The token request has an empty JSON body and is authorised with the user's own token
            // from signIn.
            QCOMPARE(h.body(kTokenRoute), QJsonObject());
            QCOMPARE(h.request(kTokenRoute)->header("Authorization"), QByteArray("Bearer tok-1"));
        }
        QCOMPARE(h.model->activeSession()->uploadSessionId, QStringLiteral("s-1"));
        QCOMPARE(h.model->errorMessage(), std::nullopt);
        QVERIFY(!h.model->busy());
        // Only the local start begins preparing the model; the closed gate keeps it downloading.
        QCOMPARE(h.model->modelDownloading(), mode == "local");
        // Opening the gate lets the warm-up finish, so none of it is still running when the
        // harness is destroyed.
        h.warmUp->gate.open();
        QTRY_VERIFY(!h.model->modelDownloading());
        // Clears the mode so later tests start in the default mode.
        qunsetenv("COBBLEWICK_TRANSCRIPTION_MODE");
    }

    void startSessionSendsItsArguments()
    {
        AppModelHarness h;
        h.once("POST /audio/upload-session", HttpPeer::Reply::json(200, uploadSessionReply("s-1", "m-1", "n-1")));
        Client client;
        client.id = QStringLiteral("c-1");
        client.name = QStringLiteral("Ann");
        // startSession passes the title through as given: "  " is neither trimmed nor replaced.
        QCoro::waitFor(h.model->startSession(client, QStringLiteral("  "), QStringLiteral("t-1")));
        // The body has the client's id but not its name.
        QCOMPARE(h.body("POST /audio/upload-session"),
                 (QJsonObject{{"client_id", "c-1"}, {"title", "  "}, {"template_id", "t-1"}}));
        QVERIFY(h.model->isRecording());
    }

    // One preparation at a time: a second local start while the model loads waits for
    // nothing; a ready model is not prepared again. Progress lands on the main thread.
    void theModelIsPreparedOnce()
    {
        AppModelHarness h;
        qputenv("COBBLEWICK_TRANSCRIPTION_MODE", "local");
        h.warmUp->gate.closed = true;
        // These replies repeat (on, not once), because two meetings are stopped while the model is
        // still held.
        h.on("POST /audio/upload-session/s-1/complete", HttpPeer::Reply::json(200, "{}"));
        h.on("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({})));
        QList<std::pair<double, bool>> progress;
        // Records each progress value and whether the signal was handled on the test object's
        // thread.
        connect(h.model.get(), &AppModel::modelProgressChanged, this, [&] {
            progress << std::pair(h.model->modelProgress(), QThread::currentThread() == thread());
        });

        // Two full start-and-stop cycles while the warm-up is held; each reuses s-1.
        for (int i = 0; i < 2; ++i) {
            h.once("POST /audio/upload-session", HttpPeer::Reply::json(200, uploadSessionReply("s-1", "m-1", "n-1")));
            QVERIFY(QCoro::waitFor(h.model->newNote(std::nullopt, {}, std::nullopt)));
            QVERIFY(QCoro::waitFor(h.model->stopAndProcess()));
        }
        // The second local start found a preparation already running and did not begin another.
        QCOMPARE(h.log->count("transcriber.warmUp"), 1);
        QVERIFY(h.model->modelDownloading() && !h.model->modelReady());

        h.warmUp->gate.open();
        QTRY_VERIFY(h.model->modelReady());
        QVERIFY(!h.model->modelDownloading());
        QTRY_COMPARE(h.model->modelProgress(), 1.0);
        // Exactly three progress values, in this order, all delivered on the main thread.
        QCOMPARE(progress, (QList<std::pair<double, bool>>{{0.0, true}, {0.25, true}, {1.0, true}}));

        h.once("POST /audio/upload-session", HttpPeer::Reply::json(200, uploadSessionReply("s-1", "m-1", "n-1")));
        QVERIFY(QCoro::waitFor(h.model->newNote(std::nullopt, {}, std::nullopt)));
        // A start after the model is ready does not prepare it again.
        QCOMPARE(h.log->count("transcriber.warmUp"), 1);
        qunsetenv("COBBLEWICK_TRANSCRIPTION_MODE");
    }

    void aFailedPreparationIsReportedAndTriedAgain()
    {
        AppModelHarness h;
        // The fake warm-up reports failure while this flag is set.
        h.warmUp->fails = true;
        QCoro::waitFor(h.model->prepareModel());
        // A failed preparation sets this message and leaves the model neither downloading nor
        // ready.
        QCOMPARE(h.model->errorMessage(), QStringLiteral("The speech model could not be loaded."));
        QVERIFY(!h.model->modelDownloading() && !h.model->modelReady());
        h.warmUp->fails = false;
        // The failure was not remembered as done: this call runs the warm-up again, making two in
        // total.
        QCoro::waitFor(h.model->prepareModel());
        QVERIFY(h.model->modelReady());
        QCOMPARE(h.log->count("transcriber.warmUp"), 2);
    }

    void stopUploadsTheSortedTranscript()
    {
        AppModelHarness h;
        h.signIn();
        startRecording(h);
        // Starts of 900, 100, 900 and 500 ms, deliberately out of order. The two lines at 900 ms
        // are "b" then "c" in input order.
        h.live->setLines({line("client", 900, "b"), line("coach", 100, "a"), line("coach", 900, "c"),
                          line("client", 500, "d")});
        h.once("POST /audio/upload-session/s-1/complete", HttpPeer::Reply::json(200, "{}"));
        h.once("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-1"})));
        // Counts busy changes during the stop alone.
        QSignalSpy busy(h.model.get(), &AppModel::busyChanged);

        QCOMPARE(QCoro::waitFor(h.model->stopAndProcess()), QStringLiteral("m-1"));

        // The live transcript is finished before the capture stops, and only then is anything
        // sent.
        QCOMPARE(*h.log, (QStringList{"live.finish", "capture.stop", "live.stop",
                                      "POST /audio/upload-session/s-1/complete", "GET /meetings"}));
        const QJsonArray seed = h.body("POST /audio/upload-session/s-1/complete").value("transcript_seed").toArray();
        QStringList texts;
        for (const QJsonValue &segment : seed)
            texts << segment.toObject().value("text").toString();
        // Sorted by start time: a(100), d(500), b(900), c(900). "b" stays before "c" because the
        // sort is stable.
        QCOMPARE(texts, (QStringList{"a", "d", "b", "c"})); // equal starts keep their order
        QCOMPARE(seed[0].toObject(), (QJsonObject{{"channel", "mic"}, {"speaker_label", "coach"}, {"start_ms", 100},
                                                  {"end_ms", 600}, {"text", "a"}, {"confidence", 0.9}}));
        QVERIFY(!h.model->isRecording() && !h.model->transcriptInHand());
        QCOMPARE(h.model->meetings().size(), 1);
        // Busy goes on once and off once.
        QCOMPARE(busy.count(), 2);
    }

    // A recogniser may end without making its last captions final: they go with the upload as
    // they stood, and a caption its final line replaced does not go twice.
    void captionsNeverMadeFinalGoWithTheUpload()
    {
        AppModelHarness h;
        h.signIn();
        startRecording(h);
        // Final lines.
        h.live->setLines({line("coach", 100, "a"), line("client", 900, "b")});
        // Interim captions. "bee" has the same speaker and start as the final "b", so it is left
        // out; "and then" has no final line and is appended.
        h.live->setInterim({line("client", 900, "bee"), line("coach", 1500, "and then")});
        h.once("POST /audio/upload-session/s-1/complete", HttpPeer::Reply::json(200, "{}"));
        h.once("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-1"})));

        QCOMPARE(QCoro::waitFor(h.model->stopAndProcess()), QStringLiteral("m-1"));

        QStringList texts;
        for (const QJsonValue &segment :
             h.body("POST /audio/upload-session/s-1/complete").value("transcript_seed").toArray())
            texts << segment.toObject().value("text").toString();
        QCOMPARE(texts, (QStringList{"a", "b", "and then"}));
    }

    void aFailedUploadIsSentAgainUnchanged()
    {
        AppModelHarness h;
        h.signIn();
        startRecording(h);
        h.live->setLines({line("coach", 100, "kept")});
        // The first complete call fails with 503.
        h.once("POST /audio/upload-session/s-1/complete", HttpPeer::Reply::json(503, errorReply("busy")));
        // A server error may come after the backend took it: the backend holds none of it.
        h.on("GET /meetings/m-1/transcript", HttpPeer::Reply::json(200, R"({"segments":[]})"));
        h.on("GET /meetings/m-1/note", HttpPeer::Reply::json(200, noteReply("n-1")));
        // The stop returns no meeting id when the upload fails.
        QCOMPARE(QCoro::waitFor(h.model->stopAndProcess()), std::nullopt);
        QCOMPARE(h.model->errorMessage(), QStringLiteral("Server error 503: busy"));
        // The recording has ended, but its transcript is kept to be sent later.
        QVERIFY(!h.model->isRecording() && h.model->transcriptInHand());
        QVERIFY(!h.model->busy());
        // A failed upload does not leave the capture running.
        QVERIFY(!h.capture->capturing);

        // New captions after the stop must not change what is sent.
        h.live->setLines({line("coach", 50, "later")});
        // Only what the resend does is compared below.
        h.log->clear();
        // An empty 200 body still counts as a successful complete.
        h.once("POST /audio/upload-session/s-1/complete", HttpPeer::Reply::json(200, ""));
        h.once("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({})));
        QCOMPARE(QCoro::waitFor(h.model->sendTranscriptAgain(QStringLiteral("m-1"))), QStringLiteral("m-1"));
        // The resend checks the backend's transcript and note again before completing.
        QCOMPARE(*h.log, (QStringList{"GET /meetings/m-1/transcript", "GET /meetings/m-1/note",
                                      "POST /audio/upload-session/s-1/complete", "GET /meetings"}));
        // The two complete bodies are byte for byte equal: the transcript kept at the stop is sent
        // again, and "later" is not in it.
        QCOMPARE(h.request("POST /audio/upload-session/s-1/complete", 1)->body,
                 h.request("POST /audio/upload-session/s-1/complete", 0)->body);
        QVERIFY(!h.model->isRecording() && !h.model->transcriptInHand());
    }

    // The refusals name the state. A running recording refuses every start, and the
    // meeting's deletion: a new meeting's refusal, like the deletion's, is about the meeting
    // the window then shows; Start Now's is about another one.
    void aStartIsRefusedWhileARecordingRuns()
    {
        AppModelHarness h;
        h.signIn();
        startRecording(h);
        // The start in startRecording left the model capturing.
        QVERIFY(h.model->isCapturing());
        // Deletion is refused only for the meeting being recorded; another meeting has no refusal.
        QCOMPARE(h.model->deleteRefusal(QStringLiteral("m-1")), AppModel::meetingRecordingText);
        QCOMPARE(h.model->deleteRefusal(QStringLiteral("m-2")), std::nullopt);
        QSignalSpy busy(h.model.get(), &AppModel::busyChanged);

        // The error is set synchronously, before the returned task is awaited.
        auto newNote = h.model->newNote(std::nullopt, {}, std::nullopt);
        QCOMPARE(h.model->errorMessage(), AppModel::meetingRecordingText);
        h.model->setErrorMessage(std::nullopt);
        // Starting an existing meeting is refused with another message, because it concerns a
        // different meeting than the one recording.
        QVERIFY(!QCoro::waitFor(h.model->startExistingSession(QStringLiteral("m-2"), QStringLiteral("n-2"))));
        QCOMPARE(h.model->errorMessage(), AppModel::anotherRecordingText);
        h.model->setErrorMessage(std::nullopt);
        QVERIFY(!QCoro::waitFor(h.model->deleteMeeting(QStringLiteral("m-1"))));
        QCOMPARE(h.model->errorMessage(), AppModel::meetingRecordingText);
        // The refused newNote still resolves to the running meeting's id.
        QCOMPARE(QCoro::waitFor(std::move(newNote)), QStringLiteral("m-1"));

        // No refusal toggles busy.
        QCOMPARE(busy.count(), 0);
        // Flushes queued events so that a request posted by a refusal would be recorded before the
        // check below.
        QCoreApplication::processEvents();
        QVERIFY(h.peer.requests().isEmpty());
        QVERIFY(h.log->isEmpty());
        // The running session is untouched by the refusals.
        QCOMPARE(h.model->activeSession()->meetingId, QStringLiteral("m-1"));
    }

    // A stopped recording's transcript, on its way or unsent after a failure, is in the way of
    // its own meeting alone: another recording starts, stops and is sent beside it, and each
    // is sent or kept on its own.
    void aWaitingTranscriptBlocksOnlyItsOwnMeeting_data()
    {
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QString>("meetingText");
        // The complete request is left hanging, so the upload is still on its way.
        QTest::newRow("upload on its way") << false << AppModel::meetingSendingText;
        // The complete request gets a 500 and the transcript is kept unsent.
        QTest::newRow("upload failed") << true << AppModel::meetingUnsentText;
    }

    void aWaitingTranscriptBlocksOnlyItsOwnMeeting()
    {
        QFETCH(bool, failed);
        QFETCH(QString, meetingText);
        AppModelHarness h;
        h.signIn();
        startRecording(h);
        h.live->setLines({line("coach", 0, "first meeting")});
        // A server error may come after the backend took it: it holds none of it.
        h.on("GET /meetings/m-1/transcript", HttpPeer::Reply::json(200, R"({"segments":[]})"));
        h.on("GET /meetings/m-1/note", HttpPeer::Reply::json(200, noteReply("n-1")));
        // The first complete either hangs or fails, depending on the row.
        h.once("POST /audio/upload-session/s-1/complete",
               failed ? HttpPeer::Reply::json(500, errorReply("x")) : HttpPeer::Reply::hang());
        // Not awaited yet when the upload hangs; it is resolved at the end of the test.
        auto first = h.model->stopAndProcess();
        // A failed upload returns at once. A hanging one is waited for until the peer holds its
        // request.
        if (failed)
            QCOMPARE(QCoro::waitFor(std::move(first)), std::nullopt);
        else
            QTRY_COMPARE(h.peer.heldCount(), 1);
        // Clears the record so that the first request taken after the second stop is that
        // meeting's complete call.
        h.peer.takeRequests();
        QVERIFY(!h.model->isRecording());
        QVERIFY(h.model->transcriptInHand());
        // A failure is reported only when the upload actually failed, not while it is still on its
        // way.
        QCOMPARE(h.model->uploadFailure(QStringLiteral("m-1")),
                 failed ? std::optional(QStringLiteral("Server error 500: x")) : std::nullopt);
        // Both deleting and restarting m-1 are refused with the row's text.
        QCOMPARE(h.model->deleteRefusal(QStringLiteral("m-1")), meetingText);
        QVERIFY(!QCoro::waitFor(h.model->startExistingSession(QStringLiteral("m-1"), QStringLiteral("n-1"))));
        QCOMPARE(h.model->errorMessage(), meetingText);
        h.model->setErrorMessage(std::nullopt);

        // Another meeting records and is sent while the first waits.
        h.once("POST /audio/upload-session", HttpPeer::Reply::json(200, uploadSessionReply("s-2", "m-2", "n-2")));
        h.once(kTokenRoute, HttpPeer::Reply::json(200, R"({"token":"dg-2","expires_in":60})"));
        // The waiting transcript of m-1 does not stand in the way of a new meeting.
        QCOMPARE(QCoro::waitFor(h.model->newNote(std::nullopt, QStringLiteral("Second"), std::nullopt)),
                 QStringLiteral("m-2"));
        h.peer.takeRequests();
        QCOMPARE(h.model->errorMessage(), std::nullopt);
        // The second meeting's captions replace the first's in the fake live transcript.
        h.live->setLines({line("client", 0, "second meeting")});
        h.once("POST /audio/upload-session/s-2/complete", HttpPeer::Reply::json(200, "{}"));
        h.once("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-1", "m-2"})));
        QCOMPARE(QCoro::waitFor(h.model->stopAndProcess()), QStringLiteral("m-2"));
        const QList<HttpPeer::Request> sent = h.peer.takeRequests();
        // The complete call goes to the second meeting's session s-2.
        QCOMPARE(sent.first().method + " " + sent.first().path(), QByteArray("POST /audio/upload-session/s-2/complete"));
        // The body holds only the second meeting's text.
        QVERIFY(sent.first().body.contains("second meeting") && !sent.first().body.contains("first meeting"));
        // A sent transcript is no longer kept; m-1's single segment still is.
        QCOMPARE(h.model->keptTranscript(QStringLiteral("m-2")), {});
        QCOMPARE(h.model->keptTranscript(QStringLiteral("m-1")).size(), 1);

        // The first is still the first's to send.
        h.once("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-1", "m-2"})));
        if (failed) {
            // The failed transcript is resent on demand.
            h.once("POST /audio/upload-session/s-1/complete", HttpPeer::Reply::json(200, "{}"));
            QCOMPARE(QCoro::waitFor(h.model->sendTranscriptAgain(QStringLiteral("m-1"))), QStringLiteral("m-1"));
        } else {
            // The hanging upload is answered now, and its stop resolves to m-1.
            QVERIFY(h.peer.answerHeld(HttpPeer::Reply::json(200, "{}")));
            QCOMPARE(QCoro::waitFor(std::move(first)), QStringLiteral("m-1"));
        }
        QVERIFY(!h.model->transcriptInHand());
        // Once both transcripts are sent, no unsent-* or running-* files are left in the folder.
        QVERIFY(QDir(h.unsentFolder.path()).entryList({"unsent-*", "running-*"}, QDir::Files).isEmpty());
    }

    void newNoteReturnsOnlyItsOwnMeeting()
    {
        AppModelHarness h;
        // The upload session itself fails.
        h.once("POST /audio/upload-session", HttpPeer::Reply::json(500, errorReply("no")));
        QCOMPARE(QCoro::waitFor(h.model->newNote(std::nullopt, {}, std::nullopt)), std::nullopt);
        QCOMPARE(h.model->errorMessage(), QStringLiteral("Server error 500: no"));
        QVERIFY(!h.model->isRecording());
        // Capture is never started for a meeting the backend did not create.
        QVERIFY(h.log->count("capture.start") == 0);
    }

    // A start while another waits for the backend is refused before its request, and
    // newNote answers with the meeting the waiting start makes.
    void overlappingStartsMakeOneMeeting()
    {
        AppModelHarness h;
        h.signIn();
        // The first start's request hangs, so the second start arrives while it waits.
        h.once("POST /audio/upload-session", HttpPeer::Reply::hang());
        h.on(kTokenRoute, HttpPeer::Reply::json(200, R"({"token":"dg-1","expires_in":60})"));
        auto first = h.model->newNote(std::nullopt, {}, std::nullopt);
        QTRY_COMPARE(h.peer.heldCount(), 1);
        // Refused before any request is sent, yet still pending: it waits for the first start's
        // outcome.
        auto second = h.model->newNote(std::nullopt, {}, std::nullopt);
        QCOMPARE(h.model->errorMessage(), AppModel::meetingRecordingText);
        // Starting an existing meeting is refused outright, and no start-recording request goes
        // out.
        QVERIFY(!QCoro::waitFor(h.model->startExistingSession(QStringLiteral("m-9"), QStringLiteral("n-9"))));
        QVERIFY(!second.isReady());

        QVERIFY(h.peer.answerHeld(HttpPeer::Reply::json(200, uploadSessionReply("s-1", "m-1", "n-1"))));
        QCOMPARE(QCoro::waitFor(std::move(first)), QStringLiteral("m-1"));
        // Both starts answer with the one meeting the first created.
        QCOMPARE(QCoro::waitFor(std::move(second)), QStringLiteral("m-1"));
        QCOMPARE(h.requests().count("POST /audio/upload-session"), 1);
        QCOMPARE(h.requests().count("POST /meetings/m-9/start-recording"), 0);
        QCOMPARE(h.model->activeSession()->uploadSessionId, QStringLiteral("s-1"));
        // A single capture for the single meeting.
        QCOMPARE(h.log->count("capture.start"), 1);
    }

    // A new meeting's start that gave up waiting while the backend made the meeting: the next
    // list finds it recording with nothing behind it, and it is ended as a recording without
    // a line is. Meetings that were there before, or of another title, are left alone.
    void aMeetingMadeAfterItsStartGaveUpIsEnded()
    {
        AppModelHarness h;
        // Signs in with m-old already listed, so that meeting counts as having been there before
        // the start.
        h.signIn("tok-1", {"m-old"});
        h.once("POST /audio/upload-session", HttpPeer::Reply::hang());
        auto start = h.model->newNote(std::nullopt, QStringLiteral("Weekly"), std::nullopt);
        QTRY_COMPARE(h.peer.heldCount(), 1);
        // Moves the harness clock past the client's timeout, so the held upload-session request
        // gives up and newNote returns nothing.
        h.clock->advance(APIClient::defaultTimeout);
        QCOMPARE(QCoro::waitFor(std::move(start)), std::nullopt);
        QVERIFY(!h.model->isRecording());

        // All three are recording. m-old existed before the start and m-other has another title;
        // only m-late, titled Weekly and new, is the meeting the abandoned start made.
        const QByteArray listed = R"({"meetings":[)" + meetingJson("m-old", R"("title":"Weekly","status":"recording")")
            + "," + meetingJson("m-other", R"("title":"Other","status":"recording")") + ","
            + meetingJson("m-late", R"("title":"Weekly","status":"recording")") + "]}";
        h.on("GET /meetings", HttpPeer::Reply::json(200, listed));
        // m-late is completed using its own id as the upload session.
        h.once("POST /audio/upload-session/m-late/complete", HttpPeer::Reply::json(200, "{}"));
        h.peer.takeRequests();
        // Two loads, but the complete is sent once, between them: a second list does not end the
        // meeting again.
        QCoro::waitFor(h.model->loadMeetings());
        QCoro::waitFor(h.model->loadMeetings());
        QCOMPARE(h.requests(),
                 (QStringList{"GET /meetings", "POST /audio/upload-session/m-late/complete", "GET /meetings"}));
        // The meeting is ended with an empty transcript seed.
        QCOMPARE(h.body("POST /audio/upload-session/m-late/complete").value("transcript_seed").toArray().size(), 0);
    }

    // A start that waited for a failing one has no meeting to answer with.
    void aStartWaitingForAFailedOneAnswersNothing()
    {
        AppModelHarness h;
        h.signIn();
        h.once("POST /audio/upload-session", HttpPeer::Reply::hang());
        auto first = h.model->newNote(std::nullopt, {}, std::nullopt);
        QTRY_COMPARE(h.peer.heldCount(), 1);
        // Pending behind the first start, like the second start in
        // overlappingStartsMakeOneMeeting.
        auto second = h.model->newNote(std::nullopt, {}, std::nullopt);
        QVERIFY(h.peer.answerHeld(HttpPeer::Reply::json(500, errorReply("no"))));
        QCOMPARE(QCoro::waitFor(std::move(first)), std::nullopt);
        // The first start failed, so the waiting one has no meeting to answer with.
        QCOMPARE(QCoro::waitFor(std::move(second)), std::nullopt);
        // The failure's message is reported once, as the first start's error.
        QCOMPARE(h.model->errorMessage(), QStringLiteral("Server error 500: no"));
        QVERIFY(!h.model->isRecording());
    }

    // The kept transcript: sent again on demand, or discarded, after which a new meeting
    // starts. Neither touches a recording that still captures.
    void anUnsentTranscriptIsSentAgainOrDiscarded_data()
    {
        QTest::addColumn<bool>("succeeds"); // else: discarded after the third failure
        QTest::newRow("fails, then is sent") << true;
        QTest::newRow("fails three times, then is discarded") << false;
    }

    void anUnsentTranscriptIsSentAgainOrDiscarded()
    {
        QFETCH(bool, succeeds);
        AppModelHarness h;
        h.signIn();
        startRecording(h);
        // Discarding and resending both do nothing while the recording still captures: the resend
        // returns nothing, no request goes out, and nothing is logged.
        h.model->discardTranscript(QStringLiteral("m-1"));
        QCOMPARE(QCoro::waitFor(h.model->sendTranscriptAgain(QStringLiteral("m-1"))), std::nullopt);
        QVERIFY(h.model->isCapturing() && h.capture->capturing);
        QVERIFY(h.log->isEmpty());

        h.live->setLines({line("coach", 100, "kept")});
        const QByteArray complete = "POST /audio/upload-session/s-1/complete";
        h.once(complete, HttpPeer::Reply::json(503, errorReply("first")));
        // Each server error is checked against the backend's transcript, which has none of it.
        h.on("GET /meetings/m-1/transcript", HttpPeer::Reply::json(200, R"({"segments":[]})"));
        h.on("GET /meetings/m-1/note", HttpPeer::Reply::json(200, noteReply("n-1")));
        // Counts failure notifications from the stop onward.
        QSignalSpy failure(h.model.get(), &AppModel::uploadFailureChanged);
        QCOMPARE(QCoro::waitFor(h.model->stopAndProcess()), std::nullopt);
        QCOMPARE(h.model->uploadFailure(QStringLiteral("m-1")), QStringLiteral("Server error 503: first"));
        // Only at least one is required, since the exact number of notifications is not part of
        // the contract tested here.
        QVERIFY(failure.count() >= 1);
        QVERIFY(!h.model->isRecording() && h.model->transcriptInHand());
        if (succeeds) {
            h.once(complete, HttpPeer::Reply::json(200, "{}"));
            h.once("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-1"})));
            QCOMPARE(QCoro::waitFor(h.model->sendTranscriptAgain(QStringLiteral("m-1"))), QStringLiteral("m-1"));
            QVERIFY(!h.model->transcriptInHand());
            QCOMPARE(h.model->uploadFailure(QStringLiteral("m-1")), std::nullopt);
            QCOMPARE(h.model->meetings().size(), 1);
            // The resend carries exactly the body of the failed attempt.
            QCOMPARE(h.request(complete, 1)->body, h.request(complete, 0)->body);
            return;
        }
        // Two more failures. Each replaces the reported failure and the error message with its own
        // text.
        for (const QByteArray reply : {"second", "third"}) {
            h.once(complete, HttpPeer::Reply::json(502, errorReply(reply)));
            QCOMPARE(QCoro::waitFor(h.model->sendTranscriptAgain(QStringLiteral("m-1"))), std::nullopt);
            QCOMPARE(h.model->uploadFailure(QStringLiteral("m-1")), std::optional("Server error 502: " + QString::fromUtf8(reply)));
            QCOMPARE(h.model->errorMessage(), h.model->uploadFailure(QStringLiteral("m-1")));
        }
        // Three complete attempts in all: the stop and two resends.
        QCOMPARE(h.requests().count(QString::fromUtf8(complete)), 3);
        // An unsent transcript also blocks restarting its own meeting.
        QVERIFY(!QCoro::waitFor(h.model->startExistingSession(QStringLiteral("m-1"), QStringLiteral("n-1"))));
        QCOMPARE(h.model->errorMessage(), AppModel::meetingUnsentText);

        // Discarding after the failures drops the kept transcript and its failure.
        h.model->discardTranscript(QStringLiteral("m-1"));
        QVERIFY(!h.model->isRecording() && !h.model->transcriptInHand());
        QCOMPARE(h.model->uploadFailure(QStringLiteral("m-1")), std::nullopt);
        h.once("POST /audio/upload-session", HttpPeer::Reply::json(200, uploadSessionReply("s-2", "m-2", "n-2")));
        h.once(kTokenRoute, HttpPeer::Reply::json(200, R"({"token":"dg-2","expires_in":60})"));
        // With nothing kept, a new meeting starts and captures normally.
        QCOMPARE(QCoro::waitFor(h.model->newNote(std::nullopt, {}, std::nullopt)), QStringLiteral("m-2"));
        QVERIFY(h.model->isCapturing() && h.capture->capturing);
    }

    void startExistingSessionUsesTheMeetingAsUploadSession()
    {
        AppModelHarness h;
        h.signIn();
        h.once("POST /meetings/m-9/start-recording", HttpPeer::Reply::json(200, R"({"meeting":{"id":"m-9"}})"));
        h.once(kTokenRoute, HttpPeer::Reply::json(200, R"({"token":"dg-1","expires_in":60})"));
        h.once("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-9"})));
        // A 404 for the transcript is taken to mean the meeting holds none.
        h.on("GET /meetings/m-9/transcript", HttpPeer::Reply::json(404, errorReply("no transcript")));
        QVERIFY(QCoro::waitFor(h.model->startExistingSession(QStringLiteral("m-9"), QStringLiteral("n-9"))));
        // What the meeting held at the start is what its transcript replaces: none here.
        QCOMPARE(*h.log,
                 (QStringList{"POST /meetings/m-9/start-recording", "POST /transcription/deepgram-token",
                              "live.startDeepgram [Bearer dg-1] nova-3", "capture.start",
                              "GET /meetings/m-9/transcript", "GET /meetings"}));
        // start-recording is sent with an empty body.
        QVERIFY(h.request("POST /meetings/m-9/start-recording")->body.isEmpty());
        const UploadSession session = *h.model->activeSession();
        // An existing meeting is recorded with its own id as the upload session, so its complete
        // call goes to /audio/upload-session/m-9/complete.
        QCOMPARE(QStringList({session.uploadSessionId, session.meetingId, session.noteId}),
                 (QStringList{"m-9", "m-9", "n-9"}));

        h.once("POST /audio/upload-session/m-9/complete", HttpPeer::Reply::json(200, "{}"));
        h.once("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-9"})));
        QCOMPARE(QCoro::waitFor(h.model->stopAndProcess()), QStringLiteral("m-9"));
        // The transcript is fetched once at the start and once more during the stop.
        QCOMPARE(h.requests().count("GET /meetings/m-9/transcript"), 2);
    }

    void startExistingSessionAfterASignOutAnswersFalse()
    {
        AppModelHarness h;
        h.signIn();
        h.once("POST /meetings/m-9/start-recording", HttpPeer::Reply::json(200, R"({"meeting":{"id":"m-9"}})"));
        h.once(kTokenRoute, HttpPeer::Reply::json(200, R"({"token":"dg-1","expires_in":60})"));
        // The meeting list after the start hangs, so the sign-out arrives before the start has
        // finished.
        h.once("GET /meetings", HttpPeer::Reply::hang());
        auto start = h.model->startExistingSession(QStringLiteral("m-9"), QStringLiteral("n-9"));
        QTRY_COMPARE(h.peer.heldCount(), 1);
        h.model->logout();
        // The list reply comes after the sign-out, and the model does not keep it.
        QVERIFY(h.peer.answerHeld(HttpPeer::Reply::json(200, meetingsReply({"m-9"}))));
        // A start interrupted by a sign-out reports false and leaves neither a recording nor a
        // busy state.
        QVERIFY(!QCoro::waitFor(std::move(start)));
        QVERIFY(!h.model->isRecording() && !h.model->busy());
        QVERIFY(h.model->meetings().isEmpty());
    }

    void aFailedStartChangesNothing()
    {
        AppModelHarness h;
        // The backend refuses the start with 409.
        h.once("POST /meetings/m-9/start-recording", HttpPeer::Reply::json(409, errorReply("already")));
        QVERIFY(!QCoro::waitFor(h.model->startExistingSession(QStringLiteral("m-9"), QStringLiteral("n-9"))));
        QCOMPARE(h.model->errorMessage(), QStringLiteral("Server error 409: already"));
        QVERIFY(!h.model->isRecording() && !h.model->busy());
        // After the refusal no token is requested and no capture is started.
        QCOMPARE(*h.log, QStringList{"POST /meetings/m-9/start-recording"});
    }

    // The recording stops as the notes are saved, and is uploaded after the save; the notes'
    // failure never stops the upload, and as they are held and sent again, it is their send
    // failure, not the stop's alert.
    void finishSessionSavesTheNotesBeforeTheUpload_data()
    {
        QTest::addColumn<int>("notesStatus");
        QTest::addColumn<int>("uploadStatus");
        QTest::addColumn<int>("reloadStatus");
        QTest::addColumn<bool>("uploaded");
        QTest::addColumn<QString>("message");
        // A null message means no error is expected.
        QTest::newRow("all succeed") << 200 << 200 << 200 << true << QString();
        // A notes failure alone leaves no error message, and the upload still goes out.
        QTest::newRow("notes fail") << 500 << 200 << 200 << true << QString();
        QTest::newRow("upload fails") << 200 << 502 << 200 << false << "Server error 502: upload";
        // When both fail, the upload's failure is the message shown.
        QTest::newRow("notes and upload fail") << 500 << 502 << 200 << false << "Server error 502: upload";
        QTest::newRow("reload fails") << 200 << 200 << 500 << true << "Server error 500: reload";
        // A failed reload is shown even though the upload succeeded, and the result still has a
        // value.
        QTest::newRow("notes and reload fail") << 500 << 200 << 500 << true << "Server error 500: reload";
    }

    void finishSessionSavesTheNotesBeforeTheUpload()
    {
        QFETCH(int, notesStatus);
        QFETCH(int, uploadStatus);
        QFETCH(int, reloadStatus);
        QFETCH(bool, uploaded);
        QFETCH(QString, message);
        AppModelHarness h;
        h.signIn();
        startRecording(h);
        // The save reads the recording's note first: none stored yet.
        h.on("GET /meetings/m-1/note", HttpPeer::Reply::json(404, errorReply("none")));
        h.once("PATCH /notes/n-1", notesStatus == 200 ? HttpPeer::Reply::json(200, noteReply("n-1"))
                                                      : HttpPeer::Reply::json(notesStatus, errorReply("notes")));
        h.once("POST /audio/upload-session/s-1/complete",
               uploadStatus == 200 ? HttpPeer::Reply::json(200, "{}") : HttpPeer::Reply::json(uploadStatus, errorReply("upload")));
        h.once("GET /meetings",
               reloadStatus == 200 ? HttpPeer::Reply::json(200, meetingsReply({"m-1"}))
                                   : HttpPeer::Reply::json(reloadStatus, errorReply("reload")));
        QSignalSpy busy(h.model.get(), &AppModel::busyChanged);
        QList<std::optional<QString>> messageWhileBusy;
        QObject listening; // gone before the list, with the connection
        // Records every error message set while the model is busy.
        connect(h.model.get(), &AppModel::errorMessageChanged, &listening, [&] {
            if (h.model->busy())
                messageWhileBusy << h.model->errorMessage();
        });

        const auto result = QCoro::waitFor(h.model->finishSession(QStringLiteral("# notes")));

        QCOMPARE(result.has_value(), uploaded);
        // Only the first six entries are fixed: the stop, the note read, the save and then the
        // upload, strictly in that order.
        QCOMPARE(h.log->mid(0, 6),
                 (QStringList{"live.finish", "capture.stop", "live.stop", "GET /meetings/m-1/note", "PATCH /notes/n-1",
                              "POST /audio/upload-session/s-1/complete"}));
        QCOMPARE(h.body("PATCH /notes/n-1"), (QJsonObject{{"raw_user_notes_markdown", "# notes"}}));
        QCOMPARE(h.model->errorMessage(), message.isNull() ? std::nullopt : std::optional(message));
        // A notes failure is kept as the outbox's send failure, not as the error message.
        QCOMPARE(h.model->editOutbox().sendFailure(),
                 notesStatus == 200 ? std::nullopt : std::optional(QStringLiteral("Server error 500: notes")));
        QVERIFY(!h.model->isRecording());
        // The transcript is kept only when the upload failed.
        QCOMPARE(h.model->transcriptInHand(), !uploaded);
        // Busy goes on once and off once, whatever failed.
        QCOMPARE(busy.count(), 2);
        QVERIFY(!h.model->busy());
    }

    // A recording neither side of which was captured still ends, with its notes and its
    // empty transcript sent, but the stop says so beside anything else that failed.
    void aStopThatCapturedNothingSaysSo_data()
    {
        QTest::addColumn<int>("notesStatus");
        QTest::addColumn<int>("uploadStatus");
        QTest::addColumn<QString>("message");
        const QString nothing = AppModel::nothingCapturedText;
        QTest::newRow("all sent") << 200 << 200 << nothing;
        QTest::newRow("notes fail") << 500 << 200 << nothing;
        // The upload failure comes first, then a newline and nothingCapturedText.
        QTest::newRow("upload fails") << 200 << 502 << "Server error 502: upload\n" + nothing;
    }

    void aStopThatCapturedNothingSaysSo()
    {
        QFETCH(int, notesStatus);
        QFETCH(int, uploadStatus);
        QFETCH(QString, message);
        AppModelHarness h;
        h.signIn();
        startRecording(h);
        // The fake capture reports that nothing was captured on either side.
        h.capture->captured = false;
        h.once("PATCH /notes/n-1",
               notesStatus == 200 ? HttpPeer::Reply::json(200, noteReply("n-1"))
                                  : HttpPeer::Reply::json(notesStatus, errorReply("notes")));
        h.once("POST /audio/upload-session/s-1/complete",
               uploadStatus == 200 ? HttpPeer::Reply::json(200, "{}")
                                   : HttpPeer::Reply::json(uploadStatus, errorReply("upload")));
        h.once("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-1"})));

        const auto result = QCoro::waitFor(h.model->finishSession(QStringLiteral("# notes")));

        QCOMPARE(result.has_value(), uploadStatus == 200);
        // An empty seed is still sent.
        QCOMPARE(h.body("POST /audio/upload-session/s-1/complete").value("transcript_seed").toArray(), QJsonArray());
        // nothingCapturedText is shown even when everything was sent.
        QCOMPARE(h.model->errorMessage(), message);
        QVERIFY(!h.model->isRecording());
        QCOMPARE(h.model->transcriptInHand(), uploadStatus != 200);
        QVERIFY(!h.capture->capturing);
    }

    void saveRawNotes()
    {
        AppModelHarness h;
        // The one-argument form saves to the active recording; without one it sends nothing.
        QCoro::waitFor(h.model->saveRawNotes(QStringLiteral("x"))); // no recording: nothing
        // Flushes queued events so that any request would be recorded before the check below.
        QCoreApplication::processEvents();
        QVERIFY(h.peer.requests().isEmpty());

        h.once("PATCH /notes/n-5", HttpPeer::Reply::json(200, noteReply("n-5")));
        // The explicit form returns true on success.
        QVERIFY(QCoro::waitFor(
            h.model->saveRawNotes(QStringLiteral("m-5"), QStringLiteral("n-5"), QStringLiteral("text"))));
        h.once("PATCH /notes/n-5", HttpPeer::Reply::json(500, errorReply("no")));
        // It returns false on failure and sets the error message.
        QVERIFY(!QCoro::waitFor(
            h.model->saveRawNotes(QStringLiteral("m-5"), QStringLiteral("n-5"), QStringLiteral("text"))));
        QCOMPARE(h.model->errorMessage(), QStringLiteral("Server error 500: no"));

        h.signIn();
        startRecording(h);
        h.on("GET /meetings/m-1/note", HttpPeer::Reply::json(404, errorReply("none")));
        h.once("PATCH /notes/n-1", HttpPeer::Reply::json(500, errorReply("active")));
        // During a recording the one-argument form saves to the session's note, n-1.
        QCoro::waitFor(h.model->saveRawNotes(QStringLiteral("y")));
        QCOMPARE(h.body("PATCH /notes/n-1"), (QJsonObject{{"raw_user_notes_markdown", "y"}}));
        // Signed in, the notes are held and sent again: their state, not an alert.
        QVERIFY(!h.model->errorMessage());
        QCOMPARE(h.model->editOutbox().sendFailure(), QStringLiteral("Server error 500: active"));
    }

    // Signing out while the captions finish: the stop writes nothing and sends nothing.
    void logoutDuringStopDropsTheUpload()
    {
        AppModelHarness h;
        h.signIn();
        startRecording(h);
        // Holds the live transcript's finish, so the stop is still busy when the sign-out comes.
        h.live->finishGate.closed = true;
        auto stop = h.model->stopAndProcess();
        QVERIFY(h.model->busy());
        // Signing out while the stop waits.
        h.model->logout();
        h.live->finishGate.open();
        QCOMPARE(QCoro::waitFor(std::move(stop)), std::nullopt);
        QVERIFY(!h.model->busy() && !h.model->transcriptInHand());
        // The capture is stopped twice before the live transcript stops, and the stop then sends
        // nothing.
        QCOMPARE(*h.log, (QStringList{"live.finish", "capture.stop", "capture.stop", "live.stop"}));
        // Flushes queued events so that any request the stop posted would be recorded before the
        // check below.
        QCoreApplication::processEvents();
        QVERIFY(h.peer.requests().isEmpty());
    }
};

// Runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestAppModelRecording)
#include "tst_appmodel_recording.moc"
