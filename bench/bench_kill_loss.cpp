// What a kill loses of spoken speech, measured: recorded speech of two speakers played in
// turns through a private headless sound server, captioned on the device by the live
// transcript and kept by the running transcript's journal through the writer's own thread.
// The journal file is read every 10 ms as a kill would leave it; for kill instants 0.25 to
// 3 s after each phrase's end (before the next phrase begins), the seconds of that phrase's
// speech the file did not hold then.
//
// Two cadences in one run, one after the other: before (a local pass 3 s after the last
// began, where the old loop waited 3 s after it ended, and a keep 2 s after the first change
// since the last keep) and now (a pass every tickNanos, and the model's keeping: at once after
// a quiet keepInterval, else a keepInterval after the last keep began).
//
// The journal goes under the current folder, so the writes are those of its disk: run from
// the build folder, not from a memory-backed /tmp.

#include "SpeechTurns.h"
#include "app/AppModel.h"
#include "app/KeptWriter.h"
#include "app/TranscriptJournal.h"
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

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <map>

using namespace cobblewick;
using namespace std::chrono_literals;

namespace {

const QString kData = QStringLiteral(COBBLEWICK_SPEECH_DIR);
constexpr int kRounds = 2;
constexpr qint64 kKillAfterMs[] = {250, 500, 1000, 1500, 2000, 2500, 3000};
constexpr qint64 kPollMs = 10;
constexpr qint64 kTailMs = 8000; // captions still due after the last phrase
constexpr qint64 kMatchSlackMs = 500; // a line of the phrase may start or end this far outside it

struct Cadence {
    const char *name;
    std::chrono::nanoseconds passInterval;
    // The model's pacing: a keepWait after the last keep began, at once when that is past.
    // Otherwise a fixed keepWait from the first change after a keep.
    bool spacedFromLastKeep;
    std::chrono::milliseconds keepWait;
};

const Cadence kCadences[] = {
    {"before", 3s, false, 2000ms},
    {"now", LiveTranscript::tickNanos, true, AppModel::keepInterval},
};

// The journal file at one moment: its lines' spans (capture clock) by speaker.
struct Snapshot {
    qint64 wallMs = 0;
    std::map<QString, QList<std::pair<qint64, qint64>>> spans;
};

struct Run {
    QList<bench::Phrase> phrases;
    std::vector<Snapshot> snapshots;
    std::vector<qint64> passEnds; // wall clock
};

Snapshot snapshotOf(const QByteArray &bytes, qint64 wallMs)
{
    Snapshot s;
    s.wallMs = wallMs;
    if (const auto read = TranscriptJournal::read(bytes))
        for (const TranscriptSegmentDTO &line : read->lines)
            s.spans[line.speakerLabel].append({line.startMs, line.endMs});
    return s;
}

// How far the snapshot's lines reach into the phrase, shifted by the playback delay; none
// when no line of its speaker lies on it.
std::optional<qint64> reach(const Snapshot &s, const bench::Phrase &p, qint64 delayMs)
{
    const qint64 start = p.capturedAtMs + delayMs + p.speechStartMs;
    const qint64 end = p.capturedAtMs + delayMs + p.speechEndMs;
    std::optional<qint64> furthest;
    const auto found = s.spans.find(p.speaker);
    if (found == s.spans.end())
        return furthest;
    for (const auto &[lineStart, lineEnd] : found->second)
        if (lineStart < end + kMatchSlackMs && lineEnd > start - kMatchSlackMs)
            furthest = std::max(furthest.value_or(lineEnd), lineEnd);
    return furthest;
}

// Seconds of the phrase's speech the snapshot does not hold.
double lostSeconds(const Snapshot &s, const bench::Phrase &p, qint64 delayMs)
{
    const qint64 start = p.capturedAtMs + delayMs + p.speechStartMs;
    const qint64 end = p.capturedAtMs + delayMs + p.speechEndMs;
    const qint64 held = std::clamp(reach(s, p, delayMs).value_or(start), start, end);
    return double(end - held) / 1000.0;
}

// The journal as it was at wall time t (empty before its first write).
const Snapshot &at(const std::vector<Snapshot> &snapshots, qint64 t)
{
    static const Snapshot empty;
    const auto after = std::upper_bound(snapshots.begin(), snapshots.end(), t,
                                        [](qint64 v, const Snapshot &s) { return v < s.wallMs; });
    return after == snapshots.begin() ? empty : *std::prev(after);
}

Run record(QCoreApplication &app, const std::shared_ptr<Transcriber> &transcriber, const Cadence &cadence)
{
    Run run;
    run.phrases = bench::conversation(kData, kRounds);
    QTemporaryDir folder(QDir::currentPath() + QStringLiteral("/killloss-XXXXXX"));
    const QString path = folder.filePath(QStringLiteral("journal"));
    KeptWriter writer; // its own thread
    AudioCaptureEngine engine;
    LiveTranscript live;
    live.setPassInterval(cadence.passInterval);
    auto journal = std::make_unique<TranscriptJournal>(path, UploadSession{"up-bench", "mt-bench", "nt-bench"}, writer);

    QElapsedTimer wall;
    qint64 lastKeep = std::numeric_limits<qint64>::min() / 2;
    QTimer keepTimer;
    keepTimer.setSingleShot(true);
    keepTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&keepTimer, &QTimer::timeout, [&] {
        lastKeep = wall.elapsed();
        QCoro::connect(journal->keep(live.lines(), live.interim()), &app, [](const KeptFile::Failure &failure) {
            if (failure)
                qFatal("the journal could not be kept: %s", qPrintable(*failure));
        });
    });
    const auto scheduleKeep = [&] {
        if (keepTimer.isActive())
            return;
        const qint64 wait = cadence.keepWait.count();
        keepTimer.start(
            int(cadence.spacedFromLastKeep ? std::max<qint64>(0, wait - (wall.elapsed() - lastKeep)) : wait));
    };
    QObject::connect(&live, &LiveTranscript::localPassFinished, [&] { run.passEnds.push_back(wall.elapsed()); });
    QObject::connect(&live, &LiveTranscript::linesChanged, scheduleKeep);
    QObject::connect(&live, &LiveTranscript::tentativeChanged, scheduleKeep);

