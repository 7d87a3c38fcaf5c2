#pragma once

#include <QLoggingCategory>

// Diagnostic categories under the application's reverse-DNS subsystem.
// The capture engine, the echo-canceller factory and the live captions log.
Q_DECLARE_LOGGING_CATEGORY(lcAudioCapture)
Q_DECLARE_LOGGING_CATEGORY(lcAEC)
Q_DECLARE_LOGGING_CATEGORY(lcTranscription)
