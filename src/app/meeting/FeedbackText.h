#pragma once

#include "model/FeedbackImprovement.h"

#include <QString>

namespace cobblewick {

// The two texts the coach feedback panel computes itself.
class FeedbackText {
public:
    // A fraction as a whole percentage, halves away from zero, unclamped ("38%", "150%",
    // "-25%"); "—" for a fraction that is not finite or whose percentage does not fit in
    // 64 bits.
    static QString percent(double fraction);
    // Why it matters, then "Try: " and the alternative, each kept only when not blank,
    // joined by a blank line.
    static QString detail(const FeedbackImprovement &improvement);

    FeedbackText() = delete;
};

} // namespace cobblewick