    // What a kill would leave: the file as it is now.
    QByteArray lastBytes;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        const QByteArray bytes = file.readAll();
        if (bytes == lastBytes)
            return;
        lastBytes = bytes;
        run.snapshots.push_back(snapshotOf(bytes, wall.elapsed()));
    });

    engine.setOnCoachPCM({});
    engine.setOnClientPCM({});
    engine.setBufferingEnabled(true);
    engine.start();
    wall.start();
    poll.start(int(kPollMs));
    live.start(&engine, transcriber);

    qsizetype next = 0;
    QProcess player;
    std::function<void()> playNext = [&] {
        if (next == run.phrases.size()) {
            QTimer::singleShot(kTailMs, &app, &QCoreApplication::quit);
            return;
        }
        bench::Phrase &p = run.phrases[next++];
        const bool coach = p.speaker == QLatin1String("coach");
        const AudioWindow window = coach ? engine.coachWindow() : engine.clientWindow();
        p.capturedAtMs = window.startMs + qint64(window.samples.size()) * 1000 / LiveTranscript::sampleRate;
        player.start(
            QStringLiteral("paplay"),
            {QStringLiteral("--device=") + (coach ? QStringLiteral("mic_feed") : QStringLiteral("speakers")), p.file});
        player.waitForStarted();
        p.playedAtMs = wall.elapsed();
    };
    QObject::connect(&player, &QProcess::finished, [&] { QTimer::singleShot(bench::turnGapMs(next), playNext); });
    QTimer::singleShot(1000, playNext);
    app.exec();

    poll.stop();
    keepTimer.stop();
    engine.stop();
    live.stop();
    journal.reset();
    return run;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return std::nan("");
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double maximum(const std::vector<double> &v)
{
    return v.empty() ? std::nan("") : *std::max_element(v.begin(), v.end());
}

struct Figures {
    qint64 playbackDelayMs = 0;
    int phrases = 0;
    int missed = 0; // never held by the journal: not the keeping's loss
    std::map<qint64, std::vector<double>> lostByKill; // kill ms after the phrase's end
    std::vector<double> wholeAfterEnd; // the phrase on disk, seconds after its end
    std::vector<double> journalGaps; // between changes of the file while speech went on
    std::vector<double> passGaps; // between the ends of two passes
    double residual = 0; // the most of a phrase's speech not held even at the end of the run
};

Figures figuresOf(const Run &run)
{
    Figures f;
    f.phrases = int(run.phrases.size());
    const Snapshot &last = run.snapshots.empty() ? Snapshot() : run.snapshots.back();
    // Playback starts after paplay does: a phrase's first line begins later on the capture
    // clock than the file's speech by about that much.
    std::vector<double> delays;
    for (const bench::Phrase &p : run.phrases) {
        const auto found = last.spans.find(p.speaker);
        if (found == last.spans.end())
            continue;
        std::optional<qint64> first;
        for (const auto &[start, end] : found->second)
            if (const qint64 d = start - (p.capturedAtMs + p.speechStartMs); d > -kMatchSlackMs && d < 1000)
                first = std::min(first.value_or(d), d);
        if (first)
            delays.push_back(double(std::max<qint64>(0, *first)));
    }
    f.playbackDelayMs = qint64(std::isnan(median(delays)) ? 0.0 : median(delays));

    for (qsizetype i = 0; i < run.phrases.size(); ++i) {
        const bench::Phrase &p = run.phrases[i];
        if (!reach(last, p, f.playbackDelayMs)) {
            ++f.missed;
            continue;
        }
        const double finalLoss = lostSeconds(last, p, f.playbackDelayMs);
        f.residual = std::max(f.residual, finalLoss);
        const qint64 end = p.playedAtMs + f.playbackDelayMs + p.speechEndMs;
        const qint64 nextStart = i + 1 < run.phrases.size()
            ? run.phrases[i + 1].playedAtMs + f.playbackDelayMs + run.phrases[i + 1].speechStartMs
            : std::numeric_limits<qint64>::max();
        for (const qint64 after : kKillAfterMs)
            if (end + after < nextStart)
                f.lostByKill[after].push_back(lostSeconds(at(run.snapshots, end + after), p, f.playbackDelayMs));
        for (const Snapshot &s : run.snapshots)
            if (lostSeconds(s, p, f.playbackDelayMs) <= finalLoss) {
                f.wholeAfterEnd.push_back(double(s.wallMs - end) / 1000.0);
                break;
            }
    }
    const qint64 firstSpeech = run.phrases.first().playedAtMs;
    const qint64 lastSpeech = run.phrases.last().playedAtMs + run.phrases.last().speechEndMs;
    for (size_t i = 1; i < run.snapshots.size(); ++i)
        if (run.snapshots[i].wallMs > firstSpeech && run.snapshots[i - 1].wallMs < lastSpeech)
            f.journalGaps.push_back(double(run.snapshots[i].wallMs - run.snapshots[i - 1].wallMs) / 1000.0);
    for (size_t i = 1; i < run.passEnds.size(); ++i)
        f.passGaps.push_back(double(run.passEnds[i] - run.passEnds[i - 1]) / 1000.0);
    return f;
}

