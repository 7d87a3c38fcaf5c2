#pragma once

#include <QString>

#include <cstdint>

namespace cobblewick {

// One caption result of the speech service: who spoke, where it was heard, and when.
struct DeepgramResult {
    QString speaker;      // "coach", "client" or "channel<k>"
    QString channel;      // "mic", "system" or "channel<k>"
    bool isFinal = false; // the service will not revise these words any more
    QString transcript;   // never empty
    std::int64_t startMs = 0;
    std::int64_t endMs = 0;
    double confidence = 0;

    friend bool operator==(const DeepgramResult &, const DeepgramResult &) = default;
};

} // namespace cobblewick
