#pragma once

#include "meeting/TranscriptChatPanel.h"

namespace cobblewick {

class CaptureControl;
class LiveCaptions;

// The live captions of the recording in progress: the line list (lines can go as well as
// come) and the caption that is not final yet, followed on every change; with no lines, what
// is awaited, or that nothing is being captured. A reader at the end of the list stays there.
class LiveTranscriptPanel : public TranscriptChatPanel {
    Q_OBJECT
public:
    LiveTranscriptPanel(LiveCaptions &live, CaptureControl &capture, std::function<void()> onClose,
                        QWidget *parent = nullptr);

    static QString placeholderFor(const LiveCaptions &live, const CaptureControl &capture);
    // The recording was stopped: its captions not final yet are shown as the lines they end
    // as, since nothing more is recognised of them here.
    void setStopped(bool stopped);

private:
    void follow();

    LiveCaptions &m_live;
    CaptureControl &m_capture;
    bool m_stopped = false;
};

} // namespace cobblewick
