#include "shell/NavigationStack.h"

#include "shell/RetireWidget.h"

#include <QStackedLayout>

namespace cobblewick {

NavigationStack::NavigationStack(QWidget *root, QWidget *parent) : DetailScreen(parent)
{
    setObjectName(QStringLiteral("navigationStack"));
    m_pages = new QStackedLayout(this);
    push(root);
}

NavigationStack *NavigationStack::of(const QWidget *page)
{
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
    if (index < 1)
        return;
    while (depth() > index) {
        QWidget *leaving = top();
        if (auto *screen = qobject_cast<DetailScreen *>(leaving))
            screen->leave();
        m_pages->removeWidget(leaving);
        retireWidget(leaving);
    }
    showTop();
}

void NavigationStack::showTop()
{
    m_pages->setCurrentIndex(depth() - 1);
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
