#pragma once

namespace cobblewick {

// The reply of backend operations that return nothing. Reading one consumes nothing:
// an empty body or any well-formed JSON value will do.
struct EmptyResponse {};

} // namespace cobblewick
