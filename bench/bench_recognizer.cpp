// Recognition speed and accuracy of the on-device recognizer layer on the recordings of
// pocketsphinx-testdata that come with transcripts, printed beside the engine's own
// command-line decoder on the same files.

#include "audio/Resampler.h"
#include "transcription/recognizer/PocketSphinxFacility.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <cstdio>
#include <cstring>

using namespace cobblewick;

namespace {

const QString kData = QStringLiteral("/usr/share/pocketsphinx/test/data");

struct Recording {
    QString path;
    QStringList reference;
    std::vector<float> samples;
};

QStringList words(const QString &text)
{
    return text.toLower().split(QRegularExpression(QStringLiteral("[^a-z0-9']+")), Qt::SkipEmptyParts);
}

// Reference lines look like "<s> words </s> (id)".
QList<Recording> loadSet(const QString &folder, const QString &transcriptionFile)
{
    QList<Recording> set;
    QFile list(kData + QLatin1Char('/') + folder + QLatin1Char('/') + transcriptionFile);
    if (!list.open(QIODevice::ReadOnly))
        return set;
    static const QRegularExpression line(QStringLiteral("^<s>(.*)</s>\\s*\\((.+)\\)\\s*$"));
    for (const QString &text : QString::fromUtf8(list.readAll()).split(QLatin1Char('\n'))) {
        const auto m = line.match(text.trimmed());
        if (!m.hasMatch())
            continue;
        Recording r;
        r.path = kData + QLatin1Char('/') + folder + QLatin1Char('/') + m.captured(2) + QStringLiteral(".wav");
        r.reference = words(m.captured(1));
        QFile wav(r.path);
        if (!wav.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = wav.readAll().mid(44); // 16 kHz mono 16-bit WAVE
        r.samples.resize(size_t(bytes.size() / 2));
        for (size_t i = 0; i < r.samples.size(); ++i) {
            std::int16_t v;
            std::memcpy(&v, bytes.constData() + 2 * i, 2);
            r.samples[i] = floatFromPcm16(v);
        }
        set.append(std::move(r));
    }
    return set;
}

const QList<Recording> &recordings()
{
    static const QList<Recording> all = loadSet(QStringLiteral("librivox"), QStringLiteral("transcription"))
        + loadSet(QStringLiteral("cards"), QStringLiteral("cards.transcription"));
    return all;
}

double audioSeconds()
{
    double s = 0;
    for (const auto &r : recordings())
        s += double(r.samples.size()) / 16000.0;
    return s;
}

qsizetype editDistance(const QStringList &a, const QStringList &b)
{
    std::vector<qsizetype> row(size_t(b.size()) + 1);
    for (qsizetype j = 0; j <= b.size(); ++j)
        row[size_t(j)] = j;
    for (qsizetype i = 1; i <= a.size(); ++i) {
        qsizetype diag = row[0];
        row[0] = i;
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const qsizetype up = row[size_t(j)];
            row[size_t(j)] = std::min({up + 1, row[size_t(j - 1)] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diag = up;
        }
    }
    return row[size_t(b.size())];
}

std::shared_ptr<SpeechRecognizer> &recognizer()
{
    static std::shared_ptr<SpeechRecognizer> r = [] {
        PocketSphinxFacility facility;
        return facility.loadRecognizer(facility.fetchModel(QStringLiteral("bench"), {}));
    }();
    return r;
}

QStringList recognizeWords(const std::vector<float> &samples)
{
    QStringList out;
    for (const auto &result : recognizer()->recognize(samples, DecodingOptions{}))
        for (const auto &segment : result.segments)
            out += words(segment.text);
    return out;
}

// Runs the engine's own decoder on one file; returns its words and the wall time.
QStringList cliWords(const QString &path, double *seconds)
{
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("pocketsphinx_continuous"), {QStringLiteral("-infile"), path, QStringLiteral("-logfn"), QStringLiteral("/dev/null")});
    p.waitForFinished(-1);
    *seconds = double(t.nsecsElapsed()) / 1e9;
    return words(QString::fromUtf8(p.readAllStandardOutput()));
}

// One local pass: the coach's and the client's window, each the whole set end to end.
void BM_LayerPassOverAllRecordings(benchmark::State &state)
{
    std::vector<float> window;
    for (const auto &r : recordings())
        window.insert(window.end(), r.samples.begin(), r.samples.end());
    recognizer();
    for (auto _ : state)
        benchmark::DoNotOptimize(recognizer()->recognize(window, DecodingOptions{}));
    state.counters["audio_s"] = double(window.size()) / 16000.0;
    state.counters["rtf"] = benchmark::Counter(double(state.iterations()) * double(window.size()) / 16000.0,
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LayerPassOverAllRecordings)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// One local pass as the live transcript makes it every 3 s during steady talk: the
// coach's window, then the client's, each 3 s of new speech after the 1.5 s held back.
void BM_LocalPassBothSpeakers(benchmark::State &state)
{
    std::vector<float> coach, client;
    const auto &set = recordings();
    for (qsizetype i = 0; i < set.size(); ++i) {
        auto &side = i % 2 == 0 ? coach : client;
        side.insert(side.end(), set[i].samples.begin(), set[i].samples.end());
    }
    const size_t window = 16000 * 9 / 2;
    coach.resize(std::min(coach.size(), window));
    client.resize(std::min(client.size(), window));
    recognizer();
    for (auto _ : state) {
        benchmark::DoNotOptimize(recognizer()->recognize(coach, DecodingOptions{}));
        benchmark::DoNotOptimize(recognizer()->recognize(client, DecodingOptions{}));
    }
    state.counters["audio_s"] = double(coach.size() + client.size()) / 16000.0;
    state.counters["cadence_ms"] = 3000; // the floor a pass must stay well inside
}
BENCHMARK(BM_LocalPassBothSpeakers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void printComparison()
{
    const auto &set = recordings();
    if (set.isEmpty()) {
        std::printf("pocketsphinx-testdata is not installed: nothing to compare\n");
        return;
    }
    qsizetype refWords = 0, layerErrors = 0, cliErrors = 0;
    double layerSeconds = 0, cliSeconds = 0;
    for (const auto &r : set) {
        QElapsedTimer t;
        t.start();
        const QStringList ours = recognizeWords(r.samples);
        layerSeconds += double(t.nsecsElapsed()) / 1e9;
        double s = 0;
        const QStringList theirs = cliWords(r.path, &s);
        cliSeconds += s;
        refWords += r.reference.size();
        layerErrors += editDistance(r.reference, ours);
        cliErrors += editDistance(r.reference, theirs);
    }
    // The decoder's start-up (model load) measured on a tenth of a second of silence.
    QFile silence(QStringLiteral("/tmp/cobblewick-bench-silence.raw"));
    silence.open(QIODevice::WriteOnly);
    silence.write(QByteArray(3200, '\0'));
    silence.close();
    double load = 0;
    cliWords(silence.fileName(), &load);
    silence.remove();
    const double audio = audioSeconds();
    const double cliDecode = std::max(0.0, cliSeconds - load * double(set.size()));

    std::printf("\nRecognition of %lld recordings with transcripts (%.1f s of audio, %lld words)\n",
                qlonglong(set.size()), audio, qlonglong(refWords));
    std::printf("%-44s %10s %12s\n", "decoder", "WER", "real-time");
    std::printf("%-44s %9.1f%% %12.3f\n", "our layer (chunked, one core)", 100.0 * double(layerErrors) / double(refWords), layerSeconds / audio);
    std::printf("%-44s %9.1f%% %12.3f\n", "peer: pocketsphinx_continuous (incl. load)", 100.0 * double(cliErrors) / double(refWords), cliSeconds / audio);
    std::printf("%-44s %10s %12.3f\n", "peer: pocketsphinx_continuous (decode only)", "", cliDecode / audio);
    std::printf("goal: real-time factor under 0.35, WER no worse than the peer\n");
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printComparison();
    return 0;
}
