#include "SymbolAction.h"

#include "AppIcons.h"
#include "AppStyle.h"

#include <QEvent>
#include <QWidget>

namespace cobblewick {

namespace {
constexpr int symbolSize = 16;
}

SymbolAction::SymbolAction(const QString &symbol, const QString &text, QWidget *owner)
    : QAction(text, owner)
    , m_symbol(symbol)
    , m_owner(owner)
{
    owner->installEventFilter(this);
    tint();
}

bool SymbolAction::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_owner && event->type() == QEvent::PaletteChange)
        tint();
    return QAction::eventFilter(watched, event);
}

void SymbolAction::tint()
{
    setIcon(QIcon(
        AppIcons::tinted(m_symbol, symbolSize, AppStyle::primary(m_owner->palette()), m_owner->devicePixelRatioF())));
}

} // namespace cobblewick
