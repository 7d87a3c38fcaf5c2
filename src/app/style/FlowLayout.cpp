/*
 * A QLayout that places its items in rows. A single private arrange() does all placement: it only
 * measures for heightForWidth and minimumSize, and it sets geometries for setGeometry, so size
 * queries and the real layout agree. The layout owns the items it holds and deletes them when it
 * is destroyed.
 */
#include "FlowLayout.h"

#include <QStyle>
#include <QWidget>

namespace cobblewick {

FlowLayout::FlowLayout(int horizontalSpacing, int verticalSpacing, QWidget *parent)
    : QLayout(parent)
    , m_horizontalSpacing(horizontalSpacing)
    , m_verticalSpacing(verticalSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    qDeleteAll(m_items);
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
    invalidate();
}

int FlowLayout::count() const
{
    return int(m_items.size());
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    // QList::value gives nullptr for an index out of range.
    return m_items.value(index);
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return {};
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::sizeHint() const
{
    int width = 0;
    int height = 0;
    for (const QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // Spacing goes only between visible items; empty items take neither width nor spacing.
        width += (width > 0 ? m_horizontalSpacing : 0) + hint.width();
        height = std::max(height, hint.height());
    }
    const QMargins margins = contentsMargins();
    return QSize(width, height).grownBy(margins);
}

QSize FlowLayout::minimumSize() const
{
    int width = 0;
    for (const QLayoutItem *item : m_items) {
        if (!item->isEmpty())
            width = std::max(width, item->minimumSize().width());
    }
    const QMargins margins = contentsMargins();
    width += margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect &rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    const Qt::LayoutDirection direction = parentWidget() ? parentWidget()->layoutDirection() : Qt::LeftToRight;
    int x = area.left();
    int y = area.top();
    int lineHeight = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // Clamped to the line width but never below the item's own minimum, so a wide minimum can
        // still overflow the line.
        const int width = std::max(item->minimumSize().width(), std::min(hint.width(), area.width()));
        // The first item of a line never wraps, so no empty line forms. Example: in an area 200
        // wide, items of 80, 80 and 80 with spacing 8 put the third at 176, ending at 256, so it
        // opens a second line.
        if (x > area.left() && x + width > area.right() + 1) {
            x = area.left();
            y += lineHeight + m_verticalSpacing;
            lineHeight = 0;
        }
        if (apply)
            item->setGeometry(QStyle::visualRect(direction, area, QRect(x, y, width, hint.height())));
        x += width + m_horizontalSpacing;
        lineHeight = std::max(lineHeight, hint.height());
    }
    // Measured from rect's top, so the top margin is counted through area and the bottom one is
    // added; in the example, with heights of 20 and a vertical spacing of 4, it is 44.
    return y + lineHeight - rect.top() + contentsMargins().bottom();
}

} // namespace cobblewick
