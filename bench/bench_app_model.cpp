// The application model's meeting-list reload: loadMeetings of 10,000 meetings (500
// clients) from a local backend until five observers have read the list, and then the
// client name of every meeting, beside the bare decode of the same bytes. A change notice
// with its observers' reads is timed alone for a short and a long list: it must not grow
// with the length.
#include "HttpPeer.h"
#include "MeetingListBody.h"
#include "RealTimeReporter.h"
#include "api/GoogleAuth.h"
#include "app/AppModel.h"
#include "model/ResponseEnvelopes.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

using namespace cobblewick;

namespace {

constexpr int kClients = 500;
constexpr int kObservers = 5;

QByteArray clientList()
{
    QByteArray body = "{\"clients\":[";
    for (int i = 0; i < kClients; ++i)
        body += (i ? "," : "") + ("{\"id\":\"" + bench::clientId(i, kClients) + "\",\"name\":\"Client " + QByteArray::number(i) + "\"}");
    return body + "]}";
}

const QByteArray &body(int count)
{
    static std::map<int, QByteArray> bodies;
    auto found = bodies.find(count);
    if (found == bodies.end())
        found = bodies.emplace(count, bench::meetingListBody(count, kClients)).first;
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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::RealTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double decode = reporter.of("BM_BareDecode/10000");
    const double load = reporter.of("BM_LoadMeetings/10000");
    const double names = reporter.of("BM_ClientNamePerMeeting/10000");
    if (decode > 0 && load > 0 && names > 0) {
        std::printf("\n10,000 meetings (%lld bytes), %d clients, %d observers:\n"
                    "  bare decode %.2f ms; reload over HTTP until all observers read %.2f ms, ratio %.2f "
                    "(goal: at most 1.50)\n"
                    "  clientName for every meeting %.3f ms\n",
                    static_cast<long long>(body(10000).size()), kClients, kObservers, decode / 1e6, load / 1e6,
                    load / decode, names / 1e6);
    }
    const double shortList = reporter.of("BM_Notify/100");
    const double longList = reporter.of("BM_Notify/10000");
    if (shortList > 0 && longList > 0)
        std::printf("  notifying %d observers: %.0f ns for 100 meetings, %.0f ns for 10,000 (goal: the same)\n",
                    kObservers, shortList, longList);
    benchmark::Shutdown();
    return 0;
}
