// How long the window can stall on the disk while a recording's transcript and typed text are
// kept, with another process saturating the same file system (as a backup would): the
// journal's keep and an atomic whole-file save, asked for on this thread as the application
// asks, once run right here (as before the writer had a thread) and once through the
// writer's thread. A heartbeat timer every 5 ms shows the stall: its worst late tick. A
// control run of the heartbeat alone, under the same load, shows what the machine stalls
// with no keeping at all: only what exceeds it is the keeping's.
//
// Files go under the current folder, so the figures are those of its disk: run from the
// build folder, not from a memory-backed /tmp.
#include "app/KeptWriter.h"
#include "app/TranscriptJournal.h"
#include "app/UnsentTranscriptStore.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

using namespace cobblewick;
using namespace std::chrono_literals;

namespace {

constexpr auto kRun = 8s;
constexpr auto kHeartbeat = 5ms;
constexpr auto kKeepEvery = 200ms;

TranscriptSegmentDTO lineAt(qsizetype i)
{
    return TranscriptSegmentDTO{QStringLiteral("mic"), QStringLiteral("coach"), i * 2000, i * 2000 + 1800,
                                QStringLiteral("Line %1: so what would a good week look like for you, then?").arg(i),
                                0.9};
}

// Another process's writer: 8 MiB at a time, synced, over and over, until told to stop.
class DiskLoad {
public:
    explicit DiskLoad(const QString &path)
    {
        m_thread = std::thread([this, name = QFile::encodeName(path)] {
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            const std::string chunk(8 << 20, 'x');
            while (fd >= 0 && !m_stop) {
                if (::write(fd, chunk.data(), chunk.size()) < 0 || ::fsync(fd) != 0 || ::lseek(fd, 0, SEEK_SET) < 0)
                    break;
            }
            if (fd >= 0)
                ::close(fd);
        });
    }
    ~DiskLoad()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

struct Figures {
    int keeps = 0;
    double medianAskMs = 0; // time on this thread per keep and save asked for
    double worstAskMs = 0;
    double worstStallMs = 0; // the heartbeat's worst lateness
    double p99StallMs = 0; // and the lateness 99 ticks in 100 stay under
};

enum class Keeping { none, onThisThread, onWritersThread };

Figures run(Keeping keeping, const QString &folder)
{
    KeptWriter writer(keeping != Keeping::onWritersThread);
    TranscriptJournal journal(folder + QStringLiteral("/running.journal"),
                              UploadSession{QStringLiteral("s-1"), QStringLiteral("m-1"), QStringLiteral("n-1")},
                              writer);
    const UnsentTranscriptStore store(folder);
    QList<TranscriptSegmentDTO> lines;
    QList<double> asks;
    QList<double> lateTicks;

    QElapsedTimer beat;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const double late = beat.nsecsElapsed() / 1e6 - std::chrono::duration<double, std::milli>(kHeartbeat).count();
        lateTicks.append(late);
        beat.restart();
    });
    QTimer keeps;
    QObject::connect(&keeps, &QTimer::timeout, [&] {
        QElapsedTimer asked;
        asked.start();
        lines.append(lineAt(lines.size()));
        QCoro::connect(journal.keep(lines), &keeps, [](const KeptFile::Failure &) {});
        // The typed text's and the stopped transcript's atomic saves are whole-file writes.
        const UnsentTranscriptStore::Entry entry{{}, lines, false};
        writer.post([store, entry] { store.save(QStringLiteral("u-1"), entry); });
        asks.append(asked.nsecsElapsed() / 1e6);
    });
    QTimer end;
    end.setSingleShot(true);
    QObject::connect(&end, &QTimer::timeout, QCoreApplication::instance(), &QCoreApplication::quit);

    beat.start();
    heartbeat.start(kHeartbeat);
    if (keeping != Keeping::none)
        keeps.start(kKeepEvery);
    end.start(kRun);
    QCoreApplication::exec();
    keeps.stop();
    heartbeat.stop();
    writer.waitUntilIdle(60s);

    std::sort(asks.begin(), asks.end());
    std::sort(lateTicks.begin(), lateTicks.end());
    return Figures{int(asks.size()), asks.isEmpty() ? 0 : asks.at(asks.size() / 2), asks.isEmpty() ? 0 : asks.last(),
                   lateTicks.isEmpty() ? 0 : lateTicks.last(),
                   lateTicks.isEmpty() ? 0 : lateTicks.at(lateTicks.size() * 99 / 100)};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QTemporaryDir folder(QDir::currentPath() + QStringLiteral("/bench-stall-XXXXXX"));
    std::printf("keeping a recording's transcript and saves every %lld ms for %lld s, another writer "
                "saturating the disk (8 MiB synced writes)\n",
                qint64(kKeepEvery.count()), qint64(kRun.count()));
    Figures control;
    Figures before;
    Figures after;
    {
        DiskLoad load(folder.filePath(QStringLiteral("backup")));
        control = run(Keeping::none, folder.path());
        before = run(Keeping::onThisThread, folder.path());
        after = run(Keeping::onWritersThread, folder.path());
    }
    std::printf("                          keeps   per keep on this thread (median / worst)   stall (worst / 99%%)\n");
    std::printf("  no keeps (control)      %5d   %12s   %12s                   %7.1f ms / %5.1f ms\n", control.keeps,
                "-", "-", control.worstStallMs, control.p99StallMs);
    for (const auto &[name, f] :
         {std::pair{"on this thread (before)", before}, std::pair{"writer's thread (now)  ", after}})
        std::printf("  %s %5d   %9.2f ms / %9.2f ms                   %7.1f ms / %5.1f ms\n", name, f.keeps,
                    f.medianAskMs, f.worstAskMs, f.worstStallMs, f.p99StallMs);
    return 0;
}
