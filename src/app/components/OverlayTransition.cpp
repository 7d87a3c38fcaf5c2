#include "components/OverlayTransition.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QVariantAnimation>

namespace cobblewick {

OverlayTransition::OverlayTransition(QWidget *panel)
    : QWidget(panel->parentWidget()), m_panel(panel), m_picture(panel->grab()), m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("overlayTransition"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(panel->geometry());
    if (auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(panel->graphicsEffect())) {
        auto *copy = new QGraphicsDropShadowEffect(this);
        copy->setColor(shadow->color());
        copy->setBlurRadius(shadow->blurRadius());
        copy->setOffset(shadow->offset());
        setGraphicsEffect(copy);
    }
    // Gone with the panel.
    connect(panel, &QObject::destroyed, this, &QObject::deleteLater);

    m_animation->setDuration(durationMs);
    m_animation->setEasingCurve(QEasingCurve::OutQuad);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toDouble();
        update();
    });
    connect(m_animation, &QAbstractAnimation::finished, this, &OverlayTransition::finish);
}

void OverlayTransition::enter(QWidget *panel)
{
    cancel(panel);
    if (!panel->parentWidget() || !panel->isVisible())
        return;
    auto *transition = new OverlayTransition(panel);
    panel->hide();
    transition->show();
    transition->raise();
    transition->m_animation->start();
}

OverlayTransition *OverlayTransition::of(QWidget *panel)
{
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
    deleteLater();
    m_panel = nullptr; // of() no longer finds it
}

void OverlayTransition::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(m_progress);
    const double scale = startScale + (1.0 - startScale) * m_progress;
    // Anchored at the bottom-leading corner.
    const QPointF anchor(layoutDirection() == Qt::RightToLeft ? width() : 0, height());
    painter.translate(anchor);
    painter.scale(scale, scale);
    painter.translate(-anchor);
    painter.drawPixmap(QPointF(0, 0), m_picture);
}

} // namespace cobblewick
