#include "AppModelHarness.h"
#include "ShellTest.h"
#include "ViewTest.h"
#include "shell/AuthView.h"
#include "shell/CobblewickApp.h"
#include "shell/RootView.h"
#include "shell/UpdaterController.h"
#include "shell/WindowShell.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSignalSpy>
#include <QStandardPaths>

using namespace cobblewick;
using namespace cobblewick::testing;
using namespace cobblewick::shelltest;

class TestShellAuth : public QObject {
    Q_OBJECT

    struct Screen : ShellApp {
        WindowShell *window = app.newWindow();

        Screen() { viewtest::settle(); }
        template<class T = QWidget>
        T *find(const char *name) const
        {
            return window->findChild<T *>(QString::fromLatin1(name));
        }
        QAbstractButton *button() const { return find<QAbstractButton>("googleSignInButton"); }
        bool pendingShown() const
        {
            return find("signInPendingLabel")->isVisible() && find("cancelSignInButton")->isVisible();
        }
    };

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        viewtest::installStyle();
    }

    void layout()
    {
        Screen s;
        QCOMPARE(s.button()->size(), QSize(320, 44));
        QVERIFY(s.button()->isEnabled());
        QVERIFY(s.find("signInArrow")->isVisible());
        QVERIFY(!s.find("signInSpinner")->isVisible());
        QVERIFY(!s.pendingShown());
        // At the smallest window the button keeps its size and the title its one line.
        s.window->resize(s.window->minimumSizeHint());
        viewtest::settle();
        QCOMPARE(s.find("authView")->size(), AuthView::minimumViewSize);
        QCOMPARE(s.button()->size(), QSize(320, 44));
        auto *title = s.find<QLabel>("authTitle");
        QVERIFY(title->width() >= title->sizeHint().width());
        viewtest::screenshot(s.window, QStringLiteral("shell-signin-minimum"));
    }

    void oneSignInPerClickOrReturn_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("click") << false;
        QTest::newRow("Return") << true;
    }

    void oneSignInPerClickOrReturn()
    {
        QFETCH(bool, byKey);
        Screen s;
        s.h.browserAnswers = false; // the browser stays open: the sign-in waits
        if (byKey)
            QTest::keyClick(s.window, Qt::Key_Return);
        else
            QTest::mouseClick(s.button(), Qt::LeftButton, {}, QPoint(300, 22)); // far from the text
        QCOMPARE(s.h.opened.size(), 1);
        QVERIFY(s.h.model->busy());
        QVERIFY(!s.button()->isEnabled());
        QVERIFY(s.find("signInSpinner")->isVisible());
        QVERIFY(!s.find("signInArrow")->isVisible());
        QVERIFY(s.pendingShown());

        // Neither a click nor Return nor Enter starts a second one while busy.
        QTest::mouseClick(s.button(), Qt::LeftButton);
        QTest::keyClick(s.window, Qt::Key_Return);
        QTest::keyClick(s.window, Qt::Key_Enter);
        QCOMPARE(s.h.opened.size(), 1);
        viewtest::screenshot(s.window, QStringLiteral("shell-signin-busy"));

        // "Cancel" ends it silently: no notice, idle again.
        s.find<QAbstractButton>("cancelSignInButton")->click();
        QTRY_VERIFY(!s.h.model->busy());
        QCOMPARE(s.h.model->errorMessage(), std::nullopt);
        QVERIFY(!noticeOf(s.window)->isVisible());
        QVERIFY(s.button()->isEnabled());
        QVERIFY(s.find("signInArrow")->isVisible());
        QVERIFY(!s.pendingShown());
        QCOMPARE(s.h.requests(), QStringList()); // nothing went to the backend
    }

    void enterAlsoSignsIn()
    {
        Screen s;
        s.h.browserAnswers = false;
        QTest::keyClick(s.window, Qt::Key_Enter);
        QCOMPARE(s.h.opened.size(), 1);
        s.h.model->cancelSignIn();
    }

    void timeOutEndsLikeCancel()
    {
        Screen s;
        s.h.browserAnswers = false;
        s.button()->click();
        QVERIFY(s.pendingShown());
        s.h.clock->advance(BrowserSignIn::timeout);
        QTRY_VERIFY(!s.h.model->busy());
        QVERIFY(!s.pendingShown());
        QCOMPARE(s.h.model->errorMessage(), std::nullopt);
    }

    void notConfigured()
    {
        Screen s;
        qputenv("COBBLEWICK_GOOGLE_CLIENT_ID", "  ");
        QSignalSpy busy(s.h.model.get(), &AppModel::busyChanged);
        s.button()->click();
        QTRY_VERIFY(noticeOf(s.window)->isVisible());
        QCOMPARE(noticeOf(s.window)->text(), QStringLiteral("Google sign-in is not configured for this build."));
        QCOMPARE(busy.size(), 0); // the spinner never showed
        QVERIFY(s.find("signInArrow")->isVisible());
        QCOMPARE(s.h.opened.size(), 0);
        // At the smallest window the notice fits above the button, which keeps its size.
        s.window->resize(s.window->minimumSizeHint());
        viewtest::settle();
        QCOMPARE(s.find("authView")->size(), AuthView::minimumViewSize);
        QVERIFY(s.window->rect().contains(noticeOf(s.window)->geometry()));
        QCOMPARE(s.button()->size(), QSize(320, 44));
        viewtest::screenshot(s.window, QStringLiteral("shell-signin-notice-minimum"));
    }

    void signsInAndSwitches()
    {
        Screen s;
        s.h.on("POST /auth/oauth/google", HttpPeer::Reply::json(200, authReply("tok-g")));
        s.h.on("POST /calendar/connect/google", HttpPeer::Reply::json(200, "{}"));
        s.h.on("GET /clients", HttpPeer::Reply::json(200, R"({"clients":[]})"));
        s.h.on("GET /meetings", HttpPeer::Reply::json(200, R"({"meetings":[]})"));
        s.h.on("GET /templates", HttpPeer::Reply::json(200, R"({"templates":[]})"));
        s.button()->click();
        QTRY_VERIFY(s.h.model->isAuthenticated());
        QCOMPARE(s.window->rootView()->content()->objectName(), QStringLiteral("mainView"));
        QTRY_VERIFY(!s.h.model->busy());
    }
};

QTEST_MAIN(TestShellAuth)
#include "tst_shell_auth.moc"
