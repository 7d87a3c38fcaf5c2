/*
 * Holds the signed-in account as the backend reports it: id and email are plain strings, while
 * name and timezone may be absent.
 */
#pragma once

#include "model/JsonCoding.h"

#include <QString>

namespace cobblewick {

// The signed-in account.
struct User {
    QString id;
    QString email;
    // Optional, so a reply without a name or timezone leaves them empty.
    std::optional<QString> fullName;
    std::optional<QString> timezone;

    static constexpr auto jsonFields()
    {
        using R = User;
        return std::tuple(json::field("id", &R::id), json::field("email", &R::email),
                          json::field("fullName", &R::fullName), json::field("timezone", &R::timezone));
    }
};

} // namespace cobblewick
