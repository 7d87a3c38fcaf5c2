/*
 * Turns the backend's date strings into display text in the user's zone and locale. Text is parsed
 * by hand, as a bare yyyy-MM-dd day or a full RFC 3339 date-time, into a UTC QDateTime; the public
 * functions then pick a word (Today, Yesterday, --) or hand the instant to ICU. The DateContext is
 * one process-wide value read on every call, while the ICU formatters and calendar are cached per
 * thread and dropped whenever the context's locale or zone differs from the one they were made
 * for.
 */
#include "DateText.h"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/simpletz.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

namespace cobblewick {

DateContext DateContext::system()
{
    return DateContext{QTimeZone::systemTimeZone(), QLocale::system(), [] { return QDateTime::currentDateTimeUtc(); }};
}

namespace {

DateContext &storedContext()
{
    // Function-local static, so the system context is built on first use and setContext() replaces
    // this one object for every thread.
    static DateContext context = DateContext::system();
    return context;
}

// Value of n ASCII digits at p, or -1.
int number(const QChar *p, int n)
{
    int value = 0;
    for (int i = 0; i < n; ++i) {
        const char16_t c = p[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        // Example: "2024" gives 2, 20, 202, then 2024; any non-digit stops at once with -1, which
        // the callers' range checks then reject.
        value = value * 10 + (c - u'0');
    }
    return value;
}

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Example: February has 29 days in 2024, 28 in 1900 and 29 in 2000. m must already be 1 to 12,
    // which readDate checks before calling.
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
qint64 daysFromCivil(int y, int m, int d)
{
    // Years are counted from March so that February comes last and its leap day never shifts an
    // earlier month. Trace for 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306, doe 135080,
    // and 4 * 146097 + 135080 - 719468 gives 0.
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + qint64(doe) - 719468;
}

// "yyyy-MM-dd" at the start of s; false when s does not begin with a valid one.
bool readDate(QStringView s, int &y, int &m, int &d)
{
    if (s.size() < 10 || s[4] != u'-' || s[7] != u'-')
        return false;
    y = number(s.data(), 4);
    m = number(s.data() + 5, 2);
    d = number(s.data() + 8, 2);
    // There is no year 0 in the calendar the backend writes.
    return y >= 1 && m >= 1 && m <= 12 && d >= 1 && d <= daysInMonth(y, m);
}

// RFC 3339 date-time, whole text: fraction optional, zone ("Z" or "+hh:mm") required.
std::optional<QDateTime> readDateTime(QStringView s)
{
    int y, mo, d;
    // Twenty characters is the shortest accepted form, yyyy-MM-ddThh:mm:ssZ, so s[19] below is
    // always in range.
    if (s.size() < 20 || !readDate(s, y, mo, d) || s[10] != u'T' || s[13] != u':' || s[16] != u':')
        return std::nullopt;
    const int h = number(s.data() + 11, 2);
    const int mi = number(s.data() + 14, 2);
    const int sec = number(s.data() + 17, 2);
    // A seconds value of 60 is refused, so a leap second does not parse.
    if (h < 0 || h > 23 || mi < 0 || mi > 59 || sec < 0 || sec > 59)
        return std::nullopt;
    qsizetype pos = 19;
    int ms = 0;
    if (s[pos] == u'.') {
        const qsizetype start = ++pos;
        // Any number of digits is taken, but only the first three count. Example: ".5" gives 5,
        // then 50, then 500 ms; ".1234" gives 123 ms.
        while (pos < s.size() && s[pos].unicode() >= u'0' && s[pos].unicode() <= u'9') {
            if (pos - start < 3)
                ms = ms * 10 + (s[pos].unicode() - u'0');
            ++pos;
        }
        if (pos == start)
            return std::nullopt;
        for (qsizetype n = pos - start; n < 3; ++n)
            ms *= 10;
    }
    int offsetSeconds = 0;
    if (pos < s.size() && s[pos] == u'Z') {
        ++pos;
    } else if (pos + 6 <= s.size() && (s[pos] == u'+' || s[pos] == u'-') && s[pos + 3] == u':') {
        const int oh = number(s.data() + pos + 1, 2);
        const int om = number(s.data() + pos + 4, 2);
        if (oh < 0 || oh > 23 || om < 0 || om > 59)
            return std::nullopt;
        offsetSeconds = (oh * 3600 + om * 60) * (s[pos] == u'-' ? -1 : 1);
        pos += 6;
    } else {
        return std::nullopt;
    }
    if (pos != s.size())
        return std::nullopt;
    // Subtracting the offset turns wall time into UTC. Example: 2024-03-05T09:30:00.5+01:00 gives
    // 08:30:00.500 UTC.
    const qint64 seconds = daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + sec - offsetSeconds;
    return QDateTime::fromMSecsSinceEpoch(seconds * 1000 + ms, Qt::UTC);
}

QString toQString(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

icu::Locale icuLocale(const QLocale &locale)
{
    // The C locale and any tag ICU cannot take both fall back to en_US_POSIX.
    if (locale.language() == QLocale::C)
        return icu::Locale("en_US_POSIX");
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale result = icu::Locale::forLanguageTag(locale.bcp47Name().toStdString(), status);
    return U_FAILURE(status) ? icu::Locale("en_US_POSIX") : result;
}

icu::TimeZone *icuZone(const QTimeZone &zone, const QDateTime &at)
{
    const QByteArray id = zone.id();
    icu::TimeZone *tz = icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id.toStdString()));
    // ICU hands back its unknown zone, not null, for an id it does not know. The fixed offset is
    // read at the given instant. The caller owns the result; both callers pass it to an ICU object
    // that adopts it.
    if (*tz == icu::TimeZone::getUnknown()) {
        // A fixed offset Qt made up ("UTC+05:30") that ICU has no name for.
        delete tz;
        tz = new icu::SimpleTimeZone(zone.offsetFromUtc(at) * 1000, icu::UnicodeString::fromUTF8(id.toStdString()));
    }
    return tz;
}

// ICU formatters are costly to make, so each thread keeps the ones of the last locale and
// zone it used; a formatter gives the same text as a fresh one of the same settings. The
// calendar is the locale's own, as the formatters', so a day and its month always agree.
class Formatters {
public:
    enum Kind { Medium, Time, MonthDay, Month, KindCount };

