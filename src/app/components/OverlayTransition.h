#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QVariantAnimation;

namespace cobblewick {

// A floating panel's entrance: it grows from 98 % of its size, anchored at its
// bottom-leading corner, while it fades in, over 0.16 s easing out. A widget cannot scale,
// so a picture of the panel plays the entrance in its place (with the panel's shadow), and
// the panel itself shows when it ends.
class OverlayTransition : public QWidget {
    Q_OBJECT
public:
    static constexpr int durationMs = 160;
    static constexpr double startScale = 0.98;

    // Plays the entrance of `panel`, which is shown and placed in its parent.
    static void enter(QWidget *panel);
    // Drops an entrance of `panel` still playing; the panel stays as its host leaves it.
    static void cancel(QWidget *panel);
    // The entrance of `panel` while it plays.
    static OverlayTransition *of(QWidget *panel);

    double progress() const { return m_progress; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    explicit OverlayTransition(QWidget *panel);
    void finish();

    QPointer<QWidget> m_panel;
    QPixmap m_picture;
    double m_progress = 0;
    QVariantAnimation *m_animation;
};

} // namespace cobblewick
