#pragma once

#include "audio/AudioWindow.h"
#include "audio/CaptureBuffer.h"
#include "audio/MicGain.h"
#include "audio/PCMCallbacks.h"
#include "audio/StreamResampler.h"
#include "platform/Scheduler.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace cobblewick {

class PulseConnection;
class PulseRecordStream;
class SystemAudioTap;

// Captures both sides of a meeting: the coach from the default microphone (1024-frame
// blocks through the adaptive gain) and the client from what the computer plays (the
// system tap). Each side feeds its PCM callback at 16 kHz and a buffer for windows.
// Device changes restart the sides after a short delay; a side that cannot start (no sound
// server, say) is tried again, later each time, until it runs. Both buffers' clocks follow
// the scheduler's from the start across such gaps. A main-thread object; its failures stay
// in its own state.
class AudioCaptureEngine : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isCapturing READ isCapturing NOTIFY isCapturingChanged)
    Q_PROPERTY(float micLevel READ micLevel NOTIFY micLevelChanged)
    Q_PROPERTY(float systemLevel READ systemLevel NOTIFY systemLevelChanged)
    Q_PROPERTY(bool systemCaptureAvailable READ systemCaptureAvailable NOTIFY systemCaptureAvailableChanged)
    Q_PROPERTY(bool nativeEchoCancellationActive READ nativeEchoCancellationActive NOTIFY nativeEchoCancellationActiveChanged)
    Q_PROPERTY(std::optional<QString> lastError READ lastError NOTIFY lastErrorChanged)
    Q_PROPERTY(std::optional<QString> micFailure READ micFailure NOTIFY micFailureChanged)
    Q_PROPERTY(std::optional<QString> systemFailure READ systemFailure NOTIFY systemFailureChanged)

public:
    static constexpr std::chrono::milliseconds micRestartDelay{350};
    static constexpr std::chrono::milliseconds systemRestartDelay{500};
    static constexpr int micBlockFrames = 1024;
    // A side that failed to start is tried again after this, twice as late each time it
    // fails again, up to the cap.
    static constexpr std::chrono::milliseconds firstRetryDelay{500};
    static constexpr std::chrono::milliseconds retryDelayCap{5000};
    // Why a side is not captured, as the coach reads it.
    static const QString serverUnreachableReason;
    static const QString noMicrophoneReason;
    static const QString noOutputReason;

    explicit AudioCaptureEngine(QObject *parent = nullptr);
    explicit AudioCaptureEngine(std::shared_ptr<Scheduler> scheduler, QObject *parent = nullptr);
    ~AudioCaptureEngine() override;

    // Starts both sides; nothing while capturing. Never fails to the caller: a side that
    // cannot start leaves its text in lastError.
    void start();
    // Stops both sides and cancels pending restarts; nothing while idle.
    void stop();

    AudioWindow coachWindow() const { return m_micBuffer.window16k(); }
    void dropCoach(qint64 beforeMs) { m_micBuffer.dropBefore(beforeMs); }
    AudioWindow clientWindow() const;
    void dropClient(qint64 beforeMs);

    bool isCapturing() const { return m_isCapturing; }
    float micLevel() const { return m_micLevel; }
    float systemLevel() const { return m_systemLevel; }
    bool systemCaptureAvailable() const { return m_systemCaptureAvailable; }
    bool nativeEchoCancellationActive() const { return m_nativeEchoCancellationActive; }
    std::optional<QString> lastError() const { return m_lastError; }
    // While capturing, why the microphone or the computer's audio is not captured (a short
    // reason such as serverUnreachableReason); none while the side runs, and while idle.
    std::optional<QString> micFailure() const { return m_micFailure; }
    std::optional<QString> systemFailure() const { return m_systemFailure; }
    // Either side has run since the last start().
    bool hasCaptured() const { return m_hasCaptured; }

    // Both callbacks act at once on their side, also while capturing; once a setter returns,
    // the previous callback is not running and is never called again.
    PCMCallback onCoachPCM() const { return m_pcm->get(PCMCallbacks::Side::Coach); }
    void setOnCoachPCM(PCMCallback callback) { m_pcm->set(PCMCallbacks::Side::Coach, std::move(callback)); }
    PCMCallback onClientPCM() const { return m_pcm->get(PCMCallbacks::Side::Client); }
    void setOnClientPCM(PCMCallback callback) { m_pcm->set(PCMCallbacks::Side::Client, std::move(callback)); }
    // The microphone reads it for every block; the system side takes it when it starts.
    bool bufferingEnabled() const { return m_bufferingEnabled; }
    void setBufferingEnabled(bool enabled) { m_bufferingEnabled = enabled; }

    // A device or server change: restarts the microphone 350 ms and the system side 500 ms
    // after the last one; nothing while idle.
    void scheduleCaptureRestart(const QString &reason);

    // One microphone block at the capture rate; the audio thread's entry point.
    void processMicBlock(std::span<const float> block);
    // The microphone's capture rate, taken from the device at every microphone start; it
    // converts what is buffered and begins a new PCM stream. Only while no microphone
    // stream runs (tests feed blocks at a chosen rate).
    double micRate() const { return m_micRate; }
    void setMicRate(double rate);
    // The gained block and its level.
    std::pair<std::vector<float>, float> applyMicGain(std::span<const float> block);
    float micGain() const { return m_gain.gain(); }

