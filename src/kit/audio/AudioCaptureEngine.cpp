#include "audio/AudioCaptureEngine.h"

#include "audio/AudioLevel.h"
#include "audio/SystemAudioTap.h"
#include "audio/pulse/PulseConnection.h"
#include "audio/pulse/PulseError.h"
#include "audio/pulse/PulseRecordStream.h"
#include "model/AppConfig.h"
#include "platform/Logging.h"

namespace cobblewick {

AudioCaptureEngine::AudioCaptureEngine(QObject *parent)
    : AudioCaptureEngine(Scheduler::system(), parent)
{
}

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
    ++m_levelGeneration;
    setIsCapturing(false);
    setNativeEchoCancellationActive(false);
    setMicLevel(0.0f);
    setSystemLevel(0.0f);
}

AudioWindow AudioCaptureEngine::clientWindow() const
{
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
    if (m_pulse && m_pulse->isAlive())
        return m_pulse;
    m_pulse.reset();
    // Server events arrive on the event thread; restarts are scheduled on ours.
    m_pulse = PulseConnection::connect([this](const QString &reason) {
        QMetaObject::invokeMethod(this, [this, reason] { scheduleCaptureRestart(reason); }, Qt::QueuedConnection);
    });
    return m_pulse;
}

void AudioCaptureEngine::startMic()
{
    try {
        const auto connection = pulse();
        const auto source = connection->defaultSource();
        setMicRate(source && source->sampleRate > 0 ? source->sampleRate : 48000.0);

        PulseRecordStream::Options options;
        if (source)
            options.device = source->name;
        options.sampleRate = m_micRate;
        options.blockFrames = micBlockFrames;
        options.echoCancel = m_nativeEchoCancellationRequested;
        options.mediaName = QByteArrayLiteral("Microphone");
        auto stream = PulseRecordStream::open(connection, options, [this](std::span<const float> block) { processMicBlock(block); });
        configureNativeEchoCancellation(*stream);
        stream->start();
        m_micStream = std::move(stream);
        setLastError(std::nullopt);
    } catch (const PulseError &error) {
        const QString description = error.description();
        setNativeEchoCancellationActive(false);
        setLastError(QStringLiteral("Microphone unavailable: ") + description);
        qCCritical(lcAudioCapture, "microphone capture failed: %s", qUtf8Printable(description));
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
        qCInfo(lcAudioCapture, "system audio tap started sampleRate=%f", m_systemTap->sampleRate());
    } catch (const std::exception &error) {
        const QString description = QString::fromUtf8(error.what());
        setSystemCaptureAvailable(false);
        setLastError(QStringLiteral("System audio capture unavailable: ") + description);
        qCCritical(lcAudioCapture, "system audio tap failed: %s", qUtf8Printable(description));
    }
}

void AudioCaptureEngine::scheduleCaptureRestart(const QString &reason)
{
    if (!m_isCapturing)
        return;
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
    m_micStream.reset();
    startMic();
}

void AudioCaptureEngine::restartSystem(const QString &reason)
{
    if (!m_isCapturing)
        return;
    qCInfo(lcAudioCapture, "restarting system audio capture: %s", qUtf8Printable(reason));
    if (m_systemTap)
        m_systemTap->stop();
    m_systemTap.reset();
    setSystemLevel(0.0f);
    startSystem();
}

std::pair<std::vector<float>, float> AudioCaptureEngine::applyMicGain(std::span<const float> block)
{
    if (m_nativeEchoCancellationActive)
        return {std::vector<float>(block.begin(), block.end()), rms(block)};
    MicGain::Result result = m_gain.apply(block);
    return {std::move(result.samples), result.level};
}

void AudioCaptureEngine::processMicBlock(std::span<const float> block)
{
    const auto gained = applyMicGain(block);
    const std::vector<float> &samples = gained.first;
    if (m_bufferingEnabled && !samples.empty())
        m_micBuffer.append(samples);
    m_pcm->deliver(PCMCallbacks::Side::Coach, m_micResampler, samples);
    const int generation = m_levelGeneration.load();
    QMetaObject::invokeMethod(this, [this, level = gained.second, generation] {
        if (generation == m_levelGeneration.load())
            setMicLevel(level);
    }, Qt::QueuedConnection);
}

template <typename T, typename Signal>
void AudioCaptureEngine::publish(T &field, T value, Signal changed)
{
    if (std::exchange(field, value) != value)
        emit (this->*changed)(value);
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

} // namespace cobblewick
