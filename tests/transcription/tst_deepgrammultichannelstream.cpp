/*
 * Exercises the two-channel streaming client on virtual time against the scripted service. Harness
 * builds one stream on the test thread and wraps each action with settle(), so posted work runs
 * before the checks. Audio goes out as 100 ms frames of 1600 samples per channel at 16 kHz,
 * interleaved coach then client, 6400 bytes in all. The tests check pacing, padding, queue limits,
 * echo cancellation, keep-alives, finishing, reconnect timing and the mapping of result times.
 * Status changes and results are collected in lists that the tests compare in order.
 */
#include "DeepgramScriptedService.h"
#include "VirtualScheduler.h"
#include "audio/AcousticEchoCanceller.h"
#include "audio/WebRTCEchoCanceller.h"
#include "transcription/DeepgramMultichannelStream.h"
#include "transcription/DeepgramStreamRunner.h"

#include <QCoreApplication>
#include <QTest>
#include <QUrlQuery>

using namespace cobblewick;
using namespace std::chrono_literals;
using std::chrono::milliseconds;

namespace {

// Encodes each sample as two little-endian bytes; for example -5 is 0xFFFB and becomes the bytes
// FB FF.
QByteArray pcm(const QList<qint16> &values)
{
    QByteArray out;
    for (qint16 v : values) {
        out.append(char(quint16(v) & 0xFF));
        out.append(char(quint16(v) >> 8));
    }
    return out;
}

// count samples whose values run from `first` upward (wrapping inside the 16-bit range).
QByteArray ramp(int first, int count)
{
    // The modulo keeps values in 0..29999 for non-negative starts; for example ramp(29999, 2)
    // yields 29999 then 0. Queue tests can therefore name any byte offset with the same formula.
    QList<qint16> values;
    for (int i = 0; i < count; ++i)
        values.append(qint16((first + i) % 30000));
    return pcm(values);
}

QList<qint16> samplesOf(const QByteArray &bytes)
{
    QList<qint16> out;
    // A trailing odd byte is ignored, mirroring how the stream treats half samples.
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        out.append(qint16(quint8(bytes[i]) | (quint8(bytes[i + 1]) << 8)));
    return out;
}

struct Stereo {
    QList<qint16> coach;
    QList<qint16> client;
};

Stereo split(const QByteArray &frame)
{
    Stereo s;
    const QList<qint16> all = samplesOf(frame);
    // Even positions are coach samples and odd positions are client samples, matching the
    // interleave order the stream sends.
    for (qsizetype i = 0; i + 1 < all.size(); i += 2) {
        s.coach.append(all[i]);
        s.client.append(all[i + 1]);
    }
    return s;
}

QList<qint16> zeros(int n) { return QList<qint16>(n, 0); }

// Records what it is given and answers with a constant signal.
class FakeCanceller final : public EchoCanceller {
public:
    struct Call {
        std::vector<float> nearEnd;
        std::vector<float> farEnd;
    };
    // Held through shared pointers so the test can still read them after the canceller has been
    // moved into the stream.
    std::shared_ptr<QList<Call>> calls = std::make_shared<QList<Call>>();
    std::shared_ptr<int> resets = std::make_shared<int>(0);

    void reset() override { ++*resets; }
    std::vector<float> process(std::span<const float> nearEnd, std::span<const float> farEnd) override
    {
        calls->append({{nearEnd.begin(), nearEnd.end()}, {farEnd.begin(), farEnd.end()}});
        // A constant output makes the cleaned coach channel easy to recognise in the sent frames:
        // 0.25 maps to sample 8191.
        return std::vector<float>(nearEnd.size(), 0.25f);
    }
};

// One stream on virtual time against the scripted service, on the test thread.
struct Harness {
    std::shared_ptr<VirtualScheduler> clock = std::make_shared<VirtualScheduler>();
    DeepgramScriptedService service{clock};
    QList<DeepgramResult> results;
    QList<DeepgramStatus> statuses;
    std::unique_ptr<DeepgramMultichannelStream> stream;

