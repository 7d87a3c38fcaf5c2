#include "MaterialPanel.h"

#include "style/AppStyle.h"

#include <QPainter>

namespace cobblewick {

MaterialPanel::MaterialPanel(int radius, QWidget *parent)
    : QWidget(parent)
    , m_radius(radius)
{
}

void MaterialPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ground = palette().color(QPalette::Base);
    ground.setAlphaF(0.94);
    painter.setPen(QPen(AppStyle::primary(palette(), 0.12), 1));
    painter.setBrush(ground);
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(shape, m_radius, m_radius);
}

} // namespace cobblewick
