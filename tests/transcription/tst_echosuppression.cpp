/*
 * Tests the caption echo suppression rules with data-driven rows: how text is split into
 * normalized words, when two texts count as echoes, and when a coach segment and a client segment
 * are close enough in time to pair. It also tests how appending a segment drops or removes coach
 * lines that echo a paired client line or the client's interim caption. Each row pins down one
 * boundary case with its expected result.
 */
#include "transcription/CaptionEchoSuppression.h"

#include <QTest>

using namespace cobblewick;
using namespace cobblewick::CaptionEchoSuppression;

namespace {

// Builds a segment for a speaker label: "coach" gets "mic" in the first field and every other
// label gets "system". Confidence is fixed at 0.9.
TranscriptSegmentDTO line(const char *speaker, qint64 start, qint64 end, const char *text)
{
    const QString s = QString::fromLatin1(speaker);
    return {s == QLatin1String("coach") ? QStringLiteral("mic") : QStringLiteral("system"), s, start, end,
            QString::fromUtf8(text), 0.9};
}

// Flattens segments to "label:text" so that a whole list, order included, compares in one
// QCOMPARE.
QStringList texts(const QList<TranscriptSegmentDTO> &lines)
{
    QStringList out;
    for (const auto &l : lines)
        out.append(l.speakerLabel + QLatin1Char(':') + l.text);
    return out;
}

} // namespace

