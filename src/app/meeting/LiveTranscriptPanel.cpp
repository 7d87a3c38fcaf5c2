#include "LiveTranscriptPanel.h"

#include "app/LiveCaptions.h"
#include "meeting/TranscriptChatModel.h"

namespace cobblewick {

LiveTranscriptPanel::LiveTranscriptPanel(LiveCaptions &live, std::function<void()> onClose, QWidget *parent)
    : TranscriptChatPanel(QStringLiteral("Live transcript"), placeholderFor(live), std::move(onClose), parent)
    , m_live(live)
{
    setObjectName(QStringLiteral("liveTranscriptPanel"));
    connect(&live, &LiveCaptions::linesChanged, this, &LiveTranscriptPanel::follow);
    connect(&live, &LiveCaptions::tentativeChanged, this, &LiveTranscriptPanel::follow);
    connect(&live, &LiveCaptions::statusChanged, this, &LiveTranscriptPanel::follow);
    follow();
}

QString LiveTranscriptPanel::placeholderFor(const LiveCaptions &live)
{
    return live.status().kind() == LiveStatus::Kind::failed
        ? QStringLiteral("Live captions are unavailable. Recording continues.")
        : QStringLiteral("Listening for live captions.");
}

void LiveTranscriptPanel::follow()
{
    setPlaceholder(placeholderFor(m_live));
    model()->setLiveRows(m_live.lines(), m_live.tentative());
}

} // namespace cobblewick
