/*
 * Builds an error answer: the given status, with the message as compact JSON under error.message.
 */
#include "StandinResponse.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace cobblewick {

StandinResponse StandinResponse::error(int status, const QString &message)
{
    const QJsonObject body{{QLatin1String("error"), QJsonObject{{QLatin1String("message"), message}}}};
    return {status, QJsonDocument(body).toJson(QJsonDocument::Compact)};
}

} // namespace cobblewick
