#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QString>

#include <exception>

namespace cobblewick {

// The token request failed on the network (no connection, host not found, secure
// connection failure, time-out), with the network stack's own description.
class GoogleAuthNetworkError : public std::exception {
public:
    GoogleAuthNetworkError(QNetworkReply::NetworkError code, QString description)
        : m_code(code), m_description(std::move(description)), m_what(m_description.toUtf8()) {}

    QNetworkReply::NetworkError code() const noexcept { return m_code; }
    const QString &errorDescription() const noexcept { return m_description; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QNetworkReply::NetworkError m_code;
    QString m_description;
    QByteArray m_what;
};

} // namespace cobblewick
