#pragma once

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <functional>

namespace cobblewick {

// The user's time zone, locale and current moment, as DateText reads them; dates are
// written in the locale's own calendar. The default is the system's; tests pin all three.
struct DateContext {
    QTimeZone zone;
    QLocale locale;
    std::function<QDateTime()> now;

    static DateContext system();
};

} // namespace cobblewick
