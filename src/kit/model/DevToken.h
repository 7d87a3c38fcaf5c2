#pragma once

#include <QString>

namespace cobblewick {

// An unsigned development sign-in token: only the base64url payload of an id token,
// with no header, no signature and no dots.
struct DevToken {
    DevToken() = delete;

    static QString make(const QString &sub, const QString &email, const QString &name);
};

} // namespace cobblewick
