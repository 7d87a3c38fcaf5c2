/*
 * Builds one brief row, once, from a ClientSessionSummary: a header line holding the meeting's
 * title and, when it has one, its relative date, above the summary rendered as Markdown when the
 * page model gives any. The row keeps no state of its own; showing other data means building a new
 * row.
 */
#include "client/ClientBriefSummaryRow.h"

#include "client/ClientPageModel.h"
#include "components/DateText.h"
#include "components/MarkdownView.h"
#include "style/AppStyle.h"
#include "style/ElidedLabel.h"
#include "style/ToneLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace cobblewick {

ClientBriefSummaryRow::ClientBriefSummaryRow(const ClientSessionSummary &item, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("briefRow"));
    auto *title = new ElidedLabel(this);
    title->setObjectName(QStringLiteral("briefTitle"));
    title->setFont(AppStyle::font(14, QFont::DemiBold));
    title->setFullText(ClientPageModel::meetingTitle(item.meeting));
    title->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    // As wide as the title when there is room, cut with "…" when there is not.
    title->setMaximumWidth(title->fontMetrics().horizontalAdvance(title->text()) + 1);
    auto *line = new QHBoxLayout;
    line->setSpacing(8);
    line->addWidget(title, 1);
    const QString date = DateText::isolated(DateText::relative(ClientPageModel::meetingDate(item.meeting)));
    // An empty date leaves the date label out altogether, so the title stands alone.
    if (!date.isEmpty()) {
        auto *dateLabel = new ToneLabel(ToneLabel::secondary, date, this);
        dateLabel->setObjectName(QStringLiteral("briefDate"));
        dateLabel->setFont(AppStyle::font(12, QFont::Medium));
        dateLabel->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
        line->addWidget(dateLabel);
    }
    // The trailing stretch takes the spare width, keeping the capped title and the date together
    // at the left.
    line->addStretch(1);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addLayout(line);
    // With no Markdown the row is the header line only.
    if (const std::optional<QString> markdown = ClientPageModel::briefMarkdown(item)) {
        auto *summary = new MarkdownView(*markdown, false, this);
        summary->setObjectName(QStringLiteral("briefSummary"));
        column->addWidget(summary);
    }
}

} // namespace cobblewick
