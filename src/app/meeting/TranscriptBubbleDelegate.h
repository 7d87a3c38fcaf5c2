#pragma once

#include <QHash>
#include <QStyledItemDelegate>

namespace cobblewick {

// Draws a transcript row as a chat bubble: the coach's at the right in the accent colour,
// everyone else's at the left (the client's on the mid-light fill, the live caption on the
// base fill), at most 390 px wide with 80 px kept free on the far side, and a stored
// segment's time below. Text heights are kept per text at the current width, so a
// rebuilt list of known rows is laid out without measuring again.
class TranscriptBubbleDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int maxBubbleWidth = 390;
    static constexpr int sideSpace = 80;
    static constexpr int listPadding = 18;
    static constexpr int rowGap = 14;

    using QStyledItemDelegate::QStyledItemDelegate;

    // Fill and stroke of a speaker's bubble.
    static QColor bubbleFill(const QString &speaker, const QPalette &palette);
    static QColor bubbleStroke(const QString &speaker, const QPalette &palette);
    // The bubble's rectangle inside a row's rectangle.
    static QRect bubbleRect(const QRect &row, const QString &text, bool coach);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    struct Measure {
        int width = 0;
        int height = 0;
    };
    Measure measure(const QString &text, int rowWidth) const;

    mutable QHash<QString, Measure> m_cache;
    mutable int m_cacheWidth = -1;
};

} // namespace cobblewick
