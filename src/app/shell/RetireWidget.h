#pragma once

#include <QWidget>

namespace cobblewick {

// Takes a widget off the screen and out of its parent at once and deletes it later: a
// click on it may still be running.
inline void retireWidget(QWidget *widget)
{
    if (!widget)
        return;
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

} // namespace cobblewick
