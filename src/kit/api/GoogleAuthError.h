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

    // detail: why, for the log (a status and Google's error code; never a token or a body).
    static GoogleAuthError tokenExchangeFailed(const QString &detail);
    static GoogleAuthError notConfigured();
    static GoogleAuthError cancelled();
    static GoogleAuthError noAuthorizationCode();

    Kind kind() const noexcept { return m_kind; }
    // The detail of tokenExchangeFailed, empty otherwise.
    const QString &message() const noexcept { return m_message; }

    // What the coach is told: a sentence, never what the server sent.
    QString errorDescription() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    GoogleAuthError(Kind kind, QString message);

    Kind m_kind;
    QString m_message;
    QByteArray m_what;
};

} // namespace cobblewick
