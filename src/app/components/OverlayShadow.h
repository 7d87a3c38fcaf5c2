#pragma once

#include <QGraphicsEffect>
#include <QImage>
#include <QWidget>

namespace cobblewick {

// The floating panels' shadow: black at 0.28, radius 26, 14 px down, cast by their rounded
// card. A drop shadow effect blurs the whole panel again at every repaint of anything in it
// (an answer's reveal repaints every 12 ms); the card's shape changes only with its size,
// so its shadow is blurred once per size and kept. Qt's blur fades out in about half the
// distance of a Gaussian blur of the same radius, which leaves a hard band under the panel;
// twice the radius gives the soft fall-off of a radius of 26.
class OverlayShadow : public QGraphicsEffect {
    Q_OBJECT
public:
    static constexpr qreal blurRadius = 2 * 26;
    static constexpr QPointF offset{0, 14};
    static constexpr qreal opacity = 0.28;

    explicit OverlayShadow(QObject *parent = nullptr);

    QRectF boundingRectFor(const QRectF &rect) const override;

protected:
    void draw(QPainter *painter) override;
    void sourceChanged(ChangeFlags flags) override;

private:
    // The shadow of a card of `size`, and where it lies from the card's top left.
    void render(QSize size);

    QSize m_size;
    QImage m_shadow;
    QPointF m_origin;
};

inline void addOverlayShadow(QWidget *panel)
{
    panel->setGraphicsEffect(new OverlayShadow(panel));
}

} // namespace cobblewick
