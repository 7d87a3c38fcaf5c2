#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>

// JSON coding of backend records. A record declares its fields once:
//
//     static constexpr auto jsonFields()
//     {
//         return std::tuple(json::field("id", &Meeting::id),
//                           json::field("clientId", &Meeting::clientId));
//     }
//
// Names are the camelCase member names; each travels under its snake_case key.
// A std::optional member is optional (missing or null reads as absent, absent is
// left out when written); every other member is required. Supported member types:
// QString, qint64, double, bool, QList of a supported type, nested records, and
// std::optional<std::optional<T>> for a field that must tell "not sent" from null.

namespace cobblewick {

// The reader's description of why a reply does not decode,
// e.g. `missing required key "id" at meetings[3]`.
struct DecodingError : std::runtime_error {
    explicit DecodingError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// A value that cannot be written as JSON, e.g. a non-finite number.
struct EncodingError : std::runtime_error {
    explicit EncodingError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// Field name to wire key: "startMs" -> "start_ms", "myURLValue" -> "my_url_value".
QString snakeCaseKey(QStringView fieldName);
// Wire key to field name: "start_ms" -> "startMs"; a key without "_" is kept as it is.
QString camelCaseName(QStringView key);

// Parses any JSON text (object, array or scalar); throws DecodingError.
QJsonValue parseJson(const QByteArray &body);

namespace json {

template<class Record, class Member>
struct Field {
    const char *name;
    Member Record::*member;
    bool writeNullWhenAbsent;
};

template<class Record, class Member>
constexpr Field<Record, Member> field(const char *name, Member Record::*member)
{
    return {name, member, false};
}

// An optional field that is always written: JSON null when absent.
template<class Record, class Member>
constexpr Field<Record, std::optional<Member>> fieldWritingNull(const char *name,
                                                                 std::optional<Member> Record::*member)
{
    return {name, member, true};
}

template<class T>
concept Record = requires { T::jsonFields(); };

// Where a value sits in the document, for error texts; lives on the stack.
struct Path {
    const Path *parent = nullptr;
    QLatin1String key;
    qsizetype index = -1;

    QString text() const;
};

[[noreturn]] void throwWrongType(const char *expected, const QJsonValue &found, const Path &path);
[[noreturn]] void throwMissing(QLatin1String key, const Path &object);
[[noreturn]] void throwNull(QLatin1String key, const Path &object);
[[noreturn]] void throwNonFinite(double value, const Path &path);

// Fills values[i] from keys that only match field i after key conversion
// (camelCase keys, odd capitalisation); canonical snake_case keys win.
void matchConvertedKeys(const QJsonObject &object, std::span<const QByteArray> snakeKeys,
                        std::span<const QString> fieldNames, std::span<QJsonValue> values);

template<class T>
struct Coder;

template<>
struct Coder<QString> {
    static QString decode(const QJsonValue &v, const Path &path)
    {
        if (!v.isString())
            throwWrongType("string", v, path);
        return v.toString();
    }
    static QJsonValue encode(const QString &value, const Path &) { return value; }
};

template<>
struct Coder<qint64> {
    static qint64 decode(const QJsonValue &v, const Path &path)
    {
        if (!v.isDouble())
            throwWrongType("integer", v, path);
        // Whole numbers that fit in 64 bits are kept exact; anything else is no integer.
        const qint64 value = v.toInteger(0);
        if (value == 0 && v.toDouble() != 0.0)
            throwWrongType("integer", v, path);
        return value;
    }
    static QJsonValue encode(qint64 value, const Path &) { return value; }
};

template<>
struct Coder<double> {
    static double decode(const QJsonValue &v, const Path &path)
    {
        if (!v.isDouble())
            throwWrongType("number", v, path);
        return v.toDouble();
    }
    static QJsonValue encode(double value, const Path &path);
};

template<>
struct Coder<bool> {
    static bool decode(const QJsonValue &v, const Path &path)
    {
        if (!v.isBool())
            throwWrongType("boolean", v, path);
        return v.toBool();
    }
    static QJsonValue encode(bool value, const Path &) { return value; }
};

template<class T>
struct Coder<QList<T>> {
    static QList<T> decode(const QJsonValue &v, const Path &path)
    {
        if (!v.isArray())
            throwWrongType("array", v, path);
        const QJsonArray array = v.toArray();
        QList<T> out;
        out.reserve(array.size());
        for (qsizetype i = 0; i < array.size(); ++i)
            out.append(Coder<T>::decode(array.at(i), Path{&path, {}, i}));
        return out;
    }
    static QJsonValue encode(const QList<T> &list, const Path &path)
    {
        QJsonArray array;
        for (qsizetype i = 0; i < list.size(); ++i)
            array.append(Coder<T>::encode(list.at(i), Path{&path, {}, i}));
        return array;
    }
};

template<class T>
struct IsOptional : std::false_type {};
template<class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template<Record T>
struct RecordKeys {
    using Fields = decltype(T::jsonFields());
    static constexpr std::size_t count = std::tuple_size_v<Fields>;

