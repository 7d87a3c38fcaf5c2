#pragma once

#include "DateContext.h"

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>

namespace cobblewick {

// Turns the backend's date texts into instants and display text for every screen.
// A text is an RFC 3339 date-time (zone required, fraction optional) or a bare
// "yyyy-MM-dd", which stands for the first instant of that day in the user's zone.
// No operation fails: absent or unreadable texts give the fallbacks noted below.
class DateText {
public:
    using Text = std::optional<QString>;

    // The instant in UTC, or nothing.
    static std::optional<QDateTime> date(const Text &text);
    static std::optional<QDateTime> date(QStringView text);
    // "Today", "Yesterday" or the medium date; empty without a date.
    static QString relative(const Text &text);
    // The short time of day; empty without a date.
    static QString time(const Text &text);
    // "start-end", or whichever time there is, each time isolated(); empty when neither.
    static QString timeRange(const Text &start, const Text &end);
    // Abbreviated month and day; the current date without a date.
    static QString shortDate(const Text &text);
    // Day of the month in ASCII digits; "--" without a date.
    static QString day(const Text &text);
    // Abbreviated month name; empty without a date.
    static QString month(const Text &text);

    // A date or time from above set inside a composed text ("Meeting starts …", "Client -
    // …"): isolated (first strong isolate … pop directional isolate), so a right-to-left
    // locale's date reads as the locale writes it inside left-to-right text, and the text
    // around it keeps its order; empty stays empty. Every composition goes through here,
    // and so does a date shown alone in a label, which lays its text out left to right.
    static QString isolated(const QString &date);
    static constexpr QChar firstStrongIsolate{u'\u2068'};
    static constexpr QChar popDirectionalIsolate{u'\u2069'};

    // The zone, locale and clock every call reads (main thread).
    static const DateContext &context();
    static void setContext(DateContext context);
    static void resetContext();

    DateText() = delete;
};

} // namespace cobblewick
