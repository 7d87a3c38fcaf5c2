#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace cobblewick {

// For bench_startup: prints "first-paint" once `window` has been painted for the first
// time, then quits the application.
class FirstPaintReporter : public QObject {
public:
    explicit FirstPaintReporter(QWidget *window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // Once this paint is done.
            QTimer::singleShot(0, QCoreApplication::instance(), [] {
                std::printf("first-paint\n");
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return false;
    }
};

} // namespace cobblewick
