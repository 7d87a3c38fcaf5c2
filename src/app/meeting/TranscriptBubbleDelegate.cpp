/*
 * Measures and paints transcript bubbles. layoutText is the one wrapping routine behind sizeHint
 * (through the cached measure), bubbleRect, textPosition and paint, so heights, hit positions and
 * drawing agree on where lines break. paint builds the layout again each time. It draws the range
 * passed to setSelection as a highlight, counted in shownText positions.
 */
#include "TranscriptBubbleDelegate.h"

#include "meeting/TranscriptChatModel.h"
#include "style/AppStyle.h"
#include "style/PlainText.h"

#include <QApplication>
#include <QPainter>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>

namespace cobblewick {

namespace {

// Inner padding between the bubble's edge and its text, corner radius, space between wrapped
// lines, and space between the bubble and its time line.
constexpr int padX = 14;
constexpr int padY = 10;
constexpr int radius = 13;
constexpr int lineGap = 3;
constexpr int timeGap = 4;

QFont textFont() { return AppStyle::font(14); }
QFont timeFont() { return AppStyle::font(11); }

// Lays shown `text` out in `width`; the lines' natural width and the height with 3 px
// between lines.
template<class Visit>
QSize layoutText(const QString &text, int width, Visit visit)
{
    QTextLayout layout(text, textFont());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    qreal natural = 0;
    // Every line gets the full text width. The natural width of the widest line becomes the
    // bubble's width, so short texts get narrow bubbles.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition({0, y});
        natural = std::max(natural, line.naturalTextWidth());
        // Each line adds its own height plus the gap, so one gap too many is counted. Two 17 px
        // lines give y = 40, and 37 is returned.
        y += line.height() + lineGap;
    }
    layout.endLayout();
    visit(layout);
    // std::max keeps a layout that made no lines (y = 0) at 0 rather than -3.
    return {qCeil(natural), std::max(0, qCeil(y) - lineGap)};
}

int textWidthFor(int rowWidth)
{
    // For a 600 px row: 600 - 36 - 80 = 484, capped at 390, so the text gets 362 px. A 100 px row
    // gives a negative width, and the floor below makes it 40.
    const int bubble = std::min(TranscriptBubbleDelegate::maxBubbleWidth,
                                rowWidth - 2 * TranscriptBubbleDelegate::listPadding - TranscriptBubbleDelegate::sideSpace);
    return std::max(40, bubble - 2 * padX);
}

} // namespace

QColor TranscriptBubbleDelegate::bubbleFill(const QString &speaker, const QPalette &palette)
{
    // Any other speaker, such as the live caption's "Live", gets the base fill.
    if (speaker == QLatin1String("Coach"))
        return AppStyle::accent(palette, 0.18);
    if (speaker == QLatin1String("Client"))
        return palette.color(QPalette::Midlight);
    return palette.color(QPalette::Base);
}

QColor TranscriptBubbleDelegate::bubbleStroke(const QString &speaker, const QPalette &palette)
{
    return speaker == QLatin1String("Coach") ? AppStyle::accent(palette, 0.3) : AppStyle::separator(palette);
}

QString TranscriptBubbleDelegate::shownText(const QString &text)
{
    // Text with no line break is returned as it is, without copying.
    if (std::none_of(text.cbegin(), text.cend(), PlainText::isLineBreak))
        return text;
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!PlainText::isLineBreak(text.at(i))) {
            shown.append(text.at(i));
            continue;
        }
        // A CR LF pair becomes a single separator. So "a\r\nb" is shown as three characters, and
        // selection positions differ from the raw text's after a break.
        if (text.at(i) == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
        shown.append(QChar(QChar::LineSeparator));
    }
    return shown;
}

TranscriptBubbleDelegate::Measure TranscriptBubbleDelegate::measure(const QString &text, int rowWidth) const
{
    // The list asks for its scroll step with an empty rectangle: that answer is given at
    // the last real width, which keeps the heights known for it. Heights depend on the
    // text's width alone, which a scroll bar coming or going rarely changes.
    const int width = rowWidth > 0 || m_cacheWidth < 0 ? textWidthFor(rowWidth) : m_cacheWidth;
    // The bubble's fonts are the application's at their own sizes: compared as it is, which
    // costs nothing while it stays the same.
    const QFont font = QApplication::font();
    // Every stored height depends on the width and the font, so a change to either drops both
    // generations and reads the line heights again.
    if (width != m_cacheWidth || font != m_cacheFont) {
        m_recent.clear();
        m_older.clear();
        m_cacheWidth = width;
        m_cacheFont = font;
        // Font metrics are slow to ask for, and a layout asks for every row's height.
        m_lineHeight = QFontMetrics(textFont()).height();
        m_timeHeight = QFontMetrics(timeFont()).height();
    }
    if (const auto found = m_recent.constFind(text); found != m_recent.constEnd())
        return *found;
    Measure measured;
    // A hit in the older generation is not measured again. It is inserted into the recent one
    // below, which keeps it past the next swap.
    if (const auto older = m_older.constFind(text); older != m_older.constEnd()) {
        measured = *older;
    } else {
        const QSize size = layoutText(shownText(text), width, [](QTextLayout &) {});
        // An empty text still gets one line's height, so its bubble is as tall as a one-line
        // bubble.
        measured = {size.width(), std::max(size.height(), m_lineHeight)};
    }
    // The check comes before the insert, so the recent generation holds at most maxCachedTexts
    // entries. When full, it becomes the older one and the previous older one is dropped.
    if (m_recent.size() >= maxCachedTexts)
        m_older = std::exchange(m_recent, {});
    m_recent.insert(text, measured);
    return measured;
}

