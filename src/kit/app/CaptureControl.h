#pragma once

namespace cobblewick {

// What the application model does with the capture engine: the switches it sets before a
// start, the start and the stop. Main thread; never fails to the caller.
class CaptureControl {
public:
    virtual ~CaptureControl() = default;

    virtual void setBufferingEnabled(bool enabled) = 0;
    // No PCM callback on either side.
    virtual void clearPCMCallbacks() = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
};

} // namespace cobblewick
