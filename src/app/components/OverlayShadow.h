#pragma once

#include <QColor>
#include <QGraphicsDropShadowEffect>
#include <QWidget>

namespace cobblewick {

// The floating panels' shadow: black at 0.28, radius 26, 14 px down. Qt's blur fades out
// in about half the distance of a Gaussian blur of the same radius, which leaves a hard
// band under the panel; twice the radius gives the soft fall-off of a radius of 26.
inline void addOverlayShadow(QWidget *panel)
{
    auto *shadow = new QGraphicsDropShadowEffect(panel);
    shadow->setColor(QColor(0, 0, 0, qRound(0.28 * 255)));
    shadow->setBlurRadius(2 * 26);
    shadow->setOffset(0, 14);
    panel->setGraphicsEffect(shadow);
}

} // namespace cobblewick
