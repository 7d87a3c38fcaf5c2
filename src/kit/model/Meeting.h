/*
 * A flat record for one meeting as the backend sends it: id is always present and every other
 * member may be absent. jsonFields pairs each JSON key with the member of the same name, and
 * statusScheduled is the value status holds for a planned meeting.
 */
#pragma once

#include "model/JsonCoding.h"

#include <QLatin1String>
#include <QString>

namespace cobblewick {

// One coaching session.
struct Meeting {
    QString id;
    std::optional<QString> title;
    std::optional<QString> clientId;
    std::optional<QString> status;
    std::optional<QString> captureMode;
    std::optional<QString> startsAt;
    std::optional<QString> templateId;
    std::optional<QString> createdAt;

    // A meeting planned and not yet recorded.
    static constexpr QLatin1String statusScheduled{"scheduled"};

    static constexpr auto jsonFields()
    {
        using R = Meeting;
        return std::tuple(json::field("id", &R::id), json::field("title", &R::title),
                          json::field("clientId", &R::clientId), json::field("status", &R::status),
                          json::field("captureMode", &R::captureMode), json::field("startsAt", &R::startsAt),
                          json::field("templateId", &R::templateId), json::field("createdAt", &R::createdAt));
    }
};

} // namespace cobblewick
