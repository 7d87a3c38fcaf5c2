/*
 * Checks the JSON coder. A record lists its members in a static jsonFields tuple of json::field
 * entries. decodeJson matches snake_case keys to those members, encodeJson writes compact
 * snake_case output, and parseJson is a strict reader that reports bad input as DecodingError with
 * a byte offset. Failures carry a path such as items[1] or items[0].at_ms, and "top level" stands
 * for the root. The fixtures Inner and Sample cover plain, optional, three-state, null-writing,
 * nested and list members. sampleWith derives each variant body from the one valid sample by
 * replacing or dropping a single member.
 */
#include "model/JsonCoding.h"
#include "model/TranscriptSegmentDTO.h"
#include "model/UploadSession.h"

#include <QJsonDocument>
#include <QTest>

#include <cmath>
#include <limits>

using namespace cobblewick;

namespace {

// A nested record, used both as a single member and as a list element. Its optional time lets rows
// test absent and null values inside elements.
struct Inner {
    QString name;
    std::optional<qint64> atMs;

    // Members are named in camelCase here. The coder derives the wire key, so atMs is read and
    // written as at_ms.
    static constexpr auto jsonFields()
    {
        return std::tuple(json::field("name", &Inner::name), json::field("atMs", &Inner::atMs));
    }
};

// One field of every kind the coder supports.
struct Sample {
    QString text;
    qint64 count = 0;
    double ratio = 0;
    bool flag = false;
    QList<Inner> items;
    Inner inner;
    // A plain optional: left out when empty on writing.
    std::optional<QString> note;
    // Three states: an empty outer value leaves the key out, an outer value holding an empty inner
    // value writes null, and a full value writes the text. Decoding null gives the middle state.
    std::optional<std::optional<QString>> clientId;
    // Declared with fieldWritingNull, so an empty value is written as null instead of being left
    // out.
    std::optional<QString> alwaysSent;
    QList<QString> words;

    static constexpr auto jsonFields()
    {
        using R = Sample;
        return std::tuple(json::field("text", &R::text), json::field("count", &R::count),
                          json::field("ratio", &R::ratio), json::field("flag", &R::flag),
                          json::field("items", &R::items), json::field("inner", &R::inner),
                          json::field("note", &R::note), json::field("clientId", &R::clientId),
                          json::fieldWritingNull("alwaysSent", &R::alwaysSent), json::field("words", &R::words));
    }
};

// note, client_id and always_sent are left out so their members decode empty. The second item has
// no at_ms and inner's at_ms is null, and both decode to an empty optional.
const QByteArray validSample = R"({"text":"t","count":3,"ratio":0.5,"flag":true,
    "items":[{"name":"a","at_ms":7},{"name":"b"}],"inner":{"name":"i","at_ms":null},"words":["x","y"]})";

