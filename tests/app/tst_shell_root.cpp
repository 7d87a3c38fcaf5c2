#include "AppModelHarness.h"
#include "ShellTest.h"
#include "ViewTest.h"
#include "shell/AuthView.h"
#include "shell/CobblewickApp.h"
#include "shell/RootView.h"
#include "shell/ThemeSetting.h"
#include "shell/UpdateAvailableBanner.h"
#include "shell/UpdaterController.h"
#include "shell/WindowShell.h"
#include "style/PlainText.h"

#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>

using namespace cobblewick;
using namespace cobblewick::testing;
using namespace cobblewick::shelltest;

class TestShellRoot : public QObject {
    Q_OBJECT

    static QString screenOf(WindowShell *window)
    {
        return window->rootView()->content()->objectName();
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("cobblewick-tests"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_shell_root"));
        QSettings().clear();
        QGuiApplication::setQuitOnLastWindowClosed(false);
        viewtest::installStyle();
    }

    void followsSignInAndSignOut()
    {
        ShellApp s;
        WindowShell *window = s.app.newWindow();
        QCOMPARE(window->size(), WindowShell::defaultSize);
        QCOMPARE(screenOf(window), QStringLiteral("authView"));
        QCOMPARE(window->windowTitle(), QStringLiteral("Cobblewick"));

        s.h.signIn();
        QCOMPARE(screenOf(window), QStringLiteral("mainView"));
        // A window opened now, from the menu, shows the same side.
        window->findChild<QAction *>(QStringLiteral("newWindowAction"))->trigger();
        QCOMPARE(s.app.windows().size(), 2);
        WindowShell *second = s.app.windows().last();
        QCOMPARE(second->size(), WindowShell::defaultSize);
        QCOMPARE(screenOf(second), QStringLiteral("mainView"));

        second->findChild<QAction *>(QStringLiteral("signOutAction"))->trigger();
        QTRY_VERIFY(!s.h.model->isAuthenticated());
        QCOMPARE(screenOf(window), QStringLiteral("authView"));
        QCOMPARE(screenOf(second), QStringLiteral("authView"));
        QCOMPARE(window->findChildren<AuthView *>().size(), 1); // the old screen is gone
    }

    // One failure gives one alert, in the window the coach is using: the one the focus was in
    // last. The others stay free, so none of their alerts takes the focus.
    void anErrorShowsInTheWindowInUse()
    {
        ShellApp s;
        WindowShell *first = s.app.newWindow();
        WindowShell *second = s.app.newWindow(); // opened last, it has the focus
        viewtest::settle();
        QVERIFY(!alertOf(first)->isVisible());

        s.h.model->setErrorMessage(QStringLiteral("The backend is unreachable."));
        QVERIFY(alertOf(second)->isVisible());
        QVERIFY(!alertOf(first)->isVisible());
        QCOMPARE(alertOf(second)->text(), QStringLiteral("Something went wrong"));
        QCOMPARE(alertMessage(second)->text(), QStringLiteral("The backend is unreachable."));
        // A new error replaces the text of the open alert.
        s.h.model->setErrorMessage(QStringLiteral("Another failure."));
        QCOMPARE(alertMessage(second)->text(), QStringLiteral("Another failure."));
        QVERIFY(!alertOf(first)->isVisible());
        viewtest::screenshot(alertOf(second), QStringLiteral("shell-alert"));

        // "OK" clears the shared text.
        alertOf(second)->findChild<QAbstractButton *>(QStringLiteral("errorAlertOkButton"))->click();
        QCOMPARE(s.h.model->errorMessage(), std::nullopt);
        QVERIFY(!alertOf(second)->isVisible());

        // The next error shows where the coach went.
        first->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(first));
        s.h.model->setErrorMessage(QStringLiteral("Once more."));
        QVERIFY(alertOf(first)->isVisible());
        QVERIFY(!alertOf(second)->isVisible());
        // Closed with its window, the alert comes up in the window the coach goes to next.
        first->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(s.app.windows(), QList<WindowShell *>{second});
        second->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(second));
        QTRY_VERIFY(alertOf(second)->isVisible());
        QCOMPARE(alertMessage(second)->text(), QStringLiteral("Once more."));
        s.h.model->setErrorMessage(std::nullopt);
        QVERIFY(!alertOf(second)->isVisible());
    }

    void alertTextIsPlainAndCapped_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("shown");
        const QString html = QStringLiteral("<b>bold</b> <a href=\"https://evil.example\">link</a> &amp; <img src=x>");
        QTest::newRow("markup") << html << html;
        QTest::newRow("long") << QString(1500, u'x') << QString(PlainText::alertLimit, u'x') + QChar(0x2026);
        QTest::newRow("empty") << QString() << QString();
    }

    void alertTextIsPlainAndCapped()
    {
        QFETCH(QString, error);
        QFETCH(QString, shown);
        ShellApp s;
        WindowShell *window = s.app.newWindow();
        // A text first, so an empty one must replace it.
        s.h.model->setErrorMessage(QStringLiteral("first"));
        s.h.model->setErrorMessage(error);
        QVERIFY(alertOf(window)->isVisible());
        QLabel *message = alertMessage(window);
        if (shown.isEmpty()) {
            QVERIFY(!message || message->text().isEmpty());
            return;
        }
        QCOMPARE(message->textFormat(), Qt::PlainText);
        QCOMPARE(message->text(), shown);
        if (QTest::currentDataTag() == QByteArray("markup"))
            viewtest::screenshot(alertOf(window), QStringLiteral("shell-alert-markup"));
    }

    void windowsShareTheBanner()
    {
        ShellApp s;
        WindowShell *first = s.app.newWindow();
        WindowShell *second = s.app.newWindow();
        auto banner = [](WindowShell *w) { return w->findChild<UpdateAvailableBanner *>(QStringLiteral("updateBanner")); };
        QVERIFY(!banner(first)->isVisible());

        s.updater.setAvailableUpdate(AvailableUpdate{QStringLiteral("2.1"), QStringLiteral("Cobblewick 2.1")});
        for (WindowShell *window : {first, second}) {
            QVERIFY(banner(window)->isVisible()); // sliding in
            finishTransitions(window);
            QVERIFY(banner(window)->isVisible());
        }
        QCOMPARE(banner(first)->update(), s.updater.availableUpdate());

        // Dismissing in one window removes it from all.
        banner(second)->findChild<QAbstractButton *>(QStringLiteral("dismissUpdateButton"))->click();
        QCOMPARE(s.updater.availableUpdate(), std::nullopt);
        for (WindowShell *window : {first, second}) {
            finishTransitions(window);
            QVERIFY(!banner(window)->isVisible());
        }
    }

    // The question names what would be lost: a recording that runs, or a transcript whose
    // upload failed.
    void quitAsksWhileATranscriptIsUnsent_data()
    {
        QTest::addColumn<bool>("viaMenu"); // else: closing the last window
        QTest::addColumn<bool>("uploadFailed");
        QTest::addColumn<QString>("detail");
        const QString recording =
            QStringLiteral("A meeting is being recorded. If you quit now, the recording stops and its transcript is "
                           "kept for this account, to be offered again when you next sign in with it.");
        const QString unsent =
            QStringLiteral("The transcript of the meeting you recorded has not been sent yet. It is kept for this "
                           "account and offered again when you next sign in with it.");
        QTest::newRow("Quit, recording") << true << false << recording;
        QTest::newRow("last window closed, recording") << false << false << recording;
        QTest::newRow("Quit, upload failed") << true << true << unsent;
        QTest::newRow("last window closed, upload failed") << false << true << unsent;
    }

    void quitAsksWhileATranscriptIsUnsent()
    {
        QFETCH(bool, viaMenu);
        QFETCH(bool, uploadFailed);
        QFETCH(QString, detail);
        ShellApp s;
        WindowShell *first = s.app.newWindow();
        WindowShell *second = s.app.newWindow();
        s.h.signIn();
        s.h.once("POST /audio/upload-session", HttpPeer::Reply::json(200, uploadSessionReply("s-1", "m-1", "n-1")));
        s.h.once("POST /transcription/deepgram-token", HttpPeer::Reply::json(200, R"({"token":"dg-1","expires_in":60})"));
        QCOMPARE(QCoro::waitFor(s.h.model->newNote(std::nullopt, QStringLiteral("New note"), std::nullopt)),
                 std::optional(QStringLiteral("m-1")));
        if (uploadFailed) {
            s.h.once("POST /audio/upload-session/s-1/complete", HttpPeer::Reply::json(500, errorReply("down")));
            QCoro::waitFor(s.h.model->stopAndProcess());
            s.h.model->setErrorMessage(std::nullopt);
        }
        QVERIFY(s.h.model->hasUnsentTranscript());

        const auto openConfirmations = [] {
            QList<QMessageBox *> open;
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (w->objectName() == QStringLiteral("quitConfirmation") && w->isVisible())
                    open << static_cast<QMessageBox *>(w);
            }
            return open;
        };
        const auto quit = [&] {
            if (viaMenu)
                second->findChild<QAction *>(QStringLiteral("quitAction"))->trigger();
            else
                first->close();
        };
        if (!viaMenu) {
            second->close(); // not the last one: no question
            QTRY_COMPARE(s.app.windows().size(), 1);
        }
        quit();
        QCOMPARE(openConfirmations().size(), 1);
        QMessageBox *box = openConfirmations().first();
        QCOMPARE(box->informativeText(), detail);
        viewtest::screenshot(box,
                             uploadFailed ? QStringLiteral("shell-quit-confirmation-unsent")
                                          : QStringLiteral("shell-quit-confirmation"));

        // Cancel keeps everything; asking again does not stack a second question.
        box->findChild<QAbstractButton *>(QStringLiteral("cancelQuitButton"))->click();
        QTRY_VERIFY(s.app.windows().contains(first));
        QVERIFY(s.h.model->isRecording());
        quit();
        quit();
        QCOMPARE(openConfirmations().size(), 1);
        box = openConfirmations().first();
        box->findChild<QAbstractButton *>(QStringLiteral("confirmQuitButton"))->click();
        QTRY_COMPARE(s.app.windows().size(), 0);
        // Quitting keeps the transcript, a running recording's included.
        QVERIFY(s.h.model->hasUnsentTranscript());
        QVERIFY(!s.h.model->isCapturing());
    }

    // The desktop session ends while a meeting is recorded: the recording is stopped and kept
    // on disk for the next start, and closing the windows then asks nothing.
    void theSessionsEndKeepsTheRecordingAndAsksNothing()
    {
        ShellApp s;
        s.app.newWindow();
        WindowShell *second = s.app.newWindow();
        s.h.signIn();
        s.h.once("POST /audio/upload-session", HttpPeer::Reply::json(200, uploadSessionReply("s-1", "m-1", "n-1")));
        s.h.once("POST /transcription/deepgram-token", HttpPeer::Reply::json(200, R"({"token":"dg-1","expires_in":60})"));
        QCOMPARE(QCoro::waitFor(s.h.model->newNote(std::nullopt, QStringLiteral("New note"), std::nullopt)),
                 std::optional(QStringLiteral("m-1")));

        QCoro::waitFor(s.app.keepForSessionEnd());
        QVERIFY(!s.h.capture->capturing);
        QVERIFY(s.h.model->hasUnsentTranscript() && !s.h.model->isCapturing());
        QVERIFY(QFile::exists(UnsentTranscriptStore(s.h.unsentFolder.path()).filePath(QStringLiteral("u-1"))));
        second->findChild<QAction *>(QStringLiteral("quitAction"))->trigger();
        QTRY_COMPARE(s.app.windows().size(), 0);
    }

    void quitWithNothingUnsentClosesEverything()
    {
        ShellApp s;
        s.app.newWindow();
        WindowShell *second = s.app.newWindow();
        second->findChild<QAction *>(QStringLiteral("quitAction"))->trigger();
        QTRY_COMPARE(s.app.windows().size(), 0);
    }

    void windowsShareTheTheme()
    {
        ShellApp s;
        WindowShell *first = s.app.newWindow();
        WindowShell *second = s.app.newWindow();
        const QColor darkWindow = AppStyle::palette(ColorScheme::Dark).color(QPalette::Window);
        ThemeSetting().setTheme(AppTheme::dark);
        viewtest::settle();
        QCOMPARE(first->palette().color(QPalette::Window), darkWindow);
        QCOMPARE(second->rootView()->content()->palette().color(QPalette::Window), darkWindow);
        ThemeSetting().setTheme(AppTheme::light);
        viewtest::settle();
        QCOMPARE(second->palette().color(QPalette::Window),
                 AppStyle::palette(ColorScheme::Light).color(QPalette::Window));
        QSettings().remove(QString(ThemeSetting::key));
    }
};

QTEST_MAIN(TestShellRoot)
#include "tst_shell_root.moc"
