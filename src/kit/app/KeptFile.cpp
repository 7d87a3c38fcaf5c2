#include "app/KeptFile.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <functional>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace cobblewick::KeptFile {

namespace {

Q_LOGGING_CATEGORY(lcKept, "app.cobblewick.KeptFile")

// The text of errno for the coach; the path and the step for the log.
QString failure(const QString &path, const char *step, int error)
{
    const QString reason = qt_error_string(error);
    qCWarning(lcKept, "%s cannot be %s: %s", qUtf8Printable(path), step, qUtf8Printable(reason));
    return reason;
}

// Writes all of bytes to fd and syncs them; the errno of the step that failed, 0 when none
// did. A short write goes on from where it stopped: the disk may just be full.
int writeSynced(int fd, QByteArrayView bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t written = ::write(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return written < 0 ? errno : EIO;
        done += written;
    }
    return ::fdatasync(fd) != 0 ? errno : 0;
}

// Closes fd; error, or the errno of the close when there was none.
int closed(int fd, int error)
{
    return ::close(fd) != 0 && error == 0 ? errno : error;
}

// Makes a rename in folder last through a power cut. A file system that cannot sync a
// folder (EINVAL) has nothing more to do.
int syncFolder(const QByteArray &folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    return closed(fd, ::fsync(fd) != 0 && errno != EINVAL ? errno : 0);
}

// What a write's temporary file adds to its target's name, before mkostemp's six characters.
constexpr char temporaryMark[] = ".new-";

} // namespace

QString idMark(const QString &id)
{
    return QString::fromLatin1(QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString accountPath(const QString &folder, const QString &userId, QStringView prefix, QStringView suffix)
{
    return folder + u'/' + prefix.toString() + idMark(userId) + suffix.toString();
}

QString accountTag(const QString &userId)
{
    return idMark(userId).left(12);
}

Failure makeFolder(const QString &folder)
{
    if (!QDir().mkpath(folder))
        return QStringLiteral("the folder %1 cannot be made").arg(folder);
    // The names tell whose meetings and notes wait, and when: listed by the user alone.
    if (!QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        qCWarning(lcKept, "%s cannot be made the user's alone", qUtf8Printable(folder));
    return std::nullopt;
}

namespace {

// Writes bytes to an owner-only temporary file beside target and syncs it, then lets publish
// put it in place (0 or an errno); a failure leaves no temporary file. step says what failed.
int writeBeside(const QByteArray &target, const QByteArray &bytes,
                const std::function<int(const QByteArray &)> &publish, const char *&step)
{
    // Made owner-only (0600) and exclusively (O_EXCL): no existing file is ever opened, and the
    // target is touched by publish alone, once every byte is on the disk.
    QByteArray temporary = target + temporaryMark + "XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    step = "made";
    if (fd < 0)
        return errno;
    step = "written";
    int error = closed(fd, writeSynced(fd, bytes));
    if (error == 0) {
        step = "renamed";
        error = publish(temporary);
    }
    if (error != 0)
        ::unlink(temporary.constData());
    return error;
}

} // namespace

Failure write(const QString &path, const QByteArray &bytes)
{
    const QString folder = QFileInfo(path).path();
    if (Failure failure = makeFolder(folder))
        return failure;
    const QByteArray target = QFile::encodeName(path);
    const char *step = nullptr;
    int error = writeBeside(
        target, bytes,
        [&](const QByteArray &temporary) {
            return ::rename(temporary.constData(), target.constData()) != 0 ? errno : 0;
        },
        step);
    if (error != 0)
        return failure(path, step, error);
    if ((error = syncFolder(QFile::encodeName(folder))) != 0)
        return failure(path, "synced in its folder", error);
    return std::nullopt;
}

Made writeNew(const QString &stem, const QString &suffix, const QByteArray &bytes)
{
    const QString folder = QFileInfo(stem).path();
    if (Failure failure = makeFolder(folder))
        return Made{std::nullopt, failure};
    QString path;
    const char *step = nullptr;
    int error = EEXIST;
    for (int count = 1; error == EEXIST && count <= 1000; ++count) {
        path = count == 1 ? stem + suffix : QStringLiteral("%1-%2%3").arg(stem).arg(count).arg(suffix);
        const QByteArray target = QFile::encodeName(path);
        // A hard link never replaces a file that is there: EEXIST then, and the next name.
        error = writeBeside(
            target, bytes,
            [&](const QByteArray &temporary) {
                const int linked = ::link(temporary.constData(), target.constData()) != 0 ? errno : 0;
                ::unlink(temporary.constData());
                return linked;
            },
            step);
    }
    if (error != 0)
        return Made{std::nullopt, failure(path, step, error)};
    if ((error = syncFolder(QFile::encodeName(folder))) != 0)
        return Made{std::nullopt, failure(path, "synced in its folder", error)};
    return Made{path, std::nullopt};
}

void removeUnfinishedWrites(const QString &folder, const QString &userId)
{
    const QString pattern = u'*' + idMark(userId) + u'*' + QLatin1String(temporaryMark) + QStringLiteral("??????");
    QDir dir(folder);
    for (const QString &name : dir.entryList({pattern}, QDir::Files)) {
        if (!dir.remove(name))
            qCWarning(lcKept, "%s cannot be removed", qUtf8Printable(dir.filePath(name)));
    }
}

Failure append(int fd, QByteArrayView bytes)
{
    if (const int error = writeSynced(fd, bytes))
        return qt_error_string(error);
    return std::nullopt;
}

QByteArray record(QByteArrayView json)
{
    const quint16 crc = qChecksum(json, Qt::ChecksumIso3309);
    return QByteArray::number(crc, 16).rightJustified(4, '0') + ' ' + json.toByteArray() + '\n';
}

std::optional<QByteArrayView> recordJson(QByteArrayView line)
{
    if (line.size() < 6 || line.at(4) != ' ')
        return std::nullopt;
    bool ok = false;
    const uint crc = line.first(4).toByteArray().toUInt(&ok, 16);
    const QByteArrayView json = line.sliced(5);
    if (!ok || crc != qChecksum(json, Qt::ChecksumIso3309))
        return std::nullopt;
    return json;
}

Read read(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        return Read{Read::Status::unreadable, {}};
    // The size of the open file, not of its path: what it gains meanwhile is left for the next
    // read.
    const qint64 size = file.size();
    if (size > maxSize)
        return Read{Read::Status::tooLarge, {}};
    QByteArray bytes = file.read(size);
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

bool removeOrEmpty(const QString &path)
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