    QString format(Kind kind, const QDateTime &instant)
    {
        // Runs first on every call, so a context change since the last call empties the cache
        // before it is used.
        follow(DateText::context());
        std::unique_ptr<icu::DateFormat> &f = m_formats[kind];
        if (!f) {
            UErrorCode status = U_ZERO_ERROR;
            const icu::Locale locale = icuLocale(DateText::context().locale);
            if (kind == Medium)
                f.reset(icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, locale));
            else if (kind == Time)
                f.reset(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
            else
                f.reset(icu::DateFormat::createInstanceForSkeleton(kind == MonthDay ? "MMMd" : "MMM", locale, status));
            // On failure the slot stays empty, so this call returns empty text and the next call
            // tries to build the formatter again.
            if (!f || U_FAILURE(status)) {
                f.reset();
                return {};
            }
            f->adoptTimeZone(icuZone(DateText::context().zone, instant));
        }
        icu::UnicodeString out;
        f->format(UDate(instant.toMSecsSinceEpoch()), out);
        return toQString(out);
    }

    // The day of the month in the locale's calendar; 0 when ICU has none.
    int dayOfMonth(const QDateTime &instant)
    {
        follow(DateText::context());
        UErrorCode status = U_ZERO_ERROR;
        if (!m_calendar) {
            m_calendar.reset(icu::Calendar::createInstance(icuZone(DateText::context().zone, instant),
                                                           icuLocale(DateText::context().locale), status));
            if (!m_calendar || U_FAILURE(status)) {
                m_calendar.reset();
                return 0;
            }
        }
        // The cached calendar is reused by setting a new time, so get() reads the day for this
        // instant only.
        m_calendar->setTime(UDate(instant.toMSecsSinceEpoch()), status);
        const int day = m_calendar->get(UCAL_DATE, status);
        return U_FAILURE(status) ? 0 : day;
    }

private:
    // Drops what was made for another locale or zone.
    void follow(const DateContext &context)
    {
        // Only locale and zone are compared; a change to now alone keeps every cached object.
        if (m_made && context.locale == m_locale && context.zone == m_zone)
            return;
        for (auto &f : m_formats)
            f.reset();
        m_calendar.reset();
        m_locale = context.locale;
        m_zone = context.zone;
        m_made = true;
    }

