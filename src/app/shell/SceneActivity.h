#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace cobblewick {

// When a top-level window's scene becomes active: the application becoming active, the focus
// coming from another application into the window or one of the dialogs, alerts and sheets it
// owns. The focus moving between the application's own windows and dialogs leaves every scene
// as it was, so one window's alert never counts as another window becoming active.
class SceneActivity : public QObject {
    Q_OBJECT
public:
    // Follows the top-level `window`; with `countFirst` false, the first time the focus goes
    // into it (its opening) is taken as the start and not announced.
    SceneActivity(QWidget *window, bool countFirst, QObject *parent = nullptr);

signals:
    // The application became active in this window's scene.
    void activated();

private:
    void follow(QWindow *scene, bool applicationActivated);

    QPointer<QWidget> m_window;
    bool m_opened;
};

} // namespace cobblewick
