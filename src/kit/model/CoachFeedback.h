#pragma once

#include "model/FeedbackImprovement.h"
#include "model/FeedbackStrength.h"
#include "model/JsonCoding.h"
#include "model/SessionMetrics.h"

#include <QString>

namespace cobblewick {

// The backend's private feedback to the coach on one meeting. The *Json fields
// are structured JSON on the wire, not texts holding JSON.
struct CoachFeedback {
    QList<FeedbackStrength> strengthsJson;
    QList<FeedbackImprovement> improvementsJson;
    SessionMetrics metricsJson;
    std::optional<QString> practiceGoal;

    friend bool operator==(const CoachFeedback &, const CoachFeedback &) = default;

    static constexpr auto jsonFields()
    {
        using R = CoachFeedback;
        return std::tuple(json::field("strengthsJson", &R::strengthsJson),
                          json::field("improvementsJson", &R::improvementsJson),
                          json::field("metricsJson", &R::metricsJson),
                          json::field("practiceGoal", &R::practiceGoal));
    }
};

} // namespace cobblewick
