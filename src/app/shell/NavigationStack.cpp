/*
 * Keeps pages in a stacked layout where index 0 is the root and the last index is the top, the
 * page shown. push adds a page; pop and dismiss remove pages from the top down, running each
 * DetailScreen's leave step and retiring the widget. After either, showTop shows the last page,
 * shows the back bar only above depth 1, and emits toolbarActionsChanged and topChanged. The
 * constructor pushes the root, and dismiss never removes index 0.
 */
#include "shell/NavigationStack.h"

#include "client/SymbolButton.h"
#include "shell/RetireWidget.h"
#include "style/AppStyle.h"

#include <QBoxLayout>
#include <QStackedLayout>

namespace cobblewick {

NavigationStack::NavigationStack(QWidget *root, QWidget *parent) : DetailScreen(parent)
{
    setObjectName(QStringLiteral("navigationStack"));
    // The way back sits at the column's leading edge, as the pages' own content does.
    m_backBar = new QWidget(this);
    m_back = new SymbolButton(QStringLiteral("chevron.left"), tr("Back"), 11, m_backBar);
    m_back->setObjectName(QStringLiteral("navigationBackButton"));
    m_back->setFlat(true);
    m_back->setFont(AppStyle::font(13, QFont::Medium));
    m_back->setCursor(Qt::PointingHandCursor);
    connect(m_back, &QPushButton::clicked, this, &NavigationStack::pop);
    auto *bar = new QHBoxLayout(m_backBar);
    bar->setContentsMargins(40, 10, 40, 0);
    bar->addWidget(m_back);
    bar->addStretch(1);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_backBar);
    m_pages = new QStackedLayout;
    column->addLayout(m_pages, 1);
    // The root goes through push like any page, so its toolbar changes are connected and showTop
    // hides the back bar at depth 1.
    push(root);
}

NavigationStack *NavigationStack::of(const QWidget *page)
{
    // The walk starts at the parent, so a stack passed to of() finds the stack around it, not
    // itself; a null page gives null.
    for (QWidget *w = page ? page->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *stack = qobject_cast<NavigationStack *>(w))
            return stack;
    }
    return nullptr;
}

QWidget *NavigationStack::root() const
{
    return m_pages->widget(0);
}

QWidget *NavigationStack::top() const
{
    return m_pages->widget(m_pages->count() - 1);
}

int NavigationStack::depth() const
{
    return m_pages->count();
}

void NavigationStack::push(QWidget *page)
{
    // The connection stays while the page is covered; checking top() forwards changes only from
    // the shown page.
    if (auto *screen = qobject_cast<DetailScreen *>(page))
        connect(screen, &DetailScreen::toolbarActionsChanged, this, [this, screen] {
            if (top() == screen)
                emit toolbarActionsChanged();
        });
    m_pages->addWidget(page);
    showTop();
}

void NavigationStack::pop()
{
    if (depth() > 1)
        dismiss(top());
}

void NavigationStack::dismiss(QWidget *page)
{
    const int index = m_pages->indexOf(page);
    // Both the root (index 0) and a page not in this stack (index -1) stop here.
    if (index < 1)
        return;
    // The focus on a page going (or on "Back") returns to where it was on the page that shows
    // again, else to that page, rather than on to the next field of the window.
    const bool focused = takeFocusFrom(top(), this) || takeFocusFrom(m_backBar, this);
    // For example, at depth 4, dismissing index 1 removes the pages at 3, 2 and 1 in that order,
    // leaving only the root.
    while (depth() > index) {
        QWidget *leaving = top();
        if (auto *screen = qobject_cast<DetailScreen *>(leaving))
            screen->leave();
        m_pages->removeWidget(leaving);
        retireWidget(leaving);
    }
    showTop();
    if (focused) {
        QWidget *last = top()->focusWidget();
        (last && last->isVisible() ? last : top())->setFocus(Qt::OtherFocusReason);
    }
}

void NavigationStack::showTop()
{
    m_pages->setCurrentIndex(depth() - 1);
    m_backBar->setVisible(depth() > 1);
    emit toolbarActionsChanged();
    emit topChanged(top());
}

QList<QAction *> NavigationStack::toolbarActions() const
{
    auto *screen = qobject_cast<DetailScreen *>(top());
    return screen ? screen->toolbarActions() : QList<QAction *>();
}

void NavigationStack::leave()
{
    for (int i = depth() - 1; i >= 0; --i) {
        if (auto *screen = qobject_cast<DetailScreen *>(m_pages->widget(i)))
            screen->leave();
    }
}

} // namespace cobblewick
