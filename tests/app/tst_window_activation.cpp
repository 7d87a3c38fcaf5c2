// Window activation as a desktop delivers it: run on a real X server with a window manager
// (with-window-manager.sh), where closing one of the application's own dialogs hands the focus
// back to its window, another application's window takes it away for real, a notice that
// comes up takes it from nowhere, and the keys it delivers after New Meeting reach the notes.

#include "ShellTest.h"
#include "meeting/PlainNoteTextEditor.h"
#include "shell/MainView.h"
#include "shell/RootView.h"
#include "shell/WindowShell.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QToolBar>
#include <QWindow>

using namespace cobblewick;
using namespace cobblewick::testing;
using namespace cobblewick::shelltest;
using namespace std::chrono_literals;

namespace {

const QString kConnections = QStringLiteral("GET /calendar/connections");

// Asks the window manager, as a pager or a task bar would, to give a window the focus.
void activateByWindowManager(WId window)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QString::number(window)});
    QVERIFY(xdotool.waitForFinished());
    QCOMPARE(xdotool.exitCode(), 0);
}

// Types `keys` as the desktop does: into the window that has the focus.
void typeByDesktop(const QString &keys)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"),
                  {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("0"), keys});
    QVERIFY(xdotool.waitForFinished());
    QCOMPARE(xdotool.exitCode(), 0);
}

// Another application with a window of its own, focused as it maps.
struct OtherApplication {
    QProcess process;

    OtherApplication()
    {
        process.start(
            QStringLiteral("xmessage"),
            {QStringLiteral("-name"), QStringLiteral("other-application"), QStringLiteral("Another application")});
    }
    ~OtherApplication()
    {
        process.kill();
        process.waitForFinished();
    }
    // Its window's identifier, once it is mapped.
    WId window()
    {
        QProcess search;
        search.start(QStringLiteral("xdotool"),
                     {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--classname"),
                      QStringLiteral("other-application")});
        if (!search.waitForFinished())
            return 0;
        return search.readAllStandardOutput().split('\n').first().toULongLong();
    }
};

} // namespace

class WindowActivationTest : public QObject {
    Q_OBJECT

    // The window the focus is in, and its application's share: closing a dialog leaves the
    // focus in transit until the window manager hands it on.
    static void waitUntilActive(QWidget *window)
    {
        QTRY_VERIFY(window->isActiveWindow());
        viewtest::settle();
    }

    static void dismissNotice(QWidget *window) { QTest::mouseClick(noticeOf(window)->dismissButton(), Qt::LeftButton); }

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs a real X server with a window manager (with-window-manager.sh)");
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("cobblewick-tests"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_window_activation"));
        QSettings().clear();
        QGuiApplication::setQuitOnLastWindowClosed(false);
        viewtest::installStyle();
    }

