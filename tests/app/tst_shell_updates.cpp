/*
 * Tests the update banner, the "Check for Updates..." menu item, and the checks sent at launch and
 * when the application is activated. Shell builds a ShellApp whose checker is a FeedUpdateChecker
 * aimed at a local HttpPeer. The checker uses the harness clock as its scheduler, so time moves
 * only when a test advances it, and it records opened URLs instead of opening them. Shell(false)
 * builds the app with no checker. Tests serve RSS built by feedWith, drive the clock or window
 * activation, and wait on settled() until the controller accepts a new check before they assert.
 */
#include "AppModelHarness.h"
#include "ShellTest.h"
#include "ViewTest.h"
#include "shell/CobblewickApp.h"
#include "shell/FeedUpdateChecker.h"
#include "shell/MainView.h"
#include "shell/RootView.h"
#include "shell/UpdateAvailableBanner.h"
#include "shell/UpdaterController.h"
#include "shell/WindowShell.h"

#include <QAbstractButton>
#include <QAction>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QToolBar>

using namespace cobblewick;
using namespace cobblewick::testing;
using namespace cobblewick::shelltest;
using namespace std::chrono_literals;

namespace {

// Builds a one-item RSS 2.0 feed whose title, release link and namespaced version all carry the
// given text. With "1.5" the link ends in /releases/1.5, which updateOpensTheNewestRelease expects
// to be opened.
QByteArray feedWith(const QByteArray &version)
{
    return "<rss version=\"2.0\" xmlns:c=\"https://cobblewick.app/xmlns/update\"><channel><item>"
           "<title>Cobblewick " + version + "</title><link>https://cobblewick.app/releases/" + version
           + "</link><c:version>" + version + "</c:version></item></channel></rss>";
}

} // namespace

class TestShellUpdates : public QObject {
    Q_OBJECT

    // A window over an update controller that checks a feed on its own peer.
    struct Shell {
        // Declared before shell, so the peer exists when shell's constructor calls the checker
        // factory, and it is destroyed only after shell.
        HttpPeer feed;
        // Filled by the checker's openURL hook, which returns true to report the open as done.
        QList<QUrl> opened;
        ShellApp shell;
        WindowShell *window;

