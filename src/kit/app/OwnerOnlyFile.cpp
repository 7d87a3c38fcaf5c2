#include "app/OwnerOnlyFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace cobblewick {

std::optional<QString> OwnerOnlyFile::write(const QString &path, const QByteArray &data)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return QStringLiteral("no folder %1").arg(folder);
    // A new file is made owner-only first: the atomic replacement keeps the mode it finds.
    if (!QFile::exists(path)) {
        QFile created(path);
        if (!created.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner)
            && !QFile::exists(path))
            return created.errorString();
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) < 0 || !file.commit())
        return file.errorString();
    return std::nullopt;
}

} // namespace cobblewick
