#include "transcription/Transcriber.h"

#include "model/AppConfig.h"
#include "model/SpeakerLabel.h"

#include <QCoroFuture>
#include <QPromise>

#include <cmath>
#include <exception>
#include <mutex>

namespace cobblewick {
namespace {

const DecodingOptions &decodingOptions()
{
    static const DecodingOptions options; // the defaults are the fixed values
    return options;
}

// Orders a job's hand-over to the worker, and its result's hand-back, in a way the thread
// sanitizer sees; the thread pool's own locks are invisible to it.
std::mutex &handOff()
{
    static std::mutex mutex;
    return mutex;
}

// Runs fn on pool; the future carries its result or its exception. Read the result
// through resultOf().
template<class Fn>
auto runOn(QThreadPool &pool, Fn fn) -> QFuture<std::invoke_result_t<Fn>>
{
    using T = std::invoke_result_t<Fn>;
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    std::lock_guard lock(handOff());
    pool.start([promise, fn = std::move(fn)]() mutable {
        std::unique_lock lock(handOff());
        lock.unlock();
        try {
            auto result = fn();
            lock.lock();
            promise->addResult(std::move(result));
        } catch (...) {
            lock.lock();
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

template<class T>
QCoro::Task<T> resultOf(QFuture<T> future)
{
    try {
        co_await future;
    } catch (...) {
        // Awaiting rethrows the job's exception; it too is read under the hand-off lock.
        const std::exception_ptr error = std::current_exception();
        std::lock_guard lock(handOff());
        std::rethrow_exception(error);
    }
    std::lock_guard lock(handOff());
    co_return future.result();
}

// Seconds to whole milliseconds, multiplied in single precision and truncated toward
// zero; a time that is not a number counts as 0.
qint64 millis(float seconds)
{
    const float ms = seconds * 1000.0f;
    return std::isfinite(ms) ? qint64(std::trunc(ms)) : 0;
}

} // namespace

Transcriber::Transcriber(std::optional<QString> model, std::shared_ptr<RecognizerFacility> facility)
    : m_modelName(model ? *model : AppConfig::whisperModel()), m_facility(std::move(facility))
{
    m_worker.setMaxThreadCount(1);
}

Transcriber::~Transcriber()
{
    m_worker.waitForDone();
}

QString Transcriber::channelFor(const QString &speaker)
{
    return speaker == SpeakerLabel::coach ? QString(SpeakerLabel::micChannel) : QString(SpeakerLabel::systemChannel);
}

QCoro::Task<void> Transcriber::warmUp(std::function<void(double)> onProgress)
{
    auto load = loadedKit(std::move(onProgress));
    co_await load;
}

QCoro::Task<std::shared_ptr<SpeechRecognizer>> Transcriber::loadedKit(std::function<void(double)> onProgress)
{
    const auto keepAlive = weak_from_this().lock();
    if (m_whisper) {
        if (onProgress)
            onProgress(1.0);
        co_return m_whisper;
    }
    if (m_loadTask) {
        auto running = resultOf(*m_loadTask);
        co_return co_await running;
    }

    const auto future = runOn(m_worker, [facility = m_facility, name = m_modelName, onProgress] {
        const QString folder = facility->fetchModel(name, onProgress ? onProgress : [](double) {});
        // Both speakers' engine state comes with the model: neither speaker's first window
        // waits for a load in the middle of a session.
        return facility->loadRecognizer(folder, {SpeakerLabel::coach, SpeakerLabel::client});
    });
    m_loadTask = future;
    std::shared_ptr<SpeechRecognizer> recognizer;
    try {
        auto loaded = resultOf(future);
        recognizer = co_await loaded;
    } catch (...) {
        m_loadTask.reset();
        throw;
    }
    m_whisper = recognizer;
    if (onProgress)
        onProgress(1.0);
    co_return recognizer;
}

QCoro::Task<QList<TranscriptSegmentDTO>> Transcriber::transcribe(std::vector<float> samples16k, QString speaker,
                                                                 WindowEnd end)
{
    const auto keepAlive = weak_from_this().lock();
    if (samples16k.empty())
        co_return QList<TranscriptSegmentDTO>{};
    // Named futures and tasks: gcc 12 destroys temporaries of a co_await operand twice.
    auto load = loadedKit(std::function<void(double)>());
    const auto recognizer = co_await load;
    auto samples = std::make_shared<const std::vector<float>>(std::move(samples16k));
    auto recognition = resultOf(runOn(m_worker, [recognizer, samples, speaker, end] {
        return recognizer->recognize(*samples, decodingOptions(), speaker, end);
    }));
    const auto results = co_await recognition;
    co_return linesFrom(results, speaker);
}

QList<TranscriptSegmentDTO> Transcriber::linesFrom(const QList<RecognitionResult> &results, const QString &speaker)
{
    QList<TranscriptSegmentDTO> lines;
    const QString channel = channelFor(speaker);
    for (const auto &result : results) {
        for (const auto &segment : result.segments) {
            const QString text = segment.text.trimmed();
            if (text.isEmpty())
                continue;
            // A probability that is not a number gives no confidence rather than an
            // unencodable line.
            const float confidence = std::isnan(segment.noSpeechProb)
                ? 0.0f
                : std::clamp(1.0f - segment.noSpeechProb, 0.0f, 1.0f);
            lines.append({channel, speaker, millis(segment.start), millis(segment.end), text, double(confidence)});
        }
    }
    return lines;
}

} // namespace cobblewick
