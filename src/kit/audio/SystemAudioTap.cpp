#include "audio/SystemAudioTap.h"

#include "audio/AudioLevel.h"
#include "audio/SystemAudioTapError.h"
#include "audio/pulse/PulseConnection.h"
#include "audio/pulse/PulseError.h"
#include "audio/pulse/PulseRecordStream.h"

#include <pulse/def.h>

namespace cobblewick {

SystemAudioTap::SystemAudioTap(LevelCallback onLevel, std::shared_ptr<PulseConnection> pulse,
                               std::shared_ptr<CaptureBuffer> buffer, QObject *parent)
    : QObject(parent)
    , m_onLevel(std::move(onLevel))
    , m_pulse(std::move(pulse))
    , m_buffer(buffer ? std::move(buffer) : std::make_shared<CaptureBuffer>())
{
}

SystemAudioTap::~SystemAudioTap()
{
    // The stream goes first, so no block arrives while the rest is torn down.
    m_stream.reset();
}

void SystemAudioTap::setOnPCM(std::shared_ptr<const PCMCallbacks> callbacks, PCMCallbacks::Side side)
{
    m_pcm = std::move(callbacks);
    m_side = side;
}

void SystemAudioTap::start()
{
    try {
        if (!m_pulse || !m_pulse->isAlive())
            m_pulse = PulseConnection::connect();
        // The monitor of the sink that is the default now, by its own name; a change of the
        // default sink restarts the tap, which then finds the new one.
        const auto monitor = m_pulse->defaultSinkMonitor();
        if (!monitor)
            throw PulseError(QStringLiteral("find the default sink's monitor"), PA_ERR_NOENTITY);
        // An unreadable rate is no failure: the server resamples to what we ask for.
        m_sampleRate = monitor->sampleRate > 0 ? monitor->sampleRate : 48000.0;
        m_buffer->setSampleRate(m_sampleRate);
        m_resampler.reset(m_sampleRate);

        PulseRecordStream::Options options;
        options.device = monitor->name;
        options.sampleRate = m_sampleRate;
        options.mediaName = QByteArrayLiteral("System audio");
        auto stream = PulseRecordStream::open(m_pulse, options, [this](std::span<const float> block) { processBlock(block); });
        stream->start();
        m_stream = std::move(stream);
        m_running = true;
    } catch (const PulseError &error) {
        throw SystemAudioTapError(error.code(), error.description());
    }
}

void SystemAudioTap::stop()
{
    if (!m_running)
        return;
    m_stream.reset();
    m_running = false;
}

void SystemAudioTap::processBlock(std::span<const float> block)
{
    if (m_bufferingEnabled && !block.empty())
        m_buffer->append(block);
    if (m_pcm)
        m_pcm->deliver(m_side, m_resampler, block);
    QMetaObject::invokeMethod(this, [this, level = rms(block)] {
        if (m_onLevel)
            m_onLevel(level);
    }, Qt::QueuedConnection);
}

} // namespace cobblewick
