// Caption delay of local mode, end to end: recorded speech of two speakers played in turns
// through a private headless sound server (the coach into the microphone, the client out of
// the speakers), captured by the real engine and captioned on the device at the live
// transcript's own cadence. Prints per speaker the delay from the end of each phrase to the
// caption line that holds its last words (median, 95th percentile) and the process's CPU.

#include "SpeechTurns.h"
#include "audio/AudioCaptureEngine.h"
#include "transcription/LiveTranscript.h"
#include "transcription/Transcriber.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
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

    int status = 0;
    {
        auto transcriber = std::make_shared<Transcriber>();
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
            const QString sink = p.speaker == QLatin1String("coach") ? QStringLiteral("mic_feed") : QStringLiteral("speakers");
            const AudioWindow window = p.speaker == QLatin1String("coach") ? engine.coachWindow() : engine.clientWindow();
            p.capturedAtMs = window.startMs + qint64(window.samples.size()) * 1000 / LiveTranscript::sampleRate;
            player.start(QStringLiteral("paplay"), {QStringLiteral("--device=") + sink, p.file});
            player.waitForStarted();
            p.playedAtMs = wall.elapsed();
        };
        QObject::connect(&player, &QProcess::finished, [&] { QTimer::singleShot(bench::turnGapMs(next), playNext); });
        QTimer::singleShot(1000, playNext);
        app.exec();

        const double cpu = cpuSeconds() - cpuAtStart;
        const double seconds = double(wall.elapsed()) / 1000.0;
        engine.stop();
        live.stop();

        std::printf("Local captions over the headless sound server: %lld phrases in turns, %d rounds\n",
                    qlonglong(phrases.size()), kRounds);
        std::printf("%-8s %8s %8s %10s %10s %10s   %s\n", "speaker", "phrases", "missed", "median s", "p95 s", "max s",
                    "each phrase's delay, s");
        for (const QString &speaker : {QStringLiteral("coach"), QStringLiteral("client")}) {
            std::vector<double> delays;
            int count = 0, missed = 0;
            for (const auto &p : phrases) {
                if (p.speaker != speaker)
                    continue;
                ++count;
                if (p.captionAtMs < 0)
                    ++missed;
                else
                    delays.push_back(double(p.captionAtMs - (p.playedAtMs + p.speechEndMs)) / 1000.0);
            }
            QStringList each;
            for (const auto &p : phrases)
                if (p.speaker == speaker)
                    each.append(p.captionAtMs < 0 ? QStringLiteral("-")
                                                  : QString::number(double(p.captionAtMs - p.playedAtMs - p.speechEndMs) / 1000.0, 'f', 1));
            std::printf("%-8s %8d %8d %10.2f %10.2f %10.2f   %s\n", qPrintable(speaker), count, missed,
                        percentile(delays, 0.5), percentile(delays, 0.95),
                        delays.empty() ? std::nan("") : *std::max_element(delays.begin(), delays.end()),
                        qPrintable(each.join(QLatin1Char(' '))));
        }
        std::vector<double> gaps;
        for (size_t i = 1; i < passTimes.size(); ++i)
            gaps.push_back(double(passTimes[i] - passTimes[i - 1]) / 1000.0);
        std::printf("passes: %zu, median time from one pass's end to the next's: %.2f s (a pass every second)\n",
                    passTimes.size(), percentile(gaps, 0.5));
        std::printf("process CPU: %.1f %% of one core over %.0f s\n", 100.0 * cpu / seconds, seconds);
        std::printf("goal: median under 4 s on both sides, 95th percentile under 7 s\n");
        if (phrases.isEmpty() || phrases.first().speechEndMs == 0)
            status = 1;
    }
    fixture(QStringLiteral("stop"), server.path());
    return status;
}