signals:
    void isCapturingChanged(bool isCapturing);
    void micLevelChanged(float level);
    void systemLevelChanged(float level);
    void systemCaptureAvailableChanged(bool available);
    void nativeEchoCancellationActiveChanged(bool active);
    void lastErrorChanged(const std::optional<QString> &error);
    void micFailureChanged(const std::optional<QString> &reason);
    void systemFailureChanged(const std::optional<QString> &reason);

private:
    void startMic();
    void startSystem();
    // Before a side opens again, brings its buffer clock to the time since start(): what it
    // did not capture (a restart, a lost sound server) is silence there, so that the times
    // of what it captures next stay the session's.
    void alignClock(CaptureBuffer &buffer) const;
    // A failed system start: its texts, and the retry.
    void systemFailed(int code, const QString &description);
    void restartMic(const QString &reason);
    void restartSystem(const QString &reason);
    void reopenMic();
    void reopenSystem();
    // The call that tries a failed side again after its current delay, which then doubles.
    ScheduledCall retryLater(std::chrono::milliseconds &delay, const char *side, void (AudioCaptureEngine::*reopen)());
    // The coach's words for a failed start of one side.
    QString failureReason(int code, const QString &noDevice) const;
    void configureNativeEchoCancellation(const PulseRecordStream &stream);
    std::shared_ptr<PulseConnection> pulse();

    // True when the value changed.
    template <typename T, typename Signal>
    bool publish(T &field, T value, Signal changed);
    void setIsCapturing(bool value);
    void setMicLevel(float value);
    void setSystemLevel(float value);
    void setSystemCaptureAvailable(bool value);
    void setNativeEchoCancellationActive(bool value);
    void setLastError(const std::optional<QString> &value);
    bool setMicFailure(const std::optional<QString> &value);
    bool setSystemFailure(const std::optional<QString> &value);

    const std::shared_ptr<Scheduler> m_scheduler;
    const bool m_nativeEchoCancellationRequested;
    const std::shared_ptr<PCMCallbacks> m_pcm = std::make_shared<PCMCallbacks>();

    bool m_isCapturing = false;
    float m_micLevel = 0.0f;
    float m_systemLevel = 0.0f;
    bool m_systemCaptureAvailable = true;
    std::atomic<bool> m_nativeEchoCancellationActive{false};
    std::optional<QString> m_lastError;
    std::optional<QString> m_micFailure;
    std::optional<QString> m_systemFailure;
    bool m_hasCaptured = false;
    Scheduler::Duration m_startedAt{};
    std::atomic<bool> m_bufferingEnabled{true};

    // Microphone side; m_micRate and the resampler's rate change only while no stream runs.
    CaptureBuffer m_micBuffer{48000.0, "microphone"};
    MicGain m_gain;
    double m_micRate = 48000.0;
    StreamResampler m_micResampler{48000.0};
    // Levels posted before a stop are dropped after it.
    std::atomic<int> m_levelGeneration{0};

    // Client side: one buffer for the whole capture, so its clock runs on across restarts.
    const std::shared_ptr<CaptureBuffer> m_clientBuffer = std::make_shared<CaptureBuffer>(48000.0, "system audio");

    // A side's pending restart or retry.
    ScheduledCall m_micRestart;
    ScheduledCall m_systemRestart;
    std::chrono::milliseconds m_micRetryDelay = firstRetryDelay;
    std::chrono::milliseconds m_systemRetryDelay = firstRetryDelay;

    std::shared_ptr<PulseConnection> m_pulse;
    std::unique_ptr<PulseRecordStream> m_micStream;
    std::unique_ptr<SystemAudioTap> m_systemTap;
};

} // namespace cobblewick
