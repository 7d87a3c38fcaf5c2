/*
 * Applies the microphone's adaptive gain block by block, moving the stored gain toward a target
 * and decaying it on silence.
 */
#include "audio/MicGain.h"

#include "audio/AudioLevel.h"

#include <algorithm>
#include <cmath>

namespace cobblewick {

void MicGain::decay()
{
    m_gain.store(std::max(gain() * 0.98f, 1.0f), std::memory_order_relaxed);
}

MicGain::Result MicGain::apply(std::span<const float> block)
{
    if (block.empty()) {
        decay();
        return {};
    }
    const float r = rms(block);
    if (r < silenceFloor || std::isnan(r)) {
        decay();
        return {std::vector<float>(block.size(), 0.0f), 0.0f};
    }
    float g = gain();
    if (r >= noiseFloor) {
        const float t = targetRMS / r;
        const float target = t >= 1.0f ? std::min(t, maxGain) : 1.0f;
        // Gain rises quickly and falls slowly. For example, r = 0.009 gives a target of 5; from g
        // = 1, one block raises g to 1 + 4 * 0.35 = 2.4.
        const float k = g < target ? 0.35f : 0.08f;
        g = g + (target - g) * k;
        m_gain.store(g, std::memory_order_relaxed);
    }
    Result result;
    if (g == 1.0f) {
        result.samples.assign(block.begin(), block.end());
    } else {
        result.samples.resize(block.size());
        std::transform(block.begin(), block.end(), result.samples.begin(),
                       [g](float x) { return std::clamp(x * g, -0.98f, 0.98f); });
    }
    result.level = rms(result.samples);
    return result;
}

} // namespace cobblewick
