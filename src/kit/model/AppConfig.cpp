/*
 * Reads settings from environment variables again on each call, falling back to the info list and
 * to fixed defaults. Flags compare the lowercased, untrimmed value with word lists. Native echo
 * cancellation is off unless an on word is set. WebRTC and acoustic echo cancellation are on
 * unless an off word is set.
 */
#include "model/AppConfig.h"

#include "model/GoogleClientId.h"
#include "model/InfoList.h"

#include <QJsonArray>

#include <array>
#include <span>

namespace cobblewick {

namespace {

std::optional<QString> environment(const char *name)
{
    // Tells unset apart from set-but-empty, which returns an empty text.
    if (!qEnvironmentVariableIsSet(name))
        return std::nullopt;
    return qEnvironmentVariable(name);
}

// Unset reads as the empty text; the whole value is lowercased and nothing is trimmed.
QString lowercased(const char *name)
{
    return environment(name).value_or(QString()).toLower();
}

constexpr std::array onWords{QLatin1String("1"), QLatin1String("true"), QLatin1String("yes"), QLatin1String("on")};
constexpr std::array offWords{QLatin1String("0"), QLatin1String("false"), QLatin1String("no"), QLatin1String("off")};

bool lowercasedIsOneOf(const char *name, std::span<const QLatin1String> words)
{
    const QString value = lowercased(name);
    // Exact match only: " yes" with a leading space matches no word.
    for (QLatin1String word : words) {
        if (value == word)
            return true;
    }
    return false;
}

// A base address must be absolute: a bare word would parse as a relative reference.
std::optional<QUrl> baseUrlFrom(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

std::optional<QString> nonEmptyEnvironment(const char *name)
{
    auto value = environment(name);
    if (!value || value->isEmpty())
        return std::nullopt;
    return value;
}

} // namespace

QString AppConfig::rawValue(TranscriptionMode mode)
{
    return mode == TranscriptionMode::local ? QStringLiteral("local") : QStringLiteral("deepgram");
}

std::optional<AppConfig::TranscriptionMode> AppConfig::transcriptionModeFromRawValue(const QString &raw)
{
    // Exact and case-sensitive, unlike the lowercased environment read in transcriptionMode.
    if (raw == QLatin1String("deepgram"))
        return TranscriptionMode::deepgram;
    if (raw == QLatin1String("local"))
        return TranscriptionMode::local;
    return std::nullopt;
}

QUrl AppConfig::apiBaseURL()
{
    // The variable only wins when it holds a valid base address. An invalid one falls through to
    // the info list and then to the fixed default.
    if (auto text = environment("COBBLEWICK_API")) {
        if (auto url = baseUrlFrom(*text))
            return *url;
    }
    const QJsonValue listed = InfoList::value(QLatin1String("CobblewickAPIBaseURL"));
    if (listed.isString()) {
        if (auto url = baseUrlFrom(listed.toString()))
            return *url;
    }
    return QUrl(QStringLiteral("http://127.0.0.1:8080"));
}

AppConfig::TranscriptionMode AppConfig::transcriptionMode()
{
    // Anything other than "local" in any case, including unset, selects deepgram.
    return lowercased("COBBLEWICK_TRANSCRIPTION_MODE") == QLatin1String("local")
        ? TranscriptionMode::local
        : TranscriptionMode::deepgram;
}

QString AppConfig::deepgramModel()
{
    // Unset or empty gives the default model.
    return nonEmptyEnvironment("COBBLEWICK_DEEPGRAM_MODEL").value_or(QStringLiteral("nova-3"));
}

QString AppConfig::deepgramApiKey()
{
    // No default: unset gives an empty key.
    return environment("COBBLEWICK_DEEPGRAM_API_KEY").value_or(QString());
}

QString AppConfig::deepgramHost()
{
    return nonEmptyEnvironment("COBBLEWICK_DEEPGRAM_HOST").value_or(QStringLiteral("api.deepgram.com"));
}

QString AppConfig::googleClientID()
{
    if (auto value = nonEmptyEnvironment("COBBLEWICK_GOOGLE_CLIENT_ID"))
        return *value;
    // The info list is tried only when the variable is unset or empty.
    return googleClientIDFromBundle().value_or(QString());
}

QString AppConfig::whisperModel()
{
    // Unlike the model and host getters, a set but empty variable returns empty here.
    return environment("COBBLEWICK_WHISPER_MODEL")
        .value_or(QStringLiteral("openai_whisper-large-v3-v20240930_turbo"));
}

bool AppConfig::nativeEchoCancellationEnabled()
{
    // "TRUE" turns it on; "2" or unset leaves it off.
    return lowercasedIsOneOf("COBBLEWICK_NATIVE_AEC", onWords);
}

bool AppConfig::webRTCEchoCancellationEnabled()
{
    // Unset, or an unknown word such as "maybe", leaves it on.
    return !lowercasedIsOneOf("COBBLEWICK_WEBRTC_AEC", offWords);
}

bool AppConfig::acousticEchoCancellationEnabled()
{
    return !lowercasedIsOneOf("COBBLEWICK_ACOUSTIC_AEC", offWords);
}

std::optional<QString> AppConfig::googleClientIDFromBundle()
{
    const QJsonValue types = InfoList::value(QLatin1String("CFBundleURLTypes"));
    if (!types.isArray())
        return std::nullopt;
    const QJsonArray typeList = types.toArray();
    // The whole list must be dictionaries, as the list's own type demands.
    for (const QJsonValue &type : typeList) {
        if (!type.isObject())
            return std::nullopt;
    }
    for (const QJsonValue &type : typeList) {
        const QJsonValue schemes = type.toObject().value(QLatin1String("CFBundleURLSchemes"));
        // Entries without a scheme list are skipped.
        if (!schemes.isArray())
            continue;
        const QJsonArray schemeList = schemes.toArray();
        // An entry whose list holds any non-text is skipped entirely.
        bool allTexts = true;
        for (const QJsonValue &scheme : schemeList)
            allTexts = allTexts && scheme.isString();
        if (!allTexts)
            continue;
        for (const QJsonValue &scheme : schemeList) {
            // The first scheme, in entry order, that GoogleClientId accepts is returned.
            if (auto clientId = GoogleClientId::fromRedirectScheme(scheme.toString()))
                return clientId;
        }
    }
    return std::nullopt;
}

} // namespace cobblewick
