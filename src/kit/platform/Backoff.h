#pragma once

#include "platform/Scheduler.h"

#include <algorithm>
#include <chrono>

namespace cobblewick {

// The waits between tries of something that keeps failing against the backend: the first
// wait, doubled with each failure in a row, up to the last.
class Backoff {
public:
    static constexpr std::chrono::seconds first{2};
    static constexpr std::chrono::seconds last{60};

    // The wait before the next try, after one failure more in a row.
    Scheduler::Duration next()
    {
        m_wait = m_wait == Scheduler::Duration::zero() ? Scheduler::Duration(first)
                                                       : std::min<Scheduler::Duration>(2 * m_wait, last);
        return m_wait;
    }
    // A try succeeded, or there is nothing left to try: the next failure waits the least.
    void reset() { m_wait = Scheduler::Duration::zero(); }

private:
    Scheduler::Duration m_wait{0};
};

} // namespace cobblewick
