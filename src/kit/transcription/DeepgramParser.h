#pragma once

#include "transcription/DeepgramResult.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace cobblewick {

// Reads one message of the speech service into at most one caption result. Nothing here
// fails: a message that is not a usable result gives an empty list.
namespace DeepgramParser {

// Speaker and channel come from the message's channel index: 0 is the coach's microphone,
// 1 the client's system audio, any other k "channel<k>".
QList<DeepgramResult> parseMultichannelMessage(const QByteArray &message);

// Every result carries `speaker`; its channel is "mic" for exactly "coach", else "system".
QList<DeepgramResult> parseMessage(const QByteArray &message, const QString &speaker);

} // namespace DeepgramParser

// 16-bit little-endian PCM to floats (sample / 32767). The output has exactly sampleCount
// values (the whole samples present when no count is given); missing samples are 0 and a
// trailing odd byte is ignored.
std::vector<float> pcm16LEFloats(const QByteArray &pcm, std::optional<qsizetype> sampleCount = std::nullopt);

} // namespace cobblewick
