#pragma once

#include <cstdint>
#include <span>

namespace cobblewick {

// How much of 16 kHz PCM sounds like held musical notes rather than speech: the share of
// its audible 10 ms frames that lie in runs of at least 0.2 s during which the strongest
// frequency stays in one place. Voices glide and change vowel several times a second;
// instruments, ring tones and hold music hold their pitch. 0 to 1.
double steadyToneShare(std::span<const std::int16_t> pcm);

} // namespace cobblewick
