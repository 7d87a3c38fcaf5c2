#pragma once

#include <QWidget>

namespace cobblewick {

// A 1 px rule in the separator colour at an opacity: the top of a client page section and
// the line between previous briefs.
class HairlineRule : public QWidget {
    Q_OBJECT
public:
    explicit HairlineRule(qreal opacity, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_opacity;
};

} // namespace cobblewick
