// The recording phase of one coaching session, 60 s of speech in turns, through the real
// application model (newNote, live captions, finishSession) against the stand-in backend's
// program and a private headless sound server: CPU of the whole process per second of audio
// and its peak resident memory, in local and cloud caption mode, each beside its floor (the
// bare capture engine and live transcript doing the same captions). Each case runs in a
// process of its own, so that its peak memory is its own. Then, in a development build, the
// time from process start to a painted window that is signed in with its lists loaded.

#include "FirstPaintLaunch.h"
#include "SpeechServicePeer.h"

#include "api/GoogleAuth.h"
#include "app/AppModel.h"
#include "audio/AudioCaptureEngine.h"
#include "transcription/LiveTranscript.h"
#include "transcription/Transcriber.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <functional>
#include <memory>

using namespace cobblewick;
using namespace cobblewick::bench;

namespace {

const QString kData = QStringLiteral(COBBLEWICK_SPEECH_DIR "/librivox/");
constexpr double kSpeechSeconds = 60;
constexpr int kTurnGapMs = 500;
const QString kKey = QStringLiteral("bench-key");
constexpr int kStartRuns = 10;

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long peakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Coach into the microphone, client into the speakers, in turns, until kSpeechSeconds of
// speech have been played; `turnEnded` hears of each turn (speaker channel 0 coach, 1 client).
void converse(const std::function<void(int channel, double seconds)> &turnEnded)
{
    const QStringList files{QStringLiteral("sense_and_sensibility_01_austen_64kb-0870.wav"),
                            QStringLiteral("sense_and_sensibility_01_austen_64kb-0880.wav"),
                            QStringLiteral("sense_and_sensibility_01_austen_64kb-0890.wav"),
                            QStringLiteral("sense_and_sensibility_01_austen_64kb-0920.wav"),
                            QStringLiteral("sense_and_sensibility_01_austen_64kb-0930.wav")};
    QEventLoop loop;
    QProcess player;
    double played = 0;
    int turn = 0;
    const auto playNext = [&] {
        if (played >= kSpeechSeconds) {
            loop.quit();
            return;
        }
        const QString file = kData + files[turn % files.size()];
        const bool coach = turn % 2 == 0;
        player.start(QStringLiteral("paplay"),
                     {coach ? QStringLiteral("--device=mic_feed") : QStringLiteral("--device=speakers"), file});
    };
    QObject::connect(&player, &QProcess::finished, [&] {
        const QString file = kData + files[turn % files.size()];
        const double seconds = double(QFileInfo(file).size() - 44) / (16000 * 2); // 16 kHz mono 16-bit
        played += seconds;
        turnEnded(turn % 2, seconds);
        ++turn;
        QTimer::singleShot(kTurnGapMs, playNext);
    });
    QTimer::singleShot(0, playNext);
    loop.exec();
}

struct Figures {
    double cpu = 0;   // seconds of CPU of the whole process, from the start to the finished captions
    double audio = 0; // seconds recorded
    double wall = 0;  // seconds from the start to the finished captions
    long peakKiB = 0;
    qsizetype lines = 0;
    bool ok = false;
};

// The speech service for cloud mode: one final result per turn, on that speaker's channel.
struct CloudService {
    SpeechServicePeer peer;
    DeepgramStreamOptions options;
    double at = 0;

    bool start()
    {
        if (!peer.listen())
            return false;
        peer.expectAuthorization("Token " + kKey.toUtf8());
        options.host = peer.host();
        options.extraCaCertificates = {SpeechServicePeer::certificate()};
        return true;
    }

