#pragma once

#include <QStyledItemDelegate>

namespace cobblewick {

// Draws the sidebar's rows: navigation rows with their symbol, the section header, meeting
// rows with a title over a client-and-date subtitle, and the line saying there are none.
// The recording meeting's symbol is its mark, in the recording pill's colours.
class SidebarDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // A meeting's subtitle on one line at `width`: whole when it fits, else the client name
    // it begins with is cut with "…" so that the date after it stays whole.
    static QString shownSubtitle(const QString &subtitle, const QString &client, const QFont &font, int width);
};

} // namespace cobblewick
