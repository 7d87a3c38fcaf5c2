/*
 * Adapts an owned AudioCaptureEngine to the CaptureControl interface by forwarding each control
 * call and query to the engine. Its microphone and system failure signals both surface as the
 * single failuresChanged, so listeners reread both failures.
 */
#pragma once

#include "app/CaptureControl.h"
#include "audio/AudioCaptureEngine.h"

#include <memory>

namespace cobblewick {

// CaptureControl over the landed capture engine, which it owns.
class EngineCapture final : public CaptureControl {
public:
    explicit EngineCapture(std::unique_ptr<AudioCaptureEngine> engine)
        : m_engine(std::move(engine))
    {
        connect(m_engine.get(), &AudioCaptureEngine::micFailureChanged, this, &CaptureControl::failuresChanged);
        connect(m_engine.get(), &AudioCaptureEngine::systemFailureChanged, this, &CaptureControl::failuresChanged);
    }

    // The engine's stop as it goes tells no one.
    ~EngineCapture() override { m_engine->disconnect(this); }

    // The engine stays owned here, so this reference is valid only while this object lives.
    AudioCaptureEngine &engine() { return *m_engine; }

    void setBufferingEnabled(bool enabled) override { m_engine->setBufferingEnabled(enabled); }
    void clearPCMCallbacks() override
    {
        m_engine->setOnCoachPCM({});
        m_engine->setOnClientPCM({});
    }
    void start() override { m_engine->start(); }
    void stop() override { m_engine->stop(); }
    std::optional<QString> micFailure() const override { return m_engine->micFailure(); }
    std::optional<QString> systemFailure() const override { return m_engine->systemFailure(); }
    bool hasCaptured() const override { return m_engine->hasCaptured(); }

private:
    // Set once in the constructor and never replaced; every forwarding method dereferences it.
    const std::unique_ptr<AudioCaptureEngine> m_engine;
};

} // namespace cobblewick
