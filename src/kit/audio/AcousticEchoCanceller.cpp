/*
 * Removes an echo of the far end from each near-end block by treating the echo as one delayed,
 * scaled copy of the far end. Every process call appends the far-end block to a bounded history.
 * When both sides are loud enough, it periodically searches that history for the delay that best
 * correlates with the near end. It then subtracts the least-squares-scaled copy at that delay and
 * damps the residual when the block was mostly echo. The delay, the last search correlation and
 * the search countdown persist across calls until reset.
 */
#include "audio/AcousticEchoCanceller.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace cobblewick {

namespace {

constexpr float kSilentNearRMS = 0.0007f;
constexpr float kSilentReferenceRMS = 0.0012f;
constexpr float kAcceptedSearchCorrelation = 0.16f;
constexpr float kMinimumCorrelation = 0.14f;
constexpr float kCorrelationDecay = 0.8f;
constexpr float kMaxGain = 1.6f;
constexpr float kMaxSample = 0.98f;
constexpr float kNoiseFloor = 0.0002f;
constexpr float kTiny = 0.000001f;
constexpr int kBlocksBetweenSearches = 8;
constexpr std::size_t kSearchDecimation = 4;

// Single-precision sums in sample order, so results do not depend on the compiler.
float dot(std::span<const float> a, std::span<const float> b)
{
    float sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += a[i] * b[i];
    return sum;
}

float rms(std::span<const float> x)
{
    if (x.empty())
        return 0;
    return std::sqrt(dot(x, x) / float(x.size()));
}

} // namespace

// At 48000 Hz this searches delays up to 36000 samples (0.75 s) in 480-sample (10 ms) steps, keeps
// 96000 samples (2 s) of history and starts at a 960-sample (20 ms) delay.
AcousticEchoCanceller::AcousticEchoCanceller(int sampleRate)
    : m_sampleRate(sampleRate)
    , m_maxDelaySamples(sampleRate * 3 / 4)
    , m_searchStepSamples(std::max(1, sampleRate / 100))
    , m_maxReferenceSamples(2 * sampleRate)
    , m_delaySamples(sampleRate / 50)
{
}

// The constants stay; the delay returns to its 20 ms start, and the next loud block runs a search
// at once.
void AcousticEchoCanceller::reset()
{
    m_referenceHistory.clear();
    m_delaySamples = m_sampleRate / 50;
    m_framesUntilDelaySearch = 0;
    m_lastCorrelation = 0;
}

std::vector<float> AcousticEchoCanceller::process(std::span<const float> nearEnd, std::span<const float> farEnd)
{
    const std::size_t n = nearEnd.size();
    // Every early exit returns this copy, so the caller always gets the near end untouched when
    // nothing is cancelled.
    std::vector<float> unchanged(nearEnd.begin(), nearEnd.end());
    if (n == 0)
        return unchanged;

    // The far end is appended before any silence check, and fitted to n samples, so the history
    // grows by exactly one block per call and stays in step with the near end.
    appendReference(normalizedFrame(farEnd, n));

    const float nearRMS = rms(nearEnd);
    if (nearRMS < kSilentNearRMS)
        return unchanged;
    // Until the history holds a whole block, no reference can be aligned with it.
    if (m_referenceHistory.size() < n)
        return unchanged;

    // The countdown moves only on blocks that reach this point. After a search sets it to 8, the
    // ninth such block searches again.
    if (m_framesUntilDelaySearch <= 0)
        searchDelay(nearEnd);
    else
        --m_framesUntilDelaySearch;

    const std::vector<float> reference = referenceBlock(n, m_delaySamples);
    if (rms(reference) < kSilentReferenceRMS)
        return unchanged;

    // Taking the larger of this block's correlation and the last search's lets a block that
    // matches weakly on its own still be cancelled while the recent search found a strong match.
    const float corr = std::max(m_lastCorrelation, std::fabs(normalizedCorrelation(nearEnd, reference)));
    if (corr < kMinimumCorrelation)
        return unchanged;

    const float gain = directGain(nearEnd, reference);
    return suppressResidualEcho(cancelDirectEcho(nearEnd, reference, gain), nearRMS, corr);
}

std::vector<float> AcousticEchoCanceller::normalizedFrame(std::span<const float> frame, std::size_t count)
{
    std::vector<float> out(count, 0.0f);
    std::copy_n(frame.begin(), std::min(frame.size(), count), out.begin());
    return out;
}

void AcousticEchoCanceller::appendReference(std::span<const float> frame)
{
    m_referenceHistory.insert(m_referenceHistory.end(), frame.begin(), frame.end());
    // A nonsensical (negative) rate keeps no history rather than an unbounded one.
    const auto keep = std::size_t(std::max(0, m_maxReferenceSamples));
    // Trimming waits until the history exceeds the kept length by half a second, then cuts back to
    // exactly that length, so the front erase happens in batches. At 48 kHz it trims past 120000
    // samples, back to 96000.
    if (m_referenceHistory.size() > keep + std::size_t(std::max(0, m_sampleRate / 2))) {
        const auto excess = m_referenceHistory.size() - keep;
        m_referenceHistory.erase(m_referenceHistory.begin(), m_referenceHistory.begin() + std::ptrdiff_t(excess));
    }
}

