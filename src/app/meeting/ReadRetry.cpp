/*
 * Schedules retries of a failed read on a backoff that restarts after each success.
 */
#include "meeting/ReadRetry.h"

namespace cobblewick {

const QString ReadRetry::unreachableText =
    QStringLiteral("Cobblewick can't reach the server. What you type is kept and sent once it can.");

void ReadRetry::failed(QObject *context, std::function<void()> retry)
{
    m_failing = true;
    // The earlier retry is cancelled so that only one ever waits.
    m_retry.cancel();
    m_context = context;
    m_again = std::move(retry);
    m_retry = m_scheduler->schedule(context, m_backoff.next(), m_again);
}

void ReadRetry::tryNow()
{
    // tryNow() only brings forward a retry that is already waiting; with none pending, it does
    // nothing.
    if (!m_retry.isPending())
        return;
    m_retry.cancel();
    m_retry = m_scheduler->schedule(m_context, Scheduler::Duration::zero(), m_again);
}

void ReadRetry::succeeded()
{
    m_failing = false;
    m_backoff.reset();
}

} // namespace cobblewick
