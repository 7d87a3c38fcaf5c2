#include "UnreachableBanner.h"

#include "app/EditOutbox.h"
#include "meeting/ReadRetry.h"

#include <QLabel>

namespace cobblewick {

UnreachableBanner::UnreachableBanner(const EditOutbox &outbox, QWidget *parent)
    : NoticeCard(parent)
    , m_outbox(outbox)
{
    setObjectName(QStringLiteral("unreachableBanner"));
    titleLabel()->setObjectName(QStringLiteral("unreachableText"));
    titleLabel()->setText(ReadRetry::unreachableText);
    detailLabel()->hide();
    connect(&outbox, &EditOutbox::sendFailureChanged, this, &UnreachableBanner::present);
}

void UnreachableBanner::setReadsFailing(bool failing)
{
    m_readsFailing = failing;
    present();
}

void UnreachableBanner::present()
{
    const bool shown = m_readsFailing && !m_outbox.sendFailure();
    if (shown == isHidden())
        setVisible(shown);
}

} // namespace cobblewick
