/*
 * Streams two 16-bit little-endian PCM sources, coach and client, to the service as one
 * interleaved stereo stream. The caller appends audio to two byte queues on its own thread. On
 * every clock tick the connection, on the runner's thread, drains one frame from each queue, can
 * clean the client's sound out of the coach channel with an echo canceller, and sends the pair
 * coach first. The constructor picks the canceller: a supplied one, with its mode given or
 * inferred from its type, or else one from EchoCancellerFactory chosen by the configuration
 * switches.
 */
#include "transcription/DeepgramMultichannelStream.h"

#include "audio/EchoCancellerFactory.h"
#include "audio/Resampler.h"
#include "audio/WebRTCEchoCanceller.h"
#include "model/AppConfig.h"
#include "transcription/DeepgramConnection.h"
#include "transcription/DeepgramParser.h"
#include "transcription/DeepgramPcmQueue.h"
#include "transcription/DeepgramStreamRunner.h"

#include <algorithm>

namespace cobblewick {

namespace {
constexpr qsizetype frameSamples = DeepgramMultichannelStream::sampleRate * DeepgramMultichannelStream::frameMs / 1000;
}

class MultichannelConnection final : public DeepgramConnection {
public:
    MultichannelConnection(DeepgramStreamOptions options, ResultCallback onResult, StatusCallback onStatus,
                           std::unique_ptr<EchoCanceller> canceller)
        : DeepgramConnection(std::move(options), std::move(onResult), std::move(onStatus),
                             std::chrono::milliseconds(DeepgramMultichannelStream::frameMs)),
          m_canceller(std::move(canceller))
    {
    }

    // The queues are filled on the caller's thread and drained on the connection's thread.
    DeepgramPcmQueue coach{DeepgramMultichannelStream::maxQueuedPCMBytes};
    DeepgramPcmQueue client{DeepgramMultichannelStream::maxQueuedPCMBytes};

protected:
    // The queues were emptied by start() on the caller's thread.
    void resetForStart() override
    {
        if (m_canceller)
            m_canceller->reset();
    }

    // A full frame goes out on every tick whatever is queued, so the stream keeps real-time pace.
    void tick() override { sendAudio(drainStereoFrame(frameSamples), frameSamples); }

    // Sends what was queued when finish() came, in frames of at most 100 ms.
    void flushForFinish() override
    {
        qsizetype remaining = std::max(coach.size(), client.size());
        while (remaining > 0) {
            // remaining counts bytes of the longer queue, two per sample. With frameSamples 1600,
            // 3300 bytes send 1600 samples and then 50; a single odd byte still sends one padded
            // sample, so the loop ends.
            const qsizetype n = remaining <= 1 ? 1 : std::min(remaining / 2, frameSamples);
            sendAudio(drainStereoFrame(n), n);
            remaining -= 2 * n;
        }
    }

    void resetForClose() override
    {
        if (m_canceller)
            m_canceller->reset();
        coach.clear();
        client.clear();
    }

    QList<DeepgramResult> parse(const QByteArray &message) const override
    {
        return DeepgramParser::parseMultichannelMessage(message);
    }

private:
    // n samples of each channel (a short channel padded with silence), the coach cleaned
    // against the client, interleaved coach first.
    QByteArray drainStereoFrame(qsizetype n)
    {
        // The client block is taken first because the coach channel is cleaned against this same
        // block.
        const QByteArray client16 = client.take(2 * n);
        const QByteArray coach16 = cleanCoachEcho(coach.take(2 * n), client16, n);
        // Four bytes per stereo sample: the coach's low and high bytes, then the client's.
        QByteArray frame(4 * n, Qt::Uninitialized);
        char *out = frame.data();
        for (qsizetype i = 0; i < n; ++i) {
            out[4 * i] = coach16[2 * i];
            out[4 * i + 1] = coach16[2 * i + 1];
            out[4 * i + 2] = client16[2 * i];
            out[4 * i + 3] = client16[2 * i + 1];
        }
        return frame;
    }

    QByteArray cleanCoachEcho(const QByteArray &coach16, const QByteArray &client16, qsizetype n)
    {
        if (!m_canceller)
            return coach16;
        // Both blocks go in as n floats each, the client as the second argument, the one the coach
        // is cleaned against.
        const std::vector<float> cleaned =
            m_canceller->process(pcm16LEFloats(coach16, n), pcm16LEFloats(client16, n));
        // A canceller that broke its length promise must not corrupt the frame.
        if (qsizetype(cleaned.size()) != n)
            return coach16;
        return pcm16LE(cleaned);
    }

    const std::unique_ptr<EchoCanceller> m_canceller;
};

DeepgramMultichannelStream::DeepgramMultichannelStream(QString authorizationHeader, QString model,
                                                       ResultCallback onResult, StatusCallback onStatus,
                                                       std::unique_ptr<EchoCanceller> echoCanceller,
                                                       std::optional<EchoCancellerMode> echoCancellerMode,
                                                       DeepgramStreamOptions options)
    : m_authorizationHeader(std::move(authorizationHeader)),
      m_model(std::move(model)),
      m_onStatus(onStatus),
      m_echoCancellerMode(EchoCancellerMode::off)
{
    if (echoCanceller) {
        // With no mode given, a supplied canceller counts as webrtc only when it is a
        // WebRTCEchoCanceller, otherwise as lightweight.
        const bool isWebRTC = dynamic_cast<WebRTCEchoCanceller *>(echoCanceller.get()) != nullptr;
        m_echoCancellerMode = echoCancellerMode.value_or(isWebRTC ? EchoCancellerMode::webrtc
                                                                  : EchoCancellerMode::lightweight);
    } else {
        // Without a supplied canceller, the mode is whatever the factory reports for its choice.
        EchoCancellerFactory::Result chosen = EchoCancellerFactory::make(
            AppConfig::webRTCEchoCancellationEnabled(), AppConfig::acousticEchoCancellationEnabled(), sampleRate);
        echoCanceller = std::move(chosen.canceller);
        m_echoCancellerMode = chosen.mode;
    }
    // onStatus was already copied into m_onStatus, so moving it here still leaves the stream its
    // own copy for start().
    auto connection = std::make_unique<MultichannelConnection>(options, std::move(onResult), std::move(onStatus),
                                                               std::move(echoCanceller));
    // Ownership passes to the runner next; the stream reaches the queues through this pointer.
    m_connection = connection.get();
    m_runner = std::make_unique<DeepgramStreamRunner>(std::move(connection), options,
                                                      QStringLiteral("app.cobblewick.deepgram.multichannel"));
}

DeepgramMultichannelStream::~DeepgramMultichannelStream() = default;

void DeepgramMultichannelStream::start()
{
    // Emptied here, not on the stream's thread: audio handed in once start() has returned
    // must stay queued, however late that thread gets to the rest of the start.
    m_connection->coach.clear();
    m_connection->client.clear();
    m_runner->start(DeepgramStreamRunner::listenQuery(m_model, channelCount), m_authorizationHeader, m_onStatus);
}

// Audio goes straight into the queue from the caller's thread, without a post to the stream's
// thread.
void DeepgramMultichannelStream::sendCoach(const QByteArray &pcm) { m_connection->coach.append(pcm); }

void DeepgramMultichannelStream::sendClient(const QByteArray &pcm) { m_connection->client.append(pcm); }

void DeepgramMultichannelStream::finish() { m_runner->finish(); }

void DeepgramMultichannelStream::close() { m_runner->close(); }

} // namespace cobblewick
