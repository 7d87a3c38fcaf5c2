/*
 * Paints the sidebar list's rows from the roles SidebarListModel supplies, and answers each row's
 * fixed height by its kind. paint first fills a selection or hover background, then draws by row
 * kind: navigation rows get an icon and one line, meeting rows get an icon with a title over a
 * subtitle, and header and empty rows get one secondary line. Meeting subtitles go through
 * shownSubtitle, which shortens the client name before the date. All other text goes through
 * drawText, which flattens it to one line and elides it at the right.
 */
#include "shell/SidebarDelegate.h"

#include "meeting/RecordingPill.h"
#include "shell/SidebarListModel.h"
#include "style/AppIcons.h"
#include "style/AppStyle.h"
#include "style/PlainText.h"

#include <QPainter>
#include <QPainterPath>

namespace cobblewick {
namespace {

using RowKind = SidebarListModel::RowKind;

constexpr int inset = 10;     // row contents from the list's edges
constexpr int iconSize = 16;
constexpr int iconGap = 9;

QFont navigationFont() { return AppStyle::font(13, QFont::Medium); }
QFont headerFont() { return AppStyle::font(11, QFont::DemiBold); }
QFont titleFont() { return AppStyle::font(13, QFont::DemiBold); }
QFont subtitleFont() { return AppStyle::font(11, QFont::Medium); }
QFont emptyFont() { return AppStyle::font(14, QFont::Medium); }

// sizeHint and paint both use this line height, so the row heights and the drawn positions agree.
int lineHeight(const QFont &font) { return QFontMetrics(font).height(); }

// The accent, or the recording meeting's mark in the colours of the recording pill.
QColor symbolColor(const QPalette &palette, const QModelIndex &index)
{
    // The MarkRole int is read as a RecordingMark::Kind. Kind none, and any value not listed, fall
    // out of the switch to the accent colour.
    switch (RecordingMark::Kind(index.data(SidebarListModel::MarkRole).toInt())) {
    case RecordingMark::Kind::none:
        break;
    case RecordingMark::Kind::recording:
        return RecordingPill::statusColor(palette, true);
    case RecordingMark::Kind::notCaptured:
    case RecordingMark::Kind::notKept:
    case RecordingMark::Kind::unsent:
        return RecordingPill::statusColor(palette, true, true);
    }
    return AppStyle::accent(palette);
}

// Draws text that has already been shortened, as it stands. The subtitle uses this directly so
// shownSubtitle's result is not elided a second time.
void drawShown(QPainter &painter, const QRect &rect, const QFont &font, const QColor &color, const QString &shown)
{
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

void drawText(QPainter &painter, const QRect &rect, const QFont &font, const QColor &color, const QString &text)
{
    // The text is flattened before eliding, so a newline in a title cannot split the row or throw
    // off the width that is measured.
    drawShown(painter, rect, font, color,
              QFontMetrics(font).elidedText(PlainText::oneLine(text), Qt::ElideRight, rect.width()));
}

} // namespace

// For example, with subtitle "Acme Corporation - Tuesday" and client "Acme Corporation", the line
// is returned whole if it fits. Elision at the right is also the fallback when the client is empty
// or the line does not begin with it.
QString SidebarDelegate::shownSubtitle(const QString &subtitle, const QString &client, const QFont &font, int width)
{
    const QFontMetrics metrics(font);
    const QString line = PlainText::oneLine(subtitle);
    const QString name = PlainText::oneLine(client);
    if (metrics.horizontalAdvance(line) <= width || name.isEmpty() || !line.startsWith(name))
        return metrics.elidedText(line, Qt::ElideRight, width);
    // The name gives way so that the date stays whole, down to its first letter and "…".
    const QString rest = line.mid(name.size());
    // The name gets only the width the rest leaves. For example, a width of 120 with " - Tuesday"
    // taking 70 leaves 50 for the name.
    const QString shortName = metrics.elidedText(name, Qt::ElideRight, width - metrics.horizontalAdvance(rest));
    // A result shorter than two characters is just "…" or nothing, so shrinking the name cannot
    // help; the whole line is elided at the right instead, and the date is cut.
    if (shortName.size() < 2)
        return metrics.elidedText(line, Qt::ElideRight, width);
    return shortName + rest;
}

QSize SidebarDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    // Asked for every row at each layout of the list, so the heights are worked out once.
    static const int heights[] = {
        lineHeight(navigationFont()) + 2 * 4 + 8,
        lineHeight(headerFont()) + 18,
        lineHeight(titleFont()) + 4 + lineHeight(subtitleFont()) + 2 * 4 + 10,
        lineHeight(emptyFont()) + 2 * 6,
    };
    // The table is indexed by RowKind's value, so a reordered enum fails to compile rather than
    // giving rows the wrong heights.
    static_assert(int(RowKind::navigation) == 0 && int(RowKind::header) == 1 && int(RowKind::meeting) == 2
                  && int(RowKind::empty) == 3);
    // The width is 0 because the view supplies the width. A meeting row, for example, is the title
    // height, plus 4, plus the subtitle height, plus 18.
    return {0, heights[index.data(SidebarListModel::KindRole).toInt()]};
}

void SidebarDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QPalette &palette = option.palette;
    const RowKind kind = RowKind(index.data(SidebarListModel::KindRole).toInt());
    const QString text = index.data(Qt::DisplayRole).toString();
    // Text sits 10 px in from each edge, while the background below uses option.rect inset by only
    // 4, so the fill reaches 6 px past the contents.
    const QRect rect = option.rect.adjusted(inset, 0, -inset, 0);
    const bool selected = option.state & QStyle::State_Selected;
    const bool hovered = option.state & QStyle::State_MouseOver;

