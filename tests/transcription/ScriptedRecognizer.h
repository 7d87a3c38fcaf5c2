#pragma once

#include "transcription/recognizer/RecognizerError.h"
#include "transcription/recognizer/RecognizerFacility.h"

#include <QCoroTask>
#include <QMutex>
#include <QSemaphore>
#include <QStringList>

#include <atomic>
#include <functional>

namespace cobblewick {

// A recognizer that answers from a script and counts how it is used.
class ScriptedRecognizer final : public SpeechRecognizer {
public:
    std::function<QList<RecognitionResult>(std::span<const float>)> script;
    std::atomic<int> calls{0};
    std::atomic<int> running{0};
    std::atomic<int> maxRunning{0};

    QStringList speakers() const
    {
        QMutexLocker lock(&m_mutex);
        return m_speakers;
    }

    QList<WindowEnd> ends() const
    {
        QMutexLocker lock(&m_mutex);
        return m_ends;
    }

    QList<RecognitionResult> recognize(std::span<const float> samples, const DecodingOptions &, const QString &speaker,
                                       WindowEnd end = WindowEnd::complete) override
    {
        {
            QMutexLocker lock(&m_mutex);
            m_speakers.append(speaker);
            m_ends.append(end);
        }
        const int now = ++running;
        int seen = maxRunning.load();
        while (now > seen && !maxRunning.compare_exchange_weak(seen, now)) {
        }
        ++calls;
        struct Leave { std::atomic<int> &r; ~Leave() { --r; } } leave{running};
        return script ? script(samples) : QList<RecognitionResult>{};
    }

private:
    mutable QMutex m_mutex;
    QStringList m_speakers; // the speaker of every call, in order
    QList<WindowEnd> m_ends; // and whether its window could grow
};

// A facility whose fetch can be held at a gate or made to fail.
class ScriptedFacility final : public RecognizerFacility {
public:
    std::shared_ptr<ScriptedRecognizer> recognizer = std::make_shared<ScriptedRecognizer>();
    std::atomic<int> fetches{0};
    std::atomic<int> failuresLeft{0};
    QSemaphore *gate = nullptr; // fetch waits for one release when set
    QString lastName;
    QList<QStringList> loads; // the speakers of every load, in order

    QString fetchModel(const QString &name, const std::function<void(double)> &onProgress) override
    {
        ++fetches;
        lastName = name;
        onProgress(0.5);
        if (gate)
            gate->acquire();
        if (failuresLeft > 0) {
            --failuresLeft;
            throw RecognizerError(QStringLiteral("download failed"));
        }
        return QStringLiteral("/scripted");
    }

    std::shared_ptr<SpeechRecognizer> loadRecognizer(const QString &, const QStringList &speakers) override
    {
        loads.append(speakers);
        return recognizer;
    }
};

// Whether a task ends with an error of type E; QCoro::waitFor never returns from a task
// that throws, so tests wait for this instead.
template<class E, class T>
QCoro::Task<bool> throwsError(QCoro::Task<T> task)
{
    try {
        co_await task;
    } catch (const E &) {
        co_return true;
    } catch (...) {
    }
    co_return false;
}

inline RecognitionResult segments(std::initializer_list<RecognizedSegment> list)
{
    return RecognitionResult{QList<RecognizedSegment>(list)};
}

} // namespace cobblewick
