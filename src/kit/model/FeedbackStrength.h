/*
 * Declares a session strength record for the JSON coder. The three texts are required; timestampMs
 * may be missing or null.
 */
#pragma once

#include "model/JsonCoding.h"

#include <QString>

namespace cobblewick {

// Something that went well in a session.
struct FeedbackStrength {
    QString competency;
    QString observation;
    QString evidence;
    std::optional<qint64> timestampMs;

    // Compares all four members, including evidence and timestampMs, which id() ignores.
    friend bool operator==(const FeedbackStrength &, const FeedbackStrength &) = default;

    // Competency immediately followed by observation.
    QString id() const { return competency + observation; }

    static constexpr auto jsonFields()
    {
        using R = FeedbackStrength;
        return std::tuple(json::field("competency", &R::competency),
                          json::field("observation", &R::observation), json::field("evidence", &R::evidence),
                          json::field("timestampMs", &R::timestampMs));
    }
};

} // namespace cobblewick
