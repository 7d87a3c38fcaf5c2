#include "transcription/recognizer/PocketSphinxFacility.h"
#include "transcription/recognizer/PocketSphinxRecognizer.h"
#include "transcription/recognizer/RecognizerError.h"
#include "transcription/recognizer/SpeechRegions.h"

#include "audio/Resampler.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace cobblewick;

using Pattern = QList<QPair<double, bool>>; // (seconds, loud)

namespace {

const QString kData = QStringLiteral(COBBLEWICK_SPEECH_DIR);
const QString kCoach = QStringLiteral("coach");
const QString kClient = QStringLiteral("client");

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

const QString kMarried = QStringLiteral("/librivox/sense_and_sensibility_01_austen_64kb-0920.wav");
const QString kIllDisposed = QStringLiteral("/librivox/sense_and_sensibility_01_austen_64kb-0880.wav");

double rmsDbfs(std::span<const float> s)
{
    double sum = 0;
    for (const float x : s)
        sum += double(x) * double(x);
    return 10.0 * std::log10(sum / double(s.size()));
}

void scaleTo(std::vector<float> &s, double dbfs)
{
    const auto gain = float(std::pow(10.0, (dbfs - rmsDbfs(s)) / 20.0));
    for (float &x : s)
        x *= gain;
}

// Deterministic white noise at the given level.
std::vector<float> whiteNoise(size_t n, double dbfs, unsigned seed)
{
    std::vector<float> s(n);
    std::uint32_t state = seed;
    for (float &x : s) {
        state = state * 1664525u + 1013904223u;
        x = float(state >> 8) / float(1u << 24) * 2.0f - 1.0f;
    }
    scaleTo(s, dbfs);
    return s;
}

// A recording with a second of quiet before and after it.
std::vector<float> padded(const QString &file)
{
    std::vector<float> s(16000, 0.0f);
    const auto speech = readRaw(kData + file, 44);
    s.insert(s.end(), speech.begin(), speech.end());
    appendSilence(s, 1.0);
    return s;
}

void addNoise(std::vector<float> &s, double dbfs)
{
    const auto noise = whiteNoise(s.size(), dbfs, 7);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] += noise[i];
}

// A tune of harmonic notes with soft attacks and short gaps, like a melody instrument.
std::vector<float> tune(double seconds)
{
    static const double notes[] = {262, 330, 392, 523, 440, 349, 294, 392};
    std::vector<float> s;
    const size_t noteLength = 16000 * 3 / 10;
    for (size_t k = 0; s.size() < size_t(seconds * 16000); ++k) {
        const double f = notes[k % std::size(notes)];
        for (size_t i = 0; i < noteLength; ++i) {
            const double t = double(i) / 16000.0;
            const double envelope = std::min(1.0, t / 0.02) * std::exp(-3.0 * t) * (i < noteLength - 480 ? 1.0 : 0.0);
            const double v = std::sin(2 * M_PI * f * t) + 0.5 * std::sin(4 * M_PI * f * t) + 0.25 * std::sin(6 * M_PI * f * t);
            s.push_back(float(0.2 * envelope * v));
        }
    }
    return s;
}

// A sentence spoken by the speech synthesizer, at 16 kHz.
std::vector<float> synthesized(const QString &text)
{
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("s.wav"));
    const QString raw = dir.filePath(QStringLiteral("s.raw"));
    if (QProcess::execute(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), wav, text}) != 0
        // Without dither, whose noise sox draws afresh on every run, the same text gives the same samples.
        || QProcess::execute(QStringLiteral("sox"), {wav, QStringLiteral("-D"), QStringLiteral("-r"), QStringLiteral("16000"),
                                                     QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-e"),
                                                     QStringLiteral("signed"), raw})
            != 0)
        qFatal("espeak-ng and sox are needed for synthesized speech");
    std::vector<float> s(16000, 0.0f);
    const auto speech = readRaw(raw);
    s.insert(s.end(), speech.begin(), speech.end());
    appendSilence(s, 1.0);
    return s;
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

// What a live caller makes of a recording offered a second more at a time, as the live
// transcript's passes do: each pass recognizes the window held since the last line it
// committed, commits what ends 1.5 s before the window's end, and lets go of the audio
// before the first guess; the last pass commits the rest. Times in seconds from the
// recording's start.
struct LiveRun {
    QStringList lines;
    QList<QPair<double, double>> times;
    int guesses = 0; // passes whose last phrase was a guess
    qint64 decoded = 0; // samples the engine was fed
};

