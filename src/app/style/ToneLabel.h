#pragma once

#include <QLabel>

namespace cobblewick {

// A plain-text label drawn in the primary text colour at an opacity (the secondary and
// tertiary roles), following palette changes.
class ToneLabel : public QLabel {
    Q_OBJECT
public:
    static constexpr qreal secondary = 0.55;
    static constexpr qreal tertiary = 0.30;

    explicit ToneLabel(qreal opacity, const QString &text = {}, QWidget *parent = nullptr);

    void setOpacity(qreal opacity);

protected:
    void changeEvent(QEvent *event) override;

private:
    void updateColor();

    qreal m_opacity;
    bool m_updating = false;
};

} // namespace cobblewick
