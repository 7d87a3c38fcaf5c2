#pragma once

#include <QFont>
#include <QHash>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

namespace cobblewick {

// Draws a transcript row as a chat bubble: the coach's at the right in the accent colour,
// everyone else's at the left (the client's on the mid-light fill, the live caption on the
// base fill), at most 390 px wide with 80 px kept free on the far side, and a stored
// segment's time below. Text heights are kept per text at the current text width and
// font, so a rebuilt list of known rows is laid out without measuring again.
class TranscriptBubbleDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int maxBubbleWidth = 390;
    static constexpr int sideSpace = 80;
    static constexpr int listPadding = 18;
    static constexpr int rowGap = 14;
    // Texts whose heights are kept in each of the two generations (see m_recent).
    static constexpr qsizetype maxCachedTexts = 10000;

    using QStyledItemDelegate::QStyledItemDelegate;

    // Fill and stroke of a speaker's bubble.
    static QColor bubbleFill(const QString &speaker, const QPalette &palette);
    static QColor bubbleStroke(const QString &speaker, const QPalette &palette);
    // A row's text as a bubble shows it: each line break (LF, CR LF, CR, vertical tab, form
    // feed, NEL, U+2028, U+2029) is one line separator, which the text layout breaks at.
    // Text positions count in this text.
    static QString shownText(const QString &text);
    // The bubble's rectangle inside a row's rectangle.
    static QRect bubbleRect(const QRect &row, const QString &text, bool coach);
    // The position in shownText(text) nearest to `point`: above the text counts as its
    // first line, below it as its last.
    static int textPosition(const QRect &row, const QString &text, bool coach, const QPoint &point);

    // Shows shownText() of `row` from `start` to `end` selected; an empty range selects nothing.
    void setSelection(const QModelIndex &row, int start, int end);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // How many texts' heights are kept.
    qsizetype cachedTexts() const { return m_recent.size() + m_older.size(); }

private:
    struct Measure {
        int width = 0;
        int height = 0; // at least one line's
    };
    Measure measure(const QString &text, int rowWidth) const;

    // Two generations: a text found in the older one moves to the recent one, and once the
    // recent one is full it becomes the older, the older dropped. The rows on show stay;
    // what no row shows any more (each step of a growing caption) goes.
    mutable QHash<QString, Measure> m_recent;
    mutable QHash<QString, Measure> m_older;
    mutable int m_cacheWidth = -1; // the text width the heights are for
    mutable QFont m_cacheFont; // the application font they were measured in
    mutable int m_lineHeight = 0;
    mutable int m_timeHeight = 0;
    QPersistentModelIndex m_selectedRow;
    int m_selectionStart = 0;
    int m_selectionEnd = 0;
};

} // namespace cobblewick