LiveRun livePasses(SpeechRecognizer &recognizer, const PocketSphinxRecognizer &engine, const std::vector<float> &audio,
                   const QString &speaker, int failingPass = -1)
{
    LiveRun run;
    const qint64 before = engine.samplesDecoded();
    size_t start = 0;
    size_t committed = 0;
    int pass = 0;
    auto recognize = [&](size_t available, bool last) {
        if (available - start < 16000 && !last)
            return;
        const std::span<const float> window(audio.data() + start, available - start);
        if (pass++ == failingPass) {
            DecodingOptions failing;
            failing.language = QStringLiteral("xx");
            QVERIFY_THROWS_EXCEPTION(RecognizerError,
                                     recognizer.recognize(window, failing, speaker, WindowEnd::mayGrow));
            return; // the same audio is offered again at the next pass
        }
        const auto segments =
            recognizer.recognize(window, DecodingOptions{}, speaker, last ? WindowEnd::complete : WindowEnd::mayGrow)
                .value(0)
                .segments;
        const size_t cutoff = last ? available : available - std::min<size_t>(available, 24000);
        std::optional<size_t> firstGuess;
        bool any = false;
        for (const auto &segment : segments) {
            const size_t from = start + size_t(std::llround(segment.start * 16000.0f));
            const size_t to = start + size_t(std::llround(segment.end * 16000.0f));
            if (from < committed)
                continue;
            if (to > cutoff) {
                firstGuess = firstGuess.value_or(from);
                continue;
            }
            run.lines << segment.text;
            run.times << qMakePair(double(from) / 16000.0, double(to) / 16000.0);
            committed = std::max(committed, to);
            any = true;
        }
        run.guesses += firstGuess ? 1 : 0;
        if (any)
            start = committed;
        else if (!last)
            start = std::max(start, std::min(cutoff, firstGuess.value_or(cutoff)));
    };
    for (size_t available = 16000; available < audio.size(); available += 16000)
        recognize(available, false);
    recognize(audio.size(), true);
    run.decoded = engine.samplesDecoded() - before;
    return run;
}
} // namespace

class TestRecognizer : public QObject {
    Q_OBJECT

    std::shared_ptr<SpeechRecognizer> m_recognizer;

