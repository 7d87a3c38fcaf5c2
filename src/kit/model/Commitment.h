/*
 * Declares an action item for the JSON coder. Id, description, ownerType and status are required;
 * dueDate and the client and meeting links may be missing or null.
 */
#pragma once

#include "model/JsonCoding.h"

#include <QString>

namespace cobblewick {

// An action item.
struct Commitment {
    QString id;
    QString description;
    // Read from owner_type; any string is accepted.
    QString ownerType;
    std::optional<QString> dueDate;
    QString status;
    std::optional<QString> clientId;
    std::optional<QString> meetingId;

    static constexpr auto jsonFields()
    {
        using R = Commitment;
        return std::tuple(json::field("id", &R::id), json::field("description", &R::description),
                          json::field("ownerType", &R::ownerType), json::field("dueDate", &R::dueDate),
                          json::field("status", &R::status), json::field("clientId", &R::clientId),
                          json::field("meetingId", &R::meetingId));
    }
};

} // namespace cobblewick
