#include "client/ClientMetricPill.h"

#include "style/AppIcons.h"
#include "style/AppStyle.h"

#include <QPainter>
#include <QtMath>

namespace cobblewick {

namespace {
constexpr int symbolSize = 14;
constexpr int spacing = 6;
constexpr int padX = 12;
constexpr int padY = 8;
constexpr int radius = 10;
} // namespace

ClientMetricPill::ClientMetricPill(const QString &systemImage, const QString &title, bool clickable, QWidget *parent)
    : QAbstractButton(parent), m_systemImage(systemImage), m_title(title)
{
    setFont(AppStyle::font(14, QFont::Medium));
    setFocusPolicy(clickable ? Qt::TabFocus : Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents, !clickable);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (clickable)
        setCursor(Qt::PointingHandCursor);
}

void ClientMetricPill::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    updateGeometry();
    update();
}

QSize ClientMetricPill::sizeHint() const
{
    const int text = qCeil(QFontMetricsF(font()).horizontalAdvance(m_title)) + 1;
    return {padX + symbolSize + spacing + text + padX, std::max(symbolSize, fontMetrics().height()) + 2 * padY};
}

void ClientMetricPill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    AppStyle::paintCard(painter, rect(), palette(), radius, isDown() ? 0.1 : 0.055);
    const QColor secondary = AppStyle::secondary(palette());
    painter.drawPixmap(padX, (height() - symbolSize) / 2,
                       AppIcons::tinted(m_systemImage, symbolSize, secondary, devicePixelRatioF()));
    const int x = padX + symbolSize + spacing;
    painter.setFont(font());
    painter.setPen(secondary);
    painter.drawText(QRect(x, 0, std::max(0, width() - x - padX), height()),
                     Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, m_title);
}

} // namespace cobblewick
