#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <functional>

namespace cobblewick {

// For the start-up benchmarks: prints "first-paint" once `window` has been painted for the
// first time while `ready` holds (always, when not given), then quits the application. Whoever
// makes `ready` true must repaint the window then.
class FirstPaintReporter : public QObject {
public:
    explicit FirstPaintReporter(QWidget *window, std::function<bool()> ready = {}) : m_ready(std::move(ready))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && (!m_ready || m_ready())) {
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

private:
    std::function<bool()> m_ready;
};

} // namespace cobblewick
