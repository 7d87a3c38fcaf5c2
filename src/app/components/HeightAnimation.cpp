/*
 * Eases a widget's fixed height with a QVariantAnimation that is parented to the widget and found
 * again by its object name. Each change first drops the one running, then pins the height to every
 * eased value. On finishing, it frees the height limits and runs its end step.
 */
#include "components/HeightAnimation.h"

#include <QLayout>
#include <QVariantAnimation>
#include <QWidget>

namespace cobblewick {
namespace {

const QLatin1String kName("heightAnimation");

QVariantAnimation *running(QWidget *widget)
{
    return widget->findChild<QVariantAnimation *>(kName, Qt::FindDirectChildrenOnly);
}

} // namespace

void HeightAnimation::reveal(QWidget *widget)
{
    // A hidden widget starts from 0 rather than from its stale height.
    const int from = widget->isVisible() ? widget->height() : 0;
    widget->setFixedHeight(from);
    widget->show();
    // The preferred height without the limit just set.
    const int to = widget->layout() ? widget->layout()->totalSizeHint().height() : widget->sizeHint().height();
    resize(widget, from, to);
}

void HeightAnimation::conceal(QWidget *widget, std::function<void()> done)
{
    resize(widget, widget->isVisible() ? widget->height() : 0, 0, [widget, done = std::move(done)] {
        widget->hide();
        if (done)
            done();
    });
}

void HeightAnimation::resize(QWidget *widget, int from, int to, std::function<void()> done)
{
    stop(widget);
    auto *animation = new QVariantAnimation(widget);
    animation->setObjectName(kName);
    animation->setDuration(durationMs);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(from);
    animation->setEndValue(to);
    widget->setFixedHeight(from);
    QObject::connect(animation, &QVariantAnimation::valueChanged, widget,
                     [widget](const QVariant &height) { widget->setFixedHeight(height.toInt()); });
    QObject::connect(animation, &QAbstractAnimation::finished, widget, [widget, animation, done = std::move(done)] {
        // The widget's height is the layout's again.
        widget->setMinimumHeight(0);
        widget->setMaximumHeight(QWIDGETSIZE_MAX);
        animation->deleteLater();
        // The name is cleared at once, so a change begun before the deferred deletion does not
        // find this finished animation.
        animation->setObjectName(QString());
        if (done)
            done();
    });
    animation->start();
}

void HeightAnimation::stop(QWidget *widget)
{
    // Deleting the animation also drops its connections, so neither its finished handler nor its
    // done step runs.
    if (QVariantAnimation *animation = running(widget)) {
        animation->setObjectName(QString());
        delete animation;
    }
}

} // namespace cobblewick