QJsonObject object(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// The sample with one member replaced or removed.
QByteArray sampleWith(const QString &key, const QByteArray &valueJson)
{
    // An empty valueJson removes the key. Otherwise the value is wrapped in brackets so a scalar
    // or null can be read through QJsonDocument, then taken back out as element 0. The result is
    // compact, with one change from validSample.
    QJsonObject o = object(validSample);
    if (valueJson.isEmpty())
        o.remove(key);
    else
        o.insert(key, QJsonDocument::fromJson("[" + valueJson + "]").array().at(0));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace

class JsonCodingTest : public QObject {
    Q_OBJECT

private slots:
    // Conversion rules: lower-case each word and put "_" before a capital that starts a word. A
    // run of capitals counts as one word, split before its last capital when a lower-case letter
    // follows, so myURLValue gives my_url_value. Digits do not end a word (mp3File gives
    // mp3_file), and existing underscores are kept.
    void snakeCaseKey_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::newRow("one word") << "id" << "id";
        QTest::newRow("two words") << "startMs" << "start_ms";
        QTest::newRow("many words") << "rawUserNotesMarkdown" << "raw_user_notes_markdown";
        QTest::newRow("capital run then word") << "myURLValue" << "my_url_value";
        QTest::newRow("capital run at end") << "baseURL" << "base_url";
        QTest::newRow("digits do not cut") << "mp3File" << "mp3_file";
        QTest::newRow("underscores kept") << "_privateName_" << "_private_name_";
        QTest::newRow("empty") << "" << "";
    }
    void snakeCaseKey()
    {
        QFETCH(QString, name);
        QFETCH(QString, key);
        QCOMPARE(cobblewick::snakeCaseKey(name), key);
    }

    // A key with no "_" comes back unchanged, so StartMs stays StartMs. Otherwise the pieces are
    // lower-cased, every piece after the first is capitalised, and empty inner pieces are dropped.
    // Outer underscores stay, so "__start_ms_" gives "__startMs_", and a key of only underscores
    // is unchanged.
    void camelCaseName_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("name");
        QTest::newRow("snake") << "start_ms" << "startMs";
        QTest::newRow("many") << "raw_user_notes_markdown" << "rawUserNotesMarkdown";
        QTest::newRow("already camel") << "startMs" << "startMs";
        QTest::newRow("no underscore kept as is") << "StartMs" << "StartMs";
        QTest::newRow("capitals") << "START_MS" << "startMs";
        QTest::newRow("empty pieces dropped") << "start__ms" << "startMs";
        QTest::newRow("outer underscores kept") << "__start_ms_" << "__startMs_";
        QTest::newRow("only underscores") << "___" << "___";
    }
    void camelCaseName()
    {
        QFETCH(QString, key);
        QFETCH(QString, name);
        QCOMPARE(cobblewick::camelCaseName(key), name);
    }

    // Checks both forms of "no value" for a required optional in the data: the missing key in
    // items[1] and the explicit null in inner.
    void decodesEveryKindOfField()
    {
        const auto s = decodeJson<Sample>(validSample);
        QCOMPARE(s.text, QStringLiteral("t"));
        QCOMPARE(s.count, 3);
        QCOMPARE(s.ratio, 0.5);
        QVERIFY(s.flag);
        QCOMPARE(s.items.size(), 2);
        QCOMPARE(s.items[0].atMs, 7);
        QVERIFY(!s.items[1].atMs);
        QCOMPARE(s.inner.name, QStringLiteral("i"));
        QVERIFY(!s.inner.atMs);
        QVERIFY(!s.note);
        QVERIFY(!s.clientId);
        QVERIFY(!s.alwaysSent);
        QCOMPARE(s.words, (QList<QString>{QStringLiteral("x"), QStringLiteral("y")}));
    }

    // Message format: "expected <kind> at <path>, found <kind>". A found number adds its value and
    // a found string does not. A required key reports "missing" and "null" as different errors.
    // The value 9223372036854775808 is one past the qint64 maximum, so it is rejected and shown as
    // a double. Syntax errors instead report a byte offset; the body cut to 40 bytes, for example,
    // fails at offset 40.
    void decodingFailures_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing required")
            << sampleWith("text", {}) << R"(missing required key "text" at top level)";
        QTest::newRow("null required") << sampleWith("count", "null") << R"(null for required key "count" at top level)";
        QTest::newRow("string for integer")
            << sampleWith("count", "\"3\"") << "expected integer at count, found string";
        QTest::newRow("fraction for integer")
            << sampleWith("count", "1.5") << "expected integer at count, found number 1.5";
        QTest::newRow("integer beyond 64 bits")
            << sampleWith("count", "9223372036854775808")
            << "expected integer at count, found number 9.2233720368547758e+18";
        QTest::newRow("bool for number") << sampleWith("ratio", "true") << "expected number at ratio, found boolean";
        QTest::newRow("number for bool") << sampleWith("flag", "1") << "expected boolean at flag, found number 1";
        QTest::newRow("text holding an array")
            << sampleWith("items", "\"[]\"") << "expected array at items, found string";
        QTest::newRow("one bad element")
            << sampleWith("items", R"([{"name":"a"},{"at_ms":1}])") << R"(missing required key "name" at items[1])";
        QTest::newRow("bad optional inside element")
            << sampleWith("items", R"([{"name":"a","at_ms":"7"}])") << "expected integer at items[0].at_ms, found string";
        QTest::newRow("optional of wrong type") << sampleWith("note", "5") << "expected string at note, found number 5";
        QTest::newRow("nested not an object") << sampleWith("inner", "[]") << "expected object at inner, found array";
        QTest::newRow("array element of wrong type")
            << sampleWith("words", R"(["x",null])") << "expected string at words[1], found null";
        QTest::newRow("top level array") << QByteArray("[]") << "expected object at top level, found array";
        QTest::newRow("top level null") << QByteArray("null") << "expected object at top level, found null";
        QTest::newRow("empty body") << QByteArray("") << "invalid JSON at offset 0: expected a value, found the end";
        QTest::newRow("not JSON") << QByteArray("<html>") << "invalid JSON at offset 0: expected a value";
        QTest::newRow("trailing garbage")
            << QByteArray(R"({"text":"t","count":1,"ratio":1,"flag":false,"items":[],"inner":{"name":""},"words":[]} x)")
            << "invalid JSON at offset 88: unexpected text after the value";
        QTest::newRow("truncated") << validSample.left(40) << "invalid JSON at offset 40: expected ':'";
    }
    void decodingFailures()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        // QFAIL is reached only if decoding did not throw. Any exception other than DecodingError
        // leaves the test with an error instead of a mismatch.
        try {
            decodeJson<Sample>(body);
            QFAIL("decoded");
        } catch (const DecodingError &e) {
            QCOMPARE(QString::fromUtf8(e.what()), message);
        }
    }

    // These bodies must decode: a whole number where a real is expected, an integral real such as
    // 3.0 where an integer is expected, and an unknown member with any nested content, which is
    // ignored.
    void acceptedVariants_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("whole number for a real") << sampleWith("ratio", "1");
        QTest::newRow("unknown members ignored") << sampleWith("extra", R"({"deep":[1,2]})");
        QTest::newRow("integral real for integer") << sampleWith("count", "3.0");
    }
    void acceptedVariants()
    {
        QFETCH(QByteArray, body);
        const auto s = decodeJson<Sample>(body);
        QCOMPARE(s.text, QStringLiteral("t"));
        QCOMPARE(s.count, 3);
    }

    void sixtyFourBitIntegersStayExact()
    {
        // The extremes of qint64, plus 2^53 + 1, which a double cannot hold exactly. Both decoding
        // and encoding must keep these values as integers.
        for (qint64 v : {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min(), qint64(9007199254740993)}) {
            const auto s = decodeJson<Sample>(sampleWith("count", QByteArray::number(v)));
            QCOMPARE(s.count, v);
            QVERIFY(encodeJson(s).contains("\"count\":" + QByteArray::number(v)));
        }
    }

    void camelCaseKeysDecode()
    {
        // MEETING_ID contains "_", so camelCaseName lower-cases and joins it into meetingId. This
        // shows that case is not part of matching once a key is converted.
        const auto s = decodeJson<UploadSession>(QByteArray(R"({"uploadSessionId":"u","MEETING_ID":"m","note_id":"n"})"));
        QCOMPARE(s.uploadSessionId, QStringLiteral("u"));
        QCOMPARE(s.meetingId, QStringLiteral("m"));
        // A key without "_" is not converted, so a capitalised one names no field.
        QVERIFY_THROWS_EXCEPTION(DecodingError,
                                 decodeJson<UploadSession>(QByteArray(R"({"UploadSessionId":"u","meeting_id":"m","note_id":"n"})")));
        // The snake_case key wins over another spelling of the same field.
        const auto both = decodeJson<UploadSession>(
            QByteArray(R"({"meetingId":"camel","meeting_id":"snake","upload_session_id":"u","note_id":"n"})"));
        QCOMPARE(both.meetingId, QStringLiteral("snake"));
    }

    // Covers every writing state: an empty three-state value is left out, its explicit null is
    // written as null, and its text is written as text. The null-writing member goes from null to
    // "v", and the plain optional note stays absent throughout.
    void threeStateAndNullWritingFields()
    {
        Sample s = decodeJson<Sample>(validSample);
        QJsonObject written = encodeJsonObject(s);
        QVERIFY(!written.contains(QLatin1String("client_id")));
        QVERIFY(!written.contains(QLatin1String("note")));
        QVERIFY(written.contains(QLatin1String("always_sent")));
        QVERIFY(written.value(QLatin1String("always_sent")).isNull());

        s.clientId = std::optional<QString>();
        s.alwaysSent = QStringLiteral("v");
        written = encodeJsonObject(s);
        QVERIFY(written.contains(QLatin1String("client_id")));
        QVERIFY(written.value(QLatin1String("client_id")).isNull());
        QCOMPARE(written.value(QLatin1String("always_sent")).toString(), QStringLiteral("v"));

        s.clientId = std::optional<QString>(QStringLiteral("c1"));
        QCOMPARE(encodeJsonObject(s).value(QLatin1String("client_id")).toString(), QStringLiteral("c1"));

        // Decoding null gives an outer value that is present with an empty inner value, so null on
        // the wire maps back to the written-null state.
        QVERIFY(decodeJson<Sample>(sampleWith("client_id", "null")).clientId.has_value());
        QVERIFY(!decodeJson<Sample>(sampleWith("client_id", "null")).clientId->has_value());
        QCOMPARE(decodeJson<Sample>(sampleWith("client_id", "\"c\"")).clientId, std::optional<QString>(QStringLiteral("c")));
    }

    // The encoder writes compact output with no spaces or newlines and only snake_case keys.
    // Decoding and re-encoding the body gives the same object, so a round trip changes nothing.
    void roundTripIsCompactAndSnakeCase()
    {
        const Sample s = decodeJson<Sample>(validSample);
        const QByteArray body = encodeJson(s);
        QVERIFY(!body.contains(' '));
        QVERIFY(!body.contains('\n'));
        QVERIFY(body.contains("\"at_ms\":7"));
        QVERIFY(!body.contains("atMs"));
        QCOMPARE(encodeJsonObject(decodeJson<Sample>(body)), encodeJsonObject(s));
    }

    void nonFiniteNumbersCannotBeWritten_data()
    {
        QTest::addColumn<double>("value");
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
        QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity();
    }
    // NaN and both infinities cannot be written and raise EncodingError, whose message ends with
    // the member's path. The sixth value of TranscriptSegmentDTO goes through the same check, so a
    // non-finite value fails there too.
    void nonFiniteNumbersCannotBeWritten()
    {
        QFETCH(double, value);
        Sample s = decodeJson<Sample>(validSample);
        s.ratio = value;
        try {
            encodeJson(s);
            QFAIL("encoded");
        } catch (const EncodingError &e) {
            QVERIFY2(QString::fromUtf8(e.what()).endsWith(QLatin1String("as JSON at ratio")), e.what());
        }
        TranscriptSegmentDTO line{"mic", "coach", 0, 1, "hi", value};
        QVERIFY_THROWS_EXCEPTION(EncodingError, encodeJson(line));
    }

    // One reader serves records and untyped values; it is as strict as RFC 8259.
    void jsonSyntax_data()
    {
        // Deep nesting is allowed to 200 levels and rejected at 100000. Literals that JSON forbids
        // are rejected, such as NaN, Infinity, leading zeros, a leading plus, comments and
        // trailing commas. So are numbers beyond double range, bare control characters, and
        // unpaired or reversed UTF-16 surrogates. Malformed UTF-8 is rejected: invalid, overlong,
        // surrogate-encoded or truncated sequences.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("valid");
        QTest::newRow("object") << QByteArray(" {} ") << true;
        QTest::newRow("array") << QByteArray("[]") << true;
        QTest::newRow("null") << QByteArray("null") << true;
        QTest::newRow("number with blanks") << QByteArray(" 42 ") << true;
        QTest::newRow("string") << QByteArray("\"x\"") << true;
        QTest::newRow("nested") << QByteArray(R"({"a":[1,-2.5e3,true,false,null,{"b":"\u00e9\ud83d\ude00\n"}]})") << true;
        QTest::newRow("raw UTF-8") << QByteArray("[\"gr\xc3\xbc\xc3\x9f \xf0\x9f\x98\x80\"]") << true;
        QTest::newRow("two values") << QByteArray("1,2") << false;
        QTest::newRow("bracket tricks") << QByteArray("1],[2") << false;
        QTest::newRow("plain text") << QByteArray("ok") << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("blank") << QByteArray(" \n") << false;
        QTest::newRow("trailing comma in array") << QByteArray("[1,]") << false;
        QTest::newRow("trailing comma in object") << QByteArray(R"({"a":1,})") << false;
        QTest::newRow("missing colon") << QByteArray(R"({"a" 1})") << false;
        QTest::newRow("single quotes") << QByteArray("['a']") << false;
        QTest::newRow("unquoted key") << QByteArray("{a:1}") << false;
        QTest::newRow("leading zero") << QByteArray("[01]") << false;
        QTest::newRow("plus sign") << QByteArray("[+1]") << false;
        QTest::newRow("bare fraction") << QByteArray("[.5]") << false;
        QTest::newRow("dangling point") << QByteArray("[1.]") << false;
        QTest::newRow("dangling exponent") << QByteArray("[1e]") << false;
        QTest::newRow("beyond double range") << QByteArray("[1e999]") << false;
        QTest::newRow("NaN literal") << QByteArray("[NaN]") << false;
        QTest::newRow("Infinity literal") << QByteArray("[-Infinity]") << false;
        QTest::newRow("truncated literal") << QByteArray("[tru]") << false;
        QTest::newRow("control character") << QByteArray("[\"a\tb\"]") << false;
        QTest::newRow("bad escape") << QByteArray(R"(["\x"])") << false;
        QTest::newRow("short unicode escape") << QByteArray(R"(["\u12"])") << false;
        QTest::newRow("lone high surrogate") << QByteArray(R"(["\ud83d"])") << false;
        QTest::newRow("lone low surrogate") << QByteArray(R"(["\ude00x"])") << false;
        QTest::newRow("reversed surrogates") << QByteArray(R"(["\ude00\ud83d"])") << false;
        QTest::newRow("invalid UTF-8") << QByteArray("[\"\xff\"]") << false;
        QTest::newRow("overlong UTF-8") << QByteArray("[\"\xc0\xaf\"]") << false;
        QTest::newRow("encoded surrogate") << QByteArray("[\"\xed\xa0\x80\"]") << false;
        QTest::newRow("truncated UTF-8") << QByteArray("[\"\xe2\x82\"]") << false;
        QTest::newRow("unterminated string") << QByteArray("[\"abc") << false;
        QTest::newRow("unclosed array") << QByteArray("[1") << false;
        QTest::newRow("comment") << QByteArray("[1]//x") << false;
        QTest::newRow("deep but allowed") << QByteArray(200, '[') + QByteArray(200, ']') << true;
        QTest::newRow("too deep") << QByteArray(100000, '[') + QByteArray(100000, ']') << false;
    }
    void jsonSyntax()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, valid);
        QString error;
        try {
            parseJson(body);
        } catch (const DecodingError &e) {
            error = QString::fromUtf8(e.what());
        }
        // Valid rows must raise nothing. Invalid rows must fail as syntax errors with the offset
        // prefix, not as a type error from later decoding.
        QVERIFY2(error.isEmpty() == valid, qPrintable(error));
        if (!valid)
            QVERIFY2(error.startsWith(QLatin1String("invalid JSON at offset ")), qPrintable(error));
    }

    // parseJson must give the same value as QJsonDocument for escapes, negative zero and a number
    // beyond qint64. It must keep 2^53 + 1 as an exact integer, and a repeated key keeps its last
    // value.
    void parsedValuesMatchQt()
    {
        // (moc trips over escaped quotes inside raw strings, hence the plain literal)
        const QByteArray body = "{\"s\":\"a\\\"b\\\\c\\/\\b\\f\\n\\r\\t\\u00e9\\ud83d\\ude00\","
                                "\"i\":9007199254740993,\"neg\":-0,\"r\":-1.25e-3,\"big\":9223372036854775808,"
                                "\"t\":true,\"n\":null,\"a\":[{},[]],\"dup\":1,\"dup\":2}";
        const QJsonValue ours = parseJson(body);
        QCOMPARE(ours, QJsonValue(QJsonDocument::fromJson(body).object()));
        QCOMPARE(ours.toObject().value(QLatin1String("i")).toInteger(), 9007199254740993);
        QCOMPARE(ours.toObject().value(QLatin1String("dup")).toInteger(), 2);
        QCOMPARE(ours.toObject().value(QLatin1String("s")).toString(),
                 QString::fromUtf8("a\"b\\c/\b\f\n\r\t\u00e9\U0001F600"));
    }

    // A later duplicate replaces an earlier one in either direction. A valid value can rescue an
    // earlier null, and a trailing null erases a valid note_id, which makes the required key null
    // and makes decoding fail.
    void repeatedKeysTakeTheLastValue()
    {
        const auto s = decodeJson<UploadSession>(
            QByteArray(R"({"upload_session_id":"u","meeting_id":null,"meeting_id":"m","note_id":"a","note_id":"n"})"));
        QCOMPARE(s.meetingId, QStringLiteral("m"));
        QCOMPARE(s.noteId, QStringLiteral("n"));
        QVERIFY_THROWS_EXCEPTION(DecodingError, decodeJson<UploadSession>(QByteArray(
            R"({"upload_session_id":"u","meeting_id":"m","note_id":"n","note_id":null})")));
    }

    // decodeJson also accepts a parsed QJsonValue and works for non-record targets such as lists
    // and text. The record path still rejects a top-level array.
    void decodesFromParsedValues()
    {
        const QJsonValue value = QJsonDocument::fromJson(validSample).object();
        QCOMPARE(encodeJsonObject(decodeJson<Sample>(value)), encodeJsonObject(decodeJson<Sample>(validSample)));
        QCOMPARE(decodeJson<QList<qint64>>(QJsonValue(QJsonArray{1, 2})), (QList<qint64>{1, 2}));
        QCOMPARE(decodeJson<QString>(QJsonValue(QStringLiteral("x"))), QStringLiteral("x"));
        QVERIFY_THROWS_EXCEPTION(DecodingError, decodeJson<Sample>(QJsonValue(QJsonArray{})));
    }
};

// The moc include is needed because a Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(JsonCodingTest)
#include "tst_jsoncoding.moc"
