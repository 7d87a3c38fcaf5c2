#pragma once

#include "platform/Scheduler.h"

#include <coroutine>

class QObject;

namespace cobblewick {

// co_await SchedulerPause{scheduler, context, delay}: resumes the coroutine from the
// scheduler's call, on context's thread, once delay has passed. The awaiting coroutine
// must keep context alive; a scheduler that goes first never resumes it.
struct SchedulerPause {
    Scheduler &scheduler;
    QObject *context;
    Scheduler::Duration delay;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) const
    {
        scheduler.schedule(context, delay, [waiting] { waiting.resume(); });
    }
    void await_resume() const noexcept {}
};

} // namespace cobblewick
