/*
 * Runs the single-channel stream on virtual time against a scripted service that records each
 * socket's request, sent frames and timestamps, and lets the test fire the socket's opened,
 * message and failed callbacks by hand. Harness owns clock, service and stream and collects
 * results and statuses; every step that touches the stream is followed by settle(), because the
 * stream's work is delivered as posted events. The cases cover the mono request, unpaced sending,
 * silence that fills gaps in the audio clock and its cap, the cap on pending chunks, finish before
 * open, speaker labels and result times continued across a reconnect.
 */
#include "DeepgramScriptedService.h"
#include "VirtualScheduler.h"
#include "transcription/DeepgramStream.h"

#include <QCoreApplication>
#include <QTest>

using namespace cobblewick;
using namespace std::chrono_literals;
using std::chrono::milliseconds;

namespace {

// The single-channel stream on virtual time against the scripted service.
struct Harness {
    // Declared before service, which is built from it; members initialize in declaration order.
    std::shared_ptr<VirtualScheduler> clock = std::make_shared<VirtualScheduler>();
    DeepgramScriptedService service{clock};
    QList<DeepgramResult> results;
    QList<DeepgramStatus> statuses;
    // Declared last, so it is destroyed before the service and clock it uses.
    std::unique_ptr<DeepgramStream> stream;

    explicit Harness(QString speaker = QStringLiteral("coach"))
    {
        // The service's options route socket creation to the scripted service and timing to the
        // virtual clock.
        stream = std::make_unique<DeepgramStream>(
            speaker, QStringLiteral("Token k"), QStringLiteral("nova-3"),
            [this](const DeepgramResult &r) { results.append(r); },
            [this](const DeepgramStatus &s) { statuses.append(s); }, service.streamOptions());
    }
    // Without this, work the stream posted to the event queue would not run before the checks.
    static void settle() { QCoreApplication::sendPostedEvents(); }
    void start()
    {
        stream->start();
        settle();
    }
    // Fires opened on the newest socket only.
    void open() { service.last().callbacks.opened(); }
    void send(const QByteArray &chunk)
    {
        stream->send(chunk);
        settle();
    }
    void advance(milliseconds d)
    {
        clock->advance(d);
        settle();
    }
    // Binary frames of the newest socket only.
    QList<qsizetype> frameSizes() const
    {
        QList<qsizetype> sizes;
        for (const auto &s : service.sockets.last()->sent) {
            if (s.binary)
                sizes.append(s.data.size());
        }
        return sizes;
    }
};

} // namespace

class DeepgramStreamTest : public QObject {
    Q_OBJECT

private slots:
    void startSendsTheMonoListenRequest()
    {
        Harness h;
        h.start();
        QCOMPARE(h.statuses, QList{DeepgramStatus::connecting()});
        // Mono form: channels=1 and no multichannel parameter.
        QCOMPARE(h.service.last().request.url().toString(QUrl::FullyEncoded),
                 QStringLiteral("wss://speech.test/v1/listen?model=nova-3&encoding=linear16&sample_rate=16000"
                                "&channels=1&smart_format=true&interim_results=true&endpointing=300"
                                "&utterance_end_ms=1000&vad_events=true&mip_opt_out=true"));
        QCOMPARE(h.service.last().request.rawHeader("Authorization"), QByteArray("Token k"));
    }

    void chunksGoOutUnpacedOnceOpen()
    {
        Harness h;
        h.start();
        h.open();
        h.send(QByteArray());
        h.send(QByteArray(3200, '\x01'));
        // Two samples go out; the fifth byte is lost.
        h.send(QByteArray(5, '\x02')); // the odd byte is dropped, not carried into the next chunk
        h.send(QByteArray(2, '\x03'));
        const auto &sent = h.service.last().sent;
        QCOMPARE(sent.size(), 3);
        QCOMPARE(sent[0].data, QByteArray(3200, '\x01'));
        QCOMPARE(sent[1].data, QByteArray(4, '\x02'));
        QCOMPARE(sent[2].data, QByteArray(2, '\x03'));
        // Both at 0 ms: sending needs no clock advance once the socket is open.
        QVERIFY(sent[0].at == 0ms && sent[2].at == 0ms);
    }

    void clockFillsGapsWithSilence_data()
    {
        // 16 kHz mono 16-bit is 32 bytes per millisecond.
        QTest::addColumn<int>("audioMs");    // sent before the tick at 200 ms
        QTest::addColumn<int>("silenceBytes"); // then sent by the tick
        QTest::newRow("200 ms behind") << 0 << 6400;
        QTest::newRow("39 ms behind") << 161 << 0;
        // A gap of 40 ms is filled (1280 bytes), while 39 ms is left alone.
        QTest::newRow("40 ms behind") << 160 << 1280;
        QTest::newRow("ahead") << 300 << 0;
    }
    void clockFillsGapsWithSilence()
    {
        QFETCH(int, audioMs);
        QFETCH(int, silenceBytes);
        Harness h;
        h.start();
        h.open();
        if (audioMs)
            h.send(QByteArray(audioMs * 32, '\x05'));
        h.advance(200ms);
        const auto &sent = h.service.last().sent;
        // Audio goes out when sent; silence, if any, comes as a second frame from the tick.
        QCOMPARE(sent.size(), (audioMs ? 1 : 0) + (silenceBytes ? 1 : 0));
        if (silenceBytes)
            QCOMPARE(sent.last().data, QByteArray(silenceBytes, '\0'));
    }

