#pragma once

// Starting a program that reports its first paint (FirstPaintReporter) and timing it.

#include "Samples.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <vector>

namespace cobblewick::bench {

// Milliseconds from process start until the program says "first-paint"; none when it never does.
inline std::optional<double> launchToFirstPaint(const QString &program, const QStringList &arguments,
                                                const QProcessEnvironment &env)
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

} // namespace cobblewick::bench
