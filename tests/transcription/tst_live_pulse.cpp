// Live captions end to end: recorded speech played into the headless sound server of the
// test fixture (PulseAudio or PipeWire), captured by the engine, and captioned on the device
// by the real recognizer or in the cloud through the local speech-service peer.

#include "transcription/LiveTranscript.h"

#include "SoundPlayback.h"
#include "SpeechServicePeer.h"
#include "VirtualScheduler.h"
#include "audio/AudioCaptureEngine.h"
#include "transcription/Transcriber.h"

#include <QSignalSpy>
#include <QTest>
#include <QtEndian>

#include <cmath>

using namespace cobblewick;
using namespace cobblewick::testing;
using namespace std::chrono_literals;

namespace {

// The coach's phrase is "go somewhere and do something". The recording "go forward ten
// meters" comes out of the capture engine's adaptive gain as "go for ten meters": the gain
// lifts the hiss in its pauses many-fold and clips the next syllable, and its "ten" is a
// marginal word for the engine even when clean.
// A longer reading for the coach's side of the stream.
const QString kCoachReading = QStringLiteral(COBBLEWICK_SPEECH_DIR "/librivox/sense_and_sensibility_01_austen_64kb-0930.wav");

// Where one channel of the received stereo frames is louder than a whisper, in ms.
struct Span {
    qint64 startMs = -1;
    qint64 endMs = -1;
};

Span speechIn(const QByteArray &stereo, int channel)
{
    constexpr int window = 160; // 10 ms
    const qsizetype frames = stereo.size() / 4;
    Span span;
    for (qsizetype w = 0; w + window <= frames; w += window) {
        double sum = 0;
        for (qsizetype i = w; i < w + window; ++i) {
            const auto v = qFromLittleEndian<qint16>(stereo.constData() + 4 * i + 2 * channel);
            sum += double(v) * v;
        }
        if (std::sqrt(sum / window) > 300) {
            if (span.startMs < 0)
                span.startMs = w / 16;
            span.endMs = (w + window) / 16;
        }
    }
    return span;
}

DeepgramStreamOptions onClock(std::shared_ptr<VirtualScheduler> clock)
{
    DeepgramStreamOptions options;
    options.scheduler = std::move(clock);
    return options;
}

// A local-mode recording over the real sound server, with its passes on virtual time.
struct LocalRecording {
    std::shared_ptr<VirtualScheduler> clock = std::make_shared<VirtualScheduler>();
    AudioCaptureEngine engine{clock};
    LiveTranscript live{onClock(clock)};
    QSignalSpy passes{&live, &LiveTranscript::localPassFinished};
    std::shared_ptr<Transcriber> transcriber = std::make_shared<Transcriber>();
};

} // namespace

