#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>

namespace cobblewick {

// Where the coach is in the application: the window whose scene (the window with its own
// dialogs, alerts and sheets) the focus is in or was last in, and whether the focus came from
// another application. The focus moving between the application's own windows and dialogs is
// not the application becoming active.
class ApplicationFocus : public QObject {
    Q_OBJECT
public:
    // The one of this process, made on first use.
    static ApplicationFocus &instance();

signals:
    // The focus went into `scene` from another scene, or from another application
    // (`applicationActivated`).
    void entered(QWindow *scene, bool applicationActivated);

private:
    explicit ApplicationFocus(QObject *parent);
    void followState(Qt::ApplicationState state);
    void followFocus();

    bool m_active;
    // Became active, and the focus has not yet been placed.
    bool m_activating = false;
    // The scene the focus was in last.
    QPointer<QWindow> m_scene;
};

} // namespace cobblewick