    // With no canceller given, the stream picks one from the environment, which initTestCase turns
    // off. A 5 s connect timeout makes timeouts reachable by advancing the clock.
    explicit Harness(std::unique_ptr<EchoCanceller> canceller = nullptr, QString host = QStringLiteral("speech.test"),
                     QString authorization = QStringLiteral("Token secret"))
    {
        DeepgramStreamOptions options = service.streamOptions();
        options.host = host;
        options.connectTimeout = 5s;
        stream = std::make_unique<DeepgramMultichannelStream>(
            authorization, QStringLiteral("nova-3"), [this](const DeepgramResult &r) { results.append(r); },
            [this](const DeepgramStatus &s) { statuses.append(s); }, std::move(canceller), std::nullopt, options);
    }

    // Delivers events posted to objects on the test thread, where the stream runs because
    // ownThread is false.
    static void settle() { QCoreApplication::sendPostedEvents(); }
    void start()
    {
        stream->start();
        settle();
    }
    // Plays the service accepting the most recent connection attempt.
    void open() { service.last().callbacks.opened(); }
    void startOpen()
    {
        start();
        open();
    }
    void advance(milliseconds d)
    {
        clock->advance(d);
        settle();
    }
    void finish()
    {
        stream->finish();
        settle();
    }
    void close()
    {
        stream->close();
        settle();
    }
    void failSocket(const QString &text = QStringLiteral("The network connection was lost."))
    {
        service.last().callbacks.failed(text);
        settle();
    }
    std::int64_t nowMs() const { return std::chrono::duration_cast<milliseconds>(clock->now()).count(); }
};

// Shared expected statuses, so sequences can be compared with QList equality.
const DeepgramStatus connecting = DeepgramStatus::connecting();
const DeepgramStatus live = DeepgramStatus::live();
const DeepgramStatus reconnecting = DeepgramStatus::reconnecting();

} // namespace

class DeepgramMultichannelStreamTest : public QObject {
    Q_OBJECT

private slots:
    // Read when a stream is built, so they must be set before any Harness exists.
    void initTestCase()
    {
        // Streams built without a canceller ask the factory; keep it off unless a test asks.
        qputenv("COBBLEWICK_WEBRTC_AEC", "off");
        qputenv("COBBLEWICK_ACOUSTIC_AEC", "off");
    }

    void startSendsTheListenRequest()
    {
        Harness h;
        // start() without settle(), so this checks what happens synchronously.
        h.stream->start();
        // connecting is reported on the caller's thread, before the stream's thread runs.
        QCOMPARE(h.statuses, QList{connecting});
        // The socket is only created once the posted start work runs.
        QVERIFY(h.service.sockets.isEmpty());
        Harness::settle();
        QCOMPARE(h.service.sockets.size(), 1);
        const QNetworkRequest &request = h.service.last().request;
        QCOMPARE(request.url().toString(QUrl::FullyEncoded),
                 QStringLiteral("wss://speech.test/v1/listen?model=nova-3&encoding=linear16&sample_rate=16000"
                                "&channels=2&multichannel=true&smart_format=true&interim_results=true"
                                "&endpointing=300&utterance_end_ms=1000&vad_events=true&mip_opt_out=true"));
        QCOMPARE(request.rawHeader("Authorization"), QByteArray("Token secret"));
        QVERIFY(h.service.last().openCalled);
    }

