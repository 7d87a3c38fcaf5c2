#pragma once

#include "shell/AvailableUpdate.h"

#include <QMargins>
#include <QWidget>

#include <optional>

class QGraphicsDropShadowEffect;
class QGraphicsOpacityEffect;

namespace cobblewick {

class ToneLabel;

// The in-window announcement of a found update: a rounded card with the version, an
// "Update" button and a close button. The card casts its shadow inside this widget's
// margins.
class UpdateAvailableBanner : public QWidget {
    Q_OBJECT
public:
    static constexpr int maximumCardWidth = 620;

    explicit UpdateAvailableBanner(QWidget *parent = nullptr);

    void setUpdate(const AvailableUpdate &update);
    const std::optional<AvailableUpdate> &update() const { return m_update; }

    // "Cobblewick <version> is ready.", or a generic line for a blank version.
    static QString detailText(const AvailableUpdate &update);
    // Room around the card for its shadow.
    static QMargins shadowMargins();

    // An opacity for this whole banner while it comes or goes. Qt cannot draw one graphics
    // effect inside another, so the card's shadow waits until endFade().
    QGraphicsOpacityEffect *beginFade();
    void endFade();

signals:
    void showUpdate();
    void dismiss();

private:
    std::optional<AvailableUpdate> m_update;
    ToneLabel *m_detail;
    QGraphicsDropShadowEffect *m_shadow;
};

} // namespace cobblewick
