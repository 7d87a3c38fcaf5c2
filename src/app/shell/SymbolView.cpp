/*
 * Paints one named symbol at a fixed size, centred and tinted with the text colour of its tone.
 * The colour is read from palette() on every paint, so a palette change shows at the next repaint.
 */
#include "shell/SymbolView.h"

#include "style/AppIcons.h"
#include "style/AppStyle.h"

#include <QPainter>

namespace cobblewick {

SymbolView::SymbolView(QString symbol, int size, Tone tone, QWidget *parent)
    : QWidget(parent), m_symbol(std::move(symbol)), m_size(size), m_tone(tone)
{
}

void SymbolView::paintEvent(QPaintEvent *)
{
    const QColor color = m_tone == Tone::primary     ? AppStyle::primary(palette())
                         : m_tone == Tone::secondary ? AppStyle::secondary(palette())
                                                     : AppStyle::tertiary(palette());
    QPainter p(this);
    // An odd leftover rounds down: width 25 with size 20 starts the symbol at x 2.
    p.drawPixmap((width() - m_size) / 2, (height() - m_size) / 2,
                 AppIcons::tinted(m_symbol, m_size, color, devicePixelRatioF()));
}

} // namespace cobblewick
