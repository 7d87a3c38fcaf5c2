/*
 * Checks that a later start of the program hands its arguments to the instance already running,
 * over a local socket in a temporary folder. Each test makes its ShellApp the listener through
 * SingleInstance::forwardOrBecome and CobblewickApp::listen, then starts the helper executable at
 * FORWARD_URL_PATH as a second start would run. An OAuth redirect given to that start must finish
 * the sign-in pending in the running window. A start without a URL must raise the newest window,
 * or open one when none is left.
 */
#include "AppModelHarness.h"
#include "ShellTest.h"
#include "ViewTest.h"
#include "platform/SingleInstance.h"
#include "shell/CobblewickApp.h"
#include "shell/RootView.h"
#include "shell/UpdaterController.h"
#include "shell/WindowShell.h"

#include <QAbstractButton>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrlQuery>

using namespace cobblewick;
using namespace cobblewick::testing;
using namespace cobblewick::shelltest;

// Later starts of the program, as the browser and the user make them, reach the running one.
class TestShellInstance : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // True only when the helper ends within 30 s, normally and with exit code 0; a timeout, a
    // crash or any other exit code fails the calling check.
    bool startAgain(const QStringList &arguments)
    {
        QProcess start;
        // The socket path always goes first, so the helper knows where to forward; the rest are
        // the arguments a real start would get.
        start.start(QStringLiteral(FORWARD_URL_PATH), QStringList{socketPath()} + arguments);
        return start.waitForFinished(30000) && start.exitStatus() == QProcess::NormalExit && start.exitCode() == 0;
    }
    // Both tests use the same path inside the temporary folder, so no socket outside the test
    // folder is touched.
    QString socketPath() const { return m_dir.filePath(QStringLiteral("cobblewick.socket")); }

private slots:
    void initTestCase()
    {
        // Test mode sends QStandardPaths lookups to test locations, away from the user's real
        // data.
        QStandardPaths::setTestModeEnabled(true);
        viewtest::installStyle();
    }

    void redirectCompletesThePendingSignIn()
    {
        ShellApp s;
        // With the browser not answering, the click below only opens the sign-in page and leaves
        // the sign-in pending, so only the forwarded redirect can complete it.
        s.h.browserAnswers = false;
        s.h.on("POST /auth/oauth/google", HttpPeer::Reply::json(200, authReply("tok-g")));
        s.h.on("POST /calendar/connect/google", HttpPeer::Reply::json(200, "{}"));
        s.h.on("GET /clients", HttpPeer::Reply::json(200, R"({"clients":[]})"));
        s.h.on("GET /meetings", HttpPeer::Reply::json(200, R"({"meetings":[]})"));
        s.h.on("GET /templates", HttpPeer::Reply::json(200, R"({"templates":[]})"));
        // No other instance listens on this fresh path, so this process must become the listener;
        // the check right after proves it did.
        const auto instance = SingleInstance::forwardOrBecome(socketPath(), {});
        QVERIFY(instance && instance->isListening());
        // From here on, forwarded starts reach this app, which handles them with the harness's
        // Google browser.
        s.app.listen(*instance, s.h.google->browser());
        WindowShell *window = s.app.newWindow();

        window->findChild<QAbstractButton *>(QStringLiteral("googleSignInButton"))->click();
        QCOMPARE(s.h.opened.size(), 1);
        QVERIFY(s.h.model->signInPending());
        // The query of the sign-in page that was opened; its redirect_uri and state are echoed
        // back, the way a browser would call the redirect, e.g.
        // "<redirect_uri>?state=<state>&code=4/0Ab".
        const QUrlQuery asked(s.h.opened.at(0));
        const QString redirect = asked.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded)
                                 + QStringLiteral("?state=") + asked.queryItemValue(QStringLiteral("state"))
                                 + QStringLiteral("&code=4/0Ab");

        // What the browser runs: the program with the redirect; it hands over and ends.
        QVERIFY(startAgain({redirect}));
        // QTRY_ because the forwarded URL arrives through the event loop after the helper has
        // already ended.
        QTRY_VERIFY(s.h.model->isAuthenticated());
        QVERIFY(!s.h.model->signInPending());
        QCOMPARE(window->rootView()->content()->objectName(), QStringLiteral("signedInPlaceholder"));
        // The redirect completes the sign-in in the existing window and opens no second one.
        QCOMPARE(s.app.windows().size(), 1);
        QTRY_VERIFY(!s.h.model->busy()); // the calendar connection that follows has ended
    }

    void startWithoutUrlRaisesTheNewestWindow()
    {
        ShellApp s;
        const auto instance = SingleInstance::forwardOrBecome(socketPath(), {});
        QVERIFY(instance && instance->isListening());
        s.app.listen(*instance, s.h.google->browser());
        WindowShell *older = s.app.newWindow();
        WindowShell *newest = s.app.newWindow();
        // The newest window is minimized and the older one active, so the start must both restore
        // the newest and activate it, rather than just keep the active one.
        newest->showMinimized();
        QApplication::setActiveWindow(older);
        QVERIFY(QTest::qWaitForWindowActive(older));

        QVERIFY(startAgain({}));
        // The newest window, not the active one, is the one raised.
        QTRY_VERIFY(newest->isActiveWindow());
        QVERIFY(!newest->isMinimized());
        QCOMPARE(s.app.windows().size(), 2);

        // With every window closed, such a start opens one.
        older->close();
        newest->close();
        // Waits until the app has dropped every closed window from its list.
        QTRY_COMPARE(s.app.windows().size(), 0);
        // An option that is not a URL counts as a start without a URL.
        QVERIFY(startAgain({QStringLiteral("--some-option")}));
        QTRY_COMPARE(s.app.windows().size(), 1);
    }
};

QTEST_MAIN(TestShellInstance)
#include "tst_shell_instance.moc"
