/*
 * Paints a one-pixel, full-width rule in the separator colour, with that colour's alpha scaled by
 * the given opacity.
 */
#include "client/HairlineRule.h"

#include "style/AppStyle.h"

#include <QPainter>

namespace cobblewick {

HairlineRule::HairlineRule(qreal opacity, QWidget *parent) : QWidget(parent), m_opacity(opacity)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void HairlineRule::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor color = AppStyle::separator(palette());
    // An opacity of 0.5 halves the separator's own alpha.
    color.setAlphaF(color.alphaF() * m_opacity);
    painter.fillRect(rect(), color);
}

} // namespace cobblewick
