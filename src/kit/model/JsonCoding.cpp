/*
 * Holds the non-template parts of the JSON coder. These cover name and key conversion, path text
 * for error messages, the integer reader, the cheap filter for non-canonical keys and compact text
 * writing. The header's record decoder calls the throw helpers and keyNamesField; decodeJson from
 * a QJsonValue goes through jsonText.
 */
#include "model/JsonCoding.h"

#include <QJsonDocument>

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
    // For "__a_b_" this gives "__", "a_b" and "_". An all-underscore text such as "___" is
    // entirely leading, with an empty core.
    return {text.first(begin), text.sliced(begin, end - begin), text.sliced(end)};
}

QString where(const json::Path &path)
{
    const QString text = path.text();
    return text.isEmpty() ? QStringLiteral("top level") : text;
}

} // namespace

// Trace of "myURLValue": U follows lowercase y, so it starts a word; R and L continue the run; V
// is last in its run and has lowercase a after it, so it starts a word. That gives "my_URL_Value",
// lowercased to "my_url_value".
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
    // Without an inner underscore the key is returned whole, case included. With underscores,
    // empty pieces are skipped, so "a__b" gives "aB".
    if (!parts.core.contains(u'_'))
        return key.toString();
    QString name = parts.leading.toString();
    bool first = true;
    for (QStringView piece : parts.core.split(u'_', Qt::SkipEmptyParts)) {
        if (first) {
            name += piece.toString().toLower();
            first = false;
        } else {
            // Uppercases the whole first code point, taking a surrogate pair as two UTF-16 units.
            const qsizetype head = piece.front().isHighSurrogate() && piece.size() > 1 ? 2 : 1;
            name += piece.first(head).toString().toUpper() + piece.sliced(head).toString().toLower();
        }
    }
    return name + parts.trailing.toString();
}

QJsonValue parseJson(const QByteArray &body)
{
    json::Reader reader(body);
    QJsonValue value = reader.readValue();
    reader.finish();
    return value;
}

namespace json {

// Builds from the root down. An index adds "[i]" with no dot; a key adds a dot only after earlier
// text. The root contributes nothing, which where() turns into "top level".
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

void throwWrongType(const char *expected, Reader &reader, const Path &path)
{
    const Reader::Kind kind = reader.peek();
    QString found = QLatin1String(Reader::kindName(kind));
    // The number is read only to quote it, using 17 significant digits so a double round-trips.
    if (kind == Reader::Kind::Number)
        found += u' ' + QString::number(reader.readNumber().real, 'g', 17);
    throw DecodingError(
        QStringLiteral("expected %1 at %2, found %3").arg(QLatin1String(expected), where(path), found));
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

qint64 Coder<qint64>::read(Reader &r, const Path &path)
{
    if (r.peek() != Reader::Kind::Number)
        throwWrongType("integer", r, path);
    const Reader::Number number = r.readNumber();
    if (number.isInteger)
        return number.integer;
    // A whole real within range counts as an integer (1.0, 1e3), as Qt's reader has it.
    constexpr double limit = 9223372036854775808.0; // 2^63
    // 2^63 is exact as a double, so -2^63 passes and 2^63 does not, matching qint64. For example,
    // 1e3 gives 1000, while 1.5 throws.
    if (number.real >= -limit && number.real < limit && std::trunc(number.real) == number.real)
        return qint64(number.real);
    throw DecodingError(QStringLiteral("expected integer at %1, found number %2")
                            .arg(where(path), QString::number(number.real, 'g', 17)));
}

bool keyNamesField(QByteArrayView key, const QByteArray &lowerName, const QString &fieldName)
{
    // Conversion only drops underscores and changes case, so an ASCII key whose
    // letters differ from the field name's cannot name it; most keys stop here.
    qsizetype n = 0;
    // With underscores dropped and case folded, an ASCII key must spell the name's letters
    // exactly. Survivors still need an exact camelCaseName match: for startMs, "startMs" and
    // "START_MS" pass, but "StartMs" fails.
    bool ascii = true;
    for (char c : key) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
        if (c == '_')
            continue;
        const char lower = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
        if (n >= lowerName.size() || lower != lowerName[n])
            return false;
        ++n;
    }
    if (ascii && n != lowerName.size())
        return false;
    return camelCaseName(QString::fromUtf8(key)) == fieldName;
}

QByteArray compactJson(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray jsonText(const QJsonValue &value)
{
    if (value.isObject())
        return compactJson(value.toObject());
    // A scalar is wrapped as one array element and the brackets are cut off, so 5 becomes "[5]"
    // and then "5".
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.sliced(1, array.size() - 2);
}

} // namespace json

} // namespace cobblewick
