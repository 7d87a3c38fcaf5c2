#include "meeting/MinutesSeconds.h"

namespace cobblewick {

QString minutesSeconds(qint64 milliseconds)
{
    const qint64 minutes = milliseconds / 60000;
    const qint64 seconds = (milliseconds / 1000) % 60;
    // Like "%02d": at least two characters, a sign counting as one.
    return QString::number(minutes) + QLatin1Char(':') + QString::number(seconds).rightJustified(2, QLatin1Char('0'));
}

} // namespace cobblewick
