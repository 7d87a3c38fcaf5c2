#pragma once

#include "platform/Scheduler.h"
#include "shell/ThemeSetting.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>

class QMessageBox;

namespace cobblewick {

class AppModel;
class BrowserSignIn;
class SingleInstance;
class UpdaterController;
class WindowShell;

// The application: one model and one update controller for the whole run, any number of
// windows over them, the appearance preference imposed on all of them, and quitting that
// asks first while a transcript has not been sent.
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
    // Oldest first.
    QList<WindowShell *> windows() const;
    // Brings the newest window to the front; opens one when none is left.
    void raiseNewestWindow();
    // Closes every window, asking first while a transcript has not been sent.
    void quit();
    // The desktop ends the application (a signal): a running recording is stopped and its
    // transcript kept on disk for the next start, then the application exits, asking nothing.
    void endForDesktop();
    // The desktop session is ending: a running recording is kept the same way, and closing
    // the windows asks nothing. Ends once the transcript is kept.
    QCoro::Task<void> keepForSessionEnd();

    // Sign-in redirects that later starts hand over go to `browser`; a start without one
    // raises the newest window.
    void listen(SingleInstance &instance, BrowserSignIn &browser);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    CobblewickApp(std::unique_ptr<AppModel> model, std::unique_ptr<UpdaterController> updater);
    void applyTheme();
    void confirmQuit(QWidget *over);
    void closeAll();
    void showNotice(const QString &text);

    std::unique_ptr<AppModel> m_ownedModel;
    std::unique_ptr<UpdaterController> m_ownedUpdater;
    AppModel &m_model;
    UpdaterController &m_updater;
    std::shared_ptr<Scheduler> m_clock;
    ThemeSetting m_theme;
    QList<QPointer<WindowShell>> m_windows;
    QPointer<QMessageBox> m_quitConfirmation;
    bool m_quitConfirmed = false;
};

} // namespace cobblewick