    std::array<QByteArray, count> snake;     // wire keys, for lookups without conversion
    std::array<QString, count> snakeString;  // the same, shared into written objects
    std::array<QString, count> names;        // the camelCase field names

    static const RecordKeys &get()
    {
        static const RecordKeys keys;
        return keys;
    }

private:
    RecordKeys()
    {
        constexpr Fields fields = T::jsonFields();
        std::size_t i = 0;
        std::apply([&](const auto &...field) { ((names[i] = QString::fromLatin1(field.name), ++i), ...); },
                   fields);
        for (i = 0; i < count; ++i) {
            snakeString[i] = snakeCaseKey(names[i]);
            snake[i] = snakeString[i].toLatin1();
        }
    }
};

template<Record T>
struct Coder<T> {
    static constexpr std::size_t count = RecordKeys<T>::count;

    static T decode(const QJsonValue &v, const Path &path)
    {
        if (!v.isObject())
            throwWrongType("object", v, path);
        return decodeObject(v.toObject(), path);
    }

    static T decodeObject(const QJsonObject &object, const Path &path)
    {
        const RecordKeys<T> &keys = RecordKeys<T>::get();
        std::array<QJsonValue, count> values;
        qsizetype found = 0;
        for (std::size_t i = 0; i < count; ++i) {
            values[i] = object.value(QLatin1String(keys.snake[i]));
            found += values[i].isUndefined() ? 0 : 1;
        }
        // Other keys may still name a field in another spelling; only then look at them.
        if (found < object.size())
            matchConvertedKeys(object, keys.snake, keys.names, values);

        T out{};
        constexpr auto fields = T::jsonFields();
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (decodeField(std::get<I>(fields), values[I], QLatin1String(keys.snake[I]), out, path), ...);
        }(std::make_index_sequence<count>{});
        return out;
    }

    static QJsonValue encode(const T &value, const Path &path) { return encodeObject(value, path); }

    static QJsonObject encodeObject(const T &value, const Path &path)
    {
        const RecordKeys<T> &keys = RecordKeys<T>::get();
        QJsonObject object;
        constexpr auto fields = T::jsonFields();
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (encodeField(std::get<I>(fields), keys, I, value, object, path), ...);
        }(std::make_index_sequence<count>{});
        return object;
    }

private:
    template<class M>
    static void decodeField(const Field<T, M> &field, const QJsonValue &v, QLatin1String key, T &out,
                            const Path &path)
    {
        const Path at{&path, key};
        if constexpr (IsOptional<M>::value) {
            using Inner = typename M::value_type;
            if constexpr (IsOptional<Inner>::value) {
                // Three states: not sent, sent as null, sent with a value.
                if (v.isUndefined())
                    return;
                if (v.isNull())
                    out.*field.member = Inner{};
                else
                    out.*field.member = Inner{Coder<typename Inner::value_type>::decode(v, at)};
            } else if (!v.isUndefined() && !v.isNull()) {
                out.*field.member = Coder<Inner>::decode(v, at);
            }
        } else {
            if (v.isUndefined())
                throwMissing(key, path);
            if (v.isNull())
                throwNull(key, path);
            out.*field.member = Coder<M>::decode(v, at);
        }
    }

    template<class M>
    static void encodeField(const Field<T, M> &field, const RecordKeys<T> &keys, std::size_t i,
                            const T &value, QJsonObject &object, const Path &path)
    {
        const Path at{&path, QLatin1String(keys.snake[i])};
        const M &member = value.*field.member;
        if constexpr (IsOptional<M>::value) {
            using Inner = typename M::value_type;
            if (!member) {
                if (field.writeNullWhenAbsent)
                    object.insert(keys.snakeString[i], QJsonValue(QJsonValue::Null));
                return;
            }
            if constexpr (IsOptional<Inner>::value) {
                object.insert(keys.snakeString[i],
                              *member ? Coder<typename Inner::value_type>::encode(**member, at)
                                      : QJsonValue(QJsonValue::Null));
            } else {
                object.insert(keys.snakeString[i], Coder<Inner>::encode(*member, at));
            }
        } else {
            object.insert(keys.snakeString[i], Coder<M>::encode(member, at));
        }
    }
};

QByteArray compactJson(const QJsonObject &object);

} // namespace json

template<class T>
T decodeJson(const QJsonValue &value)
{
    return json::Coder<T>::decode(value, json::Path{});
}

template<class T>
T decodeJson(const QByteArray &body)
{
    return decodeJson<T>(parseJson(body));
}

template<json::Record T>
QJsonObject encodeJsonObject(const T &value)
{
    return json::Coder<T>::encodeObject(value, json::Path{});
}

template<json::Record T>
QByteArray encodeJson(const T &value)
{
    return json::compactJson(encodeJsonObject(value));
}

} // namespace cobblewick
