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
//
// Then what keeping costs while the coach types 9 characters a second into a note of 2 kB,
// 200 kB and 1 MB held in the meeting screen's note editor (not shown), pausing every few
// seconds, the screen's save going in the pauses and the backend answering it after a
// network's delay as the real one does (the read before it gives what the last save stored),
// or failing: the bytes the process writes a minute, and the window's worst and 99th-percentile stall (a
// ping timer on this thread), beside a control of the same note with no typing;
// - before: the whole-file keep, reproduced as the peer: every held text, its base and the
//   texts sent whose effect is unknown encoded as JSON on this thread at each keep, the file
//   replaced whole by the writer;
// - now: the outbox's append-only record, what changed found on the writer's thread; a text
//   the backend confirmed stays in the record as what the next keystrokes are a change of.
//   (Before that, each confirmed save emptied the file and the next keystroke wrote the note
//   anew: 2.56 MB a minute at 1 MB, 0.53 MB at 200 kB with the backend up.)
// Beside them, the time on this thread per keep (median and worst) and of reading the note's
// text from the editor alone.
#include "app/EditJournal.h"
#include "app/EditOutbox.h"
#include "app/KeptFile.h"
#include "app/KeptWriter.h"
#include "meeting/PlainNoteTextEditor.h"
#include "model/JsonCoding.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QApplication>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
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
                std::optional<qsizetype> length;
                try {
                    const EditJournal::Entries edits = EditJournal::read(file.readAll());
                    length = edits.isEmpty() ? 0 : edits.first().text.size();
                } catch (const DecodingError &) {
                }
                if (length && *length != last) {
                    const std::lock_guard lock(m_mutex);
                    m_seen.emplace_back(Clock::now(), *length);
                    last = *length;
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

// --- What keeping writes and stalls while the coach types ---------------------------------

// Two runs of typing, each followed by a pause in which the screen's save goes and the
// backend confirms the text typed so far.
constexpr auto kBurst = 10s;
constexpr auto kPause = 2s;
constexpr auto kTypingRun = 2 * (kBurst + kPause);
constexpr auto kCharacter = std::chrono::microseconds(1'000'000 / 9);
// The note screen's save goes this long after the last keystroke.
constexpr auto kSaveDebounce = 700ms;
constexpr auto kReply = 150ms;
constexpr auto kPing = 5ms;

// What this process has handed to write() so far (the kernel's wchar).
qint64 bytesWritten()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        qFatal("/proc/self/io does not read");
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("wchar: "))
            return line.mid(7).toLongLong();
    }
    qFatal("/proc/self/io has no wchar");
}

// The system's scheduler, timing on this thread each keep the outbox asks for (the calls due
// keepWithin after they were asked for).
class TimedKeeps final : public Scheduler {
public:
    Duration now() const override { return m_system->now(); }
    ScheduledCall schedule(QObject *context, Duration delay, std::function<void()> fn) override
    {
        if (delay != EditOutbox::keepWithin)
            return m_system->schedule(context, delay, std::move(fn));
        return m_system->schedule(context, delay, [this, fn = std::move(fn)] {
            QElapsedTimer took;
            took.start();
            fn();
            keeps.append(took.nsecsElapsed() / 1e6);
        });
    }

    QList<double> keeps;

private:
    const std::shared_ptr<Scheduler> m_system = Scheduler::system();
};

// The file of the whole-file keep.
struct OldKeptEdit {
    QString kind;
    QString id;
    QString owner;
    QString field;
    QString text;
    std::optional<QString> base;
    std::optional<QList<QString>> tried;

    static constexpr auto jsonFields()
    {
        using R = OldKeptEdit;
        return std::tuple(json::field("kind", &R::kind), json::field("id", &R::id), json::field("owner", &R::owner),
                          json::field("field", &R::field), json::field("text", &R::text), json::field("base", &R::base),
                          json::field("tried", &R::tried));
    }
};

struct OldKeptEdits {
    QList<OldKeptEdit> edits;

    static constexpr auto jsonFields() { return std::tuple(json::field("edits", &OldKeptEdits::edits)); }
};

enum class Keeping { none, wholeFile, record };

struct Typed {
    double bytesPerMinute = 0;
    int keeps = 0;
    double keepMedianMs = 0; // on this thread, per keep
    double keepWorstMs = 0;
    double readMedianMs = 0; // the note's text out of the editor
    double readWorstMs = 0;
    double stallWorstMs = 0; // the ping's worst lateness
    double stallP99Ms = 0;
};

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

