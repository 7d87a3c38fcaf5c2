/*
 * Tests the webrtc_aec C interface and the WebRTCEchoCanceller that wraps it. The raw calls are
 * checked for the rates, channel counts and frame sizes they accept; processing returns 0 on
 * success and -1 on refusal, leaving the near buffer untouched. The wrapper is checked against a
 * twin raw handle or a second wrapper fed the same calls. It is expected to turn floats into
 * 16-bit PCM, process whole frames of rate / 100 samples and pass leftovers and refused blocks
 * through unchanged. It must also fit the far end to the near end's length and forget its state on
 * reset. echoSignals makes deterministic input, so two cancellers given the same calls must agree
 * exactly.
 */
#include "audio/WebRTCEchoCanceller.h"

#include <webrtc_aec.h>

#include <QTest>

#include <cmath>
#include <memory>

using namespace cobblewick;

namespace {

struct HandleDeleter
{
    // Lets unique_ptr release a handle with webrtc_aec_destroy when the scope ends, including when
    // a failed check returns early.
    void operator()(webrtc_aec *h) const { webrtc_aec_destroy(h); }
};
using Handle = std::unique_ptr<webrtc_aec, HandleDeleter>;

// A deterministic far end and its echo 5 ms later at half level.
struct Signals
{
    std::vector<float> far;
    std::vector<float> near;
};

// 80 samples is the 5 ms delay at 16 kHz, and the first 80 near-end samples stay zero. phase
// shifts both the sine's argument and the generator's starting state, so blocks made with phase =
// block × 1600 continue the sine but draw different noise.
Signals echoSignals(std::size_t count, std::size_t phase = 0)
{
    Signals s{std::vector<float>(count), std::vector<float>(count)};
    std::uint32_t state = 12345u + std::uint32_t(phase);
    for (std::size_t i = 0; i < count; ++i) {
        // Linear congruential step; state >> 16 lies in 0 to 65535 and, centred and divided by
        // 400000, adds noise within about ±0.082.
        state = state * 1664525u + 1013904223u;
        s.far[i] = 0.3f * std::sin(0.05f * float(i + phase)) + float(int(state >> 16) - 32768) / 400000.0f;
    }
    for (std::size_t i = 80; i < count; ++i)
        s.near[i] = 0.5f * s.far[i - 80];
    return s;
}

std::vector<std::int16_t> ramp(int count)
{
    std::vector<std::int16_t> v(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        v[std::size_t(i)] = std::int16_t((i * 37) % 2000 - 1000);
    return v;
}

// Only whole blocks are fed; a remainder shorter than block is dropped from input and output
// alike.
std::vector<float> runBlocks(EchoCanceller &aec, const Signals &s, std::size_t block)
{
    std::vector<float> out;
    for (std::size_t at = 0; at + block <= s.near.size(); at += block) {
        const auto cleaned = aec.process(std::span(s.near).subspan(at, block), std::span(s.far).subspan(at, block));
        out.insert(out.end(), cleaned.begin(), cleaned.end());
    }
    return out;
}

} // namespace

class WebRTCAECTest : public QObject
{
    Q_OBJECT

private slots:
    void isAvailable()
    {
        QCOMPARE(webrtc_aec_is_available(), 1);
        QVERIFY(WebRTCEchoCanceller::isAvailable());
    }

