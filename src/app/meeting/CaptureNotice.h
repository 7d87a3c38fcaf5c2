#pragma once

#include <QString>

#include <optional>

namespace cobblewick {

class CaptureControl;

// While a recording captures, what is not being captured and why, in the coach's words;
// none when both sides are. The meeting screen and the window's banner say it alike.
std::optional<QString> captureNoticeText(const CaptureControl &capture);

} // namespace cobblewick
