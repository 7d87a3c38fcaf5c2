#pragma once

// Shared by the shell's widget tests: finishing the banner's transition at once, and
// reading a window's alert.

#include "shell/ErrorAlert.h"

#include <QAbstractAnimation>
#include <QLabel>
#include <QWidget>

namespace cobblewick::shelltest {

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
