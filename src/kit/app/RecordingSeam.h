#pragma once

#include "app/CaptureControl.h"
#include "app/LiveCaptions.h"
#include "app/RecognizerWarmUp.h"
#include "transcription/DeepgramStreamOptions.h"

#include <memory>

namespace cobblewick {

// The three objects a recording runs on, each behind the narrow interface the application
// model uses. Tests put fakes here; the application puts the landed classes.
struct RecordingSeam {
    std::unique_ptr<CaptureControl> capture;
    std::unique_ptr<RecognizerWarmUp> transcriber;
    std::unique_ptr<LiveCaptions> live;

    // Adapters over a new capture engine, on-device transcriber (AppConfig's model) and
    // live transcript; no I/O. streamOptions reach the live transcript.
    static RecordingSeam landed(DeepgramStreamOptions streamOptions = {});
};

} // namespace cobblewick
