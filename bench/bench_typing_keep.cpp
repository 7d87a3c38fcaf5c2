// The longest time a typed character is in memory only (not on disk) while the coach types
// without a pause: 12 s of typing at 10 keys a second, then a pause, through the edit outbox
// with its real writer thread on the real clock, writing to the file system of the current
// folder (run from the build folder, not from a memory-backed /tmp). A thread reads the edits
// file every millisecond and notes when each length of the text first is on disk.
// - before: the screen handed its text over only with its save, 0.7 s after the last
//   keystroke (each keystroke restarted the wait): the outbox's save() after that wait;
// - now: every keystroke is handed over at once (edit(), read when kept), and the outbox
//   keeps within EditOutbox::keepWithin, its floor.
// Beside them, the longest wait of a keystroke until the outbox read it for the writer (now
// only), and the slowest of as many synced writes of the last file as the run made, on the
// same folder right after: what the disk adds to the floor.
#include "app/EditOutbox.h"
#include "app/KeptFile.h"
#include "app/KeptWriter.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

using namespace cobblewick;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kKeystroke = 100ms;
constexpr int kKeystrokes = 120;
// The meeting screen's save delay before every keystroke was held at once.
constexpr auto kOldSaveDelay = 700ms;
const EditOutbox::Key kKey{EditOutbox::Kind::notes, QStringLiteral("n-1")};

// When each length of the kept text was first on disk.
class DiskWatch {
public:
    explicit DiskWatch(QString path)
        : m_path(std::move(path))
        , m_thread([this] { run(); })
    {
    }
    ~DiskWatch()
    {
        m_stop = true;
        m_thread.join();
    }

    // The first time at least `length` characters were on disk; none when never.
    std::optional<Clock::time_point> firstWith(qsizetype length)
    {
        const std::lock_guard lock(m_mutex);
        for (const auto &[at, kept] : m_seen) {
            if (kept >= length)
                return at;
        }
        return std::nullopt;
    }

private:
    void run()
    {
        qsizetype last = -1;
        while (!m_stop) {
            QFile file(m_path);
            if (file.open(QIODevice::ReadOnly)) {
                const QJsonArray edits = QJsonDocument::fromJson(file.readAll()).object().value("edits").toArray();
                const qsizetype length = edits.isEmpty() ? 0 : edits.first()["text"].toString().size();
                if (length != last) {
                    const std::lock_guard lock(m_mutex);
                    m_seen.emplace_back(Clock::now(), length);
                    last = length;
                }
            }
            std::this_thread::sleep_for(1ms);
        }
    }

    const QString m_path;
    std::atomic_bool m_stop = false;
    std::mutex m_mutex;
    std::vector<std::pair<Clock::time_point, qsizetype>> m_seen;
    std::thread m_thread;
};

struct Run {
    double inMemoryMs = 0; // the longest wait of a keystroke for the disk
    double toWriterMs = 0; // the longest wait of a keystroke until read for the writer
    double slowestWriteMs = 0; // of the control writes
};

