#include "app/KeptFile.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>

#include <algorithm>
#include <cctype>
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

namespace {

// Four hex digits, a space and the start of a JSON object: how a record begins.
bool startsRecord(QByteArrayView bytes)
{
    if (bytes.size() < 6 || bytes.at(4) != ' ' || bytes.at(5) != '{')
        return false;
    return std::all_of(bytes.begin(), bytes.begin() + 4, [](char c) { return std::isxdigit(uchar(c)) != 0; });
}

// Where a line holds two records whose line feed between them was damaged: the length of
// the first, which checks; 0 when there is none.
qsizetype joinedAt(QByteArrayView line)
{
    for (qsizetype close = line.indexOf('}'); close >= 0; close = line.indexOf('}', close + 1)) {
        const qsizetype end = close + 1;
        if (end < line.size() && startsRecord(line.sliced(end + 1)) && recordJson(line.first(end)))
            return end;
    }
    return 0;
}

} // namespace

QList<Record> records(QByteArrayView bytes)
{
    QList<Record> found;
    // Damage next to damage is one stretch: a line feed put in a record splits it.
    const auto damaged = [&](qsizetype from, qsizetype to) {
        const QByteArrayView stretch = bytes.sliced(from, to - from);
        if (!found.isEmpty() && !found.last().checks && found.last().bytes.end() == stretch.begin())
            found.last().bytes = QByteArrayView(found.last().bytes.begin(), stretch.end());
        else
            found << Record{false, stretch};
    };
    qsizetype from = 0;
    while (from < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', from);
        if (end < 0)
            break;
        const QByteArrayView line = bytes.sliced(from, end - from);
        if (const std::optional<QByteArrayView> json = recordJson(line)) {
            found << Record{true, *json};
        } else if (const qsizetype joined = joinedAt(line)) {
            found << Record{true, *recordJson(line.first(joined))};
            from += joined + 1;
            continue;
        } else {
            damaged(from, end + 1);
        }
        from = end + 1;
    }
    QByteArrayView tail = bytes.sliced(from);
    while (!tail.isEmpty() && tail.back() == '\0')
        tail.chop(1);
    if (tail.isEmpty()) {
        // A file of zeros alone: even its first record is not there.
        if (found.isEmpty() && !bytes.isEmpty())
            damaged(0, bytes.size());
        return found;
    }
    std::optional<QByteArrayView> json = recordJson(tail);
    if (!json && tail.size() > 1)
        json = recordJson(tail.chopped(1));
    if (json)
        found << Record{true, *json};
    else if (found.isEmpty() || !found.last().checks)
        damaged(from, bytes.size());
    return found;
}

namespace {

bool isStructure(char c)
{
    return c == '{' || c == '}' || c == '[' || c == ']' || c == ',' || c == ':' || c == ' ' || c == '\n' || c == '\r'
        || c == '\t' || c == '\0';
}

bool holdsLetters(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isLetter(); });
}

// A string's text with its escapes undone; as it stands where they are damaged.
QString unescaped(QByteArrayView quoted)
{
    const QJsonDocument parsed = QJsonDocument::fromJson('[' + quoted.toByteArray() + ']');
    if (parsed.isArray() && parsed.array().size() == 1 && parsed.array().at(0).isString())
        return parsed.array().at(0).toString();
    return QString::fromUtf8(quoted.sliced(1, quoted.size() - (quoted.endsWith('"') && quoted.size() > 1 ? 2 : 1)));
}

// The words of one line of a file: its checksum left out.
void lineWords(QByteArrayView line, std::initializer_list<QLatin1StringView> names, QStringList &words)
{
    const qsizetype start = line.indexOf('{');
    if (start > 0 && start <= 5)
        line = line.sliced(start);
    // Where the value of a key in names begins, just past its colon: only a string there is
    // that key's. Damage may have made any other string a word, and words are kept.
    qsizetype valueAt = -1;
    qsizetype run = -1; // where text outside strings began
    const auto endRun = [&](qsizetype at) {
        if (run < 0)
            return;
        const QString text = QString::fromUtf8(line.sliced(run, at - run)).trimmed();
        run = -1;
        if (text != QLatin1String("true") && text != QLatin1String("false") && text != QLatin1String("null")
            && holdsLetters(text))
            words << text;
    };
    for (qsizetype at = 0; at < line.size();) {
        const char c = line.at(at);
        if (c != '"') {
            if (isStructure(c) && c != ' ')
                endRun(at);
            else if (run < 0 && c != ' ')
                run = at;
            ++at;
            continue;
        }
        endRun(at);
        qsizetype end = at + 1;
        while (end < line.size() && line.at(end) != '"')
            end += line.at(end) == '\\' ? 2 : 1;
        // Unclosed, it runs into the damage: taken only for its letters.
        const bool closed = end < line.size();
        end = std::min(end + 1, line.size());
        const QString text = unescaped(line.sliced(at, end - at));
        // A key stands between an object's opening or a comma and a colon; a string
        // elsewhere may be text whose quote the damage broke.
        const QByteArrayView before = line.first(at).trimmed();
        qsizetype next = end;
        while (next < line.size() && line.at(next) == ' ')
            ++next;
        const bool excluded = valueAt >= 0 && line.sliced(valueAt, at - valueAt).trimmed().isEmpty();
        valueAt = -1;
        if ((before.endsWith('{') || before.endsWith(',')) && next < line.size() && line.at(next) == ':') {
            if (std::any_of(names.begin(), names.end(), [&](QLatin1StringView n) { return text == n; }))
                valueAt = next + 1;
        } else if (!excluded && (closed ? !text.isEmpty() : holdsLetters(text))) {
            words << text;
        }
        at = end;
    }
    endRun(line.size());
}

} // namespace

QString readableWords(QByteArrayView bytes, std::initializer_list<QLatin1StringView> names)
{
    QStringList words;
    for (qsizetype from = 0; from < bytes.size();) {
        qsizetype end = bytes.indexOf('\n', from);
        if (end < 0)
            end = bytes.size();
        lineWords(bytes.sliced(from, end - from), names, words);
        from = end + 1;
    }
    return words.join(u'\n');
}

Made writeWords(const QString &stem, const QString &heading, const QStringList &words)
{
    // Dated, and counted within a second: a later one never takes an earlier one's name, nor
    // another process's.
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QString text = heading + QStringLiteral("\n\n") + words.join(QStringLiteral("\n\n")) + u'\n';
    return writeNew(stem + u'-' + stamp, QStringLiteral(".txt"), text.toUtf8());
}

QString toldWhere(const Made &made)
{
    if (!made.path)
        return QStringLiteral(" What could be read of it could not be set aside (%1).")
            .arg(made.failure.value_or(QString()));
    const QFileInfo file(*made.path);
    return QStringLiteral(" What could be read of it was set aside as %1 in %2.")
        .arg(file.fileName(), QDir::toNativeSeparators(file.path()));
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
    const QString stem = path + QStringLiteral(".unreadable-")
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    // Counted within a second: a file set aside from the same path before keeps its name.
    for (int count = 1; count <= 1000; ++count) {
        const QString aside = count == 1 ? stem : QStringLiteral("%1-%2").arg(stem).arg(count);
        if (QFileInfo::exists(aside))
            continue;
        if (QFile::rename(path, aside))
            return aside;
        break;
    }
    qCWarning(lcKept, "%s cannot be set aside", qUtf8Printable(path));
    return std::nullopt;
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
