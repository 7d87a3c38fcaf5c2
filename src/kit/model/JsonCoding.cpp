#include "model/JsonCoding.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace cobblewick {

namespace {

// Leading and trailing underscores stay as they are in both directions.
struct UnderscoreSplit {
    QStringView leading;
    QStringView core;
    QStringView trailing;
};

UnderscoreSplit splitUnderscores(QStringView text)
{
    qsizetype begin = 0;
    while (begin < text.size() && text[begin] == u'_')
        ++begin;
    qsizetype end = text.size();
    while (end > begin && text[end - 1] == u'_')
        --end;
    return {text.first(begin), text.sliced(begin, end - begin), text.sliced(end)};
}

const char *typeName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return "null";
    case QJsonValue::Bool:
        return "boolean";
    case QJsonValue::Double:
        return "number";
    case QJsonValue::String:
        return "string";
    case QJsonValue::Array:
        return "array";
    case QJsonValue::Object:
        return "object";
    case QJsonValue::Undefined:
        break;
    }
    return "nothing";
}

QString where(const json::Path &path)
{
    const QString text = path.text();
    return text.isEmpty() ? QStringLiteral("top level") : text;
}

} // namespace

QString snakeCaseKey(QStringView fieldName)
{
    const UnderscoreSplit parts = splitUnderscores(fieldName);
    const QStringView core = parts.core;
    QString words;
    words.reserve(core.size() + 8);
    for (qsizetype i = 0; i < core.size(); ++i) {
        const QChar c = core[i];
        // A capital starts a word unless it continues a run of capitals; the last
        // capital of a run starts the next word when a lowercase letter follows it.
        if (i > 0 && c.isUpper()) {
            const bool afterCapital = core[i - 1].isUpper();
            const bool beforeLower = i + 1 < core.size() && core[i + 1].isLower();
            if (!afterCapital || beforeLower)
                words.append(u'_');
        }
        words.append(c);
    }
    return parts.leading.toString() + words.toLower() + parts.trailing.toString();
}

QString camelCaseName(QStringView key)
{
    const UnderscoreSplit parts = splitUnderscores(key);
    if (!parts.core.contains(u'_'))
        return key.toString();
    QString name = parts.leading.toString();
    bool first = true;
    for (QStringView piece : parts.core.split(u'_', Qt::SkipEmptyParts)) {
        if (first) {
            name += piece.toString().toLower();
            first = false;
        } else {
            const qsizetype head = piece.front().isHighSurrogate() && piece.size() > 1 ? 2 : 1;
            name += piece.first(head).toString().toUpper() + piece.sliced(head).toString().toLower();
        }
    }
    return name + parts.trailing.toString();
}

QJsonValue parseJson(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error == QJsonParseError::NoError) {
        if (document.isObject())
            return document.object();
        return document.array();
    }
    // The document reader takes only objects and arrays; a lone scalar is still JSON.
    // Wrapping cannot make invalid text valid unless it parses as exactly one element.
    QJsonParseError wrappedError;
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + body + "]", &wrappedError);
    if (wrappedError.error == QJsonParseError::NoError && wrapped.array().size() == 1)
        return wrapped.array().at(0);
    if (body.trimmed().isEmpty())
        throw DecodingError(QStringLiteral("empty body where JSON was expected"));
    throw DecodingError(QStringLiteral("invalid JSON at offset %1: %2").arg(error.offset).arg(error.errorString()));
}

namespace json {

QString Path::text() const
{
    QString out;
    if (parent)
        out = parent->text();
    if (index >= 0) {
        out += u'[' + QString::number(index) + u']';
    } else if (!key.isEmpty()) {
        if (!out.isEmpty())
            out += u'.';
        out += key;
    }
    return out;
}

void throwWrongType(const char *expected, const QJsonValue &found, const Path &path)
{
    QString detail = QLatin1String(typeName(found));
    if (found.isDouble())
        detail += u' ' + QString::number(found.toDouble(), 'g', 17);
    throw DecodingError(
        QStringLiteral("expected %1 at %2, found %3").arg(QLatin1String(expected), where(path), detail));
}

void throwMissing(QLatin1String key, const Path &object)
{
    throw DecodingError(QStringLiteral("missing required key \"%1\" at %2").arg(key, where(object)));
}

void throwNull(QLatin1String key, const Path &object)
{
    throw DecodingError(QStringLiteral("null for required key \"%1\" at %2").arg(key, where(object)));
}

void throwNonFinite(double value, const Path &path)
{
    throw EncodingError(QStringLiteral("cannot write the non-finite number %1 as JSON at %2")
                            .arg(QString::number(value), where(path)));
}

QJsonValue Coder<double>::encode(double value, const Path &path)
{
    // Qt's writer would silently turn these into null.
    if (!std::isfinite(value))
        throwNonFinite(value, path);
    return value;
}

void matchConvertedKeys(const QJsonObject &object, std::span<const QByteArray> snakeKeys,
                        std::span<const QString> fieldNames, std::span<QJsonValue> values)
{
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QString key = it.key();
        bool canonical = false;
        for (const QByteArray &snake : snakeKeys)
            canonical = canonical || key == QLatin1String(snake);
        if (canonical)
            continue;
        const QString name = camelCaseName(key);
        for (std::size_t i = 0; i < fieldNames.size(); ++i) {
            if (name == fieldNames[i] && values[i].isUndefined())
                values[i] = it.value();
        }
    }
}

QByteArray compactJson(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace json

} // namespace cobblewick
