// The kept files are written on a thread of their own, in the order asked, with each
// outcome back on the asking thread; the ways out can wait for them, bounded.

#include "app/KeptWriter.h"
#include "app/TranscriptJournal.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <numeric>
#include <latch>

using namespace cobblewick;
using namespace std::chrono_literals;

namespace {

TranscriptSegmentDTO line(qint64 startMs, const QString &text)
{
    return TranscriptSegmentDTO{QStringLiteral("mic"), QStringLiteral("coach"), startMs, startMs + 500, text, 0.9};
}

QStringList journalTexts(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("(no file)")};
    const auto read = TranscriptJournal::read(file.readAll());
    QStringList texts;
    for (const TranscriptSegmentDTO &l : read ? read->lines : QList<TranscriptSegmentDTO>())
        texts << l.text;
    return texts;
}

} // namespace

class TestKeptWriter : public QObject {
    Q_OBJECT

private slots:
    // Jobs run one after another in the order asked, off the asking thread; each answer
    // comes back on it.
    void jobsRunInOrderOffTheAskingThread()
    {
        KeptWriter writer;
        QList<int> order;
        std::atomic<bool> offThread = true;
        QThread *const asking = QThread::currentThread();
        for (int i = 0; i < 50; ++i) {
            writer.post([&, i] {
                offThread = offThread && QThread::currentThread() != asking;
                order << i;
            });
        }
        auto answer = writer.call<int>([&] { return int(order.size()); });
        QCOMPARE(QCoro::waitFor(std::move(answer)), 50);
        QVERIFY(offThread);
        QList<int> expected(50);
        std::iota(expected.begin(), expected.end(), 0);
        QCOMPARE(order, expected);
        QCoro::waitFor(writer.idle());
        // idle() answers from within a job of its own, which ends just after.
        QVERIFY(writer.waitUntilIdle(10s));
    }

    // An answer comes back through the event loop, never within the call that asked for it,
    // even when the thread, awake with a job just ahead, has ended the job by then: what the
    // asker does next never turns on how fast the thread was.
    void anAnswerComesThroughTheEventLoop()
    {
        KeptWriter writer;
        int atOnce = 0;
        int answered = 0;
        for (int i = 0; i < 1000; ++i) {
            writer.post([] {});
            QCoro::connect(writer.call<int>([] { return 1; }), &writer, [&](int) { ++answered; });
            atOnce += answered > i ? 1 : 0;
            QVERIFY(writer.waitUntilIdle(10s));
            QCoreApplication::processEvents();
            QCOMPARE(answered, i + 1);
        }
        QCOMPARE(atOnce, 0);
    }

    // A way out that cannot wait for the event loop waits for a stalled disk only so long.
    void aBlockingWaitIsBounded()
    {
        KeptWriter writer;
        std::latch stalled(1);
        writer.post([&] { stalled.wait(); });
        QVERIFY(!writer.isIdle());
        QVERIFY(!writer.waitUntilIdle(20ms));
        stalled.count_down();
        QVERIFY(writer.waitUntilIdle(10s));
        QCoro::waitFor(writer.idle());
    }

    // Its end waits for a disk that hangs only so long: the jobs asked for still run, in
    // order, once the disk answers.
    void itsEndIsBounded()
    {
        std::latch stalled(1);
        std::latch after(1);
        {
            KeptWriter writer(false, 20ms);
            writer.post([&] { stalled.wait(); });
            writer.post([&] { after.count_down(); });
        }
        QVERIFY(!after.try_wait());
        stalled.count_down();
        after.wait();
    }

    // The journal keeps through the writer: lines asked for in turn reach the file in turn.
    // A failed write fails the keeps asked for behind it too, and the next keep writes the
    // whole file anew with every line.
    void theJournalWritesInTurn()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("running.journal"));
        KeptWriter writer;
        TranscriptJournal journal(path, UploadSession{QStringLiteral("s"), QStringLiteral("m"), QStringLiteral("n")},
                                  writer);
        QList<TranscriptSegmentDTO> lines{line(0, QStringLiteral("one"))};
        // A folder stands where the file goes.
        QVERIFY(QDir().mkdir(path));
        auto first = journal.keep(lines);
        lines << line(600, QStringLiteral("two"));
        auto second = journal.keep(lines);
        QVERIFY(QCoro::waitFor(std::move(first)).has_value());
        QVERIFY(QCoro::waitFor(std::move(second)).has_value());

        QVERIFY(QDir().rmdir(path));
        lines << line(1200, QStringLiteral("three"));
        auto third = journal.keep(lines);
        lines << line(1800, QStringLiteral("four"));
        auto fourth = journal.keep(lines);
        QCOMPARE(QCoro::waitFor(std::move(third)), std::nullopt);
        QCOMPARE(QCoro::waitFor(std::move(fourth)), std::nullopt);
        QCOMPARE(journalTexts(path), (QStringList{"one", "two", "three", "four"}));
    }
};

QTEST_GUILESS_MAIN(TestKeptWriter)
#include "tst_kept_writer.moc"
