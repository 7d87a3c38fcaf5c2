#include "webrtc_aec.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <algorithm>
#include <new>

namespace {

// One 10 ms frame of one channel at up to 48 kHz.
constexpr int kMaxFrames = 480;

float floatFromS16(int16_t v)
{
    return float(v) * (1.0f / 32768.0f);
}

int16_t s16FromFloat(float v)
{
    const float scaled = v * 32768.0f;
    if (!(scaled < 32767.0f))
        return scaled != scaled ? 0 : 32767;
    if (scaled <= -32768.0f)
        return -32768;
    return int16_t(scaled + (scaled > 0 ? 0.5f : -0.5f));
}

webrtc::AudioProcessing *makeProcessing()
{
    // The module as Debian ships it has the classic echo canceller; every other
    // component (high-pass filter included) is off by default. Its standard
    // filter spans about 64 ms, too short for a loudspeaker path heard through
    // a desktop's audio stack: the extended filter (about 128 ms) and the
    // internal delay estimator (reported delay stays 0) cover longer paths.
    webrtc::Config config;
    config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(true));
    config.Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(true));
    webrtc::AudioProcessing *apm = webrtc::AudioProcessing::Create(config);
    if (!apm)
        return nullptr;
    // The options reach the canceller only when it is initialised after enabling.
    if (apm->echo_cancellation()->Enable(true) != webrtc::AudioProcessing::kNoError
        || apm->Initialize() != webrtc::AudioProcessing::kNoError) {
        delete apm;
        return nullptr;
    }
    return apm;
}

} // namespace

struct webrtc_aec
{
    webrtc::AudioProcessing *apm;
    int32_t sampleRate;
    int32_t channels;
    float input[kMaxFrames];
    float output[kMaxFrames];
};

extern "C" {

int webrtc_aec_is_available(void)
{
    return 1;
}

webrtc_aec *webrtc_aec_create(int sampleRate, int channels)
{
    // Scratch holds one channel only, so only mono handles are made.
    if (sampleRate < 1 || sampleRate / 100 > kMaxFrames || channels != 1)
        return nullptr;
    webrtc::AudioProcessing *apm = makeProcessing();
    if (!apm)
        return nullptr;
    auto *handle = new (std::nothrow) webrtc_aec{};
    if (!handle) {
        delete apm;
        return nullptr;
    }
    handle->apm = apm;
    handle->sampleRate = sampleRate;
    handle->channels = channels;
    return handle;
}

void webrtc_aec_destroy(webrtc_aec *handle)
{
    if (!handle)
        return;
    delete handle->apm;
    delete handle;
}

void webrtc_aec_reset(webrtc_aec *handle)
{
    if (handle && handle->apm)
        handle->apm->Initialize();
}

int webrtc_aec_process(webrtc_aec *handle, const int16_t *farEnd, int16_t *nearEnd, int frames)
{
    if (!handle || frames < 1 || frames > kMaxFrames || !nearEnd || !handle->apm
        || frames != handle->sampleRate / 100)
        return -1;
    const webrtc::StreamConfig config(handle->sampleRate, handle->channels);
    const float *src[] = {handle->input};
    float *dest[] = {handle->output};

    if (farEnd) {
        std::transform(farEnd, farEnd + frames, handle->input, floatFromS16);
        if (handle->apm->ProcessReverseStream(src, config, config, dest) != webrtc::AudioProcessing::kNoError)
            return -1;
    }
    handle->apm->set_stream_delay_ms(0);
    std::transform(nearEnd, nearEnd + frames, handle->input, floatFromS16);
    if (handle->apm->ProcessStream(src, config, config, dest) != webrtc::AudioProcessing::kNoError)
        return -1;
    std::transform(handle->output, handle->output + frames, nearEnd, s16FromFloat);
    return 0;
}

} // extern "C"
