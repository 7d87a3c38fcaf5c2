// One meeting end to end per caption mode: the application model over the real backend
// client, capture engine, live transcript and (local mode) on-device recognizer, with speech
// played into the headless sound server and the backend and speech service as local peers.

#include "HttpPeer.h"
#include "SoundPlayback.h"
#include "SpeechServicePeer.h"
#include "VirtualScheduler.h"
#include "api/GoogleAuth.h"
#include "app/AppModel.h"
#include "app/EngineCapture.h"
#include "app/TranscriptCaptions.h"
#include "model/JsonCoding.h"
#include "transcription/LiveTranscript.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace cobblewick;
using namespace cobblewick::testing;
using namespace std::chrono_literals;

namespace {

// The backend of one recorded meeting: s-1 / m-1 / n-1.
struct Backend {
    // The peer records every request it receives; routes() and transcriptSeed() read that record
    // after the meeting ends.
    HttpPeer peer;
    bool holdNotes = false; // the notes save waits for answerHeld()
    Backend()
    {
        // Without a listening backend none of the three meetings can run, so qFatal stops the
        // whole test binary instead of failing one test.
        if (!peer.listen())
            qFatal("the backend peer cannot listen");
        // Replies are chosen by matching method plus path. The held PATCH check must come before
        // the plain PATCH reply: with holdNotes set, the second branch is never reached. Any
        // request not scripted here gets a 500, so it shows up both in the model's behaviour and
        // in routes().
        peer.setHandler([this](const HttpPeer::Request &request) {
            // For example, "PATCH /notes/n-1", the same form routes() records and the tests
            // compare against.
            const QByteArray route = request.method + ' ' + request.path();
            if (route == "POST /audio/upload-session")
                return HttpPeer::Reply::json(200, R"({"upload_session_id":"s-1","meeting_id":"m-1","note_id":"n-1"})");
            if (route == "POST /transcription/deepgram-token")
                return HttpPeer::Reply::json(200, R"({"token":"dg-tok","expires_in":60})");
            if (route == "PATCH /notes/n-1" && holdNotes)
                return HttpPeer::Reply::hang();
            if (route == "PATCH /notes/n-1")
                return HttpPeer::Reply::json(200, R"({"note":{"id":"n-1","meeting_id":"m-1","state":"draft"}})");
            if (route == "POST /audio/upload-session/s-1/complete")
                return HttpPeer::Reply::json(200, "{}");
            if (route == "GET /meetings")
                return HttpPeer::Reply::json(200, R"({"meetings":[{"id":"m-1","status":"processing"}]})");
            return HttpPeer::Reply::json(500, R"({"error":{"message":"unscripted"}})");
        });
    }

    // Every recorded request, in arrival order, as "METHOD path". Tests compare the whole list, so
    // an extra, missing or reordered request fails.
    QStringList routes() const
    {
        QStringList out;
        for (const auto &request : peer.requests())
            out << QString::fromUtf8(request.method + ' ' + request.path());
        return out;
    }

    // Scans the recorded requests for the first complete call and returns the transcript_seed
    // array from its JSON body. If no complete request was made, this yields an empty array.
    QJsonArray transcriptSeed() const
    {
        for (const auto &request : peer.requests()) {
            if (request.path() == "/audio/upload-session/s-1/complete")
                return QJsonDocument::fromJson(request.body).object().value("transcript_seed").toArray();
        }
        return {};
    }
};

// Encodes segments with the same encodeJsonObject the upload uses, so the uploaded seed can be
// compared with the model's committed lines element by element.
QJsonArray asJson(const QList<TranscriptSegmentDTO> &lines)
{
    QJsonArray out;
    for (const auto &line : lines)
        out.append(encodeJsonObject(line));
    return out;
}

} // namespace

class TestAppModelPulse : public QObject {
    Q_OBJECT