    bool m_made = false;
    QLocale m_locale;
    QTimeZone m_zone;
    std::unique_ptr<icu::DateFormat> m_formats[KindCount];
    std::unique_ptr<icu::Calendar> m_calendar;
};

Formatters &formatters()
{
    // One cache per thread, so formatters are never shared between threads, while the context they
    // follow is the one process-wide value.
    thread_local Formatters formatters;
    return formatters;
}

QString format(Formatters::Kind kind, const QDateTime &instant)
{
    return formatters().format(kind, instant);
}

QDate localDate(const QDateTime &instant) { return instant.toTimeZone(DateText::context().zone).date(); }

} // namespace

QString DateText::isolated(const QString &date)
{
    if (date.isEmpty())
        return date;
    // Empty text stays empty, so timeRange() can still tell a missing time from a present one.
    return firstStrongIsolate + date + popDirectionalIsolate;
}

const DateContext &DateText::context() { return storedContext(); }

void DateText::setContext(DateContext context) { storedContext() = std::move(context); }

void DateText::resetContext() { storedContext() = DateContext::system(); }

std::optional<QDateTime> DateText::date(QStringView text)
{
    if (text.size() == 10) {
        int y, m, d;
        if (!readDate(text, y, m, d))
            return std::nullopt;
        // The first instant of that day, also where a clock change skips midnight.
        return QDate(y, m, d).startOfDay(context().zone).toUTC();
    }
    return readDateTime(text);
}

std::optional<QDateTime> DateText::date(const Text &text)
{
    if (!text)
        return std::nullopt;
    return date(QStringView(*text));
}

QString DateText::relative(const Text &text)
{
    const auto instant = date(text);
    if (!instant)
        return {};
    const QDate day = localDate(*instant);
    const QDate today = localDate(context().now());
    // Both sides are calendar days in the context's zone; days after today or before yesterday get
    // the medium date.
    if (day == today)
        return QStringLiteral("Today");
    if (day == today.addDays(-1))
        return QStringLiteral("Yesterday");
    return format(Formatters::Medium, *instant);
}

QString DateText::time(const Text &text)
{
    const auto instant = date(text);
    if (!instant)
        return {};
    return format(Formatters::Time, *instant);
}

QString DateText::timeRange(const Text &start, const Text &end)
{
    const QString from = isolated(time(start));
    const QString to = isolated(time(end));
    // Both times give "from-to"; with one, that time alone is returned; with neither, the result
    // is empty.
    if (!from.isEmpty() && !to.isEmpty())
        return from + u'-' + to;
    return from.isEmpty() ? to : from;
}

QString DateText::shortDate(const Text &text)
{
    // Missing or unreadable text shows the current day instead of nothing.
    return format(Formatters::MonthDay, date(text).value_or(context().now()));
}

QString DateText::day(const Text &text)
{
    const auto instant = date(text);
    // An unreadable date and a day ICU could not give both end as "--".
    const int day = instant ? formatters().dayOfMonth(*instant) : 0;
    return day > 0 ? QString::number(day) : QStringLiteral("--");
}

QString DateText::month(const Text &text)
{
    const auto instant = date(text);
    if (!instant)
        return {};
    return format(Formatters::Month, *instant);
}

} // namespace cobblewick