    void listenURL_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("model");
        // The helper returns an optional, and an empty expectation means no URL. Hosts with a
        // path, query, fragment, user info, an out-of-range port, a space, or no host at all are
        // refused; bracketed IPv6 and explicit ports are kept.
        QTest::addColumn<QString>("expected"); // empty: no URL
        QTest::newRow("default host") << "api.deepgram.com" << "nova-3" << "wss://api.deepgram.com/v1/listen?model=nova-3";
        QTest::newRow("host with port") << "127.0.0.1:8443" << "nova-3" << "wss://127.0.0.1:8443/v1/listen?model=nova-3";
        QTest::newRow("IPv6 literal") << "[::1]:9" << "nova-3" << "wss://[::1]:9/v1/listen?model=nova-3";
        // Each reserved character in the model is percent-encoded, so it cannot add query items or
        // end the query; the round-trip check decodes it back to the original text.
        QTest::newRow("model value encoded") << "h.test" << "a&b=c d+e#f/?"
                                             << "wss://h.test/v1/listen?model=a%26b%3Dc%20d%2Be%23f%2F%3F";
        QTest::newRow("path in host") << "h.test/v2" << "m" << "";
        QTest::newRow("query in host") << "h.test?x=1" << "m" << "";
        QTest::newRow("fragment in host") << "h.test#x" << "m" << "";
        QTest::newRow("user info in host") << "user@h.test" << "m" << "";
        QTest::newRow("bad port") << "h.test:99999" << "m" << "";
        QTest::newRow("empty host") << "" << "m" << "";
        QTest::newRow("space in host") << "h test" << "m" << "";
    }
    void listenURL()
    {
        QFETCH(QString, host);
        QFETCH(QString, model);
        QFETCH(QString, expected);
        const auto url = DeepgramStreamRunner::listenURL(host, {{QStringLiteral("model"), model}});
        // A missing URL becomes an empty QString, so the empty expected column stands for refusal.
        QCOMPARE(url ? url->toString(QUrl::FullyEncoded) : QString(), expected);
        if (url)
            QCOMPARE(QUrlQuery(*url).queryItemValue(QStringLiteral("model"), QUrl::FullyDecoded), model);
    }

    void startFailsOnTheCallersThreadWithoutARequest_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("authorization");
        QTest::addColumn<QString>("text");
        // A host with a path is refused as a URL, and a CR/LF in the authorization is refused as a
        // header. Both fail before any request exists.
        QTest::newRow("host with a path") << "h.test/evil?" << "Token k" << "Bad Deepgram URL";
        QTest::newRow("header with a line break") << "h.test" << "Token k\r\nX-Evil: 1" << "Bad Deepgram authorization header";
    }
    void startFailsOnTheCallersThreadWithoutARequest()
    {
        QFETCH(QString, host);
        QFETCH(QString, authorization);
        QFETCH(QString, text);
        Harness h(nullptr, host, authorization);
        h.stream->start();
        // The failure is reported at once on the calling thread, and after that no socket is
        // created and no further status follows, even after time passes.
        QCOMPARE(h.statuses, QList{DeepgramStatus::failed(text)});
        Harness::settle();
        h.advance(1s);
        QVERIFY(h.service.sockets.isEmpty());
        QCOMPARE(h.statuses.size(), 1);
    }

    void framesInterleaveAndPadShortChannels()
    {
        Harness h;
        h.startOpen();
        h.advance(100ms);
        // With both queues empty the tick still sends a full frame of silence.
        QCOMPARE(h.service.last().frames(), QList{QByteArray(6400, '\0')}); // empty queues still send silence

        h.stream->sendCoach(ramp(1, 500));        // 1000 bytes
        h.stream->sendClient(pcm(QList<qint16>(2000, -5))); // 4000 bytes
        h.advance(100ms);
        QCOMPARE(h.service.last().frames().size(), 2);
        Stereo s = split(h.service.last().frames().at(1));
        // Coach holds 500 samples and client holds 2000: the frame takes 1600 from each, pads
        // coach with 1100 zeros and leaves 400 client samples queued.
        QCOMPARE(h.service.last().frames().at(1).size(), 6400);
        QCOMPARE(s.coach, samplesOf(ramp(1, 500)) + zeros(1100));
        QCOMPARE(s.client, QList<qint16>(1600, -5));

        h.advance(100ms); // the 800 client bytes left over go out next
        s = split(h.service.last().frames().at(2));
        QCOMPARE(s.coach, zeros(1600));
        QCOMPARE(s.client, QList<qint16>(400, -5) + zeros(1200));
    }

    void oddChunksNeverShiftLaterSamples()
    {
        Harness h;
        h.startOpen();
        // Each chunk's trailing odd byte is dropped, not joined with the next chunk. 01 02 gives
        // 0x0201, then 03 04 gives 0x0403, and the lone 7F adds nothing, so the third sample is
        // padding.
        h.stream->sendCoach(QByteArray("\x01\x02\xFF", 3));
        h.stream->sendCoach(QByteArray("\x03\x04", 2));
        h.stream->sendCoach(QByteArray("\x7F", 1));
        h.stream->sendClient(QByteArray());
        h.advance(100ms);
        const Stereo s = split(h.service.last().frames().at(0));
        QCOMPARE(s.coach.mid(0, 3), (QList<qint16>{0x0201, 0x0403, 0}));
    }

    void queuesKeepOnlyTheNewestAudio()
    {
        Harness h;
        // Audio given before start() is cleared when the stream starts.
        h.stream->sendClient(ramp(20000, 1600)); // emptied out by start()
        h.stream->start();
        // Handed in before the stream's thread has got to the start: kept.
        h.stream->sendCoach(ramp(0, 300000 / 2));
        h.stream->sendCoach(ramp(300000 / 2, 300000 / 2)); // 600000 bytes in all
        h.stream->sendClient(ramp(0, 1600));
        Harness::settle();
        h.open();
        h.advance(100ms);
        const Stereo s = split(h.service.last().frames().at(0));
        // Each channel queue keeps the newest 524288 bytes: 600000 - 524288 = 75712 bytes are
        // dropped, so the first kept sample is 37856.
        const int firstKept = (600000 - 524288) / 2;
        QCOMPARE(s.coach, samplesOf(ramp(firstKept, 1600)));
        QCOMPARE(s.client, samplesOf(ramp(0, 1600)));
        // 524288 bytes are 16.384 s: the rest drains one frame per tick, the last one partly.
        h.advance(16200ms);
        QCOMPARE(split(h.service.last().frames().last()).coach, samplesOf(ramp(firstKept + 162 * 1600, 1600)));
        h.advance(100ms);
        QCOMPARE(split(h.service.last().frames().last()).coach, samplesOf(ramp(firstKept + 163 * 1600, 1344)) + zeros(256));
        h.advance(100ms);
        QCOMPARE(split(h.service.last().frames().last()).coach, zeros(1600));
    }

    void cancellerCleansTheCoachChannel()
    {
        auto canceller = std::make_unique<FakeCanceller>();
        const auto calls = canceller->calls;
        const auto resets = canceller->resets;
        Harness h(std::move(canceller));
        // A canceller that is neither the WebRTC kind nor absent reports the lightweight mode.
        QCOMPARE(h.stream->echoCancellerMode(), EchoCancellerMode::lightweight);
        h.startOpen();
        // Starting resets the canceller once; close() resets it again below.
        QCOMPARE(*resets, 1);
        h.stream->sendCoach(pcm({32767, -32767}));
        h.stream->sendClient(pcm({16384}));
        h.advance(100ms);
        QCOMPARE(calls->size(), 1);
        const auto &call = calls->first();
        QCOMPARE(call.nearEnd.size(), size_t(1600));
        QCOMPARE(call.farEnd.size(), size_t(1600));
        // Near end is the coach channel and far end is the client channel, each scaled by 1/32767
        // and zero-padded to 1600 samples.
        QCOMPARE(call.nearEnd[0], 1.0f);
        QCOMPARE(call.nearEnd[1], -1.0f);
        QCOMPARE(call.nearEnd[2], 0.0f);
        QCOMPARE(call.farEnd[0], 16384 / 32767.0f);
        QCOMPARE(call.farEnd[1], 0.0f);
        const Stereo s = split(h.service.last().frames().at(0));
        QCOMPARE(s.coach, QList<qint16>(1600, 8191)); // 0.25 * 32767, truncated
        // Only the coach channel is replaced by the canceller output; client samples pass through
        // unchanged.
        QCOMPARE(s.client, QList<qint16>{16384} + zeros(1599));

        // Every frame passes once and in order, the final short ones included.
        h.stream->sendCoach(ramp(0, 2000));
        h.finish();
        QCOMPARE(calls->size(), 3);
        QCOMPARE(calls->at(1).nearEnd.size(), size_t(1600));
        // The 2000 queued coach samples leave as 1600 and then 400 on finish, each through the
        // canceller, so there are three calls in all.
        QCOMPARE(calls->at(2).nearEnd.size(), size_t(400));
        h.close();
        QCOMPARE(*resets, 2);
    }

    void echoCancellerMode_data()
    {
        // A given canceller fixes the mode whatever the settings say. Otherwise an empty setting
        // counts as on, while "no", "0" and "OFF" count as off, and WebRTC is preferred when both
        // are on.
        QTest::addColumn<int>("given"); // 0 none, 1 acoustic, 2 WebRTC
        QTest::addColumn<QByteArray>("webrtcSetting");
        QTest::addColumn<QByteArray>("acousticSetting");
        QTest::addColumn<int>("mode");
        QTest::newRow("given acoustic") << 1 << QByteArray("off") << QByteArray("off") << int(EchoCancellerMode::lightweight);
        QTest::newRow("given WebRTC") << 2 << QByteArray("off") << QByteArray("off") << int(EchoCancellerMode::webrtc);
        QTest::newRow("factory: both on") << 0 << QByteArray("") << QByteArray("") << int(EchoCancellerMode::webrtc);
        QTest::newRow("factory: WebRTC off") << 0 << QByteArray("no") << QByteArray("") << int(EchoCancellerMode::lightweight);
        QTest::newRow("factory: both off") << 0 << QByteArray("0") << QByteArray("OFF") << int(EchoCancellerMode::off);
    }
    void echoCancellerMode()
    {
        QFETCH(int, given);
        QFETCH(QByteArray, webrtcSetting);
        QFETCH(QByteArray, acousticSetting);
        QFETCH(int, mode);
        qputenv("COBBLEWICK_WEBRTC_AEC", webrtcSetting);
        qputenv("COBBLEWICK_ACOUSTIC_AEC", acousticSetting);
        std::unique_ptr<EchoCanceller> canceller;
        if (given == 1)
            canceller = std::make_unique<AcousticEchoCanceller>(16000);
        else if (given == 2)
            canceller = WebRTCEchoCanceller::create(16000);
        Harness h(std::move(canceller));
        // Restores the off settings so that later tests build streams without a canceller.
        qputenv("COBBLEWICK_WEBRTC_AEC", "off");
        qputenv("COBBLEWICK_ACOUSTIC_AEC", "off");
        QCOMPARE(h.stream->echoCancellerMode(), EchoCancellerMode(mode));
    }

    void clockPacesFramesFromTheSocketsCreation()
    {
        Harness h;
        h.start();
        // Ticks run on a 100 ms grid that starts at the socket's creation, not at its open.
        // Opening at 250 ms gives the first frames at 300, 400 and 500 ms, with no keep-alive yet.
        h.advance(250ms); // ticks at 100 and 200 find no open socket
        QVERIFY(h.service.last().sent.isEmpty());
        h.open();
        h.advance(300ms);
        QList<milliseconds> at;
        for (const auto &s : h.service.last().sent)
            at.append(s.at);
        QCOMPARE(at, (QList<milliseconds>{300ms, 400ms, 500ms}));
        QVERIFY(h.service.last().texts().isEmpty());
    }

    void keepAlivesPrecedeTheirFrame_data()
    {
        QTest::addColumn<int>("openAtMs");
        QTest::addColumn<QList<int>>("keepAliveMs");
        QTest::newRow("opens at once") << 0 << QList<int>{3000, 6000, 9000};
        // Keep-alives come every 3000 ms counted from the first frame tick after the open. An open
        // at 3500 ms makes the first tick 3600 ms and the keep-alives 3600, 6600 and 9600.
        QTest::newRow("opens after 3.5 s") << 3500 << QList<int>{3600, 6600, 9600};
    }
    void keepAlivesPrecedeTheirFrame()
    {
        QFETCH(int, openAtMs);
        QFETCH(QList<int>, keepAliveMs);
        Harness h;
        h.start();
        h.advance(milliseconds(openAtMs));
        h.open();
        h.advance(milliseconds(10000 - openAtMs));
        const auto &sent = h.service.last().sent;
        QList<int> seen;
        for (qsizetype i = 0; i < sent.size(); ++i) {
            if (sent[i].binary)
                continue;
            QCOMPARE(sent[i].data, QByteArray("{\"type\":\"KeepAlive\"}"));
            // Each keep-alive is sent just before a frame stamped with the same virtual time.
            QVERIFY(i + 1 < sent.size() && sent[i + 1].binary && sent[i + 1].at == sent[i].at);
            seen.append(int(sent[i].at.count()));
        }
        QCOMPARE(seen, keepAliveMs);
    }

    void finishFlushesThenClosesTheStream()
    {
        Harness h;
        h.startOpen();
        h.stream->sendCoach(ramp(0, 2500));  // 5000 bytes
        h.stream->sendClient(ramp(7, 500));  // 1000 bytes
        h.finish();
        auto &socket = h.service.last();
        // finish() drains everything at once. 2500 coach samples give a full 6400-byte frame and
        // then a 900-sample frame of 3600 bytes, not padded to 1600. The shorter client channel is
        // zero-filled to match, and CloseStream follows.
        QCOMPARE(socket.sent.size(), 3);
        QCOMPARE(socket.sent[0].data.size(), 6400);
        QCOMPARE(socket.sent[1].data.size(), 3600);
        QCOMPARE(split(socket.sent[1].data).coach, samplesOf(ramp(1600, 900)));
        QCOMPARE(split(socket.sent[1].data).client, zeros(900));
        QCOMPARE(split(socket.sent[0].data).client, samplesOf(ramp(7, 500)) + zeros(1100));
        QVERIFY(!socket.sent[2].binary);
        QCOMPARE(socket.sent[2].data, QByteArray("{\"type\":\"CloseStream\"}"));

        // Nothing more is sent, results still arrive, and the service's close is no failure.
        h.stream->sendCoach(ramp(0, 1600));
        h.advance(5s);
        QCOMPARE(socket.sent.size(), 3);
        socket.callbacks.message(R"({"channel":{"alternatives":[{"transcript":"late words"}]},"is_final":true})");
        QCOMPARE(h.results.size(), 1);
        // A close with code 1000 after finish brings no status and no reconnect.
        socket.callbacks.closed(1000);
        h.advance(5s);
        QCOMPARE(h.statuses, (QList{connecting, live}));
        QCOMPARE(h.service.sockets.size(), 1);

        h.close();
        socket.callbacks.message(R"({"channel":{"alternatives":[{"transcript":"too late"}]}})");
        QCOMPARE(h.results.size(), 1);
        // close() cancels the socket and stops results from arriving.
        QVERIFY(socket.cancelled);
    }

    void finishBeforeOpenSendsOnlyTheCloseStream()
    {
        Harness h;
        h.start();
        h.stream->sendCoach(ramp(0, 1600));
        h.finish();
        h.open();
        h.advance(1s);
        // Audio queued before the open is not flushed when finish() came first; only CloseStream
        // is sent once the socket opens.
        QCOMPARE(h.service.last().texts(), QList<QByteArray>{"{\"type\":\"CloseStream\"}"});
        QVERIFY(h.service.last().frames().isEmpty());
    }

    // Failures and non-1000 closes both count as losses. Before reconnect n the stream waits 300 *
    // n ms: 300, 600, 900, 1200, then 1500.
    void reconnectsFiveTimesWithGrowingDelays()
    {
        Harness h;
        h.startOpen();
        for (int attempt = 1; attempt <= 5; ++attempt) {
            h.advance(1s);
            if (attempt % 2)
                h.failSocket(QStringLiteral("failure %1").arg(attempt));
            else
                h.service.last().callbacks.closed(4000 + attempt);
            Harness::settle();
            QCOMPARE(h.statuses.last(), reconnecting);
            QVERIFY(h.service.last().cancelled);
            const auto sockets = h.service.sockets.size();
            // Checks the boundary: nothing 1 ms before the delay, a new socket exactly at it.
            h.advance(milliseconds(300 * attempt - 1));
            QCOMPARE(h.service.sockets.size(), sockets);
            h.advance(1ms);
            QCOMPARE(h.service.sockets.size(), sockets + 1);
            // A reopen that succeeds does not give attempts back.
            if (attempt != 3)
                h.open();
        }
        h.advance(1s);
        h.service.last().callbacks.closed(1006);
        Harness::settle();
        // The sixth loss exceeds the five attempts and ends the stream with a failed status that
        // carries the close code. The socket is cancelled, no sixth reconnect is scheduled, and
        // the clock queue is empty.
        QCOMPARE(h.statuses.last(), DeepgramStatus::failed(QStringLiteral("Deepgram socket closed (1006)")));
        QCOMPARE(h.statuses.count(reconnecting), 5);
        QVERIFY(h.service.last().cancelled);
        h.advance(10s);
        QCOMPARE(h.service.sockets.size(), 6);
        QCOMPARE(h.clock->pendingCount(), 0); // no clock, no timer left
    }

    void failuresWhileAReconnectIsPendingChangeNothing()
    {
        Harness h;
        h.startOpen();
        auto &first = h.service.last();
        h.failSocket(QStringLiteral("first"));
        // Once a reconnect is pending, further failures, closes and messages from the lost socket
        // are ignored, so only one reconnecting status appears and no result is kept.
        first.callbacks.failed(QStringLiteral("second"));
        first.callbacks.closed(1006);
        first.callbacks.message(R"({"channel":{"alternatives":[{"transcript":"stale"}]}})");
        QCOMPARE(h.statuses, (QList{connecting, live, reconnecting}));
        QVERIFY(h.results.isEmpty());
        h.advance(300ms);
        QCOMPARE(h.service.sockets.size(), 2);
        // Callbacks of the replaced socket stay harmless once the new one runs.
        first.callbacks.opened();
        first.callbacks.failed(QStringLiteral("old"));
        QCOMPARE(h.statuses.size(), 3);
        h.open();
        QCOMPARE(h.statuses.last(), live);
    }

    void aPendingReconnectEndsWithFinishOrClose_data()
    {
        QTest::addColumn<bool>("useFinish");
        QTest::newRow("finish") << true;
        QTest::newRow("close") << false;
    }
    void aPendingReconnectEndsWithFinishOrClose()
    {
        QFETCH(bool, useFinish);
        Harness h;
        h.startOpen();
        h.failSocket();
        if (useFinish)
            h.finish();
        else
            h.close();
        // finish() or close() while a reconnect is pending cancels it, so no second socket appears
        // however long the clock runs.
        h.advance(10s);
        QCOMPARE(h.service.sockets.size(), 1);
        QCOMPARE(h.statuses, (QList{connecting, live, reconnecting}));
    }

    void connectTimeOutCountsAsAFailure()
    {
        Harness h;
        h.start();
        // The connect timeout is counted from the socket's creation; at exactly 5000 ms without an
        // open it acts like a failure and cancels the socket.
        h.advance(4999ms);
        QCOMPARE(h.statuses, QList{connecting});
        h.advance(1ms);
        QCOMPARE(h.statuses, (QList{connecting, reconnecting}));
        QVERIFY(h.service.last().cancelled);
        // The timer is per socket: an opened one is not timed out.
        h.advance(300ms);
        h.open();
        h.advance(10s);
        QCOMPARE(h.statuses.last(), live);
    }

    void resultTimesContinueByTheAudioSent_data()
    {
        QTest::addColumn<int>("openAfterMs");
        QTest::addColumn<qint64>("startMs");
        // 80 frames went out before the failure at 8000 ms of stream time.
        QTest::newRow("socket opened at once") << 0 << qint64(9000);
        // Only 70 frames went out: the second of waiting for the open carried no audio.
        QTest::newRow("socket took 1 s to open") << 1000 << qint64(8000);
    }
    void resultTimesContinueByTheAudioSent()
    {
        QFETCH(int, openAfterMs);
        QFETCH(qint64, startMs);
        Harness h;
        h.start();
        h.advance(milliseconds(openAfterMs));
        h.open();
        // The result's start is shifted by the audio sent on earlier sockets, 100 ms per frame.
        // With an immediate open, frames at 100..8000 make 8000 ms, so 1.0 s becomes 9000 and the
        // end is 9000 + 500.
        h.advance(milliseconds(8000 - openAfterMs));
        h.failSocket();
        h.advance(300ms);
        h.open();
        h.service.last().callbacks.message(
            R"({"type":"Results","channel_index":[1,2],"start":1.0,"duration":0.5,"is_final":true,)"
            R"("channel":{"alternatives":[{"transcript":"hi","confidence":0.8}]}})");
        // channel_index [1,2] is read as channel 1, which maps to client and system.
        const DeepgramResult expected{QStringLiteral("client"), QStringLiteral("system"), true, QStringLiteral("hi"),
                                      startMs, startMs + 500, 0.8};
        QCOMPARE(h.results, QList{expected});
    }

    void messagesThatAreNoResultsDoNotDisturbTheLoop()
    {
        Harness h;
        h.startOpen();
        auto &socket = h.service.last();
        // Non-JSON text, Metadata and UtteranceEnd messages yield no result and change no status.
        // A result with no type is accepted, and channel index 0 maps to coach.
        socket.callbacks.message("not json");
        socket.callbacks.message(R"({"type":"Metadata","request_id":"x"})");
        socket.callbacks.message(R"({"type":"UtteranceEnd","channel":[0,2]})");
        socket.callbacks.message(R"({"channel":{"alternatives":[{"transcript":"ok"}]},"channel_index":[0,2]})");
        QCOMPARE(h.results.size(), 1);
        QCOMPARE(h.results.first().speaker, QStringLiteral("coach"));
        QCOMPARE(h.statuses, (QList{connecting, live}));
    }
};

QTEST_GUILESS_MAIN(DeepgramMultichannelStreamTest)
#include "tst_deepgrammultichannelstream.moc"
