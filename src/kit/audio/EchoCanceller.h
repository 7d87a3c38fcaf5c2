#pragma once

#include "audio/EchoCancellerMode.h"

#include <span>
#include <vector>

namespace cobblewick {

// Removes the far end's echo from a near-end block. Stateful: one instance per
// stream, used from that stream's thread only.
class EchoCanceller
{
public:
    virtual ~EchoCanceller() = default;

    // Forgets all history.
    virtual void reset() = 0;

    // Returns the near end cleaned against the simultaneous far-end block; the
    // result always has the near end's length.
    virtual std::vector<float> process(std::span<const float> nearEnd, std::span<const float> farEnd) = 0;
};

} // namespace cobblewick
