#pragma once

#include <QWidget>

namespace cobblewick {

// Whether the focus of the widget's window is in the widget, the window active or not (it
// gives the focus back when it is again).
inline bool holdsFocus(const QWidget *widget)
{
    const QWidget *focus = widget ? widget->window()->focusWidget() : nullptr;
    return focus && (focus == widget || widget->isAncestorOf(focus));
}

// Moves the focus out of `widget` into `holder`, when the widget holds it, before the widget
// goes: hidden with it, Qt would hand it on to the next field of the window, one the coach did
// not ask for. Says whether it did.
inline bool takeFocusFrom(const QWidget *widget, QWidget *holder)
{
    if (!holder || !holdsFocus(widget))
        return false;
    holder->setFocus(Qt::OtherFocusReason);
    return true;
}

// Takes a widget off the screen and out of its parent at once and deletes it later: a
// click on it may still be running. The focus it holds stays with its parent.
inline void retireWidget(QWidget *widget)
{
    if (!widget)
        return;
    takeFocusFrom(widget, widget->parentWidget());
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

} // namespace cobblewick
