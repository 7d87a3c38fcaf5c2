#pragma once

#include <QLatin1String>

namespace cobblewick {

// The core library itself.
struct CobblewickKit {
    static constexpr QLatin1String version{"0.1.0"};
};

} // namespace cobblewick
