#pragma once

#include <QColor>
#include <QGraphicsDropShadowEffect>
#include <QWidget>

namespace cobblewick {

// The floating panels' shadow: black at 0.28, radius 26, 14 px down.
inline void addOverlayShadow(QWidget *panel)
{
    auto *shadow = new QGraphicsDropShadowEffect(panel);
    shadow->setColor(QColor(0, 0, 0, qRound(0.28 * 255)));
    shadow->setBlurRadius(26);
    shadow->setOffset(0, 14);
    panel->setGraphicsEffect(shadow);
}

} // namespace cobblewick
