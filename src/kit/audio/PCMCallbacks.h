#pragma once

#include <QByteArray>

#include <functional>
#include <shared_mutex>

namespace cobblewick {

// Receives 16 kHz mono 16-bit little-endian PCM of one speaker, on an audio thread.
using PCMCallback = std::function<void(const QByteArray &pcm)>;

// The PCM callbacks of both sides, shared by the microphone path and the system tap.
// Audio threads call through deliver(); set() swaps a callback and returns only when no
// call of the old one is still running, so a cleared callback is never called again and
// whatever it points to may go right after. A callback must not call set().
class PCMCallbacks {
public:
    enum class Side { Coach, Client };

    void set(Side side, PCMCallback callback);
    PCMCallback get(Side side) const;

    // When side has a callback, makes the PCM and calls it unless the PCM is empty.
    // makePCM is only called when someone listens, so idle sides skip the conversion.
    template <typename MakePCM>
    void deliver(Side side, MakePCM &&makePCM) const
    {
        std::shared_lock lock(m_mutex);
        const PCMCallback &callback = slot(side);
        if (!callback)
            return;
        const QByteArray pcm = makePCM();
        if (!pcm.isEmpty())
            callback(pcm);
    }

private:
    const PCMCallback &slot(Side side) const { return side == Side::Coach ? m_coach : m_client; }

    mutable std::shared_mutex m_mutex;
    PCMCallback m_coach;
    PCMCallback m_client;
};

} // namespace cobblewick
