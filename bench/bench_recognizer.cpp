// Recognition speed and accuracy of the on-device recognizer layer on the recordings of
// pocketsphinx-testdata that come with transcripts, printed beside the engine's own
// command-line decoder on the same files: as recorded, after the 48 kHz capture path,
// 20 dB quieter and in white noise at 10 dB signal-to-noise.

#include "ThreadCpu.h"
#include "audio/Resampler.h"
#include "audio/StreamResampler.h"
#include "transcription/recognizer/PocketSphinxFacility.h"
#include "transcription/recognizer/PocketSphinxRecognizer.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

using namespace cobblewick;

namespace {

const QString kData = QStringLiteral("/usr/share/pocketsphinx/test/data");
const QString kSpeaker = QStringLiteral("bench");

struct Recording {
    QString path; // a 16 kHz mono 16-bit WAVE file with these samples, for the peer
    QStringList reference;
    std::vector<float> samples;
};

QStringList words(const QString &text)
{
    return text.toLower().split(QRegularExpression(QStringLiteral("[^a-z0-9']+")), Qt::SkipEmptyParts);
}

// The samples of a mono 16-bit WAVE file (header skipped).
std::vector<float> readWav(const QString &path)
{
    QFile wav(path);
    if (!wav.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = wav.readAll().mid(44);
    std::vector<float> samples(size_t(bytes.size() / 2));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = floatFromPcm16(qFromLittleEndian<std::int16_t>(bytes.constData() + 2 * i));
    return samples;
}

void writeWav(const QString &path, std::span<const float> samples16k)
{
    const QByteArray pcm = pcm16LE(samples16k);
    QByteArray header(44, '\0');
    auto put32 = [&](int at, quint32 v) { qToLittleEndian(v, header.data() + at); };
    auto put16 = [&](int at, quint16 v) { qToLittleEndian(v, header.data() + at); };
    std::memcpy(header.data(), "RIFF", 4);
    put32(4, quint32(36 + pcm.size()));
    std::memcpy(header.data() + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, 1);
    put32(24, 16000);
    put32(28, 32000);
    put16(32, 2);
    put16(34, 16);
    std::memcpy(header.data() + 36, "data", 4);
    put32(40, quint32(pcm.size()));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(header + pcm);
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
        r.samples = readWav(r.path);
        if (!r.samples.empty())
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

// What the capture engine does to each 1024-frame block of a 48 kHz side before the
// 16 kHz PCM leaves it: the side's stream resampler, then 16-bit PCM.
std::vector<float> captureBlockTo16k(StreamResampler &side, std::span<const float> block48k)
{
    const QByteArray pcm = pcm16LE(side.to16k(block48k));
    std::vector<float> out(size_t(pcm.size() / 2));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = floatFromPcm16(qFromLittleEndian<std::int16_t>(pcm.constData() + 2 * i));
    return out;
}

// The recording brought to 48 kHz by sox's band-limited resampler, then through the
// capture engine's per-block path.
std::vector<float> throughCapturePath(const QString &wav, const QString &scratch)
{
    const QString up = scratch + QStringLiteral("/up48k.raw");
    QProcess sox;
    sox.start(QStringLiteral("sox"), {wav, QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-e"),
                                      QStringLiteral("floating-point"), QStringLiteral("-b"), QStringLiteral("32"),
                                      QStringLiteral("-r"), QStringLiteral("48000"), up});
    if (!sox.waitForFinished(-1) || sox.exitCode() != 0)
        return {};
    QFile file(up);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    std::vector<float> in(size_t(bytes.size()) / sizeof(float));
    std::memcpy(in.data(), bytes.constData(), in.size() * sizeof(float));
    std::vector<float> out;
    StreamResampler side(48000.0);
    constexpr size_t kBlock = 1024;
    for (size_t at = 0; at < in.size(); at += kBlock) {
        const auto part = captureBlockTo16k(side, std::span(in).subspan(at, std::min(kBlock, in.size() - at)));
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

double meanSquare(std::span<const float> s)
{
    double sum = 0;
    for (const float x : s)
        sum += double(x) * double(x);
    return s.empty() ? 0.0 : sum / double(s.size());
}

// A set derived from the recordings: samples changed by fn, written for the peer.
QList<Recording> derivedSet(const QString &scratch, const QString &tag,
                            const std::function<std::vector<float>(const Recording &)> &fn)
{
    QList<Recording> set;
    int index = 0;
    for (const auto &original : recordings()) {
        Recording r = original;
        r.samples = fn(original);
        r.path = QStringLiteral("%1/%2-%3.wav").arg(scratch, tag).arg(index++);
        writeWav(r.path, r.samples);
        r.samples = readWav(r.path); // both decoders get the same 16-bit samples
        set.append(std::move(r));
    }
    return set;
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

// Loaded once, with every speaker the benchmarks use: no figure holds a model load.
std::shared_ptr<SpeechRecognizer> &recognizer()
{
    static std::shared_ptr<SpeechRecognizer> r = [] {
        PocketSphinxFacility facility;
        return facility.loadRecognizer(facility.fetchModel(QStringLiteral("bench"), {}), {kSpeaker});
    }();
    return r;
}

// The same, decoding every window as if it had never seen it: the benchmarks below offer
// one window again and again, and the normal recognizer would only read back what it
// decoded the first time.
PocketSphinxRecognizer &unseen()
{
    static const auto r = [] {
        PocketSphinxFacility facility;
        return PocketSphinxRecognizer::create(facility.fetchModel(QStringLiteral("bench"), {}),
                                              {kSpeaker, QStringLiteral("coach"), QStringLiteral("client")},
                                              PocketSphinxRecognizer::Reuse::nothing);
    }();
    return *r;
}

QStringList recognizeWords(const std::vector<float> &samples)
{
    QStringList out;
    for (const auto &result : recognizer()->recognize(samples, DecodingOptions{}, kSpeaker))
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
    PocketSphinxRecognizer &afresh = unseen();
    for (auto _ : state)
        benchmark::DoNotOptimize(afresh.recognize(window, DecodingOptions{}, kSpeaker));
    state.counters["audio_s"] = double(window.size()) / 16000.0;
    state.counters["rtf"] = benchmark::Counter(double(state.iterations()) * double(window.size()) / 16000.0,
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LayerPassOverAllRecordings)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// One local pass over windows the recognizer has not seen, as the first after a long
// silence or a dropped window: the coach's window, then the client's, each 3 s of speech
// after the 1.5 s held back, decoded afresh (a pass over a window that grew decodes only
// what is new).
void BM_LocalPassBothSpeakers(benchmark::State &state)
{
    PocketSphinxRecognizer &afresh = unseen();
    std::vector<float> coach, client;
    const auto &set = recordings();
    for (qsizetype i = 0; i < set.size(); ++i) {
        auto &side = i % 2 == 0 ? coach : client;
        side.insert(side.end(), set[i].samples.begin(), set[i].samples.end());
    }
    const size_t window = 16000 * 9 / 2;
    coach.resize(std::min(coach.size(), window));
    client.resize(std::min(client.size(), window));
    for (auto _ : state) {
        benchmark::DoNotOptimize(afresh.recognize(coach, DecodingOptions{}, QStringLiteral("coach")));
        benchmark::DoNotOptimize(afresh.recognize(client, DecodingOptions{}, QStringLiteral("client")));
    }
    state.counters["audio_s"] = double(coach.size() + client.size()) / 16000.0;
    state.counters["cadence_ms"] = 1000; // the floor a pass must stay well inside
}
BENCHMARK(BM_LocalPassBothSpeakers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

struct Score {
    qsizetype words = 0;
    qsizetype layerErrors = 0;
    qsizetype cliErrors = 0;
    double audio = 0;
    double layerSeconds = 0;
    double cliSeconds = 0;
};

Score score(const QList<Recording> &set, bool withPeer)
{
    Score s;
    for (const auto &r : set) {
        const double before = bench::threadCpuSeconds();
        const QStringList ours = recognizeWords(r.samples);
        s.layerSeconds += bench::threadCpuSeconds() - before;
        s.audio += double(r.samples.size()) / 16000.0;
        s.words += r.reference.size();
        s.layerErrors += editDistance(r.reference, ours);
        if (withPeer) {
            double seconds = 0;
            s.cliErrors += editDistance(r.reference, cliWords(r.path, &seconds));
            s.cliSeconds += seconds;
        }
    }
    return s;
}

double percent(qsizetype errors, qsizetype words)
{
    return 100.0 * double(errors) / double(std::max<qsizetype>(1, words));
}

void printComparison()
{
    const auto &clean = recordings();
    if (clean.isEmpty()) {
        std::printf("pocketsphinx-testdata is not installed: nothing to compare\n");
        return;
    }
    QTemporaryDir scratch;
    const QString dir = scratch.path();

    struct Row {
        const char *name;
        QList<Recording> set;
    };
    std::mt19937 noiseSource(11);
    const QList<Row> rows{
        {"as recorded (16 kHz)", clean},
        {"48 kHz capture path", derivedSet(dir, QStringLiteral("path48k"),
                                           [&](const Recording &r) { return throughCapturePath(r.path, dir); })},
        {"20 dB quieter", derivedSet(dir, QStringLiteral("quiet"),
                                     [](const Recording &r) {
                                         std::vector<float> s = r.samples;
                                         for (float &x : s)
                                             x *= 0.1f;
                                         return s;
                                     })},
        {"white noise, 10 dB SNR", derivedSet(dir, QStringLiteral("noise"), [&](const Recording &r) {
             std::normal_distribution<double> gauss(0.0, std::sqrt(meanSquare(r.samples) / 10.0));
             std::vector<float> s = r.samples;
             for (float &x : s)
                 x += float(gauss(noiseSource));
             return s;
         })},
    };

    std::printf("\nWord error on %lld recordings with transcripts, beside the engine's own decoder\n",
                qlonglong(clean.size()));
    std::printf("%-26s %7s %12s %10s %12s\n", "set", "words", "our layer", "peer WER", "our RTF cpu");
    Score total;
    for (const auto &row : rows) {
        const Score s = score(row.set, true);
        std::printf("%-26s %7lld %11.1f%% %9.1f%% %12.3f\n", row.name, qlonglong(s.words),
                    percent(s.layerErrors, s.words), percent(s.cliErrors, s.words), s.layerSeconds / s.audio);
        total.audio += s.audio;
        total.layerSeconds += s.layerSeconds;
        total.cliSeconds += s.cliSeconds;
    }

    // The peer's start-up (model load) measured on a tenth of a second of silence.
    const QString silence = dir + QStringLiteral("/silence.wav");
    writeWav(silence, std::vector<float>(1600, 0.0f));
    double load = 0;
    cliWords(silence, &load);
    const auto files = double(clean.size() * rows.size());
    std::printf("\nReal-time factor over all sets (%.1f s of audio, one core)\n", total.audio);
    std::printf("%-44s %12.3f\n", "our layer (CPU time of its thread)", total.layerSeconds / total.audio);
    std::printf("%-44s %12.3f\n", "peer: pocketsphinx_continuous (incl. load)", total.cliSeconds / total.audio);
    std::printf("%-44s %12.3f\n", "peer: pocketsphinx_continuous (decode only)",
                std::max(0.0, total.cliSeconds - load * files) / total.audio);
    std::printf("goal: real-time factor 0.15 or better, WER no worse than the peer on every set\n");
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
