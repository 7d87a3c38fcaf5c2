// What keeping a running recording's transcript on disk costs per committed line, early
// (after 100 lines) and late (after 10,000) in a session: the journal's keep with one new
// line (a synced append of what changed), beside the whole-file write the stopped transcript
// takes (what writing everything again on each line would cost, and what a Stop pays once),
// and beside the floor: the bare encode, append and sync of one line.
//
// Files go under the current folder, so the figures are those of its disk: run from the
// build folder, not from a memory-backed /tmp.
#include "RealTimeReporter.h"
#include "app/KeptFile.h"
#include "app/KeptWriter.h"
#include "app/TranscriptJournal.h"
#include "app/UnsentTranscriptStore.h"
#include "model/JsonCoding.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

#include <unistd.h>

using namespace cobblewick;

namespace {

TranscriptSegmentDTO lineAt(qsizetype i)
{
    const bool coach = i % 2 == 0;
    return TranscriptSegmentDTO{coach ? QStringLiteral("mic") : QStringLiteral("system"),
                                coach ? QStringLiteral("coach") : QStringLiteral("client"),
                                i * 2000,
                                i * 2000 + 1800,
                                QStringLiteral("Line %1: so what would a good week look like for you, then?").arg(i),
                                0.9};
}

QList<TranscriptSegmentDTO> linesUpTo(qsizetype count)
{
    QList<TranscriptSegmentDTO> lines;
    lines.reserve(count + 100000);
    for (qsizetype i = 0; i < count; ++i)
        lines.append(lineAt(i));
    return lines;
}

QTemporaryDir folder()
{
    return QTemporaryDir(QDir::currentPath() + QStringLiteral("/bench-keeping-XXXXXX"));
}

const UploadSession kSession{QStringLiteral("s-1"), QStringLiteral("m-1"), QStringLiteral("n-1")};

// The journal's keep after state.range(0) lines, one new line per keep.
void BM_JournalKeepOneLine(benchmark::State &state)
{
    const QTemporaryDir dir = folder();
    // The write itself, on this thread: what the writer's thread pays per keep.
    KeptWriter writer(true);
    TranscriptJournal journal(dir.filePath(QStringLiteral("running.journal")), kSession, writer);
    QList<TranscriptSegmentDTO> lines = linesUpTo(state.range(0));
    QCoro::waitFor(journal.keep(lines));
    for (auto _ : state) {
        lines.append(lineAt(lines.size()));
        if (QCoro::waitFor(journal.keep(lines)))
            state.SkipWithError("the journal could not be written");
    }
}

// The stopped transcript's atomic whole-file write of state.range(0) lines.
void BM_WholeFileWrite(benchmark::State &state)
{
    const QTemporaryDir dir = folder();
    const UnsentTranscriptStore store(dir.path());
    const UnsentTranscriptStore::Entry entry{kSession, linesUpTo(state.range(0)), false};
    for (auto _ : state) {
        if (store.save(QStringLiteral("u-1"), entry))
            state.SkipWithError("the file could not be written");
    }
}

// Encode one line, append it to an open file and sync: no record framing, no comparison.
void BM_FloorEncodeAppendSync(benchmark::State &state)
{
    const QTemporaryDir dir = folder();
    QFile file(dir.filePath(QStringLiteral("floor")));
    file.open(QIODevice::WriteOnly | QIODevice::Append);
    qsizetype i = 0;
    for (auto _ : state) {
        const QByteArray bytes = encodeJson(lineAt(i++)) + '\n';
        if (file.write(bytes) != bytes.size() || !file.flush() || ::fdatasync(file.handle()) != 0)
            state.SkipWithError("the floor file could not be written");
    }
}

// Fixed iterations, so "after 10,000 lines" stays near 10,000.
BENCHMARK(BM_JournalKeepOneLine)->Arg(100)->Arg(10000)->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WholeFileWrite)->Arg(100)->Arg(10000)->Iterations(30)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FloorEncodeAppendSync)->Iterations(300)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::RealTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double early = reporter.of("BM_JournalKeepOneLine/100/iterations:300");
    const double late = reporter.of("BM_JournalKeepOneLine/10000/iterations:300");
    const double wholeEarly = reporter.of("BM_WholeFileWrite/100/iterations:30");
    const double wholeLate = reporter.of("BM_WholeFileWrite/10000/iterations:30");
    const double floor = reporter.of("BM_FloorEncodeAppendSync/iterations:300");
    if (early > 0 && late > 0 && wholeEarly > 0 && wholeLate > 0 && floor > 0) {
        std::printf("\nPer committed line, one keep per line (the worst case: a keep every %s covers all its lines):\n"
                    "  journal after 100 lines      %9.1f us\n"
                    "  journal after 10,000 lines   %9.1f us  (late / early %.2f)\n"
                    "  whole file after 100 lines   %9.1f us\n"
                    "  whole file after 10,000 lines%9.1f us  (late / early %.2f)\n"
                    "  floor: encode+append+sync    %9.1f us  (journal late / floor %.2f)\n"
                    "Before: nothing while recording, one whole-file write at Stop: %.1f us for 10,000 lines "
                    "(%.2f us a line), all of it lost on a crash.\n",
                    "3 s", early / 1e3, late / 1e3, late / early, wholeEarly / 1e3, wholeLate / 1e3,
                    wholeLate / wholeEarly, floor / 1e3, late / floor, wholeLate / 1e3, wholeLate / 1e3 / 10000);
    }
    benchmark::Shutdown();
    return 0;
}
