/*
 * Assembles one main window around a root view and wires its File and Help menus to the window's
 * own signals and to the shared update controller. The window's title follows the root view's, and
 * each later activation asks the controller for an unforced probe.
 */
#include "shell/WindowShell.h"

#include "shell/RootView.h"
#include "shell/SceneActivity.h"
#include "shell/UpdaterController.h"

#include <QMenuBar>

namespace cobblewick {

WindowShell::WindowShell(AppModel &model, UpdaterController &updater, std::shared_ptr<Scheduler> clock, QWidget *parent)
    : QMainWindow(parent), m_updater(updater)
{
    setObjectName(QStringLiteral("windowShell"));
    // The window deletes itself when closed; the controller is held by reference and must outlive
    // it.
    setAttribute(Qt::WA_DeleteOnClose);
    m_root = new RootView(model, updater, std::move(clock), this);
    setCentralWidget(m_root);
    // Copied once here, then kept in step by the connection below.
    setWindowTitle(m_root->windowTitle());
    connect(m_root, &QWidget::windowTitleChanged, this, &QWidget::setWindowTitle);
    resize(defaultSize);

    QMenu *file = menuBar()->addMenu(tr("&File"));
    QAction *newWindow = file->addAction(tr("New Window"), QKeySequence::New, this, &WindowShell::newWindowRequested);
    newWindow->setObjectName(QStringLiteral("newWindowAction"));
    file->addSeparator();
    QAction *quit = file->addAction(tr("Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q), this, &WindowShell::quitRequested);
    quit->setObjectName(QStringLiteral("quitAction"));
    quit->setMenuRole(QAction::QuitRole);

    QMenu *help = menuBar()->addMenu(tr("&Help"));
    QAction *check = help->addAction(tr("Check for Updates..."), &m_updater, &UpdaterController::checkForUpdatesInteractively);
    check->setObjectName(QStringLiteral("checkForUpdatesAction"));
    check->setMenuRole(QAction::ApplicationSpecificRole);
    // Set from the current value first, because the change signal only reports later changes.
    check->setEnabled(m_updater.canCheckForUpdates());
    connect(&m_updater, &UpdaterController::canCheckForUpdatesChanged, check, &QAction::setEnabled);

    // The window's first activation is its opening, which the launch probe covers.
    auto *scene = new SceneActivity(this, false, this);
    // Unforced, so activations within 30 minutes of the last probe do nothing.
    connect(scene, &SceneActivity::activated, &m_updater, [this] { m_updater.probeForUpdatesIfDue(false); });
}

} // namespace cobblewick
