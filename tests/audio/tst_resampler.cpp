/*
 * Checks the stateless 16 kHz resampler, its streaming counterpart and the 16-bit PCM conversion.
 * Resampler::to16k is the reference: a stream's first block must match it exactly, and blocks of
 * any split must join into its result for the whole signal. A further case streams an hour of a
 * sine and checks both the output count and each block's first sample. The PCM cases pin the
 * clamp, scale and truncation that pcm16LE applies and the byte order it writes.
 */
#include "audio/Resampler.h"
#include "audio/StreamResampler.h"

#include <QTest>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>

using namespace cobblewick;

namespace {

// Seeded with a fixed value, so calls with the same count return the same samples, uniform in [-1,
// 1); the stream and stateless results are compared on identical input.
std::vector<float> noise(std::size_t count)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> samples(count);
    for (float &x : samples)
        x = value(random);
    return samples;
}

// Sizes must match and each pair of samples may differ by at most 1e-5.
bool near(const std::vector<float> &a, const std::vector<float> &b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::abs(a[i] - b[i]) > 1e-5f)
            return false;
    return true;
}

} // namespace

class ResamplerTest : public QObject {
    Q_OBJECT

private slots:
    void outputCount_data()
    {
        QTest::addColumn<int>("inputCount");
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("expected");
        QTest::newRow("empty input") << 0 << 48000.0 << 0;
        QTest::newRow("zero rate") << 10 << 0.0 << 0;
        QTest::newRow("negative rate") << 10 << -44100.0 << 0;
        QTest::newRow("NaN rate") << 10 << std::nan("") << 0;
        // A third of 1024 is 341.33 and the count keeps the whole part, 341; one sample gives 0.33
        // and so none.
        QTest::newRow("mic block at 48 kHz") << 1024 << 48000.0 << 341;
        QTest::newRow("100 ms at 48 kHz") << 4800 << 48000.0 << 1600;
        // 441 × 16000 / 44100 is exactly 160.
        QTest::newRow("10 ms at 44.1 kHz") << 441 << 44100.0 << 160;
        QTest::newRow("one sample at 48 kHz") << 1 << 48000.0 << 0;
        // Half a hertz off 16 kHz counts as 16 kHz, so the seven samples come back unchanged.
        QTest::newRow("near 16 kHz passes through") << 7 << 16000.5 << 7;
        QTest::newRow("8 kHz doubles") << 5 << 8000.0 << 10;
    }
    void outputCount()
    {
        QFETCH(int, inputCount);
        QFETCH(double, rate);
        QFETCH(int, expected);
        std::vector<float> in(size_t(inputCount), 0.25f);
        // Every sample is 0.25, so only the count is checked.
        QCOMPARE(int(Resampler::to16k(in, rate).size()), expected);
    }

    void nearSixteenKilohertzReturnsTheInputItself()
    {
        const std::vector<float> in{0.1f, -0.2f, 0.3f};
        QCOMPARE(Resampler::to16k(in, 16000.5), in);
        // The pass-through band ends between 0.5 and 1 Hz away from 16 kHz.
        QVERIFY(Resampler::to16k(in, 16001.0) != in);
    }

    void fortyEightKilohertzKeepsEveryThirdSample()
    {
        std::vector<float> in(48);
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = std::sin(float(i) * 0.37f);
        const auto out = Resampler::to16k(in, 48000);
        QCOMPARE(out.size(), size_t(16));
        for (size_t i = 0; i < out.size(); ++i)
            QCOMPARE(out[i], in[3 * i]);
    }

    void eightKilohertzInterpolatesHalfway()
    {
        const std::vector<float> in{0.0f, 1.0f, -1.0f, 0.5f};
        // Each input is followed by the midpoint to the next; the last input, 0.5, has no next and
        // is repeated.
        const std::vector<float> expected{0.0f, 0.5f, 1.0f, 0.0f, -1.0f, -0.25f, 0.5f, 0.5f};
        QCOMPARE(Resampler::to16k(in, 8000), expected);
    }

