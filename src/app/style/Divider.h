#pragma once

#include <QWidget>

namespace cobblewick {

// A one-pixel horizontal hairline in the separator colour at an opacity.
class Divider : public QWidget {
    Q_OBJECT
public:
    explicit Divider(qreal opacity = 0.55, QWidget *parent = nullptr);

    QSize sizeHint() const override { return {1, 1}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_opacity;
};

} // namespace cobblewick
