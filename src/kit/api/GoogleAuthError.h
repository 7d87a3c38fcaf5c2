#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace cobblewick {

// The failures of a Google sign-in that have their own user-facing text. `cancelled` is
// the user closing the sign-in; callers drop it silently.
class GoogleAuthError : public std::exception {
public:
    enum class Kind { tokenExchangeFailed, notConfigured, cancelled, noAuthorizationCode };

    static GoogleAuthError tokenExchangeFailed(const QString &message);
    static GoogleAuthError notConfigured();
    static GoogleAuthError cancelled();
    static GoogleAuthError noAuthorizationCode();

    Kind kind() const noexcept { return m_kind; }
    // The payload of tokenExchangeFailed, empty otherwise.
    const QString &message() const noexcept { return m_message; }

    QString errorDescription() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    GoogleAuthError(Kind kind, QString message);

    Kind m_kind;
    QString m_message;
    QByteArray m_what;
};

} // namespace cobblewick
