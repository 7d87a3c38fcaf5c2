/*
 * Builds the landed recording objects. The capture engine runs on the stream options' scheduler,
 * and one transcriber is shared by the warm-up and the live captions, so local captions run on the
 * model the warm-up loads.
 */
#include "app/RecordingSeam.h"

#include "app/EngineCapture.h"
#include "app/TranscriberWarmUp.h"
#include "app/TranscriptCaptions.h"
#include "transcription/LiveTranscript.h"

namespace cobblewick {

RecordingSeam RecordingSeam::landed(DeepgramStreamOptions streamOptions)
{
    auto capture = std::make_unique<EngineCapture>(std::make_unique<AudioCaptureEngine>(streamOptions.scheduler));
    auto transcriber = std::make_shared<Transcriber>();
    // streamOptions is moved only here, after its scheduler was read for the engine.
    auto live = std::make_unique<TranscriptCaptions>(std::make_unique<LiveTranscript>(std::move(streamOptions)),
                                                     &capture->engine(), transcriber);
    return RecordingSeam{std::move(capture), std::make_unique<TranscriberWarmUp>(transcriber), std::move(live)};
}

} // namespace cobblewick
