#include "api/GoogleAuth.h"
#include "app/AppModel.h"
#include "model/InfoList.h"
#include "platform/ExitSignals.h"
#include "platform/SingleInstance.h"
#include "shell/CobblewickApp.h"
#ifdef COBBLEWICK_DEV_SIGN_IN
#include "shell/DevSignIn.h"
#endif
#include "shell/FirstPaintReporter.h"
#include "shell/WindowShell.h"
#include "style/AppStyle.h"

#include <QApplication>
#include <QIcon>
#include <QSessionManager>

#include <cstdio>
#include <cstdlib>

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
#ifdef COBBLEWICK_DEV_SIGN_IN
    const bool devSignIn = DevSignIn::take(arguments);
#else
    const bool devSignIn = false;
#endif
    // What is left are sign-in redirects; an option this build does not know (such as the
    // development sign-in of a release build) is refused rather than passed on.
    for (const QString &argument : std::as_const(arguments)) {
        if (argument.startsWith(QLatin1Char('-'))) {
            std::fprintf(stderr, "cobblewick: unknown option %s\n", qPrintable(argument));
            return 2;
        }
    }

    // Before this start can be reached as the instance: from then on the desktop's ending of
    // it is handled.
    ExitSignals exitSignals;

    // Before any window: a later start hands its sign-in redirect (or its wish to be seen)
    // to the running instance and ends.
    const std::unique_ptr<SingleInstance> instance =
        SingleInstance::forwardOrBecome(SingleInstance::defaultSocketPath(), arguments);
    if (!instance) {
        // Said in the terminal that started it, which would otherwise see it end silently.
        std::printf("%s\n",
                    arguments.isEmpty() ? "Cobblewick is already running; its window was brought to the front."
                                        : "Cobblewick is already running; the link was handed to it.");
        return 0;
    }

    AppStyle::install();
    QApplication::setWindowIcon(
        QIcon::fromTheme(QStringLiteral("app.cobblewick"), QIcon(QStringLiteral(":/cobblewick/app.cobblewick.svg"))));

    CobblewickApp cobblewick;
#ifdef COBBLEWICK_DEV_SIGN_IN
    DevSignIn::offer(cobblewick);
#endif
    GoogleAuth &google = GoogleAuth::shared();
    cobblewick.listen(*instance, google.browser());
    QObject::connect(&cobblewick, &CobblewickApp::exitRequested, &app, [](int code, bool now) {
        if (!now) {
            QCoreApplication::exit(code);
            return;
        }
        std::fflush(nullptr);
        std::_Exit(code);
    });
    QObject::connect(&exitSignals, &ExitSignals::received, &cobblewick, &CobblewickApp::endForDesktop);
    QObject::connect(&exitSignals, &ExitSignals::repeated, &cobblewick, &CobblewickApp::hurryForDesktop);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &cobblewick,
                     [&cobblewick](QSessionManager &) { cobblewick.commitForSessionEnd(); });
    WindowShell *window = cobblewick.newWindow();
    std::unique_ptr<FirstPaintReporter> reporter;
    if (reportFirstPaint && devSignIn) {
        // Signed in and the lists loaded: what the home page shows.
        AppModel &model = cobblewick.model();
        reporter = std::make_unique<FirstPaintReporter>(window, [&model] { return model.isAuthenticated() && !model.busy(); });
        QObject::connect(&model, &AppModel::busyChanged, window, [window] { window->update(); });
    } else if (reportFirstPaint) {
        reporter = std::make_unique<FirstPaintReporter>(window);
    }
#ifdef COBBLEWICK_DEV_SIGN_IN
    if (devSignIn)
        DevSignIn::start(cobblewick.model());
#endif
    return app.exec();
}
