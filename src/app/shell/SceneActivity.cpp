#include "shell/SceneActivity.h"

#include <QGuiApplication>
#include <QWindow>

namespace cobblewick {

SceneActivity::SceneActivity(QWidget *window, bool countFirst, QObject *parent)
    : QObject(parent)
    , m_window(window)
{
    if (countFirst)
        m_active = isActive();
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &SceneActivity::follow);
}

bool SceneActivity::isActive() const
{
    // A window counts as active while the focus is in it or in a window it is the transient
    // parent of, such as its alert.
    const QWindow *handle = m_window ? m_window->windowHandle() : nullptr;
    return handle && handle->isActive();
}

void SceneActivity::follow()
{
    const bool active = isActive();
    const std::optional<bool> before = std::exchange(m_active, active);
    if (before && !*before && active)
        emit activated();
}

} // namespace cobblewick
