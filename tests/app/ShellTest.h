#pragma once

// Shared by the shell's widget tests: the application over the model harness, finishing
// the banner's transition at once, and reading a window's alert.

#include "AppModelHarness.h"
#include "shell/CobblewickApp.h"
#include "shell/ErrorAlert.h"
#include "shell/UpdaterController.h"

#include <QAbstractAnimation>
#include <QLabel>
#include <QWidget>

#include <functional>

namespace cobblewick::shelltest {

// The application over the harness's model, with no update feed unless a checker is made.
struct ShellApp {
    using MakeChecker = std::function<std::unique_ptr<UpdateChecker>(testing::AppModelHarness &)>;

    testing::AppModelHarness h;
    UpdaterController updater;
    CobblewickApp app;

    explicit ShellApp(const MakeChecker &makeChecker = {})
        : updater(makeChecker ? makeChecker(h) : nullptr, h.clock), app(*h.model, updater)
    {
    }
};

// Lands every running transition under `root`, as if its time had passed.
inline void finishTransitions(QWidget *root)
{
    for (QAbstractAnimation *animation : root->findChildren<QAbstractAnimation *>()) {
        if (animation->state() == QAbstractAnimation::Running && animation->totalDuration() > 0)
            animation->setCurrentTime(animation->totalDuration());
    }
}

inline ErrorAlert *alertOf(QWidget *window)
{
    return window->findChild<ErrorAlert *>(QStringLiteral("errorAlert"));
}

inline QLabel *alertMessage(QWidget *window)
{
    return alertOf(window)->messageLabel();
}

} // namespace cobblewick::shelltest