QRect TranscriptBubbleDelegate::bubbleRect(const QRect &row, const QString &text, bool coach)
{
    const QSize size = layoutText(shownText(text), textWidthFor(row.width()), [](QTextLayout &) {});
    // The width is at least 1, so an empty text still gets a bubble 29 px wide.
    const int width = std::max(size.width(), 1) + 2 * padX;
    const int height = std::max(size.height(), QFontMetrics(textFont()).height()) + 2 * padY;
    // right() + 1 is the row's outer right edge. In a row from x 0 to 599, a 100 px coach bubble
    // starts at 600 - 18 - 100 = 482.
    const int x = coach ? row.right() + 1 - listPadding - width : row.left() + listPadding;
    // Half the row gap sits above the bubble. sizeHint adds the whole gap, so the rest falls below
    // the bubble and its time.
    return {x, row.top() + rowGap / 2, width, height};
}

int TranscriptBubbleDelegate::textPosition(const QRect &row, const QString &text, bool coach, const QPoint &point)
{
    const QRect bubble = bubbleRect(row, text, coach);
    // Point in the layout's own coordinates, with the padding taken off.
    const QPointF at = QPointF(point) - QPointF(bubble.left() + padX, bubble.top() + padY);
    int position = 0;
    layoutText(shownText(text), textWidthFor(row.width()), [&](QTextLayout &layout) {
        // The gap below a line belongs to it.
        QTextLine line = layout.lineAt(0);
        for (int i = 1; i < layout.lineCount() && layout.lineAt(i).y() <= at.y(); ++i)
            line = layout.lineAt(i);
        if (line.isValid())
            position = line.xToCursor(at.x());
    });
    return position;
}

void TranscriptBubbleDelegate::setSelection(const QModelIndex &row, int start, int end)
{
    m_selectedRow = row;
    m_selectionStart = start;
    m_selectionEnd = end;
}

QSize TranscriptBubbleDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const Measure text = measure(index.data(Qt::DisplayRole).toString(), option.rect.width());
    // A single 17 px line gives 17 + 20 + 14 = 51. A stored segment adds 4 plus the time font's
    // height.
    int height = text.height + 2 * padY + rowGap;
    if (index.data(TranscriptChatModel::TimeTextRole).isValid())
        height += timeGap + m_timeHeight;
    return {option.rect.width(), height};
}

void TranscriptBubbleDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QString text = index.data(Qt::DisplayRole).toString();
    const QString speaker = index.data(TranscriptChatModel::SpeakerRole).toString();
    const bool coach = speaker == QLatin1String("Coach");
    const QPalette &palette = option.palette;
    const QRect bubble = bubbleRect(option.rect, text, coach);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(bubbleStroke(speaker, palette), 1));
    painter->setBrush(bubbleFill(speaker, palette));
    // Half-pixel inset so the 1 px stroke sits on pixel centres inside the rectangle.
    painter->drawRoundedRect(QRectF(bubble).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter->setPen(AppStyle::primary(palette));
    QList<QTextLayout::FormatRange> selection;
    // A persistent index no longer matches once its row is removed, so a stale selection is not
    // drawn on another row.
    if (index == m_selectedRow && m_selectionEnd > m_selectionStart) {
        // Inactive colours when the view is not active, so the highlight follows the platform's
        // dimmed look.
        const QPalette::ColorGroup group = option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
        QTextLayout::FormatRange range;
        range.start = m_selectionStart;
        range.length = m_selectionEnd - m_selectionStart;
        range.format.setBackground(palette.brush(group, QPalette::Highlight));
        range.format.setForeground(palette.brush(group, QPalette::HighlightedText));
        selection.append(range);
    }
    layoutText(shownText(text), textWidthFor(option.rect.width()), [&](QTextLayout &layout) {
        layout.draw(painter, QPointF(bubble.left() + padX, bubble.top() + padY), selection);
    });
    const QVariant time = index.data(TranscriptChatModel::TimeTextRole);
    if (time.isValid()) {
        painter->setFont(timeFont());
        painter->setPen(AppStyle::secondary(palette));
        // bottom() + 1 is the bubble's outer lower edge. The time starts 4 px under it and is
        // inset 6 px on each side.
        const int top = bubble.bottom() + 1 + timeGap;
        const QRect timeRect(bubble.left() + 6, top, bubble.width() - 12, QFontMetrics(timeFont()).height());
        painter->drawText(timeRect, (coach ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, time.toString());
    }
    painter->restore();
}

} // namespace cobblewick
