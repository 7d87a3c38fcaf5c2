/*
 * Listens to the shared focus tracker and emits activated when the followed window's scene is
 * entered while the application becomes active. The first entry is skipped unless countFirst is
 * set.
 */
#include "shell/SceneActivity.h"

#include "shell/ApplicationFocus.h"

#include <utility>

namespace cobblewick {

SceneActivity::SceneActivity(QWidget *window, bool countFirst, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_opened(countFirst)
{
    connect(&ApplicationFocus::instance(), &ApplicationFocus::entered, this, &SceneActivity::follow);
}

void SceneActivity::follow(QWindow *scene, bool applicationActivated)
{
    if (!m_window || scene != m_window->windowHandle())
        return;
    if (std::exchange(m_opened, true) && applicationActivated)
        emit activated();
}

} // namespace cobblewick
