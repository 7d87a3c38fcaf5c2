#include "shell/ApplicationFocus.h"

#include <QGuiApplication>

#include <utility>

namespace cobblewick {

namespace {

// The top-level window `window` belongs to: itself, or where its chain of dialogs leads.
QWindow *sceneOf(QWindow *window)
{
    while (window && window->transientParent())
        window = window->transientParent();
    return window;
}

} // namespace

ApplicationFocus &ApplicationFocus::instance()
{
    // Owned by the application object, so it goes with it.
    static QPointer<ApplicationFocus> focus;
    if (!focus)
        focus = new ApplicationFocus(qGuiApp);
    return *focus;
}

ApplicationFocus::ApplicationFocus(QObject *parent)
    : QObject(parent)
    , m_active(QGuiApplication::applicationState() == Qt::ApplicationActive)
{
    if (QWindow *focus = QGuiApplication::focusWindow())
        m_scene = sceneOf(focus);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &ApplicationFocus::followState);
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &ApplicationFocus::followFocus);
}

void ApplicationFocus::followState(Qt::ApplicationState state)
{
    // The platform tells the state as the focus arrives from elsewhere, or just before.
    const bool active = state == Qt::ApplicationActive;
    m_activating = active && (m_activating || !m_active);
    m_active = active;
    if (active)
        followFocus();
}

void ApplicationFocus::followFocus()
{
    QWindow *focus = QGuiApplication::focusWindow();
    if (!focus)
        return;
    QWindow *scene = sceneOf(focus);
    const bool activated = std::exchange(m_activating, false);
    const bool moved = std::exchange(m_scene, scene) != scene;
    if (moved || activated)
        emit entered(scene, activated);
}

} // namespace cobblewick