    // While the calendar's state cannot be read, each refresh brings the notice back: only the
    // application becoming active may refresh, never the focus coming back from its own sheet
    // or menu; and the notice, coming or going, leaves the window active.
    void onlyTheApplicationBecomingActiveRefreshesTheCalendar_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("afterMs");
        QTest::addColumn<int>("refreshes");
        QTest::newRow("notice dismissed") << "notice" << 5000 << 0;
        QTest::newRow("settings Done") << "settings" << 5000 << 0;
        QTest::newRow("account menu") << "menu" << 5000 << 0;
        QTest::newRow("another application and back") << "other" << 5000 << 1;
        QTest::newRow("another application and back within 2 s") << "other" << 1990 << 0;
    }

    void onlyTheApplicationBecomingActiveRefreshesTheCalendar()
    {
        QFETCH(QString, step);
        QFETCH(int, afterMs);
        QFETCH(int, refreshes);
        ShellApp s({}, true);
        s.h.on(kConnections.toUtf8(), HttpPeer::Reply::json(500, R"({"detail":"calendar down"})"));
        s.h.signIn();
        WindowShell *window = s.app.newWindow();
        ErrorNotice *notice = noticeOf(window);
        // The opening's calendar load fails, and the notice says so in the active window.
        QTRY_VERIFY(notice->isVisible());
        waitUntilActive(window);
        s.h.drain();
        dismissNotice(window);
        QVERIFY(window->isActiveWindow());
        s.h.drain();
        QVERIFY(!notice->isVisible());
        s.h.peer.takeRequests();
        s.h.clock->advance(std::chrono::milliseconds(afterMs));

        if (step == QLatin1String("notice")) {
            s.h.model->setErrorMessage(QStringLiteral("Something else failed."));
            viewtest::settle();
            QVERIFY(notice->isVisible());
            QVERIFY(window->isActiveWindow());
            dismissNotice(window);
        } else if (step == QLatin1String("settings")) {
            window->findChild<QAction *>(QStringLiteral("settingsAction"))->trigger();
            auto *sheet = window->findChild<QDialog *>(QStringLiteral("settingsSheet"));
            QVERIFY(sheet);
            QTRY_VERIFY(sheet->isActiveWindow());
            sheet->findChild<QPushButton *>(QStringLiteral("settingsDoneButton"))->click();
        } else if (step == QLatin1String("menu")) {
            auto *menu = window->findChild<QMenu *>(QStringLiteral("accountMenu"));
            QVERIFY(menu);
            menu->popup(window->mapToGlobal(QPoint(40, 40)));
            QTRY_VERIFY(menu->isVisible());
            menu->close();
        } else {
            OtherApplication other;
            const WId otherWindow = other.window();
            QVERIFY(otherWindow);
            activateByWindowManager(otherWindow);
            QTRY_VERIFY(!window->isActiveWindow());
            QTRY_COMPARE(QGuiApplication::applicationState(), Qt::ApplicationInactive);
            activateByWindowManager(window->winId());
        }
        // Back in the application: the window has the focus, whatever a refresh told.
        QTRY_VERIFY(window->windowHandle()->isActive());
        viewtest::settle();
        s.h.drain();
        QCOMPARE(s.h.requests().count(kConnections), refreshes);
        QCOMPARE(notice->isVisible(), refreshes > 0);
        QVERIFY(window->isActiveWindow());
    }

    // Keys the desktop delivers right after New Meeting go into the new meeting's notes, and
    // still do after its live transcript is shown and hidden; none reach the sidebar's search.
    void typingAfterNewMeetingIsTheNotes()
    {
        ShellApp s;
        s.h.signIn();
        WindowShell *window = s.app.newWindow();
        waitUntilActive(window);
        QTRY_VERIFY(!s.h.model->busy());
        s.h.drain();
        s.h.once("POST /audio/upload-session", HttpPeer::Reply::json(200, uploadSessionReply("s-1", "m-new", "n-1")));
        s.h.on("GET /meetings",
               HttpPeer::Reply::json(200, R"({"meetings":[)" + meetingJson("m-new", R"("title":"New note")") + "]}"));
        auto *view = window->findChild<MainView *>();
        QTest::mouseClick(window->findChild<QWidget *>(QStringLiteral("newMeetingButton")), Qt::LeftButton);
        QTRY_COMPARE(view->selection(), SidebarItem::meeting(QStringLiteral("m-new")));
        waitUntilActive(window);
        auto *notes = window->findChild<PlainNoteTextEditor *>(QStringLiteral("rawNotesEditor"));
        typeByDesktop(QStringLiteral("Goals"));
        QTRY_COMPARE(notes->text(), QStringLiteral("Goals"));

        auto *toolbar = window->findChild<QToolBar *>(QStringLiteral("mainToolbar"));
        QWidget *toggle =
            toolbar->widgetForAction(window->findChild<QAction *>(QStringLiteral("noteToggleTranscriptAction")));
        QTest::mouseClick(toggle, Qt::LeftButton);
        QTRY_VERIFY(window->findChild<QWidget *>(QStringLiteral("transcriptOverlay")));
        typeByDesktop(QStringLiteral(" and"));
        QTRY_COMPARE(notes->text(), QStringLiteral("Goals and"));
        QTest::mouseClick(toggle, Qt::LeftButton);
        QTRY_VERIFY(!window->findChild<QWidget *>(QStringLiteral("transcriptOverlay")));
        typeByDesktop(QStringLiteral(" steps"));
        QTRY_COMPARE(notes->text(), QStringLiteral("Goals and steps"));
        QVERIFY(window->findChild<QLineEdit *>(QStringLiteral("sidebarSearch"))->text().isEmpty());
    }

    // Two windows over a calendar that cannot be read: each failure shows in both windows'
    // notices and takes the focus from neither, so no window becomes active behind the coach's
    // back and refreshes again; only coming back from another application refreshes.
    void twoWindowsKeepTheFocusThroughFailures()
    {
        ShellApp s({}, true);
        s.h.on(kConnections.toUtf8(), HttpPeer::Reply::json(500, R"({"detail":"calendar down"})"));
        s.h.signIn();
        WindowShell *first = s.app.newWindow();
        QTRY_VERIFY(noticeOf(first)->isVisible()); // the opening's calendar load failed
        waitUntilActive(first);
        s.h.drain();
        dismissNotice(first);
        // The new window's opening (its home page and its start-up) fails too, once the coach
        // is in it.
        for (int load = 0; load < 2; ++load)
            s.h.once(kConnections.toUtf8(), HttpPeer::Reply::hang());
        first->findChild<QAction *>(QStringLiteral("newWindowAction"))->trigger();
        WindowShell *second = s.app.windows().last();
        QVERIFY(second != first);
        waitUntilActive(second);
        QTRY_COMPARE(s.h.peer.heldCount(), 2);
        for (int load = 0; load < 2; ++load)
            QVERIFY(s.h.peer.answerHeld(HttpPeer::Reply::json(500, R"({"detail":"calendar down"})")));
        QTRY_VERIFY(noticeOf(second)->isVisible());
        s.h.drain();
        viewtest::settle();
        QVERIFY(noticeOf(first)->isVisible());
        QVERIFY(second->isActiveWindow());
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        dismissNotice(second);
        QVERIFY(!noticeOf(first)->isVisible());
        s.h.drain();
        s.h.peer.takeRequests();

        // Going back to the first window is not the application becoming active.
        s.h.clock->advance(5s);
        activateByWindowManager(first->winId());
        waitUntilActive(first);
        s.h.drain();
        QCOMPARE(s.h.requests().count(kConnections), 0);

        // Coming back to it from another application refreshes once; its failure shows, and
        // the first window keeps the focus.
        s.h.clock->advance(5s);
        {
            OtherApplication other;
            const WId otherWindow = other.window();
            QVERIFY(otherWindow);
            activateByWindowManager(otherWindow);
            QTRY_COMPARE(QGuiApplication::applicationState(), Qt::ApplicationInactive);
            activateByWindowManager(first->winId());
            QTRY_VERIFY(noticeOf(first)->isVisible());
            waitUntilActive(first);
        }
        s.h.drain();
        QCOMPARE(s.h.requests().count(kConnections), 1);
        QVERIFY(noticeOf(second)->isVisible());

        s.h.clock->advance(5s); // past every window's gate
        dismissNotice(first);
        viewtest::settle();
        s.h.drain();
        QCOMPARE(s.h.requests().count(kConnections), 1);
        QVERIFY(!noticeOf(first)->isVisible());
        QVERIFY(!noticeOf(second)->isVisible());
        QVERIFY(first->isActiveWindow());
    }
};

QTEST_MAIN(WindowActivationTest)
#include "tst_window_activation.moc"
