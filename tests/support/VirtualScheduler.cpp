/*
 * A scheduler with a virtual clock for tests. schedule queues a call at now plus a delay that is
 * never negative. Calls are keyed by due time and then a sequence number, so calls due at the same
 * time run in the order they were scheduled. advance takes due calls in that order, moves the
 * clock to each one's time, and runs it on its context's thread.
 */
#include "VirtualScheduler.h"

#include <QThread>

namespace cobblewick {

Scheduler::Duration VirtualScheduler::now() const
{
    QMutexLocker lock(&m_mutex);
    return m_now;
}

ScheduledCall VirtualScheduler::schedule(QObject *context, Duration delay, std::function<void()> fn)
{
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    QMutexLocker lock(&m_mutex);
    // A negative delay is clamped to zero, so the call is due now and runs at the next advance,
    // even advance(0).
    const auto due = m_now + std::max(delay, Duration::zero());
    m_queue.emplace(std::pair{due, m_seq++}, Entry{context, cancelled, std::move(fn)});
    return ScheduledCall(cancelled);
}

void VirtualScheduler::advance(Duration d)
{
    QMutexLocker lock(&m_mutex);
    const auto target = m_now + d;
    while (!m_queue.empty() && m_queue.begin()->first.first <= target) {
        auto node = m_queue.extract(m_queue.begin());
        m_now = node.key().first;
        Entry entry = std::move(node.mapped());
        // The lock is released while the call runs, so the call can schedule more; anything it
        // adds that is due by target runs in this same advance.
        lock.unlock();
        if (!entry.cancelled->load() && entry.context) {
            if (entry.context->thread() == QThread::currentThread())
                entry.fn();
            else
                QMetaObject::invokeMethod(entry.context, entry.fn, Qt::BlockingQueuedConnection);
        }
        lock.relock();
    }
    // The clock ends at target even when the last due call came earlier.
    m_now = target;
}

int VirtualScheduler::pendingCount() const
{
    QMutexLocker lock(&m_mutex);
    int n = 0;
    for (const auto &[key, entry] : m_queue)
        n += !entry.cancelled->load() && entry.context;
    return n;
}

} // namespace cobblewick
