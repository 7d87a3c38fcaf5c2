/*
 * Turns the microphone and computer-audio failures into one sentence: both failing share a
 * sentence, and the wording merges when both reasons are the same, as when each side reports the
 * same reason.
 */
#include "meeting/CaptureNotice.h"

#include "app/CaptureControl.h"

namespace cobblewick {

std::optional<QString> captureNoticeText(const CaptureControl &capture)
{
    const std::optional<QString> mic = capture.micFailure();
    const std::optional<QString> system = capture.systemFailure();
    if (mic && system) {
        // Both sides failing for the same reason give the reason only once.
        if (*mic == *system)
            return QStringLiteral("Nothing is being captured: %1.").arg(*mic);
        return QStringLiteral("Nothing is being captured. Microphone: %1. Computer audio: %2.").arg(*mic, *system);
    }
    if (mic)
        return QStringLiteral("Microphone not captured: %1.").arg(*mic);
    if (system)
        return QStringLiteral("Computer audio not captured: %1.").arg(*system);
    return std::nullopt;
}

} // namespace cobblewick
