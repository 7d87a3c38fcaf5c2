#pragma once

#include "platform/Scheduler.h"
#include "shell/ThemeSetting.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QMessageBox;

namespace cobblewick {

class AppModel;
class BrowserSignIn;
class SingleInstance;
class UpdaterController;
class WindowShell;

// The application: one model and one update controller for the whole run, any number of
// windows over them, the appearance preference imposed on all of them, and quitting that
// asks first while a transcript has not been sent. Every way out keeps what the coach said
// before the last window goes: a running recording is stopped and its transcript written
// to disk first, within a bound, so a backend or a recognizer that hangs cannot hold the
// exit and what was written stays.
class CobblewickApp : public QObject {
    Q_OBJECT
public:
    // The application's own model and update controller (the configured feed, if any).
    CobblewickApp();
    // Over a model and controller that outlive it; `clock` runs the windows' timing rules.
    CobblewickApp(AppModel &model, UpdaterController &updater, std::shared_ptr<Scheduler> clock = Scheduler::system());
    ~CobblewickApp() override;

    AppModel &model() const { return m_model; }
    UpdaterController &updaterController() const { return m_updater; }

    WindowShell *newWindow();
    // Every window's sign-in screen, now and later, offers `signIn` (the development build's).
    void offerDevelopmentSignIn(std::function<void()> signIn);
    // Oldest first.
    QList<WindowShell *> windows() const;
    // Brings the newest window to the front; opens one when none is left.
    void raiseNewestWindow();
    // After a second exit signal, the time the keeping may still take.
    static constexpr std::chrono::seconds repeatedSignalBound{2};
    // How long an end that cannot wait for the event loop waits for the disk.
    static constexpr std::chrono::seconds lastWriteBound{1};

    // Closes every window, asking first while a transcript has not been sent.
    void quit();
    // The desktop ends the application (a signal): a running recording is stopped and its
    // transcript kept on disk for the next start, then the application exits, asking nothing.
    void endForDesktop();
    // A further exit signal while that runs: it may take repeatedSignalBound more at most.
    void hurryForDesktop();
    // The desktop session is about to end: what the coach said so far goes to disk now, and
    // closing the windows asks nothing until the coach uses the application again (the
    // desktop may cancel its logout). The recording goes on until the windows close.
    void commitForSessionEnd();
    // A quit, a close or an exit signal is keeping the transcript before the end.
    bool exiting() const { return m_exiting; }

    // Sign-in redirects that later starts hand over go to `browser`; a start without one
    // raises the newest window.
    void listen(SingleInstance &instance, BrowserSignIn &browser);

signals:
    // The process is to end with `code`; `now`: nothing may wait for threads or replies on
    // the way out any more (what could be kept is on disk).
    void exitRequested(int code, bool now);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    CobblewickApp(std::unique_ptr<AppModel> model, std::unique_ptr<UpdaterController> updater);
    void applyTheme();
    void confirmQuit(QWidget *over);
    // Keeps everything (bounded), then closes every window or exits with `exitCode`.
    void keepThenEnd(std::optional<int> exitCode);
    // kept: the keeping ended; else the bound did.
    void endNow(std::optional<int> exitCode, bool kept);
    void closeAll();
    void showNotice(const QString &text);

    std::unique_ptr<AppModel> m_ownedModel;
    std::unique_ptr<UpdaterController> m_ownedUpdater;
    AppModel &m_model;
    UpdaterController &m_updater;
    std::shared_ptr<Scheduler> m_clock;
    ThemeSetting m_theme;
    QList<QPointer<WindowShell>> m_windows;
    std::function<void()> m_devSignIn;
    QPointer<QMessageBox> m_quitConfirmation;
    // Set once everything is kept and the windows may close without asking.
    bool m_quitConfirmed = false;
    bool m_exiting = false;
    bool m_sessionEnding = false;
    bool m_hurried = false;
    // The end a repeated signal sets.
    ScheduledCall m_deadline;
    std::optional<int> m_exitCode;
};

} // namespace cobblewick
