/*
 * Plays a panel's entrance by hiding the panel and painting a grabbed picture of it in a sibling
 * widget of the same geometry. The picture is scaled from startScale to 1 and faded in as a
 * QVariantAnimation runs from 0 to 1. enter makes and starts the overlay; finish shows and raises
 * the panel again and deletes the overlay. of finds a playing overlay among the parent's direct
 * children by its panel pointer, and cancel deletes it; enter cancels before it starts another.
 */
#include "components/OverlayTransition.h"

#include "components/OverlayShadow.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QVariantAnimation>

namespace cobblewick {

OverlayTransition::OverlayTransition(QWidget *panel)
    : QWidget(panel->parentWidget()), m_panel(panel), m_picture(panel->grab()), m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("overlayTransition"));
    // Clicks pass through to whatever lies under the picture.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(panel->geometry());
    // The picture scales and fades: its shadow is cast by what is painted, as the panel's own
    // is by its card.
    if (qobject_cast<OverlayShadow *>(panel->graphicsEffect())) {
        // The same colour, blur and offset as OverlayShadow, so the shadow does not jump when the
        // panel takes over.
        auto *shadow = new QGraphicsDropShadowEffect(this);
        shadow->setColor(QColor(0, 0, 0, qRound(OverlayShadow::opacity * 255)));
        shadow->setBlurRadius(OverlayShadow::blurRadius);
        shadow->setOffset(OverlayShadow::offset);
        setGraphicsEffect(shadow);
    }
    // Gone with the panel.
    connect(panel, &QObject::destroyed, this, &QObject::deleteLater);

    m_animation->setDuration(durationMs);
    m_animation->setEasingCurve(QEasingCurve::OutQuad);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    // Each step stores the progress that paintEvent turns into opacity and scale.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toDouble();
        update();
    });
    connect(m_animation, &QAbstractAnimation::finished, this, &OverlayTransition::finish);
}

void OverlayTransition::enter(QWidget *panel)
{
    // The visibility test below needs the panel already shown: a cancelled entrance leaves its
    // panel hidden.
    cancel(panel);
    if (!panel->parentWidget() || !panel->isVisible())
        return;
    auto *transition = new OverlayTransition(panel);
    panel->hide();
    transition->show();
    // Raised over the panel's siblings for the length of the entrance.
    transition->raise();
    transition->m_animation->start();
}

OverlayTransition *OverlayTransition::of(QWidget *panel)
{
    // A parentless panel has no sibling overlay to find.
    if (!panel->parentWidget())
        return nullptr;
    for (auto *transition : panel->parentWidget()->findChildren<OverlayTransition *>(Qt::FindDirectChildrenOnly)) {
        if (transition->m_panel == panel)
            return transition;
    }
    return nullptr;
}

void OverlayTransition::cancel(QWidget *panel)
{
    delete of(panel);
}

void OverlayTransition::finish()
{
    if (m_panel) {
        m_panel->show();
        m_panel->raise();
    }
    // Deleted later, as finish runs from the signal of the overlay's own animation.
    deleteLater();
    m_panel = nullptr; // of() no longer finds it
}

void OverlayTransition::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(m_progress);
    // At progress 0.5 the scale is 0.98 + 0.02 × 0.5 = 0.99.
    const double scale = startScale + (1.0 - startScale) * m_progress;
    // Anchored at the bottom-leading corner.
    const QPointF anchor(layoutDirection() == Qt::RightToLeft ? width() : 0, height());
    // Scaling about the anchor keeps that corner still; in right-to-left layouts it is the bottom
    // right.
    painter.translate(anchor);
    painter.scale(scale, scale);
    painter.translate(-anchor);
    painter.drawPixmap(QPointF(0, 0), m_picture);
}

} // namespace cobblewick
