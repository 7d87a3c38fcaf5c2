/*
 * Declares a calendar connection record for the JSON coder. Id and provider are required;
 * syncStatus may be missing or null.
 */
#pragma once

#include "model/JsonCoding.h"

#include <QLatin1String>
#include <QString>

namespace cobblewick {

// One calendar connection of the user with its synchronisation state.
struct CalendarConnection {
    QString id;
    QString provider;
    std::optional<QString> syncStatus;

    // The decoder does not check values against these reference strings, so any other provider or
    // status string is kept as sent.
    static constexpr QLatin1String providerGoogle{"google"};
    static constexpr QLatin1String syncStatusNeedsReconnect{"needs_reconnect"};
    static constexpr QLatin1String syncStatusError{"error"};

    static constexpr auto jsonFields()
    {
        using R = CalendarConnection;
        return std::tuple(json::field("id", &R::id), json::field("provider", &R::provider),
                          json::field("syncStatus", &R::syncStatus));
    }
};

} // namespace cobblewick
