/*
 * Declares a calendar event record for the JSON coder. Only id is required; every other member may
 * be missing or null.
 */
#pragma once

#include "model/JsonCoding.h"

#include <QString>

namespace cobblewick {

// One event of the coach's calendar, with the client it is linked to.
struct CalendarEvent {
    QString id;
    std::optional<QString> title;
    std::optional<QString> location;
    // Start and end times are kept as the strings sent; nothing here parses them as dates.
    std::optional<QString> startsAt;
    std::optional<QString> endsAt;
    std::optional<QString> meetingUrl;
    // Read from the key linked_client_id.
    std::optional<QString> linkedClientId;

    static constexpr auto jsonFields()
    {
        using R = CalendarEvent;
        return std::tuple(json::field("id", &R::id), json::field("title", &R::title),
                          json::field("location", &R::location), json::field("startsAt", &R::startsAt),
                          json::field("endsAt", &R::endsAt), json::field("meetingUrl", &R::meetingUrl),
                          json::field("linkedClientId", &R::linkedClientId));
    }
};

} // namespace cobblewick
