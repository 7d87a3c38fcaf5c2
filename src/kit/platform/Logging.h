#pragma once

#include <QLoggingCategory>

// Diagnostic categories under the application's reverse-DNS subsystem.
// Only the capture engine and the echo-canceller factory log.
Q_DECLARE_LOGGING_CATEGORY(lcAudioCapture)
Q_DECLARE_LOGGING_CATEGORY(lcAEC)
