#pragma once

#include <QStyledItemDelegate>

namespace cobblewick {

// Paints one client row of the list: the avatar, the name over the e-mail (each on one
// line, cut with "…"), and a chevron. Rows are painted only when they are in view.
class ClientListDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int rowHeight = 52;
    static constexpr int rowGap = 6;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace cobblewick
