#pragma once

#include <QWidget>

namespace cobblewick {

// The ground of the floating bars and the processing capsule: a rounded rectangle of the
// base colour, slightly translucent, outlined 1 px in the text colour at an opacity.
class MaterialPanel : public QWidget {
    Q_OBJECT
public:
    // A radius of `capsule` rounds the ends fully, whatever the height.
    static constexpr int capsule = -1;

    explicit MaterialPanel(int radius, qreal strokeOpacity = 0.12, QWidget *parent = nullptr);

    int radius() const { return m_radius; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_radius;
    qreal m_strokeOpacity;
};

} // namespace cobblewick
