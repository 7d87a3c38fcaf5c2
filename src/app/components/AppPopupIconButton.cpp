/*
 * Paints a fixed-size icon button by hand. It draws a rounded fill while pressed, a focus ring
 * only after keyboard focus, and the symbol centred in the secondary colour, or the tertiary
 * colour when disabled. The optional help text becomes both the tooltip and the accessible name.
 * The optional action is connected to clicked.
 */
#include "AppPopupIconButton.h"

#include "style/AppIcons.h"
#include "style/AppStyle.h"
#include "style/PlainText.h"

#include <QPainter>

namespace cobblewick {

namespace {
constexpr int glyphSize = 13;
}

AppPopupIconButton::AppPopupIconButton(const QString &systemImage, const std::optional<QString> &help,
                                       std::function<void()> action, QWidget *parent)
    : QAbstractButton(parent)
    , m_systemImage(systemImage)
{
    setFixedSize(side, side);
    // Only Tab gives focus, so a mouse click never takes the focus away from the popup's content.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
    if (help) {
        setToolTip(PlainText::toolTip(*help));
        setAccessibleName(*help);
    }
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

void AppPopupIconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The focus ring shows only once the keyboard moved the focus.
    const bool focusRing = hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange);
    if (isDown() || focusRing) {
        painter.setPen(focusRing ? QPen(AppStyle::accent(palette(), 0.6), 1) : Qt::NoPen);
        painter.setBrush(isDown() ? AppStyle::primary(palette(), 0.08) : Qt::transparent);
        // The half-pixel inset puts the 1 px ring on pixel centres, inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
    const QColor color = isEnabled() ? AppStyle::secondary(palette()) : AppStyle::tertiary(palette());
    const QPixmap glyph = AppIcons::tinted(m_systemImage, glyphSize, color, devicePixelRatioF());
    // Integer division: (26 − 13) / 2 = 6, so the glyph sits at (6, 6), with 7 px spare to its
    // right and below.
    const QPoint origin((width() - glyphSize) / 2, (height() - glyphSize) / 2);
    painter.drawPixmap(origin, glyph);
}

} // namespace cobblewick
