// Stands in for a second start of the application: forwards its URL arguments to the
// running instance at argv[1]. Exits 0 when they were handed over, 2 when it would have
// become the instance itself.
#include "platform/SingleInstance.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2)
        return 1;
    const auto instance = cobblewick::SingleInstance::forwardOrBecome(args.at(1), args.mid(2));
    return instance ? 2 : 0;
}
