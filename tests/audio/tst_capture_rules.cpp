// The capture rules that need no sound server: gain, levels, windows, drops, clocks,
// callbacks, failing starts and the restart timing (on virtual time).
#include "audio/AudioCaptureEngine.h"
#include "audio/CaptureBuffer.h"
#include "audio/PCMCallbacks.h"
#include "audio/Resampler.h"
#include "audio/SystemAudioTap.h"
#include "audio/SystemAudioTapError.h"
#include "tst_capture_log.h"
#include "VirtualScheduler.h"

#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <thread>

using namespace cobblewick;
using namespace std::chrono_literals;

namespace {

std::vector<float> constantBlock(float value, std::size_t count = 1024)
{
    return std::vector<float>(count, value);
}

// A rising ramp, so positions in the buffer can be read back from the values.
std::vector<float> ramp(std::size_t count)
{
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = float(i) / float(count);
    return samples;
}

} // namespace

class CaptureRulesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // No server anywhere: every start must fail cleanly.
        qputenv("PULSE_SERVER", "unix:/nonexistent/cobblewick-test/native");
        qunsetenv("COBBLEWICK_NATIVE_AEC");
    }

    void quietSpeechRaisesTheGainLoudSpeechLowersIt()
    {
        AudioCaptureEngine engine;
        // RMS 0.0045 asks for gain 10; the gain closes 35 % of the distance per block.
        float expected = 1.0f;
        for (int i = 0; i < 3; ++i) {
            expected += (10.0f - expected) * 0.35f;
            const auto [samples, level] = engine.applyMicGain(constantBlock(0.0045f));
            QVERIFY(std::abs(engine.micGain() - expected) < 1e-3f);
            QVERIFY(std::abs(samples.front() - 0.0045f * expected) < 1e-5f);
            QVERIFY(std::abs(level - 0.0045f * expected) < 1e-5f);
        }
        // RMS 0.045 asks for gain 1; the gain falls by 8 % of the distance per block.
        for (int i = 0; i < 3; ++i) {
            expected += (1.0f - expected) * 0.08f;
            engine.applyMicGain(constantBlock(0.045f));
            QVERIFY(std::abs(engine.micGain() - expected) < 1e-3f);
        }
        // Very quiet speech is lifted 32-fold at most.
        for (int i = 0; i < 60; ++i)
            engine.applyMicGain(constantBlock(0.0004f));
        QVERIFY(engine.micGain() <= 32.0f);
        QVERIFY(engine.micGain() > 31.0f);
    }

    void silenceIsZeroedAndTheGainDecaysToOne()
    {
        AudioCaptureEngine engine;
        engine.applyMicGain(constantBlock(0.0045f));
        const float raised = engine.micGain();
        QVERIFY(raised > 4.0f);

        const auto [samples, level] = engine.applyMicGain(constantBlock(0.0001f));
        QCOMPARE(level, 0.0f);
        QCOMPARE(samples, std::vector<float>(1024, 0.0f));
        QVERIFY(std::abs(engine.micGain() - raised * 0.98f) < 1e-5f);

        const auto empty = engine.applyMicGain({});
        QVERIFY(empty.first.empty());
        QCOMPARE(empty.second, 0.0f);

        const auto notANumber = engine.applyMicGain(constantBlock(std::nanf("")));
        QCOMPARE(notANumber.second, 0.0f);
        QCOMPARE(notANumber.first, std::vector<float>(1024, 0.0f));

        for (int i = 0; i < 200; ++i)
            engine.applyMicGain(constantBlock(0.0f));
        QCOMPARE(engine.micGain(), 1.0f);
    }

    void betweenTheFloorsTheGainHolds()
    {
        AudioCaptureEngine engine;
        engine.applyMicGain(constantBlock(0.0045f));
        const float raised = engine.micGain();
        engine.applyMicGain(constantBlock(0.00025f));
        QCOMPARE(engine.micGain(), raised);
    }

    void unityGainPassesPeaksAnyOtherGainClamps()
    {
        AudioCaptureEngine engine;
        std::vector<float> loud(1024, 0.0f);
        loud[0] = 1.5f;
        QCOMPARE(engine.applyMicGain(loud).first.front(), 1.5f);
        QCOMPARE(engine.micGain(), 1.0f);

        engine.applyMicGain(constantBlock(0.0045f));
        QVERIFY(engine.micGain() > 1.0f);
        const auto clamped = engine.applyMicGain(loud).first;
        QCOMPARE(clamped.front(), 0.98f);
        loud[0] = -1.5f;
        QCOMPARE(engine.applyMicGain(loud).first.front(), -0.98f);
    }

    void windowAndDropFollowTheClock_data()
    {
        QTest::addColumn<qint64>("dropMs");
        QTest::addColumn<qint64>("buffered");
        QTest::addColumn<qint64>("startMs");
        // 96000 samples received at 48 kHz, the first 48000 already dropped.
        QTest::newRow("inside the buffer") << qint64(1500) << qint64(24000) << qint64(1500);
        QTest::newRow("before the first sample") << qint64(500) << qint64(48000) << qint64(1000);
        QTest::newRow("at the first sample") << qint64(1000) << qint64(48000) << qint64(1000);
        QTest::newRow("at the last sample") << qint64(2000) << qint64(0) << qint64(2000);
        QTest::newRow("beyond the end") << qint64(3000) << qint64(48000) << qint64(1000);
    }
    void windowAndDropFollowTheClock()
    {
        QFETCH(qint64, dropMs);
        QFETCH(qint64, buffered);
        QFETCH(qint64, startMs);
        CaptureBuffer buffer(48000);
        buffer.append(ramp(96000));
        buffer.dropBefore(1000);
        QCOMPARE(buffer.bufferedSamples(), 48000);
        const AudioWindow before = buffer.window16k();
        QCOMPARE(before.startMs, 1000);
        QCOMPARE(before.samples.size(), std::size_t(16000));

        buffer.dropBefore(dropMs);
        QCOMPARE(buffer.bufferedSamples(), buffered);
        QCOMPARE(buffer.receivedSamples(), 96000);
        QCOMPARE(buffer.window16k().startMs, startMs);
    }

    void aNewRateKeepsTimesAndSamples()
    {
        CaptureBuffer buffer(48000);
        buffer.append(ramp(96000));
        buffer.dropBefore(1000);
        buffer.setSampleRate(44100);

        const AudioWindow window = buffer.window16k();
        QCOMPARE(window.startMs, 1000);
        QVERIFY(std::abs(qint64(window.samples.size()) - 16000) <= 1);
        // The ramp still runs from 0.5 (1 s) to 1.0 (2 s).
        QVERIFY(std::abs(window.samples.front() - 0.5f) < 1e-3f);
        QVERIFY(std::abs(window.samples.back() - 1.0f) < 1e-3f);

        // New samples arrive at the new rate; drops cut at the same times as before.
        buffer.append(std::vector<float>(44100, 1.0f));
        buffer.dropBefore(2000);
        QCOMPARE(buffer.window16k().startMs, 2000);
        QVERIFY(std::abs(buffer.bufferedSamples() - 44100) <= 1);
    }

    // A drop before any time leaves a window that starts at that very time, whatever the
    // rate, so a line at the window's start is not taken for one already committed.
    void aDropLeavesAWindowStartingThere_data()
    {
        QTest::addColumn<double>("rate");
        QTest::newRow("44.1 kHz") << 44100.0;
        QTest::newRow("48 kHz") << 48000.0;
        QTest::newRow("22.05 kHz") << 22050.0;
        QTest::newRow("8 kHz") << 8000.0;
    }
    void aDropLeavesAWindowStartingThere()
    {
        QFETCH(double, rate);
        for (qint64 ms = 0; ms <= 3600000; ms += 7)
            if (CaptureBuffer::msAt(CaptureBuffer::samplesAt(ms, rate), rate) != ms)
                QFAIL(qPrintable(QStringLiteral("%1 ms comes back as another time").arg(ms)));

        CaptureBuffer buffer(rate);
        buffer.append(ramp(std::size_t(rate * 20)));
        for (const qint64 ms : {1LL, 13201LL, 13202LL, 19999LL}) {
            buffer.dropBefore(ms);
            QCOMPARE(buffer.window16k().startMs, ms);
        }
    }

    // When nothing takes the audio, a side keeps its newest 30 s; each episode of dropping
    // is logged once.
    void aBufferKeepsTheNewestThirtySeconds()
    {
        CaptureLog log("app.cobblewick.Transcription");
        const QString full = QStringLiteral("system audio buffer full: dropping audio older than 30 s until captions take it");
        CaptureBuffer buffer(16000);
        const std::vector<float> second = constantBlock(0.1f, 16000);
        for (int i = 0; i < 45; ++i)
            buffer.append(second);
        QCOMPARE(buffer.bufferedSamples(), 30 * 16000);
        QCOMPARE(buffer.receivedSamples(), 45 * 16000);
        AudioWindow window = buffer.window16k();
        QCOMPARE(window.startMs, 15000);
        QCOMPARE(window.samples.size(), std::size_t(30 * 16000));
        QCOMPARE(log.lines(), QStringList{full});

        // Captions take some: the episode ends; the next time the bound is hit is a new one.
        buffer.dropBefore(35000);
        for (int i = 0; i < 20; ++i)
            buffer.append(second);
        QCOMPARE(buffer.window16k().startMs, 35000);
        QCOMPARE(log.count(full), 1);
        buffer.append(second);
        QCOMPARE(buffer.window16k().startMs, 36000);
        QCOMPARE(log.count(full), 2);

        // The microphone's buffer is bounded and named alike.
        AudioCaptureEngine engine;
        engine.processMicBlock(constantBlock(0.1f, 31 * 48000));
        QCOMPARE(engine.coachWindow().startMs, 1000);
        QCOMPARE(engine.coachWindow().samples.size(), std::size_t(30 * 16000));
        QVERIFY(log.containsPrefix(QStringLiteral("microphone buffer full: ")));
        QCoreApplication::processEvents();
    }

    // A time in which a side captured nothing still counts on its clock, as silence.
    void aGapCountsOnTheClockAsSilence_data()
    {
        QTest::addColumn<qint64>("padMs");
        QTest::addColumn<qint64>("startMs");
        QTest::addColumn<qint64>("buffered");
        // 2 s received at 16 kHz.
        QTest::newRow("the clock is there already") << qint64(1500) << qint64(0) << qint64(32000);
        QTest::newRow("a 20 s gap") << qint64(22000) << qint64(0) << qint64(22 * 16000);
        QTest::newRow("a gap that pushes out older audio") << qint64(31000) << qint64(1000) << qint64(30 * 16000);
        QTest::newRow("a gap as long as the bound") << qint64(40000) << qint64(40000) << qint64(0);
    }
    void aGapCountsOnTheClockAsSilence()
    {
        QFETCH(qint64, padMs);
        QFETCH(qint64, startMs);
        QFETCH(qint64, buffered);
        CaptureBuffer buffer(16000);
        buffer.append(constantBlock(0.5f, 32000));
        buffer.padTo(padMs);
        QCOMPARE(buffer.receivedSamples(), std::max<qint64>(32000, padMs * 16));
        QCOMPARE(buffer.bufferedSamples(), buffered);
        AudioWindow window = buffer.window16k();
        QCOMPARE(window.startMs, startMs);
        // The captured audio keeps its place, and what comes next is stamped after the gap.
        const std::size_t heard = std::size_t(std::max<qint64>(0, 32000 - startMs * 16));
        QVERIFY(std::all_of(window.samples.begin(), window.samples.begin() + std::ptrdiff_t(heard),
                            [](float s) { return s == 0.5f; }));
        QVERIFY(std::all_of(window.samples.begin() + std::ptrdiff_t(heard), window.samples.end(),
                            [](float s) { return s == 0.0f; }));
        buffer.append(constantBlock(0.5f, 16000));
        window = buffer.window16k();
        QCOMPARE(window.startMs + qint64(window.samples.size()) / 16, std::max<qint64>(2000, padMs) + 1000);
    }

    // While no side can start, each try brings the buffers' clocks to the scheduler's, so
    // what is captured once the server is back is stamped with the session's time.
    void eachTryKeepsTheClockWithTheSession()
    {
        auto scheduler = std::make_shared<VirtualScheduler>();
        scheduler->advance(5s); // the clock counts from the start, not from the scheduler's zero
        AudioCaptureEngine engine(scheduler);
        engine.setMicRate(16000);
        engine.start();
        engine.processMicBlock(constantBlock(0.1f, 16000));
        scheduler->advance(20s); // tries at 0.5, 1.5, 3.5, 7.5, 12.5 and 17.5 s
        AudioWindow window = engine.coachWindow();
        QCOMPARE(window.startMs, 0);
        QCOMPARE(window.samples.size(), std::size_t(17500 * 16));
        engine.processMicBlock(constantBlock(0.1f, 16000));
        window = engine.coachWindow();
        QCOMPARE(window.startMs + qint64(window.samples.size()) / 16, 18500);
        engine.stop();

        // Without buffering (the cloud stream paces itself) nothing is padded.
        engine.setBufferingEnabled(false);
        engine.start();
        scheduler->advance(20s);
        QVERIFY(engine.coachWindow().samples.empty());
        QCOMPARE(engine.coachWindow().startMs, 0);
        engine.stop();
    }

    void bufferingOffKeepsNothing()
    {
        AudioCaptureEngine engine;
        engine.setBufferingEnabled(false);
        engine.processMicBlock(constantBlock(0.1f));
        const AudioWindow window = engine.coachWindow();
        QVERIFY(window.samples.empty());
        QCOMPARE(window.startMs, 0);

        engine.setBufferingEnabled(true);
        engine.processMicBlock(constantBlock(0.1f, 48000));
        QCOMPARE(engine.coachWindow().samples.size(), std::size_t(16000));
    }

    void micBlocksReachTheCoachCallbackAsPCM()
    {
        AudioCaptureEngine engine;
        QList<QByteArray> received;
        engine.setOnCoachPCM([&](const QByteArray &pcm) { received.append(pcm); });
        const std::vector<float> block = constantBlock(0.1f);
        engine.processMicBlock(block);
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.front().size(), 341 * 2);
        QCOMPARE(received.front(), pcm16LE(Resampler::to16k(block, 48000)));
        // The fraction left at each block's end is carried: three blocks give 1024 samples.
        engine.processMicBlock(block);
        engine.processMicBlock(block);
        QCOMPARE(received.size(), 3);
        QCOMPARE(received[1].size(), 341 * 2);
        QCOMPARE(received[2].size(), 342 * 2);

        // A start begins a new stream: its first block is resampled on its own, and a block
        // too short for one 16 kHz sample gives no call.
        engine.start();
        received.clear();
        engine.processMicBlock(constantBlock(0.1f, 2));
        QVERIFY(received.isEmpty());
        engine.stop();
        engine.start();
        engine.processMicBlock(block);
        QCOMPARE(received, QList<QByteArray>{pcm16LE(Resampler::to16k(block, 48000))});
        engine.stop();

        engine.setOnCoachPCM({});
        engine.processMicBlock(block);
        QCOMPARE(received.size(), 1);
        QVERIFY(!engine.onCoachPCM());
    }

    // Each side's PCM stream, block after block, is its window of the same audio: nothing
    // lost or repeated at the block edges, at the device's own rate.
    void eachSidesPCMIsItsWholeWindow_data()
    {
        QTest::addColumn<bool>("microphone");
        QTest::addColumn<double>("rate");
        QTest::newRow("microphone at 48 kHz") << true << 48000.0;
        QTest::newRow("microphone at 44.1 kHz") << true << 44100.0;
        QTest::newRow("system audio at 48 kHz") << false << 48000.0;
    }
    void eachSidesPCMIsItsWholeWindow()
    {
        QFETCH(bool, microphone);
        QFETCH(double, rate);
        AudioCaptureEngine engine;
        engine.setMicRate(rate);
        SystemAudioTap tap([](float) {});
        auto callbacks = std::make_shared<PCMCallbacks>();
        tap.setOnPCM(callbacks, PCMCallbacks::Side::Client);
        QByteArray stream;
        const auto collect = [&](const QByteArray &pcm) { stream += pcm; };
        if (microphone)
            engine.setOnCoachPCM(collect);
        else
            callbacks->set(PCMCallbacks::Side::Client, collect);

        // Five seconds of a 440 Hz tone in 1024-frame blocks.
        std::vector<float> block(1024);
        const auto total = qint64(rate * 5);
        for (qint64 start = 0; start < total; start += qint64(block.size())) {
            for (std::size_t i = 0; i < block.size(); ++i)
                block[i] = 0.3f * float(std::sin(2.0 * M_PI * 440.0 * double(start + qint64(i)) / rate));
            if (microphone)
                engine.processMicBlock(block);
            else
                tap.processBlock(block);
        }
        const AudioWindow window = microphone ? engine.coachWindow() : tap.window16k();
        const QByteArray whole = pcm16LE(window.samples);
        QCOMPARE(stream.size(), whole.size());
        const auto *a = reinterpret_cast<const std::int16_t *>(stream.constData());
        const auto *b = reinterpret_cast<const std::int16_t *>(whole.constData());
        for (qsizetype i = 0; i < stream.size() / 2; ++i)
            QVERIFY2(std::abs(int(a[i]) - int(b[i])) <= 1, qPrintable(QStringLiteral("sample %1").arg(i)));
        QCoreApplication::processEvents(); // the posted levels
    }

    // Blocks keep coming on an audio thread while the owner swaps and clears the callback;
    // once the clearing returns, the old callback never runs again and its target can go.
    void aClearedCallbackIsNeverCalledAgain()
    {
        AudioCaptureEngine engine;
        std::atomic<bool> done{false};
        std::atomic<long> blocks{0};
        std::thread audio([&] {
            const std::vector<float> block = constantBlock(0.1f);
            while (!done.load()) {
                engine.processMicBlock(block);
                blocks.fetch_add(1);
            }
        });
        const auto waitForBlocks = [&](long count) {
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            const long target = blocks.load() + count;
            while (blocks.load() < target && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            return blocks.load() >= target;
        };
        for (int round = 0; round < 50; ++round) {
            auto calls = std::make_unique<std::atomic<int>>(0);
            engine.setOnCoachPCM([counter = calls.get()](const QByteArray &) { counter->fetch_add(1); });
            QVERIFY(waitForBlocks(2));
            engine.setOnCoachPCM({});
            const int atClear = calls->load();
            QVERIFY(atClear > 0);
            QVERIFY(waitForBlocks(3));
            QCOMPARE(calls->load(), atClear);
            calls.reset(); // any later call would now touch freed memory
        }
        done = true;
        audio.join();
        QCoreApplication::processEvents(); // the posted levels
    }

    void micLevelIsPublishedOnTheMainThread()
    {
        AudioCaptureEngine engine;
        QSignalSpy spy(&engine, &AudioCaptureEngine::micLevelChanged);
        engine.processMicBlock(constantBlock(0.1f));
        QCOMPARE(engine.micLevel(), 0.0f); // posted, not set from the audio path
        QTRY_COMPARE(spy.count(), 1);
        QVERIFY(std::abs(engine.micLevel() - 0.1f) < 1e-6f);
    }

    void aLevelPostedBeforeStopIsDropped()
    {
        AudioCaptureEngine engine;
        engine.start();
        engine.processMicBlock(constantBlock(0.1f));
        engine.stop();
        QCoreApplication::processEvents();
        QCOMPARE(engine.micLevel(), 0.0f);
    }

    void tapBlocksFollowTheTapRules()
    {
        QList<float> levels;
        SystemAudioTap tap([&](float level) { levels.append(level); });
        auto callbacks = std::make_shared<PCMCallbacks>();
        QList<QByteArray> received;
        callbacks->set(PCMCallbacks::Side::Client, [&](const QByteArray &pcm) { received.append(pcm); });
        tap.setOnPCM(callbacks, PCMCallbacks::Side::Client);

        // A cycle without samples: nothing buffered, no PCM, level 0.
        tap.processBlock({});
        QVERIFY(received.isEmpty());
        QTRY_COMPARE(levels, QList<float>{0.0f});

        tap.processBlock(constantBlock(0.2f, 4800));
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.front().size(), 1600 * 2);
        QTRY_COMPARE(levels.size(), 2);
        QVERIFY(std::abs(levels.back() - 0.2f) < 1e-4f);
        QCOMPARE(tap.window16k().samples.size(), std::size_t(1600));

        // The shared holder: clearing it silences the tap at once.
        callbacks->set(PCMCallbacks::Side::Client, {});
        tap.processBlock(constantBlock(0.2f, 4800));
        QCOMPARE(received.size(), 1);

        SystemAudioTap quiet([](float) {});
        quiet.setBufferingEnabled(false);
        quiet.processBlock(constantBlock(0.2f, 4800));
        QVERIFY(quiet.window16k().samples.empty());
        QCOMPARE(quiet.window16k().startMs, 0);

        // stop() on a tap that never ran does nothing.
        quiet.stop();
        QVERIFY(!quiet.running());
    }

    void aTapStartWithoutServerFailsWithItsDomain()
    {
        SystemAudioTap tap([](float) {});
        try {
            tap.start();
            QFAIL("start() succeeded without a sound server");
        } catch (const SystemAudioTapError &error) {
            QCOMPARE(SystemAudioTapError::domain(), QStringLiteral("SystemAudioTap"));
            QVERIFY(error.code() != 0);
            QVERIFY2(error.localizedDescription().startsWith(QStringLiteral("connect to sound server failed (PulseAudio error ")),
                     qPrintable(error.localizedDescription()));
        }
        QVERIFY(!tap.running());
    }

    void startWithoutServerFailsCleanly()
    {
        CaptureLog log;
        AudioCaptureEngine engine;
        QSignalSpy errors(&engine, &AudioCaptureEngine::lastErrorChanged);
        for (int round = 0; round < 3; ++round) {
            engine.start();
            QVERIFY(engine.isCapturing());
            QVERIFY(!engine.systemCaptureAvailable());
            QVERIFY(!engine.nativeEchoCancellationActive());
            // The last failing step leaves its text; the microphone's came first.
            const QString last = engine.lastError().value_or(QString());
            QVERIFY2(last.startsWith(QStringLiteral("System audio capture unavailable: connect to sound server failed (PulseAudio error ")),
                     qPrintable(last));
            bool sawMic = false;
            for (const QList<QVariant> &args : std::as_const(errors)) {
                const auto text = args.at(0).value<std::optional<QString>>();
                sawMic |= text && text->startsWith(QStringLiteral("Microphone unavailable: connect to sound server failed ("));
            }
            QVERIFY(sawMic);
            QVERIFY(engine.clientWindow().samples.empty());
            engine.stop();
            QVERIFY(!engine.isCapturing());
            errors.clear();
        }
        QVERIFY(log.containsPrefix(QStringLiteral("microphone capture failed: connect to sound server failed (")));
        QVERIFY(log.containsPrefix(QStringLiteral("system audio tap failed: connect to sound server failed (")));
    }

    void startWhileCapturingAndStopWhileIdleChangeNothing()
    {
        AudioCaptureEngine engine;
        QSignalSpy capturing(&engine, &AudioCaptureEngine::isCapturingChanged);
        engine.stop();
        QCOMPARE(capturing.count(), 0);
        engine.start();
        engine.processMicBlock(constantBlock(0.1f, 4800));
        engine.start(); // would clear the buffer if it ran again
        QCOMPARE(engine.coachWindow().samples.size(), std::size_t(1600));
        QCOMPARE(capturing.count(), 1);
        engine.stop();
        engine.stop();
        QCOMPARE(capturing.count(), 2);
        // The microphone buffer outlives the stop.
        QCOMPARE(engine.coachWindow().samples.size(), std::size_t(1600));
    }

    void changesRestartEachSideOnceAfterTheLast()
    {
        CaptureLog log;
        auto scheduler = std::make_shared<VirtualScheduler>();
        AudioCaptureEngine engine(scheduler);
        const QString mic = QStringLiteral("restarting microphone capture: audio route changed");
        const QString system = QStringLiteral("restarting system audio capture: audio route changed");

        engine.scheduleCaptureRestart(QStringLiteral("audio route changed"));
        QCOMPARE(scheduler->pendingCount(), 0); // idle: nothing scheduled

        engine.start();
        for (int i = 0; i < 3; ++i) {
            if (i > 0)
                scheduler->advance(100ms);
            engine.scheduleCaptureRestart(QStringLiteral("audio route changed"));
        }
        scheduler->advance(349ms);
        QCOMPARE(log.count(mic), 0);
        scheduler->advance(1ms);
        QCOMPARE(log.count(mic), 1);
        scheduler->advance(149ms);
        QCOMPARE(log.count(system), 0);
        scheduler->advance(1ms);
        QCOMPARE(log.count(system), 1);
        scheduler->advance(10s);
        QCOMPARE(log.count(mic), 1);
        QCOMPARE(log.count(system), 1);
        engine.stop();
    }

    void stopCancelsPendingRestarts()
    {
        CaptureLog log;
        auto scheduler = std::make_shared<VirtualScheduler>();
        AudioCaptureEngine engine(scheduler);
        engine.start();
        engine.scheduleCaptureRestart(QStringLiteral("audio route changed"));
        QCOMPARE(scheduler->pendingCount(), 2);
        scheduler->advance(200ms);
        engine.stop();
        QCOMPARE(scheduler->pendingCount(), 0);
        scheduler->advance(10s);
        QVERIFY(!log.containsPrefix(QStringLiteral("restarting")));
    }

    // Without a server both sides fail and are tried again, later each time: the delay
    // doubles from half a second up to five. Each failure is told once, not at every try.
    void aFailedSideIsTriedAgainLaterEachTime()
    {
        CaptureLog log;
        auto scheduler = std::make_shared<VirtualScheduler>();
        AudioCaptureEngine engine(scheduler);
        QSignalSpy micFailures(&engine, &AudioCaptureEngine::micFailureChanged);
        QSignalSpy systemFailures(&engine, &AudioCaptureEngine::systemFailureChanged);
        const QString micRetry = QStringLiteral("retrying microphone capture");
        const QString systemRetry = QStringLiteral("retrying system audio capture");
        engine.start();
        QCOMPARE(engine.micFailure(), AudioCaptureEngine::serverUnreachableReason);
        QCOMPARE(engine.systemFailure(), AudioCaptureEngine::serverUnreachableReason);
        QVERIFY(!engine.hasCaptured());

        const QList<std::chrono::milliseconds> due{500ms, 1500ms, 3500ms, 7500ms, 12500ms, 17500ms, 22500ms};
        for (int i = 0; i < due.size(); ++i) {
            scheduler->advance(due[i] - 1ms - scheduler->now());
            QCOMPARE(log.count(micRetry), i);
            scheduler->advance(1ms);
            QCOMPARE(log.count(micRetry), i + 1);
            QCOMPARE(log.count(systemRetry), i + 1);
        }
        QCOMPARE(engine.micFailure(), AudioCaptureEngine::serverUnreachableReason);
        QCOMPARE(micFailures.count(), 1);
        QCOMPARE(systemFailures.count(), 1);
        QCOMPARE(log.lines().filter(QStringLiteral("microphone capture failed: ")).size(), 1);
        QCOMPARE(log.lines().filter(QStringLiteral("system audio tap failed: ")).size(), 1);

        // Stop ends the tries and the failures; the next start begins with the first delay.
        engine.stop();
        QCOMPARE(scheduler->pendingCount(), 0);
        QCOMPARE(engine.micFailure(), std::nullopt);
        QCOMPARE(engine.systemFailure(), std::nullopt);
        scheduler->advance(1min);
        QCOMPARE(log.count(micRetry), due.size());
        engine.start();
        scheduler->advance(500ms);
        QCOMPARE(log.count(micRetry), due.size() + 1);
        engine.stop();
    }
};

QTEST_GUILESS_MAIN(CaptureRulesTest)
#include "tst_capture_rules.moc"
