/*
 * Sizes and paints a note header chip. sizeFor adds up padding, symbol, spacing, the title's
 * advance and, for a menu chip, the chevron. paintEvent lays out the same pieces from left to
 * right, so their order and sums must stay matched. The title is kept as one line, and setTitle
 * lays out again only on a real change. Clickability follows the menu indicator at construction
 * and can be changed later.
 */
#include "MetadataChip.h"

#include "style/AppIcons.h"
#include "style/AppStyle.h"
#include "style/PlainText.h"

#include <QPainter>
#include <QtMath>

namespace cobblewick {

namespace {
// The chevron and the corner radius are fixed for every Look.
constexpr int chevronSize = 10;
constexpr int radius = 10;
} // namespace

// Delegates with the default Look, the note header's sizes.
MetadataChip::MetadataChip(const QString &systemImage, const QString &title, bool showsMenuIndicator, QWidget *parent)
    : MetadataChip(systemImage, title, showsMenuIndicator, Look{}, parent)
{
}

MetadataChip::MetadataChip(const QString &systemImage, const QString &title, bool showsMenuIndicator,
                           const Look &look, QWidget *parent)
    : QAbstractButton(parent)
    , m_look(look)
    , m_systemImage(systemImage)
    , m_title(PlainText::oneLine(title))
    , m_showsMenuIndicator(showsMenuIndicator)
{
    setObjectName(QStringLiteral("metadataChip"));
    // The font is set before any sizing: sizeFor and paintEvent both measure with font().
    setFont(AppStyle::font(m_look.fontPixelSize, QFont::Medium));
    // A chip without a menu indicator starts with no Tab focus and passes mouse events through.
    setClickable(showsMenuIndicator);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void MetadataChip::setClickable(bool clickable)
{
    setFocusPolicy(clickable ? Qt::TabFocus : Qt::NoFocus);
    // Transparent for mouse events, the chip lets clicks reach the widget beneath instead of
    // taking them.
    setAttribute(Qt::WA_TransparentForMouseEvents, !clickable);
}

void MetadataChip::setTitle(const QString &title)
{
    const QString shown = PlainText::oneLine(title);
    // The comparison is made on the one-line form that is stored, so a title that gives the same
    // shown text changes nothing.
    if (shown == m_title)
        return;
    m_title = shown;
    // updateGeometry makes layouts ask sizeHint again for the new width; update repaints the text.
    updateGeometry();
    update();
}

QSize MetadataChip::sizeFor(const QString &text) const
{
    const QFontMetrics metrics(font());
    // One pixel beyond the rounded advance, so that the text is never cut by rounding.
    const auto &[fontPixelSize, symbolSize, spacing, padX, padY] = m_look;
    // Default Look with a 40.2 px advance: 11 + 16 + 7 + 41 + 1 + 11 = 87; a menu chip adds 7 + 10
    // for 104.
    int width = padX + symbolSize + spacing + qCeil(QFontMetricsF(font()).horizontalAdvance(text)) + 1 + padX;
    if (m_showsMenuIndicator)
        width += spacing + chevronSize;
    // The taller of symbol and text line sets the height: with an 18 px line, max(16, 18) + 2 × 7
    // = 32.
    const int height = std::max(symbolSize, metrics.height()) + 2 * padY;
    return {width, height};
}

QSize MetadataChip::sizeHint() const
{
    return sizeFor(m_title);
}

QSize MetadataChip::minimumSizeHint() const
{
    // An empty title gives nothing to shorten, so the minimum is the full hint; otherwise the chip
    // may shrink to the width a lone "…" needs.
    return m_title.isEmpty() ? sizeHint() : sizeFor(QString(QChar(0x2026)));
}

void MetadataChip::paintEvent(QPaintEvent *)
{
    const auto &[fontPixelSize, symbolSize, spacing, padX, padY] = m_look;
    QPainter painter(this);
    // The card ground uses this file's fixed radius, not a Look field.
    AppStyle::paintCard(painter, rect(), palette(), radius, 0.055);
    const QColor secondary = AppStyle::secondary(palette());
    const qreal dpr = devicePixelRatioF();
    int x = padX;
    // The symbol is centred vertically and drawn at the device pixel ratio, so it stays sharp on
    // high-density screens.
    painter.drawPixmap(x, (height() - symbolSize) / 2, AppIcons::tinted(m_systemImage, symbolSize, secondary, dpr));
    x += symbolSize + spacing;
    // The trailing room matches what sizeFor adds after the text, so the text never runs under the
    // chevron.
    const int trailing = m_showsMenuIndicator ? spacing + chevronSize + padX : padX;
    // Clamped to zero when the chip is narrower than its leading part.
    const QRect textRect(x, 0, std::max(0, width() - x - trailing), height());
    painter.setFont(font());
    painter.setPen(secondary);
    // One line; a title wider than the chip is cut with "…".
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     QFontMetrics(font()).elidedText(m_title, Qt::ElideRight, textRect.width()));
    if (m_showsMenuIndicator) {
        // The chevron sits padX from the right edge, centred vertically, in the tertiary colour.
        painter.drawPixmap(width() - padX - chevronSize, (height() - chevronSize) / 2,
                           AppIcons::tinted(QStringLiteral("chevron.down"), chevronSize, AppStyle::tertiary(palette()), dpr));
    }
}

} // namespace cobblewick
