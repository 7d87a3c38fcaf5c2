/*
 * open makes a mono float stream at the caller's rate, sets its callbacks, connects it corked and
 * waits under the connection lock for READY. start uncorks the stream and waits for the server's
 * acknowledgement. On the event thread, readable passes each fragment to deliver, which regroups
 * samples into fixed blocks for the handler. Failure and suspension go through the connection's
 * notify. The destructor clears the callbacks under the lock before disconnecting, so none reaches
 * a freed object.
 */
#include "audio/pulse/PulseRecordStream.h"

#include "audio/pulse/PulseError.h"

#include <pulse/error.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <cstring>

namespace cobblewick {

namespace {

// Filled by the cork callback on the event thread while start waits on it.
struct Completion {
    pa_threaded_mainloop *mainloop;
    bool done = false;
    bool success = false;
};

void completed(pa_stream *, int success, void *userdata)
{
    auto *completion = static_cast<Completion *>(userdata);
    completion->done = true;
    completion->success = success != 0;
    pa_threaded_mainloop_signal(completion->mainloop, 0);
}

} // namespace

struct PulseRecordStream::Callbacks {
    static void stateChanged(pa_stream *stream, void *userdata)
    {
        auto *self = static_cast<PulseRecordStream *>(userdata);
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (state == PA_STREAM_READY) {
            // A failure before READY is not reported here; open throws instead.
            self->m_ready = true;
        } else if (!PA_STREAM_IS_GOOD(state) && self->m_ready) {
            self->m_ready = false;
            self->m_connection->notify(QStringLiteral("capture stream failed"));
        }
        // Wakes open's wait, which checks the state again.
        pa_threaded_mainloop_signal(self->m_connection->mainloop(), 0);
    }

    static void readable(pa_stream *stream, size_t, void *userdata)
    {
        auto *self = static_cast<PulseRecordStream *>(userdata);
        // Drains everything queued. Each successful peek must be followed by a drop.
        while (pa_stream_readable_size(stream) > 0) {
            const void *data = nullptr;
            size_t bytes = 0;
            // Zero bytes means nothing is queued.
            if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
                return;
            // A hole (data == nullptr) carries no samples; it is skipped.
            if (data)
                self->deliver(static_cast<const float *>(data), bytes / sizeof(float));
            // A hole is dropped too, or the read position would never move past it.
            pa_stream_drop(stream);
        }
    }

    static void suspended(pa_stream *stream, void *userdata)
    {
        // Only suspension is reported, not resumption.
        if (pa_stream_is_suspended(stream) == 1)
            static_cast<PulseRecordStream *>(userdata)->m_connection->notify(QStringLiteral("capture device suspended"));
    }
};

PulseRecordStream::PulseRecordStream(std::shared_ptr<PulseConnection> connection, int blockFrames, BlockHandler onBlock)
    : m_connection(std::move(connection))
    , m_blockFrames(std::size_t(std::max(blockFrames, 0)))
    , m_onBlock(std::move(onBlock))
{
}

std::unique_ptr<PulseRecordStream> PulseRecordStream::open(std::shared_ptr<PulseConnection> connection,
                                                           const Options &options, BlockHandler onBlock)
{
    std::unique_ptr<PulseRecordStream> stream(new PulseRecordStream(std::move(connection), options.blockFrames, std::move(onBlock)));
    PulseConnection &pulse = *stream->m_connection;
    // The lock is declared after stream, so on a throw it is released before the destructor takes
    // it again.
    PulseConnection::Locker lock(pulse);

    pa_sample_spec format;
    format.format = PA_SAMPLE_FLOAT32NE;
    format.channels = 1;
    // The rate is truncated to an integer.
    format.rate = std::uint32_t(options.sampleRate);
    pa_proplist *props = pa_proplist_new();
    if (!options.mediaName.isEmpty())
        pa_proplist_sets(props, PA_PROP_MEDIA_NAME, options.mediaName.constData());
    // The filter.want property asks the server to route this stream through its echo-cancel
    // filter.
    if (options.echoCancel)
        pa_proplist_sets(props, PA_PROP_FILTER_WANT, "echo-cancel");
    stream->m_stream = pa_stream_new_with_proplist(pulse.context(), options.mediaName.constData(), &format, nullptr, props);
    pa_proplist_free(props);
    if (!stream->m_stream)
        throw PulseError(QStringLiteral("create record stream"), pulse.lastError());

    pa_stream *s = stream->m_stream;
    // The callbacks get the raw pointer. It stays valid because the destructor clears them first.
    pa_stream_set_state_callback(s, &Callbacks::stateChanged, stream.get());
    pa_stream_set_read_callback(s, &Callbacks::readable, stream.get());
    pa_stream_set_suspended_callback(s, &Callbacks::suspended, stream.get());

    // Fragments of about one block keep the latency near the block length.
    pa_buffer_attr attr;
    // -1 leaves a field to the server. Only fragsize matters for recording.
    attr.maxlength = std::uint32_t(-1);
    attr.tlength = attr.prebuf = attr.minreq = std::uint32_t(-1);
    // 480-frame blocks give 1920-byte fragments. With block size 0 it uses 1024 frames, which is
    // 4096 bytes.
    attr.fragsize = std::uint32_t((stream->m_blockFrames ? stream->m_blockFrames : 1024) * sizeof(float));
    // A moved stream would keep its old rate (the server moves a microphone stream to a new
    // default source, at once, on PipeWire) and a moved monitor stream could end up on a
    // microphone: the owner's restart opens the right source at its own rate instead.
    const auto flags = pa_stream_flags_t(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    const QString what = QStringLiteral("connect record stream");
    // An empty device name passes null, so the server picks its default source.
    if (pa_stream_connect_record(s, options.device.isEmpty() ? nullptr : options.device.constData(), &attr, flags) < 0)
        throw PulseError(what, pulse.lastError());
    const bool settled = pulse.waitLocked([s] {
        const pa_stream_state_t state = pa_stream_get_state(s);
        return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
    });
    if (pa_stream_get_state(s) != PA_STREAM_READY)
        throw PulseError(what, settled ? pulse.lastError() : int(PA_ERR_TIMEOUT));
    return stream;
}

PulseRecordStream::~PulseRecordStream()
{
    // m_stream is null when open failed to create it.
    if (!m_stream)
        return;
    PulseConnection::Locker lock(*m_connection);
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_set_read_callback(m_stream, nullptr, nullptr);
    pa_stream_set_suspended_callback(m_stream, nullptr, nullptr);
    // Only a stream that has not failed is disconnected; a failed one is just released.
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream)))
        pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
}

