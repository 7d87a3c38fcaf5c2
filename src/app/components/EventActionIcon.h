#pragma once

#include <QAbstractButton>

namespace cobblewick {

// A round action button of an event row: the symbol at 13 px in the secondary colour on
// a faint 30 × 30 circle, which is also the button's hit area.
class EventActionIcon : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int side = 30;

    explicit EventActionIcon(const QString &systemName, QWidget *parent = nullptr);

    const QString &systemName() const { return m_systemName; }
    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    QString m_systemName;
};

} // namespace cobblewick
