// Caption delay of local mode, end to end: recorded speech of two speakers played in turns
// through a private headless sound server (the coach into the microphone, the client out of
// the speakers), captured by the real engine and captioned on the device at the live
// transcript's own cadence. Prints per speaker the delay from the end of each phrase to the
// caption line that holds its last words (median, 95th percentile), the recognizer's share
// of a core and the process's CPU: for the recognizer as it is, which decodes only what is
// new in each window, beside the same recognizer decoding every window afresh (the control).

#include "SpeechTurns.h"
#include "ThreadCpu.h"
#include "audio/AudioCaptureEngine.h"
#include "transcription/LiveTranscript.h"
#include "transcription/Transcriber.h"
#include "transcription/recognizer/PocketSphinxFacility.h"
#include "transcription/recognizer/PocketSphinxRecognizer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <set>

using namespace cobblewick;

namespace {

const QString kData = QStringLiteral(COBBLEWICK_SPEECH_DIR);
constexpr int kRounds = 3;
constexpr qint64 kMatchSlackMs = 500;  // capture clock against wall clock
constexpr qint64 kTailMs = 12000;      // captions still due after the last phrase

struct Captioned : bench::Phrase {
    qint64 captionAtMs = -1; // when the last line holding its words arrived
};

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return std::nan("");
    std::sort(values.begin(), values.end());
    const double rank = p * double(values.size() - 1);
    const auto lo = size_t(std::floor(rank));
    const auto hi = std::min(values.size() - 1, lo + 1);
    return values[lo] + (values[hi] - values[lo]) * (rank - double(lo));
}

bool fixture(const QString &command, const QString &folder)
{
    return bench::soundServer(QStringLiteral(COBBLEWICK_SOUND_SERVER_FIXTURE), command, folder);
}

// The installed model, loaded with the reuse asked for; counts the CPU its recognitions
// take on the transcriber's worker thread.
class TimedFacility final : public RecognizerFacility {
public:
    explicit TimedFacility(PocketSphinxRecognizer::Reuse reuse)
        : m_reuse(reuse)
    {
    }

    std::atomic<double> recognizerSeconds{0};

    QString fetchModel(const QString &name, const std::function<void(double)> &onProgress) override
    {
        return PocketSphinxFacility().fetchModel(name, onProgress);
    }

    std::shared_ptr<SpeechRecognizer> loadRecognizer(const QString &folder, const QStringList &speakers) override
    {
        return std::make_shared<Timed>(PocketSphinxRecognizer::create(folder, speakers, m_reuse), recognizerSeconds);
    }

private:
    class Timed final : public SpeechRecognizer {
    public:
        Timed(std::unique_ptr<PocketSphinxRecognizer> engine, std::atomic<double> &seconds)
            : m_engine(std::move(engine))
            , m_seconds(seconds)
        {
        }
        QList<RecognitionResult> recognize(std::span<const float> samples16k, const DecodingOptions &options,
                                           const QString &speaker, WindowEnd end) override
        {
            const double began = bench::threadCpuSeconds();
            auto result = m_engine->recognize(samples16k, options, speaker, end);
            m_seconds = m_seconds + (bench::threadCpuSeconds() - began);
            return result;
        }

    private:
        std::unique_ptr<PocketSphinxRecognizer> m_engine;
        std::atomic<double> &m_seconds;
    };

    PocketSphinxRecognizer::Reuse m_reuse;
};

struct SpeakerFigures {
    int phrases = 0;
    int missed = 0;
    double median = 0;
    double p95 = 0;
    double max = 0;
    QString each;
};

struct RunFigures {
    SpeakerFigures coach;
    SpeakerFigures client;
    double recognizerShare = 0; // of one core
    double processShare = 0;
    double passGap = 0;
    size_t passes = 0;
    bool played = false;
};

