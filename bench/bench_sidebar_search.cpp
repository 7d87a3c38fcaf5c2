// The sidebar's meeting search in a main window over 10,000 meetings and 500 clients,
// offscreen: a 12-character query typed and deleted again, each keystroke timed until the
// list has been laid out and repainted (median and maximum, goal 16 ms), beside the bare
// filter of the cached rows for the same texts. Also the rebuild of the rows and of both
// home lists after a reload.
#include "HttpPeer.h"
#include "MeetingListBody.h"
#include "RealTimeReporter.h"
#include "Samples.h"
#include "api/GoogleAuth.h"
#include "app/AppModel.h"
#include "shell/HomeLists.h"
#include "shell/MainView.h"
#include "shell/SidebarListModel.h"
#include "style/AppStyle.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>

#include <algorithm>
#include <cstdio>

using namespace cobblewick;
using namespace cobblewick::bench;

namespace {

// The query is twelve characters, so a round of keystrokes is twelve typed and twelve deleted.
constexpr int kMeetings = 10'000;
constexpr int kClients = 500;
const QString kQuery = QStringLiteral("session 4217");

QByteArray clientList()
{
    QByteArray body = "{\"clients\":[";
    // The conditional comma goes between entries only, keeping the array valid JSON.
    for (int i = 0; i < kClients; ++i)
        body += (i ? "," : "") + ("{\"id\":\"" + bench::clientId(i, kClients) + "\",\"name\":\"Client "
                                  + QByteArray::number(i) + "\"}");
    return body + "]}";
}

QByteArray eventList()
{
    QByteArray body = "{\"events\":[";
    // 200 events with ids e-0 to e-199, starting on the hour, cycling from 10:00 through 19:00 Z.
    for (int i = 0; i < 200; ++i)
        body += (i ? "," : "") + ("{\"id\":\"e-" + QByteArray::number(i) + "\",\"starts_at\":\"2030-01-01T"
                                  + QByteArray::number(10 + i % 10) + ":00:00Z\"}");
    return body + "]}";
}

// The texts of the search field while the query is typed and then deleted.
QStringList keystrokes()
{
    // Prefixes of one to twelve characters, then eleven down to zero: 24 texts, ending with the
    // empty field.
    QStringList texts;
    for (qsizetype n = 1; n <= kQuery.size(); ++n)
        texts << kQuery.left(n);
    for (qsizetype n = kQuery.size() - 1; n >= 0; --n)
        texts << kQuery.left(n);
    return texts;
}

struct Backend {
    HttpPeer peer;
    // Declared before model, so it is destroyed after the model it was handed to.
    GoogleAuth google{GoogleAuth::Options{}};
    std::unique_ptr<AppModel> model;

    Backend()
    {
        peer.listen();
        const QByteArray meetings = bench::meetingListBody(kMeetings, kClients);
        const QByteArray clients = clientList();
        const QByteArray events = eventList();
        // The bodies are copied into the handler, so it does not depend on this constructor's
        // locals. Any other path, templates included, gets an empty template list.
        peer.setHandler([=](const HttpPeer::Request &request) {
            if (request.path() == "/clients")
                return HttpPeer::Reply::json(200, clients);
            if (request.path() == "/meetings")
                return HttpPeer::Reply::json(200, meetings);
            if (request.path() == "/calendar/connections")
                return HttpPeer::Reply::json(200, R"({"connections":[{"id":"c","provider":"google"}]})");
            if (request.path() == "/calendar/events")
                return HttpPeer::Reply::json(200, events);
            return HttpPeer::Reply::json(200, R"({"templates":[]})");
        });
        model = std::make_unique<AppModel>(
            AppModel::Services{std::make_unique<APIClient>(peer.baseUrl()), google, RecordingSeam::landed()});
        // Awaited here so every benchmark and the window start from lists already loaded.
        QCoro::waitFor(model->loadClients());
        QCoro::waitFor(model->loadMeetings());
        QCoro::waitFor(model->loadCalendar());
    }
};

// Set in main before the window or any benchmark runs; each benchmark dereferences it without
// checking.
Backend *backend = nullptr;

void BM_BareFilter(benchmark::State &state)
{
    // Built once outside the loop, so only setSearch is timed: 24 texts an iteration, counted as
    // 24 items.
    SidebarListModel rows;
    rows.setMeetings(backend->model->meetings(), backend->model->clients());
    const QStringList texts = keystrokes();
    for (auto _ : state) {
        for (const QString &text : texts)
            rows.setSearch(text);
        benchmark::DoNotOptimize(rows.rowCount());
    }
    state.SetItemsProcessed(state.iterations() * texts.size());
}

void BM_RebuildRows(benchmark::State &state)
{
    SidebarListModel rows;
    for (auto _ : state) {
        // A full rebuild from the loaded meetings and clients every iteration.
        rows.setMeetings(backend->model->meetings(), backend->model->clients());
        benchmark::DoNotOptimize(rows.rowCount());
    }
}

void BM_HomeLists(benchmark::State &state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(HomeLists::upcomingEvents(backend->model->events()));
        benchmark::DoNotOptimize(HomeLists::recentSessions(backend->model->meetings()));
    }
}

BENCHMARK(BM_BareFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HomeLists)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppStyle::install();
    AppStyle::apply(ColorScheme::Light);
    Backend server;
    backend = &server;

    // Each keystroke: the field's text changes, then events run until the list has laid its
    // rows out, then the list paints.
    MainView view(*server.model);
    view.resize(1100, 720);
    // The window loads the lists as it shows; the timing starts once that is over.
    bool loaded = false;
    // Connected before show so the signal cannot fire unseen.
    QObject::connect(server.model.get(), &AppModel::templatesChanged, &view, [&loaded] { loaded = true; });
    view.show();
    // WaitForMoreEvents blocks until something arrives instead of spinning.
    while (!loaded)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    auto *search = view.findChild<QLineEdit *>(QStringLiteral("sidebarSearch"));
    auto *list = view.findChild<QListView *>(QStringLiteral("sidebarList"));
    // A few more passes drain work queued after the load, so it does not land in the first
    // keystroke's time.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    std::vector<double> keys;
    for (int round = 0; round < 5; ++round) {
        for (const QString &text : keystrokes()) {
            QElapsedTimer timer;
            timer.start();
            // setText filters the rows, processEvents runs the queued layout, and repaint paints
            // the viewport before the timer is read. Five rounds give 120 samples.
            search->setText(text);
            QCoreApplication::processEvents();
            list->viewport()->repaint();
            keys.push_back(timer.nsecsElapsed() / 1e6);
        }
    }

    benchmark::Initialize(&argc, argv);
    bench::RealTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Nanoseconds per iteration, divided by 1e6 for ms and then by the 24 keystrokes of one
    // iteration.
    const double bare = reporter.of("BM_BareFilter") / 1e6 / keystrokes().size();
    std::printf("\nSidebar search over %d meetings, %d clients, query \"%s\" typed and deleted (%zu keystrokes):\n",
                kMeetings, kClients, qPrintable(kQuery), keys.size());
    std::printf("  keystroke until repainted: median %.2f ms, max %.2f ms (goal 16 ms)\n", median(keys),
                maximum(keys));
    std::printf("  bare filter of the cached rows: %.2f ms per keystroke\n", bare);
    std::printf("  rows rebuilt after a reload: %.2f ms; both home lists: %.2f ms\n",
                reporter.of("BM_RebuildRows") / 1e6, reporter.of("BM_HomeLists") / 1e6);
    return 0;
}
