#include "app/KeptWriter.h"

namespace cobblewick {

KeptWriter::KeptWriter(bool inlined, QObject *parent)
    : QObject(parent)
    , m_inlined(inlined)
{
    if (!m_inlined)
        m_thread = std::thread([this] { work(); });
}

KeptWriter::~KeptWriter()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void KeptWriter::post(Job job)
{
    if (m_inlined) {
        job();
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
        ++m_open;
    }
    m_wake.notify_one();
}

bool KeptWriter::waitUntilIdle(std::chrono::milliseconds bound)
{
    std::unique_lock lock(m_mutex);
    return m_settled.wait_for(lock, bound, [this] { return m_open == 0; });
}

bool KeptWriter::isIdle() const
{
    std::lock_guard lock(m_mutex);
    return m_open == 0;
}

QCoro::Task<void> KeptWriter::idle()
{
    // Jobs run in turn: one asked for now ends after every earlier one.
    co_await call<bool>([] { return true; });
}

void KeptWriter::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        if (m_jobs.empty())
            return; // stopping, with nothing left to do
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();
        job();
        lock.lock();
        if (--m_open == 0)
            m_settled.notify_all();
    }
}

} // namespace cobblewick
