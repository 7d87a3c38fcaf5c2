#pragma once

#include <QAction>
#include <QList>
#include <QWidget>

namespace cobblewick {

// A screen of the main window's detail column. While it shows, its toolbar actions sit in
// the window's toolbar; before it is replaced or closed, its leave step runs (a screen
// saves there what must not be lost).
class DetailScreen : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    virtual QList<QAction *> toolbarActions() const { return {}; }
    // Runs once, before the screen goes away.
    virtual void leave() {}

signals:
    // The screen's toolbar actions are another set now.
    void toolbarActionsChanged();
};

} // namespace cobblewick
