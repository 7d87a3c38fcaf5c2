#include "audio/StreamResampler.h"

#include <algorithm>
#include <cmath>

namespace cobblewick {

void StreamResampler::reset(double sampleRate)
{
    m_rate = sampleRate;
    m_tailLength = m_rate > 0 ? std::size_t(std::ceil(m_rate / 16000.0)) + 1 : 0;
    m_tail.reserve(m_tailLength);
    restart();
}

void StreamResampler::restart()
{
    m_inputs = 0;
    m_outputs = 0;
    m_tail.clear();
}

std::vector<float> StreamResampler::to16k(std::span<const float> block)
{
    const auto n = qint64(block.size());
    if (n == 0 || !(m_rate > 0))
        return {};
    if (std::abs(m_rate - 16000.0) < 1.0)
        return {block.begin(), block.end()};

    // Output k lies at input position k * rate / 16000, counted from the stream's first
    // sample; positions come from the counts, so no error builds up over hours. As with
    // to16k, n inputs give trunc(n * 16000 / rate) outputs in all.
    const qint64 first = m_inputs; // stream index of block[0]
    const qint64 end = first + n;
    const double rate = m_rate;
    const auto due = qint64(std::floor(double(end) * 16000.0 / rate));
    const float *in = block.data();
    const float *tail = m_tail.data();
    const auto tailSize = qint64(m_tail.size());
    // Samples before the block come from the tail (index relative to the block's start).
    const auto sample = [&](qint64 i) { return i >= 0 ? in[i] : tail[tailSize + i]; };

    std::vector<float> out(std::size_t(std::max<qint64>(due - m_outputs, 0)));
    float *o = out.data();
    qint64 k = m_outputs;
    for (; k < due; ++k) {
        const double p = double(k) * rate / 16000.0;
        const auto j = qint64(p);
        const auto f = float(p - double(j));
        // Below 16 kHz the last output may need the next block's first sample: it waits.
        if (j + 1 >= end && (j >= end || f > 0.0f))
            break;
        const float lo = sample(j - first);
        const float hi = j + 1 < end ? sample(j + 1 - first) : lo;
        *o++ = lo + (hi - lo) * f;
    }
    out.resize(std::size_t(o - out.data()));
    m_outputs = k;
    m_inputs = end;

    // Keep the newest samples of tail and block.
    const std::size_t fromBlock = std::min(block.size(), m_tailLength);
    const std::size_t fromTail = std::min(m_tail.size(), m_tailLength - fromBlock);
    m_tail.erase(m_tail.begin(), m_tail.end() - std::ptrdiff_t(fromTail));
    m_tail.insert(m_tail.end(), block.end() - std::ptrdiff_t(fromBlock), block.end());
    return out;
}

} // namespace cobblewick
