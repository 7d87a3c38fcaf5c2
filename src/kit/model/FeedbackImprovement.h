/*
 * Declares a session improvement record for the JSON coder. The four texts are required;
 * timestampMs is optional.
 */
#pragma once

#include "model/JsonCoding.h"

#include <QString>

namespace cobblewick {

// An opportunity to improve in a session.
struct FeedbackImprovement {
    QString competency;
    QString observation;
    QString whyItMatters;
    QString suggestedAlternative;
    std::optional<qint64> timestampMs;

    // Compares all five members, timestampMs included, while id() uses only competency and
    // observation.
    friend bool operator==(const FeedbackImprovement &, const FeedbackImprovement &) = default;

    // Competency immediately followed by observation.
    QString id() const { return competency + observation; }

    // whyItMatters and suggestedAlternative travel as why_it_matters and suggested_alternative.
    static constexpr auto jsonFields()
    {
        using R = FeedbackImprovement;
        return std::tuple(json::field("competency", &R::competency),
                          json::field("observation", &R::observation),
                          json::field("whyItMatters", &R::whyItMatters),
                          json::field("suggestedAlternative", &R::suggestedAlternative),
                          json::field("timestampMs", &R::timestampMs));
    }
};

} // namespace cobblewick
