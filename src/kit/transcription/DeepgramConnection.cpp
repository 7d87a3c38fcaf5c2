/*
 * Runs one speech-service connection on its object's thread. start() stores the request and opens
 * a socket; each socket gets a new generation number, so callbacks from a dropped one fail
 * isCurrent(). While a socket is open, a drift-free clock checks for a keep-alive and then calls
 * the subclass's tick(), and sendAudio counts samples so result times continue when fail()
 * replaces the socket. fail() retries with a growing delay up to maxReconnectAttempts, then
 * reports failure. finish() flushes and asks the service to end the stream, close() tears
 * everything down at once, and post() lets other threads queue work here.
 */
#include "transcription/DeepgramConnection.h"

#include "transcription/DeepgramWebSocketTransport.h"

#include <algorithm>

namespace cobblewick {

using std::chrono::milliseconds;

namespace {

const QString keepAliveMessage = QStringLiteral("{\"type\":\"KeepAlive\"}");
const QString closeStreamMessage = QStringLiteral("{\"type\":\"CloseStream\"}");

} // namespace

DeepgramConnection::DeepgramConnection(DeepgramStreamOptions options, ResultCallback onResult,
                                       StatusCallback onStatus, milliseconds clockPeriod)
    : m_options(std::move(options)),
      m_onResult(std::move(onResult)),
      m_onStatus(std::move(onStatus)),
      m_clockPeriod(clockPeriod)
{
    m_streamStart = m_options.scheduler->now();
}

DeepgramConnection::~DeepgramConnection()
{
    stopClock();
    m_reconnect.cancel();
    m_connectTimeout.cancel();
}

void DeepgramConnection::post(std::function<void()> fn)
{
    // Posting under the lock orders the caller's last touch of this object before
    // whatever runs the work, its deletion included.
    std::lock_guard lock(m_postedMutex);
    m_posted.push_back(std::move(fn));
    // One queued call is made per posted function, so each runPosted() takes exactly one item.
    QMetaObject::invokeMethod(this, "runPosted", Qt::QueuedConnection);
}

void DeepgramConnection::runPosted()
{
    std::function<void()> fn;
    {
        std::lock_guard lock(m_postedMutex);
        if (m_posted.empty())
            return;
        fn = std::move(m_posted.front());
        m_posted.pop_front();
    }
    // Runs outside the lock, so the work may post more or destroy this object without deadlock.
    fn();
}

void DeepgramConnection::start(const QNetworkRequest &request)
{
    m_request = request;
    m_isOpen = false;
    m_isClosing = false;
    m_reconnectScheduled = false;
    // Only start() resets the attempt count and the time offset; reconnects through fail() keep
    // both.
    m_reconnectAttempts = 0;
    m_resultOffsetSamples = 0;
    resetForStart();
    openSocket();
}

void DeepgramConnection::openSocket()
{
    if (!m_request) {
        m_onStatus(DeepgramStatus::failed(QStringLiteral("Missing Deepgram request")));
        return;
    }
    dropSocket();
    // Each callback built below carries this number, so none from an earlier socket gets past
    // isCurrent().
    const std::uint64_t generation = ++m_generation;
    DeepgramTransport::Callbacks callbacks{
        [this, generation] { socketOpened(generation); },
        [this, generation](const QByteArray &message) { socketMessage(generation, message); },
        [this, generation](int code) { socketClosed(generation, code); },
        [this, generation](const QString &error) { socketFailed(generation, error); },
    };
    if (m_options.transportFactory)
        m_task = m_options.transportFactory(this, std::move(callbacks));
    else
        m_task = std::make_unique<DeepgramWebSocketTransport>(this, std::move(callbacks), m_options.extraCaCertificates);

    m_isOpen = false;
    m_streamStart = m_options.scheduler->now();
    m_lastKeepAliveMs = 0;
    m_samplesSent = 0;
    // The clock runs before the socket opens; clockTick() sends nothing until canSend() holds.
    scheduleTick(m_streamStart + m_clockPeriod);
    m_connectTimeout.cancel();
    // A socket not open in time is treated as a failure, so it goes through fail() and may
    // reconnect.
    m_connectTimeout = m_options.scheduler->schedule(this, m_options.connectTimeout, [this, generation] {
        if (isCurrent(generation) && !m_isOpen)
            socketFailed(generation, QStringLiteral("Deepgram connection timed out"));
    });
    m_task->open(*m_request);
}

void DeepgramConnection::dropSocket()
{
    if (!m_task)
        return;
    m_task->cancel();
    // This may run inside one of the transport's own callbacks: let it go once that returns.
    std::shared_ptr<DeepgramTransport> retired(std::move(m_task));
    // The queued no-op holds the last reference, so the transport is destroyed on a later
    // event-loop pass.
    QMetaObject::invokeMethod(this, [retired] {}, Qt::QueuedConnection);
}

// A drift-free repeating clock: each tick is due a whole number of periods after the
// first. Ticks missed while the thread was held up are merged, never caught up in a burst,
// so audio never leaves faster than real time.
void DeepgramConnection::scheduleTick(Scheduler::Duration due)
{
    m_clock.cancel();
    m_clock = m_options.scheduler->schedule(this, due - m_options.scheduler->now(), [this, due] {
        Scheduler::Duration next = due + m_clockPeriod;
        const Scheduler::Duration now = m_options.scheduler->now();
        // Example: period 20, due 100, now 147. next is 120, and (147 - 120) / 20 + 1 = 2 periods
        // are added, giving 160; 140 is skipped rather than fired late.
        if (next <= now)
            next += ((now - next) / m_clockPeriod + 1) * m_clockPeriod;
        // The next tick is scheduled before this one's work, so work that stops the clock through
        // a synchronous failure is not undone by the rescheduling.
        scheduleTick(next);
        clockTick();
    });
}

void DeepgramConnection::stopClock()
{
    m_clock.cancel();
    m_clock = {};
}

void DeepgramConnection::clockTick()
{
    if (!canSend())
        return;
    sendKeepAliveIfNeeded();
    tick();
}

void DeepgramConnection::sendKeepAliveIfNeeded()
{
    const std::int64_t t = streamTimeMs();
    // Keep-alive times count from the current socket, so the first comes keepAliveIntervalMs after
    // that socket was made.
    if (t - m_lastKeepAliveMs < keepAliveIntervalMs || !m_task)
        return;
    m_lastKeepAliveMs = t;
    m_task->sendText(keepAliveMessage);
}

bool DeepgramConnection::canSend() const { return m_isOpen && !m_isClosing && m_task; }

void DeepgramConnection::sendAudio(const QByteArray &message, std::int64_t samples)
{
    if (!canSend() || message.isEmpty())
        return;
    m_samplesSent += samples;
    m_task->sendBinary(message);
}

std::int64_t DeepgramConnection::streamTimeMs() const
{
    return std::chrono::floor<milliseconds>(m_options.scheduler->now() - m_streamStart).count();
}

void DeepgramConnection::finish()
{
    // The flush comes before m_isClosing is set, because canSend() would otherwise refuse the
    // flushed audio.
    if (m_isOpen)
        flushForFinish();
    m_isClosing = true;
    stopClock();
    if (m_task)
        m_task->sendText(closeStreamMessage);
}

void DeepgramConnection::close()
{
    m_isClosing = true;
    m_isOpen = false;
    m_reconnectScheduled = false;
    stopClock();
    m_reconnect.cancel();
    m_connectTimeout.cancel();
    dropSocket();
    resetForClose();
}

void DeepgramConnection::socketOpened(std::uint64_t generation)
{
    if (!isCurrent(generation))
        return;
    m_isOpen = true;
    m_reconnectScheduled = false;
    m_connectTimeout.cancel();
    m_onStatus(DeepgramStatus::live());
    opened();
}

void DeepgramConnection::socketMessage(std::uint64_t generation, const QByteArray &message)
{
    if (!isCurrent(generation) || message.isEmpty())
        return;
    // Example: 48000 samples sent on earlier sockets at 16000 Hz add 3000 ms to each result's
    // times.
    const std::int64_t offsetMs = m_resultOffsetSamples * 1000 / sampleRate;
    for (DeepgramResult result : parse(message)) {
        result.startMs += offsetMs;
        result.endMs += offsetMs;
        m_onResult(result);
    }
}

void DeepgramConnection::socketClosed(std::uint64_t generation, int code)
{
    if (!isCurrent(generation))
        return;
    m_isOpen = false;
    stopClock();
    // A close after finish() or close() is expected; any other close goes through fail().
    if (!m_isClosing)
        fail(QStringLiteral("Deepgram socket closed (%1)").arg(code));
}

void DeepgramConnection::socketFailed(std::uint64_t generation, const QString &error)
{
    if (isCurrent(generation))
        fail(error);
}

void DeepgramConnection::fail(const QString &text)
{
    // A second failure report while a reconnect is pending, or one during closing, changes
    // nothing.
    if (m_isClosing || m_reconnectScheduled)
        return;
    m_isOpen = false;
    stopClock();
    m_connectTimeout.cancel();
    // Only audio that went out moves the next socket's times, not handshakes or waits.
    m_resultOffsetSamples += m_samplesSent;
    m_samplesSent = 0;
    dropSocket();
    if (m_reconnectAttempts < maxReconnectAttempts && m_request) {
        ++m_reconnectAttempts;
        m_reconnectScheduled = true;
        m_onStatus(DeepgramStatus::reconnecting());
        // Delays are 300, 600, 900, 1200 and 1500 ms for the five attempts; attempts count from
        // start(), and a successful open does not reset them.
        const milliseconds delay(std::min<std::int64_t>(300 * m_reconnectAttempts, 2000));
        m_reconnect = m_options.scheduler->schedule(this, delay, [this] {
            if (m_isClosing)
                return;
            m_reconnectScheduled = false;
            openSocket();
        });
        return;
    }
    // Reached when the attempts are used up or there is no request; the last error text is
    // reported.
    m_onStatus(DeepgramStatus::failed(text));
}

} // namespace cobblewick
