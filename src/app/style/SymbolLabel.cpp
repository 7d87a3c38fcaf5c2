/*
 * A label showing one tinted pixmap at a fixed square size, rebuilt from the symbol, the size and
 * the opacity on each palette change or setSymbol call.
 */
#include "SymbolLabel.h"

#include "AppIcons.h"
#include "AppStyle.h"

#include <QEvent>

namespace cobblewick {

SymbolLabel::SymbolLabel(const QString &symbol, int size, qreal opacity, QWidget *parent)
    : QLabel(parent)
    , m_symbol(symbol)
    , m_size(size)
    , m_opacity(opacity)
{
    setFixedSize(size, size);
    updatePixmap();
}

void SymbolLabel::setSymbol(const QString &symbol)
{
    m_symbol = symbol;
    updatePixmap();
}

void SymbolLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        updatePixmap();
}

void SymbolLabel::updatePixmap()
{
    // Rendered at the widget's device pixel ratio, so the symbol stays sharp on high-density
    // screens.
    setPixmap(AppIcons::tinted(m_symbol, m_size, AppStyle::primary(palette(), m_opacity), devicePixelRatioF()));
}

} // namespace cobblewick