    void answer(int channel, double seconds)
    {
        peer.sendText(SpeechServicePeer::result(QStringLiteral("a few words of that turn"), true, at, seconds, channel));
        at += seconds + kTurnGapMs / 1000.0;
        peer.clearMessages(); // the audio it kept is the peer's, not the application's
    }
};

// The floor: the capture engine and the live transcript alone.
Figures floorCase(bool cloud)
{
    Figures f;
    CloudService service;
    if (cloud && !service.start())
        return f;
    AudioCaptureEngine engine;
    LiveTranscript live(service.options);
    std::shared_ptr<Transcriber> transcriber;
    if (!cloud) {
        transcriber = std::make_shared<Transcriber>();
        QCoro::waitFor(transcriber->warmUp({}));
    }
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    if (cloud) {
        live.startDeepgram(&engine, QStringLiteral("Token ") + kKey, QStringLiteral("nova-3"));
        engine.start();
    } else {
        engine.setOnCoachPCM({});
        engine.setOnClientPCM({});
        engine.setBufferingEnabled(true);
        engine.start();
        live.start(&engine, transcriber);
    }
    converse([&](int channel, double seconds) {
        if (cloud)
            service.answer(channel, seconds);
    });
    f.audio = wall.elapsed() / 1000.0;
    QCoro::waitFor(live.finish());
    engine.stop();
    f.cpu = cpuSeconds() - cpu0;
    f.wall = wall.elapsed() / 1000.0;
    f.lines = live.committedSegments().size();
    live.stop();
    f.ok = f.lines > 0;
    f.peakKiB = peakResidentKiB();
    return f;
}

// Starts the stand-in backend's program; the address it serves, or none.
std::optional<QUrl> startStandin(QProcess &backend, const QStringList &arguments)
{
    backend.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    backend.start(QStringLiteral(STANDIN_BACKEND_PATH), arguments);
    if (!backend.waitForStarted())
        return std::nullopt;
    while (!backend.canReadLine()) {
        if (!backend.waitForReadyRead(10000))
            return std::nullopt;
    }
    return QUrl(QString::fromLatin1(backend.readLine().trimmed()));
}

// The session through the application model against the stand-in backend's program.
Figures sessionCase(bool cloud)
{
    Figures f;
    QProcess backend;
    const std::optional<QUrl> base = startStandin(backend, {QStringLiteral("--processing-delay"), QStringLiteral("0")});
    if (!base)
        return f;

    CloudService service;
    if (cloud && !service.start())
        return f;
    qputenv("COBBLEWICK_TRANSCRIPTION_MODE", cloud ? "deepgram" : "local");
    qputenv("COBBLEWICK_DEEPGRAM_API_KEY", kKey.toUtf8()); // the stand-in gives no token
    GoogleAuth google{GoogleAuth::Options{}};
    {
        AppModel model({std::make_unique<APIClient>(*base), google, RecordingSeam::landed(service.options)});
        QCoro::waitFor(model.oauthDev(QStringLiteral("google"), QString(), QString()));
        if (!model.isAuthenticated())
            return f;
        if (!cloud)
            QCoro::waitFor(model.prepareModel()); // loaded before the session, as the app does at start

        const double cpu0 = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        const QString title = QStringLiteral("Benchmark session");
        const std::optional<QString> meeting = QCoro::waitFor(model.newNote(std::nullopt, title, std::nullopt));
        converse([&](int channel, double seconds) {
            if (cloud)
                service.answer(channel, seconds);
        });
        f.audio = wall.elapsed() / 1000.0;
        const QString notes = QStringLiteral("- goals for the quarter\n- next session in two weeks");
        const std::optional<QString> finished = QCoro::waitFor(model.finishSession(notes));
        f.cpu = cpuSeconds() - cpu0;
        f.wall = wall.elapsed() / 1000.0;
        f.lines = model.live().committedSegments().size();
        f.ok = meeting && finished == meeting && !model.errorMessage() && f.lines > 0;
        if (model.errorMessage())
            std::fprintf(stderr, "session: %s\n", qPrintable(*model.errorMessage()));
    }
    f.peakKiB = peakResidentKiB();
    backend.terminate();
    backend.waitForFinished(10000);
    return f;
}

// Runs one case in a process of its own.
std::optional<Figures> runCase(const QString &name)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--case"), name});
    if (!child.waitForFinished(600000) || child.exitCode() != 0)
        return std::nullopt;
    Figures f;
    long long lines = 0;
    if (std::sscanf(child.readAllStandardOutput().constData(), "%lf %lf %lf %ld %lld", &f.cpu, &f.audio, &f.wall,
                    &f.peakKiB, &lines)
        != 5)
        return std::nullopt;
    f.lines = lines;
    return f;
}

bool soundServer(const QString &command, const QString &folder)
{
    return QProcess::execute(QStringLiteral(COBBLEWICK_SOUND_SERVER_FIXTURE), {command, folder}) == 0;
}

