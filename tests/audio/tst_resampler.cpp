#include "audio/Resampler.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace cobblewick;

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
        QTest::newRow("mic block at 48 kHz") << 1024 << 48000.0 << 341;
        QTest::newRow("100 ms at 48 kHz") << 4800 << 48000.0 << 1600;
        QTest::newRow("10 ms at 44.1 kHz") << 441 << 44100.0 << 160;
        QTest::newRow("one sample at 48 kHz") << 1 << 48000.0 << 0;
        QTest::newRow("near 16 kHz passes through") << 7 << 16000.5 << 7;
        QTest::newRow("8 kHz doubles") << 5 << 8000.0 << 10;
    }
    void outputCount()
    {
        QFETCH(int, inputCount);
        QFETCH(double, rate);
        QFETCH(int, expected);
        std::vector<float> in(size_t(inputCount), 0.25f);
        QCOMPARE(int(Resampler::to16k(in, rate).size()), expected);
    }

    void nearSixteenKilohertzReturnsTheInputItself()
    {
        const std::vector<float> in{0.1f, -0.2f, 0.3f};
        QCOMPARE(Resampler::to16k(in, 16000.5), in);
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
        const std::vector<float> expected{0.0f, 0.5f, 1.0f, 0.0f, -1.0f, -0.25f, 0.5f, 0.5f};
        QCOMPARE(Resampler::to16k(in, 8000), expected);
    }

    void pcmConversion_data()
    {
        QTest::addColumn<float>("sample");
        QTest::addColumn<int>("expected");
        QTest::newRow("full scale") << 1.0f << 32767;
        QTest::newRow("above full scale") << 1.5f << 32767;
        QTest::newRow("negative full scale") << -1.0f << -32767;
        QTest::newRow("far below") << -7.0f << -32767;
        QTest::newRow("just below one") << 0.99999f << 32766;
        QTest::newRow("half") << 0.5f << 16383;
        QTest::newRow("negative half") << -0.5f << -16383;
        QTest::newRow("zero") << 0.0f << 0;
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
        const auto value = std::int16_t(std::uint16_t(std::uint8_t(pcm[0])) | std::uint16_t(std::uint8_t(pcm[1])) << 8);
        QCOMPARE(int(value), expected);
    }

    void pcmIsLittleEndianTwoBytesPerSample()
    {
        const float in[] = {0.5f, -0.5f, 0.0f};
        QCOMPARE(pcm16LE(in), QByteArray::fromHex("ff3f01c00000"));
        QCOMPARE(floatFromPcm16(16383), 16383.0f / 32767.0f);
    }
};

QTEST_APPLESS_MAIN(ResamplerTest)
#include "tst_resampler.moc"
