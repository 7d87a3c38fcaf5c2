/*
 * Tests the lightweight echo canceller at 16 kHz, both through process and through its static
 * stages. Helpers build repeatable noise and an Echo pair whose near end is the far end delayed
 * and halved, cut into 1600-sample (100 ms) blocks. Tests feed blocks in order because the
 * canceller carries four things across calls: its reference history, delay estimate, search
 * countdown and last correlation. Separate tests pin the derived constants, history trimming, the
 * nine-block search schedule, delay smoothing, correlation decay, the correlation, gain, clamp and
 * suppression stages, and reset.
 */
#include "audio/AcousticEchoCanceller.h"

#include <QTest>

#include <cmath>

using namespace cobblewick;

namespace {

// Portable white noise in [-amplitude, amplitude).
std::vector<float> noise(std::size_t count, std::uint32_t seed, float amplitude = 0.3f)
{
    // Each sample comes from a 32-bit linear congruential step; unsigned wraparound is defined, so
    // the same seed gives the same samples on every platform.
    std::vector<float> out(count);
    for (float &x : out) {
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits divided by 2^24 lie in [0, 1); doubling and subtracting 1 maps that to
        // [-1, 1) before scaling.
        x = amplitude * (float(seed >> 8) / float(1u << 24) * 2.0f - 1.0f);
    }
    return out;
}

// Single-precision, in sample order, like the canceller.
float rms(const std::vector<float> &x)
{
    // Summing in float matters: failedSearchDecaysCorrelation compares the canceller's output
    // exactly against one built from this RMS.
    float sum = 0;
    for (float v : x)
        sum += v * v;
    return std::sqrt(sum / float(x.size()));
}

std::vector<float> slice(const std::vector<float> &v, std::size_t from, std::size_t count)
{
    // The caller must keep from + count within v; nothing here checks bounds.
    return {v.begin() + std::ptrdiff_t(from), v.begin() + std::ptrdiff_t(from + count)};
}

// A far end and a near end that hears it `delay` samples late at half level.
struct Echo
{
    std::vector<float> far;
    std::vector<float> near;
    Echo(std::size_t count, std::size_t delay, std::uint32_t seed = 1)
        : far(noise(count, seed))
        , near(count, 0.0f)
    {
        // The first delay samples stay zero, so the echo only starts once the far end has had time
        // to arrive.
        for (std::size_t i = delay; i < count; ++i)
            near[i] = 0.5f * far[i - delay];
    }
    // Block b covers samples b*n to b*n+n-1; with the default n, block 2 is samples 3200 to 4799.
    std::vector<float> farBlock(std::size_t b, std::size_t n = 1600) const { return slice(far, b * n, n); }
    std::vector<float> nearBlock(std::size_t b, std::size_t n = 1600) const { return slice(near, b * n, n); }
};

// One zero block serves two roles: a near end too quiet to process and a silent far end.
const std::vector<float> silence(1600, 0.0f);

} // namespace

