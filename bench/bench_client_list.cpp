// The client list with 2,000 clients beside a bare QListView over the same names, offscreen
// in one 900 x 700 window each: after a new clients list is published, the screen is shown
// again and painted (one frame), then scrolled end to end a page at a time, each page one
// painted frame. Median and maximum frame times are printed for both; the goal is every
// frame of the client list under 16 ms. Rows are painted by a delegate only while in view.
#include "HttpPeer.h"
#include "Samples.h"
#include "api/GoogleAuth.h"
#include "app/AppModel.h"
#include "client/ClientsView.h"
#include "style/AppStyle.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace cobblewick;
using namespace cobblewick::bench;

namespace {

constexpr int kClients = 2000;
constexpr int kRounds = 15;
const QSize kWindow{900, 700};

QStringList names(int round)
{
    QStringList out;
    out.reserve(kClients);
    for (int i = 0; i < kClients; ++i)
        out << QStringLiteral("Client %1 of round %2 with a longer family name").arg(i).arg(round);
    return out;
}

QByteArray clientsBody(const QStringList &list)
{
    QByteArray body = "{\"clients\":[";
    for (int i = 0; i < list.size(); ++i) {
        body += (i ? "," : "") + ("{\"id\":\"c-" + QByteArray::number(i) + "\",\"name\":\"" + list[i].toUtf8()
                                  + "\",\"email\":\"client" + QByteArray::number(i) + "@example.com\"}");
    }
    return body + "]}";
}

struct Frames {
    std::vector<double> show;
    std::vector<double> scroll;
};

// Counts the frames that came out; printed, so no frame is optimised away.
qint64 g_painted = 0;

void benchmark(const QPixmap &frame)
{
    g_painted += frame.isNull() ? 0 : 1;
}

double timed(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

// Shows `window` again (its list was replaced while hidden) and scrolls `list` end to end.
void measure(QWidget *window, QListView *list, Frames &frames)
{
    frames.show.push_back(timed([&] {
        window->show();
        QCoreApplication::sendPostedEvents();
        // Rendered into a pixmap: painted for certain, on any platform plugin.
        benchmark(window->grab());
    }));
    QScrollBar *bar = list->verticalScrollBar();
    for (int value = 0; value < bar->maximum();) {
        value = std::min(bar->maximum(), value + bar->pageStep());
        frames.scroll.push_back(timed([&] {
            bar->setValue(value);
            QCoreApplication::sendPostedEvents();
            benchmark(list->viewport()->grab());
        }));
    }
}

void print(const char *name, const Frames &frames)
{
    // The 99th percentile beside the maximum: a busy machine's stalls land in the maximum.
    std::printf("%-16s show  median %6.2f ms  max %6.2f ms   scroll (%zu frames)  median %5.2f ms  p99 %5.2f ms  "
                "max %6.2f ms\n",
                name, median(frames.show), maximum(frames.show), frames.scroll.size(), median(frames.scroll),
                percentile(frames.scroll, 0.99), maximum(frames.scroll));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppStyle::install();
    AppStyle::apply(ColorScheme::Light);

    HttpPeer peer;
    peer.listen();
    QByteArray served;
    peer.setHandler([&served](const HttpPeer::Request &) { return HttpPeer::Reply::json(200, served); });
    GoogleAuth google{GoogleAuth::Options{}};
    AppModel model(AppModel::Services{std::make_unique<APIClient>(peer.baseUrl()), google, RecordingSeam::landed()});

    ClientsView clients(model, {}, {});
    clients.resize(kWindow);
    QListView bare;
    QStringListModel bareRows;
    bare.setModel(&bareRows);
    bare.setUniformItemSizes(true);
    bare.resize(kWindow);

    Frames ours;
    Frames peerFrames;
    for (int round = 0; round < kRounds; ++round) {
        const QStringList list = names(round);
        // Published while the screens are away; the clients list as the backend sends it.
        clients.hide();
        served = clientsBody(list);
        QCoro::waitFor(model.loadClients());
        measure(&clients, clients.list(), ours);
        // The screen's own reload on showing ends before the next round.
        QCoro::waitFor(model.loadClients());

        bare.hide();
        bareRows.setStringList(list);
        measure(&bare, &bare, peerFrames);
    }

    std::printf("Client list, %d clients, %d rounds, %lld frames painted (goal: every frame under 16 ms)\n",
                kClients, kRounds, static_cast<long long>(g_painted));
    print("ClientsView", ours);
    print("bare QListView", peerFrames);
    return 0;
}
