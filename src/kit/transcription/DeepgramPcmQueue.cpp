/*
 * A mutex-guarded byte buffer for one speaker's PCM. append keeps only whole samples and drops the
 * oldest bytes beyond capacity; take always returns the size asked for, padded with zeros.
 */
#include "transcription/DeepgramPcmQueue.h"

#include <algorithm>

namespace cobblewick {

void DeepgramPcmQueue::append(const QByteArray &chunk)
{
    const qsizetype usable = chunk.size() & ~qsizetype(1);
    if (usable == 0)
        return;
    std::lock_guard lock(m_mutex);
    m_bytes.append(chunk.constData(), usable);
    // For example, with capacity 10 holding 8 bytes, appending 4 removes the first 2. With an even
    // capacity the removed count stays even, so samples keep their alignment.
    if (m_bytes.size() > m_capacity)
        m_bytes.remove(0, m_bytes.size() - m_capacity); // O(1) at the front in Qt 6
}

QByteArray DeepgramPcmQueue::take(qsizetype byteCount)
{
    // The buffer is allocated before locking, so the lock covers only the copy.
    QByteArray out(byteCount, '\0');
    std::lock_guard lock(m_mutex);
    const qsizetype n = std::min(byteCount, m_bytes.size());
    std::copy_n(m_bytes.constData(), n, out.data());
    m_bytes.remove(0, n);
    return out;
}

qsizetype DeepgramPcmQueue::size() const
{
    std::lock_guard lock(m_mutex);
    return m_bytes.size();
}

void DeepgramPcmQueue::clear()
{
    std::lock_guard lock(m_mutex);
    m_bytes.clear();
}

} // namespace cobblewick
