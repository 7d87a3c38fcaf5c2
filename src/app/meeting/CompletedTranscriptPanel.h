#pragma once

#include "meeting/TranscriptChatPanel.h"
#include "model/Segment.h"

namespace cobblewick {

// A processed meeting's stored transcript, each bubble with its start time.
class CompletedTranscriptPanel : public TranscriptChatPanel {
    Q_OBJECT
public:
    CompletedTranscriptPanel(const QList<Segment> &segments, std::function<void()> onClose, QWidget *parent = nullptr);

    void setSegments(const QList<Segment> &segments);
};

} // namespace cobblewick