// The slowest of `count` synced writes of the file's last bytes beside it.
double slowestWrite(const QString &path, int count)
{
    QFile file(path);
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("{}");
    double slowest = 0;
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        if (KeptFile::write(path + QStringLiteral(".control"), bytes))
            qFatal("the control write failed");
        slowest = std::max(slowest, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return slowest;
}

// Types without a pause, then pauses.
Run longestInMemory(bool heldAtOnce)
{
    QTemporaryDir folder(QDir::currentPath() + QStringLiteral("/typing-keep-XXXXXX"));
    KeptWriter writer;
    const std::shared_ptr<Scheduler> scheduler = Scheduler::system();
    // The backend is down: held text stays held, and on disk.
    EditOutbox outbox(
        folder.path(), scheduler, writer,
        [](EditOutbox::Key, EditOutbox::Fields) -> QCoro::Task<EditOutbox::Sent> {
            co_return EditOutbox::Sent{false, false, false, QStringLiteral("down")};
        },
        [](EditOutbox::Key, QString) -> QCoro::Task<EditOutbox::Read> {
            EditOutbox::Read read;
            read.unknown = true;
            co_return read;
        });
    outbox.open(QStringLiteral("u-1"));
    DiskWatch watch(outbox.filePath(QStringLiteral("u-1")));

    QString text = QStringLiteral("notes: ");
    std::vector<std::pair<Clock::time_point, qsizetype>> typed;
    // When the outbox read each length of the text, to hand it to the writer.
    std::vector<std::pair<Clock::time_point, qsizetype>> read;
    ScheduledCall oldSave;
    QObject context;
    QEventLoop loop;
    QTimer keys;
    keys.setTimerType(Qt::PreciseTimer);
    keys.setInterval(kKeystroke);
    QObject::connect(&keys, &QTimer::timeout, &context, [&] {
        text += QLatin1Char('a' + typed.size() % 26);
        typed.emplace_back(Clock::now(), text.size());
        if (heldAtOnce) {
            outbox.edit(
                kKey,
                [&text, &read] {
                    read.emplace_back(Clock::now(), text.size());
                    return std::optional(EditOutbox::Fields{{EditOutbox::textField, text}});
                },
                QStringLiteral("m-1"));
        } else {
            oldSave.cancel();
            oldSave = scheduler->schedule(&context, kOldSaveDelay, [&] {
                outbox.save(kKey, EditOutbox::Fields{{EditOutbox::textField, text}}, QStringLiteral("m-1"));
            });
        }
        if (typed.size() == kKeystrokes) {
            keys.stop();
            QTimer::singleShot(kOldSaveDelay + 1s, &loop, &QEventLoop::quit);
        }
    });
    keys.start();
    loop.exec();
    QCoro::waitFor(writer.idle());
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(20ms);

    Run run;
    for (const auto &[at, length] : typed) {
        const std::optional<Clock::time_point> kept = watch.firstWith(length);
        if (!kept)
            qFatal("a keystroke never reached the disk");
        run.inMemoryMs = std::max(run.inMemoryMs, std::chrono::duration<double, std::milli>(*kept - at).count());
        const auto handed = std::find_if(read.cbegin(), read.cend(), [&](const auto &r) { return r.second >= length; });
        if (handed != read.cend())
            run.toWriterMs =
                std::max(run.toWriterMs, std::chrono::duration<double, std::milli>(handed->first - at).count());
    }
    const int keeps = heldAtOnce ? int(kKeystrokes * kKeystroke / EditOutbox::keepWithin) : 1;
    run.slowestWriteMs = slowestWrite(outbox.filePath(QStringLiteral("u-1")), keeps);
    outbox.close();
    return run;
}

void report(benchmark::State &state, bool heldAtOnce, double floorMs)
{
    Run run;
    for (auto _ : state) {
        run = longestInMemory(heldAtOnce);
        state.SetIterationTime(run.inMemoryMs / 1000);
    }
    state.counters["in_memory_ms"] = run.inMemoryMs;
    state.counters["floor_ms"] = floorMs;
    state.counters["slowest_write_ms"] = run.slowestWriteMs;
    if (heldAtOnce)
        state.counters["to_writer_ms"] = run.toWriterMs;
}

void BM_Before(benchmark::State &state)
{
    // The first keystroke waited for the whole run of typing, the save delay and the write.
    const double typingMs = std::chrono::duration<double, std::milli>((kKeystrokes - 1) * kKeystroke).count();
    report(state, false, typingMs + std::chrono::duration<double, std::milli>(kOldSaveDelay).count());
}

void BM_Now(benchmark::State &state)
{
    report(state, true, std::chrono::duration<double, std::milli>(EditOutbox::keepWithin).count());
}

BENCHMARK(BM_Before)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Now)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    std::printf("%d keystrokes %lld ms apart without a pause; the kept file read every 1 ms\n", kKeystrokes,
                qint64(std::chrono::milliseconds(kKeystroke).count()));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
