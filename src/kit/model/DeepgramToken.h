#pragma once

#include "model/JsonCoding.h"

#include <QString>

namespace cobblewick {

// A short-lived speech-service credential issued by the backend.
struct DeepgramToken {
    QString token;
    qint64 expiresIn = 0;
    std::optional<QString> model;

    static constexpr auto jsonFields()
    {
        using R = DeepgramToken;
        return std::tuple(json::field("token", &R::token), json::field("expiresIn", &R::expiresIn),
                          json::field("model", &R::model));
    }
};

} // namespace cobblewick
