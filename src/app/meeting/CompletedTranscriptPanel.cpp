/*
 * Shows a processed meeting's stored segments in the shared transcript chat panel. The base class
 * holds the title, the empty-state text and the close callback. Each segment list, the first and
 * any later one, becomes rows through TranscriptChatModel::completedRows.
 */
#include "CompletedTranscriptPanel.h"

#include "meeting/TranscriptChatModel.h"

namespace cobblewick {

CompletedTranscriptPanel::CompletedTranscriptPanel(const QList<Segment> &segments, std::function<void()> onClose,
                                                   QWidget *parent)
    : TranscriptChatPanel(QStringLiteral("Transcript"), QStringLiteral("No transcript is available yet."),
                          std::move(onClose), parent)
{
    setObjectName(QStringLiteral("completedTranscriptPanel"));
    // The constructor shows its list through the same setSegments path as later updates.
    setSegments(segments);
}

void CompletedTranscriptPanel::setSegments(const QList<Segment> &segments)
{
    setRows(TranscriptChatModel::completedRows(segments));
}

} // namespace cobblewick
