#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace cobblewick {

// What the application keeps for the coach on disk (words not yet on the backend): files
// readable by the user alone, replaced atomically, so a crash leaves the old file or the
// new one, never a part.
class OwnerOnlyFile {
public:
    // Replaces the file at path with data, making its folder first. Nothing when it is
    // written, else why not.
    static std::optional<QString> write(const QString &path, const QByteArray &data);
};

} // namespace cobblewick
