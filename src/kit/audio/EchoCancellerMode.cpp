/*
 * Maps echo canceller modes to their raw text and back.
 */
#include "audio/EchoCancellerMode.h"

namespace cobblewick {

QString rawValue(EchoCancellerMode mode)
{
    switch (mode) {
    case EchoCancellerMode::webrtc:
        return QStringLiteral("webrtc");
    case EchoCancellerMode::lightweight:
        return QStringLiteral("lightweight");
    case EchoCancellerMode::off:
        break;
    }
    // Off, and any value outside the three listed, gives "off".
    return QStringLiteral("off");
}

std::optional<EchoCancellerMode> echoCancellerModeFromRawValue(const QString &raw)
{
    // Parsing compares against rawValue itself, so the two directions cannot disagree.
    for (auto mode : {EchoCancellerMode::webrtc, EchoCancellerMode::lightweight, EchoCancellerMode::off}) {
        if (raw == rawValue(mode))
            return mode;
    }
    return std::nullopt;
}

} // namespace cobblewick