    PocketSphinxRecognizer *engine() const { return dynamic_cast<PocketSphinxRecognizer *>(m_recognizer.get()); }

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
        m_recognizer = facility.loadRecognizer(folder, {kCoach, kClient});
        QVERIFY(m_recognizer);
        QCOMPARE(engine()->decodersLoaded(), 2);
    }

    void fetchFailsWhenTheModelIsMissing()
    {
        PocketSphinxFacility facility(QStringLiteral("/nonexistent/model"));
        QVERIFY_THROWS_EXCEPTION(RecognizerError, facility.fetchModel(QStringLiteral("x"), {}));
        QVERIFY_THROWS_EXCEPTION(RecognizerError,
                                 facility.loadRecognizer(QStringLiteral("/nonexistent/model"), {kCoach}));
    }

    // The speakers named at the load have their decoders with it: their first windows
    // load nothing in the middle of a session.
    void namedSpeakersLoadNothingMore()
    {
        const int loaded = engine()->decodersLoaded();
        const std::vector<float> quiet(16000, 0.0f);
        m_recognizer->recognize(quiet, DecodingOptions{}, kCoach);
        m_recognizer->recognize(quiet, DecodingOptions{}, kClient);
        QCOMPARE(engine()->decodersLoaded(), loaded);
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
            QVERIFY(found[i].begin < found[i].soundEnd && found[i].soundEnd <= found[i].end);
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

        const auto results = m_recognizer->recognize(samples, DecodingOptions{}, kCoach);
        QList<RecognizedSegment> segments;
        for (const auto &r : results)
            segments += r.segments;
        QCOMPARE(segments.size(), 2);
        const double secondStart = 2.0 + seconds + 1.5;
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(segments[i].text, QStringLiteral("go forward ten meters"));
            QVERIFY(segments[i].noSpeechProb >= 0 && segments[i].noSpeechProb <= 1);
        }
        // The phrases lie inside their copy of the recording, to the 10 ms frames that
        // hold its first and last sound.
        const double frame = 0.01;
        QVERIFY2(segments[0].start >= 2.0 - frame && segments[0].end <= 2.0 + seconds + frame,
                 qPrintable(QStringLiteral("%1 to %2").arg(segments[0].start).arg(segments[0].end)));
        QVERIFY(segments[1].start >= secondStart - frame && segments[1].end <= secondStart + seconds + frame);
        QVERIFY(segments[0].end - segments[0].start > 1.0);
    }

    // A phrase ends where its sound ends, also where the engine heard the last word as
    // noise ("them" in the first) or the end of it as silence (the "f" of "himself"): the
    // live transcript drops the buffer at the phrase's end, and what the phrase left
    // behind would come back alone, as a wrong word on a line of its own.
    void phraseKeepsItsLastSound_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("last word heard as noise") << QStringLiteral("/librivox/sense_and_sensibility_01_austen_64kb-0870.wav");
        QTest::newRow("trailing fricative") << QStringLiteral("/librivox/sense_and_sensibility_01_austen_64kb-0930.wav");
    }

    void phraseKeepsItsLastSound()
    {
        QFETCH(QString, file);
        const auto recording = readRaw(kData + file, 44);
        std::vector<float> window = padded(file);
        appendSilence(window, 1.0);
        const auto segments = m_recognizer->recognize(window, DecodingOptions{}, kCoach).value(0).segments;
        QCOMPARE(segments.size(), 1);
        const double recordingEnd = 1.0 + double(recording.size()) / 16000.0;
        QVERIFY2(segments[0].end >= recordingEnd - 0.1 && segments[0].end <= recordingEnd + 0.3,
                 qPrintable(QString::number(segments[0].end)));

        const std::span<const float> rest(window.begin() + qsizetype(segments[0].end * 16000.0f), window.end());
        const auto after = m_recognizer->recognize(rest, DecodingOptions{}, kCoach).value(0).segments;
        QVERIFY2(after.isEmpty(), qPrintable(after.value(0).text));
    }

    void silenceAndEmptyInputGiveNoSegments()
    {
        std::vector<float> silence(16000 * 3, 0.0f);
        for (const auto &input : {std::vector<float>{}, silence}) {
            const auto results = m_recognizer->recognize(input, DecodingOptions{}, kCoach);
            for (const auto &r : results)
                QVERIFY(r.segments.isEmpty());
        }
    }

    void wholeArrayWithoutChunking()
    {
        auto samples = readRaw(kData + QStringLiteral("/goforward.raw"));
        DecodingOptions options;
        options.chunkByVoiceActivity = false;
        const auto results = m_recognizer->recognize(samples, options, kCoach);
        QCOMPARE(results.size(), 1);
        QCOMPARE(results[0].segments.size(), 1);
        QCOMPARE(results[0].segments[0].text, QStringLiteral("go forward ten meters"));
    }

    // Windows with speech give a phrase over their speech (with its words where the
    // engine reliably hears them); windows without speech give nothing.
    void noSpeechCalibration_data()
    {
        QTest::addColumn<std::vector<float>>("window");
        QTest::addColumn<bool>("speech");
        QTest::addColumn<QStringList>("words");
        const QStringList married{"married", "woman", "respectable"};
        QTest::newRow("digital silence") << std::vector<float>(16000 * 8, 0.0f) << false << QStringList{};
        QTest::newRow("faint hiss") << whiteNoise(16000 * 8, -70, 1) << false << QStringList{};
        QTest::newRow("steady noise") << whiteNoise(16000 * 8, -30, 2) << false << QStringList{};
        QTest::newRow("loud noise") << whiteNoise(16000 * 8, -12, 3) << false << QStringList{};
        QTest::newRow("tune") << tune(8) << false << QStringList{};
        auto tuneInNoise = tune(8);
        addNoise(tuneInNoise, -40);
        QTest::newRow("tune in noise") << tuneInNoise << false << QStringList{};
        QTest::newRow("clean speech") << padded(kMarried) << true << married;
        auto quiet = padded(kMarried);
        scaleTo(quiet, -55);
        QTest::newRow("quiet speech at -55 dBFS") << quiet << true << married;
        auto noisy = padded(kMarried);
        addNoise(noisy, rmsDbfs(noisy) - 10);
        QTest::newRow("speech at 10 dB SNR") << noisy << true << QStringList{};
        auto shortNoisy = padded(kIllDisposed);
        addNoise(shortNoisy, rmsDbfs(shortNoisy) - 10);
        QTest::newRow("short sentence at 10 dB SNR") << shortNoisy << true << QStringList{};
        QTest::newRow("synthesized question")
            << synthesized(QStringLiteral("How did the conversation with your manager go on Monday?")) << true
            << QStringList{"how", "did"};
        auto synthNoisy = synthesized(QStringLiteral("I think the new schedule is working much better for me."));
        addNoise(synthNoisy, rmsDbfs(synthNoisy) - 10);
        QTest::newRow("synthesized sentence at 10 dB SNR") << synthNoisy << true << QStringList{};
    }

    void noSpeechCalibration()
    {
        QFETCH(std::vector<float>, window);
        QFETCH(bool, speech);
        QFETCH(QStringList, words);
        const float speechEnd = float(window.size()) / 16000.0f - 1.0f; // one second of quiet after it
        QStringList heard;
        for (const auto &r : m_recognizer->recognize(window, DecodingOptions{}, QString::fromLatin1(QTest::currentDataTag())))
            for (const auto &segment : r.segments) {
                QVERIFY(segment.noSpeechProb <= DecodingOptions{}.noSpeechThreshold || !speech);
                QVERIFY2(segment.start >= 0.8f && segment.end <= speechEnd + 0.2f,
                         qPrintable(QStringLiteral("%1 to %2").arg(segment.start).arg(segment.end)));
                heard += segment.text.split(QLatin1Char(' '));
            }
        QCOMPARE(!heard.isEmpty(), speech);
        for (const auto &word : words)
            QVERIFY2(heard.contains(word), qPrintable(heard.join(QLatin1Char(' '))));
    }

    // What the engine learns from one speaker's audio never reaches the other's text: the
    // same windows of one speaker give the same phrases whatever the other said between.
    void speakersDoNotInfluenceEachOther()
    {
        const auto first = padded(kIllDisposed);
        const auto second = padded(kMarried);
        auto loud = padded(kIllDisposed);
        addNoise(loud, rmsDbfs(loud) - 5);
        scaleTo(loud, -6);
        auto quiet = tune(4);
        scaleTo(quiet, -60);
        QList<QList<RecognizedSegment>> runs;
        for (const auto &[run, other] : {std::pair{"a", loud}, std::pair{"b", quiet}}) {
            const QString coach = QStringLiteral("coach-") + QLatin1String(run);
            const QString client = QStringLiteral("client-") + QLatin1String(run);
            m_recognizer->recognize(first, DecodingOptions{}, coach);
            m_recognizer->recognize(other, DecodingOptions{}, client);
            runs.append(m_recognizer->recognize(second, DecodingOptions{}, coach).value(0).segments);
        }
        QCOMPARE(runs[0].size(), 1);
        QCOMPARE(runs[1].size(), runs[0].size());
        QCOMPARE(runs[1][0].text, runs[0][0].text);
        QCOMPARE(runs[1][0].start, runs[0][0].start);
        QCOMPARE(runs[1][0].end, runs[0][0].end);
        QCOMPARE(runs[1][0].noSpeechProb, runs[0][0].noSpeechProb);
    }

    // A live caller's growing windows are decoded where they are new: a phrase still
    // growing is fed only its added samples and read as a guess, an ended one is decoded
    // once, and the lines committed are the phrases spoken.
    void liveWindowsDecodeOnlyWhatIsNew_data()
    {
        const auto go = readRaw(kData + QStringLiteral("/goforward.raw"));
        auto speech = [](std::initializer_list<std::pair<const std::vector<float> *, double>> parts) {
            std::vector<float> s(16000, 0.0f);
            for (const auto &[phrase, quietAfter] : parts) {
                s.insert(s.end(), phrase->begin(), phrase->end());
                appendSilence(s, quietAfter);
            }
            return s;
        };
        const auto longPhrase =
            readRaw(kData + QStringLiteral("/librivox/sense_and_sensibility_01_austen_64kb-0870.wav"), 44);
        const QString gf = QStringLiteral("go forward ten meters");
        QTest::addColumn<std::vector<float>>("audio");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("words"); // of a phrase whose every word is not certain
        QTest::addColumn<int>("failingPass"); // -1: none
        QTest::newRow("two phrases, a pause between")
            << speech({{&go, 1.5}, {&go, 1.0}}) << QStringList{gf, gf} << QStringList{} << -1;
        QTest::newRow("silent, then speaking again")
            << speech({{&go, 5.0}, {&go, 1.0}}) << QStringList{gf, gf} << QStringList{} << -1;
        QTest::newRow("still speaking at the last pass")
            << speech({{&go, 1.5}, {&go, 0.0}}) << QStringList{gf, gf} << QStringList{} << -1;
        QTest::newRow("a pass fails mid-phrase")
            << speech({{&go, 1.5}, {&go, 1.0}}) << QStringList{gf, gf} << QStringList{} << 3;
        QTest::newRow("one long phrase") << speech({{&longPhrase, 1.0}}) << QStringList{}
                                         << QStringList{"john", "dashwood", "leisure", "consider"} << -1;
    }

    void liveWindowsDecodeOnlyWhatIsNew()
    {
        QFETCH(std::vector<float>, audio);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, words);
        QFETCH(int, failingPass);
        const QString speaker = QStringLiteral("live ") + QLatin1String(QTest::currentDataTag());
        const LiveRun run = livePasses(*m_recognizer, *engine(), audio, speaker, failingPass);
        qInfo("%s | %d passes guessed | decoded %.2f of the audio's samples",
              qPrintable(run.lines.join(QStringLiteral(" | "))), run.guesses,
              double(run.decoded) / double(audio.size()));
        if (!lines.isEmpty())
            QCOMPARE(run.lines, lines);
        else
            QCOMPARE(run.lines.size(), 1);
        for (const auto &word : words)
            QVERIFY2(run.lines.join(QLatin1Char(' ')).split(QLatin1Char(' ')).contains(word),
                     qPrintable(run.lines.join(QLatin1Char(' '))));
        // Every phrase lay in the audio, in order, and was guessed at before it ended.
        for (qsizetype i = 0; i < run.times.size(); ++i) {
            QVERIFY(run.times[i].first < run.times[i].second);
            QVERIFY(run.times[i].second <= double(audio.size()) / 16000.0);
            if (i > 0)
                QVERIFY(run.times[i - 1].second <= run.times[i].first);
        }
        QVERIFY(run.guesses >= run.lines.size());
        // Each sample at most about twice (a phrase the chunking grows after it ended is
        // decoded again); decoding every window afresh feeds the engine the audio as
        // many times as the passes it stays in the window.
        QVERIFY2(run.decoded <= 2 * qint64(audio.size()), qPrintable(QString::number(run.decoded)));
    }

    // The last pass asks for the rest as lines: a phrase growing until then ends with the
    // engine's full search, read from the samples fed so far and the few added.
    void lastPassEndsTheGrowingPhrase()
    {
        std::vector<float> audio(16000, 0.0f);
        const auto go = readRaw(kData + QStringLiteral("/goforward.raw"));
        audio.insert(audio.end(), go.begin(), go.end());
        const QString speaker = QStringLiteral("last pass");
        const std::span<const float> growing(audio.data(), audio.size() - 8000);
        const auto guess =
            m_recognizer->recognize(growing, DecodingOptions{}, speaker, WindowEnd::mayGrow).value(0).segments;
        QCOMPARE(guess.size(), 1);
        QVERIFY(!guess[0].text.isEmpty());
        const qint64 before = engine()->samplesDecoded();
        const auto last =
            m_recognizer->recognize(audio, DecodingOptions{}, speaker, WindowEnd::complete).value(0).segments;
        QCOMPARE(last.size(), 1);
        QCOMPARE(last[0].text, QStringLiteral("go forward ten meters"));
        QVERIFY(last[0].start >= 1.0f && last[0].end <= float(audio.size()) / 16000.0f);
        QCOMPARE(engine()->samplesDecoded() - before, qint64(8000));
    }

    void unsupportedOptionsFail()
    {
        const std::vector<float> samples(16000, 0.0f);
        DecodingOptions german;
        german.language = QStringLiteral("de");
        QVERIFY_THROWS_EXCEPTION(RecognizerError, m_recognizer->recognize(samples, german, kCoach));
        DecodingOptions translate;
        translate.task = DecodingOptions::Task::Translate;
        QVERIFY_THROWS_EXCEPTION(RecognizerError, m_recognizer->recognize(samples, translate, kCoach));
    }
};

QTEST_GUILESS_MAIN(TestRecognizer)
#include "tst_recognizer.moc"
