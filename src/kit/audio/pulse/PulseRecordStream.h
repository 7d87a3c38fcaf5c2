#pragma once

#include "audio/pulse/PulseConnection.h"

#include <QByteArray>

#include <functional>
#include <memory>
#include <span>
#include <vector>

struct pa_stream;

namespace cobblewick {

// A 32-bit float mono record stream on one source. Blocks go to the handler on the
// connection's event thread. The server may not move the stream elsewhere: when its source
// goes away, the stream fails. A suspended source or a failed stream is reported through the
// connection's event handler, whose owner opens a new stream where audio comes from then.
class PulseRecordStream {
public:
    using BlockHandler = std::function<void(std::span<const float> block)>;

    struct Options {
        QByteArray device;        // source name; empty means the default source
        double sampleRate = 48000;
        int blockFrames = 0;      // deliver blocks of exactly this many frames; 0: as they come
        bool echoCancel = false;  // ask the server's echo-cancel filter for this stream
        QByteArray mediaName;
    };

    // Connects the stream, not yet running. Throws PulseError ("create record stream",
    // "connect record stream").
    static std::unique_ptr<PulseRecordStream> open(std::shared_ptr<PulseConnection> connection,
                                                   const Options &options, BlockHandler onBlock);
    // Disconnects; once it returns, the handler is not called again.
    ~PulseRecordStream();

    PulseRecordStream(const PulseRecordStream &) = delete;
    PulseRecordStream &operator=(const PulseRecordStream &) = delete;

    // Lets audio flow. Throws PulseError ("start record stream").
    void start();

    // The source the stream reads now (after any move the server made when it connected).
    std::optional<PulseConnection::SourceInfo> source() const;

private:
    struct Callbacks;
    friend struct Callbacks;

    PulseRecordStream(std::shared_ptr<PulseConnection> connection, int blockFrames, BlockHandler onBlock);
    void deliver(const float *samples, std::size_t count);

    const std::shared_ptr<PulseConnection> m_connection;
    const std::size_t m_blockFrames;
    const BlockHandler m_onBlock;
    pa_stream *m_stream = nullptr;
    bool m_ready = false;            // event thread, under the mainloop lock
    std::vector<float> m_pending;    // event thread: frames of an unfinished block
};

} // namespace cobblewick
