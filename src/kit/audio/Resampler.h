#pragma once

#include <QByteArray>

#include <cstdint>
#include <span>
#include <vector>

namespace cobblewick {

// Brings captured float audio to 16 kHz by linear interpolation. Stateless and lock-free,
// so audio threads call it directly; each block stands alone.
namespace Resampler {
std::vector<float> to16k(std::span<const float> samples, double sampleRate);
}

// 16 kHz mono signed 16-bit little-endian PCM: clamp to [-1, 1], scale by 32767,
// truncate toward zero; NaN maps to 32767.
QByteArray pcm16LE(std::span<const float> samples);

// The reverse rule: a PCM sample back to a float.
inline float floatFromPcm16(std::int16_t value) { return float(value) / 32767.0f; }

} // namespace cobblewick
