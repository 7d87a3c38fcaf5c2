/*
 * Shows the recording's live captions in a transcript chat panel. follow re-reads LiveCaptions and
 * CaptureControl on each of their change signals and on a change of setStopped. It rebuilds the
 * placeholder and the model's rows. While recording, the final lines go with the tentative text;
 * once stopped, the interim captions join the lines in start order. The panel keeps references to
 * both sources, which must outlive it.
 */
#include "LiveTranscriptPanel.h"

#include "app/CaptureControl.h"
#include "app/LiveCaptions.h"
#include "meeting/TranscriptChatModel.h"
#include "meeting/TranscriptListView.h"

#include <algorithm>
#include <utility>

namespace cobblewick {

LiveTranscriptPanel::LiveTranscriptPanel(LiveCaptions &live, CaptureControl &capture, std::function<void()> onClose,
                                         QWidget *parent)
    : TranscriptChatPanel(QStringLiteral("Live transcript"), placeholderFor(live, capture), std::move(onClose), parent)
    , m_live(live)
    , m_capture(capture)
{
    setObjectName(QStringLiteral("liveTranscriptPanel"));
    // The caption being recognised grows at the end: a reader there follows it.
    list()->setFollowsEnd(true);
    connect(&live, &LiveCaptions::linesChanged, this, &LiveTranscriptPanel::follow);
    connect(&live, &LiveCaptions::tentativeChanged, this, &LiveTranscriptPanel::follow);
    connect(&live, &LiveCaptions::statusChanged, this, &LiveTranscriptPanel::follow);
    connect(&capture, &CaptureControl::failuresChanged, this, &LiveTranscriptPanel::follow);
    // The first call shows the current state before any signal arrives.
    follow();
}

QString LiveTranscriptPanel::placeholderFor(const LiveCaptions &live, const CaptureControl &capture)
{
    // Capture comes first: with nothing captured, a failed caption service is not mentioned.
    if (capture.capturesNothing())
        return QStringLiteral("Nothing is being captured.");
    return live.status().kind() == LiveStatus::Kind::failed
        ? QStringLiteral("Live captions are unavailable. Recording continues.")
        : QStringLiteral("Listening for live captions.");
}

void LiveTranscriptPanel::setStopped(bool stopped)
{
    // exchange returns the previous value, so only a real change rebuilds: setStopped(true) twice
    // follows once.
    if (std::exchange(m_stopped, stopped) != stopped)
        follow();
}

void LiveTranscriptPanel::follow()
{
    setPlaceholder(placeholderFor(m_live, m_capture));
    if (!m_stopped) {
        model()->setLiveRows(m_live.lines(), m_live.tentative());
        return;
    }
    // Finals come first, then interim captions, and the sort is stable: finals at 0 and 5000 ms
    // with an interim at 3000 give 0, 3000, 5000, and a final keeps its place before an interim
    // that has the same start.
    QList<TranscriptSegmentDTO> lines = m_live.lines() + m_live.interim();
    std::stable_sort(lines.begin(), lines.end(), [](const TranscriptSegmentDTO &a, const TranscriptSegmentDTO &b) {
        return a.startMs < b.startMs;
    });
    // Stopped, nothing more is recognised, so no tentative text is passed.
    model()->setLiveRows(lines, QString());
}

} // namespace cobblewick
