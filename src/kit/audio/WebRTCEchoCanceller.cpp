/*
 * Wraps one handle of a C echo-cancellation library that this object owns and destroys. create
 * checks that the library is present, asks for a mono instance at the given rate, and fixes the
 * frame at a hundredth of the rate. process turns the near and far float blocks into 16-bit PCM,
 * runs each whole frame in place on the near copy, and converts only those frames back to floats.
 */
#include "audio/WebRTCEchoCanceller.h"

#include "audio/Resampler.h"

#include <webrtc_aec.h>

#include <QtEndian>

#include <algorithm>
#include <cstdint>

namespace cobblewick {

namespace {

// The PCM rule of the speech stream, as host-order integers.
std::vector<std::int16_t> pcm16(std::span<const float> samples, std::size_t count)
{
    // Zero-filled to count, so a shorter input is padded with silence and a longer one is cut at
    // count: a 300-sample far block against 480 near samples gets 180 zeros.
    std::vector<std::int16_t> out(count, 0);
    const auto used = std::min(samples.size(), count);
    const QByteArray bytes = pcm16LE(samples.first(used));
    // pcm16LE yields little-endian bytes; this reads them back as host-order integers, which is
    // what the library takes.
    qFromLittleEndian<std::int16_t>(bytes.constData(), qsizetype(used), out.data());
    return out;
}

} // namespace

bool WebRTCEchoCanceller::isAvailable()
{
    return webrtc_aec_is_available() != 0;
}

std::unique_ptr<WebRTCEchoCanceller> WebRTCEchoCanceller::create(int sampleRate)
{
    if (!isAvailable())
        return nullptr;
    webrtc_aec *handle = webrtc_aec_create(sampleRate, 1);
    if (!handle)
        return nullptr;
    // The frame is 10 ms: 48000 Hz gives 480 samples. Rates under 100 are clamped to a 1-sample
    // frame.
    return std::unique_ptr<WebRTCEchoCanceller>(new WebRTCEchoCanceller(std::max(1, sampleRate / 100), handle));
}

WebRTCEchoCanceller::WebRTCEchoCanceller(int frameSize, webrtc_aec *handle)
    : m_frameSize(frameSize)
    , m_handle(handle)
{
}

WebRTCEchoCanceller::~WebRTCEchoCanceller()
{
    webrtc_aec_destroy(m_handle);
}

void WebRTCEchoCanceller::reset()
{
    webrtc_aec_reset(m_handle);
}

std::vector<float> WebRTCEchoCanceller::process(std::span<const float> nearEnd, std::span<const float> farEnd)
{
    std::vector<float> result(nearEnd.begin(), nearEnd.end());
    const auto n = nearEnd.size();
    const auto frame = std::size_t(m_frameSize);
    // Only whole frames are processed: 1000 samples in 480-sample frames makes 2 frames, and the
    // last 40 samples come back as they went in.
    const auto frames = n / frame;
    if (frames == 0)
        return result;

    std::vector<std::int16_t> nearPcm = pcm16(nearEnd, n);
    // The far end is converted at the near end's length, so frame i of both buffers covers the
    // same samples.
    const std::vector<std::int16_t> farPcm = pcm16(farEnd, n);
    for (std::size_t i = 0; i < frames; ++i) {
        // A refused frame leaves the whole block as it came.
        if (webrtc_aec_process(m_handle, farPcm.data() + i * frame, nearPcm.data() + i * frame, m_frameSize) != 0)
            return result;
    }
    // Only the processed span is converted back; the tail past frames * frame keeps its original
    // float values.
    std::transform(nearPcm.begin(), nearPcm.begin() + frames * frame, result.begin(), floatFromPcm16);
    return result;
}

} // namespace cobblewick
