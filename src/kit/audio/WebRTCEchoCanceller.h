#pragma once

#include "audio/EchoCanceller.h"

#include <memory>

struct webrtc_aec;

namespace cobblewick {

// Echo canceller on the WebRTC audio-processing module, fed in 10 ms frames.
class WebRTCEchoCanceller final : public EchoCanceller
{
public:
    static bool isAvailable();

    // Empty when the library is unavailable or refuses the rate.
    static std::unique_ptr<WebRTCEchoCanceller> create(int sampleRate);

    ~WebRTCEchoCanceller() override;
    WebRTCEchoCanceller(const WebRTCEchoCanceller &) = delete;
    WebRTCEchoCanceller &operator=(const WebRTCEchoCanceller &) = delete;

    int frameSize() const { return m_frameSize; }

    void reset() override;
    std::vector<float> process(std::span<const float> nearEnd, std::span<const float> farEnd) override;

private:
    WebRTCEchoCanceller(int frameSize, webrtc_aec *handle);

    const int m_frameSize;
    webrtc_aec *const m_handle;
};

} // namespace cobblewick
