/*
 * Holds both sides' PCM callbacks behind a shared mutex: deliveries read under a shared lock,
 * replacements write under an exclusive one.
 */
#include "audio/PCMCallbacks.h"

#include "audio/Resampler.h"
#include "audio/StreamResampler.h"

#include <mutex>

namespace cobblewick {

void PCMCallbacks::set(Side side, PCMCallback callback)
{
    {
        std::unique_lock lock(m_mutex);
        // The exclusive lock waits until every deliver holding the shared lock has returned.
        std::swap(side == Side::Coach ? m_coach : m_client, callback);
    }
    // The old callback (now in callback) is released here, outside the lock.
}

void PCMCallbacks::deliver(Side side, StreamResampler &resampler, std::span<const float> block) const
{
    // The shared lock is held through the callback itself, which is why a callback calling set()
    // would deadlock.
    std::shared_lock lock(m_mutex);
    const PCMCallback &callback = slot(side);
    if (!callback) {
        resampler.restart();
        return;
    }
    const QByteArray pcm = pcm16LE(resampler.to16k(block));
    if (!pcm.isEmpty())
        callback(pcm);
}

PCMCallback PCMCallbacks::get(Side side) const
{
    std::shared_lock lock(m_mutex);
    return slot(side);
}

} // namespace cobblewick
