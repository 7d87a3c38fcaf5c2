/*
 * Holds one screen at a time. show replaces the current screen: it notes whether the old screen
 * held focus, runs the old screen's leave step, removes and retires it, then adds and selects the
 * new one and gives it focus if the old one had it. m_left makes sure each screen's leave step
 * runs at most once, whether it comes from a replacement, an explicit leave or the destructor.
 * Toolbar actions of a DetailScreen are inserted before the anchor and taken out again on each
 * change or replacement.
 */
#include "shell/DetailColumn.h"

#include "components/DetailScreen.h"

#include "shell/RetireWidget.h"

#include <QToolBar>

namespace cobblewick {

DetailColumn::DetailColumn(QToolBar *toolbar, QAction *anchor, QWidget *parent)
    : QStackedWidget(parent), m_toolbar(toolbar), m_anchor(anchor)
{
    setObjectName(QStringLiteral("detailStack"));
}

DetailColumn::~DetailColumn()
{
    // A screen still showing when the column is destroyed also gets its leave step.
    leave();
}

QSize DetailColumn::minimumSizeHint() const
{
    const QSize hint = QStackedWidget::minimumSizeHint();
    // For example, a hint of 320 becomes 400, while a hint of 520 stays 520.
    return {std::max(hint.width(), minimumWidth), hint.height()};
}

void DetailColumn::leave()
{
    // exchange returns the previous flag, so a second call for the same screen returns early; show
    // resets the flag for each new screen.
    if (std::exchange(m_left, true))
        return;
    if (auto *screen = qobject_cast<DetailScreen *>(m_screen.data()))
        screen->leave();
}

void DetailColumn::show(QWidget *screen)
{
    // Showing the current screen again must not leave or retire it.
    if (screen == m_screen)
        return;
    // Left to Qt, the focus of a screen going would move on to the next field of the window
    // (the sidebar's search): the screen that replaces it takes it instead.
    const bool focused = takeFocusFrom(m_screen, this);
    if (QWidget *previous = m_screen) {
        leave();
        removeWidget(previous);
        retireWidget(previous);
    }
    m_screen = screen;
    m_left = false;
    addWidget(screen);
    setCurrentWidget(screen);
    if (focused)
        screen->setFocus(Qt::OtherFocusReason);
    if (auto *detail = qobject_cast<DetailScreen *>(screen))
        connect(detail, &DetailScreen::toolbarActionsChanged, this, &DetailColumn::placeActions);
    placeActions();
}

void DetailColumn::placeActions()
{
    for (const QPointer<QAction> &action : std::as_const(m_placed)) {
        // QPointer skips actions that were deleted since they were placed.
        if (action)
            m_toolbar->removeAction(action);
    }
    m_placed.clear();
    auto *detail = qobject_cast<DetailScreen *>(m_screen.data());
    if (!detail)
        return;
    for (QAction *action : detail->toolbarActions()) {
        // Each action is inserted just before the anchor, so the screen's actions keep their
        // order.
        m_toolbar->insertAction(m_anchor, action);
        m_placed.append(action);
    }
}

} // namespace cobblewick
