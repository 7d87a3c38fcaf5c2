#pragma once

#include "audio/EchoCanceller.h"
#include "audio/EchoCancellerMode.h"

#include <memory>

namespace cobblewick {

// Chooses the echo canceller: WebRTC when wanted and usable, else the acoustic
// one when wanted, else none. Logs its choice under the AEC category.
class EchoCancellerFactory
{
public:
    struct Result
    {
        std::unique_ptr<EchoCanceller> canceller;
        EchoCancellerMode mode;
    };

    EchoCancellerFactory() = delete;

    static Result make(bool webRTCEnabled, bool lightweightEnabled, int sampleRate);
};

} // namespace cobblewick
