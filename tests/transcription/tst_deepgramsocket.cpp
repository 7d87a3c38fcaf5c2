/*
 * Runs the multichannel stream over a real TLS WebSocket against a local speech-service peer that
 * checks each connection's query and Authorization header. Recorder collects results and statuses
 * under a mutex and notes which thread delivered each one. makeStream keeps the stream on the test
 * thread and drives its ticks from a virtual scheduler, so each clock advance sends frames
 * deterministically and QTRY macros poll for the asynchronous socket side. The cases cover
 * interleaved stereo frames, how each channel-index form maps to speaker and channel, drops and
 * reconnects with their result times, connection failures, and one run on real time and threads.
 */
#include "SpeechServicePeer.h"
#include "VirtualScheduler.h"
#include "audio/WebRTCEchoCanceller.h"
#include "transcription/DeepgramMultichannelStream.h"

#include <QTest>
#include <QThread>

#include <mutex>
#include <thread>

using namespace cobblewick;
using namespace std::chrono_literals;
using std::chrono::milliseconds;

namespace {

// Passed to the stream as its token and expected verbatim by the peer, so the stream must send the
// token unchanged as the header value.
const QByteArray authorization = "Token test-key";

// The stereo form of the listen query; any mismatch is recorded by the peer and surfaces through
// problems().
const SpeechServicePeer::QueryItems expectedQuery{
    {"model", "nova-3"},         {"encoding", "linear16"},       {"sample_rate", "16000"},
    {"channels", "2"},           {"multichannel", "true"},       {"smart_format", "true"},
    {"interim_results", "true"}, {"endpointing", "300"},         {"utterance_end_ms", "1000"},
    {"vad_events", "true"},      {"mip_opt_out", "true"},
};

// Builds little-endian 16-bit PCM with every sample equal to value; 1600 samples are 3200 bytes,
// or 100 ms at 16 kHz.
QByteArray constantPcm(qint16 value, int samples)
{
    // Uninitialized is enough because the loop writes every byte.
    QByteArray out(2 * samples, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i) {
        out[2 * i] = char(quint16(value) & 0xFF);
        out[2 * i + 1] = char(quint16(value) >> 8);
    }
    return out;
}

// Reads the little-endian sample at byteOffset; both bytes must lie inside frame, and the quint8
// casts keep a negative char from sign-extending into the high byte.
qint16 sampleAt(const QByteArray &frame, int byteOffset)
{
    return qint16(quint8(frame[byteOffset]) | (quint8(frame[byteOffset + 1]) << 8));
}

// Callbacks may come from the stream's thread: everything they record is locked (with a
// std::mutex, which the thread sanitizer can follow).
struct Recorder {
    // Mutable so the const accessors below can lock it.
    mutable std::mutex mutex;
    QList<DeepgramResult> results;
    QList<DeepgramStatus> statuses;
    // Compared against the test thread to show which thread ran each callback.
    QList<QThread *> resultThreads;
    QList<QThread *> statusThreads;

    // The lambda keeps a raw this, so the Recorder must outlive the stream; each test declares it
    // before the stream for that reason.
    DeepgramMultichannelStream::ResultCallback onResult()
    {
        return [this](const DeepgramResult &r) {
            std::lock_guard lock(mutex);
            results.append(r);
            resultThreads.append(QThread::currentThread());
        };
    }
    DeepgramMultichannelStream::StatusCallback onStatus()
    {
        return [this](const DeepgramStatus &s) {
            std::lock_guard lock(mutex);
            statuses.append(s);
            statusThreads.append(QThread::currentThread());
        };
    }
    // Returns a copy so the caller can use it after the lock is released.
    QList<DeepgramStatus> statusList() const
    {
        std::lock_guard lock(mutex);
        return statuses;
    }
    QList<DeepgramResult> resultList() const
    {
        std::lock_guard lock(mutex);
        return results;
    }
    std::optional<DeepgramStatus> lastStatus() const
    {
        std::lock_guard lock(mutex);
        // Empty until the first status, so a QTRY_COMPARE against live() keeps polling rather than
        // failing.
        return statuses.isEmpty() ? std::nullopt : std::optional(statuses.last());
    }
};

// Listens and checks every connection for the stream's query and header.
bool listenExpectingTheStream(SpeechServicePeer &peer)
{
    peer.expectAuthorization(authorization);
    peer.expectQuery(expectedQuery);
    return peer.listen();
}

} // namespace

