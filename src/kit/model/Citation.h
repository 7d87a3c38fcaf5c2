#pragma once

#include "model/JsonCoding.h"

#include <QString>

namespace cobblewick {

// One source an ask answer cites.
struct Citation {
    QString sourceType;
    QString sourceId;
    QString snippet;
    std::optional<QString> meetingId;
    std::optional<qint64> timestampMs;

    // Source type, source id and the first 8 user-perceived characters of the snippet.
    QString id() const;

    static constexpr auto jsonFields()
    {
        using R = Citation;
        return std::tuple(json::field("sourceType", &R::sourceType), json::field("sourceId", &R::sourceId),
                          json::field("snippet", &R::snippet), json::field("meetingId", &R::meetingId),
                          json::field("timestampMs", &R::timestampMs));
    }
};

} // namespace cobblewick
