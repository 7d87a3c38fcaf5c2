/*
 * Tests the updater: parsing and ordering of dotted version text, reading an RSS feed for the
 * newest acceptable item above the running version, taking the feed address from the environment,
 * and the controller's schedule of silent and interactive checks. Each test gets a fresh virtual
 * clock and a local HTTP peer from init. options() points the checker at the peer's /appcast.xml,
 * claims version 1.4.2, and records opened URLs instead of opening them. The controller starts a
 * launch probe 1500 ms into virtual time, lets activations probe at most once per 1800 s, and runs
 * one check at a time; settle waits in real time until another check may start.
 */
#include "HttpPeer.h"
#include "VirtualScheduler.h"
#include "shell/DottedVersion.h"
#include "shell/FeedUpdateChecker.h"
#include "shell/UpdateFeed.h"
#include "shell/UpdaterController.h"

#include <QSignalSpy>
#include <QTest>

using namespace cobblewick;
using namespace std::chrono_literals;

// Registers std::optional<QString> with Qt's meta-type system, the type of the feed item's title
// compared in feedItems.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// One RSS item whose version sits in the cw:version element; the default link and title are the
// ones feedItems expects back for the 2.0.1 row.
QByteArray item(const QByteArray &version, const QByteArray &link = "https://cobblewick.app/releases/next",
                const QByteArray &title = "Cobblewick next")
{
    return "<item><title>" + title + "</title><link>" + link + "</link><cw:version>" + version
           + "</cw:version></item>";
}

// Wraps items in an RSS 2.0 channel that binds the cw prefix to the update namespace; a bare
// <version> element outside that namespace is not read as a version.
QByteArray feed(const QByteArray &items)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<rss version=\"2.0\" xmlns:cw=\"https://cobblewick.app/xmlns/update\"><channel>"
           "<title>Cobblewick releases</title>"
           + items + "</channel></rss>";
}

// An item whose extension element holds `levels` elements, one inside the other.
QByteArray nestedItem(const QByteArray &version, int levels)
{
    // Each level costs 11 bytes ("<ext>" is 5, "</ext>" is 6), so levels 3 gives
    // <ext><ext><ext></ext></ext></ext>, and (1 << 20) / 11 levels come to about a megabyte.
    const QByteArray inner = QByteArray("<ext>").repeated(levels) + QByteArray("</ext>").repeated(levels);
    return "<item>" + inner + "<link>https://cobblewick.app/r</link><cw:version>" + version + "</cw:version></item>";
}

HttpPeer::Reply rss(const QByteArray &body)
{
    // A successful reply typed as an RSS document.
    return HttpPeer::Reply::text(200, body, "application/rss+xml");
}

} // namespace

class TestUpdater : public QObject {
    Q_OBJECT

    std::shared_ptr<VirtualScheduler> m_clock;
    std::unique_ptr<HttpPeer> m_peer;
    // Every URL the checker asked to open, in order.
    QList<QUrl> m_opened;

    FeedUpdateChecker::Options options()
    {
        FeedUpdateChecker::Options o;
        o.feed = QUrl(m_peer->baseUrl().toString() + QStringLiteral("/appcast.xml"));
        o.currentVersion = QStringLiteral("1.4.2");
        o.scheduler = m_clock;
        // Returning true reports the URL as opened.
        o.openURL = [this](const QUrl &url) {
            m_opened << url;
            return true;
        };
        return o;
    }

    std::unique_ptr<UpdaterController> makeController(FeedUpdateChecker::Options o)
    {
        // The controller takes ownership of the checker built from these options.
        return std::make_unique<UpdaterController>(std::make_unique<FeedUpdateChecker>(std::move(o)), m_clock);
    }
    std::unique_ptr<UpdaterController> makeController() { return makeController(options()); }

