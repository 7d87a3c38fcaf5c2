#pragma once

#include <QWidget>

namespace cobblewick {

// The floating bars' ground (the recording pill, the ask bars): a rounded rectangle of
// the window colour, slightly translucent, outlined 1 px in the text colour at 0.12.
class MaterialPanel : public QWidget {
    Q_OBJECT
public:
    explicit MaterialPanel(int radius, QWidget *parent = nullptr);

    int radius() const { return m_radius; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_radius;
};

} // namespace cobblewick
