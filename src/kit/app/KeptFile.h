#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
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

// A file of records, read: the JSON of each record that checks, in order, and between them
// the bytes of each stretch that does not.
struct Record {
    bool checks = false;
    QByteArrayView bytes;
};
// A record is written whole, its line feed last, and the next is appended only once it is
// synced; the first is written by an atomic rename. So a kill can leave only one record cut
// short: the file's last, with no line feed after it (and maybe zeros where the file grew
// before its data reached the disk), right after a record that checks. That tail is dropped.
// Anything else that does not check is damage, never taken for a tear: a line ended by its
// line feed, one that records follow, the first record. A line feed damaged is found where
// what is left checks: the last record with one byte in its place, or two records joined.
QList<Record> records(QByteArrayView bytes);

// The words a person reads in a file's bytes, damaged or not, one a line: the JSON's strings
// (escapes undone) but its keys and the values of `names` (ids and labels, not words), and
// where damage broke a string's quotes, the text between them that holds letters. A string
// whose role the damage made unclear is a word: one too many is harmless, one lost is not.
QString readableWords(QByteArrayView bytes, std::initializer_list<QLatin1StringView> names);

// Writes words for the coach to a new file (writeNew) named stem, the time and ".txt": a
// heading that says what they are, then the words, a paragraph each.
Made writeWords(const QString &stem, const QString &heading, const QStringList &words);
// What the coach is told of such a file: where it is, or why it is not.
QString toldWhere(const Made &made);

// What of a kept file could not be used: how many of its records, and their readable words.
struct Unused {
    int records = 0;
    QStringList words;

    void add(const QString &readable)
    {
        ++records;
        if (!readable.isEmpty())
            words << readable;
    }
};

struct Read {
    enum class Status { absent, read, tooLarge, unreadable };
    Status status = Status::absent;
    QByteArray bytes;
};
Read read(const QString &path);

// Renames the file beside itself with a dated ".unreadable" suffix (counted where a file
// set aside within the same second has it); the new path, or nothing when it could not be
// renamed.
std::optional<QString> setAside(const QString &path);

// Removes a file whose words are no longer to be offered (sent, or kept in another); one
// that cannot be removed is emptied, which reads as no file. False when it is still there
// with its content.
bool removeOrEmpty(const QString &path);

} // namespace KeptFile
} // namespace cobblewick