Typed typing(qsizetype size, bool backendUp, Keeping keeping)
{
    const QTemporaryDir folder(QDir::currentPath() + QStringLiteral("/typing-bytes-XXXXXX"));
    KeptWriter writer;
    const auto scheduler = std::make_shared<TimedKeeps>();
    QString note;
    for (int line = 1; note.size() < size; ++line)
        note += QStringLiteral("Line %1 of the coach's notes: goals, obstacles, next steps.\n").arg(line);
    // The backend answers after a network's delay, as the real one: a read gives what the
    // last save stored, and a save stores; or both fail.
    auto stored = std::make_shared<EditOutbox::Fields>(EditOutbox::Fields{{EditOutbox::textField, note}});
    EditOutbox outbox(
        folder.path(), scheduler, writer,
        [backendUp, stored](EditOutbox::Key, EditOutbox::Fields fields) -> QCoro::Task<EditOutbox::Sent> {
            co_await QCoro::sleepFor(kReply);
            if (!backendUp)
                co_return EditOutbox::Sent{false, false, false, QStringLiteral("down")};
            stored->insert(fields);
            co_return EditOutbox::Sent{true, false, false, std::nullopt};
        },
        [backendUp, stored](EditOutbox::Key, QString) -> QCoro::Task<EditOutbox::Read> {
            co_await QCoro::sleepFor(kReply);
            EditOutbox::Read read;
            if (backendUp)
                read.fields = *stored;
            else
                read.failed.failure = QStringLiteral("down");
            co_return read;
        });
    // The whole-file keep holds its text in memory only: the peer writes it.
    outbox.open(QStringLiteral("u-1"),
                keeping == Keeping::wholeFile ? std::optional(QStringLiteral("peer")) : std::nullopt);
    PlainNoteTextEditor editor({});
    editor.setText(note);
    outbox.seen(kKey, EditOutbox::Fields{{EditOutbox::textField, note}});

    // The peer's held state: the text each save replaced, and the first sent while down.
    QString oldBase = note;
    QList<QString> oldTried;
    QList<double> oldKeeps;
    const QString oldPath = outbox.filePath(QStringLiteral("u-1"));
    QList<double> reads;
    const auto read = [&] {
        QElapsedTimer took;
        took.start();
        QString text = editor.text();
        reads.append(took.nsecsElapsed() / 1e6);
        return text;
    };
    ScheduledCall oldKeep;

    QList<double> late;
    QElapsedTimer sincePing;
    QTimer ping;
    ping.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ping, &QTimer::timeout, [&] {
        late.append(sincePing.nsecsElapsed() / 1e6 - std::chrono::duration<double, std::milli>(kPing).count());
        sincePing.restart();
    });

    QObject context;
    QTextCursor cursor(editor.document());
    cursor.setPosition(int(editor.document()->characterCount() * 2 / 3));
    int typed = 0;
    QTimer keys;
    keys.setTimerType(Qt::PreciseTimer);
    const auto keystroke = [&] {
        cursor.insertText(QString(QLatin1Char('a' + typed++ % 26)));
        outbox.edit(
            kKey,
            [&] {
                return std::optional(EditOutbox::Fields{{EditOutbox::textField, read()}});
            },
            QStringLiteral("m-1"));
        if (keeping != Keeping::wholeFile || oldKeep.isPending())
            return;
        // Right after the outbox's own keep, which reads the text and is timed apart.
        oldKeep = scheduler->schedule(&context, Scheduler::Duration(EditOutbox::keepWithin) + 1ns, [&] {
            oldKeep.cancel();
            QElapsedTimer took;
            took.start();
            // What the old keep encoded: everything held.
            const std::optional<QString> text = outbox.held(kKey, EditOutbox::textField);
            const QByteArray bytes = encodeJson(OldKeptEdits{{OldKeptEdit{
                QStringLiteral("notes"), kKey.id, QStringLiteral("m-1"), EditOutbox::textField,
                text.value_or(QString()), oldBase, oldTried.isEmpty() ? std::nullopt : std::optional(oldTried)}}});
            writer.post([oldPath, bytes] { KeptFile::write(oldPath, bytes); });
            oldKeeps.append(took.nsecsElapsed() / 1e6);
        });
    };
    QTimer saves;
    saves.setSingleShot(true);
    saves.setInterval(kSaveDebounce);
    QElapsedTimer typing;
    QObject::connect(&keys, &QTimer::timeout, &context, [&] {
        if (std::chrono::milliseconds(typing.elapsed()) % (kBurst + kPause) >= kBurst)
            return;
        keystroke();
        saves.start();
    });
    QObject::connect(&saves, &QTimer::timeout, &context, [&] {
        const QString text = read();
        QCoro::connect(outbox.save(kKey, EditOutbox::Fields{{EditOutbox::textField, text}}, QStringLiteral("m-1")),
                       &context, [&, text](const EditOutbox::Sent &sent) {
                           if (sent.stored)
                               oldBase = text;
                           else if (oldTried.isEmpty())
                               oldTried << text;
                       });
    });
    QEventLoop loop;
    // The note's first keep writes it whole, as each later one did before: counted apart.
    if (keeping != Keeping::none) {
        keystroke();
        QTimer::singleShot(2 * EditOutbox::keepWithin, &loop, &QEventLoop::quit);
        loop.exec();
        QCoro::waitFor(writer.idle());
        scheduler->keeps.clear();
        oldKeeps.clear();
        reads.clear();
    }
    QTimer::singleShot(kTypingRun, &loop, &QEventLoop::quit);

    const qint64 before = bytesWritten();
    sincePing.start();
    ping.start(kPing);
    typing.start();
    if (keeping != Keeping::none)
        keys.start(std::chrono::duration_cast<std::chrono::milliseconds>(kCharacter));
    loop.exec();
    keys.stop();
    saves.stop();
    ping.stop();
    QCoro::waitFor(writer.idle());
    const qint64 written = bytesWritten() - before;
    // The sends under way end (for nothing) before the outbox goes.
    outbox.close();
    QTimer::singleShot(3 * kReply, &loop, &QEventLoop::quit);
    loop.exec();
    QCoro::waitFor(writer.idle());

    const auto worst = [](const QList<double> &values) {
        return values.isEmpty() ? 0 : *std::max_element(values.cbegin(), values.cend());
    };
    Typed figures;
    figures.bytesPerMinute = double(written) * (60s / std::chrono::duration<double>(kTypingRun));
    figures.keeps = int(scheduler->keeps.size());
    // Before, the outbox's keep read the text and the peer's encoded it: the two added.
    figures.keepMedianMs = median(scheduler->keeps) + median(oldKeeps);
    figures.keepWorstMs = worst(scheduler->keeps) + worst(oldKeeps);
    figures.readMedianMs = median(reads);
    figures.readWorstMs = worst(reads);
    std::sort(late.begin(), late.end());
    figures.stallWorstMs = late.isEmpty() ? 0 : late.last();
    figures.stallP99Ms = late.isEmpty() ? 0 : late.at(late.size() * 99 / 100);
    return figures;
}

