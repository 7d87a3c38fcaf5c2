/*
 * Holds the talk metrics the backend computed for one session, as plain values that compare
 * memberwise and are read from and written to JSON under keys named like the members.
 */
#pragma once

#include "model/JsonCoding.h"

#include <QString>

namespace cobblewick {

// Talk metrics the backend computed from a session's transcript.
struct SessionMetrics {
    // Both ratios are kept as sent; nothing here checks their range or that they add up to one.
    double coachTalkRatio = 0;
    double clientTalkRatio = 0;
    qint64 openQuestionsCount = 0;
    qint64 closedQuestionsCount = 0;
    qint64 possibleInterruptionsCount = 0;
    qint64 coachWords = 0;
    qint64 clientWords = 0;
    qint64 durationMs = 0;

    // Compares every member exactly, the doubles included, so ratios that differ only by rounding
    // make two metrics unequal.
    friend bool operator==(const SessionMetrics &, const SessionMetrics &) = default;

    static constexpr auto jsonFields()
    {
        using R = SessionMetrics;
        return std::tuple(json::field("coachTalkRatio", &R::coachTalkRatio),
                          json::field("clientTalkRatio", &R::clientTalkRatio),
                          json::field("openQuestionsCount", &R::openQuestionsCount),
                          json::field("closedQuestionsCount", &R::closedQuestionsCount),
                          json::field("possibleInterruptionsCount", &R::possibleInterruptionsCount),
                          json::field("coachWords", &R::coachWords),
                          json::field("clientWords", &R::clientWords),
                          json::field("durationMs", &R::durationMs));
    }
};

} // namespace cobblewick
