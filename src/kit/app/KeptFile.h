#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace cobblewick {

// The files that keep the coach's words on this computer: readable by the user alone,
// replaced atomically and synced, refused unread above a sane size, set aside (never
// deleted) when they do not read.
namespace KeptFile {

// Larger than any transcript a session can make.
inline constexpr qint64 maxSize = 64 * 1024 * 1024;

// The file of one account in folder: its id only hashed into the name, never a path of its
// own.
QString accountPath(const QString &folder, const QString &userId, QStringView prefix, QStringView suffix);

// A short mark of the account for names the coach reads: its id only hashed into it.
QString accountTag(const QString &userId);

// An id of the backend in a file's name: only hashed into it, never a path of its own.
QString idMark(const QString &id);

// Why a write failed; nothing when it succeeded.
using Failure = std::optional<QString>;

// Makes folder and its parents when they are not there.
Failure makeFolder(const QString &folder);

// Replaces the file at path with bytes, making its folder when needed. A failure leaves the
// file as it was, and nothing beside it.
Failure write(const QString &path, const QByteArray &bytes);

// Writes bytes to a new file, stem + suffix, or stem + "-2" + suffix and so on where that
// name is taken: a file that is there is never replaced. The path written, or the failure.
struct Made {
    std::optional<QString> path;
    Failure failure;
};
Made writeNew(const QString &stem, const QString &suffix, const QByteArray &bytes);

// Removes the temporary files that writes of userId's files in folder left when their
// process was killed before the rename. For the holder of the account's lock alone: another
// process's writes may be under way.
void removeUnfinishedWrites(const QString &folder, const QString &userId);

// Appends bytes to the file open at fd and syncs them. A failure may leave part of them.
Failure append(int fd, QByteArrayView bytes);

// One record of a file kept by appending, as written: four hex digits of the CRC-16
// (ISO 3309) of json, a space, json, a line feed. A record torn by a crash does not check.
QByteArray record(QByteArrayView json);
// The JSON of a record given without its line feed; nothing when it does not check.
std::optional<QByteArrayView> recordJson(QByteArrayView line);

struct Read {
    enum class Status { absent, read, tooLarge, unreadable };
    Status status = Status::absent;
    QByteArray bytes;
};
Read read(const QString &path);

// Renames the file beside itself with a dated ".unreadable" suffix; the new path, or
// nothing when it could not be renamed.
std::optional<QString> setAside(const QString &path);

// Removes a file whose words are no longer to be offered (sent, or kept in another); one
// that cannot be removed is emptied, which reads as no file. False when it is still there
// with its content.
bool removeOrEmpty(const QString &path);

} // namespace KeptFile
} // namespace cobblewick
