/*
 * Computes the root-mean-square level of a float sample block, summing squares in single
 * precision.
 */
#include "audio/AudioLevel.h"

#include <cmath>

namespace cobblewick {

float rms(std::span<const float> samples)
{
    if (samples.empty())
        return 0.0f;
    float sum = 0.0f;
    for (const float x : samples)
        sum += x * x;
    return std::sqrt(sum / float(samples.size()));
}

} // namespace cobblewick
