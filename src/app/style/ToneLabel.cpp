/*
 * A plain-text label whose own palette carries the tinted WindowText. updateColor() recomputes it
 * on construction, on an opacity change, on a palette change and on reparenting.
 */
#include "ToneLabel.h"

#include "AppStyle.h"

#include <QApplication>
#include <QEvent>

namespace cobblewick {

ToneLabel::ToneLabel(qreal opacity, const QString &text, QWidget *parent)
    : QLabel(parent)
    , m_opacity(opacity)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    updateColor();
}

void ToneLabel::setOpacity(qreal opacity)
{
    m_opacity = opacity;
    updateColor();
}

void ToneLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
        updateColor();
}

void ToneLabel::updateColor()
{
    // setPalette below sends a PaletteChange back into changeEvent; this flag ends that re-entry.
    if (m_updating)
        return;
    m_updating = true;
    // The text colour the label would inherit, not its own tinted one.
    const QPalette inherited = parentWidget() ? parentWidget()->palette() : QApplication::palette();
    QPalette own = palette();
    own.setColor(QPalette::WindowText, AppStyle::primary(inherited, m_opacity));
    setPalette(own);
    m_updating = false;
}

} // namespace cobblewick
