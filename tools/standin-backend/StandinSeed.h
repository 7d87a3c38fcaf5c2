#pragma once

#include <QDateTime>

namespace cobblewick {

struct StandinState;

// A small practice to start from: three clients, eight past sessions with their notes,
// transcripts and feedback, three calendar events in the coming days and two templates.
struct StandinSeed {
    StandinSeed() = delete;

    // Dates are counted from now.
    static void plant(StandinState &state, const QDateTime &now);
};

} // namespace cobblewick
