#pragma once

#include <QString>

#include <optional>

namespace cobblewick {

// Which echo canceller a speech stream runs.
enum class EchoCancellerMode { webrtc, lightweight, off };

QString rawValue(EchoCancellerMode mode);

// Raw values compare exactly (case included); any other text gives none.
std::optional<EchoCancellerMode> echoCancellerModeFromRawValue(const QString &raw);

} // namespace cobblewick
