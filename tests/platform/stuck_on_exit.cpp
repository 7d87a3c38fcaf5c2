// Stands in for the application stuck on its way out: it handles the exit signals, and on the
// first one its event loop stops for good in a slow read, echoing each line it is given.
#include "platform/ExitSignals.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    cobblewick::ExitSignals exitSignals;
    QObject::connect(&exitSignals, &cobblewick::ExitSignals::received, [] {
        std::puts("stuck");
        std::fflush(stdout);
        char line[256];
        while (std::fgets(line, sizeof line, stdin)) {
            std::fputs(line, stdout);
            std::fflush(stdout);
        }
    });
    std::puts("ready");
    std::fflush(stdout);
    return app.exec();
}
