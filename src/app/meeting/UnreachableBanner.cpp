#include "UnreachableBanner.h"

#include "meeting/ReadRetry.h"

#include <QLabel>

namespace cobblewick {

UnreachableBanner::UnreachableBanner(QWidget *parent)
    : NoticeCard(parent)
{
    setObjectName(QStringLiteral("unreachableBanner"));
    titleLabel()->setObjectName(QStringLiteral("unreachableText"));
    titleLabel()->setText(ReadRetry::unreachableText);
    detailLabel()->hide();
}

} // namespace cobblewick
