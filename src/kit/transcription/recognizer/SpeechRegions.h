#pragma once

#include <QList>

#include <cstdint>
#include <span>

namespace cobblewick {

// A half-open range of sample indices.
struct SampleRange {
    qsizetype begin = 0;
    qsizetype end = 0;
    friend bool operator==(const SampleRange &, const SampleRange &) = default;
};

// Voice-activity chunking: the speech regions of 16 kHz PCM, split where a pause is long
// enough to end a phrase, each padded with a little context for the decoder. Decided by
// 10 ms frame energies against a threshold between the array's own noise floor and speech
// level, so it follows the level of the microphone or of the speakers (a quiet client
// without any gain stage included) without calibration.
QList<SampleRange> speechRegions(std::span<const std::int16_t> pcm);

} // namespace cobblewick
