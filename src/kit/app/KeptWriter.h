#pragma once

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QObject>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace cobblewick {

// Writes, syncs and reads the kept files on a thread of its own, one job after another in
// the order they were asked for, so that a slow disk never stalls the window. Made and
// used on one thread; the jobs asked for before it goes are finished first.
class KeptWriter final : public QObject {
    Q_OBJECT
public:
    using Job = std::function<void()>;

    // inlined: every job runs at once on the asking thread, for tests that look at the
    // files right after asking.
    explicit KeptWriter(bool inlined = false, QObject *parent = nullptr);
    ~KeptWriter() override;

    // Runs job after every job asked for before.
    void post(Job job);
    // post(), with the job's result on this object's thread.
    template<class T>
    QCoro::Task<T> call(std::function<T()> job);

    // Blocks until every job asked for so far has ended, or bound has passed; true when
    // they have. For the ends that cannot wait for the event loop.
    bool waitUntilIdle(std::chrono::milliseconds bound);
    // Ends once every job asked for before the call has ended.
    QCoro::Task<void> idle();
    bool isIdle() const;

private:
    void work();

    const bool m_inlined;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_settled;
    std::deque<Job> m_jobs;
    // Jobs asked for and not ended: queued and the one running.
    int m_open = 0;
    bool m_stopping = false;
    std::thread m_thread;
};

template<class T>
QCoro::Task<T> KeptWriter::call(std::function<T()> job)
{
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    post([promise, job = std::move(job)] {
        promise->addResult(job());
        promise->finish();
    });
    co_return co_await future;
}

} // namespace cobblewick