void AcousticEchoCanceller::searchDelay(std::span<const float> nearEnd)
{
    const auto n = std::ptrdiff_t(nearEnd.size());
    const auto historySize = std::ptrdiff_t(m_referenceHistory.size());
    // The window is the block's last 0.2 s, or the whole block if shorter. One under 40 ms skips
    // the search, and the last correlation just decays by 0.8.
    const std::ptrdiff_t window = std::min<std::ptrdiff_t>(m_sampleRate / 5, n);

    if (window < m_sampleRate / 25) {
        m_lastCorrelation *= kCorrelationDecay;
    } else {
        const float *nearWindow = nearEnd.data() + (n - window);
        float bestCorrelation = 0;
        int bestDelay = m_delaySamples;
        for (int d = 0; d <= m_maxDelaySamples; d += m_searchStepSamples) {
            // The window for delay d ends d samples before the newest history, so d = 0 lines up
            // with the far end appended in this call.
            const std::ptrdiff_t start = historySize - d - window;
            if (start < 0)
                continue; // too early in the history: correlation 0, never the best
            const float *ref = m_referenceHistory.data() + start;
            float dotSum = 0, nearEnergy = 0, refEnergy = 0;
            // Only every fourth sample is summed, to cut the cost. The absolute value below lets
            // an inverted echo count as well.
            for (std::ptrdiff_t i = 0; i < window; i += std::ptrdiff_t(kSearchDecimation)) {
                dotSum += nearWindow[i] * ref[i];
                nearEnergy += nearWindow[i] * nearWindow[i];
                refEnergy += ref[i] * ref[i];
            }
            const float norm = std::sqrt(refEnergy * nearEnergy);
            const float correlation = norm > kTiny ? std::fabs(dotSum / norm) : 0.0f;
            if (correlation > bestCorrelation) {
                bestCorrelation = correlation;
                bestDelay = d;
            }
        }

        // With the current delay at 960 and a best of 1440 at 48 kHz, the 480-sample gap is within
        // 4800, so the new delay is 0.25·1440 + 0.75·960 = 1080.
        if (bestCorrelation >= kAcceptedSearchCorrelation) {
            // Nearby estimates are smoothed; a far jump is a new echo path.
            if (std::abs(bestDelay - m_delaySamples) <= m_sampleRate / 10)
                m_delaySamples = int(0.25f * float(bestDelay) + 0.75f * float(m_delaySamples));
            else
                m_delaySamples = bestDelay;
            m_lastCorrelation = bestCorrelation;
        } else {
            m_lastCorrelation *= kCorrelationDecay;
        }
    }
    // The countdown is reset even when the window was too short to search.
    m_framesUntilDelaySearch = kBlocksBetweenSearches;
}

std::vector<float> AcousticEchoCanceller::referenceBlock(std::size_t count, int delay) const
{
    std::vector<float> block(count, 0.0f);
    const auto n = std::ptrdiff_t(count);
    // The block ends `delay` samples before the newest history sample, and positions before the
    // history's start stay zero.
    const std::ptrdiff_t end = std::ptrdiff_t(m_referenceHistory.size()) - std::max(delay, 0);
    if (end <= 0)
        return block;
    for (std::ptrdiff_t k = 0; k < n; ++k) {
        const std::ptrdiff_t pos = end - n + k;
        if (pos >= 0)
            block[std::size_t(k)] = m_referenceHistory[std::size_t(pos)];
    }
    return block;
}

float AcousticEchoCanceller::normalizedCorrelation(std::span<const float> a, std::span<const float> b)
{
    if (a.size() != b.size() || a.empty())
        return 0;
    const float norm = std::sqrt(dot(a, a) * dot(b, b));
    if (!(norm > kTiny))
        return 0;
    return dot(a, b) / norm;
}

float AcousticEchoCanceller::directGain(std::span<const float> nearEnd, std::span<const float> reference)
{
    // This is Σ near·ref / Σ ref², with kTiny guarding against a zero denominator.
    const float gain = dot(nearEnd, reference) / std::max(dot(reference, reference), kTiny);
    return std::clamp(gain, -kMaxGain, kMaxGain);
}

std::vector<float> AcousticEchoCanceller::cancelDirectEcho(std::span<const float> nearEnd,
                                                           std::span<const float> reference, float directGain)
{
    std::vector<float> out(nearEnd.size());
    for (std::size_t i = 0; i < nearEnd.size(); ++i)
        out[i] = std::clamp(nearEnd[i] - directGain * reference[i], -kMaxSample, kMaxSample);
    return out;
}

std::vector<float> AcousticEchoCanceller::suppressResidualEcho(std::vector<float> residual, float originalRMS,
                                                               float correlation)
{
    // The residual-to-original RMS ratio chooses the tier. For example, a correlation of 0.8 with
    // a ratio of 0.5 scales the residual by 0.25, and anything outside all three tiers is returned
    // as is. Samples under the noise floor become exact zeros.
    const float ratio = rms(residual) / std::max(originalRMS, kTiny);
    float factor;
    if (correlation >= 0.7f && ratio <= 0.65f)
        factor = 0.25f;
    else if (correlation >= 0.5f && ratio <= 0.78f)
        factor = 0.45f;
    else if (correlation >= 0.35f && ratio <= 0.88f)
        factor = 0.7f;
    else
        return residual;
    for (float &x : residual)
        x = std::fabs(x) < kNoiseFloor ? 0.0f : factor * x;
    return residual;
}

} // namespace cobblewick
