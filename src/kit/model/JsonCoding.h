#pragma once

#include "model/JsonReader.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <array>
#include <cstddef>
#include <optional>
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
//
// Decoding reads the records straight from the bytes with json::Reader (no document
// is built first); writing goes through QJsonObject.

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

// Parses any JSON text (object, array or scalar) by the same rules as the record
// decoder; throws DecodingError.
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

// Throws "expected <expected> at <path>, found <what the reader holds>".
[[noreturn]] void throwWrongType(const char *expected, Reader &reader, const Path &path);
[[noreturn]] void throwMissing(QLatin1String key, const Path &object);
[[noreturn]] void throwNull(QLatin1String key, const Path &object);
[[noreturn]] void throwNonFinite(double value, const Path &path);

// Whether a key names a field only after key conversion (camelCase keys, odd capitalisation).
bool keyNamesField(QByteArrayView key, const QByteArray &lowerName, const QString &fieldName);

template<class T>
struct Coder;

template<>
struct Coder<QString> {
    static QString read(Reader &r, const Path &path)
    {
        if (r.peek() != Reader::Kind::String)
            throwWrongType("string", r, path);
        return r.readString();
    }
    static QJsonValue encode(const QString &value, const Path &) { return value; }
};

template<>
struct Coder<qint64> {
    static qint64 read(Reader &r, const Path &path);
    static QJsonValue encode(qint64 value, const Path &) { return value; }
};

template<>
struct Coder<double> {
    static double read(Reader &r, const Path &path)
    {
        if (r.peek() != Reader::Kind::Number)
            throwWrongType("number", r, path);
        return r.readNumber().real;
    }
    static QJsonValue encode(double value, const Path &path);
};

template<>
struct Coder<bool> {
    static bool read(Reader &r, const Path &path)
    {
        if (r.peek() != Reader::Kind::Bool)
            throwWrongType("boolean", r, path);
        return r.readBool();
    }
    static QJsonValue encode(bool value, const Path &) { return value; }
};

template<class T>
struct Coder<QList<T>> {
    static QList<T> read(Reader &r, const Path &path)
    {
        if (r.peek() != Reader::Kind::Array)
            throwWrongType("array", r, path);
        r.beginArray();
        QList<T> out;
        for (qsizetype i = 0; r.nextElement(); ++i)
            out.append(Coder<T>::read(r, Path{&path, {}, i}));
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

template<class F>
struct FieldTraits;
template<class R, class M>
struct FieldTraits<Field<R, M>> {
    using Member = M;
};

template<class T>
struct IsOptional : std::false_type {};
template<class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template<Record T>
struct RecordKeys {
    using Fields = decltype(T::jsonFields());
    static constexpr std::size_t count = std::tuple_size_v<Fields>;

    std::array<QByteArray, count> snake;      // wire keys, compared with the raw key bytes
    std::array<QString, count> snakeString;   // the same, shared into written objects
    std::array<QString, count> names;         // the camelCase field names
    std::array<QByteArray, count> lowerNames; // the same in lowercase, to rule out other keys cheaply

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
            lowerNames[i] = names[i].toLower().toLatin1();
        }
    }
};

template<Record T>
struct Coder<T> {
    static constexpr std::size_t count = RecordKeys<T>::count;

    // Unknown keys are skipped; a repeated key takes its last value; a snake_case key
    // wins over another spelling of the same field wherever it stands.
    static T read(Reader &r, const Path &path)
    {
        if (r.peek() != Reader::Kind::Object)
            throwWrongType("object", r, path);
        const RecordKeys<T> &keys = RecordKeys<T>::get();
        T out{};
        std::array<Seen, count> seen{};
        std::array<bool, count> canonical{};
        r.beginObject();
        QByteArrayView key;
        while (r.nextKey(key)) {
            std::size_t i = indexOf(key, keys);
            const bool isCanonical = i < count;
            if (!isCanonical)
                i = convertedIndexOf(key, keys);
            if (i >= count || (!isCanonical && canonical[i])) {
                r.skipValue();
                continue;
            }
            canonical[i] = canonical[i] || isCanonical;
            readField(i, r, out, seen[i], path);
        }
        checkRequired(seen, keys, path, std::make_index_sequence<count>{});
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
    enum class Seen : unsigned char { no, null, value };

    static std::size_t indexOf(QByteArrayView key, const RecordKeys<T> &keys)
    {
        for (std::size_t i = 0; i < count; ++i) {
            if (key == QByteArrayView(keys.snake[i]))
                return i;
        }
        return count;
    }

    static std::size_t convertedIndexOf(QByteArrayView key, const RecordKeys<T> &keys)
    {
        for (std::size_t i = 0; i < count; ++i) {
            if (keyNamesField(key, keys.lowerNames[i], keys.names[i]))
                return i;
        }
        return count;
    }

    static void readField(std::size_t index, Reader &r, T &out, Seen &seen, const Path &path)
    {
        constexpr auto fields = T::jsonFields();
        const RecordKeys<T> &keys = RecordKeys<T>::get();
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            ((index == I ? (readMember(std::get<I>(fields), QLatin1String(keys.snake[I]), r, out, seen, path), 0)
                         : 0),
             ...);
        }(std::make_index_sequence<count>{});
    }

    template<class M>
    static void readMember(const Field<T, M> &field, QLatin1String key, Reader &r, T &out, Seen &seen,
                           const Path &path)
    {
        const Path at{&path, key};
        M &member = out.*field.member;
        if (r.peek() == Reader::Kind::Null) {
            r.readNull();
            seen = Seen::null;
            if constexpr (IsOptional<M>::value) {
                // A three-state field keeps "sent as null" apart from "not sent".
                if constexpr (IsOptional<typename M::value_type>::value)
                    member.emplace();
                else
                    member.reset();
            }
            return;
        }
        seen = Seen::value;
        if constexpr (IsOptional<M>::value) {
            using Inner = typename M::value_type;
            if constexpr (IsOptional<Inner>::value)
                member.emplace(Coder<typename Inner::value_type>::read(r, at));
            else
                member = Coder<Inner>::read(r, at);
        } else {
            member = Coder<M>::read(r, at);
        }
    }

    template<std::size_t... I>
    static void checkRequired(const std::array<Seen, count> &seen, const RecordKeys<T> &keys, const Path &path,
                              std::index_sequence<I...>)
    {
        using Fields = typename RecordKeys<T>::Fields;
        constexpr std::array<bool, count> optional{
            IsOptional<typename FieldTraits<std::tuple_element_t<I, Fields>>::Member>::value...};
        for (std::size_t i = 0; i < count; ++i) {
            if (optional[i] || seen[i] == Seen::value)
                continue;
            if (seen[i] == Seen::no)
                throwMissing(QLatin1String(keys.snake[i]), path);
            throwNull(QLatin1String(keys.snake[i]), path);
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
// The JSON text of any value, scalars included.
QByteArray jsonText(const QJsonValue &value);

} // namespace json

template<class T>
T decodeJson(const QByteArray &body)
{
    json::Reader reader(body);
    T value = json::Coder<T>::read(reader, json::Path{});
    reader.finish();
    return value;
}

template<class T>
T decodeJson(const QJsonValue &value)
{
    return decodeJson<T>(json::jsonText(value));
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