void PulseRecordStream::start()
{
    PulseConnection &pulse = *m_connection;
    PulseConnection::Locker lock(pulse);
    Completion completion{pulse.mainloop(), false, false};
    const QString what = QStringLiteral("start record stream");
    pa_operation *op = pa_stream_cork(m_stream, 0, &completed, &completion);
    if (!op)
        throw PulseError(what, pulse.lastError());
    // The operation is cancelled even after success, so the callback cannot reach completion, a
    // local, after a timeout.
    const bool settled = pulse.waitLocked([&completion] { return completion.done; });
    pa_operation_cancel(op);
    pa_operation_unref(op);
    if (!settled || !completion.success)
        throw PulseError(what, settled ? pulse.lastError() : int(PA_ERR_TIMEOUT));
}

std::optional<PulseConnection::SourceInfo> PulseRecordStream::source() const
{
    std::uint32_t index;
    {
        PulseConnection::Locker lock(*m_connection);
        // The index is read under the lock. The lock is released before sourceInfo takes it again.
        index = pa_stream_get_device_index(m_stream);
    }
    // The stream is not connected to any source.
    if (index == PA_INVALID_INDEX)
        return std::nullopt;
    return m_connection->sourceInfo(index);
}

void PulseRecordStream::deliver(const float *samples, std::size_t count)
{
    // With block size 0 the handler gets each fragment as it is.
    if (m_blockFrames == 0) {
        m_onBlock(std::span<const float>(samples, count));
        return;
    }
    // Whole blocks straight from the server's fragment where possible, the rest through m_pending.
    while (count > 0) {
        // With 480-frame blocks and a first fragment of 1000 samples: 480 and 480 go straight
        // through and 40 wait in m_pending. A next fragment of 1000 puts 440 into m_pending to
        // finish a block, then 480 go straight through and 80 wait.
        if (m_pending.empty() && count >= m_blockFrames) {
            m_onBlock(std::span<const float>(samples, m_blockFrames));
            samples += m_blockFrames;
            count -= m_blockFrames;
            continue;
        }
        // Takes no more than what completes the pending block.
        const std::size_t take = std::min(count, m_blockFrames - m_pending.size());
        m_pending.insert(m_pending.end(), samples, samples + take);
        samples += take;
        count -= take;
        if (m_pending.size() == m_blockFrames) {
            m_onBlock(m_pending);
            m_pending.clear();
        }
    }
}

} // namespace cobblewick
