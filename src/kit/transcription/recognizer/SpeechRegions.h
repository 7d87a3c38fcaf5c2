#pragma once

#include <QList>

#include <cstdint>
#include <span>

namespace cobblewick {

// A phrase's half-open range of sample indices, context included, and where its own sound
// ends within it (before the quiet context after it).
struct SpeechRegion {
    qsizetype begin = 0;
    qsizetype end = 0;
    qsizetype soundEnd = 0;
    qsizetype soundBegin = 0; // where its own sound begins, after the quiet context before it
    friend bool operator==(const SpeechRegion &, const SpeechRegion &) = default;
};

// Voice-activity chunking: the speech regions of 16 kHz PCM, split where a pause is long
// enough to end a phrase, each padded with a little context for the decoder. Decided by
// 10 ms frame energies against a threshold between the array's own noise floor and speech
// level, so it follows the level of the microphone or of the speakers (a quiet client
// without any gain stage included) without calibration.
QList<SpeechRegion> speechRegions(std::span<const std::int16_t> pcm);

// Whether speech right after the first `total` samples would still join `region`: its last
// sound is no further back than a pause that ends a phrase.
bool mayGrow(const SpeechRegion &region, qsizetype total);

} // namespace cobblewick
