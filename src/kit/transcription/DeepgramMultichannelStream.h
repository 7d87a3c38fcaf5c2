#pragma once

#include "audio/EchoCanceller.h"
#include "audio/EchoCancellerMode.h"
#include "transcription/DeepgramResult.h"
#include "transcription/DeepgramStatus.h"
#include "transcription/DeepgramStreamOptions.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace cobblewick {

class DeepgramStreamRunner;
class MultichannelConnection;

// The two-channel client of the streaming speech service for one cloud recording. The
// coach's microphone (channel 0, cleaned of the client's echo) and the client's system
// audio (channel 1) are queued apart and sent every 100 ms as one interleaved frame.
// It keeps the socket alive, reconnects after failures and reports results and status.
//
// onResult and onStatus run on the stream's own thread, except that `connecting` and a
// failure to form the request are reported on the thread that calls start(). sendCoach()
// and sendClient() may be called from any thread and never wait for the stream's thread.
class DeepgramMultichannelStream {
public:
    using ResultCallback = std::function<void(const DeepgramResult &)>;
    using StatusCallback = std::function<void(const DeepgramStatus &)>;

    static constexpr qsizetype maxQueuedPCMBytes = 524288;
    static constexpr int sampleRate = 16000;
    static constexpr int channelCount = 2;
    static constexpr int frameMs = 100;

    // Without a canceller the factory chooses one from the settings. Without a mode, a
    // given canceller's mode is webrtc for the WebRTC canceller and lightweight otherwise.
    DeepgramMultichannelStream(QString authorizationHeader, QString model, ResultCallback onResult,
                               StatusCallback onStatus, std::unique_ptr<EchoCanceller> echoCanceller = nullptr,
                               std::optional<EchoCancellerMode> echoCancellerMode = std::nullopt,
                               DeepgramStreamOptions options = {});
    ~DeepgramMultichannelStream();
    DeepgramMultichannelStream(const DeepgramMultichannelStream &) = delete;
    DeepgramMultichannelStream &operator=(const DeepgramMultichannelStream &) = delete;

    void start();
    void sendCoach(const QByteArray &pcm);
    void sendClient(const QByteArray &pcm);
    // Sends what is queued and the close-stream message; results still arrive.
    void finish();
    // Ends the stream for good.
    void close();

    EchoCancellerMode echoCancellerMode() const { return m_echoCancellerMode; }

private:
    const QString m_authorizationHeader;
    const QString m_model;
    const StatusCallback m_onStatus;
    EchoCancellerMode m_echoCancellerMode;
    MultichannelConnection *m_connection = nullptr; // owned by m_runner
    std::unique_ptr<DeepgramStreamRunner> m_runner;
};

} // namespace cobblewick
