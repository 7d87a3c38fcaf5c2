#pragma once

#include <QMainWindow>

class QAction;

namespace cobblewick {

class AppModel;
class RootView;
class UpdaterController;

// One application window: the root view with the application's menus. Its activations
// after the first ask the update controller for a probe.
class WindowShell : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize defaultSize{960, 680};

    WindowShell(AppModel &model, UpdaterController &updater, QWidget *parent = nullptr);

    RootView *rootView() const { return m_root; }

signals:
    void newWindowRequested();
    void quitRequested();

protected:
    void changeEvent(QEvent *event) override;

private:
    UpdaterController &m_updater;
    RootView *m_root;
    bool m_activatedBefore = false;
};

} // namespace cobblewick
