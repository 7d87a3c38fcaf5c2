/*
 * Picks a stream's echo canceller in order: WebRTC when enabled and its create() yields one, then
 * the lightweight acoustic canceller when enabled, otherwise none with mode off. Every outcome is
 * logged under the AEC category.
 */
#include "audio/EchoCancellerFactory.h"

#include "audio/AcousticEchoCanceller.h"
#include "audio/WebRTCEchoCanceller.h"
#include "platform/Logging.h"

namespace cobblewick {

EchoCancellerFactory::Result EchoCancellerFactory::make(bool webRTCEnabled, bool lightweightEnabled, int sampleRate)
{
    if (webRTCEnabled) {
        if (auto canceller = WebRTCEchoCanceller::create(sampleRate)) {
            // The installed module runs the classic WebRTC echo canceller.
            qCInfo(lcAEC, "echo cancellation mode=webrtc (AEC)");
            return {std::move(canceller), EchoCancellerMode::webrtc};
        }
        // Telling a present library from an absent one only changes the log level; either way
        // selection falls through to the lightweight check.
        if (WebRTCEchoCanceller::isAvailable())
            qCCritical(lcAEC, "WebRTC AEC library present but init failed; falling back");
        else
            qCInfo(lcAEC, "WebRTC AEC requested but library unavailable; falling back");
    }
    if (lightweightEnabled) {
        qCInfo(lcAEC, "echo cancellation mode=lightweight");
        return {std::make_unique<AcousticEchoCanceller>(sampleRate), EchoCancellerMode::lightweight};
    }
    qCInfo(lcAEC, "echo cancellation mode=off");
    return {nullptr, EchoCancellerMode::off};
}

} // namespace cobblewick
