// Decoding a meeting-list reply of 10,000 meetings, beside Qt's bare parse of the
// same bytes into a QJsonDocument (which our decode does not need: it reads the
// records straight from the bytes, with the same validation).
#include "MeetingListBody.h"
#include "RealTimeReporter.h"
#include "model/ResponseEnvelopes.h"

#include <QJsonDocument>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace cobblewick;

namespace {

const QByteArray &body()
{
    static const QByteArray bytes = bench::meetingListBody(10000, 50);
    return bytes;
}

void BM_QtBareParse(benchmark::State &state)
{
    for (auto _ : state) {
        QJsonDocument document = QJsonDocument::fromJson(body());
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(state.iterations() * body().size());
}

void BM_DecodeMeetingsEnvelope(benchmark::State &state)
{
    for (auto _ : state) {
        MeetingsEnvelope envelope = decodeJson<MeetingsEnvelope>(body());
        benchmark::DoNotOptimize(envelope);
    }
    state.SetBytesProcessed(state.iterations() * body().size());
}

BENCHMARK(BM_QtBareParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeMeetingsEnvelope)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    bench::RealTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double parse = reporter.of("BM_QtBareParse");
    const double decode = reporter.of("BM_DecodeMeetingsEnvelope");
    if (parse > 0 && decode > 0) {
        std::printf("\n10,000 meetings (%lld bytes): Qt bare parse %.2f ms, full decode %.2f ms, "
                    "ratio %.2f (goal: at most 1.50)\n",
                    static_cast<long long>(body().size()), parse / 1e6, decode / 1e6, decode / parse);
    }
    benchmark::Shutdown();
    return 0;
}
