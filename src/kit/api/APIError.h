#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace cobblewick {

// The error of every backend call apart from cancellation and an unwritable request body.
class APIError : public std::exception {
public:
    enum class Kind { http, decoding, network };

    static APIError http(qint64 statusCode, const QString &message);
    static APIError decoding(const QString &message);
    static APIError network(const QString &message);
    // A network failure of a request the backend took and gave no sign of progress on
    // within the client's time-out: it may have arrived, and others wait as long.
    static APIError timedOut(const QString &message);
    // A network failure of a request that never left this computer: the connection was
    // refused, the host or proxy was not found, or the request was refused before sending.
    static APIError notSent(const QString &message);

    Kind kind() const noexcept { return m_kind; }
    // The HTTP status for Kind::http, 0 otherwise.
    qint64 statusCode() const noexcept { return m_statusCode; }
    // The payload: the server's message, the reader's description or the transfer's.
    const QString &message() const noexcept { return m_message; }
    bool isHttpStatus(qint64 status) const noexcept { return m_kind == Kind::http && m_statusCode == status; }
    // False when the request certainly did not reach the backend: it can have done nothing.
    bool mayHaveArrived() const noexcept { return m_mayHaveArrived; }
    bool isTimeout() const noexcept { return m_timedOut; }

    // The user-facing text.
    QString errorDescription() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    APIError(Kind kind, qint64 statusCode, QString message, bool mayHaveArrived = true, bool timedOut = false);

    Kind m_kind;
    bool m_mayHaveArrived;
    bool m_timedOut;
    qint64 m_statusCode;
    QString m_message;
    QByteArray m_what;
};

} // namespace cobblewick
