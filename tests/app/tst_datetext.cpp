/*
 * Drives DateText through Qt Test data tables: which ISO 8601 texts it accepts as instants, where
 * a bare date lands in the pinned zone, and how relative labels, times, ranges, days and months
 * come out for each locale and calendar. Each test that depends on zone, locale or the current
 * moment first builds a PinnedContext, so DateText's shared context is set before the calls under
 * test and reset when the scope ends. Expected instants are compared as milliseconds since the
 * epoch, so only the moment counts and not the zone a QDateTime carries.
 */
#include "components/DateText.h"

#include <QTest>

using namespace cobblewick;

namespace {

// Builds expected values with Qt's own ISO parser, which keeps milliseconds; every text given to
// it here ends in Z, so the result is a fixed UTC instant rather than local time.
QDateTime utc(const char *text) { return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs); }

// Pins zone, locale and now for one test.
struct PinnedContext {
    // The clock lambda captures now by value, so every call DateText makes to it returns the same
    // moment for as long as this context is set.
    PinnedContext(const QByteArray &zone, const QString &locale, const QDateTime &now)
    {
        DateText::setContext(DateContext{QTimeZone(zone), QLocale(locale), [now] { return now; }});
    }
    // Resetting in the destructor also runs when a failed QCOMPARE returns early, so the next test
    // never sees this one's zone, locale or now.
    ~PinnedContext() { DateText::resetContext(); }
};

} // namespace

class DateTextTest : public QObject {
    Q_OBJECT

private slots:
    void parsesOnlyTheThreeFormsWhole_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected"); // invalid: no date

