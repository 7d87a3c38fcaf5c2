/*
 * Shows the unreachable notice while reads fail, except while the outbox reports a send failure or
 * the model reports a refused session; present() reevaluates this whenever any of these three
 * inputs changes.
 */
#include "UnreachableBanner.h"

#include "app/AppModel.h"
#include "meeting/ReadRetry.h"

#include <QLabel>

namespace cobblewick {

UnreachableBanner::UnreachableBanner(const AppModel &model, QWidget *parent)
    : NoticeCard(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("unreachableBanner"));
    titleLabel()->setObjectName(QStringLiteral("unreachableText"));
    titleLabel()->setText(ReadRetry::unreachableText);
    detailLabel()->hide();
    connect(&model.editOutbox(), &EditOutbox::sendFailureChanged, this, &UnreachableBanner::present);
    connect(&model, &AppModel::sessionRefusedChanged, this, &UnreachableBanner::present);
}

void UnreachableBanner::setReadsFailing(bool failing)
{
    m_readsFailing = failing;
    present();
}

void UnreachableBanner::present()
{
    const bool shown = m_readsFailing && !m_model.editOutbox().sendFailure() && !m_model.sessionRefused();
    // Visibility is only set when it actually changes, so repeated signals cause no redundant show
    // or hide.
    if (shown == isHidden())
        setVisible(shown);
}

} // namespace cobblewick
