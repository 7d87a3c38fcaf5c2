/*
 * Provides the process-wide real-time Scheduler. now() reads a monotonic clock started at
 * construction, and schedule() runs a function once, on the context object's thread, after the
 * delay, unless the returned ScheduledCall's shared flag was set first.
 */
#include "platform/Scheduler.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

namespace cobblewick {
namespace {

class SystemScheduler final : public Scheduler {
public:
    SystemScheduler() { m_clock.start(); }

    Duration now() const override { return Duration(m_clock.nsecsElapsed()); }

    ScheduledCall schedule(QObject *context, Duration delay, std::function<void()> fn) override
    {
        auto cancelled = std::make_shared<std::atomic_bool>(false);
        // A negative delay runs as soon as possible, and rounding up keeps a call from firing
        // before it is due: a delay of 1.2 ms waits 2 ms.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(std::max(delay, Duration::zero()));
        // The timer must be created on the context's thread; a queued call gets it there.
        QMetaObject::invokeMethod(context, [context, ms, cancelled, fn = std::move(fn)]() mutable {
            QTimer::singleShot(ms, Qt::PreciseTimer, context, [cancelled, fn = std::move(fn)] {
                if (!cancelled->load())
                    fn();
            });
        }, Qt::AutoConnection);
        return ScheduledCall(cancelled);
    }

private:
    QElapsedTimer m_clock;
};

} // namespace

std::shared_ptr<Scheduler> Scheduler::system()
{
    // One instance is made on first use and shared by every caller.
    static const auto instance = std::make_shared<SystemScheduler>();
    return instance;
}

} // namespace cobblewick
