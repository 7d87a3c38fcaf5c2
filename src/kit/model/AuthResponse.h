#pragma once

#include "model/JsonCoding.h"
#include "model/User.h"

#include <QString>

namespace cobblewick {

// The backend's answer to every sign-in: its bearer token and the account.
struct AuthResponse {
    QString token;
    User user;

    static constexpr auto jsonFields()
    {
        using R = AuthResponse;
        return std::tuple(json::field("token", &R::token), json::field("user", &R::user));
    }
};

} // namespace cobblewick