        QTest::newRow("fraction, Z") << "2025-03-04T09:30:00.250Z" << utc("2025-03-04T09:30:00.250Z");
        QTest::newRow("no fraction, Z") << "2025-03-04T09:30:00Z" << utc("2025-03-04T09:30:00Z");
        // Offsets are taken off to reach UTC: 09:30 at +02:00 is 07:30Z, and 09:30 at -08:00 is
        // 17:30Z, with the .5 fraction read as 500 ms.
        QTest::newRow("east offset") << "2025-03-04T09:30:00+02:00" << utc("2025-03-04T07:30:00Z");
        QTest::newRow("west offset, fraction") << "2025-03-04T09:30:00.5-08:00" << utc("2025-03-04T17:30:00.500Z");
        // Only millisecond precision survives the comparison, so .123456 must equal .123.
        QTest::newRow("six fraction digits") << "2025-03-04T09:30:00.123456Z" << utc("2025-03-04T09:30:00.123Z");
        QTest::newRow("leap day") << "2024-02-29T00:00:00Z" << utc("2024-02-29T00:00:00Z");
        // 00:30 at +05:30 is 19:00 on the previous day in UTC, so the date itself changes.
        QTest::newRow("day crosses at offset") << "2025-01-01T00:30:00+05:30" << utc("2024-12-31T19:00:00Z");
        // A time with neither Z nor an offset names no instant and is rejected instead of being
        // read in some zone.
        QTest::newRow("no zone") << "2025-03-04T09:30:00" << QDateTime();
        QTest::newRow("no zone, fraction") << "2025-03-04T09:30:00.250" << QDateTime();
        // The text must match whole: extra characters before or after, a space between date and
        // time, missing seconds, an empty fraction or an offset without its colon each fail.
        QTest::newRow("trailing garbage") << "2025-03-04T09:30:00Zjunk" << QDateTime();
        QTest::newRow("date with garbage") << "2025-03-04x" << QDateTime();
        QTest::newRow("date then time") << "2025-03-04 09:30" << QDateTime();
        QTest::newRow("leading space") << " 2025-03-04T09:30:00Z" << QDateTime();
        QTest::newRow("trailing space") << "2025-03-04 " << QDateTime();
        QTest::newRow("no seconds") << "2025-03-04T09:30Z" << QDateTime();
        QTest::newRow("empty fraction") << "2025-03-04T09:30:00.Z" << QDateTime();
        QTest::newRow("offset without colon") << "2025-03-04T09:30:00+0200" << QDateTime();
        // Out-of-range fields are rejected rather than rolled over: hour 24, 30 February, 29
        // February of 2025 and month 13.
        QTest::newRow("hour 24") << "2025-03-04T24:00:00Z" << QDateTime();
        QTest::newRow("30 February") << "2025-02-30" << QDateTime();
        QTest::newRow("29 February, common year") << "2025-02-29T10:00:00Z" << QDateTime();
        QTest::newRow("month 13") << "2025-13-01" << QDateTime();
        // Each field needs its full width, so 2025-3-4 fails.
        QTest::newRow("short fields") << "2025-3-4" << QDateTime();
        // Year 0000 fails in both the bare-date and the date-time form, while 0001 still parses.
        QTest::newRow("year 0000") << "0000-03-04" << QDateTime();
        QTest::newRow("year 0000, date-time") << "0000-03-04T09:30:00Z" << QDateTime();
        QTest::newRow("year 0001") << "0001-03-04T09:30:00Z" << utc("0001-03-04T09:30:00Z");
        // Digits outside ASCII are refused even when the rest of the date is well formed.
        QTest::newRow("non-ASCII digits") << QString::fromUtf8("٢٠٢٥-03-04") << QDateTime();
        QTest::newRow("empty") << "" << QDateTime();
    }

    void parsesOnlyTheThreeFormsWhole()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        const auto parsed = DateText::date(std::optional<QString>(text));
        // Whether a result exists must match the row's validity; the milliseconds are compared
        // only when both sides exist.
        QCOMPARE(parsed.has_value(), expected.isValid());
        if (parsed)
            QCOMPARE(parsed->toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
        // Checked again in every row: an empty optional never yields a date.
        QVERIFY(!DateText::date(std::optional<QString>()).has_value());
    }

    void bareDateIsTheFirstInstantOfThatDayInTheUsersZone_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");

        // Midnight on 4 March at +05:30 is 18:30Z on 3 March, and at -08:00 it is 08:00Z on 4
        // March; the locale differs between rows but the expected instant depends on the zone
        // alone.
        QTest::newRow("UTC+5:30") << QByteArray("UTC+05:30") << "de_DE" << "2025-03-04" << utc("2025-03-03T18:30:00Z");
        QTest::newRow("UTC-8") << QByteArray("UTC-08:00") << "en_US" << "2025-03-04" << utc("2025-03-04T08:00:00Z");
        // Clocks went from 00:00 to 01:00 that night: the day starts at 01:00 (-02:00).
        QTest::newRow("midnight skipped") << QByteArray("America/Sao_Paulo") << "pt_BR" << "2018-11-04"
                                          << utc("2018-11-04T03:00:00Z");
    }

    void bareDateIsTheFirstInstantOfThatDayInTheUsersZone()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        // The pinned now lies months away from every tested date, so these rows exercise the zone
        // and not the clock.
        PinnedContext pinned(zone, locale, utc("2025-06-01T12:00:00Z"));
        const auto parsed = DateText::date(std::optional<QString>(text));
        QVERIFY(parsed);
        QCOMPARE(parsed->toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
    }

    void relativeFollowsTheUsersDays_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        // 00:15 on 5 March at UTC+5:30.
        const QDateTime india = utc("2025-03-04T18:45:00Z");
        // Now is 00:15 local on 5 March: 18:30Z is local midnight, the first instant of today, and
        // one second earlier is 23:59:59 on 4 March, yesterday.
        QTest::newRow("+5:30 just after midnight") << QByteArray("UTC+05:30") << india << "2025-03-04T18:30:00Z" << "Today";
        QTest::newRow("+5:30 just before midnight") << QByteArray("UTC+05:30") << india << "2025-03-04T18:29:59Z" << "Yesterday";
        // Anything before yesterday falls back to the medium date of the local day, here 3 March.
        QTest::newRow("+5:30 two days back") << QByteArray("UTC+05:30") << india << "2025-03-03T18:29:59Z" << "Mar 3, 2025";
        // No tomorrow label exists: 18:30Z on 5 March is 6 March locally and shows as that date.
        QTest::newRow("+5:30 tomorrow") << QByteArray("UTC+05:30") << india << "2025-03-05T18:30:00Z" << "Mar 6, 2025";
        // A bare date is the start of that local day, 18:30Z on 4 March, which is today.
        QTest::newRow("+5:30 bare date today") << QByteArray("UTC+05:30") << india << "2025-03-05" << "Today";
        // 23:30 on 4 March at UTC-8.
        const QDateTime pacific = utc("2025-03-05T07:30:00Z");
        // At 23:30 on 4 March in UTC-08:00, today began at 08:00Z; 07:59:59Z is still 3 March, so
        // yesterday.
        QTest::newRow("-8 start of today") << QByteArray("UTC-08:00") << pacific << "2025-03-04T08:00:00Z" << "Today";
        QTest::newRow("-8 end of yesterday") << QByteArray("UTC-08:00") << pacific << "2025-03-04T07:59:59Z" << "Yesterday";
        // 08:00Z on 5 March is local midnight of 5 March, one day ahead, so it is shown as a date.
        QTest::newRow("-8 tomorrow") << QByteArray("UTC-08:00") << pacific << "2025-03-05T08:00:00Z" << "Mar 5, 2025";
        // The text's own +02:00 does not matter: 10:00Z on 1 April is 02:00 on 1 April in the
        // pinned zone.
        QTest::newRow("-8 future") << QByteArray("UTC-08:00") << pacific << "2025-04-01T12:00:00+02:00" << "Apr 1, 2025";
        // 9 March 2025 had 23 hours on the US west coast; now is 23:30 that day (-07:00).
        const QDateTime changeDay = utc("2025-03-10T06:30:00Z");
        // Day boundaries follow the zone's rules, not a fixed 24 hours: 9 March began at 08:00Z
        // (-08:00) and 10 March at 07:00Z (-07:00), so 07:00Z on 10 March is already tomorrow.
        QTest::newRow("clock change, start of today") << QByteArray("America/Los_Angeles") << changeDay
                                                      << "2025-03-09T08:00:00Z" << "Today";
        QTest::newRow("clock change, end of yesterday") << QByteArray("America/Los_Angeles") << changeDay
                                                        << "2025-03-09T07:59:59Z" << "Yesterday";
        QTest::newRow("clock change, tomorrow") << QByteArray("America/Los_Angeles") << changeDay
                                                << "2025-03-10T07:00:00Z" << "Mar 10, 2025";
        // A text without a zone gives an empty label, whatever the pinned zone is.
        QTest::newRow("no zone") << QByteArray("UTC") << pacific << "2025-03-04T09:30:00" << "";
    }

    void relativeFollowsTheUsersDays()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, now);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // The locale is fixed to en_US so the medium dates compare as English text.
        PinnedContext pinned(zone, QStringLiteral("en_US"), now);
        QCOMPARE(DateText::relative(text), expected);
    }

    void formatsInTheUsersLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("medium");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("range");
        QTest::addColumn<QString>("shortDate");
        QTest::addColumn<QString>("month");

        // Short times are hours and minutes in every locale, the C locale too.
        QTest::newRow("C") << "C" << "Mar 4, 2025" << "9:30 AM" << "9:30 AM-11:05 AM" << "Mar 4" << "Mar";
        // en_US gives the same texts as the C locale in every column.
        QTest::newRow("en_US") << "en_US" << "Mar 4, 2025" << "9:30 AM" << "9:30 AM-11:05 AM" << "Mar 4" << "Mar";
        QTest::newRow("en_GB") << "en_GB" << "4 Mar 2025" << "09:30" << "09:30-11:05" << "4 Mar" << "Mar";
        // German changes the date order and punctuation and uses its own month names.
        QTest::newRow("de_DE") << "de_DE" << "04.03.2025" << "09:30" << "09:30-11:05" << "4. März" << "Mär";
    }

    void formatsInTheUsersLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QString, medium);
        QFETCH(QString, time);
        QFETCH(QString, range);
        QFETCH(QString, shortDate);
        QFETCH(QString, month);
        // QLocale falls back to another locale for a name it lacks; this stops the row before it
        // would compare that fallback's formats.
        QCOMPARE(QLocale(locale).name(), locale); // Qt knows the locale, whatever the system has
        // London is at UTC+0 on 4 March, so 09:30Z shows as 09:30 and the day stays the 4th.
        PinnedContext pinned("Europe/London", locale, utc("2025-06-01T12:00:00Z"));
        const std::optional<QString> start = QStringLiteral("2025-03-04T09:30:00Z");
        // The end carries a .000 fraction, so the range takes the fractional form too.
        const std::optional<QString> end = QStringLiteral("2025-03-04T11:05:00.000Z");
        // Spaces in these formats differ between data versions (a narrow no-break space).
        const auto plain = [](QString s) {
            // Narrow and ordinary no-break spaces become plain spaces and DateText's two isolate
            // marks are stripped, so rows compare only the visible characters.
            return s.replace(QChar(0x202f), u' ')
                .replace(QChar(0xa0), u' ')
                .remove(DateText::firstStrongIsolate)
                .remove(DateText::popDirectionalIsolate);
        };
        // With now in June, 4 March is neither today nor yesterday, so relative gives the medium
        // date.
        QCOMPARE(plain(DateText::relative(start)), medium);
        QCOMPARE(plain(DateText::time(start)), time);
        // A range joins the two short times with a hyphen and no spaces.
        QCOMPARE(plain(DateText::timeRange(start, end)), range);
        QCOMPARE(plain(DateText::shortDate(start)), shortDate);
        QCOMPARE(plain(DateText::month(start)), month);
        // Compared raw, without plain: the day is the bare number with nothing around it.
        QCOMPARE(DateText::day(start), QStringLiteral("4"));
    }

    void timeRangeTakesWhicheverTimeThereIs()
    {
        PinnedContext pinned("UTC", QStringLiteral("en_US"), utc("2025-06-01T12:00:00Z"));
        const std::optional<QString> start = QStringLiteral("2025-03-04T09:30:00Z");
        const std::optional<QString> end = QStringLiteral("2025-03-04T10:00:00Z");
        const std::optional<QString> bad = QStringLiteral("2025-03-04T10:00:00");
        // Each side of a range is the short time wrapped by isolated, so the expectations are
        // built from DateText itself instead of literal text.
        const QString from = DateText::isolated(DateText::time(start));
        const QString to = DateText::isolated(DateText::time(end));
        // A side that is missing or has no zone is dropped together with the hyphen; with neither
        // side usable the range is empty.
        QCOMPARE(DateText::timeRange(start, bad), from);
        QCOMPARE(DateText::timeRange(std::nullopt, end), to);
        QCOMPARE(DateText::timeRange(bad, std::nullopt), QString());
        // With both sides present, the plain hyphen sits between the two isolated times.
        QCOMPARE(DateText::timeRange(start, end), from + u'-' + to);
    }

    // The badge's day and month, and the short date, all in the locale's own calendar.
    void dayAndMonthTakeTheLocalesCalendar_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("month");

        // 2025-03-04 is 14 Esfand 1403; 2025-04-10 is 12 Shawwal 1446 (Umm al-Qura).
        QTest::newRow("fa_IR") << "fa_IR" << "2025-03-04T09:30:00Z" << "14" << QStringLiteral("اسفند");
        QTest::newRow("ar_SA") << "ar_SA" << "2025-04-10T09:30:00Z" << "12" << QStringLiteral("شوال");
        // A bare date goes through the same calendar, here landing on the first day of a month.
        QTest::newRow("fa_IR, a new year") << "fa_IR" << "2025-03-21" << "1" << QStringLiteral("فروردین");
        // en_US stays on the Gregorian calendar as a control row.
        QTest::newRow("en_US") << "en_US" << "2025-03-04T09:30:00Z" << "4" << "Mar";
    }

    void dayAndMonthTakeTheLocalesCalendar()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(QString, day);
        QFETCH(QString, month);
        // Same guard as in formatsInTheUsersLocale: the row must not silently test a fallback
        // locale.
        QCOMPARE(QLocale(locale).name(), locale);
        // Pinned to UTC so each instant falls on the same day in the zone as in its text.
        PinnedContext pinned("UTC", locale, utc("2025-06-01T12:00:00Z"));
        QCOMPARE(DateText::day(text), day);
        QCOMPARE(DateText::month(text), month);
        // The short date names the same day: the locale's digits for it, and the month.
        const QString shortDate = DateText::shortDate(text);
        QVERIFY2(shortDate.contains(month), qPrintable(shortDate));
        // The day is checked in the locale's own digits: the expected number is turned into an int
        // and formatted back by QLocale, since the short date may not use ASCII digits.
        QVERIFY2(shortDate.contains(QLocale(locale).toString(day.toInt())), qPrintable(shortDate));
    }

    void dayAndMonthTakeTheUsersZone()
    {
        PinnedContext pinned("Europe/Berlin", QStringLiteral("en_US"), utc("2025-06-01T12:00:00Z"));
        // Berlin is one hour ahead of UTC on 4 March and two on 31 March, after its clock change,
        // so both late UTC times fall on the next local day, even across a month.
        QCOMPARE(DateText::day(QStringLiteral("2025-03-04T23:30:00Z")), QStringLiteral("5"));
        QCOMPARE(DateText::day(QStringLiteral("2025-03-31T23:30:00Z")), QStringLiteral("1"));
        QCOMPARE(DateText::month(QStringLiteral("2025-03-31T23:30:00Z")), QStringLiteral("Apr"));
        // A bare date is read as the start of that day in the pinned zone, so its day number stays
        // the same.
        QCOMPARE(DateText::day(QStringLiteral("2025-03-14")), QStringLiteral("14"));
    }

    void noDateGivesTheFallbacks()
    {
        // Now is 20:00Z, which is 01:30 on 5 March at UTC+05:30.
        PinnedContext pinned("UTC+05:30", QStringLiteral("en_US"), utc("2025-03-04T20:00:00Z"));
        using Text = std::optional<QString>;
        // No value, an empty string, a text without a zone and year 0000 in both forms are all
        // treated as no date.
        for (const Text &text : {Text(), Text(QString()), Text("2025-03-04T09:30:00"), Text("0000-01-01"),
                                 Text("0000-01-01T00:00:00Z")}) {
            QCOMPARE(DateText::relative(text), QString());
            QCOMPARE(DateText::time(text), QString());
            // The day falls back to "--", while relative, time and month fall back to empty text.
            QCOMPARE(DateText::day(text), QStringLiteral("--"));
            QCOMPARE(DateText::month(text), QString());
            // Now is already 5 March at UTC+5:30.
            QCOMPARE(DateText::shortDate(text), QStringLiteral("Mar 5"));
        }
    }

    void cachedFormattersFollowAContextChange()
    {
        // 20:00Z on 4 March is still 4 March in UTC but 05:00 on 5 March in Tokyo, nine hours
        // ahead.
        const std::optional<QString> text = QStringLiteral("2025-03-04T20:00:00Z");
        {
            PinnedContext pinned("UTC", QStringLiteral("en_US"), utc("2025-06-01T12:00:00Z"));
            QCOMPARE(DateText::relative(text), QStringLiteral("Mar 4, 2025"));
        }
        {
            // The same text must now give 5 March, so whatever DateText caches for formatting has
            // to follow the new zone.
            PinnedContext pinned("Asia/Tokyo", QStringLiteral("en_US"), utc("2025-06-01T12:00:00Z"));
            QCOMPARE(DateText::relative(text), QStringLiteral("Mar 5, 2025"));
        }
        {
            // Only the locale changes from the block before, and the French month name shows the
            // cached formatters follow the locale as well.
            PinnedContext pinned("Asia/Tokyo", QStringLiteral("fr_FR"), utc("2025-06-01T12:00:00Z"));
            QCOMPARE(DateText::month(text), QStringLiteral("mars"));
        }
    }
};

// Runs without a GUI application, since only text and time values are tested.
QTEST_GUILESS_MAIN(DateTextTest)
#include "tst_datetext.moc"