void printRow(const char *label, const std::optional<Figures> &f)
{
    if (!f) {
        std::printf("%-34s failed\n", label);
        return;
    }
    std::printf("%-34s %9.1f %% %9.1f MB %8.0f s %8.1f s %7lld\n", label, 100.0 * f->cpu / f->audio,
                f->peakKiB / 1024.0, f->audio, f->wall - f->audio, qlonglong(f->lines));
    std::fflush(stdout);
}

#ifdef COBBLEWICK_PATH
// Median ms from start to a signed-in window with its lists loaded, and to the sign-in
// screen, both offscreen against the stand-in backend's program; none when one never paints.
std::optional<std::pair<double, double>> signedInStart()
{
    QProcess backend;
    const std::optional<QUrl> base = startStandin(backend, {});
    if (!base)
        return std::nullopt;
    QTemporaryDir runtime; // a private single-instance socket: every start is the first
    QTemporaryDir config;  // and no stored appearance preference
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("COBBLEWICK_API"), base->toString());
    env.remove(QStringLiteral("COBBLEWICK_UPDATE_FEED"));
    std::vector<double> signedIn, signInScreen;
    for (int i = 0; i < kStartRuns; ++i) {
        const auto a = launchToFirstPaint(QStringLiteral(COBBLEWICK_PATH),
                                          {QStringLiteral("--dev-sign-in"), QStringLiteral("--quit-after-first-paint")}, env);
        const auto b = launchToFirstPaint(QStringLiteral(COBBLEWICK_PATH), {QStringLiteral("--quit-after-first-paint")}, env);
        if (!a || !b)
            return std::nullopt;
        signedIn.push_back(*a);
        signInScreen.push_back(*b);
    }
    backend.terminate();
    backend.waitForFinished(10000);
    return std::pair{median(signedIn), median(signInScreen)};
}
#endif

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 3 && arguments[1] == QLatin1String("--case")) {
        const QString name = arguments[2];
        const bool cloud = name.endsWith(QLatin1String("cloud"));
        const Figures f = name.startsWith(QLatin1String("floor")) ? floorCase(cloud) : sessionCase(cloud);
        if (!f.ok)
            return 1;
        std::printf("%f %f %f %ld %lld\n", f.cpu, f.audio, f.wall, f.peakKiB, qlonglong(f.lines));
        return 0;
    }

    QTemporaryDir server(QDir::tempPath() + QStringLiteral("/cwses-XXXXXX"));
    if (!soundServer(QStringLiteral("start"), server.path())) {
        std::fprintf(stderr, "the headless sound server did not start\n");
        return 1;
    }
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(server.path()) + "/runtime/native");
    qunsetenv("COBBLEWICK_NATIVE_AEC");

    std::printf("One session's recording, %.0f s of speech in turns over the headless sound server\n", kSpeechSeconds);
    std::printf("%-34s %11s %12s %10s %10s %7s\n", "case", "CPU/core", "peak RSS", "recorded", "finishing", "lines");
    std::printf("(CPU of the whole process from the start to the finished captions, per second recorded)\n");
    bool ok = true;
    for (const auto &[name, label] : {std::pair{"floor-local", "local: capture + captions (floor)"},
                                      std::pair{"session-local", "local: application session"},
                                      std::pair{"floor-cloud", "cloud: capture + stream (floor)"},
                                      std::pair{"session-cloud", "cloud: application session"}}) {
        const std::optional<Figures> f = runCase(QString::fromLatin1(name));
        ok = ok && f.has_value();
        printRow(label, f);
    }
    soundServer(QStringLiteral("stop"), server.path());
    std::printf("goal: cloud session under 5 %%, local session under 60 %% of one core; peak RSS under 300 MB\n");
    std::printf("(cloud: the speech-service peer runs in the same process, so its share is counted too)\n");

#ifdef COBBLEWICK_PATH
    const auto start = signedInStart();
    if (start)
        std::printf("start to painted window, offscreen, median of %d: signed in with lists %.1f ms, "
                    "sign-in screen %.1f ms\ngoal: signed in under 1500 ms\n",
                    kStartRuns, start->first, start->second);
    else
        std::printf("start to painted signed-in window: a window was never painted\n");
    ok = ok && start.has_value();
#else
    std::printf("start to painted signed-in window: needs the development sign-in (build/demo/bench/bench_session)\n");
#endif
    return ok ? 0 : 1;
}
