#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace cobblewick {

// The core library's settings. Every call reads the process environment (and, for
// the backend address and the Google client identifier, the information list) anew;
// nothing is cached and nothing is trimmed. Safe to call from any thread.
class AppConfig {
public:
    AppConfig() = delete;

    enum class TranscriptionMode { deepgram, local };
    static QString rawValue(TranscriptionMode mode);
    // Exactly "deepgram" or "local" (case-sensitive); anything else gives no value.
    static std::optional<TranscriptionMode> transcriptionModeFromRawValue(const QString &raw);

    static QUrl apiBaseURL();
    static TranscriptionMode transcriptionMode();
    static QString deepgramModel();
    static QString deepgramApiKey();
    // The speech service's streaming host, optionally with ":port".
    static QString deepgramHost();
    static QString googleClientID();
    static QString whisperModel();
    static bool nativeEchoCancellationEnabled();
    static bool webRTCEchoCancellationEnabled();
    static bool acousticEchoCancellationEnabled();

private:
    static std::optional<QString> googleClientIDFromBundle();
};

} // namespace cobblewick
