/*
 * Builds the text once, with the code and libpulse's text for it, and keeps it as UTF-8 so what()
 * returns a pointer that stays valid.
 */
#include "audio/pulse/PulseError.h"

#include <pulse/error.h>

namespace cobblewick {

PulseError::PulseError(const QString &what, int code)
    : m_code(code)
    , m_text(QStringLiteral("%1 failed (PulseAudio error %2: %3)")
                 .arg(what)
                 .arg(code)
                 .arg(QString::fromUtf8(pa_strerror(code)))
                 .toUtf8())
{
}

} // namespace cobblewick