    // A stream's first block gives what the stateless resampler gives for that block.
    void aFirstBlockStreamsAsOnItsOwn_data()
    {
        QTest::addColumn<int>("inputCount");
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("expected");
        QTest::newRow("mic block at 48 kHz") << 1024 << 48000.0 << 341;
        QTest::newRow("100 ms at 48 kHz") << 4800 << 48000.0 << 1600;
        QTest::newRow("10 ms at 44.1 kHz") << 441 << 44100.0 << 160;
        // 1024 × 16000 / 44100 is 371.5, whole part 371.
        QTest::newRow("mic block at 44.1 kHz") << 1024 << 44100.0 << 371;
        QTest::newRow("one sample at 48 kHz") << 1 << 48000.0 << 0;
        QTest::newRow("near 16 kHz passes through") << 7 << 16000.5 << 7;
        QTest::newRow("zero rate") << 10 << 0.0 << 0;
    }
    void aFirstBlockStreamsAsOnItsOwn()
    {
        QFETCH(int, inputCount);
        QFETCH(double, rate);
        const std::vector<float> in = noise(std::size_t(inputCount));
        StreamResampler stream(rate);
        const std::vector<float> out = stream.to16k(in);
        QTEST(int(out.size()), "expected");
        QCOMPARE(out, Resampler::to16k(in, rate));

        // After a restart the next block is a first block again.
        stream.to16k(noise(333));
        stream.restart();
        QCOMPARE(stream.to16k(in), Resampler::to16k(in, rate));
        // Switching the rate away and back also returns the stream to a first block.
        stream.reset(8000);
        stream.reset(rate);
        QCOMPARE(stream.to16k(in), Resampler::to16k(in, rate));
    }

    // Blocks of any size, one after another, give the resampling of the whole signal.
    void blocksJoinIntoTheWholeSignal_data()
    {
        QTest::addColumn<double>("rate");
        QTest::newRow("48 kHz") << 48000.0;
        QTest::newRow("44.1 kHz") << 44100.0;
        QTest::newRow("22.05 kHz") << 22050.0;
        QTest::newRow("8 kHz") << 8000.0;
    }
    void blocksJoinIntoTheWholeSignal()
    {
        QFETCH(double, rate);
        const std::vector<float> whole = noise(20000);
        StreamResampler stream(rate);
        std::vector<float> joined;
        // Holds a zero-length block, one- and two-sample blocks and sizes that are not multiples
        // of three; the list is cycled until the signal is used up, the last block cut to what
        // remains.
        const std::size_t sizes[] = {1, 2, 1024, 7, 0, 441, 3, 1023, 1025, 5000};
        std::size_t at = 0;
        for (std::size_t i = 0; at < whole.size(); ++i) {
            const std::size_t n = std::min(sizes[i % std::size(sizes)], whole.size() - at);
            const std::vector<float> out = stream.to16k(std::span(whole).subspan(at, n));
            joined.insert(joined.end(), out.begin(), out.end());
            at += n;
        }
        std::vector<float> expected = Resampler::to16k(whole, rate);
        // Below 16 kHz the whole-signal resampling repeats its last sample; a stream holds
        // that one back for the next block.
        if (rate < 16000)
            expected.pop_back();
        // Compared within 1e-5 per sample rather than exactly.
        QVERIFY(near(joined, expected));
    }

