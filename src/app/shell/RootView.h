#pragma once

#include "platform/Scheduler.h"
#include "shell/AvailableUpdate.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QParallelAnimationGroup;

namespace cobblewick {

class AppModel;
class UpdateAvailableBanner;
class UpdaterController;

// The content of every window: the sign-in screen or the signed-in side, following the
// model; the update banner over it, below the signed-in side's toolbar.
class RootView : public QWidget {
    Q_OBJECT
public:
    static constexpr int bannerTop = 12;
    static constexpr int bannerInset = 16;
    static constexpr int bannerTransitionMs = 160;

    // `clock` runs the timing rules of the signed-in screens.
    RootView(AppModel &model, UpdaterController &updater, std::shared_ptr<Scheduler> clock = Scheduler::system(),
             QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }
    // The development build's sign-in, offered on the sign-in screen from now on.
    void setDevelopmentSignIn(std::function<void()> signIn);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showContent();
    void showUpdate();
    void placeBanner();
    QRect bannerGeometry() const;
    // The bottom edge of the content's toolbar, 0 without one.
    int toolbarBottom() const;

    AppModel &m_model;
    UpdaterController &m_updater;
    std::shared_ptr<Scheduler> m_clock;
    std::function<void()> m_devSignIn;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_toolbar;
    std::optional<bool> m_contentSignedIn;
    UpdateAvailableBanner *m_banner;
    std::optional<AvailableUpdate> m_shownUpdate;
    QParallelAnimationGroup *m_transition = nullptr;
};

} // namespace cobblewick
