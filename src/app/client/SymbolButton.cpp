/*
 * Renders the symbol as a pixmap tinted with the palette's ButtonText colour. The pixmap is
 * rebuilt whenever the symbol, the palette or the enabled state changes, and the Disabled colour
 * group is used while the button is off.
 */
#include "client/SymbolButton.h"

#include "style/AppIcons.h"

#include <QEvent>

namespace cobblewick {

SymbolButton::SymbolButton(const QString &symbol, const QString &text, int symbolSize, QWidget *parent)
    : QPushButton(text, parent), m_symbol(symbol), m_symbolSize(symbolSize)
{
    setIconSize({symbolSize, symbolSize});
    tint();
}

void SymbolButton::setSymbol(const QString &symbol)
{
    m_symbol = symbol;
    tint();
}

void SymbolButton::changeEvent(QEvent *event)
{
    QPushButton::changeEvent(event);
    // Both events change the colour tint() reads, so the icon is rebuilt.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange)
        tint();
}

void SymbolButton::tint()
{
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    // The device pixel ratio keeps the pixmap sharp on high-DPI screens.
    setIcon(QIcon(AppIcons::tinted(m_symbol, m_symbolSize, palette().color(group, QPalette::ButtonText),
                                   devicePixelRatioF())));
}

} // namespace cobblewick
