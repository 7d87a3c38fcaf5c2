/*
 * Shows a capsule-shaped panel with an indeterminate progress bar followed by a message in the
 * secondary tone. message() and setMessage() read and replace the label's text.
 */
#include "ProcessingBanner.h"

#include "style/AppStyle.h"
#include "style/ToneLabel.h"

#include <QHBoxLayout>
#include <QProgressBar>

namespace cobblewick {

ProcessingBanner::ProcessingBanner(const QString &message, QWidget *parent)
    : MaterialPanel(capsule, 0.1, parent)
    , m_message(new ToneLabel(ToneLabel::secondary, message, this))
{
    setObjectName(QStringLiteral("processingBanner"));
    m_message->setObjectName(QStringLiteral("processingMessage"));
    m_message->setFont(AppStyle::font(14));
    auto *progress = new QProgressBar(this);
    progress->setObjectName(QStringLiteral("processingProgress"));
    // A range of 0 to 0 makes QProgressBar show a busy indicator instead of a fill level.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedSize(28, 6);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(10);
    row->addWidget(progress, 0, Qt::AlignVCenter);
    row->addWidget(m_message, 1, Qt::AlignVCenter);
    // The width grows no larger than the content needs, and the height stays at the size hint.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QString ProcessingBanner::message() const { return m_message->text(); }

void ProcessingBanner::setMessage(const QString &message) { m_message->setText(message); }

} // namespace cobblewick
