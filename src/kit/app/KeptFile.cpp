#include "app/KeptFile.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>

namespace cobblewick::KeptFile {

namespace {

Q_LOGGING_CATEGORY(lcKept, "app.cobblewick.KeptFile")

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

} // namespace

QString accountPath(const QString &folder, const QString &userId, QStringView prefix, QStringView suffix)
{
    const QByteArray hash = QCryptographicHash::hash(userId.toUtf8(), QCryptographicHash::Sha256).toHex();
    return folder + u'/' + prefix.toString() + QString::fromLatin1(hash) + suffix.toString();
}

Failure write(const QString &path, const QByteArray &bytes)
{
    const QString folder = QFileInfo(path).path();
    if (!QDir().mkpath(folder))
        return QStringLiteral("the folder %1 cannot be made").arg(folder);
    // A new file is made owner-only first: the atomic replacement keeps the mode it finds.
    if (!QFile::exists(path)) {
        QFile created(path);
        if (!created.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly) && !QFile::exists(path))
            return created.errorString();
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) < 0 || !file.commit()) {
        const QString reason = file.errorString();
        qCWarning(lcKept, "%s cannot be written: %s", qUtf8Printable(path), qUtf8Printable(reason));
        return reason;
    }
    return std::nullopt;
}

Read read(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return {};
    if (file.size() > maxSize)
        return Read{Read::Status::tooLarge, {}};
    if (!file.open(QIODevice::ReadOnly))
        return Read{Read::Status::unreadable, {}};
    // Read no more than the limit even if the file grew meanwhile.
    QByteArray bytes = file.read(maxSize + 1);
    if (bytes.size() > maxSize)
        return Read{Read::Status::tooLarge, {}};
    if (file.error() != QFile::NoError)
        return Read{Read::Status::unreadable, {}};
    return Read{bytes.isEmpty() ? Read::Status::absent : Read::Status::read, std::move(bytes)};
}

std::optional<QString> setAside(const QString &path)
{
    const QString aside = path + QStringLiteral(".unreadable-")
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    if (!QFile::rename(path, aside)) {
        qCWarning(lcKept, "%s cannot be set aside", qUtf8Printable(path));
        return std::nullopt;
    }
    return aside;
}

bool remove(const QString &path)
{
    QFile file(path);
    if (!file.exists() || file.remove())
        return true;
    if (file.resize(0))
        return true;
    qCWarning(lcKept, "%s cannot be removed: %s", qUtf8Printable(path), qUtf8Printable(file.errorString()));
    return false;
}

} // namespace cobblewick::KeptFile
