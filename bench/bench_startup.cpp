// Time from process start to the first painted window: the application beside a bare Qt
// window launched the same way, 20 runs each (interleaved), medians printed side by side.
// Offscreen always; on the desktop too when DISPLAY or WAYLAND_DISPLAY is set.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

constexpr int kRuns = 20;

// Milliseconds until the program says "first-paint"; none when it never does.
std::optional<double> launch(const QString &program, const QStringList &arguments, const QProcessEnvironment &env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    QByteArray out;
    while (!out.contains("first-paint\n")) {
        if (!process.waitForReadyRead(30000))
            break;
        out += process.readAllStandardOutput();
    }
    const double ms = clock.nsecsElapsed() / 1e6;
    if (!process.waitForFinished(10000))
        process.kill();
    if (!out.contains("first-paint\n"))
        return std::nullopt;
    return ms;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir runtime; // a private single-instance socket: every start is the first
    QTemporaryDir config;  // and no stored appearance preference
    QProcessEnvironment base = QProcessEnvironment::systemEnvironment();
    base.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    base.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    base.remove(QStringLiteral("COBBLEWICK_UPDATE_FEED"));

    QStringList platforms{QStringLiteral("offscreen")};
    if (base.contains(QStringLiteral("WAYLAND_DISPLAY")))
        platforms << QStringLiteral("wayland");
    else if (base.contains(QStringLiteral("DISPLAY")))
        platforms << QStringLiteral("xcb");

    std::printf("%-10s %14s %14s %12s   (median of %d runs, ms from process start to first paint)\n", "platform",
                "cobblewick", "bare window", "difference", kRuns);
    for (const QString &platform : platforms) {
        QProcessEnvironment env = base;
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        std::vector<double> appTimes, bareTimes;
        for (int i = 0; i < kRuns; ++i) {
            const auto a = launch(QStringLiteral(COBBLEWICK_PATH), {QStringLiteral("--quit-after-first-paint")}, env);
            const auto b = launch(QStringLiteral(BARE_WINDOW_PATH), {}, env);
            if (!a || !b) {
                std::printf("%-10s a window was never painted\n", qPrintable(platform));
                return 1;
            }
            appTimes.push_back(*a);
            bareTimes.push_back(*b);
        }
        const double appMedian = median(appTimes), bareMedian = median(bareTimes);
        std::printf("%-10s %14.1f %14.1f %+12.1f\n", qPrintable(platform), appMedian, bareMedian, appMedian - bareMedian);
    }
    std::printf("goal: well under 1000 ms, within 150 ms of the bare window\n");
    return 0;
}
