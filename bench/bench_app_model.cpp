// The application model's meeting-list reload: loadMeetings of 10,000 meetings (500
// clients) from a local backend until five observers have read the list, and then the
// client name of every meeting, beside the bare decode of the same bytes. A change notice
// with its observers' reads is timed alone for a short and a long list: it must not grow
// with the length.
#include "HttpPeer.h"
#include "api/GoogleAuth.h"
#include "app/AppModel.h"
#include "model/ResponseEnvelopes.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

using namespace cobblewick;

namespace {

constexpr int kClients = 500;
constexpr int kObservers = 5;

QByteArray clientId(int i)
{
    return "c3d9e0f1-2a4b-4c6d-8e0f-" + QByteArray::number(i % kClients).rightJustified(12, '0');
}

QByteArray meetingList(int count)
{
    QByteArray body = "{\"meetings\":[";
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            body += ',';
        const QByteArray n = QByteArray::number(i);
        body += "{\"id\":\"6f1c2a7e-0b7d-4f3e-9a51-" + n.rightJustified(12, '0') + "\","
                "\"title\":\"Session " + n + " with client\","
                "\"client_id\":\"" + clientId(i) + "\","
                "\"status\":\"" + (i % 7 == 0 ? "scheduled" : "ready_for_review") + "\","
                "\"capture_mode\":\"dual_channel\","
                "\"starts_at\":\"2026-03-14T09:30:00Z\","
                "\"template_id\":\"tpl-coaching-standard\","
                "\"created_at\":\"2026-03-01T12:00:00.123Z\"}";
    }
    return body + "]}";
}

QByteArray clientList()
{
    QByteArray body = "{\"clients\":[";
    for (int i = 0; i < kClients; ++i)
        body += (i ? "," : "") + ("{\"id\":\"" + clientId(i) + "\",\"name\":\"Client " + QByteArray::number(i) + "\"}");
    return body + "]}";
}

const QByteArray &body(int count)
{
    static std::map<int, QByteArray> bodies;
    auto found = bodies.find(count);
    if (found == bodies.end())
        found = bodies.emplace(count, meetingList(count)).first;
    return found->second;
}

// A model against a local backend that serves the meeting list of the given length.
struct Fixture {
    HttpPeer peer;
    GoogleAuth google{GoogleAuth::Options{}};
    std::unique_ptr<AppModel> model;
    // The five observers: each reads the list when told of a change.
    qsizetype seen[kObservers] = {};

    explicit Fixture(int count)
    {
        peer.listen();
        const QByteArray meetings = body(count);
        const QByteArray clients = clientList();
        peer.setHandler([meetings, clients](const HttpPeer::Request &request) {
            return HttpPeer::Reply::json(200, request.path() == "/clients" ? clients : meetings);
        });
        model = std::make_unique<AppModel>(
            AppModel::Services{std::make_unique<APIClient>(peer.baseUrl()), google, RecordingSeam::landed()});
        for (int i = 0; i < kObservers; ++i) {
            QObject::connect(model.get(), &AppModel::meetingsChanged, model.get(), [this, i] {
                const QList<Meeting> list = model->meetings(); // an observer's own reference
                seen[i] = list.size() + (list.isEmpty() ? 0 : list.last().id.size());
            });
        }
        QCoro::waitFor(model->loadClients());
    }
};

void BM_BareDecode(benchmark::State &state)
{
    const QByteArray &bytes = body(int(state.range(0)));
    // Like the model's list, each decode replaces the one before.
    MeetingsEnvelope envelope;
    for (auto _ : state) {
        envelope = decodeJson<MeetingsEnvelope>(bytes);
        benchmark::DoNotOptimize(envelope);
    }
}

void BM_LoadMeetings(benchmark::State &state)
{
    Fixture fixture(int(state.range(0)));
    for (auto _ : state) {
        QCoro::waitFor(fixture.model->loadMeetings());
        benchmark::DoNotOptimize(fixture.seen);
    }
    if (fixture.model->meetings().size() != state.range(0) || fixture.model->errorMessage())
        state.SkipWithError("the reload failed");
}

// One change notice of the loaded list and the five observers' reads.
void BM_Notify(benchmark::State &state)
{
    Fixture fixture(int(state.range(0)));
    QCoro::waitFor(fixture.model->loadMeetings());
    for (auto _ : state) {
        emit fixture.model->meetingsChanged();
        benchmark::DoNotOptimize(fixture.seen);
    }
}

void BM_ClientNamePerMeeting(benchmark::State &state)
{
    Fixture fixture(int(state.range(0)));
    QCoro::waitFor(fixture.model->loadMeetings());
    for (auto _ : state) {
        qsizetype letters = 0;
        for (const Meeting &meeting : fixture.model->meetings())
            letters += fixture.model->clientName(meeting.clientId).size();
        benchmark::DoNotOptimize(letters);
    }
}

BENCHMARK(BM_BareDecode)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadMeetings)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Notify)->Arg(100)->Arg(10000);
BENCHMARK(BM_ClientNamePerMeeting)->Arg(10000)->Unit(benchmark::kMillisecond);

// Keeps each run's time per iteration and counters so the figures print together.
class FigureReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> nanos;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0)
                continue;
            const double perUnit = run.time_unit == benchmark::kMillisecond ? 1e6 : 1.0;
            nanos[run.benchmark_name()] = run.GetAdjustedRealTime() * perUnit;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto decode = reporter.nanos.find("BM_BareDecode/10000");
    const auto load = reporter.nanos.find("BM_LoadMeetings/10000");
    const auto names = reporter.nanos.find("BM_ClientNamePerMeeting/10000");
    if (decode != reporter.nanos.end() && load != reporter.nanos.end() && names != reporter.nanos.end()) {
        std::printf("\n10,000 meetings (%lld bytes), %d clients, %d observers:\n"
                    "  bare decode %.2f ms; reload over HTTP until all observers read %.2f ms, ratio %.2f "
                    "(goal: at most 1.50)\n"
                    "  clientName for every meeting %.3f ms\n",
                    static_cast<long long>(body(10000).size()), kClients, kObservers, decode->second / 1e6,
                    load->second / 1e6, load->second / decode->second, names->second / 1e6);
    }
    const auto shortList = reporter.nanos.find("BM_Notify/100");
    const auto longList = reporter.nanos.find("BM_Notify/10000");
    if (shortList != reporter.nanos.end() && longList != reporter.nanos.end())
        std::printf("  notifying %d observers: %.0f ns for 100 meetings, %.0f ns for 10,000 (goal: the same)\n",
                    kObservers, shortList->second, longList->second);
    benchmark::Shutdown();
    return 0;
}
