#pragma once

#include <QStyledItemDelegate>

namespace cobblewick {

// Draws the sidebar's rows: navigation rows with their symbol, the section header, meeting
// rows with a title over a client-and-date subtitle, and the line saying there are none.
class SidebarDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace cobblewick
