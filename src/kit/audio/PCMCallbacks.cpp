#include "audio/PCMCallbacks.h"

#include <mutex>

namespace cobblewick {

void PCMCallbacks::set(Side side, PCMCallback callback)
{
    {
        std::unique_lock lock(m_mutex);
        std::swap(side == Side::Coach ? m_coach : m_client, callback);
    }
    // The old callback (now in callback) is released here, outside the lock.
}

PCMCallback PCMCallbacks::get(Side side) const
{
    std::shared_lock lock(m_mutex);
    return slot(side);
}

} // namespace cobblewick
