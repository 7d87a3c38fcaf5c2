#pragma once

namespace cobblewick {

// The two looks the application can impose; following the system is the absence of one.
enum class ColorScheme { Light, Dark };

} // namespace cobblewick
