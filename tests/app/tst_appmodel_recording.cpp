// The recording flow: starting (both caption modes and their credentials), the model's
// preparation, stopping and uploading, the kept upload and its retry, and the refusals.

#include "AppModelHarness.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

using namespace cobblewick;
using namespace cobblewick::testing;

namespace {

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
    h.once("POST /audio/upload-session", HttpPeer::Reply::json(200, uploadSessionReply("s-1", "m-1", "n-1")));
    h.once(kTokenRoute, HttpPeer::Reply::json(200, R"({"token":"dg-1","expires_in":60})"));
    if (QCoro::waitFor(h.model->newNote(std::nullopt, QStringLiteral("New note"), std::nullopt)) != "m-1")
        qFatal("the recording did not start");
    h.peer.takeRequests();
    h.log->clear();
}

} // namespace

class TestAppModelRecording : public QObject {
    Q_OBJECT

private slots:
    void init() { qunsetenv("COBBLEWICK_DEEPGRAM_MODEL"); }

    void beginCaptureBranches_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<int>("tokenStatus"); // 0: not asked
        QTest::addColumn<QByteArray>("token");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<LiveStatus>("status");
        const QString upload = "POST /audio/upload-session";
        const QString tokenRequest = "POST /transcription/deepgram-token";
        QTest::newRow("cloud, backend token") << QByteArray("deepgram") << 200 << QByteArray("dg-1") << QByteArray("k-1")
            << QStringList{upload, tokenRequest, "live.startDeepgram [Bearer dg-1] nova-2", "capture.start"}
            << LiveStatus::connecting();
        QTest::newRow("cloud, token fails, trimmed key") << QByteArray("deepgram") << 500 << QByteArray() << QByteArray(" \tk-1\n")
            << QStringList{upload, tokenRequest, "live.startDeepgram [Token k-1] nova-2", "capture.start"}
            << LiveStatus::connecting();
        QTest::newRow("cloud, empty token, key") << QByteArray("deepgram") << 200 << QByteArray("") << QByteArray("k-1")
            << QStringList{upload, tokenRequest, "live.startDeepgram [Token k-1] nova-2", "capture.start"}
            << LiveStatus::connecting();
        QTest::newRow("cloud, no credentials") << QByteArray("deepgram") << 500 << QByteArray() << QByteArray("  ")
            << QStringList{upload, tokenRequest, "capture.buffering off", "capture.clearPCM", "capture.start",
                           "live.markUnavailable " + AppModel::cloudUnavailableText}
            << LiveStatus::failed(AppModel::cloudUnavailableText);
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
        h.warmUp->gate.closed = true;
        h.once("POST /audio/upload-session", HttpPeer::Reply::json(200, uploadSessionReply("s-1", "m-1", "n-1")));
        if (tokenStatus == 200)
            h.once(kTokenRoute, HttpPeer::Reply::json(200, R"({"token":")" + token + R"(","expires_in":60})"));
        else if (tokenStatus)
            h.once(kTokenRoute, HttpPeer::Reply::json(tokenStatus, errorReply("no token")));

        QCOMPARE(QCoro::waitFor(h.model->newNote(std::nullopt, {}, std::nullopt)), QStringLiteral("m-1"));

