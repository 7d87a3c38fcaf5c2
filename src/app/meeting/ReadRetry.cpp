#include "meeting/ReadRetry.h"

#include <algorithm>

namespace cobblewick {

const QString ReadRetry::unreachableText =
    QStringLiteral("Cobblewick can't reach the server. What you type is kept and sent once it can.");

void ReadRetry::failed(QObject *context, std::function<void()> retry)
{
    m_failing = true;
    m_retry.cancel();
    m_delay = m_delay == Scheduler::Duration::zero() ? Scheduler::Duration(firstRetry)
                                                     : std::min<Scheduler::Duration>(2 * m_delay, lastRetry);
    m_retry = m_scheduler->schedule(context, m_delay, std::move(retry));
}

void ReadRetry::succeeded()
{
    m_failing = false;
    m_delay = Scheduler::Duration::zero();
}

} // namespace cobblewick
