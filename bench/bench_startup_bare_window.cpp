// The peer of bench_startup: a bare Qt window of the application's default size, reporting
// its first paint the same way.
#include "shell/FirstPaintReporter.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(960, 680);
    cobblewick::FirstPaintReporter reporter(&window);
    window.show();
    return app.exec();
}
