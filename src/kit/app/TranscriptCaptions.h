#pragma once

#include "app/LiveCaptions.h"

#include <QPointer>

#include <memory>

namespace cobblewick {

class AudioCaptureEngine;
class LiveTranscript;
class Transcriber;

// LiveCaptions over the landed live transcript, which it owns, bound to one capture engine
// and one on-device transcriber. The engine must outlive these captions' use of it.
class TranscriptCaptions final : public LiveCaptions {
    Q_OBJECT
public:
    TranscriptCaptions(std::unique_ptr<LiveTranscript> live, AudioCaptureEngine *capture,
                       std::shared_ptr<Transcriber> transcriber, QObject *parent = nullptr);
    ~TranscriptCaptions() override;

    LiveTranscript &transcript() { return *m_live; }

    QList<TranscriptSegmentDTO> lines() const override;
    QList<TranscriptSegmentDTO> interim() const override;
    QString tentative() const override;
    LiveStatus status() const override;
    QList<TranscriptSegmentDTO> committedSegments() const override;
    void startDeepgram(const QString &authorizationHeader, const QString &model) override;
    void startLocal() override;
    void markUnavailable(const QString &message) override;
    QCoro::Task<void> finish() override;
    void stop() override;

private:
    const std::unique_ptr<LiveTranscript> m_live;
    const QPointer<AudioCaptureEngine> m_capture;
    const std::shared_ptr<Transcriber> m_transcriber;
};

} // namespace cobblewick
