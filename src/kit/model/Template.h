#pragma once

#include "model/JsonCoding.h"

#include <QString>

namespace cobblewick {

// A note template the coach can choose for a meeting.
struct Template {
    QString id;
    QString name;
    std::optional<QString> description;
    std::optional<QString> category;

    static constexpr auto jsonFields()
    {
        using R = Template;
        return std::tuple(json::field("id", &R::id), json::field("name", &R::name),
                          json::field("description", &R::description), json::field("category", &R::category));
    }
};

} // namespace cobblewick
