/*
 * An action whose icon is retinted from its owner's palette: the constructor watches the owner's
 * events, and tint() renders the symbol at 16 logical pixels and the owner's device pixel ratio.
 * The owner is also the QObject parent, so m_owner stays valid while the action lives.
 */
#include "SymbolAction.h"

#include "AppIcons.h"
#include "AppStyle.h"

#include <QEvent>
#include <QWidget>

namespace cobblewick {

namespace {
constexpr int symbolSize = 16;
}

SymbolAction::SymbolAction(const QString &symbol, const QString &text, QWidget *owner, Tint tone)
    : QAction(text, owner)
    , m_symbol(symbol)
    , m_owner(owner)
    , m_tint(tone)
{
    owner->installEventFilter(this);
    tint();
}

bool SymbolAction::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_owner && event->type() == QEvent::PaletteChange)
        tint();
    // The event is passed on and never consumed, so the owner still handles it.
    return QAction::eventFilter(watched, event);
}

void SymbolAction::tint()
{
    const QPalette &palette = m_owner->palette();
    const QColor color = m_tint == Tint::accent ? AppStyle::accent(palette) : AppStyle::primary(palette);
    setIcon(QIcon(AppIcons::tinted(m_symbol, symbolSize, color, m_owner->devicePixelRatioF())));
}

} // namespace cobblewick