    // save and restore keep the font, pen and antialiasing from leaking into the next row painted
    // with the same painter.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Selection is filled on any row, but hover only on navigation and meeting rows; the header
    // and the empty line are not selectable.
    if (selected || (hovered && (kind == RowKind::navigation || kind == RowKind::meeting))) {
        QPainterPath path;
        path.addRoundedRect(QRectF(option.rect.adjusted(4, 1, -4, -1)), 7, 7);
        painter->fillPath(path, selected ? AppStyle::accent(palette, 0.22) : AppStyle::primary(palette, 0.05));
    }

    switch (kind) {
    case RowKind::navigation:
    case RowKind::meeting: {
        const QString symbol = index.data(SidebarListModel::SymbolRole).toString();
        // The icon is centred vertically in the row and nudged 1 px down.
        const QRect icon(rect.left(), rect.center().y() - iconSize / 2 + 1, iconSize, iconSize);
        // The device pixel ratio is passed so the tinted pixmap is rendered at the screen's
        // resolution.
        const qreal dpr = painter->device()->devicePixelRatioF();
        painter->drawPixmap(icon, AppIcons::tinted(symbol, iconSize, symbolColor(palette, index), dpr));
        const QRect textRect = rect.adjusted(iconSize + iconGap, 0, 0, 0);
        if (kind == RowKind::navigation) {
            drawText(*painter, textRect, navigationFont(), AppStyle::primary(palette), text);
            break;
        }
        const int titleHeight = lineHeight(titleFont());
        const int subtitleHeight = lineHeight(subtitleFont());
        // Centres the block of title, 4 px gap and subtitle within the row's height.
        const int top = textRect.center().y() - (titleHeight + 4 + subtitleHeight) / 2;
        drawText(*painter, QRect(textRect.left(), top, textRect.width(), titleHeight), titleFont(),
                 AppStyle::primary(palette), text);
        drawShown(*painter, QRect(textRect.left(), top + titleHeight + 4, textRect.width(), subtitleHeight),
                  subtitleFont(), AppStyle::secondary(palette),
                  shownSubtitle(index.data(SidebarListModel::SubtitleRole).toString(),
                                index.data(SidebarListModel::SubtitleClientRole).toString(), subtitleFont(),
                                textRect.width()));
        break;
    }
    case RowKind::header:
        // The header's text area starts 8 px lower, so the label sits toward the meetings below
        // it.
        drawText(*painter, rect.adjusted(0, 8, 0, 0), headerFont(), AppStyle::secondary(palette), text);
        break;
    case RowKind::empty:
        drawText(*painter, rect, emptyFont(), AppStyle::secondary(palette), text);
        break;
    }
    painter->restore();
}

} // namespace cobblewick