// One recording of the conversation, captioned by a recognizer with the reuse given.
RunFigures run(QCoreApplication &app, PocketSphinxRecognizer::Reuse reuse)
{
    RunFigures figures;
    auto facility = std::make_shared<TimedFacility>(reuse);
    auto transcriber = std::make_shared<Transcriber>(std::nullopt, facility);
    QCoro::waitFor(transcriber->warmUp({})); // the model load is not part of a caption's delay
    AudioCaptureEngine engine;
    LiveTranscript live;
    QList<Captioned> phrases;
    for (const bench::Phrase &p : bench::conversation(kData, kRounds))
        phrases.append(Captioned{p});

    engine.setOnCoachPCM({});
    engine.setOnClientPCM({});
    engine.setBufferingEnabled(true);
    engine.start();
    QElapsedTimer wall;
    wall.start();
    const double cpuAtStart = cpuSeconds();
    const double recognizerAtStart = facility->recognizerSeconds;
    live.start(&engine, transcriber);

    // Every new caption line is matched to the phrases of its speaker that it overlaps
    // on that speaker's capture clock.
    std::set<std::tuple<QString, qint64, qint64, QString>> seen;
    QObject::connect(&live, &LiveTranscript::linesChanged, [&] {
        const qint64 now = wall.elapsed();
        for (const auto &line : live.lines()) {
            if (!seen.insert({line.speakerLabel, line.startMs, line.endMs, line.text}).second)
                continue;
            for (auto &p : phrases) {
                if (p.speaker != line.speakerLabel || p.playedAtMs < 0)
                    continue;
                const qint64 start = p.capturedAtMs + p.speechStartMs;
                const qint64 end = p.capturedAtMs + p.speechEndMs;
                if (line.startMs < end + kMatchSlackMs && line.endMs > start - kMatchSlackMs)
                    p.captionAtMs = std::max(p.captionAtMs, now);
            }
        }
    });
    std::vector<qint64> passTimes;
    QObject::connect(&live, &LiveTranscript::localPassFinished, [&] { passTimes.push_back(wall.elapsed()); });

    // The turns, one after the other.
    qsizetype next = 0;
    QProcess player;
    std::function<void()> playNext = [&] {
        if (next == phrases.size()) {
            QTimer::singleShot(kTailMs, &app, &QCoreApplication::quit);
            return;
        }
        Captioned &p = phrases[next++];
        const QString sink =
            p.speaker == QLatin1String("coach") ? QStringLiteral("mic_feed") : QStringLiteral("speakers");
        const AudioWindow window = p.speaker == QLatin1String("coach") ? engine.coachWindow() : engine.clientWindow();
        p.capturedAtMs = window.startMs + qint64(window.samples.size()) * 1000 / LiveTranscript::sampleRate;
        player.start(QStringLiteral("paplay"), {QStringLiteral("--device=") + sink, p.file});
        player.waitForStarted();
        p.playedAtMs = wall.elapsed();
    };
    QObject::connect(&player, &QProcess::finished, [&] { QTimer::singleShot(bench::turnGapMs(next), playNext); });
    QTimer::singleShot(1000, playNext);
    app.exec();

    const double seconds = double(wall.elapsed()) / 1000.0;
    figures.processShare = (cpuSeconds() - cpuAtStart) / seconds;
    figures.recognizerShare = (facility->recognizerSeconds - recognizerAtStart) / seconds;
    engine.stop();
    live.stop();

    for (const QString &speaker : {QStringLiteral("coach"), QStringLiteral("client")}) {
        SpeakerFigures &f = speaker == QLatin1String("coach") ? figures.coach : figures.client;
        std::vector<double> delays;
        QStringList each;
        for (const auto &p : phrases) {
            if (p.speaker != speaker)
                continue;
            ++f.phrases;
            if (p.captionAtMs < 0) {
                ++f.missed;
                each.append(QStringLiteral("-"));
                continue;
            }
            const double delay = double(p.captionAtMs - (p.playedAtMs + p.speechEndMs)) / 1000.0;
            delays.push_back(delay);
            each.append(QString::number(delay, 'f', 1));
        }
        f.median = percentile(delays, 0.5);
        f.p95 = percentile(delays, 0.95);
        f.max = delays.empty() ? std::nan("") : *std::max_element(delays.begin(), delays.end());
        f.each = each.join(QLatin1Char(' '));
    }
    std::vector<double> gaps;
    for (size_t i = 1; i < passTimes.size(); ++i)
        gaps.push_back(double(passTimes[i] - passTimes[i - 1]) / 1000.0);
    figures.passes = passTimes.size();
    figures.passGap = percentile(gaps, 0.5);
    figures.played = !phrases.isEmpty() && phrases.first().speechEndMs != 0;
    return figures;
}

void print(const char *label, const RunFigures &f)
{
    std::printf("%s: recognizer %.1f %% of a core, process %.1f %%; %zu passes, median %.2f s from one pass's end "
                "to the next's\n",
                label, 100.0 * f.recognizerShare, 100.0 * f.processShare, f.passes, f.passGap);
    std::printf("  %-8s %8s %8s %10s %10s %10s   %s\n", "speaker", "phrases", "missed", "median s", "p95 s", "max s",
                "each phrase's delay, s");
    for (const auto &[name, s] : {std::pair{"coach", f.coach}, std::pair{"client", f.client}})
        std::printf("  %-8s %8d %8d %10.2f %10.2f %10.2f   %s\n", name, s.phrases, s.missed, s.median, s.p95, s.max,
                    qPrintable(s.each));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir server(QDir::tempPath() + QStringLiteral("/cwlat-XXXXXX"));
    if (!fixture(QStringLiteral("start"), server.path())) {
        std::fprintf(stderr, "the headless sound server did not start\n");
        return 1;
    }
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(server.path()) + "/runtime/native");
    qunsetenv("COBBLEWICK_NATIVE_AEC");

    std::printf("Local captions over the headless sound server: phrases in turns, %d rounds, a pass every second\n",
                kRounds);
    const RunFigures control = run(app, PocketSphinxRecognizer::Reuse::nothing);
    print("every window decoded afresh (control)", control);
    const RunFigures now = run(app, PocketSphinxRecognizer::Reuse::earlierWindows);
    print("only what is new decoded (now)", now);
    std::printf("goal: median under 2 s and 95th percentile under 4 s on both sides, nothing missed\n");
    fixture(QStringLiteral("stop"), server.path());
    return control.played && now.played ? 0 : 1;
}
