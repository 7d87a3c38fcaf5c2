#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace cobblewick {

// The reply of backend operations that return nothing. Reading one consumes nothing:
// any well-formed JSON value will do.
struct EmptyResponse {
    // Why body is not one well-formed JSON value, or nothing when it is.
    static std::optional<QString> jsonError(const QByteArray &body);
};

} // namespace cobblewick
