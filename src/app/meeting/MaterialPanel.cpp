/*
 * Paints a widget's ground as a rounded rectangle: the base palette colour at 0.94 alpha, a 1 px
 * primary-colour outline at the stroke opacity given, and either the fixed radius or, for capsule,
 * half the height.
 */
#include "MaterialPanel.h"

#include "style/AppStyle.h"

#include <QPainter>

namespace cobblewick {

MaterialPanel::MaterialPanel(int radius, qreal strokeOpacity, QWidget *parent)
    : QWidget(parent)
    , m_radius(radius)
    , m_strokeOpacity(strokeOpacity)
{
}

void MaterialPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ground = palette().color(QPalette::Base);
    ground.setAlphaF(0.94);
    painter.setPen(QPen(AppStyle::primary(palette(), m_strokeOpacity), 1));
    painter.setBrush(ground);
    // The half-pixel inset puts the 1 px pen on pixel centres, so the outline stays sharp and
    // inside the widget.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Capsule example: a height of 32 gives a 31-high shape and a radius of 15.5.
    const qreal radius = m_radius == capsule ? shape.height() / 2 : m_radius;
    painter.drawRoundedRect(shape, radius, radius);
}

} // namespace cobblewick