    // Lets the check in flight end.
    static bool settle(UpdaterController &controller)
    {
        // Waits up to 10 s of real time; false means the check is still in flight.
        return QTest::qWaitFor([&] { return controller.canCheckForUpdates(); }, 10000);
    }

private slots:
    void init()
    {
        // Made anew for each test, so scheduled timers, requests and opened URLs never carry over
        // from the test before.
        m_clock = std::make_shared<VirtualScheduler>();
        m_peer = std::make_unique<HttpPeer>();
        QVERIFY(m_peer->listen());
        m_opened.clear();
    }

    void versions_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order"); // sign of a <=> b; 2: a is no version
        QTest::newRow("numeric, not textual") << "1.2.10" << "1.2.9" << 1;
        QTest::newRow("missing parts are zero") << "1.2" << "1.2.0" << 0;
        QTest::newRow("leading zeros") << "01.002" << "1.2" << 0;
        QTest::newRow("older") << "0.9" << "1.0" << -1;
        // Whitespace around the whole text is trimmed, yet a space inside it, as in "1. 2" below,
        // makes it no version.
        QTest::newRow("surrounding space") << " 3.0\n" << "3" << 0;
        QTest::newRow("suffix") << "1.2-beta" << "1" << 2;
        QTest::newRow("prefix") << "v1.2" << "1" << 2;
        QTest::newRow("empty part") << "1..2" << "1" << 2;
        QTest::newRow("trailing dot") << "1.2." << "1" << 2;
        QTest::newRow("sign") << "+1" << "1" << 2;
        QTest::newRow("inner space") << "1. 2" << "1" << 2;
        QTest::newRow("blank") << "  " << "1" << 2;
        // 2^64 does not fit a 64-bit part and is refused; one less, in the next row, is the
        // largest part accepted.
        QTest::newRow("beyond 64 bits") << "18446744073709551616" << "1" << 2;
        QTest::newRow("largest part") << "18446744073709551615" << "1" << 1;
    }

    void versions()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        const auto va = DottedVersion::parse(a);
        const auto vb = DottedVersion::parse(b);
        // b is a valid version in every row, so only a is ever expected to fail.
        QVERIFY(vb);
        if (order == 2) {
            QVERIFY(!va);
            return;
        }
        QVERIFY(va);
        const auto cmp = *va <=> *vb;
        // Folds the three-way comparison to -1, 0 or 1 so it can be matched against the order
        // column.
        QCOMPARE(cmp < 0 ? -1 : cmp > 0 ? 1 : 0, order);
    }

    void feedItems_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("newest"); // version text above 1.4.2; empty: none

        QTest::newRow("newer") << feed(item("1.5")) << true << "1.5";
        QTest::newRow("equal") << feed(item("1.4.2.0")) << true << "";
        QTest::newRow("older") << feed(item("1.4.1")) << true << "";
        // 2.0.1 appears twice; the first one's link and title are what the test expects, checked
        // below.
        QTest::newRow("highest of several, not the first")
            << feed(item("1.5") + item("2.0.1") + item("1.10") + item("2.0.1", "https://cobblewick.app/other"))
            << true << "2.0.1";
        // The version text is returned as written; only the comparison uses its parsed value.
        QTest::newRow("version kept as written") << feed(item(" 1.5 ")) << true << " 1.5 ";
        QTest::newRow("malformed version skipped") << feed(item("9.0-rc1") + item("1.6")) << true << "1.6";
        QTest::newRow("http link skipped")
            << feed(item("9.0", "http://cobblewick.app/releases/9") + item("1.6")) << true << "1.6";
        // Here the host is evil.example and the part before @ is user info, so the item is
        // skipped.
        QTest::newRow("link with user info skipped")
            << feed(item("9.0", "https://cobblewick.app@evil.example/") + item("1.6")) << true << "1.6";
        QTest::newRow("javascript link skipped") << feed(item("9.0", "javascript:alert(1)")) << true << "";
        QTest::newRow("version of another namespace skipped")
            << feed("<item><link>https://cobblewick.app/r</link><version>9.0</version></item>") << true << "";
        QTest::newRow("no items") << feed("") << true << "";
        QTest::newRow("markup in the title is skipped")
            << feed(item("1.5", "https://cobblewick.app/r", "<b>bold</b> &amp; more")) << true << "1.5";
        QTest::newRow("not RSS") << QByteArray("<feed><item/></feed>") << false << "";
        QTest::newRow("not XML") << QByteArray("{\"version\": \"9.0\"}") << false << "";
        QTest::newRow("cut short") << feed(item("1.5")).chopped(10) << false << "";
        // A document type declaration rejects the whole feed instead of expanding its entity into
        // a version.
        QTest::newRow("document type")
            << QByteArray("<!DOCTYPE rss [<!ENTITY v \"9.0\">]>") + feed(item("&v;")) << false << "";
        QTest::newRow("undeclared entity") << feed(item("&v;")) << false << "";
        // rss, channel and item hold the extension.
        QTest::newRow("nested as deep as a feed may")
            << feed(nestedItem("1.5", UpdateFeed::maxDepth - 3)) << true << "1.5";
        QTest::newRow("nested deeper") << feed(nestedItem("1.5", UpdateFeed::maxDepth - 2)) << false << "";
        // About 95,000 nested elements, far past the depth limit.
        QTest::newRow("nested through a megabyte") << feed(nestedItem("1.5", (1 << 20) / 11)) << false << "";
        // The depth is checked a few kilobytes at a time: characters cut at a piece's edge still
        // read, and nesting that starts pieces later is found.
        QTest::newRow("nested deeper after a long non-ASCII title")
            << feed(item("1.5", "https://cobblewick.app/r", QByteArray("Überholt – ").repeated(2000))
                    + nestedItem("1.6", UpdateFeed::maxDepth - 2))
            << false << "";
    }

    void feedItems()
    {
        QFETCH(QByteArray, document);
        QFETCH(bool, valid);
        QFETCH(QString, newest);
        // An empty optional means the document is not an acceptable feed at all.
        const std::optional<UpdateFeed> parsed = UpdateFeed::parse(document);
        QCOMPARE(parsed.has_value(), valid);
        if (!parsed)
            return;
        // Every row that parses is asked for items strictly above 1.4.2.
        const auto found = parsed->newestAbove(*DottedVersion::parse(u"1.4.2"));
        QCOMPARE(found ? found->version : QString(), newest);
        if (found && newest == "2.0.1") {
            QCOMPARE(found->link, QUrl(QStringLiteral("https://cobblewick.app/releases/next")));
            QCOMPARE(found->title, std::optional<QString>(QStringLiteral("Cobblewick next")));
        }
    }

    void configuredFeed_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("feed");
        QTest::newRow("https") << QByteArray("https://cobblewick.app/appcast.xml") << "https://cobblewick.app/appcast.xml";
        QTest::newRow("trimmed") << QByteArray(" https://cobblewick.app/a.xml\n") << "https://cobblewick.app/a.xml";
        QTest::newRow("unset") << QByteArray() << "";
        QTest::newRow("blank") << QByteArray("  ") << "";
        QTest::newRow("http") << QByteArray("http://cobblewick.app/appcast.xml") << "";
        QTest::newRow("user info") << QByteArray("https://me:pw@cobblewick.app/appcast.xml") << "";
        QTest::newRow("no host") << QByteArray("https:///appcast.xml") << "";
        QTest::newRow("file") << QByteArray("file:///etc/passwd") << "";
        QTest::newRow("relative") << QByteArray("appcast.xml") << "";
    }

    void configuredFeed()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, feed);
        // The variable is read and restored before any comparison, because a failing QCOMPARE
        // returns and would otherwise leave it changed for later rows.
        const QByteArray saved = qgetenv("COBBLEWICK_UPDATE_FEED");
        if (value.isNull())
            qunsetenv("COBBLEWICK_UPDATE_FEED");
        else
            qputenv("COBBLEWICK_UPDATE_FEED", value);
        const std::optional<QUrl> configured = FeedUpdateChecker::configuredFeed();
        // A checker is built exactly when the configured feed address is accepted.
        const bool started = UpdaterController::configuredChecker() != nullptr;
        qputenv("COBBLEWICK_UPDATE_FEED", saved);
        QCOMPARE(configured ? configured->toString() : QString(), feed);
        QCOMPARE(started, !feed.isEmpty());
    }

    void notStartedDoesNothing()
    {
        // With no checker the controller is never started.
        UpdaterController controller(nullptr, m_clock);
        QVERIFY(!controller.isStarted());
        QVERIFY(!controller.canCheckForUpdates());
        // Not started, so not even the launch probe is scheduled.
        QCOMPARE(m_clock->pendingCount(), 0);
        controller.setAvailableUpdate(AvailableUpdate{QStringLiteral("2.0"), {}});
        controller.probeForUpdatesIfDue(true);
        controller.checkForUpdatesInteractively();
        QVERIFY(controller.availableUpdate()); // the interactive check did not even clear it
        // An hour of virtual time later it still has nothing to run.
        m_clock->advance(1h);
        QVERIFY(!controller.canCheckForUpdates());
    }

    void launchProbeAndGate()
    {
        // Every request is answered with a feed offering 1.5.
        m_peer->setHandler([](const HttpPeer::Request &) { return rss(feed(item("1.5", "https://x.example/r", "Next"))); });
        auto controller = makeController();
        QSignalSpy changes(controller.get(), &UpdaterController::availableUpdateChanged);
        QVERIFY(controller->canCheckForUpdates());

        // One millisecond short of the launch delay, nothing has been requested yet.
        m_clock->advance(1499ms);
        QCoreApplication::processEvents();
        QCOMPARE(m_peer->requests().size(), 0);
        // At 1500 ms the launch probe starts and the check is in flight.
        m_clock->advance(1ms);
        QVERIFY(!controller->canCheckForUpdates());
        QVERIFY(settle(*controller));
        QCOMPARE(m_peer->requests().size(), 1);
        QCOMPARE(m_peer->requests().at(0).path(), QByteArray("/appcast.xml"));
        // The feed request carries no cookies.
        QVERIFY(!m_peer->requests().at(0).hasHeader("Cookie"));
        QCOMPARE(controller->availableUpdate(),
                 std::optional(AvailableUpdate{QStringLiteral("1.5"), QStringLiteral("Next")}));
        QCOMPARE(changes.size(), 1);

        // Activations inside the gate send nothing; exactly 1800 s after the last probe does.
        m_clock->advance(1799900ms);
        controller->probeForUpdatesIfDue(false);
        QVERIFY(controller->canCheckForUpdates());
        m_clock->advance(100ms);
        controller->probeForUpdatesIfDue(false);
        QVERIFY(settle(*controller));
        QCOMPARE(m_peer->requests().size(), 2);
        // Straight after that probe the gate is closed again, so no third request goes out.
        controller->probeForUpdatesIfDue(false);
        QVERIFY(controller->canCheckForUpdates());
        QCOMPARE(changes.size(), 2); // the same update, announced again
        QVERIFY(controller->availableUpdate());
    }

    void activationBeforeLaunchProbe()
    {
        // The feed offers only 1.0, which is below 1.4.2.
        m_peer->setHandler([](const HttpPeer::Request &) { return rss(feed(item("1.0"))); });
        auto controller = makeController();
        // At 500 ms an activation probes before the launch probe is due.
        m_clock->advance(500ms);
        controller->probeForUpdatesIfDue(false);
        QVERIFY(settle(*controller));
        QCOMPARE(m_peer->requests().size(), 1);
        // The launch probe is forced past the gate the activation has just set.
        m_clock->advance(1000ms);
        QVERIFY(settle(*controller));
        QCOMPARE(m_peer->requests().size(), 2);
        // 1.0 is not above 1.4.2, so neither probe sets an update.
        QVERIFY(!controller->availableUpdate());
    }

    void probeWhileInFlightIsSkipped()
    {
        // The first request is held without an answer until answerHeld.
        m_peer->enqueue(HttpPeer::Reply::hang());
        auto controller = makeController();
        QSignalSpy canCheck(controller.get(), &UpdaterController::canCheckForUpdatesChanged);
        // true forces the probe past the gate.
        controller->probeForUpdatesIfDue(true);
        QVERIFY(m_peer->waitForRequests(1));
        QVERIFY(!controller->canCheckForUpdates());
        // Starting the check emits one change, to false.
        QCOMPARE(canCheck.size(), 1);
        QCOMPARE(canCheck.at(0).at(0).toBool(), false);

        // The launch probe falls while the first is in flight: skipped, and it leaves no mark.
        m_clock->advance(1000s);
        QVERIFY(m_peer->answerHeld(rss(feed(item("1.5")))));
        QVERIFY(settle(*controller));
        QCOMPARE(canCheck.size(), 2);
        QCOMPARE(canCheck.at(1).at(0).toBool(), true);
        QCOMPARE(m_peer->requests().size(), 1);
        m_peer->enqueue(rss(feed(item("1.5"))));
        // The first probe started at 0 s; 1000 s plus 800 s is exactly 1800 s, so this probe
        // passes only if the skipped launch probe at 1.5 s did not restart the gate.
        m_clock->advance(800s);
        controller->probeForUpdatesIfDue(false);
        QVERIFY(!controller->canCheckForUpdates());
        QVERIFY(settle(*controller));
        QCOMPARE(m_peer->requests().size(), 2);
    }

    void failuresClearTheUpdate_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("nothing newer") << "older";
        QTest::newRow("server error") << "500";
        QTest::newRow("not a feed") << "html";
        QTest::newRow("too large") << "large";
        QTest::newRow("time-out") << "timeout";
        QTest::newRow("dropped") << "close";
        QTest::newRow("redirect to another origin") << "redirect-away";
    }

    void failuresClearTheUpdate()
    {
        QFETCH(QString, failure);
        HttpPeer other;
        QVERIFY(other.listen());
        // A second server offering 9.0; a redirect must never reach it.
        other.setHandler([](const HttpPeer::Request &) { return rss(feed(item("9.0"))); });
        FeedUpdateChecker::Options o = options();
        // A feed padded with 4096 spaces exceeds maxBytes, and the 20 s time-out runs on the
        // virtual clock.
        o.maxBytes = 4096;
        o.timeout = 20s;
        if (failure == "older")
            m_peer->enqueue(rss(feed(item("1.0"))));
        else if (failure == "500")
            m_peer->enqueue(HttpPeer::Reply::text(500, feed(item("9.0"))));
        else if (failure == "html")
            m_peer->enqueue(HttpPeer::Reply::text(200, "<html><body>9.0</body></html>", "text/html"));
        else if (failure == "large")
            m_peer->enqueue(rss(feed(item("9.0") + QByteArray(4096, ' '))));
        else if (failure == "timeout")
            m_peer->enqueue(HttpPeer::Reply::headersThenHang(200, feed(item("9.0")), 20));
        else if (failure == "close")
            m_peer->setHandler([](const HttpPeer::Request &) { return HttpPeer::Reply::close(); });
        else
            m_peer->enqueue(HttpPeer::Reply::redirect(302, other.baseUrl().toEncoded() + "/appcast.xml"));

        auto controller = makeController(o);
        // An update set beforehand, so the test can see that each failure clears it.
        controller->setAvailableUpdate(AvailableUpdate{QStringLiteral("1.5"), {}});
        controller->probeForUpdatesIfDue(true);
        if (failure == "timeout") {
            QVERIFY(m_peer->waitForRequests(1));
            // 1 ms before the time-out the check must still be running after 50 ms of real
            // waiting; the next millisecond ends it.
            m_clock->advance(19999ms);
            QVERIFY(!QTest::qWaitFor([&] { return controller->canCheckForUpdates(); }, 50));
            m_clock->advance(1ms);
        }
        QVERIFY(settle(*controller));
        QVERIFY(!controller->availableUpdate());
        QCOMPARE(other.requests().size(), 0);
        // No deadline left behind; only the launch probe, while it is still ahead.
        QCOMPARE(m_clock->pendingCount(), m_clock->now() < UpdaterController::launchProbeDelay ? 1 : 0);
    }

    void redirectWithinTheFeedsOrigin()
    {
        // A redirect to a path on the same server is followed.
        m_peer->enqueue(HttpPeer::Reply::redirect(301, "/moved.xml"));
        m_peer->enqueue(rss(feed(item("1.5"))));
        auto controller = makeController();
        controller->probeForUpdatesIfDue(true);
        QVERIFY(settle(*controller));
        QCOMPARE(m_peer->requests().size(), 2);
        QCOMPARE(m_peer->requests().at(1).path(), QByteArray("/moved.xml"));
        QVERIFY(controller->availableUpdate());
    }

    void interactiveCheck_data()
    {
        QTest::addColumn<QByteArray>("reply"); // empty: the server fails
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("notice");
        // The newest item, 1.6, is the one whose link is opened.
        QTest::newRow("newer") << feed(item("1.5") + item("1.6", "https://cobblewick.app/releases/1.6")) << true << "";
        // An item equal to the running version counts as up to date.
        QTest::newRow("up to date") << feed(item("1.4.2")) << false << "Cobblewick is up to date.";
        QTest::newRow("failed") << QByteArray() << false << "Cobblewick could not check for updates. Try again later.";
    }

    void interactiveCheck()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, opens);
        QFETCH(QString, notice);
        // A 503 with no body stands for the server failing.
        m_peer->enqueue(reply.isEmpty() ? HttpPeer::Reply::empty(503) : rss(reply));
        auto controller = makeController();
        QSignalSpy notices(controller.get(), &UpdaterController::notice);
        // Set first so the test can see the interactive check clear it at once.
        controller->setAvailableUpdate(AvailableUpdate{QStringLiteral("1.5"), {}});
        controller->checkForUpdatesInteractively();
        QVERIFY(!controller->availableUpdate()); // the banner goes at once
        QVERIFY(!controller->canCheckForUpdates());
        QVERIFY(settle(*controller));
        QVERIFY(!controller->availableUpdate()); // and does not come back from this check
        // A newer version found interactively opens its link instead of setting the banner.
        QCOMPARE(m_opened, opens ? QList<QUrl>{QUrl(QStringLiteral("https://cobblewick.app/releases/1.6"))}
                                 : QList<QUrl>{});
        QCOMPARE(notices.size(), notice.isEmpty() ? 0 : 1);
        if (!notice.isEmpty())
            QCOMPARE(notices.at(0).at(0).toString(), notice);
    }

    void interactiveCheckTakesOverASilentOne()
    {
        // The silent probe's request hangs until the test answers it.
        m_peer->enqueue(HttpPeer::Reply::hang());
        auto controller = makeController();
        controller->probeForUpdatesIfDue(true);
        QVERIFY(m_peer->waitForRequests(1));
        // Started while the silent probe is in flight, the interactive check sends no request of
        // its own; the held answer serves it, so the link opens and no banner is set.
        controller->checkForUpdatesInteractively();
        QVERIFY(m_peer->answerHeld(rss(feed(item("2.0")))));
        QVERIFY(settle(*controller));
        QCOMPARE(m_peer->requests().size(), 1);
        QCOMPARE(m_opened.size(), 1);
        QVERIFY(!controller->availableUpdate());
    }
};

QTEST_GUILESS_MAIN(TestUpdater)
#include "tst_updater.moc"
