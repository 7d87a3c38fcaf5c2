#pragma once

#include "meeting/TranscriptChatPanel.h"

namespace cobblewick {

class LiveCaptions;

// The live captions of the recording in progress: the line list (lines can go as well as
// come) and the caption that is not final yet, followed on every change.
class LiveTranscriptPanel : public TranscriptChatPanel {
    Q_OBJECT
public:
    LiveTranscriptPanel(LiveCaptions &live, std::function<void()> onClose, QWidget *parent = nullptr);

    static QString placeholderFor(const LiveCaptions &live);

private:
    void follow();

    LiveCaptions &m_live;
};

} // namespace cobblewick
