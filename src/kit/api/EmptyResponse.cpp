#include "api/EmptyResponse.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace cobblewick {

std::optional<QString> EmptyResponse::jsonError(const QByteArray &body)
{
    // Qt's parser takes only objects and arrays at the top; wrapping the body in an array
    // admits any value, and exactly one element means exactly one value (so "1,2" fails).
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson('[' + body + ']', &error);
    if (error.error != QJsonParseError::NoError)
        return error.errorString();
    if (doc.array().size() != 1)
        return QStringLiteral("expected one JSON value");
    return std::nullopt;
}

} // namespace cobblewick
