/*
 * Paints each client row by hand with QPainter: a rounded highlight when hovered or selected, the
 * avatar at the left, a chevron at the right, and the name with an optional e-mail line centred
 * vertically in the space between them. Row height comes from the header's constants and not from
 * the content, so sizeHint gives every row the same height.
 */
#include "client/ClientListDelegate.h"

#include "client/ClientAvatar.h"
#include "client/ClientListModel.h"
#include "style/AppIcons.h"
#include "style/AppStyle.h"
#include "style/PlainText.h"

#include <QPainter>

namespace cobblewick {

namespace {
constexpr int padX = 10;
constexpr int spacing = 12;
constexpr int lineGap = 4;
constexpr int chevronSize = 11;
} // namespace

void ClientListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QPalette &palette = option.palette;
    // The bottom rowGap pixels stay unpainted to separate rows, and sizeHint adds the same gap.
    // For example, a 58 px tall option rect leaves a 52 px painted row.
    const QRect row = option.rect.adjusted(0, 0, 0, -rowGap);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (option.state & (QStyle::State_MouseOver | QStyle::State_Selected)) {
        painter->setPen(Qt::NoPen);
        // When a row is both hovered and selected, the stronger selected tint (0.08) wins over the
        // hover tint (0.045).
        painter->setBrush(AppStyle::primary(palette, option.state & QStyle::State_Selected ? 0.08 : 0.045));
        painter->drawRoundedRect(QRectF(row), 10, 10);
    }

    const QString name = index.data(Qt::DisplayRole).toString();
    const QRect avatar(row.left() + padX, row.center().y() - ClientAvatar::size / 2, ClientAvatar::size,
                       ClientAvatar::size);
    ClientAvatar::paint(*painter, avatar, palette, name);

    const qreal dpr = painter->device()->devicePixelRatioF();
    const int chevronX = row.right() - padX - chevronSize;
    painter->drawPixmap(chevronX, row.center().y() - chevronSize / 2,
                        AppIcons::tinted(QStringLiteral("chevron.right"), chevronSize, AppStyle::tertiary(palette), dpr));

    // QRect::right() is left + width - 1, so the +1 starts the text gap just after the avatar's
    // last pixel.
    const int textX = avatar.right() + 1 + spacing;
    // The width is clamped at zero so that a very narrow row elides to nothing instead of getting
    // a negative width.
    const int textWidth = std::max(0, chevronX - spacing - textX);
    const QFont nameFont = AppStyle::font(14, QFont::DemiBold);
    const QFont emailFont = AppStyle::font(12, QFont::Medium);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics emailMetrics(emailFont);
    const QVariant email = index.data(ClientListModel::EmailRole);
    const int textHeight = nameMetrics.height() + (email.isValid() ? lineGap + emailMetrics.height() : 0);
    // The name and e-mail block is centred as one unit. For example, with a centre y of 25, a name
    // 17 high, a gap of 4 and an e-mail 15 high, textHeight is 36 and the name starts at y = 7.
    int y = row.center().y() - textHeight / 2;
    // Texts are drawn, never parsed: names and addresses stay plain.
    painter->setFont(nameFont);
    painter->setPen(palette.color(QPalette::Text));
    painter->drawText(QRect(textX, y, textWidth, nameMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      nameMetrics.elidedText(PlainText::oneLine(name), Qt::ElideRight, textWidth));
    if (email.isValid()) {
        y += nameMetrics.height() + lineGap;
        painter->setFont(emailFont);
        painter->setPen(AppStyle::secondary(palette));
        painter->drawText(QRect(textX, y, textWidth, emailMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          emailMetrics.elidedText(PlainText::oneLine(email.toString()), Qt::ElideRight, textWidth));
    }
    // Restoring undoes the pen, brush, font and antialiasing set above, so they do not carry into
    // the view's next paint.
    painter->restore();
}

QSize ClientListDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // Width follows the view, and height ignores the row's data.
    return {option.rect.width(), rowHeight + rowGap};
}

} // namespace cobblewick
