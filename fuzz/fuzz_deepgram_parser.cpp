// Feeds arbitrary bytes to the speech-service result parser, as a socket would. A result
// must never carry an empty transcript, and both readings of a message must agree on it.
#include "transcription/DeepgramParser.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

using namespace cobblewick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto multi = DeepgramParser::parseMultichannelMessage(bytes);
    const auto mono = DeepgramParser::parseMessage(bytes, QStringLiteral("coach"));
    if (multi.size() > 1 || multi.size() != mono.size())
        std::abort();
    if (!multi.isEmpty()) {
        const DeepgramResult &a = multi.first();
        const DeepgramResult &b = mono.first();
        if (a.transcript.isEmpty() || a.transcript != b.transcript || a.startMs != b.startMs || a.endMs != b.endMs
            || a.isFinal != b.isFinal)
            std::abort();
    }
    pcm16LEFloats(bytes, qsizetype(size % 4096));
    return 0;
}
