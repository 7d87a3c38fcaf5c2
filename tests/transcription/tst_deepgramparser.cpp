/*
 * Tests the parser for the speech service's JSON result messages and its PCM-to-float helper.
 * message() builds a result with one channel object and optional extra fields, so each row changes
 * one detail. The tests cover what is rejected, how fields and defaults are read, how the channel
 * index becomes a speaker and channel name, the fixed-speaker variant and sample conversion. Both
 * parse entry points must reject the same inputs.
 */
#include "transcription/DeepgramParser.h"

#include <QTest>

#include <cmath>

using namespace cobblewick;

namespace {

// A minimal result message around the given top-level extras and first alternative.
QByteArray message(const QByteArray &topExtras, const QByteArray &alternative = R"({"transcript":"hello there"})",
                   const QByteArray &channelExtras = {})
{
    // For example, message(R"("type":"Metadata")") gives
    // {"channel":{"alternatives":[{"transcript":"hello there"}]},"type":"Metadata"}.
    QByteArray channel = R"({"alternatives":[)" + alternative + "]";
    if (!channelExtras.isEmpty())
        channel += "," + channelExtras;
    channel += "}";
    QByteArray top = R"({"channel":)" + channel;
    if (!topExtras.isEmpty())
        top += "," + topExtras;
    return top + "}";
}

} // namespace

