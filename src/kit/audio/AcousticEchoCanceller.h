#pragma once

#include "audio/EchoCanceller.h"

namespace cobblewick {

// The lightweight canceller: models the echo as one delayed, scaled copy of the
// far end, found by normalized correlation over ~2 s of far-end history, and
// damps what is left when the block is mostly echo. Time-domain, 32-bit floats.
class AcousticEchoCanceller final : public EchoCanceller
{
public:
    explicit AcousticEchoCanceller(int sampleRate);

    void reset() override;
    std::vector<float> process(std::span<const float> nearEnd, std::span<const float> farEnd) override;

    int sampleRate() const { return m_sampleRate; }
    int maxDelaySamples() const { return m_maxDelaySamples; }
    int searchStepSamples() const { return m_searchStepSamples; }
    int maxReferenceSamples() const { return m_maxReferenceSamples; }
    const std::vector<float> &referenceHistory() const { return m_referenceHistory; }
    int delaySamples() const { return m_delaySamples; }
    int framesUntilDelaySearch() const { return m_framesUntilDelaySearch; }
    float lastCorrelation() const { return m_lastCorrelation; }

    // The far end fitted to count samples: cut, or padded with zeros.
    static std::vector<float> normalizedFrame(std::span<const float> frame, std::size_t count);
    // Σab / √(Σa² Σb²); 0 for unequal or empty inputs or a vanishing norm.
    static float normalizedCorrelation(std::span<const float> a, std::span<const float> b);
    // Least-squares gain of reference in nearEnd, clamped to [-1.6, 1.6].
    static float directGain(std::span<const float> nearEnd, std::span<const float> reference);
    static std::vector<float> cancelDirectEcho(std::span<const float> nearEnd, std::span<const float> reference,
                                               float directGain);
    static std::vector<float> suppressResidualEcho(std::vector<float> residual, float originalRMS, float correlation);

private:
    void appendReference(std::span<const float> frame);
    std::vector<float> referenceBlock(std::size_t count, int delay) const;
    void searchDelay(std::span<const float> nearEnd);

    const int m_sampleRate;
    const int m_maxDelaySamples;
    const int m_searchStepSamples;
    const int m_maxReferenceSamples;
    std::vector<float> m_referenceHistory;
    int m_delaySamples;
    int m_framesUntilDelaySearch = 0;
    float m_lastCorrelation = 0;
};

} // namespace cobblewick
