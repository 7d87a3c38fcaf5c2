/*
 * Paints a round, focusable action button and accepts presses only inside the circle it draws.
 */
#include "EventActionIcon.h"

#include "style/AppIcons.h"
#include "style/AppStyle.h"

#include <QPainter>

namespace cobblewick {

namespace {
constexpr int glyphSize = 13;
}

EventActionIcon::EventActionIcon(const QString &systemName, QWidget *parent)
    : QAbstractButton(parent)
    , m_systemName(systemName)
{
    setFixedSize(side, side);
    // Tab focus only, so a click gives no focus and the ring below appears only after keyboard
    // navigation in this window.
    setFocusPolicy(Qt::TabFocus);
}

void EventActionIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.45);
    // The circle is a card whose radius is half its side.
    AppStyle::paintCard(painter, rect(), palette(), side / 2.0, isDown() ? 0.12 : 0.055, 0.09);
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        painter.setPen(QPen(AppStyle::accent(palette()), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    const QPixmap glyph = AppIcons::tinted(m_systemName, glyphSize, AppStyle::secondary(palette()), devicePixelRatioF());
    painter.drawPixmap((width() - glyphSize) / 2, (height() - glyphSize) / 2, glyph);
}

bool EventActionIcon::hitButton(const QPoint &pos) const
{
    // The pixel's centre (+0.5) is measured from the circle's centre. A press counts when the
    // squared distance is at most 15² = 225, so the corners of the 30 × 30 square do not press it.
    const QPointF offset = QPointF(pos) + QPointF(0.5, 0.5) - QRectF(rect()).center();
    return QPointF::dotProduct(offset, offset) <= (side / 2.0) * (side / 2.0);
}

} // namespace cobblewick
