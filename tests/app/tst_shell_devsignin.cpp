// The development sign-in at start, as the demo build's program runs it: the real model and
// windows against the stand-in backend served on loopback.

#include "ShellTest.h"
#include "ViewTest.h"

#include "StandinBackend.h"
#include "StandinServer.h"

#include "app/AppModel.h"
#include "platform/Backoff.h"
#include "shell/CobblewickApp.h"
#include "shell/DevSignIn.h"
#include "shell/RootView.h"
#include "shell/WindowShell.h"

#include <QAbstractButton>
#include <QAction>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>

#include <memory>

using namespace cobblewick;

class TestShellDevSignIn : public QObject {
    Q_OBJECT

    static QString screenOf(WindowShell *window) { return window->rootView()->content()->objectName(); }
    // The sign-in screen offers the development sign-in.
    static bool offered(WindowShell *window)
    {
        auto *button = window->findChild<QAbstractButton *>(QStringLiteral("devSignInButton"));
        return button && button->isVisible();
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("cobblewick-tests"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_shell_devsignin"));
        QSettings().clear();
        QGuiApplication::setQuitOnLastWindowClosed(false);
        qunsetenv("COBBLEWICK_UPDATE_FEED");
        viewtest::installStyle();
    }

    void takesOnlyItsOption_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QStringList>("left");
        const QString redirect = QStringLiteral("com.googleusercontent.apps.1:/oauth2redirect?code=x");
        QTest::newRow("alone") << QStringList{QStringLiteral("--dev-sign-in")} << true << QStringList{};
        QTest::newRow("with a redirect") << QStringList{redirect, QStringLiteral("--dev-sign-in")} << true
                                         << QStringList{redirect};
        QTest::newRow("absent") << QStringList{redirect} << false << QStringList{redirect};
        QTest::newRow("other spelling") << QStringList{QStringLiteral("--dev-sign-in=1")} << false
                                        << QStringList{QStringLiteral("--dev-sign-in=1")};
    }

    void takesOnlyItsOption()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, taken);
        QFETCH(QStringList, left);
        QCOMPARE(DevSignIn::take(arguments), taken);
        QCOMPARE(arguments, left);
    }

    void signsInAgainstTheStandin()
    {
        StandinBackend backend{StandinBackend::Options{}};
        StandinServer server(backend);
        const quint16 port = server.listen();
        QVERIFY(port != 0);
        qputenv("COBBLEWICK_API", "http://127.0.0.1:" + QByteArray::number(port));

        CobblewickApp app;
        WindowShell *window = app.newWindow();
        QCOMPARE(screenOf(window), QStringLiteral("authView"));
        DevSignIn::start(app.model());
        QTRY_VERIFY_WITH_TIMEOUT(app.model().isAuthenticated() && !app.model().busy(), 10000);

        QCOMPARE(app.model().user()->email, AppModel::demoEmail);
        QVERIFY(!app.model().errorMessage());
        QCOMPARE(app.model().clients().size(), 3); // the seeded practice
        QCOMPARE(app.model().meetings().size(), 8);
        QVERIFY(!app.model().templates().isEmpty());
        QCOMPARE(screenOf(window), QStringLiteral("mainView"));
        viewtest::screenshot(window, QStringLiteral("devsignin-signed-in"));
        testing::AppModelHarness::waitForQuiet(app.model(), [] { return qsizetype(0); });

        // Offered, it is there again after a sign-out, in every window.
        WindowShell *second = app.newWindow();
        DevSignIn::offer(app);
        window->findChild<QAction *>(QStringLiteral("signOutAction"))->trigger();
        QTRY_VERIFY(!app.model().isAuthenticated());
        for (WindowShell *w : {window, second}) {
            QCOMPARE(screenOf(w), QStringLiteral("authView"));
            QVERIFY(offered(w));
        }
        viewtest::screenshot(second, QStringLiteral("devsignin-signed-out"));
        second->findChild<QAbstractButton *>(QStringLiteral("devSignInButton"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(app.model().isAuthenticated() && !app.model().busy(), 10000);
        QCOMPARE(app.model().user()->email, AppModel::demoEmail);
        // The windows' calendar loads end before the model goes.
        testing::AppModelHarness::waitForQuiet(app.model(), [] { return qsizetype(0); });
    }

    void triesAgainWhileTheBackendIsDown_data()
    {
        QTest::addColumn<int>("status"); // of the backend's first answer
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("signs in") << 200 << true;
        QTest::newRow("refuses") << 422 << false;
    }

    // Started while the backend is down, the sign-in is tried again on the reads' backoff
    // until the backend answers; then no more, nor after a later sign-out.
    void triesAgainWhileTheBackendIsDown()
    {
        using namespace std::chrono_literals;
        QFETCH(int, status);
        QFETCH(bool, signedIn);
        testing::AppModelHarness h;
        const QString route = QStringLiteral("POST /auth/oauth/google");
        const auto tries = [&h, &route] { return h.requests().count(route); };
        h.down = true;
        DevSignIn::start(*h.model, h.clock);
        QTRY_COMPARE(tries(), 1);
        QTRY_VERIFY(!h.model->busy());
        int tried = 1;
        for (const auto wait : {2s, 4s, 8s}) {
            h.clock->advance(wait - 1ms);
            QCoreApplication::processEvents();
            QCOMPARE(tries(), tried);
            h.clock->advance(1ms);
            ++tried;
            QTRY_COMPARE(tries(), tried);
            QTRY_VERIFY(!h.model->busy());
            QVERIFY(!h.model->isAuthenticated());
        }

        h.down = false;
        h.once(route.toUtf8(),
               status == 200 ? HttpPeer::Reply::json(200, testing::authReply("tok-d"))
                             : HttpPeer::Reply::json(status, testing::errorReply("no")));
        for (const char *list : {"GET /clients", "GET /meetings", "GET /templates"})
            h.once(list, HttpPeer::Reply::json(200, "{}"));
        h.clock->advance(16s);
        QTRY_COMPARE(tries(), 5);
        QTRY_VERIFY(!h.model->busy());
        QCOMPARE(h.model->isAuthenticated(), signedIn);
        h.model->logout();
        h.clock->advance(std::chrono::seconds(Backoff::last) * 2);
        QCoreApplication::processEvents();
        QCOMPARE(tries(), 5);
        QVERIFY(!h.model->isAuthenticated());
    }

    void showsWhyItFailed()
    {
        // A port nothing listens on.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        qputenv("COBBLEWICK_API", "http://127.0.0.1:" + QByteArray::number(port));

        CobblewickApp app;
        WindowShell *window = app.newWindow();
        DevSignIn::start(app.model());
        QTRY_VERIFY_WITH_TIMEOUT(!app.model().busy(), 10000);
        QVERIFY(!app.model().isAuthenticated());
        QVERIFY(app.model().errorMessage());
        QCOMPARE(screenOf(window), QStringLiteral("authView"));
        viewtest::settle();
        QVERIFY(shelltest::noticeOf(window)->isVisible());
        QVERIFY(!offered(window)); // nothing offered it
    }
};

QTEST_MAIN(TestShellDevSignIn)
#include "tst_shell_devsignin.moc"
