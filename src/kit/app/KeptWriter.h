#pragma once

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>

#include <chrono>
#include <condition_variable>
#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace cobblewick {

// Writes, syncs and reads the kept files on a thread of its own, one job after another in
// the order they were asked for, so that a slow disk never stalls the window. Made and
// used on one thread; the jobs asked for before it goes are finished first, waiting up to
// its end bound: past it, a disk that hangs keeps them on their thread, in order, and the
// process may end meanwhile with what is on disk.
class KeptWriter final : public QObject {
    Q_OBJECT
public:
    using Job = std::function<void()>;

    // How long going waits for the jobs asked for before.
    static constexpr std::chrono::seconds defaultEndBound{1};
    // A write not ended this long after it was asked for counts as not kept: the disk may
    // never end it, and nothing that is to reach the backend waits for it any longer.
    static constexpr std::chrono::seconds keepBound{1};

    // inlined: every job runs at once on the asking thread, for tests that look at the
    // files right after asking.
    explicit KeptWriter(bool inlined = false, std::chrono::milliseconds endBound = defaultEndBound,
                        QObject *parent = nullptr);
    ~KeptWriter() override;

    // Runs job after every job asked for before.
    void post(Job job);
    // post(), with the job's result on this object's thread, through its event loop (inlined:
    // at once).
    template<class T>
    QCoro::Task<T> call(std::function<T()> job);

    // Blocks until every job asked for so far has ended, or bound has passed; true when
    // they have. For the ends that cannot wait for the event loop.
    bool waitUntilIdle(std::chrono::milliseconds bound);
    // Ends once every job asked for before the call has ended.
    QCoro::Task<void> idle();
    bool isIdle() const;
    // How many jobs have ended so far: whoever looks again can tell whether any ran meanwhile,
    // however quickly.
    quint64 jobsEnded() const;

private:
    // Resumes the asker as the watcher tells its future ended, a signal always posted; the
    // watcher goes then.
    struct Ended {
        QFutureWatcherBase *watcher;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> asker) const
        {
            QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher = watcher, asker] {
                watcher->deleteLater();
                asker.resume();
            });
        }
        void await_resume() const noexcept { }
    };

    // Shared with the thread, which may outlive this object.
    struct Queue {
        std::mutex mutex;
        std::condition_variable wake;
        std::condition_variable settled;
        std::deque<Job> jobs;
        // Jobs asked for and not ended: queued and the one running.
        int open = 0;
        quint64 ended = 0;
        bool stopping = false;
    };
    static void work(const std::shared_ptr<Queue> &queue);

    const bool m_inlined;
    const std::chrono::milliseconds m_endBound;
    const std::shared_ptr<Queue> m_queue = std::make_shared<Queue>();
    std::thread m_thread;
};

template<class T>
QCoro::Task<T> KeptWriter::call(std::function<T()> job)
{
    if (m_inlined)
        co_return job();
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    // Watched before it is asked for, the job's end comes through the event loop even when
    // the thread has ended it by the time the asker waits: what runs next never turns on how
    // fast the thread was.
    auto *watcher = new QFutureWatcher<T>();
    watcher->setFuture(future);
    post([promise, job = std::move(job)] {
        promise->addResult(job());
        promise->finish();
    });
    co_await Ended{watcher};
    co_return future.result();
}

} // namespace cobblewick