        QCOMPARE(*h.log, log);
        QCOMPARE(h.model->live().status(), status);
        QCOMPARE(h.body("POST /audio/upload-session"), (QJsonObject{{"title", "New note"}}));
        if (tokenStatus) {
            QCOMPARE(h.body(kTokenRoute), QJsonObject());
            QCOMPARE(h.request(kTokenRoute)->header("Authorization"), QByteArray("Bearer tok-1"));
        }
        QCOMPARE(h.model->activeSession()->uploadSessionId, QStringLiteral("s-1"));
        QCOMPARE(h.model->errorMessage(), std::nullopt);
        QVERIFY(!h.model->busy());
        QCOMPARE(h.model->modelDownloading(), mode == "local");
        h.warmUp->gate.open();
        QTRY_VERIFY(!h.model->modelDownloading());
        qunsetenv("COBBLEWICK_TRANSCRIPTION_MODE");
    }

    void startSessionSendsItsArguments()
    {
        AppModelHarness h;
        h.once("POST /audio/upload-session", HttpPeer::Reply::json(200, uploadSessionReply("s-1", "m-1", "n-1")));
        Client client;
        client.id = QStringLiteral("c-1");
        client.name = QStringLiteral("Ann");
        QCoro::waitFor(h.model->startSession(client, QStringLiteral("  "), QStringLiteral("t-1")));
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
        h.on("POST /audio/upload-session/s-1/complete", HttpPeer::Reply::json(200, "{}"));
        h.on("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({})));
        QList<std::pair<double, bool>> progress;
        connect(h.model.get(), &AppModel::modelProgressChanged, this, [&] {
            progress << std::pair(h.model->modelProgress(), QThread::currentThread() == thread());
        });

        for (int i = 0; i < 2; ++i) {
            h.once("POST /audio/upload-session", HttpPeer::Reply::json(200, uploadSessionReply("s-1", "m-1", "n-1")));
            QVERIFY(QCoro::waitFor(h.model->newNote(std::nullopt, {}, std::nullopt)));
            QVERIFY(QCoro::waitFor(h.model->stopAndProcess()));
        }
        QCOMPARE(h.log->count("transcriber.warmUp"), 1);
        QVERIFY(h.model->modelDownloading() && !h.model->modelReady());

        h.warmUp->gate.open();
        QTRY_VERIFY(h.model->modelReady());
        QVERIFY(!h.model->modelDownloading());
        QTRY_COMPARE(h.model->modelProgress(), 1.0);
        QCOMPARE(progress, (QList<std::pair<double, bool>>{{0.0, true}, {0.25, true}, {1.0, true}}));

        h.once("POST /audio/upload-session", HttpPeer::Reply::json(200, uploadSessionReply("s-1", "m-1", "n-1")));
        QVERIFY(QCoro::waitFor(h.model->newNote(std::nullopt, {}, std::nullopt)));
        QCOMPARE(h.log->count("transcriber.warmUp"), 1);
        qunsetenv("COBBLEWICK_TRANSCRIPTION_MODE");
    }

    void aFailedPreparationIsReportedAndTriedAgain()
    {
        AppModelHarness h;
        h.warmUp->fails = true;
        QCoro::waitFor(h.model->prepareModel());
        QCOMPARE(h.model->errorMessage(), QStringLiteral("The speech model could not be loaded."));
        QVERIFY(!h.model->modelDownloading() && !h.model->modelReady());
        h.warmUp->fails = false;
        QCoro::waitFor(h.model->prepareModel());
        QVERIFY(h.model->modelReady());
        QCOMPARE(h.log->count("transcriber.warmUp"), 2);
    }

    void stopUploadsTheSortedTranscript()
    {
        AppModelHarness h;
        h.signIn();
        startRecording(h);
        h.live->setLines({line("client", 900, "b"), line("coach", 100, "a"), line("coach", 900, "c"),
                          line("client", 500, "d")});
        h.once("POST /audio/upload-session/s-1/complete", HttpPeer::Reply::json(200, "{}"));
        h.once("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-1"})));
        QSignalSpy busy(h.model.get(), &AppModel::busyChanged);

        QCOMPARE(QCoro::waitFor(h.model->stopAndProcess()), QStringLiteral("m-1"));

        QCOMPARE(*h.log, (QStringList{"live.finish", "capture.stop", "live.stop",
                                      "POST /audio/upload-session/s-1/complete", "GET /meetings"}));
        const QJsonArray seed = h.body("POST /audio/upload-session/s-1/complete").value("transcript_seed").toArray();
        QStringList texts;
        for (const QJsonValue &segment : seed)
            texts << segment.toObject().value("text").toString();
        QCOMPARE(texts, (QStringList{"a", "d", "b", "c"})); // equal starts keep their order
        QCOMPARE(seed[0].toObject(), (QJsonObject{{"channel", "mic"}, {"speaker_label", "coach"}, {"start_ms", 100},
                                                  {"end_ms", 600}, {"text", "a"}, {"confidence", 0.9}}));
        QVERIFY(!h.model->isRecording() && !h.model->hasUnsentTranscript());
        QCOMPARE(h.model->meetings().size(), 1);
        QCOMPARE(busy.count(), 2);
    }

    void aFailedUploadIsSentAgainUnchanged()
    {
        AppModelHarness h;
        h.signIn();
        startRecording(h);
        h.live->setLines({line("coach", 100, "kept")});
        h.once("POST /audio/upload-session/s-1/complete", HttpPeer::Reply::json(503, errorReply("busy")));
        QCOMPARE(QCoro::waitFor(h.model->stopAndProcess()), std::nullopt);
        QCOMPARE(h.model->errorMessage(), QStringLiteral("Server error 503: busy"));
        QVERIFY(h.model->isRecording() && h.model->hasUnsentTranscript());
        QVERIFY(!h.model->busy());
        QVERIFY(!h.capture->capturing);

        // New captions after the stop must not change what is sent.
        h.live->setLines({line("coach", 50, "later")});
        h.log->clear();
        h.once("POST /audio/upload-session/s-1/complete", HttpPeer::Reply::json(200, ""));
        h.once("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({})));
        QCOMPARE(QCoro::waitFor(h.model->stopAndProcess()), QStringLiteral("m-1"));
        QCOMPARE(*h.log, (QStringList{"POST /audio/upload-session/s-1/complete", "GET /meetings"}));
        QCOMPARE(h.request("POST /audio/upload-session/s-1/complete", 1)->body,
                 h.request("POST /audio/upload-session/s-1/complete", 0)->body);
        QVERIFY(!h.model->isRecording() && !h.model->hasUnsentTranscript());
    }

    void aStartIsRefusedWhileARecordingWaits_data()
    {
        QTest::addColumn<bool>("uploadFailed");
        QTest::newRow("recording") << false;
        QTest::newRow("upload pending") << true;
    }

    void aStartIsRefusedWhileARecordingWaits()
    {
        QFETCH(bool, uploadFailed);
        AppModelHarness h;
        h.signIn();
        startRecording(h);
        if (uploadFailed) {
            h.once("POST /audio/upload-session/s-1/complete", HttpPeer::Reply::json(500, errorReply("x")));
            QCoro::waitFor(h.model->stopAndProcess());
            h.peer.takeRequests();
            h.log->clear();
        }
        QSignalSpy busy(h.model.get(), &AppModel::busyChanged);

        QCOMPARE(QCoro::waitFor(h.model->newNote(std::nullopt, {}, std::nullopt)), QStringLiteral("m-1"));
        QCOMPARE(h.model->errorMessage(), AppModel::anotherRecordingText);
        h.model->setErrorMessage(std::nullopt);
        QVERIFY(!QCoro::waitFor(h.model->startExistingSession(QStringLiteral("m-2"), QStringLiteral("n-2"))));
        QCOMPARE(h.model->errorMessage(), AppModel::anotherRecordingText);
        h.model->setErrorMessage(std::nullopt);
        QVERIFY(!QCoro::waitFor(h.model->deleteMeeting(QStringLiteral("m-1"))));
        QCOMPARE(h.model->errorMessage(), AppModel::meetingRecordingText);

        QCOMPARE(busy.count(), 0);
        QCoreApplication::processEvents();
        QVERIFY(h.peer.requests().isEmpty());
        QVERIFY(h.log->isEmpty());
        QCOMPARE(h.model->activeSession()->meetingId, QStringLiteral("m-1"));
    }

    void newNoteReturnsOnlyItsOwnMeeting()
    {
        AppModelHarness h;
        h.once("POST /audio/upload-session", HttpPeer::Reply::json(500, errorReply("no")));
        QCOMPARE(QCoro::waitFor(h.model->newNote(std::nullopt, {}, std::nullopt)), std::nullopt);
        QCOMPARE(h.model->errorMessage(), QStringLiteral("Server error 500: no"));
        QVERIFY(!h.model->isRecording());
        QVERIFY(h.log->count("capture.start") == 0);
    }

    void startExistingSessionUsesTheMeetingAsUploadSession()
    {
        AppModelHarness h;
        h.signIn();
        h.once("POST /meetings/m-9/start-recording", HttpPeer::Reply::json(200, R"({"meeting":{"id":"m-9"}})"));
        h.once(kTokenRoute, HttpPeer::Reply::json(200, R"({"token":"dg-1","expires_in":60})"));
        h.once("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-9"})));
        QVERIFY(QCoro::waitFor(h.model->startExistingSession(QStringLiteral("m-9"), QStringLiteral("n-9"))));
        QCOMPARE(*h.log, (QStringList{"POST /meetings/m-9/start-recording", "POST /transcription/deepgram-token",
                                      "live.startDeepgram [Bearer dg-1] nova-3", "capture.start", "GET /meetings"}));
        QVERIFY(h.request("POST /meetings/m-9/start-recording")->body.isEmpty());
        const UploadSession session = *h.model->activeSession();
        QCOMPARE(QStringList({session.uploadSessionId, session.meetingId, session.noteId}),
                 (QStringList{"m-9", "m-9", "n-9"}));

        h.once("POST /audio/upload-session/m-9/complete", HttpPeer::Reply::json(200, "{}"));
        h.once("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-9"})));
        QCOMPARE(QCoro::waitFor(h.model->stopAndProcess()), QStringLiteral("m-9"));
    }

    void aFailedStartChangesNothing()
    {
        AppModelHarness h;
        h.once("POST /meetings/m-9/start-recording", HttpPeer::Reply::json(409, errorReply("already")));
        QVERIFY(!QCoro::waitFor(h.model->startExistingSession(QStringLiteral("m-9"), QStringLiteral("n-9"))));
        QCOMPARE(h.model->errorMessage(), QStringLiteral("Server error 409: already"));
        QVERIFY(!h.model->isRecording() && !h.model->busy());
        QCOMPARE(*h.log, QStringList{"POST /meetings/m-9/start-recording"});
    }

    // The notes are saved first; their failure never stops the upload and is told after it.
    void finishSessionSavesTheNotesFirst_data()
    {
        QTest::addColumn<int>("notesStatus");
        QTest::addColumn<int>("uploadStatus");
        QTest::addColumn<bool>("uploaded");
        QTest::addColumn<QString>("message");
        QTest::newRow("both succeed") << 200 << 200 << true << QString();
        QTest::newRow("notes fail") << 500 << 200 << true << "The notes were not saved. Server error 500: notes";
        QTest::newRow("upload fails") << 200 << 502 << false << "Server error 502: upload";
        QTest::newRow("both fail") << 500 << 502 << false
                                   << "Server error 502: upload\nThe notes were not saved. Server error 500: notes";
    }

    void finishSessionSavesTheNotesFirst()
    {
        QFETCH(int, notesStatus);
        QFETCH(int, uploadStatus);
        QFETCH(bool, uploaded);
        QFETCH(QString, message);
        AppModelHarness h;
        h.signIn();
        startRecording(h);
        h.once("PATCH /notes/n-1", notesStatus == 200 ? HttpPeer::Reply::json(200, noteReply("n-1"))
                                                      : HttpPeer::Reply::json(notesStatus, errorReply("notes")));
        h.once("POST /audio/upload-session/s-1/complete",
               uploadStatus == 200 ? HttpPeer::Reply::json(200, "{}") : HttpPeer::Reply::json(uploadStatus, errorReply("upload")));
        h.once("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-1"})));
        QSignalSpy busy(h.model.get(), &AppModel::busyChanged);
        QList<std::optional<QString>> messageWhileBusy;
        connect(h.model.get(), &AppModel::errorMessageChanged, this, [&] {
            if (h.model->busy())
                messageWhileBusy << h.model->errorMessage();
        });

        const auto result = QCoro::waitFor(h.model->finishSession(QStringLiteral("# notes")));

        QCOMPARE(result.has_value(), uploaded);
        QCOMPARE(h.log->first(), QStringLiteral("PATCH /notes/n-1"));
        QCOMPARE(h.log->at(1), QStringLiteral("live.finish"));
        QCOMPARE(h.body("PATCH /notes/n-1"), (QJsonObject{{"raw_user_notes_markdown", "# notes"}}));
        QCOMPARE(h.model->errorMessage(), message.isNull() ? std::nullopt : std::optional(message));
        QCOMPARE(h.model->isRecording(), !uploaded);
        QCOMPARE(busy.count(), 2);
        QVERIFY(!h.model->busy());
    }

    void saveRawNotes()
    {
        AppModelHarness h;
        QCoro::waitFor(h.model->saveRawNotes(QStringLiteral("x"))); // no recording: nothing
        QCoreApplication::processEvents();
        QVERIFY(h.peer.requests().isEmpty());

        h.once("PATCH /notes/n-5", HttpPeer::Reply::json(200, noteReply("n-5")));
        QVERIFY(QCoro::waitFor(h.model->saveRawNotes(QStringLiteral("n-5"), QStringLiteral("text"))));
        h.once("PATCH /notes/n-5", HttpPeer::Reply::json(500, errorReply("no")));
        QVERIFY(!QCoro::waitFor(h.model->saveRawNotes(QStringLiteral("n-5"), QStringLiteral("text"))));
        QCOMPARE(h.model->errorMessage(), QStringLiteral("Server error 500: no"));

        h.signIn();
        startRecording(h);
        h.once("PATCH /notes/n-1", HttpPeer::Reply::json(500, errorReply("active")));
        QCoro::waitFor(h.model->saveRawNotes(QStringLiteral("y")));
        QCOMPARE(h.body("PATCH /notes/n-1"), (QJsonObject{{"raw_user_notes_markdown", "y"}}));
        QCOMPARE(h.model->errorMessage(), QStringLiteral("Server error 500: active"));
    }

    // Signing out while the captions finish: the stop writes nothing and sends nothing.
    void logoutDuringStopDropsTheUpload()
    {
        AppModelHarness h;
        h.signIn();
        startRecording(h);
        h.live->finishGate.closed = true;
        auto stop = h.model->stopAndProcess();
        QVERIFY(h.model->busy());
        h.model->logout();
        h.live->finishGate.open();
        QCOMPARE(QCoro::waitFor(std::move(stop)), std::nullopt);
        QVERIFY(!h.model->busy() && !h.model->hasUnsentTranscript());
        QCOMPARE(*h.log, (QStringList{"live.finish", "capture.stop", "live.stop"}));
        QCoreApplication::processEvents();
        QVERIFY(h.peer.requests().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAppModelRecording)
#include "tst_appmodel_recording.moc"
