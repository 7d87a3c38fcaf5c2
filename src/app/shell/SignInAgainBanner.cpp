/*
 * Fills a NoticeCard with the refused-session message and a Sign In button. present keeps the
 * card's visibility and the button's enabled state in step with the model's sessionRefused and
 * signInPending; it runs once at construction and again on each change of either.
 */
#include "shell/SignInAgainBanner.h"

#include "app/AppModel.h"
#include "style/PlainText.h"

#include <QLabel>
#include <QPushButton>

namespace cobblewick {

SignInAgainBanner::SignInAgainBanner(AppModel &model, QWidget *parent)
    : NoticeCard(parent)
    , m_model(model)
    , m_signIn(new QPushButton(tr("Sign In"), this))
{
    setObjectName(QStringLiteral("signInAgainBanner"));
    titleLabel()->setObjectName(QStringLiteral("signInAgainBannerTitle"));
    detailLabel()->setObjectName(QStringLiteral("signInAgainBannerDetail"));
    PlainText::setLabel(titleLabel(), tr("The server no longer accepts this sign-in."));
    PlainText::setLabel(detailLabel(),
                        tr("What you type or record is kept on this computer and sent once you sign in again."));
    m_signIn->setObjectName(QStringLiteral("signInAgainButton"));
    // A click leaves the focus in the editor: the coach types on while the sign-in runs.
    m_signIn->setFocusPolicy(Qt::TabFocus);
    // The click only emits signInRequested; the banner never starts a sign-in itself.
    connect(m_signIn, &QPushButton::clicked, this, &SignInAgainBanner::signInRequested);
    addButton(m_signIn);
    connect(&m_model, &AppModel::sessionRefusedChanged, this, &SignInAgainBanner::present);
    connect(&m_model, &AppModel::signInPendingChanged, this, &SignInAgainBanner::present);
    // Run once now so the card starts in the model's current state, before any change signal
    // arrives.
    present();
}

void SignInAgainBanner::present()
{
    // The card is visible exactly while the model reports the session as refused.
    setVisible(m_model.sessionRefused());
    // The browser is open for a sign-in already.
    m_signIn->setEnabled(!m_model.signInPending());
}

} // namespace cobblewick
