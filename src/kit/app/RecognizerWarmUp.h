#pragma once

#include <QCoro/QCoroTask>

#include <functional>

namespace cobblewick {

// Loading the on-device recognizer's model ahead of its first use.
class RecognizerWarmUp {
public:
    virtual ~RecognizerWarmUp() = default;

    // Makes sure the model is loaded. onProgress (0 to 1) may be called from any thread.
    // Throws the fetch or load error.
    virtual QCoro::Task<void> warmUp(std::function<void(double)> onProgress) = 0;
};

} // namespace cobblewick
