/*
 * Builds APIError values through one private constructor per failure kind, and turns each into
 * user-facing text that the constructor caches as UTF-8 for what().
 */
#include "api/APIError.h"

namespace cobblewick {

APIError::APIError(Kind kind, qint64 statusCode, QString message, bool mayHaveArrived, bool timedOut)
    : m_kind(kind)
    , m_mayHaveArrived(mayHaveArrived)
    , m_timedOut(timedOut)
    , m_statusCode(statusCode)
    , m_message(std::move(message))
{
    // Run last, once every field is set, because errorDescription reads them; what() returns this
    // buffer's data.
    m_what = errorDescription().toUtf8();
}

APIError APIError::http(qint64 statusCode, const QString &message)
{
    return APIError(Kind::http, statusCode, message);
}

APIError APIError::decoding(const QString &message)
{
    return APIError(Kind::decoding, 0, message);
}

APIError APIError::network(const QString &message)
{
    return APIError(Kind::network, 0, message);
}

APIError APIError::timedOut(const QString &message)
{
    // Kind stays network; only the flags mark a timeout that may have arrived.
    return APIError(Kind::network, 0, message, true, true);
}

APIError APIError::notSent(const QString &message)
{
    // Passes false explicitly; every other factory takes the default true.
    return APIError(Kind::network, 0, message, false);
}

QString APIError::errorDescription() const
{
    switch (m_kind) {
    case Kind::http:
        // Status 404 with message "Not found" gives "Server error 404: Not found".
        return QStringLiteral("Server error ") + QString::number(m_statusCode) + QStringLiteral(": ") + m_message;
    case Kind::decoding:
        return QStringLiteral("Could not read server response: ") + m_message;
    case Kind::network:
        // Network breaks out so the return below also covers any value outside the enum.
        break;
    }
    return QStringLiteral("Network error: ") + m_message;
}

} // namespace cobblewick
