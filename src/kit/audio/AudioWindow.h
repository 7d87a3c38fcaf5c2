#pragma once

#include <QtGlobal>

#include <vector>

namespace cobblewick {

// 16 kHz mono samples of one speaker, oldest first, with the time of the first sample in
// milliseconds on that side's capture clock.
struct AudioWindow {
    std::vector<float> samples;
    qint64 startMs = 0;
};

} // namespace cobblewick
