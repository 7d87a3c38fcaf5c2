/*
 * Runs the coach's and the client's capture sides over one shared sound-server connection. start
 * resets the session state, then opens the microphone stream and the system tap. A side that fails
 * records its texts and retries later with a doubling delay, while server events schedule restarts
 * of both sides. Microphone blocks arrive on the audio thread through processMicBlock, which
 * gains, buffers and forwards them and posts the level to the main thread. Observable state
 * changes through setters that emit only when the value changes.
 */
#include "audio/AudioCaptureEngine.h"

#include "audio/AudioLevel.h"
#include "audio/SystemAudioTap.h"
#include "audio/SystemAudioTapError.h"
#include "audio/pulse/PulseConnection.h"
#include "audio/pulse/PulseError.h"
#include "audio/pulse/PulseRecordStream.h"
#include "model/AppConfig.h"
#include "platform/Logging.h"

#include <pulse/def.h>
#include <pulse/error.h>

namespace cobblewick {

const QString AudioCaptureEngine::serverUnreachableReason = QStringLiteral("the sound server cannot be reached");
const QString AudioCaptureEngine::noMicrophoneReason = QStringLiteral("no microphone was found");
const QString AudioCaptureEngine::noOutputReason = QStringLiteral("no sound output was found");

AudioCaptureEngine::AudioCaptureEngine(QObject *parent)
    : AudioCaptureEngine(Scheduler::system(), parent)
{
}

// The echo-cancellation choice is read once here and holds for the engine's whole life.
AudioCaptureEngine::AudioCaptureEngine(std::shared_ptr<Scheduler> scheduler, QObject *parent)
    : QObject(parent)
    , m_scheduler(std::move(scheduler))
    , m_nativeEchoCancellationRequested(AppConfig::nativeEchoCancellationEnabled())
{
}

AudioCaptureEngine::~AudioCaptureEngine()
{
    // Streams call back into this object; they must be gone before it is.
    stop();
}

void AudioCaptureEngine::start()
{
    if (m_isCapturing)
        return;
    setLastError(std::nullopt);
    // Buffers are cleared and the start time taken before either side opens, so both buffer clocks
    // count from this start. The microphone opens first and creates the shared connection, which
    // the system side then reuses.
    m_hasCaptured = false;
    m_startedAt = m_scheduler->now();
    m_micRetryDelay = firstRetryDelay;
    m_systemRetryDelay = firstRetryDelay;
    m_gain.reset();
    m_micResampler.restart();
    m_micBuffer.clear();
    m_clientBuffer->clear();
    startMic();
    startSystem();
    setIsCapturing(true);
}

void AudioCaptureEngine::stop()
{
    if (!m_isCapturing)
        return;
    // Pending restarts go first, so none can reopen a side during teardown. The stream and tap are
    // released before the connection they use.
    m_micRestart.cancel();
    m_micRestart = {};
    m_systemRestart.cancel();
    m_systemRestart = {};
    m_micStream.reset();
    if (m_systemTap)
        m_systemTap->stop();
    m_systemTap.reset();
    // Ends the event thread.
    m_pulse.reset();
    // Bumping the generation makes levels posted by the audio thread before this point be ignored,
    // so the meter stays at zero after stop.
    ++m_levelGeneration;
    setIsCapturing(false);
    setNativeEchoCancellationActive(false);
    setMicLevel(0.0f);
    setSystemLevel(0.0f);
    setMicFailure(std::nullopt);
    setSystemFailure(std::nullopt);
}

AudioWindow AudioCaptureEngine::clientWindow() const
{
    // While no tap is running, an empty window is returned, whatever the client buffer still
    // holds.
    if (m_systemTap && m_systemTap->running())
        return m_systemTap->window16k();
    return {};
}

void AudioCaptureEngine::dropClient(qint64 beforeMs)
{
    if (m_systemTap && m_systemTap->running())
        m_systemTap->dropBefore(beforeMs);
}

std::shared_ptr<PulseConnection> AudioCaptureEngine::pulse()
{
    // A live connection is shared. A dead one is replaced, so a retry after the server comes back
    // connects anew.
    if (m_pulse && m_pulse->isAlive())
        return m_pulse;
    m_pulse.reset();
    // Server events arrive on the event thread; restarts are scheduled on ours.
    m_pulse = PulseConnection::connect([this](const QString &reason) {
        // The server callback runs on the event thread, so the restart is queued onto this
        // object's thread.
        QMetaObject::invokeMethod(this, [this, reason] { scheduleCaptureRestart(reason); }, Qt::QueuedConnection);
    });
    return m_pulse;
}

void AudioCaptureEngine::alignClock(CaptureBuffer &buffer) const
{
    // This pads the buffer to the milliseconds elapsed since start(). With buffering off, nothing
    // is padded.
    if (m_bufferingEnabled)
        buffer.padTo(std::chrono::duration_cast<std::chrono::milliseconds>(m_scheduler->now() - m_startedAt).count());
}

void AudioCaptureEngine::startMic()
{
    try {
        const auto connection = pulse();
        const auto source = connection->defaultSource();
        // Without a default source, or without a known rate, 48000 Hz is assumed.
        setMicRate(source && source->sampleRate > 0 ? source->sampleRate : 48000.0);

        PulseRecordStream::Options options;
        if (source)
            options.device = source->name;
        options.sampleRate = m_micRate;
        options.blockFrames = micBlockFrames;
        options.echoCancel = m_nativeEchoCancellationRequested;
        options.mediaName = QByteArrayLiteral("Microphone");
        // The callback captures this, which is why the destructor must stop the stream before the
        // engine is gone.
        auto stream = PulseRecordStream::open(connection, options, [this](std::span<const float> block) { processMicBlock(block); });
        // Checked before start(), so the first block already knows whether the server's filter or
        // MicGain applies.
        configureNativeEchoCancellation(*stream);
        stream->start();
        m_micStream = std::move(stream);
        setLastError(std::nullopt);
        m_hasCaptured = true;
        m_micRetryDelay = firstRetryDelay;
        // setMicFailure returns true only on a change, so recovery is logged once, not after every
        // successful start.
        if (setMicFailure(std::nullopt))
            qCInfo(lcAudioCapture, "microphone capture running again");
    } catch (const PulseError &error) {
        const QString description = error.description();
        // Without a stream, the server's filter is not in effect, so the next stream's blocks go
        // through MicGain unless it is confirmed again.
        setNativeEchoCancellationActive(false);
        setLastError(QStringLiteral("Microphone unavailable: ") + description);
        // Told once per failure, not at every retry.
        if (setMicFailure(failureReason(error.code(), noMicrophoneReason)))
            qCCritical(lcAudioCapture, "microphone capture failed: %s", qUtf8Printable(description));
        m_micRestart.cancel();
        // Cancelling first keeps at most one pending retry per side.
        m_micRestart = retryLater(m_micRetryDelay, "microphone", &AudioCaptureEngine::reopenMic);
    }
}

void AudioCaptureEngine::setMicRate(double rate)
{
    m_micRate = rate;
    // After a restart on a device with another rate, the buffer and its clock follow.
    m_micBuffer.setSampleRate(rate);
    // Every start and restart begins a new PCM stream.
    m_micResampler.reset(rate);
}

void AudioCaptureEngine::configureNativeEchoCancellation(const PulseRecordStream &stream)
{
    if (!m_nativeEchoCancellationRequested) {
        setNativeEchoCancellationActive(false);
        return;
    }
    // The stream asked for the server's echo-cancel filter; it counts only when the server
    // really put the stream on an echo-cancelled source.
    const auto source = stream.source();
    const bool applied = source && source->echoCancelled;
    setNativeEchoCancellationActive(applied);
    if (!applied)
        setLastError(QStringLiteral("Native echo cancellation unavailable: the sound server applied no echo-cancel filter to the microphone"));
}

void AudioCaptureEngine::startSystem()
{
    try {
        auto tap = std::make_unique<SystemAudioTap>([this](float level) { setSystemLevel(level); }, pulse(), m_clientBuffer);
        tap->setBufferingEnabled(m_bufferingEnabled);
        tap->setOnPCM(m_pcm, PCMCallbacks::Side::Client);
        tap->start();
        m_systemTap = std::move(tap);
        setSystemCaptureAvailable(true);
        m_hasCaptured = true;
        m_systemRetryDelay = firstRetryDelay;
        setSystemFailure(std::nullopt);
        qCInfo(lcAudioCapture, "system audio tap started sampleRate=%f", m_systemTap->sampleRate());
    } catch (const SystemAudioTapError &error) {
        systemFailed(error.code(), error.localizedDescription());
    } catch (const PulseError &error) {
        // No connection for the tap.
        systemFailed(error.code(), error.description());
    }
}

void AudioCaptureEngine::systemFailed(int code, const QString &description)
{
    setSystemCaptureAvailable(false);
    setLastError(QStringLiteral("System audio capture unavailable: ") + description);
    // Told once per failure, not at every retry.
    if (setSystemFailure(failureReason(code, noOutputReason)))
        qCCritical(lcAudioCapture, "system audio tap failed: %s", qUtf8Printable(description));
    m_systemRestart.cancel();
    m_systemRestart = retryLater(m_systemRetryDelay, "system audio", &AudioCaptureEngine::reopenSystem);
}

ScheduledCall AudioCaptureEngine::retryLater(std::chrono::milliseconds &delay, const char *side,
                                             void (AudioCaptureEngine::*reopen)())
{
    // The wait is the delay before doubling: 500, 1000, 2000, 4000, then 5000 ms for every retry
    // after that. Each success resets it to 500.
    const std::chrono::milliseconds wait = delay;
    delay = std::min(delay * 2, retryDelayCap);
    return m_scheduler->schedule(this, wait, [this, side, reopen] {
        // A retry that fires after stop() does nothing.
        if (!m_isCapturing)
            return;
        qCDebug(lcAudioCapture, "retrying %s capture", side);
        (this->*reopen)();
    });
}

// A missing or dead connection is checked before the error code, so any failure while the server
// is gone reads as unreachable.
QString AudioCaptureEngine::failureReason(int code, const QString &noDevice) const
{
    // A connection that failed or died on the way: the server is gone, whatever the step.
    if (!m_pulse || !m_pulse->isAlive())
        return serverUnreachableReason;
    // PA_ERR_NOENTITY means no such device, so the side-specific "not found" text is used.
    if (code == PA_ERR_NOENTITY)
        return noDevice;
    return QStringLiteral("the sound server reported an error (%1)").arg(QString::fromUtf8(pa_strerror(code)));
}

void AudioCaptureEngine::scheduleCaptureRestart(const QString &reason)
{
    if (!m_isCapturing)
        return;
    // Each event replaces the pending restarts, so a burst of events ends in one restart per side,
    // 350 and 500 ms after the last event.
    m_micRestart.cancel();
    m_micRestart = m_scheduler->schedule(this, micRestartDelay, [this, reason] { restartMic(reason); });
    m_systemRestart.cancel();
    m_systemRestart = m_scheduler->schedule(this, systemRestartDelay, [this, reason] { restartSystem(reason); });
}

void AudioCaptureEngine::restartMic(const QString &reason)
{
    if (!m_isCapturing)
        return;
    qCInfo(lcAudioCapture, "restarting microphone capture: %s", qUtf8Printable(reason));
    reopenMic();
}

void AudioCaptureEngine::reopenMic()
{
    // The old stream is closed first; the gap it leaves is then filled by alignClock before the
    // new stream starts appending.
    m_micStream.reset();
    alignClock(m_micBuffer);
    startMic();
}

void AudioCaptureEngine::restartSystem(const QString &reason)
{
    if (!m_isCapturing)
        return;
    qCInfo(lcAudioCapture, "restarting system audio capture: %s", qUtf8Printable(reason));
    reopenSystem();
}

void AudioCaptureEngine::reopenSystem()
{
    if (m_systemTap)
        m_systemTap->stop();
    m_systemTap.reset();
    // The level is zeroed so the meter does not hold its last value while the system side is down.
    setSystemLevel(0.0f);
    alignClock(*m_clientBuffer);
    startSystem();
}

std::pair<std::vector<float>, float> AudioCaptureEngine::applyMicGain(std::span<const float> block)
{
    // With the server's echo cancellation active, blocks pass unchanged with their RMS as the
    // level; otherwise MicGain shapes them.
    if (m_nativeEchoCancellationActive)
        return {std::vector<float>(block.begin(), block.end()), rms(block)};
    MicGain::Result result = m_gain.apply(block);
    return {std::move(result.samples), result.level};
}

void AudioCaptureEngine::processMicBlock(std::span<const float> block)
{
    // This runs on the audio thread; m_bufferingEnabled is atomic and read afresh for every block.
    const auto gained = applyMicGain(block);
    const std::vector<float> &samples = gained.first;
    if (m_bufferingEnabled && !samples.empty())
        m_micBuffer.append(samples);
    m_pcm->deliver(PCMCallbacks::Side::Coach, m_micResampler, samples);
    // The generation is taken on the audio thread and compared on the main thread, so a stop() in
    // between drops this level.
    const int generation = m_levelGeneration.load();
    QMetaObject::invokeMethod(this, [this, level = gained.second, generation] {
        if (generation == m_levelGeneration.load())
            setMicLevel(level);
    }, Qt::QueuedConnection);
}

template <typename T, typename Signal>
bool AudioCaptureEngine::publish(T &field, T value, Signal changed)
{
    // exchange stores the new value and returns the old one, so the signal fires, and true is
    // returned, only on a real change.
    if (std::exchange(field, value) == value)
        return false;
    emit (this->*changed)(value);
    return true;
}

void AudioCaptureEngine::setIsCapturing(bool value)
{
    publish(m_isCapturing, value, &AudioCaptureEngine::isCapturingChanged);
}

void AudioCaptureEngine::setMicLevel(float value)
{
    publish(m_micLevel, value, &AudioCaptureEngine::micLevelChanged);
}

void AudioCaptureEngine::setSystemLevel(float value)
{
    publish(m_systemLevel, value, &AudioCaptureEngine::systemLevelChanged);
}

void AudioCaptureEngine::setSystemCaptureAvailable(bool value)
{
    publish(m_systemCaptureAvailable, value, &AudioCaptureEngine::systemCaptureAvailableChanged);
}

void AudioCaptureEngine::setNativeEchoCancellationActive(bool value)
{
    // This is atomic because the audio thread reads it in applyMicGain while the main thread
    // writes it.
    if (m_nativeEchoCancellationActive.exchange(value) != value)
        emit nativeEchoCancellationActiveChanged(value);
}

void AudioCaptureEngine::setLastError(const std::optional<QString> &value)
{
    if (m_lastError == value)
        return;
    m_lastError = value;
    emit lastErrorChanged(value);
}

bool AudioCaptureEngine::setMicFailure(const std::optional<QString> &value)
{
    return publish(m_micFailure, value, &AudioCaptureEngine::micFailureChanged);
}

bool AudioCaptureEngine::setSystemFailure(const std::optional<QString> &value)
{
    return publish(m_systemFailure, value, &AudioCaptureEngine::systemFailureChanged);
}

} // namespace cobblewick
