#pragma once

#include <QPointer>
#include <QStackedWidget>

class QAction;
class QToolBar;

namespace cobblewick {

class DetailScreen;

// The main window's detail column: shows one screen at a time. Replacing a screen runs
// its leave step first and deletes it; a DetailScreen's toolbar actions go into the
// window's toolbar, before `anchor`, while it shows.
class DetailColumn : public QStackedWidget {
    Q_OBJECT
public:
    // The least width of every screen, so that the window's narrowest is one width from
    // screen to screen: about what the meeting screen's bottom bar needs at rest.
    static constexpr int minimumWidth = 400;

    DetailColumn(QToolBar *toolbar, QAction *anchor, QWidget *parent = nullptr);
    ~DetailColumn() override;

    // A screen that needs more (a page, a recording's wider bar) widens it.
    QSize minimumSizeHint() const override;

    QWidget *screen() const { return m_screen; }
    void show(QWidget *screen);
    // Runs the shown screen's leave step, as when it is replaced (the window is going).
    void leave();

private:
    void placeActions();

    QToolBar *m_toolbar;
    QAction *m_anchor;
    QPointer<QWidget> m_screen;
    QList<QPointer<QAction>> m_placed;
    bool m_left = false;
};

} // namespace cobblewick
