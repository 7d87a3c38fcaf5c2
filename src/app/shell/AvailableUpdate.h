#pragma once

#include <QString>

#include <optional>

namespace cobblewick {

// An update a check found: what the feed calls its version, and its title when it has one.
struct AvailableUpdate {
    QString version; // as the feed gives it, untrimmed
    std::optional<QString> title;

    QString id() const { return version; }
    friend bool operator==(const AvailableUpdate &, const AvailableUpdate &) = default;
};

} // namespace cobblewick