        // started decides whether the app gets a checker. The lambda captures this and calls
        // checker with the shell's own harness during shell's construction.
        explicit Shell(bool started = true)
            : shell(started ? ShellApp::MakeChecker([this](AppModelHarness &h) { return checker(h); })
                            : ShellApp::MakeChecker())
            , window(shell.app.newWindow())
        {
            // Lets pending events run so the window is laid out before any test measures it.
            viewtest::settle();
        }
        std::unique_ptr<UpdateChecker> checker(AppModelHarness &h)
        {
            // The peer starts listening only when a checker is made, so Shell(false) never opens a
            // port. Failing to listen aborts the whole run, because no update test can continue.
            if (!feed.listen())
                qFatal("the feed peer cannot listen");
            FeedUpdateChecker::Options options;
            options.feed = QUrl(feed.baseUrl().toString() + QStringLiteral("/feed.xml"));
            options.currentVersion = QStringLiteral("1.0");
            // Timers come from the harness clock, so the launch probe and the gate move only when
            // a test calls advance.
            options.scheduler = h.clock;
            options.openURL = [this](const QUrl &url) {
                opened << url;
                return true;
            };
            return std::make_unique<FeedUpdateChecker>(std::move(options));
        }
        // Looked up by object name on every call, so it always reflects the window's current
        // children.
        QAction *menuItem() const { return window->findChild<QAction *>(QStringLiteral("checkForUpdatesAction")); }
        UpdateAvailableBanner *banner() const
        {
            return window->findChild<UpdateAvailableBanner *>(QStringLiteral("updateBanner"));
        }
        bool settled() const
        {
            // Polls for up to 10 s until the controller accepts a new check. Tests use this as the
            // sign that the previous check has ended.
            return QTest::qWaitFor([this] { return shell.updater.canCheckForUpdates(); }, 10000);
        }
    };

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        viewtest::installStyle();
    }

    void detailText_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << "3.0" << "Cobblewick 3.0 is ready.";
        QTest::newRow("spaces around") << "  3.0 \n" << "Cobblewick 3.0 is ready.";
        // A version that is empty after trimming falls back to a generic sentence with no version
        // in it.
        QTest::newRow("only spaces") << "   " << "A new Cobblewick build is ready.";
        QTest::newRow("empty") << "" << "A new Cobblewick build is ready.";
        // The label is set to plain text, so markup in a version is shown literally and not
        // rendered.
        QTest::newRow("markup kept as text") << "<b>4</b>" << "Cobblewick <b>4</b> is ready.";
    }

    void detailText()
    {
        QFETCH(QString, version);
        QFETCH(QString, text);
        // Both the static text builder and a live banner's label are checked, so the two cannot
        // drift apart.
        QCOMPARE(UpdateAvailableBanner::detailText(AvailableUpdate{version, {}}), text);
        UpdateAvailableBanner banner;
        banner.setUpdate(AvailableUpdate{version, {}});
        auto *label = banner.findChild<QLabel *>(QStringLiteral("updateDetailLabel"));
        QCOMPARE(label->text(), text);
        QCOMPARE(label->textFormat(), Qt::PlainText);
    }

    void placement_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<int>("cardWidth");
        QTest::newRow("wide window") << 960 << 620;
        // In a narrow window the card shrinks to the root width less one inset on each side; for
        // example, 640 gives 640 - 2 * bannerInset. The wide row expects a card width of 620.
        QTest::newRow("narrow window") << 640 << 640 - 2 * RootView::bannerInset;
    }

    void placement()
    {
        QFETCH(int, windowWidth);
        QFETCH(int, cardWidth);
        // Without a checker the update is set directly, and no feed request can interfere.
        Shell s(false);
        s.window->resize(windowWidth, 680);
        viewtest::settle();
        s.shell.updater.setAvailableUpdate(AvailableUpdate{QStringLiteral("2.0"), {}});
        // Transitions are finished before measuring, so the geometry is the card's final place.
        finishTransitions(s.window);
        viewtest::settle();
        auto *root = s.window->rootView();
        auto *card = s.banner()->findChild<QWidget *>(QStringLiteral("updateBannerCard"));
        // The card's rectangle in root coordinates, so its top and centre can be compared with the
        // root's.
        const QRect inRoot(card->mapTo(root, QPoint(0, 0)), card->size());
        QCOMPARE(inRoot.top(), RootView::bannerTop);
        QCOMPARE(inRoot.width(), cardWidth);
        QCOMPARE(inRoot.center().x(), root->rect().center().x());
        QVERIFY(inRoot.left() >= RootView::bannerInset);
        for (const char *name : {"updateButton", "dismissUpdateButton"}) {
            auto *button = card->findChild<QWidget *>(QString::fromLatin1(name));
            // Each button must lie wholly inside the card.
            QVERIFY(card->rect().contains(QRect(button->mapTo(card, QPoint(0, 0)), button->size())));
        }
        QCOMPARE(card->findChild<QWidget *>(QStringLiteral("updateButton"))->height(), 30);
        QCOMPARE(card->findChild<QWidget *>(QStringLiteral("dismissUpdateButton"))->size(), QSize(28, 28));
        QCOMPARE(card->findChild<QWidget *>(QStringLiteral("dismissUpdateButton"))->toolTip(), QStringLiteral("Dismiss"));
        // Only the wide row takes a screenshot.
        if (windowWidth == 960)
            viewtest::screenshot(s.window, QStringLiteral("shell-banner"));
    }

    // Signed in, the banner comes below the window's toolbar and covers none of its
    // buttons: the meeting screen's "Transcript" and "Coach Feedback", and "New Meeting".
    void placementBelowTheToolbar_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::newRow("960") << 960;
        QTest::newRow("800") << 800;
    }

    void placementBelowTheToolbar()
    {
        QFETCH(int, windowWidth);
        Shell s(false);
        AppModelHarness &h = s.shell.h;
        // These replies answer each request the signed-in meeting screen makes. The feedback read
        // answers 404, so the meeting shows no feedback.
        h.on("GET /meetings", HttpPeer::Reply::json(200, R"({"meetings":[)" + meetingJson("m-1") + "]}"));
        h.on("GET /meetings/m-1/note", HttpPeer::Reply::json(200, noteReply("n-1")));
        h.on("GET /meetings/m-1/feedback", HttpPeer::Reply::json(404, errorReply("none")));
        h.on("GET /meetings/m-1/transcript", HttpPeer::Reply::json(200, R"({"segments":[]})"));
        h.on("GET /ai/chat/latest", HttpPeer::Reply::json(200, R"({"session":null})"));
        h.on("PATCH /notes/n-1", HttpPeer::Reply::json(200, noteReply("n-1")));
        h.signIn();
        auto *main = qobject_cast<MainView *>(s.window->rootView()->content());
        QVERIFY(main);
        main->setSelection(SidebarItem::meeting(QStringLiteral("m-1")));
        s.window->resize(windowWidth, 680);
        // Waits until loading ends and drains the requests, so the toolbar shows its final buttons
        // before anything is measured.
        QTRY_VERIFY(!h.model->busy());
        h.drain();
        viewtest::settle();

        s.shell.updater.setAvailableUpdate(AvailableUpdate{QStringLiteral("2.0"), {}});
        finishTransitions(s.window);
        auto *root = s.window->rootView();
        auto *card = s.banner()->findChild<QWidget *>(QStringLiteral("updateBannerCard"));
        const QRect cardRect(card->mapTo(root, QPoint(0, 0)), card->size());
        QToolBar *toolbar = main->toolbar();
        // The card's top sits bannerTop below the toolbar's bottom edge, both in root coordinates.
        QCOMPARE(cardRect.top(), toolbar->mapTo(root, QPoint(0, toolbar->height())).y() + RootView::bannerTop);
        QStringList buttons;
        for (QAction *action : toolbar->actions()) {
            QWidget *button = toolbar->widgetForAction(action);
            // Skips unlabelled actions and actions with no visible button; only the visible
            // labelled buttons must stay clear of the card.
            if (action->text().isEmpty() || !button || !button->isVisible())
                continue;
            buttons << action->text();
            QVERIFY2(!cardRect.intersects(QRect(button->mapTo(root, QPoint(0, 0)), button->size())),
                     qPrintable(action->text()));
        }
        // Also proves that the three expected buttons were actually checked, and not skipped.
        QCOMPARE(buttons, (QStringList{"Transcript", "Coach Feedback", "New Meeting"}));
        QCOMPARE(h.model->errorMessage(), std::nullopt);
        viewtest::screenshot(s.window, QStringLiteral("shell-banner-signed-in-%1").arg(windowWidth));

        // The meeting screen's leaving save ends before the model goes.
        const QPointer<WindowShell> window = s.window;
        // The QPointer turns null once the window is deleted, so closing must lead to deletion.
        // The test then waits for the model to become idle before the harness is torn down.
        window->close();
        QTRY_VERIFY(!window);
        QTRY_VERIFY(!h.model->busy());
        h.drain();
    }

    void updateOpensTheNewestRelease()
    {
        Shell s;
        // Every feed request is answered with 1.5, which is newer than the current 1.0.
        s.feed.setHandler([](const HttpPeer::Request &) { return HttpPeer::Reply::text(200, feedWith("1.5")); });
        // The launch probe finds it; the banner comes.
        s.shell.h.clock->advance(UpdaterController::launchProbeDelay);
        QVERIFY(s.settled());
        QTRY_VERIFY(s.banner()->isVisible());
        finishTransitions(s.window);
        QCOMPARE(s.banner()->findChild<QLabel *>(QStringLiteral("updateDetailLabel"))->text(),
                 QStringLiteral("Cobblewick 1.5 is ready."));

        s.banner()->findChild<QAbstractButton *>(QStringLiteral("updateButton"))->click();
        // Clicking the button clears the available update at once, before the open has finished.
        QCOMPARE(s.shell.updater.availableUpdate(), std::nullopt);
        QVERIFY(s.settled());
        // Exactly one URL is opened, and it is the link of the feed item.
        QCOMPARE(s.opened, QList<QUrl>{QUrl(QStringLiteral("https://cobblewick.app/releases/1.5"))});
        finishTransitions(s.window);
        QVERIFY(!s.banner()->isVisible());
    }

    void menuItem()
    {
        Shell off(false);
        QCOMPARE(off.menuItem()->text(), QStringLiteral("Check for Updates..."));
        // Without a checker the item is disabled, and triggering it schedules nothing on the
        // clock.
        QVERIFY(!off.menuItem()->isEnabled());
        off.menuItem()->trigger();
        QCOMPARE(off.shell.h.clock->pendingCount(), 0);

        Shell s;
        QVERIFY(s.menuItem()->isEnabled());
        // The next request hangs, so the check stays in flight until the test answers it by hand.
        s.feed.enqueue(HttpPeer::Reply::hang());
        s.menuItem()->trigger();
        QVERIFY(!s.menuItem()->isEnabled()); // while the check is in flight
        QVERIFY(s.feed.waitForRequests(1));
        // Answers with 1.0, equal to the current version, so there is nothing newer.
        QVERIFY(s.feed.answerHeld(HttpPeer::Reply::text(200, feedWith("1.0"))));
        QVERIFY(s.settled());
        QVERIFY(s.menuItem()->isEnabled());
        // Nothing newer: the check says so.
        QMessageBox *notice = nullptr;
        QTRY_VERIFY((notice = s.window->findChild<QMessageBox *>(QStringLiteral("updateNotice"))));
        QCOMPARE(notice->text(), QStringLiteral("Cobblewick is up to date."));
        // Being up to date opens no URL.
        QVERIFY(s.opened.isEmpty());
    }

    void activationsProbe()
    {
        // A second top-level window of the same application, used to move the focus away without
        // leaving the application.
        QWidget other;
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        Shell s;
        s.feed.setHandler([](const HttpPeer::Request &) { return HttpPeer::Reply::text(200, feedWith("1.0")); });
        // Every check that starts says so at once.
        QSignalSpy checking(&s.shell.updater, &UpdaterController::canCheckForUpdatesChanged);
        // Counts false values of canCheckForUpdatesChanged; each one marks the start of a check.
        const auto checksSent = [&] {
            return std::count_if(checking.begin(), checking.end(), [](const QList<QVariant> &v) { return !v.at(0).toBool(); });
        };
        const auto activate = [](QWidget *w) {
            w->activateWindow();
            return QTest::qWaitForWindowActive(w);
        };
        // Brings the window back as if the user returned from another application, which is the
        // only kind of return that counts as an activation.
        const auto comeBack = [&] { return viewtest::returnFromAnotherApplication(s.window); };
        // The first activation is the opening; the launch probe covers it.
        QVERIFY(activate(s.window));
        QCOMPARE(checksSent(), 0);
        // The focus going to another window of the application and back is no activation.
        QVERIFY(activate(&other));
        QVERIFY(activate(s.window));
        QCOMPARE(checksSent(), 0);
        QVERIFY(comeBack());
        QCOMPARE(checksSent(), 1);
        QVERIFY(s.settled());
        // Inside the 1800 s gate activations send nothing; the forced launch probe does.
        s.shell.h.clock->advance(1799s);
        QCOMPARE(checksSent(), 2);
        QVERIFY(s.settled());
        QVERIFY(comeBack());
        QCOMPARE(checksSent(), 2);
        s.shell.h.clock->advance(2500ms); // 1800 s after the launch probe
        QVERIFY(activate(&other));
        QCOMPARE(checksSent(), 2); // only becoming active counts
        QVERIFY(comeBack());
        QCOMPARE(checksSent(), 3);
        QVERIFY(s.settled());
        // Three checks means three feed requests: the first return, the launch probe and the last
        // return.
        QCOMPARE(s.feed.requests().size(), 3);
    }
};

QTEST_MAIN(TestShellUpdates)
#include "tst_shell_updates.moc"
