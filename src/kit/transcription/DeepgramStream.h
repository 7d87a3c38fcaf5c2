#pragma once

#include "transcription/DeepgramResult.h"
#include "transcription/DeepgramStatus.h"
#include "transcription/DeepgramStreamOptions.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace cobblewick {

class DeepgramStreamRunner;
class MonoConnection;

// The one-channel client of the streaming speech service: sends one speaker's PCM as it
// comes (unpaced), fills gaps with silence so the audio time keeps up with the stream
// time, and labels every result with its fixed speaker. Socket, keep-alive, reconnects,
// statuses and threading are those of DeepgramMultichannelStream.
class DeepgramStream {
public:
    using ResultCallback = std::function<void(const DeepgramResult &)>;
    using StatusCallback = std::function<void(const DeepgramStatus &)>;

    static constexpr qsizetype maxPendingAudioBytes = 524288;
    static constexpr int sampleRate = 16000;

    DeepgramStream(QString speaker, QString authorizationHeader, QString model, ResultCallback onResult,
                   StatusCallback onStatus, DeepgramStreamOptions options = {});
    ~DeepgramStream();
    DeepgramStream(const DeepgramStream &) = delete;
    DeepgramStream &operator=(const DeepgramStream &) = delete;

    void start();
    // Any thread; never waits for the stream's thread.
    void send(const QByteArray &pcm);
    // Sends the close-stream message; queued chunks are not sent, results still arrive.
    void finish();
    void close();

private:
    const QString m_authorizationHeader;
    const QString m_model;
    const StatusCallback m_onStatus;
    MonoConnection *m_connection = nullptr; // owned by m_runner
    std::unique_ptr<DeepgramStreamRunner> m_runner;
};

} // namespace cobblewick
