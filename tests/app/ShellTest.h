#pragma once

// Shared by the shell's widget tests: the application over the model harness, finishing
// the banner's transition at once, and reading a window's notice.

#include "AppModelHarness.h"
#include "ViewTest.h"
#include "shell/CobblewickApp.h"
#include "shell/ErrorNotice.h"
#include "shell/UpdaterController.h"

#include <QWidget>

#include <functional>

namespace cobblewick::shelltest {

// The application over the harness's model, with no update feed unless a checker is made.
struct ShellApp {
    using MakeChecker = std::function<std::unique_ptr<UpdateChecker>(testing::AppModelHarness &)>;

    testing::AppModelHarness h;
    UpdaterController updater;
    CobblewickApp app;

    // With `windowsOnVirtualTime`, the windows' timing rules run on the harness's clock too.
    explicit ShellApp(const MakeChecker &makeChecker = {}, bool windowsOnVirtualTime = false)
        : updater(makeChecker ? makeChecker(h) : nullptr, h.clock)
        , app(*h.model, updater, windowsOnVirtualTime ? std::shared_ptr<Scheduler>(h.clock) : Scheduler::system())
    {
        // The main window loads these whenever it shows.
        h.on("GET /clients", HttpPeer::Reply::json(200, R"({"clients":[]})"));
        h.on("GET /meetings", HttpPeer::Reply::json(200, R"({"meetings":[]})"));
        h.on("GET /templates", HttpPeer::Reply::json(200, R"({"templates":[]})"));
        h.on("GET /calendar/connections", HttpPeer::Reply::json(200, R"({"connections":[]})"));
    }
    ~ShellApp() { h.drain(); }
};

using viewtest::finishTransitions;

// The notice of the screen the window shows.
inline ErrorNotice *noticeOf(QWidget *window)
{
    return window->findChild<ErrorNotice *>(QStringLiteral("errorNotice"));
}

} // namespace cobblewick::shelltest
