#include "transcription/recognizer/PocketSphinxFacility.h"
#include "transcription/recognizer/RecognizerError.h"
#include "transcription/recognizer/SpeechRegions.h"

#include "audio/Resampler.h"

#include <QFile>
#include <QTest>

#include <cmath>

using namespace cobblewick;

using Pattern = QList<QPair<double, bool>>; // (seconds, loud)

namespace {

const QString kData = QStringLiteral(COBBLEWICK_SPEECH_DIR);

std::vector<float> readRaw(const QString &path, qint64 skipBytes = 0)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot open %s", qPrintable(path));
    const QByteArray bytes = file.readAll().mid(skipBytes);
    std::vector<float> samples(size_t(bytes.size() / 2));
    for (size_t i = 0; i < samples.size(); ++i) {
        std::int16_t v;
        std::memcpy(&v, bytes.constData() + 2 * i, 2);
        samples[i] = floatFromPcm16(v);
    }
    return samples;
}

void appendSilence(std::vector<float> &samples, double seconds)
{
    samples.insert(samples.end(), size_t(seconds * 16000), 0.0f);
}

std::vector<std::int16_t> tonePattern(const Pattern &parts)
{
    std::vector<std::int16_t> pcm;
    for (const auto &[seconds, loud] : parts) {
        const auto n = size_t(seconds * 16000);
        for (size_t i = 0; i < n; ++i) {
            const double noise = double(int(i * 7919 % 11) - 5); // a faint, steady floor
            const double tone = loud ? 8000.0 * std::sin(2 * M_PI * 220.0 * double(pcm.size()) / 16000.0) : 0.0;
            pcm.push_back(std::int16_t(tone + noise));
        }
    }
    return pcm;
}

} // namespace

class TestRecognizer : public QObject {
    Q_OBJECT

    std::shared_ptr<SpeechRecognizer> m_recognizer;

private slots:
    void initTestCase()
    {
        PocketSphinxFacility facility;
        QList<double> progress;
        const QString folder = facility.fetchModel(QStringLiteral("openai_whisper-large-v3-v20240930_turbo"),
                                                   [&](double f) { progress.append(f); });
        QVERIFY(!progress.isEmpty());
        QVERIFY(std::is_sorted(progress.begin(), progress.end()));
        QCOMPARE(progress.last(), 1.0);
        m_recognizer = facility.loadRecognizer(folder);
        QVERIFY(m_recognizer);
    }

    void fetchFailsWhenTheModelIsMissing()
    {
        PocketSphinxFacility facility(QStringLiteral("/nonexistent/model"));
        QVERIFY_THROWS_EXCEPTION(RecognizerError, facility.fetchModel(QStringLiteral("x"), {}));
        QVERIFY_THROWS_EXCEPTION(RecognizerError, facility.loadRecognizer(QStringLiteral("/nonexistent/model")));
    }

    void speechRegions_data()
    {
        QTest::addColumn<Pattern>("pattern");
        QTest::addColumn<int>("regions");
        QTest::newRow("silence only") << Pattern{{3.0, false}} << 0;
        QTest::newRow("one burst") << Pattern{{1.0, false}, {1.0, true}, {1.0, false}} << 1;
        QTest::newRow("short pause bridged") << Pattern{{1.0, false}, {0.5, true}, {0.3, false}, {0.5, true}, {1.0, false}} << 1;
        QTest::newRow("long pause splits") << Pattern{{1.0, false}, {0.5, true}, {0.6, false}, {0.5, true}, {1.0, false}} << 2;
        QTest::newRow("click ignored") << Pattern{{1.0, false}, {0.02, true}, {1.0, false}} << 0;
    }

    void speechRegions()
    {
        QFETCH(Pattern, pattern);
        QFETCH(int, regions);
        const auto pcm = tonePattern(pattern);
        const auto found = cobblewick::speechRegions(pcm);
        QCOMPARE(found.size(), regions);
        for (qsizetype i = 0; i < found.size(); ++i) {
            QVERIFY(found[i].begin < found[i].end);
            QVERIFY(found[i].end <= qsizetype(pcm.size()));
            if (i > 0)
                QVERIFY(found[i - 1].end <= found[i].begin);
        }
    }

    void recognizesRecordedSpeechWithTrueTimes()
    {
        // 2 s of silence, the recording, 1.5 s of silence, the recording again.
        const auto speech = readRaw(kData + QStringLiteral("/goforward.raw"));
        const double seconds = double(speech.size()) / 16000.0;
        std::vector<float> samples;
        appendSilence(samples, 2.0);
        samples.insert(samples.end(), speech.begin(), speech.end());
        appendSilence(samples, 1.5);
        samples.insert(samples.end(), speech.begin(), speech.end());
        appendSilence(samples, 0.5);

        const auto results = m_recognizer->recognize(samples, DecodingOptions{});
        QList<RecognizedSegment> segments;
        for (const auto &r : results)
            segments += r.segments;
        QCOMPARE(segments.size(), 2);
        const double secondStart = 2.0 + seconds + 1.5;
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(segments[i].text, QStringLiteral("go forward ten meters"));
            QVERIFY(segments[i].noSpeechProb >= 0 && segments[i].noSpeechProb <= 1);
        }
        // The words lie inside their copy of the recording.
        QVERIFY2(segments[0].start >= 2.0 && segments[0].end <= 2.0 + seconds, qPrintable(QString::number(segments[0].start)));
        QVERIFY(segments[1].start >= secondStart && segments[1].end <= secondStart + seconds);
        QVERIFY(segments[0].end - segments[0].start > 1.0);
    }

    void silenceAndEmptyInputGiveNoSegments()
    {
        std::vector<float> silence(16000 * 3, 0.0f);
        for (const auto &input : {std::vector<float>{}, silence}) {
            const auto results = m_recognizer->recognize(input, DecodingOptions{});
            for (const auto &r : results)
                QVERIFY(r.segments.isEmpty());
        }
    }

    void wholeArrayWithoutChunking()
    {
        auto samples = readRaw(kData + QStringLiteral("/goforward.raw"));
        DecodingOptions options;
        options.chunkByVoiceActivity = false;
        const auto results = m_recognizer->recognize(samples, options);
        QCOMPARE(results.size(), 1);
        QCOMPARE(results[0].segments.size(), 1);
        QCOMPARE(results[0].segments[0].text, QStringLiteral("go forward ten meters"));
    }

    void unsupportedOptionsFail()
    {
        const std::vector<float> samples(16000, 0.0f);
        DecodingOptions german;
        german.language = QStringLiteral("de");
        QVERIFY_THROWS_EXCEPTION(RecognizerError, m_recognizer->recognize(samples, german));
        DecodingOptions translate;
        translate.task = DecodingOptions::Task::Translate;
        QVERIFY_THROWS_EXCEPTION(RecognizerError, m_recognizer->recognize(samples, translate));
    }
};

QTEST_GUILESS_MAIN(TestRecognizer)
#include "tst_recognizer.moc"