class DeepgramParserTest : public QObject {
    Q_OBJECT

private slots:
    void rejectsWhatIsNotAResult_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not JSON") << QByteArray("hello");
        // chopped(1) removes the closing brace, so the JSON is cut short.
        QTest::newRow("truncated JSON") << message({}).chopped(1);
        QTest::newRow("top-level array") << QByteArray(R"([{"channel":{"alternatives":[{"transcript":"x"}]}}])");
        QTest::newRow("other type") << message(R"("type":"Metadata")");
        // The type is compared exactly: any string other than "Results" rejects the message, while
        // a missing type is accepted.
        QTest::newRow("lower-case results type") << message(R"("type":"results")");
        QTest::newRow("speech started") << QByteArray(R"({"type":"SpeechStarted","channel":[0],"timestamp":1.2})");
        QTest::newRow("utterance end") << QByteArray(R"({"type":"UtteranceEnd","channel":[0,2],"last_word_end":2.1})");
        QTest::newRow("channel not an object") << QByteArray(R"({"channel":[0]})");
        QTest::newRow("no alternatives") << QByteArray(R"({"channel":{}})");
        QTest::newRow("alternatives not an array") << QByteArray(R"({"channel":{"alternatives":{"transcript":"x"}}})");
        QTest::newRow("empty alternatives") << QByteArray(R"({"channel":{"alternatives":[]}})");
        QTest::newRow("alternatives of strings") << QByteArray(R"({"channel":{"alternatives":["x"]}})");
        // An alternatives array with any element that is not an object rejects the whole message,
        // even when the first element is valid.
        QTest::newRow("second alternative not an object") << message({}, R"({"transcript":"x"},3)");
        // An empty or missing transcript yields no result, so only messages with text reach the
        // caller.
        QTest::newRow("empty transcript") << message({}, R"({"transcript":""})");
        QTest::newRow("missing transcript") << message({}, R"({"confidence":0.9})");
        QTest::newRow("transcript not a string") << message({}, R"({"transcript":5})");
        // The JSON reader refuses numbers beyond the double range, so they never reach a conversion.
        QTest::newRow("number beyond double range") << message(R"("start":1e999)");
    }
    void rejectsWhatIsNotAResult()
    {
        QFETCH(QByteArray, bytes);
        // Both functions return an empty list for each rejected input.
        QVERIFY(DeepgramParser::parseMultichannelMessage(bytes).isEmpty());
        QVERIFY(DeepgramParser::parseMessage(bytes, QStringLiteral("coach")).isEmpty());
    }

    void readsFields_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("isFinal");
        QTest::addColumn<QString>("transcript");
        QTest::addColumn<qint64>("startMs");
        QTest::addColumn<qint64>("endMs");
        QTest::addColumn<double>("confidence");

        QTest::newRow("full final result")
            << message(R"("type":"Results","is_final":true,"start":1.5,"duration":0.75)",
                       R"({"transcript":"hello there","confidence":0.93})")
            << true << "hello there" << qint64(1500) << qint64(2250) << 0.93;
        // A missing is_final, start, duration or confidence defaults to false or zero, and channel
        // 0 gives coach and mic.
        QTest::newRow("no type, defaults") << message({}) << false << "hello there" << qint64(0) << qint64(0) << 0.0;
        // A type that is not a string is not compared and does not reject the message.
        QTest::newRow("type not a string is read") << message(R"("type":7,"is_final":true)") << true << "hello there"
                                                   << qint64(0) << qint64(0) << 0.0;
        // The transcript is kept exactly, including whitespace-only and untrimmed text.
        QTest::newRow("single space kept") << message({}, R"({"transcript":" "})") << false << " " << qint64(0)
                                           << qint64(0) << 0.0;
        QTest::newRow("untrimmed text") << message({}, R"({"transcript":"  a b "})") << false << "  a b "
                                        << qint64(0) << qint64(0) << 0.0;
        QTest::newRow("end not from truncated start") << message(R"("start":0.1,"duration":0.2)") << false
                                                      << "hello there" << qint64(100) << qint64(300) << 0.0;
        // Only a real JSON boolean counts for is_final, and only real numbers count for start and
        // duration; strings are treated as absent.
        QTest::newRow("is_final not a boolean") << message(R"("is_final":"true")") << false << "hello there"
                                                << qint64(0) << qint64(0) << 0.0;
        QTest::newRow("times as strings are absent") << message(R"("start":"2","duration":"1")") << false
                                                     << "hello there" << qint64(0) << qint64(0) << 0.0;
        QTest::newRow("only the first alternative")
            << message({}, R"({"transcript":"first","confidence":0.5},{"transcript":"second","confidence":0.9})")
            << false << "first" << qint64(0) << qint64(0) << 0.5;
        // Negative times are kept: -1.25 s gives -1250 ms, and adding 0.5 s gives -750 ms.
        QTest::newRow("negative start") << message(R"("start":-1.25,"duration":0.5)") << false << "hello there"
                                        << qint64(-1250) << qint64(-750) << 0.0;
        // Out of range for int64 milliseconds: treated as absent rather than converted.
        QTest::newRow("huge start") << message(R"("start":1e300,"duration":0.5)") << false << "hello there"
                                    << qint64(0) << qint64(500) << 0.0;
        // 1e17 s of duration does not fit in int64 milliseconds either, so the duration is treated
        // as absent and the end equals the start.
        QTest::newRow("huge duration") << message(R"("start":2,"duration":1e17)") << false << "hello there"
                                       << qint64(2000) << qint64(2000) << 0.0;
    }
    void readsFields()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, isFinal);
        QFETCH(QString, transcript);
        QFETCH(qint64, startMs);
        QFETCH(qint64, endMs);
        QFETCH(double, confidence);

        const auto results = DeepgramParser::parseMultichannelMessage(bytes);
        QCOMPARE(results.size(), 1);
        const DeepgramResult expected{QStringLiteral("coach"), QStringLiteral("mic"), isFinal, transcript,
                                      startMs, endMs, confidence};
        QCOMPARE(results.first(), expected);
    }

    void mapsChannelIndex_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("speaker");
        QTest::addColumn<QString>("channel");

        // The index is looked up at top level, then inside channel, then inside metadata, and the
        // first usable integer wins. Index 0 names coach and mic, 1 names client and system, and
        // any other n names channel<n> for both.
        QTest::newRow("none gives 0") << message({}) << "coach" << "mic";
        QTest::newRow("top-level 1") << message(R"("channel_index":1)") << "client" << "system";
        QTest::newRow("top-level array [1,2]") << message(R"("channel_index":[1,2])") << "client" << "system";
        QTest::newRow("[2]") << message(R"("channel_index":[2])") << "channel2" << "channel2";
        // Only the first array element is read, and negative indices are used as they are.
        QTest::newRow("-1") << message(R"("channel_index":[-1,2])") << "channel-1" << "channel-1";
        QTest::newRow("string 1") << message(R"("channel_index":"1")") << "client" << "system";
        QTest::newRow("string +1") << message(R"("channel_index":"+1")") << "client" << "system";
        // Numbers are truncated toward zero: 1.9 gives 1 and -2.7 gives -2.
        QTest::newRow("fraction truncated") << message(R"("channel_index":1.9)") << "client" << "system";
        QTest::newRow("negative fraction truncated") << message(R"("channel_index":-2.7)") << "channel-2"
                                                     << "channel-2";
        QTest::newRow("largest int64") << message(R"("channel_index":9223372036854775807)")
                                       << "channel9223372036854775807" << "channel9223372036854775807";
        QTest::newRow("inside channel") << message({}, R"({"transcript":"x"})", R"("channel_index":[1])") << "client"
                                        << "system";
        QTest::newRow("inside metadata") << message(R"("metadata":{"channel_index":[3]})") << "channel3"
                                         << "channel3";
        QTest::newRow("top level wins") << message(R"("channel_index":1,"metadata":{"channel_index":3})", R"({"transcript":"x"})",
                                                   R"("channel_index":2)")
                                        << "client" << "system";
        // An empty array is not usable, so the lookup moves on to the next place.
        QTest::newRow("empty array falls through to channel")
            << message(R"("channel_index":[],"metadata":{"channel_index":3})", R"({"transcript":"x"})",
                       R"("channel_index":[2])")
            << "channel2" << "channel2";
        QTest::newRow("empty arrays fall through to metadata")
            << message(R"("channel_index":[],"metadata":{"channel_index":[3]})", R"({"transcript":"x"})",
                       R"("channel_index":[])")
            << "channel3" << "channel3";
        QTest::newRow("all empty gives 0") << message(R"("channel_index":[],"metadata":{"channel_index":[]})")
                                           << "coach" << "mic";
        // Strings count only if they are an optionally signed run of digits within int64. Leading
        // spaces, decimals, words, an empty string or a lone sign fall through to the next place
        // or to 0.
        QTest::newRow("spaced string falls through") << message(R"("channel_index":" 1","metadata":{"channel_index":3})")
                                                     << "channel3" << "channel3";
        QTest::newRow("decimal string falls through") << message(R"("channel_index":"1.0")") << "coach" << "mic";
        QTest::newRow("word falls through") << message(R"("channel_index":"one")") << "coach" << "mic";
        QTest::newRow("empty string falls through") << message(R"("channel_index":"")") << "coach" << "mic";
        QTest::newRow("sign only falls through") << message(R"("channel_index":"-")") << "coach" << "mic";
        QTest::newRow("string beyond int64 falls through") << message(R"("channel_index":"9223372036854775808")")
                                                           << "coach" << "mic";
        // 1e19 is beyond int64, so the metadata index 1 is used.
        QTest::newRow("number beyond int64 falls through")
            << message(R"("channel_index":1e19,"metadata":{"channel_index":1})") << "client" << "system";
        // A first element that is not an integer ends the lookup in that place; the 1 after it is
        // never read.
        QTest::newRow("only the first element is read") << message(R"("channel_index":["x",1])") << "coach" << "mic";
        QTest::newRow("nested array is no integer") << message(R"("channel_index":[[1]])") << "coach" << "mic";
        QTest::newRow("boolean is no integer") << message(R"("channel_index":true)") << "coach" << "mic";
        // With no index at top level or in channel, the metadata value decides.
        QTest::newRow("channel not an object skips its index") << message(R"("metadata":{"channel_index":1})")
                                                               << "client" << "system";
    }
    void mapsChannelIndex()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, speaker);
        QFETCH(QString, channel);
        const auto results = DeepgramParser::parseMultichannelMessage(bytes);
        QCOMPARE(results.size(), 1);
        QCOMPARE(results.first().speaker, speaker);
        QCOMPARE(results.first().channel, channel);
    }

    void fixedSpeakerIgnoresChannelIndex_data()
    {
        QTest::addColumn<QString>("speaker");
        QTest::addColumn<QString>("channel");
        QTest::newRow("coach") << "coach" << "mic";
        QTest::newRow("client") << "client" << "system";
        // The channel is mic only for the exact, case-sensitive speaker coach; any other speaker
        // gets system, and channel_index is ignored.
        QTest::newRow("capital Coach") << "Coach" << "system";
        QTest::newRow("anyone") << "guest" << "system";
    }
    void fixedSpeakerIgnoresChannelIndex()
    {
        QFETCH(QString, speaker);
        QFETCH(QString, channel);
        // Times are still converted: start 2 s gives 2000 ms, and adding 1 s gives 3000 ms.
        const auto results = DeepgramParser::parseMessage(message(R"("channel_index":[1],"start":2,"duration":1)"), speaker);
        QCOMPARE(results.size(), 1);
        QCOMPARE(results.first().speaker, speaker);
        QCOMPARE(results.first().channel, channel);
        QCOMPARE(results.first().startMs, 2000);
        QCOMPARE(results.first().endMs, 3000);
    }

    void pcmToFloats()
    {
        const QByteArray fourBytes("\xFF\x7F\x00\x80", 4);
        // Reads count little-endian samples and divides each by 32767. 0x7FFF gives 1.0, 0x8000
        // gives slightly below -1, and a sample past the data becomes 0.
        auto values = pcm16LEFloats(fourBytes, 3);
        QCOMPARE(values.size(), size_t(3));
        QCOMPARE(values[0], 1.0f);
        QCOMPARE(values[1], -32768.0f / 32767.0f);
        QVERIFY(values[1] < -1.0f);
        QCOMPARE(values[2], 0.0f);

        // The odd fifth byte is ignored, so the third requested sample is padding.
        values = pcm16LEFloats(QByteArray("\x01\x00\x02\x00\x03", 5), 3);
        QCOMPARE(values, (std::vector<float>{1 / 32767.0f, 2 / 32767.0f, 0.0f}));

        QCOMPARE(pcm16LEFloats(fourBytes, 1), std::vector<float>{1.0f});
        // A zero or negative count gives an empty vector.
        QVERIFY(pcm16LEFloats(fourBytes, 0).empty());
        QVERIFY(pcm16LEFloats(fourBytes, -4).empty());
        // Without a count, every whole sample is read: three bytes give the single sample 0x4000.
        QCOMPARE(pcm16LEFloats(QByteArray("\x00\x40\x00", 3)), std::vector<float>{16384 / 32767.0f});
    }
};

QTEST_GUILESS_MAIN(DeepgramParserTest)
#include "tst_deepgramparser.moc"
