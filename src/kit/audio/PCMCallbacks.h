#pragma once

#include <QByteArray>

#include <functional>
#include <shared_mutex>
#include <span>

namespace cobblewick {

class StreamResampler;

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

    // When side has a callback: brings the block to 16 kHz through the side's resampler
    // and calls it with the PCM, unless that is empty. Without a callback the conversion is
    // skipped and the resampler starts over, so a later listener gets a new stream rather
    // than one joined across the blocks it did not hear.
    void deliver(Side side, StreamResampler &resampler, std::span<const float> block) const;

private:
    const PCMCallback &slot(Side side) const { return side == Side::Coach ? m_coach : m_client; }

    mutable std::shared_mutex m_mutex;
    PCMCallback m_coach;
    PCMCallback m_client;
};

} // namespace cobblewick
