#include "app/KeptWriter.h"

namespace cobblewick {

KeptWriter::KeptWriter(bool inlined, std::chrono::milliseconds endBound, QObject *parent)
    : QObject(parent)
    , m_inlined(inlined)
    , m_endBound(endBound)
{
    if (!m_inlined)
        m_thread = std::thread([queue = m_queue] { work(queue); });
}

KeptWriter::~KeptWriter()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->stopping = true;
    }
    m_queue->wake.notify_one();
    // A write stuck on the disk must not hold the process's end: the thread finishes the
    // queue by itself, or goes with the process.
    if (waitUntilIdle(m_endBound))
        m_thread.join();
    else
        m_thread.detach();
}

void KeptWriter::post(Job job)
{
    if (m_inlined) {
        job();
        return;
    }
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->jobs.push_back(std::move(job));
        ++m_queue->open;
    }
    m_queue->wake.notify_one();
}

bool KeptWriter::waitUntilIdle(std::chrono::milliseconds bound)
{
    std::unique_lock lock(m_queue->mutex);
    return m_queue->settled.wait_for(lock, bound, [this] { return m_queue->open == 0; });
}

bool KeptWriter::isIdle() const
{
    std::lock_guard lock(m_queue->mutex);
    return m_queue->open == 0;
}

quint64 KeptWriter::jobsEnded() const
{
    std::lock_guard lock(m_queue->mutex);
    return m_queue->ended;
}

QCoro::Task<void> KeptWriter::idle()
{
    // Jobs run in turn: one asked for now ends after every earlier one.
    co_await call<bool>([] { return true; });
}

void KeptWriter::work(const std::shared_ptr<Queue> &queue)
{
    std::unique_lock lock(queue->mutex);
    for (;;) {
        queue->wake.wait(lock, [&] { return queue->stopping || !queue->jobs.empty(); });
        if (queue->jobs.empty())
            return; // stopping, with nothing left to do
        Job job = std::move(queue->jobs.front());
        queue->jobs.pop_front();
        lock.unlock();
        job();
        job = nullptr; // what it holds goes before it counts as ended
        lock.lock();
        ++queue->ended;
        if (--queue->open == 0)
            queue->settled.notify_all();
    }
}

} // namespace cobblewick
