#include "api/GoogleAuth.h"
#include "model/InfoList.h"
#include "platform/SingleInstance.h"
#include "shell/CobblewickApp.h"
#include "shell/FirstPaintReporter.h"
#include "shell/WindowShell.h"
#include "style/AppStyle.h"

#include <QApplication>
#include <QIcon>

using namespace cobblewick;

namespace {

constexpr QLatin1StringView kQuitAfterFirstPaint{"--quit-after-first-paint"};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Cobblewick"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("cobblewick.app"));
    QCoreApplication::setApplicationName(QStringLiteral("Cobblewick"));
    QCoreApplication::setApplicationVersion(InfoList::value(QLatin1String("CFBundleShortVersionString")).toString());
    QGuiApplication::setDesktopFileName(QStringLiteral("app.cobblewick"));

    QStringList arguments = app.arguments().mid(1);
    const bool reportFirstPaint = arguments.removeAll(QString(kQuitAfterFirstPaint)) > 0;

    // Before any window: a later start hands its sign-in redirect (or its wish to be seen)
    // to the running instance and ends.
    const std::unique_ptr<SingleInstance> instance =
        SingleInstance::forwardOrBecome(SingleInstance::defaultSocketPath(), arguments);
    if (!instance)
        return 0;

    AppStyle::install();
    QApplication::setWindowIcon(
        QIcon::fromTheme(QStringLiteral("app.cobblewick"), QIcon(QStringLiteral(":/cobblewick/app.cobblewick.svg"))));

    CobblewickApp cobblewick;
    GoogleAuth &google = GoogleAuth::shared();
    cobblewick.listen(*instance, google.browser());
    WindowShell *window = cobblewick.newWindow();
    std::unique_ptr<FirstPaintReporter> reporter;
    if (reportFirstPaint)
        reporter = std::make_unique<FirstPaintReporter>(window);
    return app.exec();
}
