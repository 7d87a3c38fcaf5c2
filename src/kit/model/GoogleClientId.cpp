/*
 * Converts between Google client identifiers and their reversed redirect schemes.
 */
#include "model/GoogleClientId.h"

namespace cobblewick {

std::optional<QString> GoogleClientId::fromRedirectScheme(const QString &scheme)
{
    if (!scheme.startsWith(schemePrefix, Qt::CaseSensitive))
        return std::nullopt;
    // For example, "com.googleusercontent.apps.abc" becomes "abc.apps.googleusercontent.com".
    return scheme.mid(schemePrefix.size()) + suffix;
}

std::optional<QString> GoogleClientId::redirectScheme(const QString &clientId)
{
    if (!clientId.endsWith(suffix, Qt::CaseSensitive))
        return std::nullopt;
    return schemePrefix + clientId.chopped(suffix.size());
}

} // namespace cobblewick
