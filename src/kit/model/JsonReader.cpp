/*
 * Parses one JSON text in place as a pull reader. m_begin, m_pos and m_end bound the input and its
 * cursor, and each read method skips white space, consumes one token or value and advances m_pos.
 * Callers call peek to learn the next kind, then the matching read method, or loop on beginObject
 * with nextKey or beginArray with nextElement until those return false. The shared m_depth and
 * m_first are kept right by afterMember, which consumes separators and closing brackets. readValue
 * and skipValue drive the same calls recursively, fail throws with the cursor's byte offset, and
 * finish rejects trailing text.
 */
#include "model/JsonReader.h"

#include "model/JsonCoding.h"

#include <QJsonArray>
#include <QJsonObject>

#include <charconv>
#include <cstring>

namespace cobblewick::json {

namespace {

// Deep enough for any reply, shallow enough that recursion cannot exhaust the stack.
constexpr int maxDepth = 256;

bool isWhitespace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Length of the well-formed UTF-8 sequence at p (no overlongs, surrogates or
// values beyond U+10FFFF), or 0.
int utf8SequenceLength(const unsigned char *p, const unsigned char *end)
{
    const unsigned char c = p[0];
    int length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // Lead bytes 0xC0 and 0xC1 are left out because they could only start overlong two-byte forms;
    // continuation bytes and 0xF5-0xFF fall to the final branch.
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        // After 0xE0 the second byte must be at least 0xA0, ruling out overlongs, and after 0xED
        // at most 0x9F, ruling out surrogates U+D800-U+DFFF; for example E2 82 AC passes with
        // length 3.
        if (c == 0xE0)
            low = 0xA0;
        else if (c == 0xED)
            high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        // 0xF0 needs a second byte of at least 0x90 (no overlongs) and 0xF4 at most 0x8F, which
        // caps the value at U+10FFFF.
        if (c == 0xF0)
            low = 0x90;
        else if (c == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    // Checked before any continuation byte is read, so a sequence cut off by the end of input
    // yields 0 instead of a read past end.
    if (end - p < length)
        return 0;
    if (p[1] < low || p[1] > high)
        return 0;
    for (int i = 2; i < length; ++i) {
        if (p[i] < 0x80 || p[i] > 0xBF)
            return 0;
    }
    return length;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

// Only pointers into the view are kept, so the bytes must outlive the reader and every fast-path
// key view it hands out.
Reader::Reader(QByteArrayView text)
    : m_begin(text.data())
    , m_pos(text.data())
    , m_end(text.data() + text.size())
{
}

void Reader::fail(const char *what) const
{
    throw DecodingError(QStringLiteral("invalid JSON at offset %1: %2").arg(m_pos - m_begin).arg(QLatin1String(what)));
}

void Reader::skipWhitespace()
{
    while (m_pos < m_end && isWhitespace(*m_pos))
        ++m_pos;
}

void Reader::expect(char c, const char *what)
{
    skipWhitespace();
    if (m_pos >= m_end || *m_pos != c)
        fail(what);
    ++m_pos;
}

void Reader::enter()
{
    // Counted on entry to each object or array and undone by leave when afterMember consumes the
    // close, so recursive readValue and skipValue fail here instead of exhausting the stack.
    if (++m_depth > maxDepth)
        fail("nested too deeply");
}

const char *Reader::kindName(Kind kind)
{
    switch (kind) {
    case Kind::Object:
        return "object";
    case Kind::Array:
        return "array";
    case Kind::String:
        return "string";
    case Kind::Number:
        return "number";
    case Kind::Bool:
        return "boolean";
    case Kind::Null:
        return "null";
    }
    return "value";
}

Reader::Kind Reader::peek()
{
    skipWhitespace();
    if (m_pos >= m_end)
        fail("expected a value, found the end");
    switch (*m_pos) {
    case '{':
        return Kind::Object;
    case '[':
        return Kind::Array;
    case '"':
        return Kind::String;
    case 't':
    case 'f':
        return Kind::Bool;
    case 'n':
        return Kind::Null;
    default:
        if (*m_pos == '-' || isDigit(*m_pos))
            return Kind::Number;
    }
    fail("expected a value");
}

void Reader::beginObject()
{
    expect('{', "expected an object");
    enter();
    // Every container resets the shared flag; after a nested container closes it stays false,
    // which is right because the outer one then already has a member.
    m_first = true;
}

void Reader::beginArray()
{
    expect('[', "expected an array");
    enter();
    m_first = true;
}

// After "{" or "[" the container may close at once; later, a "," or the close follows.
bool Reader::afterMember(char close)
{
    skipWhitespace();
    const bool first = m_first;
    m_first = false;
    // A close right after a comma never reaches here: the comma returns true and the following
    // peek fails on the bracket, so trailing commas are rejected, and "[,1]" fails the same way.
    if (m_pos < m_end && *m_pos == close) {
        ++m_pos;
        leave();
        return false;
    }
    if (!first) {
        if (m_pos >= m_end || *m_pos != ',')
            fail(close == '}' ? "expected ',' or '}'" : "expected ',' or ']'");
        ++m_pos;
    }
    return true;
}

bool Reader::nextKey(QByteArrayView &key)
{
    if (!afterMember('}'))
        return false;
    skipWhitespace();
    if (m_pos >= m_end || *m_pos != '"')
        fail("expected a key");
    // Fast path: a plain ASCII key is used in place.
    const char *start = m_pos + 1;
    const char *p = start;
    // The scan stops at a quote, backslash, control byte or non-ASCII byte; only a closing quote
    // keeps the fast path, and the view then points into the input itself.
    while (p < m_end && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20
           && static_cast<unsigned char>(*p) < 0x80)
        ++p;
    if (p < m_end && *p == '"') {
        key = QByteArrayView(start, p - start);
        m_pos = p + 1;
    } else {
        // m_pos is still on the opening quote, so readString rescans the whole key with escapes
        // and UTF-8 checks; the next such key overwrites m_keyScratch, which is what limits the
        // view's lifetime.
        m_keyScratch = readString().toUtf8();
        key = QByteArrayView(m_keyScratch);
    }
    expect(':', "expected ':'");
    return true;
}

bool Reader::nextElement()
{
    return afterMember(']');
}

char16_t Reader::readHexUnit()
{
    if (m_end - m_pos < 4)
        fail("invalid \\u escape");
    int code = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = hexValue(m_pos[i]);
        if (digit < 0)
            fail("invalid \\u escape");
        // For example "00e9" builds 0, 0, 14, then 233, giving U+00E9.
        code = code * 16 + digit;
    }
    m_pos += 4;
    return char16_t(code);
}

void Reader::appendEscape(QString &out)
{
    // m_pos is at the character after the backslash.
    if (m_pos >= m_end)
        fail("unterminated string");
    const char c = *m_pos++;
    static constexpr char escapes[] = "\"\\/bfnrt";
    static constexpr char16_t meanings[] = u"\"\\/\b\f\n\r\t";
    // The two tables are parallel; stopping one short of sizeof skips the string terminator, so a
    // NUL byte after the backslash cannot match it.
    for (std::size_t i = 0; i + 1 < sizeof escapes; ++i) {
        if (c == escapes[i]) {
            out.append(QChar(meanings[i]));
            return;
        }
    }
    if (c != 'u') {
        --m_pos;
        fail("invalid escape");
    }
    const char16_t unit = readHexUnit();
    if (QChar::isLowSurrogate(unit))
        fail("unpaired surrogate in \\u escape");
    out.append(QChar(unit));
    if (QChar::isHighSurrogate(unit)) {
        // Text must stay valid Unicode: the pair's second half has to follow at once.
        if (m_end - m_pos < 2 || m_pos[0] != '\\' || m_pos[1] != 'u')
            fail("unpaired surrogate in \\u escape");
        m_pos += 2;
        const char16_t low = readHexUnit();
        if (!QChar::isLowSurrogate(low))
            fail("unpaired surrogate in \\u escape");
        out.append(QChar(low));
    }
}

QString Reader::readString()
{
    skipWhitespace();
    if (m_pos >= m_end || *m_pos != '"')
        fail("expected a string");
    ++m_pos;
    QString out;
    // run marks the first unescaped byte since the opening quote or the last escape; ascii stays
    // true while that run has no byte of 0x80 or above, allowing the cheaper Latin-1 conversion.
    const char *run = m_pos;
    bool ascii = true;
    auto flush = [&](const char *upTo) {
        if (upTo == run)
            return;
        // Runs are checked before they are converted, so no byte is ever replaced.
        if (ascii)
            out.append(QLatin1String(run, upTo - run));
        else
            out.append(QString::fromUtf8(run, upTo - run));
    };
    while (true) {
        if (m_pos >= m_end)
            fail("unterminated string");
        const auto c = static_cast<unsigned char>(*m_pos);
        if (c == '"') {
            // Every escape appends at least one unit, so an empty out means no escape was met and
            // the whole string is the single run.
            if (out.isEmpty()) {
                // The common case: one run, no escapes.
                const char *start = run;
                const char *stop = m_pos++;
                return ascii ? QString::fromLatin1(start, stop - start) : QString::fromUtf8(start, stop - start);
            }
            flush(m_pos);
            ++m_pos;
            return out;
        }
        if (c == '\\') {
            flush(m_pos);
            ++m_pos;
            appendEscape(out);
            run = m_pos;
            ascii = true;
            continue;
        }
        if (c < 0x20)
            fail("control character in string");
        if (c < 0x80) {
            ++m_pos;
            continue;
        }
        const int length = utf8SequenceLength(reinterpret_cast<const unsigned char *>(m_pos),
                                              reinterpret_cast<const unsigned char *>(m_end));
        if (length == 0)
            fail("invalid UTF-8 in string");
        ascii = false;
        m_pos += length;
    }
}

Reader::Number Reader::readNumber()
{
    skipWhitespace();
    const char *start = m_pos;
    const char *p = m_pos;
    if (p < m_end && *p == '-')
        ++p;
    if (p >= m_end || !isDigit(*p)) {
        m_pos = p;
        fail("invalid number");
    }
    // A leading 0 stands alone: in "01" only "0" is read, and the "1" left behind fails at the
    // next separator check or at finish.
    if (*p == '0') {
        ++p;
    } else {
        while (p < m_end && isDigit(*p))
            ++p;
    }
    bool whole = true;
    if (p < m_end && *p == '.') {
        whole = false;
        ++p;
        if (p >= m_end || !isDigit(*p)) {
            m_pos = p;
            fail("invalid number");
        }
        while (p < m_end && isDigit(*p))
            ++p;
    }
    if (p < m_end && (*p == 'e' || *p == 'E')) {
        whole = false;
        ++p;
        if (p < m_end && (*p == '+' || *p == '-'))
            ++p;
        if (p >= m_end || !isDigit(*p)) {
            m_pos = p;
            fail("invalid number");
        }
        while (p < m_end && isDigit(*p))
            ++p;
    }
    Number number;
    if (whole) {
        // An integer too large for qint64, such as 9223372036854775808, makes from_chars report
        // out of range, so isInteger stays false and only the double is kept.
        const auto [end, error] = std::from_chars(start, p, number.integer);
        number.isInteger = error == std::errc() && end == p;
    }
    // The double is always parsed; a value beyond its range, such as 1e400, fails with the offset
    // of the number's start.
    const auto [end, error] = std::from_chars(start, p, number.real);
    if (error != std::errc() || end != p) {
        m_pos = start;
        fail("number out of range");
    }
    if (number.isInteger)
        number.real = double(number.integer);
    m_pos = p;
    return number;
}

bool Reader::readBool()
{
    skipWhitespace();
    // Only the letters are matched; a following byte such as the X in "trueX" is left for the next
    // separator check or finish to reject.
    if (m_end - m_pos >= 4 && std::memcmp(m_pos, "true", 4) == 0) {
        m_pos += 4;
        return true;
    }
    if (m_end - m_pos >= 5 && std::memcmp(m_pos, "false", 5) == 0) {
        m_pos += 5;
        return false;
    }
    fail("expected true or false");
}

void Reader::readNull()
{
    skipWhitespace();
    if (m_end - m_pos >= 4 && std::memcmp(m_pos, "null", 4) == 0) {
        m_pos += 4;
        return;
    }
    fail("expected null");
}

void Reader::skipValue()
{
    switch (peek()) {
    case Kind::Object: {
        beginObject();
        QByteArrayView key;
        while (nextKey(key))
            skipValue();
        return;
    }
    case Kind::Array:
        beginArray();
        while (nextElement())
            skipValue();
        return;
    case Kind::String:
        readString();
        return;
    case Kind::Number:
        readNumber();
        return;
    case Kind::Bool:
        readBool();
        return;
    case Kind::Null:
        readNull();
        return;
    }
}

QJsonValue Reader::readValue()
{
    switch (peek()) {
    case Kind::Object: {
        QJsonObject object;
        beginObject();
        QByteArrayView key;
        while (nextKey(key)) {
            // The key view may point into m_keyScratch, so it is converted to a QString before the
            // nested readValue can overwrite it with an inner key.
            const QString name = QString::fromUtf8(key);
            object.insert(name, readValue());
        }
        return object;
    }
    case Kind::Array: {
        QJsonArray array;
        beginArray();
        while (nextElement())
            array.append(readValue());
        return array;
    }
    case Kind::String:
        return readString();
    case Kind::Number: {
        const Number number = readNumber();
        return number.isInteger ? QJsonValue(number.integer) : QJsonValue(number.real);
    }
    case Kind::Bool:
        return readBool();
    case Kind::Null:
        readNull();
        return QJsonValue(QJsonValue::Null);
    }
    return {};
}

void Reader::finish()
{
    skipWhitespace();
    if (m_pos != m_end)
        fail("unexpected text after the value");
}

} // namespace cobblewick::json
