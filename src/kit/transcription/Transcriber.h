#pragma once

#include "model/TranscriptSegmentDTO.h"
#include "transcription/recognizer/RecognizerFacility.h"

#include <QCoroTask>
#include <QFuture>
#include <QList>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace cobblewick {

// The on-device recognizer of local mode. Fetches and loads its model once per run, the
// first time it is needed, sharing that one load among all callers that arrive while it
// runs; turns a window of 16 kHz samples of one speaker into timed lines relative to the
// window's first sample.
//
// Confined to the thread that created it (the main thread). Loading and recognition run
// on its own worker thread, one job at a time, so one model is never used by two
// recognitions at once. Create it with std::make_shared: running calls keep it alive.
class Transcriber : public std::enable_shared_from_this<Transcriber> {
public:
    // model: the model variant to fetch; AppConfig::whisperModel() when absent. No I/O.
    explicit Transcriber(std::optional<QString> model = std::nullopt,
                         std::shared_ptr<RecognizerFacility> facility = RecognizerFacility::pocketSphinx());
    ~Transcriber();

    QString modelName() const { return m_modelName; }

    // Loads the model if it is not loaded yet. onProgress (0 to 1) is called from any
    // thread: with the fetch's fraction while this call's own fetch runs, and with 1.0
    // once the model is ready; a call that joins a load already running hears nothing.
    // Throws the fetch or load error (RecognizerError); a failed load is forgotten.
    QCoro::Task<void> warmUp(std::function<void(double)> onProgress);

    // Recognizes one speaker's window; speaker is "coach" or "client". An empty window
    // gives no lines and loads nothing. A window that may grow is decoded only where it
    // is new since the speaker's last one, and its last line may be the engine's guess so
    // far. Throws the load or recognition error.
    QCoro::Task<QList<TranscriptSegmentDTO>> transcribe(std::vector<float> samples16k, QString speaker,
                                                        WindowEnd end = WindowEnd::complete);

    // "mic" for "coach", "system" for anything else.
    static QString channelFor(const QString &speaker);

    // The lines of recognized segments: trimmed non-empty texts, times in whole
    // milliseconds, confidence 1 - no-speech probability within 0 to 1.
    static QList<TranscriptSegmentDTO> linesFrom(const QList<RecognitionResult> &results, const QString &speaker);

private:
    QCoro::Task<std::shared_ptr<SpeechRecognizer>> loadedKit(std::function<void(double)> onProgress);

    QString m_modelName;
    std::shared_ptr<RecognizerFacility> m_facility;
    std::shared_ptr<SpeechRecognizer> m_whisper;
    std::optional<QFuture<std::shared_ptr<SpeechRecognizer>>> m_loadTask;
    QThreadPool m_worker;
};

} // namespace cobblewick
