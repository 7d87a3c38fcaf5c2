#pragma once

#include "platform/Scheduler.h"

#include <QMutex>
#include <QPointer>

#include <map>

namespace cobblewick {

// A scheduler on virtual time: nothing runs until the test advances the clock.
// Due calls run in time order (then in the order they were scheduled) on the thread
// that advances, or blocking-queued onto their context's thread if that is another one.
class VirtualScheduler final : public Scheduler {
public:
    Duration now() const override;
    ScheduledCall schedule(QObject *context, Duration delay, std::function<void()> fn) override;

    // Moves the clock forward by d, running every call that falls due on the way.
    void advance(Duration d);
    // Runs every call due at the current time (including ones they schedule for now).
    void runDue() { advance(Duration::zero()); }
    // Number of calls still waiting and not cancelled.
    int pendingCount() const;

private:
    struct Entry {
        QPointer<QObject> context;
        std::shared_ptr<std::atomic_bool> cancelled;
        std::function<void()> fn;
    };
    mutable QMutex m_mutex;
    Duration m_now{0};
    quint64 m_seq = 0;
    std::map<std::pair<Duration, quint64>, Entry> m_queue;
};

} // namespace cobblewick
