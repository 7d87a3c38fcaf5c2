// Decoding a meeting-list reply of 10,000 meetings, beside Qt's bare parse of the
// same bytes into a QJsonDocument (which our decode does not need: it reads the
// records straight from the bytes, with the same validation).
#include "model/ResponseEnvelopes.h"

#include <QJsonDocument>

#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace cobblewick;

namespace {

QByteArray meetingList(int count)
{
    QByteArray body = "{\"meetings\":[";
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            body += ',';
        const QByteArray n = QByteArray::number(i);
        body += "{\"id\":\"6f1c2a7e-0b7d-4f3e-9a51-" + n.rightJustified(12, '0') + "\","
                "\"title\":\"Session " + n + " with client\","
                "\"client_id\":\"c3d9e0f1-2a4b-4c6d-8e0f-" + QByteArray::number(i % 50).rightJustified(12, '0') + "\","
                "\"status\":\"" + (i % 7 == 0 ? "scheduled" : "ready_for_review") + "\","
                "\"capture_mode\":\"dual_channel\","
                "\"starts_at\":\"2026-03-14T09:30:00Z\","
                "\"template_id\":\"tpl-coaching-standard\","
                "\"created_at\":\"2026-03-01T12:00:00.123Z\","
                "\"owner\":{\"id\":\"u-1\",\"roles\":[\"coach\"]}}";
    }
    return body + "]}";
}

const QByteArray &body()
{
    static const QByteArray bytes = meetingList(10000);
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
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double parse = reporter.figure("BM_QtBareParse");
    const double decode = reporter.figure("BM_DecodeMeetingsEnvelope");
    if (parse > 0 && decode > 0) {
        std::printf("\n10,000 meetings (%lld bytes): Qt bare parse %.2f ms, full decode %.2f ms, "
                    "ratio %.2f (goal: at most 1.50)\n",
                    static_cast<long long>(body().size()), parse / 1e6, decode / 1e6, decode / parse);
    }
    benchmark::Shutdown();
    return 0;
}
