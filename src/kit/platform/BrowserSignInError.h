#pragma once

#include <QString>

#include <exception>

namespace cobblewick {

// A browser sign-in that could not run at all (no browser, the redirect scheme could not be
// registered). The user's own cancellation is `Cancelled`, never this.
class BrowserSignInError : public std::exception {
public:
    explicit BrowserSignInError(QString message)
        : m_message(std::move(message)), m_what(m_message.toUtf8()) {}

    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};

} // namespace cobblewick