    // One hour of a 1 kHz sine in 1024-frame blocks: no sample lost at the block edges, and
    // each block continues exactly where the one before ended.
    void anHourOfBlocksGivesAnHourOfSamples_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("period"); // samples after which the sine repeats exactly
        QTest::newRow("48 kHz") << 48000.0 << 48;
        QTest::newRow("44.1 kHz") << 44100.0 << 441;
    }
    void anHourOfBlocksGivesAnHourOfSamples()
    {
        QFETCH(double, rate);
        QFETCH(int, period);
        constexpr std::size_t block = 1024;
        const auto sine = [&](qint64 i) {
            return float(std::sin(2.0 * std::numbers::pi * 1000.0 * double(i % period) / rate));
        };
        // Every block is a view into one table, so the hour costs no generation.
        std::vector<float> table(std::size_t(period) + block);
        for (std::size_t i = 0; i < table.size(); ++i)
            table[i] = sine(qint64(i));

        // 172,800,000 input samples at 48 kHz and 158,760,000 at 44.1 kHz.
        const auto total = qint64(std::llround(rate * 3600));
        StreamResampler stream(rate);
        qint64 produced = 0;
        for (qint64 start = 0; start < total; start += qint64(block)) {
            const auto n = std::size_t(std::min<qint64>(qint64(block), total - start));
            // Because the sine repeats every period samples, the view at start % period holds the
            // same values as the whole signal from start on.
            const std::vector<float> out = stream.to16k(std::span(table).subspan(std::size_t(start % period), n));
            if (!out.empty()) {
                // The first output of the block, against the whole signal's interpolation.
                const double p = double(produced) * rate / 16000.0;
                const auto j = qint64(p);
                const float a = sine(j);
                const float expected = a + (sine(j + 1) - a) * float(p - double(j));
                if (std::abs(out.front() - expected) > 1e-6f)
                    QFAIL(qPrintable(QStringLiteral("jump at the block starting at %1").arg(start)));
            }
            produced += qint64(out.size());
        }
        // An hour at 16 kHz is 16000 × 3600 = 57,600,000 samples; one sample either way is
        // allowed.
        QVERIFY2(std::abs(produced - 57600000) <= 1, qPrintable(QString::number(produced)));
    }

    void pcmConversion_data()
    {
        QTest::addColumn<float>("sample");
        QTest::addColumn<int>("expected");
        QTest::newRow("full scale") << 1.0f << 32767;
        QTest::newRow("above full scale") << 1.5f << 32767;
        // -1 maps to -32767, not -32768: the scale is the same on both sides of zero.
        QTest::newRow("negative full scale") << -1.0f << -32767;
        QTest::newRow("far below") << -7.0f << -32767;
        // 0.99999 × 32767 is about 32766.67, truncated to 32766; ±0.5 gives ±16383.5, truncated
        // toward zero to ±16383.
        QTest::newRow("just below one") << 0.99999f << 32766;
        QTest::newRow("half") << 0.5f << 16383;
        QTest::newRow("negative half") << -0.5f << -16383;
        QTest::newRow("zero") << 0.0f << 0;
        // NaN comes out as positive full scale.
        QTest::newRow("not a number") << std::numeric_limits<float>::quiet_NaN() << 32767;
        QTest::newRow("negative infinity") << -std::numeric_limits<float>::infinity() << -32767;
    }
    void pcmConversion()
    {
        QFETCH(float, sample);
        QFETCH(int, expected);
        const float in[] = {sample};
        const QByteArray pcm = pcm16LE(in);
        QCOMPARE(pcm.size(), 2);
        // Rebuilds the sample low byte first; each byte passes through uint8_t so a negative char
        // does not spread sign bits into the high byte.
        const auto value = std::int16_t(std::uint16_t(std::uint8_t(pcm[0])) | std::uint16_t(std::uint8_t(pcm[1])) << 8);
        QCOMPARE(int(value), expected);
    }

    void pcmIsLittleEndianTwoBytesPerSample()
    {
        const float in[] = {0.5f, -0.5f, 0.0f};
        // Three samples give six bytes, each sample's low byte first.
        QCOMPARE(pcm16LE(in), QByteArray::fromHex("ff3f01c00000"));
        // PCM back to float divides by the same 32767.
        QCOMPARE(floatFromPcm16(16383), 16383.0f / 32767.0f);
    }
};

QTEST_APPLESS_MAIN(ResamplerTest)
#include "tst_resampler.moc"
