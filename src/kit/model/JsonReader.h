#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonValue>
#include <QString>

namespace cobblewick::json {

// A strict RFC 8259 pull reader over one JSON text. Records are decoded straight
// from the bytes, without building a document first; every syntax fault throws
// DecodingError ("invalid JSON at offset N: ...").
class Reader {
public:
    enum class Kind { Object, Array, String, Number, Bool, Null };

    struct Number {
        bool isInteger = false; // written without fraction or exponent and fits in 64 bits
        qint64 integer = 0;
        double real = 0;
    };

    explicit Reader(QByteArrayView text);

    // The kind of the next value (skips white space; throws when there is none).
    Kind peek();

    void beginObject();
    // Reads the next member's key and its ":"; false once the object is closed.
    // The view stays valid until the next call.
    bool nextKey(QByteArrayView &key);
    void beginArray();
    // True while another element follows; false once the array is closed.
    bool nextElement();

    QString readString();
    Number readNumber();
    bool readBool();
    void readNull();
    void skipValue();
    // Any value, as Qt's JSON types (a later duplicate key wins).
    QJsonValue readValue();

    // Only white space may follow the top-level value.
    void finish();

    static const char *kindName(Kind kind);

private:
    [[noreturn]] void fail(const char *what) const;
    void skipWhitespace();
    void expect(char c, const char *what);
    void enter();
    void leave() { --m_depth; }
    bool afterMember(char close);
    void appendEscape(QString &out);
    char16_t readHexUnit();

    const char *m_begin;
    const char *m_pos;
    const char *m_end;
    int m_depth = 0;
    bool m_first = false; // the container just opened has no element yet
    QByteArray m_keyScratch;
};

} // namespace cobblewick::json
