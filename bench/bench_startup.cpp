// Time from process start to the first painted window: the application beside a bare Qt
// window launched the same way, 20 runs each (interleaved), medians printed side by side.
// Offscreen always; on the desktop too when DISPLAY or WAYLAND_DISPLAY is set.

#include "FirstPaintLaunch.h"

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

using namespace cobblewick::bench;

namespace {

constexpr int kRuns = 20;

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
            const auto a = launchToFirstPaint(QStringLiteral(COBBLEWICK_PATH), {QStringLiteral("--quit-after-first-paint")}, env);
            const auto b = launchToFirstPaint(QStringLiteral(BARE_WINDOW_PATH), {}, env);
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
