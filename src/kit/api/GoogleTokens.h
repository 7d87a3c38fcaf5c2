#pragma once

#include <QString>

#include <optional>

namespace cobblewick {

// What a Google sign-in yields. The id token signs in to the backend; the other three
// connect the calendar there. Held only for the call that uses them, never written out.
struct GoogleTokens {
    QString idToken;
    std::optional<QString> accessToken;
    std::optional<QString> refreshToken;
    // The access token's expiry, ISO-8601 in UTC to the second ("2026-01-02T03:04:05Z").
    std::optional<QString> expiresAt;

    bool operator==(const GoogleTokens &) const = default;
};

} // namespace cobblewick
