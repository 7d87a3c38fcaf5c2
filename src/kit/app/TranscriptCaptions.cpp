/*
 * Forwards the LiveCaptions interface to one owned LiveTranscript. The transcript's three change
 * signals are relayed as the captions' own, and reads pass straight through. The start calls hand
 * the transcript the capture engine, and the local start also hands it the shared on-device
 * transcriber.
 */
#include "app/TranscriptCaptions.h"

#include "audio/AudioCaptureEngine.h"
#include "transcription/LiveTranscript.h"
#include "transcription/Transcriber.h"

namespace cobblewick {

TranscriptCaptions::TranscriptCaptions(std::unique_ptr<LiveTranscript> live, AudioCaptureEngine *capture,
                                       std::shared_ptr<Transcriber> transcriber, QObject *parent)
    : LiveCaptions(parent), m_live(std::move(live)), m_capture(capture), m_transcriber(std::move(transcriber))
{
    // These are signal-to-signal connections with this as context, so a listener of the captions
    // hears each change the transcript reports, with no slot in between.
    connect(m_live.get(), &LiveTranscript::linesChanged, this, &LiveCaptions::linesChanged);
    connect(m_live.get(), &LiveTranscript::tentativeChanged, this, &LiveCaptions::tentativeChanged);
    connect(m_live.get(), &LiveTranscript::statusChanged, this, &LiveCaptions::statusChanged);
}

// Defaulted here, where LiveTranscript is a complete type, so the unique_ptr can delete it; the
// header only declares the class.
TranscriptCaptions::~TranscriptCaptions() = default;

QList<TranscriptSegmentDTO> TranscriptCaptions::lines() const { return m_live->lines(); }
QList<TranscriptSegmentDTO> TranscriptCaptions::interim() const { return m_live->interim(); }
QString TranscriptCaptions::tentative() const { return m_live->tentative(); }
LiveStatus TranscriptCaptions::status() const { return m_live->status(); }
QList<TranscriptSegmentDTO> TranscriptCaptions::committedSegments() const { return m_live->committedSegments(); }

void TranscriptCaptions::startDeepgram(const QString &authorizationHeader, const QString &model)
{
    // The QPointer reads null once the engine is destroyed, and that pointer is what the
    // transcript is handed.
    m_live->startDeepgram(m_capture, authorizationHeader, model);
}

void TranscriptCaptions::startLocal() { m_live->start(m_capture, m_transcriber); }
void TranscriptCaptions::markUnavailable(const QString &message) { m_live->markUnavailable(message); }
QCoro::Task<void> TranscriptCaptions::finish() { return m_live->finish(); }
void TranscriptCaptions::stop() { m_live->stop(); }

} // namespace cobblewick
