/*
 * Holds one content widget in a stacked layout and swaps between the sign-in screen and the main
 * view whenever the model's signed-in state flips. The update banner floats above the content as a
 * hand-placed child. showContent rebuilds the content and points the event filter at the new
 * toolbar. showUpdate slides the banner in or out when the updater's available update changes.
 * placeBanner runs on this view's resizes and on the toolbar's moves and resizes, and keeps the
 * banner centred below the toolbar.
 */
#include "shell/RootView.h"

#include "app/AppModel.h"
#include "shell/AuthView.h"
#include "shell/MainView.h"
#include "shell/UpdateAvailableBanner.h"
#include "shell/UpdaterController.h"

#include <QGraphicsOpacityEffect>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QStackedLayout>
#include <QToolBar>

namespace cobblewick {

RootView::RootView(AppModel &model, UpdaterController &updater, std::shared_ptr<Scheduler> clock, QWidget *parent)
    : QWidget(parent), m_model(model), m_updater(updater), m_clock(std::move(clock))
{
    setObjectName(QStringLiteral("rootView"));
    // The layout belongs to this widget and is read back through layout() in showContent.
    new QStackedLayout(this);

    m_banner = new UpdateAvailableBanner(this);
    m_banner->setObjectName(QStringLiteral("updateBanner"));
    // The banner is not in the layout; its geometry is set by hand, and it stays hidden until an
    // update appears.
    m_banner->hide();
    connect(m_banner, &UpdateAvailableBanner::showUpdate, &m_updater, &UpdaterController::checkForUpdatesInteractively);
    connect(m_banner, &UpdateAvailableBanner::dismiss, &m_updater,
            [this] { m_updater.setAvailableUpdate(std::nullopt); });

    connect(&m_model, &AppModel::userChanged, this, &RootView::showContent);
    connect(&m_updater, &UpdaterController::availableUpdateChanged, this, &RootView::showUpdate);
    // m_contentSignedIn starts empty, so showContent always builds content here. showUpdate acts
    // here only if an update is already available.
    showContent();
    showUpdate();
}

void RootView::setDevelopmentSignIn(std::function<void()> signIn)
{
    m_devSignIn = std::move(signIn);
    // A sign-in screen that is already shown gets the callback at once; screens built later get it
    // in showContent.
    if (auto *auth = qobject_cast<AuthView *>(m_content))
        auth->setDevelopmentSignIn(m_devSignIn);
}

void RootView::showContent()
{
    const bool signedIn = m_model.isAuthenticated();
    // Only a change of signed-in state rebuilds the screen; other user changes keep the current
    // one.
    if (m_contentSignedIn == signedIn)
        return;
    m_contentSignedIn = signedIn;
    auto *stack = static_cast<QStackedLayout *>(layout());
    QWidget *next = nullptr;
    if (signedIn) {
        auto *main = new MainView(m_model, m_clock, this);
        // Signing in again while the backend refuses the session: the sign-in screen's own way in.
        connect(main, &MainView::signInRequested, this, [this] {
            if (m_devSignIn)
                m_devSignIn();
            else
                m_model.signInWithGoogle();
        });
        next = main;
    } else {
        auto *auth = new AuthView(m_model, this);
        auth->setDevelopmentSignIn(m_devSignIn);
        next = auth;
    }
    stack->addWidget(next);
    stack->setCurrentWidget(next);
    // The old content is deleted only after the new one is current. The first time, m_content is
    // null and the delete does nothing.
    delete m_content;
    m_content = next;
    // The banner sits below the toolbar and moves with it.
    auto *main = qobject_cast<MainView *>(next);
    m_toolbar = main ? main->toolbar() : nullptr;
    // The filter follows only the current toolbar; the previous toolbar was deleted with the old
    // content.
    if (m_toolbar)
        m_toolbar->installEventFilter(this);
    setWindowTitle(next->windowTitle());
    // The banner is raised after the new content is added, so it stays on top of it.
    m_banner->raise();
}

void RootView::showUpdate()
{
    const std::optional<AvailableUpdate> &update = m_updater.availableUpdate();
    // An equal update, including none after none, leaves any running slide alone.
    if (update == m_shownUpdate)
        return;
    m_shownUpdate = update;
    if (update)
        m_banner->setUpdate(*update);

    // Slides in from the top edge while fading in, or out the same way; a different update
    // comes in anew.
    delete m_transition;
    QGraphicsOpacityEffect *fade = m_banner->beginFade();
    m_transition = new QParallelAnimationGroup(this);
    const QRect shown = bannerGeometry();
    // The off-screen position is a full banner height above the top edge; a banner 90 pixels high
    // starts at y = -90.
    const QPoint above(shown.x(), -shown.height());
    auto *slide = new QPropertyAnimation(m_banner, "pos", m_transition);
    auto *opacity = new QPropertyAnimation(fade, "opacity", m_transition);
    for (QPropertyAnimation *animation : {slide, opacity}) {
        animation->setDuration(bannerTransitionMs);
        animation->setEasingCurve(QEasingCurve::InOutQuad);
    }
    // Showing starts from above. Hiding starts wherever the banner is now, so an interrupted
    // slide-in turns back without a jump.
    slide->setStartValue(update ? above : m_banner->pos());
    slide->setEndValue(update ? shown.topLeft() : above);
    opacity->setStartValue(update ? 0.0 : 1.0);
    opacity->setEndValue(update ? 1.0 : 0.0);
    // The handler captures whether this run shows the banner, so the final visibility it sets
    // belongs to this animation.
    connect(m_transition, &QAbstractAnimation::finished, this, [this, shown = bool(update)] {
        m_banner->endFade();
        m_banner->setVisible(shown);
    });
    // The size is set now to the final one, so only the position and opacity animate.
    m_banner->setGeometry(QRect(update ? above : m_banner->pos(), shown.size()));
    m_banner->show();
    m_banner->raise();
    m_transition->start();
}

QRect RootView::bannerGeometry() const
{
    const QMargins shadow = UpdateAvailableBanner::shadowMargins();
    // The card width is the smaller of the banner's maximum and the view width less 16 on each
    // side, and never negative. With a maximum of 600, a view 500 wide gives 468.
    const int cardWidth = std::max(0, std::min(UpdateAvailableBanner::maximumCardWidth, width() - 2 * bannerInset));
    // The height hint includes the shadow margins. They are taken off here to get the card's
    // height and added back around the card on return.
    const int cardHeight = m_banner->sizeHint().height() - shadow.top() - shadow.bottom();
    // The card is centred across the view and sits 12 below the toolbar's bottom edge.
    const QRect card((width() - cardWidth) / 2, toolbarBottom() + bannerTop, cardWidth, cardHeight);
    return card.marginsAdded(shadow);
}

int RootView::toolbarBottom() const
{
    // With no toolbar, or a hidden one, the banner sits 12 from the top of the view.
    if (!m_toolbar || !m_toolbar->isVisibleTo(this))
        return 0;
    return m_toolbar->mapTo(this, QPoint(0, m_toolbar->height())).y();
}

void RootView::placeBanner()
{
    // A running slide first jumps to its end, so it cannot go on moving the banner toward the
    // position it computed before the change.
    if (m_transition && m_transition->state() == QAbstractAnimation::Running)
        m_transition->setCurrentTime(m_transition->totalDuration()); // land, then place
    // A hidden banner is not placed; showUpdate computes its geometry afresh when it next appears.
    if (m_banner->isVisible())
        m_banner->setGeometry(bannerGeometry());
}

void RootView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The base handler runs first, so width() already holds the new width when the banner is
    // placed.
    placeBanner();
}

bool RootView::eventFilter(QObject *watched, QEvent *event)
{
    // The type first: the toolbar's own destruction sends it events while it is no toolbar
    // any more, and comparing with it then would cast it to one.
    if ((event->type() == QEvent::Resize || event->type() == QEvent::Move) && watched == m_toolbar)
        placeBanner();
    // The base filter returns false, so the toolbar still handles its own events.
    return QWidget::eventFilter(watched, event);
}

} // namespace cobblewick