class AcousticEchoCancellerTest : public QObject
{
    Q_OBJECT

private slots:
    // At 16 kHz the rows mean 750 ms of delay range (12000), a 10 ms step (160), 2 s of reference
    // (32000) and a 20 ms starting delay (320); at 50 Hz, 37.5 delay samples truncate to 37 and
    // half a sample of step rises to 1.
    void constants_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("maxDelay");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("maxReference");
        QTest::addColumn<int>("delay");
        QTest::newRow("16 kHz") << 16000 << 12000 << 160 << 32000 << 320;
        QTest::newRow("8 kHz") << 8000 << 6000 << 80 << 16000 << 160;
        QTest::newRow("50 Hz: step at least 1") << 50 << 37 << 1 << 100 << 1;
    }
    void constants()
    {
        QFETCH(int, rate);
        QFETCH(int, maxDelay);
        QFETCH(int, step);
        QFETCH(int, maxReference);
        QFETCH(int, delay);
        const AcousticEchoCanceller aec(rate);
        QCOMPARE(aec.maxDelaySamples(), maxDelay);
        QCOMPARE(aec.searchStepSamples(), step);
        QCOMPARE(aec.maxReferenceSamples(), maxReference);
        QCOMPARE(aec.delaySamples(), delay);
        // A fresh canceller's countdown is zero, so its first qualifying block searches.
        QCOMPARE(aec.framesUntilDelaySearch(), 0);
        QCOMPARE(aec.lastCorrelation(), 0.0f);
    }

    void emptyNearEndChangesNothing()
    {
        AcousticEchoCanceller aec(16000);
        const auto far = noise(1600, 3);
        // The first call puts far into the history; the second, with an empty near end, must
        // return empty and must not add its far end.
        aec.process(silence, far);
        QVERIFY(aec.process({}, noise(1600, 4)).empty());
        QCOMPARE(aec.referenceHistory(), far);
    }

    // The far end enters the history on every call, fitted to the near end.
    void farEndIsFitted_data()
    {
        QTest::addColumn<int>("farCount");
        // A far end shorter than the near end is padded with zeros, a longer one is cut, and none
        // gives 1600 zeros.
        QTest::newRow("short: zero-padded") << 1000;
        QTest::newRow("long: cut") << 2000;
        QTest::newRow("exact") << 1600;
        QTest::newRow("none") << 0;
    }
    void farEndIsFitted()
    {
        QFETCH(int, farCount);
        AcousticEchoCanceller aec(16000);
        const auto far = noise(std::size_t(farCount), 5);
        // Below the near-end floor of 0.0007 RMS: returned as it came.
        const std::vector<float> quiet(1600, 0.0006f);
        // The near end is too quiet to process, so it comes back unchanged and no search runs, yet
        // the far end is still recorded.
        QCOMPARE(aec.process(quiet, far), quiet);
        std::vector<float> expected(1600, 0.0f);
        // The expected history is the first min(farCount, 1600) far samples and then zeros, e.g.
        // 1000 samples followed by 600 zeros.
        std::copy_n(far.begin(), std::min<std::size_t>(far.size(), 1600), expected.begin());
        QCOMPARE(aec.referenceHistory(), expected);
        QCOMPARE(aec.framesUntilDelaySearch(), 0);
    }

    void historyIsTrimmed()
    {
        AcousticEchoCanceller aec(16000);
        const auto far = noise(26 * 1600, 6);
        for (std::size_t b = 0; b < 25; ++b)
            aec.process(silence, slice(far, b * 1600, 1600));
        // 25 blocks make 40000 samples, above the 32000 limit, and all of them are still kept.
        QCOMPARE(aec.referenceHistory().size(), std::size_t(40000));
        aec.process(silence, slice(far, 25 * 1600, 1600));
        // The 26th block brings the total to 41600, of which only the newest 32000 (the last 20
        // blocks) remain.
        QCOMPARE(aec.referenceHistory(), slice(far, far.size() - 32000, 32000));
    }

    // Searches run on the 1st, 10th, 19th... block that reaches the search step;
    // blocks that stop earlier do not count.
    void searchSchedule()
    {
        AcousticEchoCanceller aec(16000);
        const Echo echo(30 * 1600, 480);
        // The first block searches and sets the countdown to 8; each later block lowers it by one,
        // and the block after 0 searches and sets 8 again.
        const std::vector<int> expected{8, 7, 6, 5, 4, 3, 2, 1, 0, 8, 7};
        std::size_t b = 0;
        for (std::size_t i = 0; i < expected.size(); ++i, ++b) {
            if (i == 4) {
                // This silent near-end block leaves the countdown at the fourth block's value (5)
                // while still using a far block, so b advances twice.
                aec.process(silence, echo.farBlock(b++)); // quiet near end
                QCOMPARE(aec.framesUntilDelaySearch(), expected[i - 1]);
            }
            aec.process(echo.nearBlock(b), echo.farBlock(b));
            QCOMPARE(aec.framesUntilDelaySearch(), expected[i]);
        }
    }

    // Near estimates are smoothed (0.25 new + 0.75 old, truncated); far ones replace.
    void delaySearch_data()
    {
        QTest::addColumn<int>("echoDelay");
        QTest::addColumn<QList<int>>("delays"); // after each of four searches
        // Smoothing computes new = 0.25 × found + 0.75 × old, truncated: 120 + 240 = 360, then
        // 390, then 412.5 becomes 412, then 429. The 1920 row is exactly 1600 samples (100 ms)
        // from 320 and is still smoothed, giving 480 + 240 = 720; 2400 lies 2080 away and is
        // replaced.
        QTest::newRow("480: smoothed from 320") << 480 << QList<int>{360, 390, 412, 429};
        QTest::newRow("2400: farther than 100 ms, replaced") << 2400 << QList<int>{2400, 2400, 2400, 2400};
        QTest::newRow("320: already right") << 320 << QList<int>{320, 320, 320, 320};
        QTest::newRow("1920: exactly 100 ms away, smoothed") << 1920 << QList<int>{720, 1020, 1245, 1413};
    }
    void delaySearch()
    {
        QFETCH(int, echoDelay);
        QFETCH(QList<int>, delays);
        AcousticEchoCanceller aec(16000);
        const Echo echo(60 * 1600, std::size_t(echoDelay), 7);
        std::size_t b = 0;
        // Enough history for every delay tried before the first search.
        for (; b < 3; ++b)
            aec.process(silence, echo.farBlock(b));
        for (int expected : delays) {
            // This block searches because the countdown is zero; the eight blocks after it
            // complete one nine-block cycle, so each iteration checks one search.
            aec.process(echo.nearBlock(b), echo.farBlock(b));
            ++b;
            QCOMPARE(aec.delaySamples(), expected);
            QVERIFY(aec.lastCorrelation() > 0.99f);
            for (int i = 0; i < 8; ++i, ++b)
                aec.process(echo.nearBlock(b), echo.farBlock(b));
        }
    }

    // A failed search keeps the delay and decays the last correlation by 0.8; the
    // decayed value still serves as the floor of a block's correlation.
    void failedSearchDecaysCorrelation()
    {
        AcousticEchoCanceller aec(16000);
        const Echo echo(1600 * 2, 480, 8);
        aec.process(silence, echo.farBlock(0));
        // The block's search finds 480 within the 3200 samples of history, and smoothing from 320
        // gives 360.
        aec.process(echo.nearBlock(1), echo.farBlock(1));
        QCOMPARE(aec.delaySamples(), 360);
        const float strong = aec.lastCorrelation();
        QVERIFY(strong > 0.99f);

        // Far-end silence under a loud near end: the ninth block's search sees
        // no reference anywhere in its 750 ms, keeps the delay and decays.
        const auto talker = noise(1600 * 10, 9, 0.2f);
        for (std::size_t b = 0; b < 9; ++b)
            aec.process(slice(talker, b * 1600, 1600), silence);
        // The search set the countdown to 8; eight blocks bring it to 0, and the ninth searches
        // and resets it to 8.
        QCOMPARE(aec.framesUntilDelaySearch(), 8);
        QCOMPARE(aec.delaySamples(), 360);
        // The comparison is exact, so the stored value must equal strong × 0.8 computed in float.
        QCOMPARE(aec.lastCorrelation(), strong * 0.8f);

        // An unrelated far end starts again: its correlation alone is too weak,
        // but the decayed value is the floor.
        const auto near = slice(talker, 9 * 1600, 1600);
        const auto far = noise(1600, 10);
        const auto out = aec.process(near, far);
        // This block's own correlation is under 0.14, so the decayed value remains as
        // lastCorrelation.
        QCOMPARE(aec.lastCorrelation(), strong * 0.8f);

        // Reference: 360 samples back from the newest, i.e. zeros then the new far end.
        std::vector<float> reference(1600, 0.0f);
        // The silent far blocks leave zeros just before the new far end, so a delay of 360 gives
        // 360 zeros followed by the first 1240 far samples.
        std::copy_n(far.begin(), 1600 - 360, reference.begin() + 360);
        QVERIFY(std::abs(AcousticEchoCanceller::normalizedCorrelation(near, reference)) < 0.14f);
        // The expected output chains the public stages: gain fit, direct cancellation, then
        // suppression using the near end's RMS and the floored correlation.
        const auto expected = AcousticEchoCanceller::suppressResidualEcho(
            AcousticEchoCanceller::cancelDirectEcho(near, reference, AcousticEchoCanceller::directGain(near, reference)),
            rms(near), strong * 0.8f);
        QCOMPARE(out, expected);
        // The block was processed rather than passed through, despite its weak correlation.
        QVERIFY(out != near);
    }

    void shortWindowSkipsTheSearch()
    {
        AcousticEchoCanceller aec(16000);
        const Echo echo(1600 * 3, 480, 11);
        aec.process(silence, echo.farBlock(0));
        aec.process(echo.nearBlock(1), echo.farBlock(1));
        const float strong = aec.lastCorrelation();
        for (int i = 0; i < 8; ++i)
            aec.process(noise(639, 20 + std::uint32_t(i), 0.2f), noise(639, 40 + std::uint32_t(i)));
        QCOMPARE(aec.framesUntilDelaySearch(), 0);
        // 639 samples: under the 40 ms search window, so only the decay.
        aec.process(noise(639, 12, 0.2f), noise(639, 13));
        QCOMPARE(aec.lastCorrelation(), strong * 0.8f);
        QCOMPARE(aec.delaySamples(), 360);
        // The countdown still restarts at 8 even though the search was skipped.
        QCOMPARE(aec.framesUntilDelaySearch(), 8);
    }

    // First block: the reference starts with zeros where the history is too short,
    // and an exact half-level echo at the starting delay cancels to silence.
    void firstBlockCancelsExactEcho()
    {
        AcousticEchoCanceller aec(16000);
        const Echo echo(1600, 320, 14);
        // The reference is 320 zeros (no earlier history) followed by far, exactly twice the near
        // end, so the fitted gain of 0.5 cancels every sample to 0.
        const auto out = aec.process(echo.near, echo.far);
        QCOMPARE(aec.delaySamples(), 320);
        QCOMPARE(out, std::vector<float>(1600, 0.0f));
    }

    void blocksWithoutUsableEchoPass_data()
    {
        QTest::addColumn<QString>("why");
        QTest::newRow("reference too quiet") << "quiet reference";
        QTest::newRow("uncorrelated") << "uncorrelated";
    }
    void blocksWithoutUsableEchoPass()
    {
        QFETCH(QString, why);
        AcousticEchoCanceller aec(16000);
        const auto near = noise(1600, 15, 0.2f);
        // A constant 0.001 reference is too weak to use; the other row's independent noise is not
        // followed by the near end.
        const auto far = why == QLatin1String("quiet reference") ? std::vector<float>(1600, 0.001f) : noise(1600, 16);
        QCOMPARE(aec.process(near, far), near);
        // In both rows a search ran and restarted the countdown, even though the block passes
        // through unchanged.
        QCOMPARE(aec.framesUntilDelaySearch(), 8);
    }

    void normalizedCorrelation_data()
    {
        QTest::addColumn<QList<float>>("a");
        QTest::addColumn<QList<float>>("b");
        QTest::addColumn<float>("expected");
        // The score is the dot product over the product of norms, so scale is ignored and the sign
        // remains. It is 0 when lengths differ, input is empty, one side is silent, or the norms
        // are as tiny as 0.0009.
        QTest::newRow("same") << QList<float>{0.5f, -0.25f} << QList<float>{0.5f, -0.25f} << 1.0f;
        QTest::newRow("scaled") << QList<float>{0.5f, -0.25f} << QList<float>{1.0f, -0.5f} << 1.0f;
        QTest::newRow("inverted") << QList<float>{0.5f, -0.25f} << QList<float>{-0.5f, 0.25f} << -1.0f;
        QTest::newRow("orthogonal") << QList<float>{1.0f, 0.0f} << QList<float>{0.0f, 1.0f} << 0.0f;
        QTest::newRow("unequal counts") << QList<float>{0.5f} << QList<float>{0.5f, 0.5f} << 0.0f;
        QTest::newRow("empty") << QList<float>{} << QList<float>{} << 0.0f;
        QTest::newRow("silent") << QList<float>{0.5f, 0.5f} << QList<float>{0.0f, 0.0f} << 0.0f;
        QTest::newRow("norm under the floor") << QList<float>{0.0009f} << QList<float>{0.0009f} << 0.0f;
    }
    void normalizedCorrelation()
    {
        QFETCH(QList<float>, a);
        QFETCH(QList<float>, b);
        QFETCH(float, expected);
        const std::vector<float> va(a.begin(), a.end()), vb(b.begin(), b.end());
        QCOMPARE(AcousticEchoCanceller::normalizedCorrelation(va, vb), expected);
    }

    void directGain_data()
    {
        QTest::addColumn<float>("referenceScale");
        QTest::addColumn<float>("expected");
        // Gain is sum(near × ref) / sum(ref × ref), so with ref = s × near it equals 1/s. Thus 2
        // gives 0.5, 0.5 would give 2 but is clamped to 1.6, and -0.5 gives -1.6; a silent
        // reference gives 0.
        QTest::newRow("same level") << 1.0f << 1.0f;
        QTest::newRow("reference twice the near end") << 2.0f << 0.5f;
        QTest::newRow("reference half the near end: clamped") << 0.5f << 1.6f;
        QTest::newRow("inverted half: clamped") << -0.5f << -1.6f;
        QTest::newRow("silent reference") << 0.0f << 0.0f;
    }
    void directGain()
    {
        QFETCH(float, referenceScale);
        QFETCH(float, expected);
        const std::vector<float> near{0.5f, -0.25f, 0.125f, 0.0f};
        std::vector<float> reference;
        for (float x : near)
            reference.push_back(referenceScale * x);
        QCOMPARE(AcousticEchoCanceller::directGain(near, reference), expected);
    }

    void cancelDirectEchoClamps()
    {
        const std::vector<float> near{0.5f, 0.9f, -0.9f, 0.25f};
        const std::vector<float> reference{0.25f, -0.5f, 0.5f, 0.0f};
        // Each output is near minus gain × reference: 0.9 + 0.5 = 1.4 and its negative clip to
        // ±0.98, while 0.5 - 0.25 = 0.25.
        QCOMPARE(AcousticEchoCanceller::cancelDirectEcho(near, reference, 1.0f),
                 (std::vector<float>{0.25f, 0.98f, -0.98f, 0.25f}));
    }

    // The first rule that applies picks the factor; samples under 0.0002 go to 0.
    void suppressResidualEcho_data()
    {
        QTest::addColumn<float>("correlation");
        QTest::addColumn<float>("ratio");
        QTest::addColumn<float>("factor"); // 0: returned unchanged
        // Rules are tried in order. Correlation ≥ 0.7 at ratio 0.6 gives 0.25; at ratio 0.7 that
        // rule fails, and the ≥ 0.5 rule gives 0.45. At 85 % the ≥ 0.35 rule gives 0.7, while 95
        // %, or a correlation of 0.3, matches no rule. The "exactly" rows show that the bounds
        // 0.7, 0.5 and 0.35 are inclusive.
        QTest::newRow("0.8, 60 %") << 0.8f << 0.6f << 0.25f;
        QTest::newRow("0.7 exactly, 60 %") << 0.7f << 0.6f << 0.25f;
        QTest::newRow("0.8, 70 %: second rule") << 0.8f << 0.7f << 0.45f;
        QTest::newRow("0.6, 60 %") << 0.6f << 0.6f << 0.45f;
        QTest::newRow("0.5 exactly, 75 %") << 0.5f << 0.75f << 0.45f;
        QTest::newRow("0.8, 85 %: third rule") << 0.8f << 0.85f << 0.7f;
        QTest::newRow("0.35 exactly, 50 %") << 0.35f << 0.5f << 0.7f;
        QTest::newRow("0.8, 95 %: none") << 0.8f << 0.95f << 0.0f;
        QTest::newRow("0.3, 50 %: none") << 0.3f << 0.5f << 0.0f;
    }
    void suppressResidualEcho()
    {
        QFETCH(float, correlation);
        QFETCH(float, ratio);
        QFETCH(float, factor);
        const std::vector<float> residual{0.3f, -0.3f, 0.0001f, -0.00019f, 0.3f, -0.3f};
        // Dividing by ratio makes the residual's RMS over originalRMS equal ratio.
        const float originalRMS = rms(residual) / ratio;
        const auto out = AcousticEchoCanceller::suppressResidualEcho(residual, originalRMS, correlation);
        if (factor == 0.0f) {
            // When no rule applies, even the tiny samples are kept.
            QCOMPARE(out, residual);
        } else {
            const float big = factor * 0.3f;
            // 0.0001 and -0.00019 are under 0.0002 in magnitude and become 0; the 0.3 samples are
            // scaled by the factor.
            QCOMPARE(out, (std::vector<float>{big, -big, 0.0f, 0.0f, big, -big}));
        }
    }

    void resetRestoresTheStart()
    {
        AcousticEchoCanceller aec(16000);
        const Echo echo(1600 * 3, 2400, 17);
        aec.process(silence, echo.farBlock(0));
        aec.process(silence, echo.farBlock(1));
        // The third block's search finds 2400; being 2080 away from 320, it replaces the delay
        // instead of being smoothed.
        aec.process(echo.nearBlock(2), echo.farBlock(2));
        QCOMPARE(aec.delaySamples(), 2400);
        QVERIFY(aec.lastCorrelation() > 0);
        aec.reset();
        QVERIFY(aec.referenceHistory().empty());
        // After reset the history is empty but still has room for at least 6400 samples (four
        // blocks).
        QVERIFY(aec.referenceHistory().capacity() >= 6400);
        QCOMPARE(aec.delaySamples(), 320);
        QCOMPARE(aec.framesUntilDelaySearch(), 0);
        QCOMPARE(aec.lastCorrelation(), 0.0f);
    }
};

// QTEST_APPLESS_MAIN runs the slots without creating a QApplication.
QTEST_APPLESS_MAIN(AcousticEchoCancellerTest)
#include "tst_echo_acoustic.moc"
