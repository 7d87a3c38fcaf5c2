#pragma once

#include "platform/Backoff.h"
#include "platform/Scheduler.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QObject;

namespace cobblewick {

// A screen's reads while the backend cannot be reached: the failure is a state the screen
// shows, not a box, and the read is tried again on a backoff until one succeeds. Main thread.
class ReadRetry {
public:
    // The wait before the first retry; each failed retry doubles it, up to the last.
    static constexpr std::chrono::seconds firstRetry = Backoff::first;
    static constexpr std::chrono::seconds lastRetry = Backoff::last;
    // What a screen whose reads fail says.
    static const QString unreachableText;

    explicit ReadRetry(std::shared_ptr<Scheduler> scheduler)
        : m_scheduler(std::move(scheduler))
    {
    }
    ~ReadRetry() { m_retry.cancel(); }

    // A read failed: `retry` runs on context after the wait, which doubles with each failure
    // in a row. A retry already waiting is replaced.
    void failed(QObject *context, std::function<void()> retry);
    // A read succeeded: the screen is no longer failing and the next failure waits the least.
    void succeeded();
    // The backend answered another call: a retry waiting goes now rather than after its wait.
    void tryNow();
    // The screen went away or starts over: no retry runs; the state stays as it is.
    void cancel() { m_retry.cancel(); }
    // The last read failed.
    bool failing() const { return m_failing; }
    bool retryPending() const { return m_retry.isPending(); }

private:
    const std::shared_ptr<Scheduler> m_scheduler;
    ScheduledCall m_retry;
    QObject *m_context = nullptr;
    std::function<void()> m_again;
    Backoff m_backoff;
    bool m_failing = false;
};

} // namespace cobblewick
