#pragma once

#include <exception>

namespace cobblewick {

// Thrown when a call was cancelled by its caller. Never an error to show: callers drop it.
class Cancelled : public std::exception {
public:
    const char *what() const noexcept override { return "cancelled"; }
};

} // namespace cobblewick
