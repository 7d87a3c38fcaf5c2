#pragma once

#include "platform/Scheduler.h"

#include <QMainWindow>

#include <memory>

class QAction;

namespace cobblewick {

class AppModel;
class RootView;
class UpdaterController;

// One application window: the root view with the application's menus. Each time the
// application becomes active in it after its opening, it asks the update controller for a probe.
class WindowShell : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize defaultSize{960, 680};

    // `clock` runs the timing rules of the screens inside.
    WindowShell(AppModel &model, UpdaterController &updater, std::shared_ptr<Scheduler> clock = Scheduler::system(),
                QWidget *parent = nullptr);

    RootView *rootView() const { return m_root; }

signals:
    void newWindowRequested();
    void quitRequested();

private:
    UpdaterController &m_updater;
    RootView *m_root;
};

} // namespace cobblewick
