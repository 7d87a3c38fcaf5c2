#pragma once

#include <QString>

namespace cobblewick {

// A time in milliseconds as "m:ss": whole minutes (never folded into hours), then the
// seconds of the minute in two digits; both truncated toward zero.
QString minutesSeconds(qint64 milliseconds);

} // namespace cobblewick