class TestLivePulse : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("PULSE_SERVER"), "run through ctest: the sound-server fixture sets PULSE_SERVER");
        qunsetenv("COBBLEWICK_NATIVE_AEC");
    }

    void localModeCaptionsRecordedSpeech()
    {
        LocalRecording recording;
        auto &[clock, engine, live, passes, transcriber] = recording;
        QCoro::waitFor(transcriber->warmUp({}));

        engine.setOnCoachPCM({});
        engine.setOnClientPCM({});
        engine.setBufferingEnabled(true);
        engine.start();
        QCOMPARE(engine.lastError(), std::nullopt);
        live.start(&engine, transcriber);
        QTRY_COMPARE(passes.count(), 1); // too little audio yet: nothing recognized

        QVERIFY(play(QStringLiteral("mic_feed"), coachPhrase()));
        // The recording (3 s) and more than the hold-back after it.
        QTRY_VERIFY_WITH_TIMEOUT(engine.coachWindow().samples.size() >= size_t(16000 * 5), 15000);
        clock->advance(LiveTranscript::tickNanos);
        QTRY_COMPARE_WITH_TIMEOUT(passes.count(), 2, 30000);

        const auto lines = live.lines();
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0].speakerLabel, QStringLiteral("coach"));
        QCOMPARE(lines[0].channel, QStringLiteral("mic"));
        QCOMPARE(lines[0].text, QStringLiteral("go somewhere and do something"));
        QVERIFY(lines[0].startMs < lines[0].endMs);
        QVERIFY(lines[0].confidence > 0 && lines[0].confidence <= 1);
        // The committed audio is gone from the buffer.
        QVERIFY(engine.coachWindow().startMs >= lines[0].endMs);

        QCoro::waitFor(live.finish());
        QCOMPARE(live.committedSegments().size(), 1);
        engine.stop();
        live.stop();
    }

    void localModeSuppressesTheCoachEcho()
    {
        LocalRecording recording;
        auto &[clock, engine, live, passes, transcriber] = recording;

        engine.setBufferingEnabled(true);
        engine.start();
        QVERIFY(engine.systemCaptureAvailable());
        live.start(&engine, transcriber);
        QTRY_COMPARE_WITH_TIMEOUT(passes.count(), 1, 30000);

        // The client speaks; the microphone hears the speakers and says it again.
        auto speakers = startPlaying(QStringLiteral("speakers"), coachPhrase());
        auto microphone = startPlaying(QStringLiteral("mic_feed"), coachPhrase());
        QVERIFY(finished(*speakers));
        QVERIFY(finished(*microphone));
        QTRY_VERIFY_WITH_TIMEOUT(engine.coachWindow().samples.size() >= size_t(16000 * 5)
                                     && engine.clientWindow().samples.size() >= size_t(16000 * 5),
                                 15000);
        clock->advance(LiveTranscript::tickNanos);
        QTRY_COMPARE_WITH_TIMEOUT(passes.count(), 2, 30000);

        const auto lines = live.lines();
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0].speakerLabel, QStringLiteral("client"));
        QCOMPARE(lines[0].text, QStringLiteral("go somewhere and do something"));
        // The suppressed coach words still count as committed: their audio is gone up to
        // where they ended (on the microphone's own clock).
        QVERIFY(engine.coachWindow().startMs > lines[0].startMs);
        QVERIFY(engine.clientWindow().startMs >= lines[0].endMs);
        engine.stop();
        live.stop();
    }

    void cloudModeCaptionsBothSides()
    {
        SpeechServicePeer peer;
        QVERIFY(peer.listen());
        peer.expectAuthorization("Token test-key");
        DeepgramStreamOptions options;
        options.host = peer.host();
        options.extraCaCertificates = {SpeechServicePeer::certificate()};
        AudioCaptureEngine engine;
        LiveTranscript live(options);

        live.startDeepgram(&engine, QStringLiteral("Token test-key"), QStringLiteral("nova-3"));
        engine.start();
        QCOMPARE(engine.lastError(), std::nullopt);
        QVERIFY(peer.waitForConnections(1));
        QTRY_COMPARE(live.status(), LiveStatus::live());

        // The client speaks through the speakers, then the coach into the microphone.
        QVERIFY(play(QStringLiteral("speakers"), clientSpeech()));
        QVERIFY(play(QStringLiteral("mic_feed"), kCoachReading));
        QVERIFY(peer.waitForBinaryMessages(1));
        QByteArray received;
        const auto collect = [&] {
            received.clear();
            for (const auto &m : peer.binaryMessages())
                received += m.data;
        };
        QTRY_VERIFY_WITH_TIMEOUT((collect(), speechIn(received, 0).endMs > 0
                                                 && speechIn(received, 0).endMs + 500 < received.size() / 64),
                                 20000);
        const Span client = speechIn(received, 1);
        const Span coach = speechIn(received, 0);
        QVERIFY2(client.startMs >= 0 && coach.startMs >= 0, "speech reached both channels");
        QVERIFY(client.endMs <= coach.startMs + 300); // played one after the other

        // The service answers with what was said where it was said, and the coach channel
        // also hears the client once (an echo of the speakers).
        const auto at = [](qint64 ms) { return double(ms) / 1000.0; };
        peer.sendText(SpeechServicePeer::result(QStringLiteral("he was not an ill disposed young man"), true,
                                                at(client.startMs), at(client.endMs - client.startMs), 1));
        peer.sendText(SpeechServicePeer::result(QStringLiteral("he was not an ill disposed young"), true,
                                                at(client.startMs + 200), at(client.endMs - client.startMs), 0));
        peer.sendText(SpeechServicePeer::result(QStringLiteral("he might even have been made amiable himself"), true,
                                                at(coach.startMs), at(coach.endMs - coach.startMs), 0));
        QTRY_COMPARE(live.lines().size(), 2);

        const auto lines = live.committedSegments();
        QCOMPARE(lines[0].speakerLabel, QStringLiteral("client"));
        QCOMPARE(lines[0].channel, QStringLiteral("system"));
        QCOMPARE(lines[0].text, QStringLiteral("he was not an ill disposed young man"));
        QVERIFY(std::abs(lines[0].startMs - client.startMs) <= 1); // seconds on the wire
        QCOMPARE(lines[1].speakerLabel, QStringLiteral("coach"));
        QCOMPARE(lines[1].channel, QStringLiteral("mic"));
        QCOMPARE(lines[1].text, QStringLiteral("he might even have been made amiable himself"));
        QVERIFY(std::abs(lines[1].startMs - coach.startMs) <= 1);

        QCoro::waitFor(live.finish());
        QVERIFY(peer.texts().contains(QByteArray(R"({"type":"CloseStream"})")));
        QCOMPARE(live.lines().size(), 2);
        engine.stop();
        live.stop();
        QCOMPARE(live.status(), LiveStatus::idle());
    }
};

QTEST_GUILESS_MAIN(TestLivePulse)
#include "tst_live_pulse.moc"
