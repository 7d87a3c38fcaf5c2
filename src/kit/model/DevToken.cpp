/*
 * Builds a development sign-in token from a subject, e-mail and name, with email_verified always
 * true.
 */
#include "model/DevToken.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace cobblewick {

QString DevToken::make(const QString &sub, const QString &email, const QString &name)
{
    const QJsonObject payload{
        {QLatin1String("sub"), sub},
        {QLatin1String("email"), email},
        {QLatin1String("name"), name},
        {QLatin1String("email_verified"), true},
    };
    const QByteArray json = QJsonDocument(payload).toJson(QJsonDocument::Compact);
    // Compact JSON, then URL-safe base64 without trailing padding.
    return QString::fromLatin1(json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace cobblewick
