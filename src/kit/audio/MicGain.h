#pragma once

#include <atomic>
#include <span>
#include <vector>

namespace cobblewick {

// The microphone's adaptive gain: lifts quiet speech toward a target level (up to 32-fold),
// pulls back on loud speech, zeroes silence and lets the gain decay to 1 there. Fed one
// block at a time by the audio thread.
class MicGain {
public:
    static constexpr float targetRMS = 0.045f;
    static constexpr float silenceFloor = 0.00015f;
    static constexpr float noiseFloor = 0.00035f;
    static constexpr float maxGain = 32.0f;

    struct Result {
        std::vector<float> samples;
        float level = 0.0f;
    };

    // The gained block and its level (RMS after gain).
    Result apply(std::span<const float> block);

    float gain() const { return m_gain.load(std::memory_order_relaxed); }
    void reset() { m_gain.store(1.0f, std::memory_order_relaxed); }

private:
    void decay();

    // Written by the audio thread only (and by reset() while no stream runs).
    std::atomic<float> m_gain{1.0f};
};

} // namespace cobblewick
