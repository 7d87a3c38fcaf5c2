#pragma once

#include "components/DetailScreen.h"

class QPushButton;
class QStackedLayout;

namespace cobblewick {

// Pages shown one over another: a root page and the pages pushed on it. The top page is
// the one shown; its toolbar actions are the stack's. A pushed page has "Back" above it,
// which pops it. A page finds its stack with of().
class NavigationStack : public DetailScreen {
    Q_OBJECT
public:
    explicit NavigationStack(QWidget *root, QWidget *parent = nullptr);

    // The stack holding `page`, or none.
    static NavigationStack *of(const QWidget *page);

    QWidget *root() const;
    QWidget *top() const;
    int depth() const;
    QPushButton *backButton() const { return m_back; }

    void push(QWidget *page);
    // Removes the top page after its leave step; the root page stays.
    void pop();
    // Removes `page` and every page over it; a root page is not dismissed.
    void dismiss(QWidget *page);

    QList<QAction *> toolbarActions() const override;
    // Runs the leave step of every page, the top one first.
    void leave() override;

signals:
    void topChanged(QWidget *top);

private:
    void showTop();

    QWidget *m_backBar;
    QPushButton *m_back;
    QStackedLayout *m_pages;
};

} // namespace cobblewick
