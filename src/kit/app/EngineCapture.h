#pragma once

#include "app/CaptureControl.h"
#include "audio/AudioCaptureEngine.h"

#include <memory>

namespace cobblewick {

// CaptureControl over the landed capture engine, which it owns.
class EngineCapture final : public CaptureControl {
public:
    explicit EngineCapture(std::unique_ptr<AudioCaptureEngine> engine) : m_engine(std::move(engine)) {}

    AudioCaptureEngine &engine() { return *m_engine; }

    void setBufferingEnabled(bool enabled) override { m_engine->setBufferingEnabled(enabled); }
    void clearPCMCallbacks() override
    {
        m_engine->setOnCoachPCM({});
        m_engine->setOnClientPCM({});
    }
    void start() override { m_engine->start(); }
    void stop() override { m_engine->stop(); }

private:
    const std::unique_ptr<AudioCaptureEngine> m_engine;
};

} // namespace cobblewick
