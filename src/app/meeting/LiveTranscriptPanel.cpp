#include "LiveTranscriptPanel.h"

#include "app/CaptureControl.h"
#include "app/LiveCaptions.h"
#include "meeting/TranscriptChatModel.h"

namespace cobblewick {

LiveTranscriptPanel::LiveTranscriptPanel(LiveCaptions &live, CaptureControl &capture, std::function<void()> onClose,
                                         QWidget *parent)
    : TranscriptChatPanel(QStringLiteral("Live transcript"), placeholderFor(live, capture), std::move(onClose), parent)
    , m_live(live)
    , m_capture(capture)
{
    setObjectName(QStringLiteral("liveTranscriptPanel"));
    connect(&live, &LiveCaptions::linesChanged, this, &LiveTranscriptPanel::follow);
    connect(&live, &LiveCaptions::tentativeChanged, this, &LiveTranscriptPanel::follow);
    connect(&live, &LiveCaptions::statusChanged, this, &LiveTranscriptPanel::follow);
    connect(&capture, &CaptureControl::failuresChanged, this, &LiveTranscriptPanel::follow);
    follow();
}

QString LiveTranscriptPanel::placeholderFor(const LiveCaptions &live, const CaptureControl &capture)
{
    if (capture.capturesNothing())
        return QStringLiteral("Nothing is being captured.");
    return live.status().kind() == LiveStatus::Kind::failed
        ? QStringLiteral("Live captions are unavailable. Recording continues.")
        : QStringLiteral("Listening for live captions.");
}

void LiveTranscriptPanel::follow()
{
    setPlaceholder(placeholderFor(m_live, m_capture));
    model()->setLiveRows(m_live.lines(), m_live.tentative());
}

} // namespace cobblewick