// The real socket (QWebSocket over TLS) against the local speech-service peer. Timing runs
// on virtual time except in the one end-to-end case.
class DeepgramSocketTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DeepgramMultichannelStream> makeStream(SpeechServicePeer &peer, Recorder &recorder,
                                                           const std::shared_ptr<VirtualScheduler> &clock,
                                                           bool trustPeer = true)
    {
        // ownThread false keeps the stream on the test thread, so only clock advances trigger its
        // timed sending.
        DeepgramStreamOptions options;
        options.scheduler = clock;
        options.host = peer.host();
        // Without this the peer's self-made certificate fails TLS verification.
        if (trustPeer)
            options.extraCaCertificates = {SpeechServicePeer::certificate()};
        options.ownThread = false;
        return std::make_unique<DeepgramMultichannelStream>(QString::fromLatin1(authorization), QStringLiteral("nova-3"),
                                                            recorder.onResult(), recorder.onStatus(), nullptr,
                                                            std::nullopt, options);
    }

private slots:
    void initTestCase()
    {
        qputenv("COBBLEWICK_WEBRTC_AEC", "off");
        qputenv("COBBLEWICK_ACOUSTIC_AEC", "off");
    }

    void resultsOfEveryChannelFormArrive()
    {
        SpeechServicePeer peer;
        QVERIFY(listenExpectingTheStream(peer));
        auto clock = std::make_shared<VirtualScheduler>();
        Recorder recorder;
        auto stream = makeStream(peer, recorder, clock);
        stream->start();
        QTRY_COMPARE(recorder.lastStatus(), DeepgramStatus::live());

        // Each side gets 100 ms, exactly one tick's worth, so one advance yields one whole frame.
        stream->sendCoach(constantPcm(11, 1600));
        stream->sendClient(constantPcm(-22, 1600));
        clock->advance(100ms);
        QVERIFY(peer.waitForBinaryMessages(1));
        const QByteArray frame = peer.binaryMessages().first().data;
        // 1600 samples times two channels times two bytes: the stream interleaves coach then
        // client sample by sample, as the first and last pairs show.
        QCOMPARE(frame.size(), 6400);
        QCOMPARE(sampleAt(frame, 0), qint16(11));
        QCOMPARE(sampleAt(frame, 2), qint16(-22));
        QCOMPARE(sampleAt(frame, 6396), qint16(11));
        QCOMPARE(sampleAt(frame, 6398), qint16(-22));

        using Form = SpeechServicePeer::ChannelForm;
        // Index 0 maps to coach/mic and index 1 to client/system; an index of 2 gets the label
        // channel2, and with Form::none the index is not sent, so 5 is ignored and channel 0
        // applies.
        const QList<std::tuple<Form, int, QString, QString>> cases{
            {Form::topLevelArray, 1, "client", "system"},   {Form::topLevelNumber, 0, "coach", "mic"},
            {Form::topLevelString, 1, "client", "system"},  {Form::insideChannel, 1, "client", "system"},
            {Form::insideMetadata, 2, "channel2", "channel2"}, {Form::none, 5, "coach", "mic"},
        };
        for (const auto &[form, index, speaker, channel] : cases)
            QVERIFY(peer.sendText(SpeechServicePeer::result(QStringLiteral("words"), false, 0.5, 0.25, index, form)));
        QTRY_COMPARE(recorder.resultList().size(), cases.size());
        for (qsizetype i = 0; i < cases.size(); ++i) {
            const DeepgramResult &r = recorder.resultList().at(i);
            QCOMPARE(r.speaker, std::get<2>(cases[i]));
            QCOMPARE(r.channel, std::get<3>(cases[i]));
            QCOMPARE(r.startMs, 500);
            QCOMPARE(r.endMs, 750);
        }

        stream->close();
        QTRY_VERIFY(!peer.isConnected());
        // 1001 is the WebSocket going-away code, which close() sends.
        QTRY_COMPARE(peer.connections().first().clientCloseCode, std::optional<int>(1001));
        QCOMPARE(peer.problems(), QStringList());
        // Closing adds no status of its own.
        QCOMPARE(recorder.statusList(), (QList{DeepgramStatus::connecting(), DeepgramStatus::live()}));
    }

    // The peer drops the connection five times: each drop reconnects, audio captured in the
    // meantime goes out first at one frame per tick, and result times stay on the audio's
    // own clock. The sixth drop is final.
    void survivesFiveDropsThenFails()
    {
        SpeechServicePeer peer;
        QVERIFY(listenExpectingTheStream(peer));
        auto clock = std::make_shared<VirtualScheduler>();
        Recorder recorder;
        auto stream = makeStream(peer, recorder, clock);

        int captured = 0; // 100 ms chunks handed in; chunk k carries the value k + 1
        auto captureAndTick = [&] {
            ++captured;
            stream->sendCoach(constantPcm(qint16(captured), 1600));
            stream->sendClient(constantPcm(qint16(-captured), 1600));
            clock->advance(100ms);
        };

        stream->start();
        int framesSent = 0;
        // Six connections: five drops that reconnect and a sixth that is final.
        for (int connection = 0; connection < 6; ++connection) {
            QTRY_COMPARE(recorder.lastStatus(), DeepgramStatus::live());
            QCOMPARE(peer.connectionCount(), connection + 1);
            for (int i = 0; i < 5; ++i) {
                captureAndTick();
                ++framesSent;
                QVERIFY(peer.waitForBinaryMessages(framesSent));
                QCOMPARE(peer.binaryMessages().size(), framesSent); // one frame per tick, never more
            }
            // A result for the last frame, timed on this socket's own audio clock.
            const int framesOnSocket = int(peer.binaryMessages(connection).size());
            QVERIFY(peer.sendText(SpeechServicePeer::result(QStringLiteral("line %1").arg(connection), true,
                                                            (framesOnSocket - 1) * 0.1, 0.1, 0)));
            QTRY_COMPARE(recorder.resultList().size(), connection + 1);
            const qint16 lastValue = sampleAt(peer.binaryMessages().last().data, 0);
            // On the second socket, three chunks were captured during the wait, so it sends chunks
            // 6 to 10; its result starts at 0.4 s, and 500 ms of earlier audio makes 900, which is
            // (10 - 1) * 100.
            QCOMPARE(recorder.resultList().last().startMs, (lastValue - 1) * 100);

            QVERIFY(peer.dropConnection());
            // No reconnecting status follows the last drop.
            if (connection == 5)
                break;
            QTRY_COMPARE(recorder.lastStatus(), DeepgramStatus::reconnecting());
            // Capture goes on while the stream waits to reconnect.
            for (int waited = 0; waited < 300 * (connection + 1); waited += 100)
                captureAndTick();
        }
        QTRY_COMPARE(recorder.lastStatus()->kind(), DeepgramStatus::Kind::failed);
        QVERIFY(!recorder.lastStatus()->message().isEmpty());
        QCOMPARE(recorder.statusList().count(DeepgramStatus::reconnecting()), 5);
        // Ten more virtual seconds bring no seventh connection.
        clock->advance(10s);
        QCOMPARE(peer.connectionCount(), 6);

        // Across all sockets every chunk went out exactly once and in order.
        const auto frames = peer.binaryMessages();
        // binaryMessages() with no argument spans all connections, so frame i must carry chunk i +
        // 1; chunks still pending at the end are never sent.
        for (qsizetype i = 0; i < frames.size(); ++i) {
            QCOMPARE(frames[i].data.size(), 6400);
            QCOMPARE(sampleAt(frames[i].data, 0), qint16(i + 1));
            QCOMPARE(sampleAt(frames[i].data, 2), qint16(-(i + 1)));
        }
        QCOMPARE(peer.problems(), QStringList());
    }

    void connectionFailuresReconnect_data()
    {
        QTest::addColumn<bool>("trustPeer");
        QTest::addColumn<bool>("refuse");
        // The stream does not trust the peer's certificate, so TLS fails.
        QTest::newRow("untrusted certificate") << false << false;
        QTest::newRow("handshake refused") << true << true;
    }
    void connectionFailuresReconnect()
    {
        QFETCH(bool, trustPeer);
        QFETCH(bool, refuse);
        SpeechServicePeer peer;
        QVERIFY(peer.listen());
        peer.setRefuseConnections(refuse);
        auto clock = std::make_shared<VirtualScheduler>();
        Recorder recorder;
        auto stream = makeStream(peer, recorder, clock, trustPeer);
        stream->start();
        // Both failures are retried rather than reported as failed, and neither reaches the peer
        // as a counted connection.
        QTRY_COMPARE(recorder.lastStatus(), DeepgramStatus::reconnecting());
        QCOMPARE(recorder.statusList(), (QList{DeepgramStatus::connecting(), DeepgramStatus::reconnecting()}));
        QCOMPARE(peer.connectionCount(), 0);
    }

    // The one case on real time: own thread, system clock, WebRTC canceller, audio handed
    // in from another thread; finish, late results, the service's close, then close().
    void streamsEndToEndInRealTime()
    {
        SpeechServicePeer peer;
        QVERIFY(listenExpectingTheStream(peer));
        // The peer closes the socket once it receives CloseStream.
        peer.setCloseOnCloseStream(true);
        Recorder recorder;
        // No scheduler and no ownThread override, so the stream takes its defaults.
        DeepgramStreamOptions options;
        options.host = peer.host();
        options.extraCaCertificates = {SpeechServicePeer::certificate()};
        auto canceller = WebRTCEchoCanceller::create(16000);
        QVERIFY(canceller);
        DeepgramMultichannelStream stream(QString::fromLatin1(authorization), QStringLiteral("nova-3"),
                                          recorder.onResult(), recorder.onStatus(), std::move(canceller),
                                          std::nullopt, options);
        QCOMPARE(stream.echoCancellerMode(), EchoCancellerMode::webrtc);
        stream.start();
        // start() reports connecting synchronously on the calling thread; the later check of
        // statusThreads depends on this.
        QCOMPARE(recorder.statusList(), QList{DeepgramStatus::connecting()});
        QTRY_COMPARE(recorder.lastStatus(), DeepgramStatus::live());

        constexpr int chunks = 15;
        // Audio is handed in as fast as the thread can go, with no pacing.
        std::thread capture([&] {
            for (int k = 1; k <= chunks; ++k) {
                stream.sendCoach(constantPcm(qint16(100 * k), 1600));
                stream.sendClient(constantPcm(qint16(-k), 1600));
            }
        });
        capture.join();
        // The last client chunk is -15; real time needs a generous timeout.
        QTRY_VERIFY_WITH_TIMEOUT(!peer.binaryMessages().isEmpty()
                                     && sampleAt(peer.binaryMessages().last().data, 2) == -chunks, 10000);
        // Index 1 maps to client/system; start 0.2 s and duration 0.4 s give 200 to 600 ms.
        QVERIFY(peer.sendText(SpeechServicePeer::result(QStringLiteral("hello"), true, 0.2, 0.4, 1)));
        QTRY_COMPARE(recorder.resultList().size(), 1);

        stream.finish();
        QVERIFY(peer.waitForTexts(1));
        QCOMPARE(peer.texts().last(), QByteArray("{\"type\":\"CloseStream\"}"));
        QVERIFY(peer.waitForDisconnect());

        // Whatever the threads' timing, each client chunk went out whole, once and in order.
        QList<qint16> clientChunks;
        // On real time the clock may add silence frames, whose client samples are zero; these are
        // skipped.
        for (const auto &frame : peer.binaryMessages()) {
            QCOMPARE(frame.data.size(), 6400);
            const qint16 client = sampleAt(frame.data, 2);
            // First and last client samples match, so no chunk was split across frames.
            QCOMPARE(sampleAt(frame.data, 6398), client);
            if (client != 0)
                clientChunks.append(client);
        }
        QList<qint16> expected;
        for (int k = 1; k <= chunks; ++k)
            expected.append(qint16(-k));
        QCOMPARE(clientChunks, expected);
        stream.close();

        QCOMPARE(recorder.resultList().first(),
                 (DeepgramResult{"client", "system", true, "hello", 200, 600, 0.9}));
        QCOMPARE(recorder.statusList(), (QList{DeepgramStatus::connecting(), DeepgramStatus::live()}));
        std::lock_guard lock(recorder.mutex);
        QCOMPARE(recorder.statusThreads.first(), QThread::currentThread());
        // live arrives from the stream's own thread, as do results.
        QVERIFY(recorder.statusThreads.last() != QThread::currentThread());
        QVERIFY(recorder.resultThreads.first() != QThread::currentThread());
        QCOMPARE(peer.problems(), QStringList());
    }
};

// Needs only QCoreApplication, no GUI.
QTEST_GUILESS_MAIN(DeepgramSocketTest)
#include "tst_deepgramsocket.moc"
