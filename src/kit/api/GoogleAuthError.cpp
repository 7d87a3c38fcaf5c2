/*
 * Builds the four sign-in errors through named factories, each storing its kind and, for
 * tokenExchangeFailed only, the log detail; what() returns the user-facing sentence.
 */
#include "api/GoogleAuthError.h"

namespace cobblewick {

GoogleAuthError::GoogleAuthError(Kind kind, QString message) : m_kind(kind), m_message(std::move(message))
{
    // The UTF-8 bytes are kept in a member, so what() returns a pointer that lasts as long as the
    // exception.
    m_what = errorDescription().toUtf8();
}

GoogleAuthError GoogleAuthError::tokenExchangeFailed(const QString &detail)
{
    return GoogleAuthError(Kind::tokenExchangeFailed, detail);
}

GoogleAuthError GoogleAuthError::notConfigured()
{
    return GoogleAuthError(Kind::notConfigured, {});
}

GoogleAuthError GoogleAuthError::cancelled()
{
    return GoogleAuthError(Kind::cancelled, {});
}

GoogleAuthError GoogleAuthError::noAuthorizationCode()
{
    return GoogleAuthError(Kind::noAuthorizationCode, {});
}

QString GoogleAuthError::errorDescription() const
{
    switch (m_kind) {
    case Kind::tokenExchangeFailed:
        return QStringLiteral("Google did not accept the sign-in. Try again.");
    case Kind::notConfigured:
        return QStringLiteral("Google client ID is not configured.");
    case Kind::cancelled:
        return QStringLiteral("Google sign-in was cancelled.");
    case Kind::noAuthorizationCode:
        // Breaks to the closing text, which also covers any value outside the four kinds.
        break;
    }
    return QStringLiteral("Google did not return an authorization code.");
}

} // namespace cobblewick
