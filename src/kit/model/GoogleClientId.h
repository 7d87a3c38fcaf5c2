#pragma once

#include <QLatin1String>
#include <QString>

#include <optional>

namespace cobblewick {

// Google's installed-application client identifiers: "<id>.apps.googleusercontent.com",
// whose redirect scheme is the reversed form "com.googleusercontent.apps.<id>".
// Comparisons are exact and case-sensitive.
struct GoogleClientId {
    static constexpr QLatin1String suffix{".apps.googleusercontent.com"};
    static constexpr QLatin1String schemePrefix{"com.googleusercontent.apps."};

    // The client identifier a redirect scheme stands for, when the scheme begins with the prefix.
    static std::optional<QString> fromRedirectScheme(const QString &scheme);
    // The redirect scheme of a client identifier, when the identifier ends with the suffix.
    static std::optional<QString> redirectScheme(const QString &clientId);
};

} // namespace cobblewick
