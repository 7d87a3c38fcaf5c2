/*
 * Caches a panel's drop shadow as an image, made once per card size, and draws that image under
 * the panel before the panel itself. draw compares the source's size with the last one rendered
 * and renders again only when it differs. boundingRectFor widens the effect's area by the offset
 * and blur so the shadow is not clipped, and sourceChanged asks for that area again whenever the
 * source's bounds change.
 */
#include "OverlayShadow.h"

#include "AppPopupPanel.h"

#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace cobblewick {

namespace {

// The card's rounded outline at the origin; it both casts the shadow and marks the area cleared
// from it afterwards.
QPainterPath card(QSizeF size)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(), size), AppPopupPanel::cornerRadius, AppPopupPanel::cornerRadius);
    return path;
}

} // namespace

OverlayShadow::OverlayShadow(QObject *parent)
    : QGraphicsEffect(parent)
{
}

QRectF OverlayShadow::boundingRectFor(const QRectF &rect) const
{
    // For a 300×200 rect: moved down 14 and grown by 52 on each side gives (-52,-38) to (352,266),
    // united with the rect itself.
    return rect.united(rect.translated(offset).adjusted(-blurRadius, -blurRadius, blurRadius, blurRadius));
}

void OverlayShadow::draw(QPainter *painter)
{
    const QRectF source = sourceBoundingRect(Qt::LogicalCoordinates);
    // A default QSize is (-1,-1), so the first draw always renders.
    if (source.size().toSize() != m_size)
        render(source.size().toSize());
    // m_origin lies up and left of the card, so the image starts beyond the card's top left.
    painter->drawImage(source.topLeft() + m_origin, m_shadow);
    drawSource(painter);
}

void OverlayShadow::sourceChanged(ChangeFlags flags)
{
    if (flags & SourceBoundingRectChanged)
        updateBoundingRect();
}

void OverlayShadow::render(QSize size)
{
    m_size = size;
    // Qt's own drop shadow, cast once by the card's shape alone.
    QGraphicsScene scene;
    QGraphicsPathItem *shape = scene.addPath(card(size), Qt::NoPen, Qt::black);
    // The path item owns the effect, and the local scene deletes both when render returns.
    auto *shadow = new QGraphicsDropShadowEffect;
    shadow->setColor(QColor(0, 0, 0, qRound(opacity * 255)));
    shadow->setBlurRadius(blurRadius);
    shadow->setOffset(offset);
    shape->setGraphicsEffect(shadow);
    // The shadow's extent in the card's coordinates, taking in blur and offset; its top left is
    // negative.
    const QRectF bounds = shadow->boundingRect();
    m_origin = bounds.topLeft();
    m_shadow =
        QImage(int(std::ceil(bounds.width())), int(std::ceil(bounds.height())), QImage::Format_ARGB32_Premultiplied);
    m_shadow.fill(Qt::transparent);
    QPainter painter(&m_shadow);
    painter.setRenderHint(QPainter::Antialiasing);
    scene.render(&painter, QRectF(QPointF(), m_shadow.size()), bounds);
    // The card covers its own shape: only the shadow around it is kept.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    // The image's origin is the bounds' top left, so card coordinates are shifted back onto it
    // before clearing.
    painter.translate(-m_origin);
    painter.fillPath(card(size), Qt::transparent);
}

} // namespace cobblewick
