#pragma once

#include "platform/Scheduler.h"
#include "transcription/DeepgramResult.h"
#include "transcription/DeepgramStatus.h"
#include "transcription/DeepgramStreamOptions.h"
#include "transcription/DeepgramTransport.h"

#include <QList>
#include <QNetworkRequest>
#include <QObject>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace cobblewick {

// The socket machinery both speech-service streams share, living on the stream's thread:
// one socket at a time with a generation number that makes callbacks of an older one
// harmless, the send clock, keep-alives, the failure routine with its reconnects, result
// times continued across sockets, and the finish and close steps. A stream adds what it
// sends on each tick, what it does on open and finish, and how it reads a message.
class DeepgramConnection : public QObject {
    Q_OBJECT
public:
    using ResultCallback = std::function<void(const DeepgramResult &)>;
    using StatusCallback = std::function<void(const DeepgramStatus &)>;

    static constexpr int sampleRate = 16000;
    static constexpr std::int64_t maxReconnectAttempts = 5;
    static constexpr std::int64_t keepAliveIntervalMs = 3000;

    DeepgramConnection(DeepgramStreamOptions options, ResultCallback onResult, StatusCallback onStatus,
                       std::chrono::milliseconds clockPeriod);
    ~DeepgramConnection() override;

    // Runs fn on this object's thread after everything posted before; from any thread,
    // without waiting.
    void post(std::function<void()> fn);

    // On this object's thread.
    void start(const QNetworkRequest &request);
    void finish();
    void close();

protected:
    virtual void resetForStart() = 0;
    // One clock tick while the socket is open, after any keep-alive.
    virtual void tick() = 0;
    // After `live` has been reported for a new socket.
    virtual void opened() {}
    // At finish(), while the socket is still open.
    virtual void flushForFinish() {}
    virtual void resetForClose() = 0;
    virtual QList<DeepgramResult> parse(const QByteArray &message) const = 0;

    // The socket is open and the stream is not closing.
    bool canSend() const;
    // Sends one audio message carrying `samples` samples per channel.
    void sendAudio(const QByteArray &message, std::int64_t samples);
    // Whole milliseconds since the current socket was made.
    std::int64_t streamTimeMs() const;
    // Samples per channel sent on the current socket.
    std::int64_t samplesSent() const { return m_samplesSent; }

private:
    // Invoked by name, so that the queued event carries nothing across threads but the
    // call itself; the work travels through m_posted under a plain mutex.
    Q_INVOKABLE void runPosted();
    void openSocket();
    void dropSocket();
    void scheduleTick(Scheduler::Duration due);
    void clockTick();
    void stopClock();
    void sendKeepAliveIfNeeded();
    void socketOpened(std::uint64_t generation);
    void socketMessage(std::uint64_t generation, const QByteArray &message);
    void socketClosed(std::uint64_t generation, int code);
    void socketFailed(std::uint64_t generation, const QString &error);
    void fail(const QString &text);
    bool isCurrent(std::uint64_t generation) const { return m_task && generation == m_generation; }

    std::mutex m_postedMutex;
    std::deque<std::function<void()>> m_posted;

    const DeepgramStreamOptions m_options;
    const ResultCallback m_onResult;
    const StatusCallback m_onStatus;
    const Scheduler::Duration m_clockPeriod;

    std::optional<QNetworkRequest> m_request;
    std::unique_ptr<DeepgramTransport> m_task;
    std::uint64_t m_generation = 0;
    bool m_isOpen = false;
    bool m_isClosing = false;
    bool m_reconnectScheduled = false;
    std::int64_t m_reconnectAttempts = 0;
    ScheduledCall m_clock;
    ScheduledCall m_reconnect;
    ScheduledCall m_connectTimeout;
    Scheduler::Duration m_streamStart{0};
    std::int64_t m_lastKeepAliveMs = 0;
    std::int64_t m_samplesSent = 0;
    // Audio sent on the earlier sockets since start(), in samples per channel: the result
    // times of a new socket start again at 0 and continue from there.
    std::int64_t m_resultOffsetSamples = 0;
};

} // namespace cobblewick