    void create_data()
    {
        QTest::addColumn<int>("sampleRate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("16 kHz mono") << 16000 << 1 << true;
        // 1 Hz is accepted at creation even though processing later refuses every call at that
        // rate.
        QTest::newRow("1 Hz") << 1 << 1 << true;
        QTest::newRow("44.1 kHz") << 44100 << 1 << true;
        // 48099 / 100 truncates to 480 samples per frame, which is accepted; 48100 gives 481,
        // which is not, so 480 is the largest frame.
        QTest::newRow("48099 Hz, frames of 480") << 48099 << 1 << true;
        QTest::newRow("48100 Hz, frames of 481") << 48100 << 1 << false;
        QTest::newRow("zero rate") << 0 << 1 << false;
        QTest::newRow("negative rate") << -16000 << 1 << false;
        QTest::newRow("no channels") << 16000 << 0 << false;
        QTest::newRow("negative channels") << 16000 << -1 << false;
        // Frames are mono-sized: a stereo handle would overrun them.
        QTest::newRow("stereo") << 16000 << 2 << false;
    }
    void create()
    {
        QFETCH(int, sampleRate);
        QFETCH(int, channels);
        QFETCH(bool, accepted);
        Handle h(webrtc_aec_create(sampleRate, channels));
        QCOMPARE(h != nullptr, accepted);
    }

    void processRefusals_data()
    {
        QTest::addColumn<int>("sampleRate");
        QTest::addColumn<int>("frames");
        QTest::addColumn<bool>("withHandle");
        QTest::addColumn<bool>("withNear");
        QTest::addColumn<bool>("withFar");
        QTest::addColumn<int>("expected");
        QTest::newRow("16 kHz frame") << 16000 << 160 << true << true << true << 0;
        // A null far end is accepted; only a missing handle, a missing near end or a wrong frames
        // count refuses.
        QTest::newRow("no far end") << 16000 << 160 << true << true << false << 0;
        QTest::newRow("44.1 kHz frame") << 44100 << 441 << true << true << true << 0;
        QTest::newRow("8 kHz frame") << 8000 << 80 << true << true << true << 0;
        QTest::newRow("48099 Hz frame") << 48099 << 480 << true << true << true << 0;
        QTest::newRow("no handle") << 16000 << 160 << false << true << true << -1;
        QTest::newRow("no near end") << 16000 << 160 << true << false << true << -1;
        QTest::newRow("zero frames") << 16000 << 0 << true << true << true << -1;
        QTest::newRow("negative frames") << 16000 << -160 << true << true << true << -1;
        QTest::newRow("one short") << 16000 << 159 << true << true << true << -1;
        QTest::newRow("one long") << 16000 << 161 << true << true << true << -1;
        QTest::newRow("above 480") << 48099 << 481 << true << true << true << -1;
        // At 50 Hz and 1 Hz even a single-sample frame is refused.
        QTest::newRow("50 Hz has no whole frame") << 50 << 1 << true << true << true << -1;
        QTest::newRow("1 Hz has no whole frame") << 1 << 1 << true << true << true << -1;
    }
    void processRefusals()
    {
        QFETCH(int, sampleRate);
        QFETCH(int, frames);
        QFETCH(bool, withHandle);
        QFETCH(bool, withNear);
        QFETCH(bool, withFar);
        QFETCH(int, expected);
        Handle h(withHandle ? webrtc_aec_create(sampleRate, 1) : nullptr);
        QCOMPARE(h != nullptr, withHandle);
        // 600 samples cover the largest frames count tried, 481, so no call reads past a buffer.
        auto nearEnd = ramp(600);
        const auto original = nearEnd;
        const auto farEnd = ramp(600);
        // Far end first, then the near end, which is processed in place.
        QCOMPARE(webrtc_aec_process(h.get(), withFar ? farEnd.data() : nullptr, withNear ? nearEnd.data() : nullptr,
                                    frames),
                 expected);
        // A refused call must leave the near buffer exactly as it was.
        if (expected != 0)
            QVERIFY(nearEnd == original);
    }

    void nullHandleIsIgnored()
    {
        // Passes when neither call fails on a null handle.
        webrtc_aec_reset(nullptr);
        webrtc_aec_destroy(nullptr);
    }

    void frameSize_data()
    {
        QTest::addColumn<int>("sampleRate");
        QTest::addColumn<int>("frameSize");
        QTest::newRow("16 kHz") << 16000 << 160;
        QTest::newRow("44.1 kHz") << 44100 << 441;
        // The wrapper reports a frame of one sample where rate / 100 would be zero.
        QTest::newRow("50 Hz") << 50 << 1;
        QTest::newRow("1 Hz") << 1 << 1;
    }
    void frameSize()
    {
        QFETCH(int, sampleRate);
        QFETCH(int, frameSize);
        const auto aec = WebRTCEchoCanceller::create(sampleRate);
        QVERIFY(aec);
        QCOMPARE(aec->frameSize(), frameSize);
    }

    void refusedRatesGiveNoCanceller_data()
    {
        QTest::addColumn<int>("sampleRate");
        QTest::newRow("zero") << 0;
        QTest::newRow("negative") << -1;
        QTest::newRow("48100") << 48100;
    }
    void refusedRatesGiveNoCanceller()
    {
        QFETCH(int, sampleRate);
        // create gives no canceller for rates the raw create refuses.
        QVERIFY(!WebRTCEchoCanceller::create(sampleRate));
    }

    // Blocks the library cannot take come back exactly as they went in.
    void unprocessableBlocksPassUnchanged_data()
    {
        QTest::addColumn<int>("sampleRate");
        QTest::addColumn<int>("count");
        QTest::newRow("every frame refused at 50 Hz") << 50 << 1600;
        QTest::newRow("shorter than one frame") << 16000 << 159;
        QTest::newRow("empty") << 16000 << 0;
    }
    void unprocessableBlocksPassUnchanged()
    {
        QFETCH(int, sampleRate);
        QFETCH(int, count);
        const auto aec = WebRTCEchoCanceller::create(sampleRate);
        QVERIFY(aec);
        const Signals s = echoSignals(std::size_t(count));
        // Three rounds with exact equality, so a refused block must also leave nothing that alters
        // the next one.
        for (int round = 0; round < 3; ++round)
            QVERIFY(aec->process(s.near, s.far) == s.near);
    }

    void echoIsReducedAndTailKept()
    {
        const auto aec = WebRTCEchoCanceller::create(16000);
        // 48,050 samples make 29 blocks of 1650 (47,850); the last 200 samples are never fed.
        const Signals s = echoSignals(16000 * 3 + 50);
        std::vector<float> out;
        // 1650-sample blocks: ten whole frames, then 50 samples the library never sees.
        for (std::size_t at = 0; at + 1650 <= s.near.size(); at += 1650) {
            const auto nearBlock = std::span(s.near).subspan(at, 1650);
            const auto cleaned = aec->process(nearBlock, std::span(s.far).subspan(at, 1650));
            QCOMPARE(cleaned.size(), std::size_t(1650));
            // The 50 samples after the tenth 160-sample frame come back unchanged.
            QVERIFY(std::equal(cleaned.begin() + 1600, cleaned.end(), nearBlock.begin() + 1600));
            // Only the processed part is kept, so block b sits at b × 1600 in out but at b × 1650
            // in the input.
            out.insert(out.end(), cleaned.begin(), cleaned.begin() + 1600);
        }
        double before = 0, after = 0;
        // Measures blocks 14 to 28: 46,400 outputs / 2 / 1600 is 14.5, truncated to 14, leaving
        // the first half for the canceller to adapt.
        for (std::size_t b = out.size() / 2 / 1600; b < out.size() / 1600; ++b) {
            for (std::size_t i = 0; i < 1600; ++i) {
                before += double(s.near[b * 1650 + i]) * s.near[b * 1650 + i];
                after += double(out[b * 1600 + i]) * out[b * 1600 + i];
            }
        }
        // A tenth of the energy is a 10 dB reduction.
        QVERIFY2(after < before / 10, "less than 10 dB echo reduction");
    }

    // The far end is fitted to the near end: cut, or padded with zeros.
    void farEndIsFittedToTheNearEnd_data()
    {
        QTest::addColumn<int>("farCount");
        QTest::newRow("short far end") << 1000;
        QTest::newRow("long far end") << 2000;
        QTest::newRow("no far end") << 0;
    }
    void farEndIsFittedToTheNearEnd()
    {
        QFETCH(int, farCount);
        const auto given = WebRTCEchoCanceller::create(16000);
        // Two wrappers with the same history: one gets the far end as given, the other the same
        // far end cut or zero-padded to 1600 by hand.
        const auto fitted = WebRTCEchoCanceller::create(16000);
        for (std::size_t block = 0; block < 12; ++block) {
            const Signals s = echoSignals(2000, block * 1600);
            const std::vector<float> nearEnd(s.near.begin(), s.near.begin() + 1600);
            const std::vector<float> farEnd(s.far.begin(), s.far.begin() + farCount);
            std::vector<float> padded(1600, 0.0f);
            std::copy_n(farEnd.begin(), std::min<std::size_t>(farEnd.size(), 1600), padded.begin());
            // Equal output on all twelve blocks shows the wrapper fits the far end the same way,
            // even when it is empty.
            QVERIFY(given->process(nearEnd, farEnd) == fitted->process(nearEnd, padded));
        }
    }

    // Input follows the PCM rule (clamp, x 32767, truncate; NaN is full scale) and
    // output is divided by 32767: a twin handle fed by hand must agree exactly.
    void samplesFollowThePcmRule()
    {
        const auto aec = WebRTCEchoCanceller::create(16000);
        Handle twin(webrtc_aec_create(16000, 1));
        auto toPcm = [](float x) {
            // !(x < 1) holds for 1 and above and for NaN, so both map to 32767; the rest clamp at
            // -1 and truncate toward zero.
            if (!(x < 1.0f))
                return std::int16_t(32767);
            return std::int16_t(std::max(x, -1.0f) * 32767.0f);
        };
        for (std::size_t block = 0; block < 5; ++block) {
            Signals s = echoSignals(1600, block * 1600);
            // Out-of-range and NaN samples on both ends put the clamp to work.
            s.near[3] = 1.5f;
            s.near[4] = -2.0f;
            s.near[5] = std::nanf("");
            s.far[6] = -1.25f;
            std::vector<std::int16_t> nearPcm, farPcm;
            for (std::size_t i = 0; i < 1600; ++i) {
                nearPcm.push_back(toPcm(s.near[i]));
                farPcm.push_back(toPcm(s.far[i]));
            }
            // Ten 160-sample frames cover the 1600-sample block; the twin processes nearPcm in
            // place.
            for (std::size_t f = 0; f < 10; ++f)
                QCOMPARE(webrtc_aec_process(twin.get(), farPcm.data() + f * 160, nearPcm.data() + f * 160, 160), 0);
            std::vector<float> expected;
            for (std::int16_t v : nearPcm)
                expected.push_back(float(v) / 32767.0f);
            // Exact equality on every block, so the wrapper and the twin must also carry identical
            // history.
            QVERIFY(aec->process(s.near, s.far) == expected);
        }
    }

    void resetForgetsHistory()
    {
        const Signals first = echoSignals(16000, 7);
        const Signals second = echoSignals(16000, 99);
        const auto reused = WebRTCEchoCanceller::create(16000);
        // The output is dropped; the run only gives the canceller history for reset to clear.
        runBlocks(*reused, first, 1600);
        reused->reset();
        const auto fresh = WebRTCEchoCanceller::create(16000);
        // Ten blocks of 1600 from each canceller.
        QVERIFY(runBlocks(*reused, second, 1600) == runBlocks(*fresh, second, 1600));
    }
};

QTEST_APPLESS_MAIN(WebRTCAECTest)
#include "tst_webrtc_aec.moc"
