/*
 * Measures how well the two echo cancellers work on recorded speech played through scenes built by
 * EchoScene. Each test row builds a scene, makes the named canceller and feeds it the scene block
 * by block through runBlocks. It then scores the joined output against the scene's near end. Both
 * recordings are loaded once in initTestCase and shared by every row.
 */
#include "EchoScene.h"
#include "audio/AcousticEchoCanceller.h"
#include "audio/WebRTCEchoCanceller.h"

#include <QTest>

#include <memory>

using namespace cobblewick;

namespace {

// Takes near and far end at the same offset, so scene.farEnd must be at least as long as nearEnd.
// The last block takes what is left: with a block size of 160, a 1000-sample scene would go as six
// blocks of 160 and one of 40. The cleaned blocks are joined in order, so the result lines up
// sample for sample with nearEnd when the canceller returns as many samples as it is given.
std::vector<float> runBlocks(EchoCanceller &canceller, const EchoScene &scene)
{
    std::vector<float> out;
    out.reserve(scene.nearEnd.size());
    for (std::size_t at = 0; at < scene.nearEnd.size(); at += EchoScene::blockSize) {
        const auto count = std::min(EchoScene::blockSize, scene.nearEnd.size() - at);
        const auto cleaned = canceller.process(std::span(scene.nearEnd).subspan(at, count),
                                               std::span(scene.farEnd).subspan(at, count));
        out.insert(out.end(), cleaned.begin(), cleaned.end());
    }
    return out;
}

std::vector<float> speech(const char *name)
{
    // The file name is appended to the directory compiled in as COBBLEWICK_SPEECH_DIR.
    return EchoScene::readSpeech(QStringLiteral(COBBLEWICK_SPEECH_DIR "/") + QLatin1String(name));
}

std::unique_ptr<EchoCanceller> makeCanceller(const QString &name)
{
    // Any name other than "webrtc" gives the acoustic canceller; the WebRTC factory can return
    // null, which echoIsReduced checks.
    if (name == QLatin1String("webrtc"))
        return WebRTCEchoCanceller::create(EchoScene::sampleRate);
    return std::make_unique<AcousticEchoCanceller>(EchoScene::sampleRate);
}

} // namespace

// Recorded speech through a synthetic echo path: the cancellers must take most
// of the echo out and leave a near talker alone when nothing echoes.
class EchoQualityTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_far = speech("librivox/sense_and_sensibility_01_austen_64kb-0870.wav");
        m_near = speech("cards/005.wav");
        // Lengths in samples: more than five and three seconds at the scene rate, so a recording
        // that failed to load stops every row here.
        QVERIFY2(m_far.size() > 5 * EchoScene::sampleRate, "far-end recording missing (pocketsphinx-testdata)");
        QVERIFY2(m_near.size() > 3 * EchoScene::sampleRate, "near-end recording missing (pocketsphinx-testdata)");
    }

    // The acoustic canceller's smoothed delay estimate settles slowly on paths
    // within 100 ms of its 20 ms start, so its quick case is a long path.
    void echoIsReduced_data()
    {
        QTest::addColumn<QString>("canceller");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<float>("attenuation");
        // Two attenuations, each with three WebRTC delays plus one acoustic case, give eight rows.
        for (float att : {0.3f, 0.7f}) {
            for (int delay : {20, 60, 120})
                QTest::addRow("webrtc %d ms x%.1f", delay, double(att)) << "webrtc" << delay << att;
            QTest::addRow("acoustic 250 ms x%.1f", double(att)) << "acoustic" << 250 << att;
        }
    }
    void echoIsReduced()
    {
        QFETCH(QString, canceller);
        QFETCH(int, delayMs);
        QFETCH(float, attenuation);
        EchoScene::Settings settings;
        settings.delayMs = delayMs;
        settings.attenuation = attenuation;
        settings.noiseRMS = 0.0005f;
        // The empty near-end recording leaves only echo and a small noise floor in the near end,
        // so whatever the canceller takes out is echo.
        const EchoScene scene = EchoScene::make(m_far, {}, settings);
        auto aec = makeCanceller(canceller);
        QVERIFY(aec);
        const auto out = runBlocks(*aec, scene);
        QCOMPARE(out.size(), scene.nearEnd.size());
        // Steady state: after the first two seconds.
        const double erle = EchoScene::energyRatioDb(scene.nearEnd, out, 2 * EchoScene::sampleRate, out.size());
        QVERIFY2(erle >= 15.0, qPrintable(QStringLiteral("echo reduced by only %1 dB").arg(erle)));
    }

    void nearTalkerWithoutEchoPasses_data()
    {
        QTest::addColumn<QString>("canceller");
        QTest::addColumn<bool>("farPlays");
        QTest::addColumn<double>("maxChangeDb");
        QTest::newRow("webrtc, far end silent") << "webrtc" << false << 0.5;
        QTest::newRow("acoustic, far end silent") << "acoustic" << false << 0.01;
        // The classic WebRTC suppressor damps a near talker while the far end plays.
        QTest::newRow("webrtc, far end plays unheard") << "webrtc" << true << 4.5;
        QTest::newRow("acoustic, far end plays unheard") << "acoustic" << true << 1.0;
    }
    void nearTalkerWithoutEchoPasses()
    {
        QFETCH(QString, canceller);
        QFETCH(bool, farPlays);
        QFETCH(double, maxChangeDb);
        EchoScene::Settings settings;
        // Zero attenuation puts none of the far end into the near end, so any change the canceller
        // makes falls on the near talker.
        settings.attenuation = 0;
        settings.noiseRMS = 0.0005f;
        settings.nearSpeechStartMs = 1000;
        const EchoScene scene =
            EchoScene::make(farPlays ? m_far : std::vector<float>(m_far.size(), 0.0f), m_near, settings);
        auto aec = makeCanceller(canceller);
        const auto out = runBlocks(*aec, scene);
        // The window starts at one second to match nearSpeechStartMs = 1000 and spans the near
        // recording; the two values must change together.
        const std::size_t from = EchoScene::sampleRate;
        const double change = scene.nearSpeechChangeDb(out, from, from + m_near.size());
        QVERIFY2(std::abs(change) <= maxChangeDb, qPrintable(QStringLiteral("near talker changed by %1 dB").arg(change)));
    }

private:
    // Filled in initTestCase and only read afterwards.
    std::vector<float> m_far;
    std::vector<float> m_near;
};

QTEST_APPLESS_MAIN(EchoQualityTest)
#include "tst_echo_quality.moc"
