/*
 * Tests the scheduler that Scheduler::system() returns, using Qt's real event loops. The QTRY_
 * macros spin the test thread's loop until the scheduled lambdas set the flags they check. The
 * threaded test relies on the worker QThread's own loop to run the calls queued on its context.
 */
#include "platform/Scheduler.h"

#include <QMutex>
#include <QTest>
#include <QThread>

#include <atomic>

using namespace cobblewick;
using namespace std::chrono_literals;

// The real scheduler: calls run on their context's thread, in due order, and never after
// being cancelled or after their context is gone. A later call on the same context is the
// witness that an earlier, suppressed one had its chance to run.
class SchedulerTest : public QObject {
    Q_OBJECT

private slots:
    void runsOnTheContextsThreadInDueOrder()
    {
        QThread worker;
        worker.start();
        QObject context;
        context.moveToThread(&worker);

        // The worker thread writes ranOn while QTRY_VERIFY reads it on the test thread, so it is
        // atomic; order is guarded by the mutex for the same reason.
        std::atomic<QThread *> ranOn{nullptr};
        QList<int> order;
        QMutex mutex;
        const auto record = [&](int n) { QMutexLocker lock(&mutex); order << n; };
        auto scheduler = Scheduler::system();
        // This call is scheduled first but is due later (20ms against 1ms), so the expected order
        // {1, 2} shows that due time, not scheduling order, decides; it is also the last call to
        // run.
        scheduler->schedule(&context, 20ms, [&] { record(2); ranOn = QThread::currentThread(); });
        scheduler->schedule(&context, 1ms, [&] { record(1); });

        // Waiting on ranOn alone is enough, because the call that sets it runs after the other
        // one.
        QTRY_VERIFY(ranOn.load() != nullptr);
        QCOMPARE(ranOn.load(), &worker);
        QCOMPARE(order, (QList<int>{1, 2}));
        // The worker's loop is stopped and joined before the QThread goes out of scope.
        worker.quit();
        worker.wait();
    }

    void cancelledCallNeverRuns()
    {
        QObject context;
        auto scheduler = Scheduler::system();
        bool cancelledRan = false;
        bool witnessRan = false;
        const ScheduledCall call = scheduler->schedule(&context, 1ms, [&] { cancelledRan = true; });
        QVERIFY(call.isPending());
        call.cancel();
        QVERIFY(!call.isPending());
        scheduler->schedule(&context, 10ms, [&] { witnessRan = true; });

        QTRY_VERIFY(witnessRan);
        QVERIFY(!cancelledRan);
    }

    void callOfADestroyedContextNeverRuns()
    {
        QObject witness;
        auto scheduler = Scheduler::system();
        bool orphanRan = false;
        bool witnessRan = false;
        {
            QObject context;
            // The context is destroyed at the closing brace, well before the 1ms delay can elapse.
            scheduler->schedule(&context, 1ms, [&] { orphanRan = true; });
        }
        scheduler->schedule(&witness, 10ms, [&] { witnessRan = true; });

        QTRY_VERIFY(witnessRan);
        QVERIFY(!orphanRan);
    }

    void clockIsMonotonic()
    {
        auto scheduler = Scheduler::system();
        const auto a = scheduler->now();
        const auto b = scheduler->now();
        // Two back-to-back readings may be equal, so the check is >= rather than >.
        QVERIFY(b >= a);
    }
};

QTEST_GUILESS_MAIN(SchedulerTest)
#include "tst_scheduler.moc"
