#pragma once

#include "audio/AudioWindow.h"
#include "audio/CaptureBuffer.h"
#include "audio/PCMCallbacks.h"
#include "audio/StreamResampler.h"

#include <QObject>

#include <functional>
#include <memory>
#include <span>

namespace cobblewick {

class PulseConnection;
class PulseRecordStream;

// Captures everything the computer plays: a record stream on the monitor of the default
// sink. Each block goes to the client PCM callback at 16 kHz, into the sample buffer for
// windows, and its level to onLevel on the main thread. One object per start; a stopped
// tap is not started again.
class SystemAudioTap : public QObject {
    Q_OBJECT

public:
    using LevelCallback = std::function<void(float level)>;

    // Without a connection, start() makes its own. Without a buffer, the tap keeps its own,
    // so its clock starts at 0.
    explicit SystemAudioTap(LevelCallback onLevel, std::shared_ptr<PulseConnection> pulse = {},
                            std::shared_ptr<CaptureBuffer> buffer = {}, QObject *parent = nullptr);
    ~SystemAudioTap() override;

    // Throws SystemAudioTapError; releases whatever it made when a step fails.
    void start();
    void stop();

    AudioWindow window16k() const { return m_buffer->window16k(); }
    void dropBefore(qint64 ms) { m_buffer->dropBefore(ms); }

    bool running() const { return m_running; }
    double sampleRate() const { return m_sampleRate; }

    // Set before start(). PCM goes through the shared holder, so clearing the callback there
    // takes effect at once.
    void setOnPCM(std::shared_ptr<const PCMCallbacks> callbacks, PCMCallbacks::Side side);
    bool bufferingEnabled() const { return m_bufferingEnabled; }
    void setBufferingEnabled(bool enabled) { m_bufferingEnabled = enabled; }

    // One block of captured mono samples at sampleRate(); called on the audio thread.
    void processBlock(std::span<const float> block);

private:
    const LevelCallback m_onLevel;
    std::shared_ptr<PulseConnection> m_pulse;
    const std::shared_ptr<CaptureBuffer> m_buffer;
    std::unique_ptr<PulseRecordStream> m_stream;
    std::shared_ptr<const PCMCallbacks> m_pcm;
    PCMCallbacks::Side m_side = PCMCallbacks::Side::Client;
    bool m_running = false;
    double m_sampleRate = 48000.0;
    StreamResampler m_resampler{48000.0};
    bool m_bufferingEnabled = true;
};

} // namespace cobblewick