    GoogleAuth m_google{GoogleAuth::Options{}};
    // One folder shared by all three meetings and handed to each AppModel. QTemporaryDir removes
    // it when the test object is destroyed.
    QTemporaryDir m_unsent; // kept transcripts

private slots:
    // Playback targets the headless sound server named by PULSE_SERVER, so nothing can run without
    // it. The two unset variables would otherwise change what the tests expect; for instance,
    // cloudMeeting checks for the model "nova-3" in the stream query.
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("PULSE_SERVER"), "run through ctest: the pulseaudio fixture sets PULSE_SERVER");
        qunsetenv("COBBLEWICK_NATIVE_AEC");
        qunsetenv("COBBLEWICK_DEEPGRAM_MODEL");
    }

    void cloudMeeting()
    {
        // Each test sets the mode itself, so the order in which the test functions run does not
        // matter.
        qputenv("COBBLEWICK_TRANSCRIPTION_MODE", "deepgram");
        Backend backend;
        SpeechServicePeer speech;
        QVERIFY(speech.listen());
        // The speech peer checks that the stream authorises with the token the backend route
        // handed out. A connection therefore proves that the backend's token reached the stream.
        speech.expectAuthorization("Bearer dg-tok");
        DeepgramStreamOptions options;
        options.host = speech.host();
        // The stream accepts the peer's certificate through this extra CA list and connects to the
        // peer's host.
        options.extraCaCertificates = {SpeechServicePeer::certificate()};
        AppModel model({std::make_unique<APIClient>(backend.peer.baseUrl()), m_google, RecordingSeam::landed(options), m_unsent.path()});
        // A reference dynamic_cast throws std::bad_cast if the capture is not an EngineCapture,
        // which fails the test rather than using a wrong type.
        auto &engine = dynamic_cast<EngineCapture &>(model.capture()).engine();

        // The meeting id comes from the scripted upload-session reply.
        QCOMPARE(QCoro::waitFor(model.newNote(std::nullopt, {}, std::nullopt)), QStringLiteral("m-1"));
        QVERIFY(engine.isCapturing());
        QVERIFY(speech.waitForConnections(1));
        // QTRY polls until the connection the speech peer accepted has been reported as live by
        // the transcript.
        QTRY_COMPARE(model.live().status(), LiveStatus::live());
        // "nova-3" is what the stream asks for when COBBLEWICK_DEEPGRAM_MODEL is unset, which
        // initTestCase ensures.
        QVERIFY(speech.connections()[0].query.contains({QStringLiteral("model"), QStringLiteral("nova-3")}));
        QVERIFY(speech.problems().isEmpty());

        // Both sides reach the service; it answers for each.
        auto client = startPlaying(QStringLiteral("speakers"), clientSpeech());
        // The client's speech goes to the speakers sink and the coach's phrase to the mic feed.
        // Both must finish playing before the results are scripted.
        auto coach = startPlaying(QStringLiteral("mic_feed"), coachPhrase());
        QVERIFY(finished(*client) && finished(*coach));
        // At least ten audio frames must have reached the service, so the results below answer
        // real streamed audio.
        QVERIFY(speech.waitForBinaryMessages(10));
        // Two final results with the given times and channel indexes. The one on channel 1
        // starting at 0.4 is the one later expected first in the seed, labelled client.
        speech.sendText(SpeechServicePeer::result(QStringLiteral("he was not an ill disposed young man"), true, 0.4, 2.0, 1));
        speech.sendText(SpeechServicePeer::result(QStringLiteral("go somewhere and do something"), true, 3.1, 2.5, 0));
        // Each final result becomes one committed line.
        QTRY_COMPARE(model.live().lines().size(), 2);

        // Finishing saves the raw notes, then completes the upload and reloads the meetings, as
        // the route list below shows.
        QCOMPARE(QCoro::waitFor(model.finishSession(QStringLiteral("# raw notes"))), QStringLiteral("m-1"));

        // The token is fetched right after the upload session and before the notes save. The
        // meeting list is only reloaded after the complete call.
        QCOMPARE(backend.routes(), (QStringList{"POST /audio/upload-session", "POST /transcription/deepgram-token",
                                                "PATCH /notes/n-1", "POST /audio/upload-session/s-1/complete",
                                                "GET /meetings"}));
        // On stop the model sends CloseStream as a text frame, asking the service to end the
        // stream.
        QVERIFY(speech.texts().contains(QByteArray(R"({"type":"CloseStream"})")));
        const QJsonArray seed = backend.transcriptSeed();
        // What was uploaded is exactly what the live transcript committed, in the same order.
        QCOMPARE(seed, asJson(model.live().committedSegments()));
        QCOMPARE(seed.size(), 2);
        QCOMPARE(seed[0].toObject().value("speaker_label"), QJsonValue("client"));
        QVERIFY(!engine.isCapturing());
        // Nothing is left waiting to be sent once the complete call succeeded.
        QVERIFY(!model.isRecording() && !model.transcriptInHand());
        QCOMPARE(model.live().status(), LiveStatus::idle());
        QCOMPARE(model.errorMessage(), std::nullopt);
        QCOMPARE(model.meetings().size(), 1);
    }

    void localMeeting()
    {
        qputenv("COBBLEWICK_TRANSCRIPTION_MODE", "local");
        Backend backend;
        // Local passes run only when the test moves this clock; the last one runs at the stop.
        auto clock = std::make_shared<VirtualScheduler>();
        DeepgramStreamOptions options;
        // The scheduler is never advanced in this test, so the only local recognition pass is the
        // one run at the stop.
        options.scheduler = clock;
        AppModel model({std::make_unique<APIClient>(backend.peer.baseUrl()), m_google, RecordingSeam::landed(options), m_unsent.path()});
        auto &engine = dynamic_cast<EngineCapture &>(model.capture()).engine();

        QCOMPARE(QCoro::waitFor(model.newNote(std::nullopt, {}, std::nullopt)), QStringLiteral("m-1"));
        QVERIFY(engine.isCapturing());
        // In local mode the engine buffers audio for the on-device recogniser; the cloud path does
        // not.
        QVERIFY(engine.bufferingEnabled());
        QCOMPARE(engine.lastError(), std::nullopt);
        // Preparing the on-device model can take long, hence the 30 second wait.
        QTRY_VERIFY_WITH_TIMEOUT(model.modelReady(), 30000);
        QVERIFY(!model.modelDownloading());
        // Once the model is ready, progress is reported as exactly 1.0.
        QCOMPARE(model.modelProgress(), 1.0);

        QVERIFY(finished(*startPlaying(QStringLiteral("mic_feed"), coachPhrase())));
        // Waits until the coach window holds at least 16000 * 4 = 64000 samples, so the pass at
        // the stop has the whole phrase to recognise.
        QTRY_VERIFY_WITH_TIMEOUT(engine.coachWindow().samples.size() >= size_t(16000 * 4), 15000);

        QCOMPARE(QCoro::waitFor(model.finishSession(QStringLiteral("# raw notes"))), QStringLiteral("m-1"));

        // Local mode asks for no speech token, so that route is missing from the list.
        QCOMPARE(backend.routes(), (QStringList{"POST /audio/upload-session", "PATCH /notes/n-1",
                                                "POST /audio/upload-session/s-1/complete", "GET /meetings"}));
        const QJsonArray seed = backend.transcriptSeed();
        QCOMPARE(seed, asJson(model.live().committedSegments()));
        // Only the mic feed was played, so the single line is the coach's.
        QCOMPARE(seed.size(), 1);
        QCOMPARE(seed[0].toObject().value("text"), QJsonValue("go somewhere and do something"));
        QCOMPARE(seed[0].toObject().value("speaker_label"), QJsonValue("coach"));
        QVERIFY(!engine.isCapturing());
        QVERIFY(!model.isRecording());
        QCOMPARE(model.errorMessage(), std::nullopt);
    }

    // Stop while the notes save waits: capture ends at once, and what is said afterwards is
    // neither captured nor uploaded.
    void nothingSaidAfterStopIsUploaded()
    {
        qputenv("COBBLEWICK_TRANSCRIPTION_MODE", "local");
        Backend backend;
        // The notes save is left unanswered until answerHeld, so the finish is stuck between the
        // capture stop and the upload.
        backend.holdNotes = true;
        auto clock = std::make_shared<VirtualScheduler>();
        DeepgramStreamOptions options;
        options.scheduler = clock;
        AppModel model({std::make_unique<APIClient>(backend.peer.baseUrl()), m_google, RecordingSeam::landed(options),
                        m_unsent.path()});
        auto &engine = dynamic_cast<EngineCapture &>(model.capture()).engine();
        QCOMPARE(QCoro::waitFor(model.newNote(std::nullopt, {}, std::nullopt)), QStringLiteral("m-1"));
        QTRY_VERIFY_WITH_TIMEOUT(model.modelReady(), 30000);
        QVERIFY(finished(*startPlaying(QStringLiteral("mic_feed"), coachPhrase())));
        QTRY_VERIFY_WITH_TIMEOUT(engine.coachWindow().samples.size() >= size_t(16000 * 4), 15000);

        // Not awaited: the finish runs up to the held notes save and suspends there.
        auto finishing = model.finishSession(QStringLiteral("# raw notes"));
        // Capture ends synchronously in finishSession, before the save is even answered.
        QVERIFY(!engine.isCapturing());
        QVERIFY(!model.isCapturing());
        // The two requests are the upload session and the held notes save.
        QVERIFY(backend.peer.waitForRequests(2));
        // This is played after the stop. If it were captured, a client line would appear in the
        // seed below.
        QVERIFY(finished(*startPlaying(QStringLiteral("speakers"), clientSpeech())));
        // Releases the held save, and with it the upload.
        QVERIFY(backend.peer.answerHeld(HttpPeer::Reply::json(200, R"({"note":{"id":"n-1","meeting_id":"m-1","state":"draft"}})")));
        QCOMPARE(QCoro::waitFor(std::move(finishing)), QStringLiteral("m-1"));

        const QJsonArray seed = backend.transcriptSeed();
        // Only the coach line spoken before the stop is in the upload.
        QCOMPARE(seed.size(), 1);
        QCOMPARE(seed[0].toObject().value("text"), QJsonValue("go somewhere and do something"));
        QCOMPARE(seed[0].toObject().value("speaker_label"), QJsonValue("coach"));
    }
};

// Runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestAppModelPulse)
#include "tst_appmodel_pulse.moc"
