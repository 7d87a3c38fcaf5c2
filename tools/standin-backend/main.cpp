// The stand-in backend as a program: serves one seeded practice on 127.0.0.1 until stopped,
// kept across runs in a data folder when given one. Prints the address it serves on as the
// first line of its output, for scripts.

#include "StandinBackend.h"
#include "StandinServer.h"
#include "StandinStateFile.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <chrono>
#include <cstdio>

using namespace cobblewick;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("cobblewick-standin-backend"));

    QCommandLineParser parser;
    // The help text reuses the same start message printed when serving begins.
    parser.setApplicationDescription(StandinBackend::startMessage());
    parser.addHelpOption();
    // The default "0" lets the system choose a port; listen returns the one actually bound.
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port on 127.0.0.1; 0 (the default) picks a free one."),
                                        QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption delayOption(
        QStringLiteral("processing-delay"),
        QStringLiteral("Seconds from a finished recording to its ready note (default 3)."), QStringLiteral("seconds"),
        QStringLiteral("3"));
    const QCommandLineOption dataOption(
        QStringLiteral("data-dir"),
        QStringLiteral("Folder whose standin-state.json keeps the practice across runs; none: in memory only."),
        QStringLiteral("folder"));
    parser.addOption(portOption);
    parser.addOption(delayOption);
    parser.addOption(dataOption);
    parser.process(app);

    QTextStream err(stderr);
    bool portOk = false;
    // Text that is not an unsigned number, such as "-1", fails here and is rejected below.
    const uint port = parser.value(portOption).toUInt(&portOk);
    bool delayOk = false;
    const double delaySeconds = parser.value(delayOption).toDouble(&delayOk);
    // The negated range test also rejects NaN, because every comparison with NaN is false. Bad
    // arguments exit with 2, and a failed listen exits with 1.
    if (!portOk || port > 65535 || !delayOk || !(delaySeconds >= 0 && delaySeconds <= 3600)) {
        err << "The port must be 0 to 65535 and the processing delay 0 to 3600 seconds.\n";
        return 2;
    }

    StandinBackend::Options options;
    options.processingDelay = std::chrono::duration_cast<Scheduler::Duration>(
        std::chrono::duration<double>(delaySeconds));
    // Without the option, stateFile stays empty, which is what the check below relies on to print
    // nothing about keeping.
    if (parser.isSet(dataOption))
        options.stateFile = StandinStateFile::pathIn(parser.value(dataOption));
    StandinBackend backend(options);
    StandinServer server(backend);
    // A return of 0 means nothing is listening.
    const quint16 bound = server.listen(quint16(port));
    if (bound == 0) {
        err << "Could not listen on 127.0.0.1:" << port << ".\n";
        return 1;
    }
    err << StandinBackend::startMessage() << "\nServing on http://127.0.0.1:" << bound
        << " (COBBLEWICK_API). Stop it with Ctrl+C.\n";
    if (!options.stateFile.isEmpty())
        err << "The practice is kept in " << options.stateFile << "; remove it to start afresh.\n";
    err.flush();
    // Last: whoever reads the address has everything said before it.
    std::printf("http://127.0.0.1:%u\n", unsigned(bound));
    // stdout is usually fully buffered when piped, so the address is flushed at once for a script
    // waiting on it.
    std::fflush(stdout);
    // Serves until the event loop is stopped.
    return app.exec();
}
