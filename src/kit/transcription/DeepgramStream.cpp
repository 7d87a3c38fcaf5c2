/*
 * The one-channel stream. MonoConnection is the DeepgramConnection that the runner hosts: it sends
 * a chunk when the socket can take it, otherwise holds it in a capped queue, and replays that
 * queue in order once the socket opens. Its tick pads with silence whenever the audio sent falls
 * behind the stream's clock. DeepgramStream owns the runner, which owns the connection, and turns
 * every send into a post to the stream's thread, so the pending queue is touched only from posted
 * work and the connection's overrides.
 */
#include "transcription/DeepgramStream.h"

#include "transcription/DeepgramConnection.h"
#include "transcription/DeepgramParser.h"
#include "transcription/DeepgramStreamRunner.h"

#include <algorithm>
#include <deque>

namespace cobblewick {

class MonoConnection final : public DeepgramConnection {
public:
    MonoConnection(QString speaker, DeepgramStreamOptions options, ResultCallback onResult, StatusCallback onStatus)
        : DeepgramConnection(std::move(options), std::move(onResult), std::move(onStatus), std::chrono::milliseconds(200)),
          m_speaker(std::move(speaker))
    {
    }

    void sendChunk(const QByteArray &chunk)
    {
        // The sample count passed along is the byte count halved.
        if (canSend())
            DeepgramConnection::sendAudio(chunk, chunk.size() / 2);
        else
            enqueue(chunk);
    }

protected:
    void resetForStart() override { clearPending(); }

    // Keeps the audio time sent in step with the stream time when capture delivers too little.
    void tick() override
    {
        // For example, stream time 1000 ms with 12000 samples sent (750 ms) gives a lag of 250.
        // That sends 4000 zero samples (8000 bytes). Each tick pads at most 250 ms and always at
        // least one sample, and a lag of 39 ms or less is ignored.
        const std::int64_t lag = streamTimeMs() - samplesSent() * 1000 / sampleRate;
        if (lag > 39) {
            const std::int64_t samples = std::max<std::int64_t>(1, std::min<std::int64_t>(lag, 250) * sampleRate / 1000);
            sendChunk(QByteArray(2 * samples, '\0'));
        }
    }

    void opened() override
    {
        // Swapping out first means that a chunk sendChunk queues again lands in the emptied
        // m_pending, not in the list being walked.
        std::deque<QByteArray> pending;
        pending.swap(m_pending);
        m_pendingBytes = 0;
        for (const QByteArray &chunk : pending)
            sendChunk(chunk);
    }

    void resetForClose() override { clearPending(); }

    QList<DeepgramResult> parse(const QByteArray &message) const override
    {
        return DeepgramParser::parseMessage(message, m_speaker);
    }

private:
    // Whole chunks wait for an open socket; beyond the cap the oldest go first.
    void enqueue(const QByteArray &chunk)
    {
        m_pending.push_back(chunk);
        m_pendingBytes += chunk.size();
        // A single chunk larger than the cap is dropped as well, leaving the queue empty.
        while (m_pendingBytes > DeepgramStream::maxPendingAudioBytes && !m_pending.empty()) {
            m_pendingBytes -= m_pending.front().size();
            m_pending.pop_front();
        }
    }

    void clearPending()
    {
        m_pending.clear();
        m_pendingBytes = 0;
    }

    const QString m_speaker;
    std::deque<QByteArray> m_pending;
    qsizetype m_pendingBytes = 0;
};

DeepgramStream::DeepgramStream(QString speaker, QString authorizationHeader, QString model, ResultCallback onResult,
                               StatusCallback onStatus, DeepgramStreamOptions options)
    : m_authorizationHeader(std::move(authorizationHeader)), m_model(std::move(model)), m_onStatus(onStatus)
{
    auto connection = std::make_unique<MonoConnection>(std::move(speaker), options, std::move(onResult),
                                                       std::move(onStatus));
    // The raw pointer is kept before ownership moves into the runner.
    m_connection = connection.get();
    m_runner = std::make_unique<DeepgramStreamRunner>(std::move(connection), options,
                                                      QStringLiteral("app.cobblewick.deepgram.stream"));
}

DeepgramStream::~DeepgramStream() = default;

void DeepgramStream::start()
{
    // One channel, so the query carries no multichannel item.
    m_runner->start(DeepgramStreamRunner::listenQuery(m_model, 1), m_authorizationHeader, m_onStatus);
}

void DeepgramStream::send(const QByteArray &pcm)
{
    // An odd byte would shift every later sample on the wire.
    const QByteArray chunk = pcm.size() % 2 ? pcm.chopped(1) : pcm;
    if (chunk.isEmpty())
        return;
    // The raw pointer stays valid for posted work, because the runner's destructor runs its close
    // after every earlier post before the connection is deleted.
    MonoConnection *connection = m_connection;
    m_runner->post([connection, chunk] { connection->sendChunk(chunk); });
}

void DeepgramStream::finish() { m_runner->finish(); }

void DeepgramStream::close() { m_runner->close(); }

} // namespace cobblewick