void printTyping()
{
    std::printf("\n%lld s of typing, 9 characters a second two thirds into the note with a %lld s pause every %lld s, "
                "the screen's save %lld ms after the last keystroke, the backend answering after %lld ms; the writer "
                "on this folder's disk\n",
                qint64(std::chrono::seconds(kTypingRun).count()), qint64(std::chrono::seconds(kPause).count()),
                qint64(std::chrono::seconds(kBurst + kPause).count()),
                qint64(std::chrono::milliseconds(kSaveDebounce).count()),
                qint64(std::chrono::milliseconds(kReply).count()));
    std::printf("  note     backend  keeping            written/min  keeps  per keep here (median / worst)  "
                "text read (median / worst)  stall (worst / 99%%)\n");
    for (const qsizetype size : {qsizetype(2'000), qsizetype(200'000), qsizetype(1'000'000)}) {
        const Typed control = typing(size, true, Keeping::none);
        std::printf("  %7.0f kB  -      none (control)     %8.2f MB  %5d  %31s  %26s  %7.1f ms / %5.1f ms\n",
                    size / 1000.0, control.bytesPerMinute / 1e6, 0, "-", "-", control.stallWorstMs, control.stallP99Ms);
        for (const bool up : {false, true}) {
            for (const auto &[keeping, name] : {std::pair{Keeping::wholeFile, "whole file (before)"},
                                                std::pair{Keeping::record, "record (now)       "}}) {
                const Typed f = typing(size, up, keeping);
                std::printf("  %7.0f kB  %-5s  %s %8.2f MB  %5d  %11.2f ms / %9.2f ms  %8.2f ms / %8.2f ms  "
                            "%7.1f ms / %5.1f ms\n",
                            size / 1000.0, up ? "up" : "down", name, f.bytesPerMinute / 1e6, f.keeps, f.keepMedianMs,
                            f.keepWorstMs, f.readMedianMs, f.readWorstMs, f.stallWorstMs, f.stallP99Ms);
            }
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    // The note is held in the note editor; no window is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The peer's outbox holds its text in memory only, and says so at every keep.
    QLoggingCategory::setFilterRules(QStringLiteral("app.cobblewick.EditOutbox.warning=false"));
    benchmark::Initialize(&argc, argv);
    std::printf("%d keystrokes %lld ms apart without a pause; the kept file read every 1 ms\n", kKeystrokes,
                qint64(std::chrono::milliseconds(kKeystroke).count()));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printTyping();
    return 0;
}
