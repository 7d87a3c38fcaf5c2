/*
 * Works out the least width a scroll area needs to show its page whole across, and keeps a
 * screen's size hints in step with that page. followPageMinimum attaches a watcher owned by the
 * page, so it lives as long as the page, and the watcher asks the screen to update its geometry on
 * each layout request the page gets.
 */
#include "PageWidth.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>

namespace cobblewick {

namespace {

class PageWatcher : public QObject {
public:
    PageWatcher(QWidget &page, QWidget &screen)
        : QObject(&page)
        , m_screen(screen)
    {
        page.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::LayoutRequest)
            m_screen.updateGeometry();
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget &m_screen;
};

} // namespace

int pageMinimumWidth(const QScrollArea &area)
{
    const QWidget *page = area.widget();
    // No page counts as width zero.
    const int pageWidth = page ? page->minimumSizeHint().width() : 0;
    const int scrollBar =
        area.verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff ? 0 : area.verticalScrollBar()->sizeHint().width();
    return pageWidth + scrollBar + 2 * area.frameWidth();
}

void followPageMinimum(const QScrollArea &area, QWidget &screen)
{
    if (QWidget *page = area.widget())
        new PageWatcher(*page, screen);
}

} // namespace cobblewick
