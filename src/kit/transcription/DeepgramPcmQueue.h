#pragma once

#include <QByteArray>

#include <mutex>

namespace cobblewick {

// The queued 16-bit PCM of one speaker: filled by an audio thread with a short locked
// append, drained by the stream's thread. Holds at most `capacity` bytes; the oldest go first.
class DeepgramPcmQueue {
public:
    explicit DeepgramPcmQueue(qsizetype capacity) : m_capacity(capacity) {}

    // A trailing odd byte is dropped, so later samples keep their alignment.
    void append(const QByteArray &chunk);
    // Exactly byteCount bytes: the oldest queued ones, then zeros for what is missing.
    QByteArray take(qsizetype byteCount);
    qsizetype size() const;
    void clear();

private:
    mutable std::mutex m_mutex;
    QByteArray m_bytes;
    const qsizetype m_capacity;
};

} // namespace cobblewick
