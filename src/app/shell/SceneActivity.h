#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace cobblewick {

// Whether a top-level window's scene is active: the application has the focus, in that window
// or in one of the dialogs, alerts and sheets it owns. The focus moving between a window and its
// own dialogs leaves the scene as it was; another application taking the focus, or another
// window of this one, makes it inactive.
class SceneActivity : public QObject {
    Q_OBJECT
public:
    // Follows the top-level `window` from its current state on; with `countFirst` false, the
    // first state it is seen in (its opening) is taken as the start and not announced.
    SceneActivity(QWidget *window, bool countFirst, QObject *parent = nullptr);

    bool isActive() const;

signals:
    // The scene went from inactive to active.
    void activated();

private:
    void follow();

    QPointer<QWidget> m_window;
    std::optional<bool> m_active;
};

} // namespace cobblewick
