/*
 * A one-pixel horizontal rule painted in the separator colour scaled by its own opacity; with the
 * default 0.55, the line is the text colour at about 6.6 % alpha.
 */
#include "style/Divider.h"

#include "style/AppStyle.h"

#include <QPainter>

namespace cobblewick {

Divider::Divider(qreal opacity, QWidget *parent) : QWidget(parent), m_opacity(opacity)
{
    setObjectName(QStringLiteral("divider"));
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Divider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor color = AppStyle::separator(palette());
    color.setAlphaF(color.alphaF() * m_opacity);
    painter.fillRect(rect(), color);
}

} // namespace cobblewick
