#include "CaptureNoticeBanner.h"

#include <QLabel>

namespace cobblewick {

const QString CaptureNoticeBanner::detailText =
    QStringLiteral("Cobblewick keeps trying and captures again as soon as it can.");

CaptureNoticeBanner::CaptureNoticeBanner(QWidget *parent)
    : NoticeCard(parent)
{
    setObjectName(QStringLiteral("captureNoticeBanner"));
    titleLabel()->setObjectName(QStringLiteral("captureNoticeText"));
    detailLabel()->setObjectName(QStringLiteral("captureNoticeDetail"));
    detailLabel()->setText(detailText);
}

void CaptureNoticeBanner::setNotice(const std::optional<QString> &notice)
{
    if (notice)
        titleLabel()->setText(*notice);
    setVisible(notice.has_value());
}

QString CaptureNoticeBanner::notice() const
{
    return isHidden() ? QString() : titleLabel()->text();
}

} // namespace cobblewick
