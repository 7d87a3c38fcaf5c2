/*
 * Shows the capture notice card: setNotice fills its title and detail or hides the card, detailOf
 * builds the detail from two fixed sentences, and notice() reads the title back only while the
 * card is visible.
 */
#include "CaptureNoticeBanner.h"

#include <QLabel>
#include <QStringList>

namespace cobblewick {

const QString CaptureNoticeBanner::detailText =
    QStringLiteral("Cobblewick keeps trying and captures again as soon as it can.");
const QString CaptureNoticeBanner::notKeptDetailText =
    QStringLiteral("Cobblewick sends it when the recording stops; if you sign out or quit first, it tries to send "
                   "it before it ends.");

QString CaptureNoticeBanner::detailOf(bool notCaptured, bool notKept)
{
    // With both flags set the two sentences are joined by a newline; with neither the result is
    // empty, and setNotice then hides the detail label.
    QStringList lines;
    if (notCaptured)
        lines << detailText;
    if (notKept)
        lines << notKeptDetailText;
    return lines.join(QLatin1Char('\n'));
}

CaptureNoticeBanner::CaptureNoticeBanner(QWidget *parent)
    : NoticeCard(parent)
{
    setObjectName(QStringLiteral("captureNoticeBanner"));
    titleLabel()->setObjectName(QStringLiteral("captureNoticeText"));
    detailLabel()->setObjectName(QStringLiteral("captureNoticeDetail"));
}

void CaptureNoticeBanner::setNotice(const std::optional<QString> &notice, const QString &detail)
{
    // Without a notice the labels keep their old text; only the card's visibility changes.
    if (notice) {
        titleLabel()->setText(*notice);
        detailLabel()->setText(detail);
        detailLabel()->setVisible(!detail.isEmpty());
    }
    setVisible(notice.has_value());
}

QString CaptureNoticeBanner::notice() const
{
    // A hidden card may still hold old text in its title, so this returns empty while hidden.
    return isHidden() ? QString() : titleLabel()->text();
}

} // namespace cobblewick
