#pragma once

#include <span>

namespace cobblewick {

// Root mean square in single precision; 0 for an empty block.
float rms(std::span<const float> samples);

} // namespace cobblewick