    void silenceIsCappedAt250Ms()
    {
        Harness h;
        h.start();
        h.advance(600ms); // opens late: the stream time runs from the socket's creation
        h.open();
        h.advance(200ms);
        // At 800 ms nothing was sent: 250 ms of silence, then the lag shrinks tick by tick.
        QCOMPARE(h.frameSizes(), QList<qsizetype>{8000});
        h.advance(200ms);
        QCOMPARE(h.frameSizes(), (QList<qsizetype>{8000, 8000}));
        // Each tick gains 50 ms on the lag until the tick at 3000 ms catches up; from then
        // on every tick sends its own 200 ms.
        h.advance(2000ms);
        QCOMPARE(h.frameSizes(), QList<qsizetype>(12, 8000));
        h.advance(400ms);
        // Once caught up, each 200 ms tick sends 6400 bytes.
        QCOMPARE(h.frameSizes().mid(12), (QList<qsizetype>{6400, 6400}));
    }

    // Audio time is counted in samples: short chunks do not make the clock think audio is
    // missing and add silence in the middle of speech.
    void shortChunksDoNotDriftTheAudioClock()
    {
        Harness h;
        h.start();
        h.open();
        for (int i = 0; i < 103; ++i) // 103 x 31 samples = 199.6 ms of audio
            h.send(QByteArray(62, '\x01'));
        h.advance(200ms);
        // 199.6 ms leaves under 1 ms of lag at the tick, below the 40 ms threshold, so only the
        // 103 chunks go out.
        QCOMPARE(h.service.last().frames().size(), 103);
    }

    void pendingChunksKeepTheNewestWhole_data()
    {
        QTest::addColumn<QList<int>>("chunkBytes");
        QTest::addColumn<QList<int>>("sentBytes");
        // Chunks are kept or dropped whole: older ones give way to the newest, and one chunk too
        // large for the buffer is not kept at all.
        QTest::newRow("three of 300000") << QList<int>{300000, 300000, 300000} << QList<int>{300000};
        QTest::newRow("one of 600000") << QList<int>{600000} << QList<int>{};
        QTest::newRow("small ones in order") << QList<int>{2, 4, 6} << QList<int>{2, 4, 6};
    }
    void pendingChunksKeepTheNewestWhole()
    {
        QFETCH(QList<int>, chunkBytes);
        QFETCH(QList<int>, sentBytes);
        Harness h;
        h.start();
        for (int bytes : chunkBytes)
            h.send(QByteArray(bytes, '\x01'));
        // Nothing goes out before the socket opens.
        QVERIFY(h.service.last().sent.isEmpty());
        h.open();
        // Sent at once on open, right after `live`.
        QCOMPARE(h.statuses.last(), DeepgramStatus::live());
        QList<int> sizes;
        for (qsizetype size : h.frameSizes())
            sizes.append(int(size));
        QCOMPARE(sizes, sentBytes);
    }

    void finishSendsNoPendingChunks()
    {
        Harness h;
        h.start();
        h.send(QByteArray(3200, '\x01'));
        // Finishing before open discards the pending chunk.
        h.stream->finish();
        Harness::settle();
        h.open();
        h.advance(1s);
        // No frames at all, not even silence, after finish.
        QVERIFY(h.service.last().frames().isEmpty());
        QCOMPARE(h.service.last().texts(), QList<QByteArray>{"{\"type\":\"CloseStream\"}"});
    }

    void resultsCarryTheStreamsSpeaker_data()
    {
        QTest::addColumn<QString>("speaker");
        QTest::addColumn<QString>("channel");
        QTest::newRow("coach") << "coach" << "mic";
        QTest::newRow("client") << "client" << "system";
    }
    void resultsCarryTheStreamsSpeaker()
    {
        QFETCH(QString, speaker);
        QFETCH(QString, channel);
        Harness h(speaker);
        h.start();
        h.open();
        // The message names channel indices, yet the speaker and channel come from the stream's
        // own speaker.
        h.service.last().callbacks.message(
            R"({"channel_index":[0,1],"start":0.5,"duration":1,"channel":{"alternatives":[{"transcript":"x"}]}})");
        QCOMPARE(h.results.size(), 1);
        QCOMPARE(h.results.first().speaker, speaker);
        QCOMPARE(h.results.first().channel, channel);
    }

    void reconnectsAndContinuesResultTimes()
    {
        Harness h;
        h.start();
        h.open();
        // 64000 bytes at 32 per millisecond is 2000 ms on the audio clock.
        h.send(QByteArray(32000 * 2, '\x01')); // 2 s of audio
        h.service.last().callbacks.failed(QStringLiteral("lost"));
        Harness::settle();
        QCOMPARE(h.statuses.last(), DeepgramStatus::reconnecting());
        // Held until the new socket opens, then sent alone.
        h.send(QByteArray(3200, '\x02')); // waits for the new socket
        h.advance(300ms);
        QCOMPARE(h.service.sockets.size(), 2);
        h.open();
        QCOMPARE(h.service.last().frames(), QList<QByteArray>{QByteArray(3200, '\x02')});
        h.service.last().callbacks.message(R"({"start":0.25,"duration":0.5,"channel":{"alternatives":[{"transcript":"y"}]}})");
        // Socket time 0.25 s plus the 2000 ms already sent gives 2250; the 0.5 s duration ends it
        // at 2750.
        QCOMPARE(h.results.first().startMs, 2250);
        QCOMPARE(h.results.first().endMs, 2750);
    }
};

// Needs only QCoreApplication, no GUI.
QTEST_GUILESS_MAIN(DeepgramStreamTest)
#include "tst_deepgramstream.moc"