QString medianAndMax(const std::vector<double> &values)
{
    return QStringLiteral("%1 / %2").arg(median(values), 0, 'f', 2).arg(maximum(values), 0, 'f', 2);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString fixture = QStringLiteral(COBBLEWICK_SOUND_SERVER_FIXTURE);
    QTemporaryDir server(QDir::tempPath() + QStringLiteral("/cwkill-XXXXXX"));
    if (!bench::soundServer(fixture, QStringLiteral("start"), server.path())) {
        std::fprintf(stderr, "the headless sound server did not start\n");
        return 1;
    }
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(server.path()) + "/runtime/native");
    qunsetenv("COBBLEWICK_NATIVE_AEC");

    std::vector<Figures> figures;
    {
        auto transcriber = std::make_shared<Transcriber>();
        QCoro::waitFor(transcriber->warmUp({}));
        for (const Cadence &cadence : kCadences)
            figures.push_back(figuresOf(record(app, transcriber, cadence)));
    }
    bench::soundServer(fixture, QStringLiteral("stop"), server.path());

    std::printf("On-device captions of %d phrases of recorded speech in turns, kept by the journal on this disk\n",
                figures.front().phrases);
    const auto row = [&](const QString &label, auto value) {
        std::printf("%-42s", qPrintable(label));
        for (const Figures &f : figures)
            std::printf(" %30s", qPrintable(value(f)));
        std::printf("\n");
    };
    std::printf("%-42s", "");
    for (const Cadence &c : kCadences)
        std::printf(" %30s", c.name);
    std::printf("\n%-42s", "");
    for (const Cadence &c : kCadences)
        std::printf(" %30s",
                    qPrintable(QStringLiteral("pass every %1 s, keep %2 %3 ms")
                                   .arg(double(c.passInterval.count()) / 1e9, 0, 'f', 1)
                                   .arg(c.spacedFromLastKeep ? QStringLiteral("within") : QStringLiteral("after"))
                                   .arg(c.keepWait.count())));
    std::printf("\nspeech of the last phrase a kill loses, s (median / max, kills):\n");
    for (const qint64 after : kKillAfterMs)
        row(QStringLiteral("  killed %1 s after the phrase's end").arg(double(after) / 1000.0, 0, 'f', 2),
            [after](const Figures &f) {
                const auto found = f.lostByKill.find(after);
                const std::vector<double> lost = found == f.lostByKill.end() ? std::vector<double>() : found->second;
                return medianAndMax(lost) + QStringLiteral(" (%1)").arg(lost.size());
            });
    row(QStringLiteral("whole phrase on disk after its end, s"),
        [](const Figures &f) { return medianAndMax(f.wholeAfterEnd); });
    row(QStringLiteral("journal changes apart while talking, s"),
        [](const Figures &f) { return medianAndMax(f.journalGaps); });
    row(QStringLiteral("recognition passes' ends apart, s"), [](const Figures &f) { return medianAndMax(f.passGaps); });
    row(QStringLiteral("left uncaptioned at the end of a phrase, s"),
        [](const Figures &f) { return QString::number(f.residual, 'f', 2); });
    row(QStringLiteral("phrases never captioned"), [](const Figures &f) { return QString::number(f.missed); });
    row(QStringLiteral("playback delay taken off, ms"),
        [](const Figures &f) { return QString::number(f.playbackDelayMs); });
    for (size_t i = 0; i < figures.size(); ++i) {
        QStringList each;
        for (const double s : figures[i].wholeAfterEnd)
            each << QString::number(s, 'f', 1);
        std::printf("%s, each phrase on disk after its end, s: %s\n", kCadences[i].name, qPrintable(each.join(' ')));
    }
    return figures.front().phrases == 0 ? 1 : 0;
}
