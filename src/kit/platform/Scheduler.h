#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

class QObject;

namespace cobblewick {

// Handle of one scheduled call. Cancelling is idempotent and safe from any thread.
class ScheduledCall {
public:
    ScheduledCall() = default;
    explicit ScheduledCall(std::shared_ptr<std::atomic_bool> cancelled) : m_cancelled(std::move(cancelled)) {}
    void cancel() const { if (m_cancelled) m_cancelled->store(true); }
    bool isPending() const { return m_cancelled && !m_cancelled->load(); }

private:
    std::shared_ptr<std::atomic_bool> m_cancelled;
};

// The clock and delayed calls every behaviour-relevant timer goes through, so tests can
// drive timing on virtual time. Durations are nanoseconds on a monotonic clock.
class Scheduler {
public:
    using Duration = std::chrono::nanoseconds;

    virtual ~Scheduler() = default;

    // Monotonic time since an arbitrary origin.
    virtual Duration now() const = 0;

    // Runs fn once, after delay, on the thread of context. Nothing runs if the call is
    // cancelled first or context is destroyed first.
    virtual ScheduledCall schedule(QObject *context, Duration delay, std::function<void()> fn) = 0;

    // The real clock, backed by precise Qt timers.
    static std::shared_ptr<Scheduler> system();
};

} // namespace cobblewick
