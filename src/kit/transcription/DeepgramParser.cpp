/*
 * Turns one JSON message from the speech service into at most one DeepgramResult.
 * parseResultMessage checks the message's shape step by step and returns an empty list at the
 * first mismatch. It then looks up a channel index and hands it to a mapping function that names
 * the speaker and the channel; the two public entry points differ only in that mapping. The number
 * helpers turn JSON numbers and decimal strings into int64 without an out-of-range cast.
 * pcm16LEFloats stands apart and converts little-endian 16-bit samples to floats.
 */
#include "transcription/DeepgramParser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QVariant>

#include <cmath>
#include <functional>

namespace cobblewick {
namespace {

// What a ChannelMapping returns for a channel index; both fields are copied into the result
// unchanged.
struct SpeakerAndChannel {
    QString speaker;
    QString channel;
};
using ChannelMapping = std::function<SpeakerAndChannel(std::int64_t channelIndex)>;

// 2^63 exactly: doubles in [-2^63, 2^63) convert to int64 without overflow.
constexpr double kInt64Bound = 9223372036854775808.0;

// A double as int64, truncated toward zero; none when it is not finite or out of range,
// where a plain cast would be undefined.
std::optional<std::int64_t> truncatedInt64(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const double t = std::trunc(value);
    // -2^63 is exactly int64's minimum and is kept, while 2^63 is one past the maximum; so 9.3e18
    // gives none.
    if (t < -kInt64Bound || t >= kInt64Bound)
        return std::nullopt;
    return std::int64_t(t);
}

// A decimal integer: optional sign then digits only, in the int64 range.
std::optional<std::int64_t> decimalInt64(const QString &text)
{
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    // Empty text, or a lone "+" or "-", has no digits and gives none.
    if (i == text.size())
        return std::nullopt;
    // Only ASCII digits may follow the sign, so text such as " 12" or "1e3" gives none.
    for (qsizetype k = i; k < text.size(); ++k) {
        if (text[k] < u'0' || text[k] > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, 10);
    // toLongLong fails on overflow, so "9223372036854775808" gives none.
    if (!ok)
        return std::nullopt;
    return std::int64_t(value);
}

// An integer from a JSON number or a decimal string; bools, nulls, arrays and objects give none.
std::optional<std::int64_t> intValue(const QJsonValue &value)
{
    if (value.isDouble()) {
        // Integral literals are kept exactly as int64 by the JSON reader; others are doubles.
        const QVariant exact = value.toVariant();
        // 3 stays exactly 3 even beyond double precision; 2.9 is a double and truncates to 2.
        if (exact.typeId() == QMetaType::LongLong)
            return exact.toLongLong();
        return truncatedInt64(value.toDouble());
    }
    if (value.isString())
        return decimalInt64(value.toString());
    return std::nullopt;
}

// Only an array's first element counts: [1,2] gives 1, and an empty array gives none.
std::optional<std::int64_t> firstChannelIndexValue(const QJsonValue &value)
{
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        if (array.isEmpty())
            return std::nullopt;
        return intValue(array.first());
    }
    return intValue(value);
}

// Tries channel_index at the top, then under channel, then under metadata, and takes the first
// usable value. When none is found it returns 0, which the multichannel mapping labels as the
// coach.
std::int64_t channelIndex(const QJsonObject &top)
{
    if (auto k = firstChannelIndexValue(top.value(QLatin1String("channel_index"))))
        return *k;
    const QJsonValue channel = top.value(QLatin1String("channel"));
    if (channel.isObject()) {
        if (auto k = firstChannelIndexValue(channel.toObject().value(QLatin1String("channel_index"))))
            return *k;
    }
    const QJsonValue metadata = top.value(QLatin1String("metadata"));
    if (metadata.isObject()) {
        if (auto k = firstChannelIndexValue(metadata.toObject().value(QLatin1String("channel_index"))))
            return *k;
    }
    return 0;
}

// A finite number, or none: non-finite values are treated as absent.
std::optional<double> finiteNumber(const QJsonValue &value)
{
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return std::nullopt;
    return value.toDouble();
}

QList<DeepgramResult> parseResultMessage(const QByteArray &message, const ChannelMapping &speakerAndChannel)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(message, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    const QJsonObject top = document.object();

    const QJsonValue type = top.value(QLatin1String("type"));
    // A missing or non-string type is accepted; only a string other than "Results" rejects the
    // message.
    if (type.isString() && type.toString() != QLatin1String("Results"))
        return {};

    const QJsonValue channel = top.value(QLatin1String("channel"));
    if (!channel.isObject())
        return {};
    const QJsonValue alternativesValue = channel.toObject().value(QLatin1String("alternatives"));
    if (!alternativesValue.isArray())
        return {};
    const QJsonArray alternatives = alternativesValue.toArray();
    if (alternatives.isEmpty())
        return {};
    // One non-object alternative rejects the whole message, though only the first alternative is
    // read.
    for (const QJsonValue &alternative : alternatives) {
        if (!alternative.isObject())
            return {};
    }
    const QJsonObject first = alternatives.first().toObject();
    const QJsonValue transcript = first.value(QLatin1String("transcript"));
    // Results with an empty transcript are dropped, so no result ever carries one.
    if (!transcript.isString() || transcript.toString().isEmpty())
        return {};

    const QJsonValue isFinal = top.value(QLatin1String("is_final"));

    // Times whose milliseconds would not fit an int64 count as absent.
    double start = finiteNumber(top.value(QLatin1String("start"))).value_or(0);
    // For example, start 1.5 gives 1500 ms. A start of 1e17 s would overflow in milliseconds, so
    // both start and startMs fall back to 0.
    auto startMs = truncatedInt64(start * 1000);
    if (!startMs) {
        start = 0;
        startMs = 0;
    }
    const double duration = finiteNumber(top.value(QLatin1String("duration"))).value_or(0);
    // With start 1.5 and duration 0.75, endMs is 2250. If the sum overflows, endMs falls back to
    // startMs, which is known to fit.
    auto endMs = truncatedInt64((start + duration) * 1000);
    if (!endMs)
        endMs = truncatedInt64(start * 1000);

    const SpeakerAndChannel who = speakerAndChannel(channelIndex(top));

    DeepgramResult result;
    result.speaker = who.speaker;
    result.channel = who.channel;
    // Only a JSON true counts; a string "true" or an absent field gives false.
    result.isFinal = isFinal.isBool() && isFinal.toBool();
    result.transcript = transcript.toString();
    result.startMs = *startMs;
    result.endMs = *endMs;
    // The confidence is read from the first alternative and becomes 0 when missing or not finite.
    result.confidence = finiteNumber(first.value(QLatin1String("confidence"))).value_or(0);
    return {result};
}

// Any other index k, including a negative one, labels both fields "channel<k>": 2 gives
// "channel2".
SpeakerAndChannel multichannelMapping(std::int64_t k)
{
    if (k == 0)
        return {QStringLiteral("coach"), QStringLiteral("mic")};
    if (k == 1)
        return {QStringLiteral("client"), QStringLiteral("system")};
    const QString label = QStringLiteral("channel") + QString::number(k);
    return {label, label};
}

} // namespace

QList<DeepgramResult> DeepgramParser::parseMultichannelMessage(const QByteArray &message)
{
    return parseResultMessage(message, multichannelMapping);
}

QList<DeepgramResult> DeepgramParser::parseMessage(const QByteArray &message, const QString &speaker)
{
    const QString channel = speaker == QLatin1String("coach") ? QStringLiteral("mic") : QStringLiteral("system");
    // Every channel index maps to the same pair. Capturing by reference is valid because
    // parseResultMessage calls the mapping before returning.
    return parseResultMessage(message, [&](std::int64_t) { return SpeakerAndChannel{speaker, channel}; });
}

std::vector<float> pcm16LEFloats(const QByteArray &pcm, std::optional<qsizetype> sampleCount)
{
    // With 5 bytes there are 2 whole samples. With sampleCount 4 the output has 4 floats, the last
    // two 0. A negative count gives an empty vector.
    const qsizetype whole = pcm.size() / 2;
    const qsizetype n = std::max<qsizetype>(0, sampleCount.value_or(whole));
    std::vector<float> out(size_t(n), 0.0f);
    const auto *bytes = reinterpret_cast<const unsigned char *>(pcm.constData());
    for (qsizetype i = 0; i < std::min(n, whole); ++i) {
        // The low byte comes first: 0x00 0x80 is -32768, which maps slightly below -1 because the
        // divisor is 32767.
        const auto value = std::int16_t(std::uint16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
        out[size_t(i)] = float(value) / 32767.0f;
    }
    return out;
}

} // namespace cobblewick