class TestEchoSuppression : public QObject {
    Q_OBJECT

private slots:
    // The rows fix the normalization: text is lowercased and split at any character that is
    // neither a letter nor a digit, such as apostrophes and hyphens. Combining marks stay inside
    // their word, punctuation alone yields no words, and repeated words are not merged.
    void normalizedWords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("case and punctuation") << "Hello, World!" << QStringList{"hello", "world"};
        QTest::newRow("apostrophe splits") << "Don't stop" << QStringList{"don", "t", "stop"};
        QTest::newRow("hyphen and numbers") << "twenty-one 21st" << QStringList{"twenty", "one", "21st"};
        QTest::newRow("punctuation only") << "... !? -" << QStringList{};
        QTest::newRow("unicode letters") << QString::fromUtf8("ÉTÉ über Straße") << QStringList{QString::fromUtf8("été"), QString::fromUtf8("über"), QString::fromUtf8("straße")};
        QTest::newRow("combining mark stays in word") << QString::fromUtf8("Cafe\u0301 ok") << QStringList{QString::fromUtf8("cafe\u0301"), "ok"};
        QTest::newRow("repeats kept") << "no no NO" << QStringList{"no", "no", "no"};
    }

    void normalizedWords()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, words);
        QCOMPARE(CaptionEchoSuppression::normalizedWords(text), words);
    }

    void isLikelyEchoText_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("echo");
        // Case and a trailing full stop don't matter, but an empty or punctuation-only side never
        // counts as an echo.
        QTest::newRow("capital and full stop") << "Okay." << "okay" << true;
        QTest::newRow("empty") << "" << "okay" << false;
        QTest::newRow("punctuation only") << "okay" << "?!" << false;
        // One word against itself three times counts as an echo, but four times does not, so the
        // rule depends on repeats and not just on which words occur.
        QTest::newRow("word vs thrice") << "yes" << "yes yes yes" << true;
        QTest::newRow("word vs four times") << "yes" << "yes yes yes yes" << false;
        QTest::newRow("two words vs one of them") << "very good" << "good" << true;
        QTest::newRow("two two-word texts share one") << "very good" << "very bad" << false;
        QTest::newRow("three words then a fourth") << "we can start" << "we can start now" << true;
        QTest::newRow("five vs four reordered") << "so how was your week" << "week your was how" << true;
        QTest::newRow("three share two") << "i feel tired" << "you feel tired" << false;
        QTest::newRow("substring not word aligned") << "go for" << "go forward" << true;
        // The worked rows set the threshold. Three shared words out of four give 0.75 and count,
        // as "a b c" does against the smaller set "a b c d". Three out of five give 0.6 and don't
        // count, and "three share two" gives 2 of 3, which doesn't count either.
        QTest::newRow("overlap exactly 0.75") << "we talked about money" << "we talked about time" << true;
        QTest::newRow("overlap of the smaller set") << "a b c d" << "a b c e f g h" << true;
        QTest::newRow("overlap just under 0.75") << "one two three four five" << "one two three six seven" << false;
        QTest::newRow("unrelated") << "what did you do" << "the weather is nice" << false;
    }

    void isLikelyEchoText()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, echo);
        QCOMPARE(CaptionEchoSuppression::isLikelyEchoText(a, b), echo);
        // Each row runs in both argument orders, so the rule must not depend on which text comes
        // first.
        QCOMPARE(CaptionEchoSuppression::isLikelyEchoText(b, a), echo); // symmetric
    }

    void arePaired_data()
    {
        QTest::addColumn<qint64>("coachStart");
        QTest::addColumn<qint64>("coachEnd");
        QTest::addColumn<qint64>("clientStart");
        QTest::addColumn<qint64>("clientEnd");
        QTest::addColumn<bool>("paired");
        // The rows agree with pairing when the midpoints are at most 3500 ms apart or the gap
        // between the segments is at most 1500 ms. Here 10000-12000 against 15000-16000 has
        // midpoints 11000 and 15500, which are 4500 apart, and a 3000 ms gap, so the pair fails.
        // The later row at 3501 and 1501 fails both limits by one millisecond.
        QTest::newRow("midpoints 4500 apart, gap 3000") << 10000LL << 12000LL << 15000LL << 16000LL << false;
        QTest::newRow("midpoints 5500 apart, gaps within 1500") << 10000LL << 12000LL << 13000LL << 20000LL << true;
        QTest::newRow("midpoints exactly 3500") << 10000LL << 12000LL << 14500LL << 14500LL << true;
        QTest::newRow("midpoints 3501, gap 1501") << 10000LL << 12000LL << 13501LL << 15501LL << false;
        QTest::newRow("gap exactly 1500") << 0LL << 1000LL << 2500LL << 12500LL << true;
        QTest::newRow("client long before") << 20000LL << 21000LL << 0LL << 18000LL << false;
        QTest::newRow("overlap") << 1000LL << 9000LL << 2000LL << 3000LL << true;
    }

    void arePaired()
    {
        QFETCH(qint64, coachStart);
        QFETCH(qint64, coachEnd);
        QFETCH(qint64, clientStart);
        QFETCH(qint64, clientEnd);
        QFETCH(bool, paired);
        // Both texts are "x", so only the times decide.
        QCOMPARE(CaptionEchoSuppression::arePaired(line("coach", coachStart, coachEnd, "x"),
                                                   line("client", clientStart, clientEnd, "x")),
                 paired);
    }

    void appendSuppressesCoachEchoes_data()
    {
        QTest::addColumn<QList<TranscriptSegmentDTO>>("appended");
        QTest::addColumn<QString>("clientInterim");
        QTest::addColumn<QStringList>("expected");

        // This client line's midpoint is 11000 ms. The coach line at 10400-12300 has its midpoint
        // at 11350, so the two pair, and their words match after normalization.
        const auto client = line("client", 10000, 12000, "How was your week?");
        QTest::newRow("coach echo of a paired client line dropped")
            << QList{client, line("coach", 10400, 12300, "how was your week")} << QString()
            << QStringList{"client:How was your week?"};
        // At 12500 the gap is 500 ms, so the lines pair in time, but their words differ and the
        // reply stays.
        QTest::newRow("genuine coach reply kept")
            << QList{client, line("coach", 12500, 14000, "It was busy but good")} << QString()
            << QStringList{"client:How was your week?", "coach:It was busy but good"};
        QTest::newRow("same words far apart in time kept")
            << QList{client, line("coach", 30000, 32000, "how was your week")} << QString()
            << QStringList{"client:How was your week?", "coach:how was your week"};
        // This is the same pair in the other order: the coach line is kept when it arrives, then
        // removed once the paired client line comes.
        QTest::newRow("committed coach line removed when client arrives")
            << QList{line("coach", 10400, 12300, "how was your week"), client} << QString()
            << QStringList{"client:How was your week?"};
        // With no client line at all, a coach line whose words match the client's interim caption
        // is still dropped.
        QTest::newRow("coach echo of the client interim dropped without client line")
            << QList{line("coach", 5000, 6000, "tell me more")} << QStringLiteral("Tell me more about it")
            << QStringList{};
        QTest::newRow("client lines never suppressed")
            << QList{line("client", 10000, 12000, "how was your week"), line("client", 10500, 12500, "how was your week")}
            << QStringLiteral("how was your week")
            << QStringList{"client:how was your week", "client:how was your week"};
        QTest::newRow("other labels take part in no test")
            << QList{line("channel2", 10000, 12000, "how was your week"), line("coach", 10000, 12000, "how was your week")}
            << QString() << QStringList{"channel2:how was your week", "coach:how was your week"};
        // Lines come out ordered by start time, and the two at 1000 ms keep their append order.
        QTest::newRow("sorted by start, equal starts keep order")
            << QList{line("coach", 5000, 6000, "later"), line("client", 1000, 2000, "first"), line("coach", 1000, 1500, "second")}
            << QString() << QStringList{"client:first", "coach:second", "coach:later"};
    }

    void appendSuppressesCoachEchoes()
    {
        QFETCH(QList<TranscriptSegmentDTO>, appended);
        QFETCH(QString, clientInterim);
        QFETCH(QStringList, expected);
        QList<TranscriptSegmentDTO> lines;
        for (const auto &l : appended) {
            // The result is checked after every append, so true must mean the segment is in the
            // list at that moment, matched by id and text. A line removed later still counts as
            // kept at its own append.
            const bool kept = appendSegmentWithEchoSuppression(lines, l, clientInterim);
            QCOMPARE(kept, std::any_of(lines.begin(), lines.end(), [&](const auto &x) { return x.id() == l.id() && x.text == l.text; }));
        }
        QCOMPARE(texts(lines), expected);
    }
};

QTEST_GUILESS_MAIN(TestEchoSuppression)
#include "tst_echosuppression.moc"
