/*
 * Resamples float blocks to 16 kHz and packs float samples as signed 16-bit little-endian PCM.
 */
#include "audio/Resampler.h"

#include <algorithm>
#include <cmath>

namespace cobblewick {

std::vector<float> Resampler::to16k(std::span<const float> s, double rate)
{
    const size_t n = s.size();
    if (n == 0 || !(rate > 0))
        return {};
    // Rates within 1 Hz of 16 kHz are copied unchanged.
    if (std::abs(rate - 16000.0) < 1.0)
        return {s.begin(), s.end()};
    const double ratio = 16000.0 / rate;
    // For example, 480 samples at 48 kHz give 160 outputs, and output i reads input position 3i.
    const double count = std::trunc(ratio * double(n));
    if (count < 1)
        return {};
    const auto m = size_t(count);
    std::vector<float> out(m);
    for (size_t i = 0; i < m; ++i) {
        const double p = double(i) / ratio;
        const auto j = size_t(p);
        const size_t lo = std::min(j, n - 1);
        const size_t hi = std::min(j + 1, n - 1);
        const auto f = float(p - double(j));
        out[i] = s[lo] + (s[hi] - s[lo]) * f;
    }
    return out;
}

QByteArray pcm16LE(std::span<const float> samples)
{
    QByteArray out(qsizetype(samples.size() * 2), Qt::Uninitialized);
    auto *bytes = reinterpret_cast<unsigned char *>(out.data());
    for (float x : samples) {
        std::int16_t v;
        if (x >= 1.0f || std::isnan(x))
            v = 32767;
        else
            v = std::int16_t(std::max(x, -1.0f) * 32767.0f);
        const auto u = std::uint16_t(v);
        *bytes++ = u & 0xff;
        *bytes++ = u >> 8;
    }
    return out;
}

} // namespace cobblewick
