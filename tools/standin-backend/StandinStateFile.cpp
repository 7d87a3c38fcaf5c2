/*
 * Turns the backend's state into a versioned JSON file and back, and keeps that file on disk.
 * encode copies the state into SavedState, where any QString-keyed hash becomes a key-sorted list
 * of entries, and hands it to encodeJson; decode reverses this and rejects a wrong version, an
 * empty run tag or a repeated key. load reads and decodes the file, and renames anything it cannot
 * take out of the way. save writes a temporary file, syncs it, renames it over the target and then
 * syncs the folder. transfer is the single list of parts that both directions share, so a new part
 * needs a member and a field in SavedState and a line in transfer.
 */
#include "StandinStateFile.h"

#include "model/JsonCoding.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace cobblewick {

namespace {

// decode accepts only this exact number, so a file with any other version is a DecodingError and
// load sets it aside.
constexpr qint64 formatVersion = 1;

// The state's maps travel as lists of entries: a record has fixed keys.
template<class Value> struct Entry {
    QString key;
    Value value;
    static constexpr auto jsonFields()
    {
        return std::tuple(json::field("key", &Entry::key), json::field("value", &Entry::value));
    }
};

// The file's shape: a version, then each part of StandinState, with maps stored as entry lists.
// The names in jsonFields are the JSON keys, so renaming one changes the file format.
struct SavedState {
    qint64 version = 0;
    QList<Client> clients;
    QList<Meeting> meetings;
    QList<Entry<Note>> notes;
    QList<Entry<QList<Segment>>> transcripts;
    QList<Entry<CoachFeedback>> feedback;
    QList<Commitment> commitments;
    QList<ClientMemory> memory;
    QList<Artifact> artifacts;
    QList<Template> templates;
    QList<CalendarEvent> events;
    QList<CalendarConnection> connections;
    QList<ChatSession> chats;
    QList<Entry<QString>> uploadSessions;
    QList<Entry<QString>> eventMeetings;
    QList<Entry<User>> users;
    // Kept, so that a client signed in before a restart stays signed in after it.
    QList<Entry<QString>> bearerTokens;
    QList<Entry<qint64>> lastIds;
    // decode refuses a file whose run tag is empty.
    QString runTag;

    // Only members listed here reach the JSON; transfer fills every part, but an unlisted one
    // would be silently dropped.
    static constexpr auto jsonFields()
    {
        using S = SavedState;
        return std::tuple(json::field("version", &S::version), json::field("clients", &S::clients),
                          json::field("meetings", &S::meetings), json::field("notes", &S::notes),
                          json::field("transcripts", &S::transcripts), json::field("feedback", &S::feedback),
                          json::field("commitments", &S::commitments), json::field("memory", &S::memory),
                          json::field("artifacts", &S::artifacts), json::field("templates", &S::templates),
                          json::field("events", &S::events), json::field("connections", &S::connections),
                          json::field("chats", &S::chats), json::field("uploadSessions", &S::uploadSessions),
                          json::field("eventMeetings", &S::eventMeetings), json::field("users", &S::users),
                          json::field("bearerTokens", &S::bearerTokens), json::field("lastIds", &S::lastIds),
                          json::field("runTag", &S::runTag));
    }
};

// Each part of the state into its saved form, or back: a map and a list of its entries, both
// ways; anything else as it is.
template<class T> void convert(const T &from, T &to)
{
    // Used for parts kept the same way in memory and on disk, such as lists and the run tag.
    to = from;
}

// Chosen over the plain copy when the state side is a QHash keyed by QString. QHash iteration
// order varies, so the entries are sorted afterwards.
template<class Value> void convert(const QHash<QString, Value> &from, QList<Entry<Value>> &to)
{
    // Starts from empty so a reused target keeps no earlier entries.
    to.clear();
    to.reserve(from.size());
    for (auto it = from.cbegin(); it != from.cend(); ++it)
        to.append(Entry<Value>{it.key(), it.value()});
    // The same state writes the same bytes.
    std::sort(to.begin(), to.end(), [](const Entry<Value> &a, const Entry<Value> &b) { return a.key < b.key; });
}

// For example, the entries {"a",1} and {"a",2} throw for key a instead of letting the later value
// win.
template<class Value> void convert(const QList<Entry<Value>> &from, QHash<QString, Value> &to)
{
    to.clear();
    for (const Entry<Value> &entry : from) {
        if (to.contains(entry.key))
            throw DecodingError(QStringLiteral("the key \"%1\" is there twice").arg(entry.key));
        to.insert(entry.key, entry.value);
    }
}

// Saving and loading alike: every part the state has.
template<class From, class To> void transfer(const From &from, To &to)
{
    // Each call picks its overload from the two member types, so a map on one side and an entry
    // list on the other convert both ways. A pair that fits no overload fails to compile. version
    // is not copied here; encode sets it itself.
    convert(from.clients, to.clients);
    convert(from.meetings, to.meetings);
    convert(from.notes, to.notes);
    convert(from.transcripts, to.transcripts);
    convert(from.feedback, to.feedback);
    convert(from.commitments, to.commitments);
    convert(from.memory, to.memory);
    convert(from.artifacts, to.artifacts);
    convert(from.templates, to.templates);
    convert(from.events, to.events);
    convert(from.connections, to.connections);
    convert(from.chats, to.chats);
    convert(from.uploadSessions, to.uploadSessions);
    convert(from.eventMeetings, to.eventMeetings);
    convert(from.users, to.users);
    convert(from.bearerTokens, to.bearerTokens);
    convert(from.lastIds, to.lastIds);
    convert(from.runTag, to.runTag);
}

QString systemError()
{
    // Reads errno, so it must run right after the failing call, before close can change it.
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Writes, syncs and closes fd; the failure's text, none when all of it is on disk.
std::optional<QString> writeAll(int fd, const QByteArray &bytes)
{
    // Loops because write may take only part of the buffer. For example, with 10000 bytes and 4096
    // taken, the next call starts at offset 4096 with 5904 left.
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        // An interrupted write is retried rather than reported.
        if (n < 0 && errno == EINTR)
            continue;
        // A zero-byte write also ends the loop, so it cannot spin without making progress.
        if (n <= 0) {
            const QString why = systemError();
            ::close(fd);
            return why;
        }
        written += n;
    }
    // Flushes the data to disk before close, so the later rename never exposes unsynced content.
    if (::fsync(fd) != 0) {
        const QString why = systemError();
        ::close(fd);
        return why;
    }
    // close can still report a deferred write error, which counts as a failure.
    if (::close(fd) != 0)
        return systemError();
    return std::nullopt;
}

} // namespace

QString StandinStateFile::pathIn(const QString &folder)
{
    // The folder need not exist yet; save creates it.
    return QDir(folder).filePath(QStringLiteral("standin-state.json"));
}

QByteArray StandinStateFile::encode(const StandinState &state)
{
    SavedState saved;
    saved.version = formatVersion;
    transfer(state, saved);
    return encodeJson(saved);
}

StandinState StandinStateFile::decode(const QByteArray &bytes)
{
    // Errors from decodeJson pass straight to the caller, the same as the checks below.
    const auto saved = decodeJson<SavedState>(bytes);
    if (saved.version != formatVersion)
        throw DecodingError(QStringLiteral("it is of format %1, not %2").arg(saved.version).arg(formatVersion));
    if (saved.runTag.isEmpty())
        throw DecodingError(QStringLiteral("it has no run tag"));
    StandinState state;
    transfer(saved, state);
    return state;
}

StandinStateFile::Loaded StandinStateFile::load(const QString &path)
{
    QFile file(path);
    // A missing file gives no state, no problem and writable true: a first run starts from the
    // seed.
    if (!file.exists())
        return {};
    QString why;
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        // readAll reports a failure only through error(), so the bytes are checked before
        // decoding.
        if (file.error() == QFileDevice::NoError) {
            try {
                return {decode(bytes), QString()};
            } catch (const DecodingError &e) {
                why = QString::fromUtf8(e.what());
            }
        } else {
            why = file.errorString();
        }
        // Closed before the rename below.
        file.close();
    } else {
        why = file.errorString();
    }
    // Never overwritten: the coach may want what is in it.
    const QString aside = path + QStringLiteral(".damaged-")
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    if (QFile::exists(aside) || !QFile::rename(path, aside)) {
        // writable false tells the caller the damaged file still sits at path, and a save would
        // replace it.
        return {std::nullopt,
                QStringLiteral("The saved state %1 could not be read (%2) nor set aside; the stand-in starts from its "
                               "seeded practice and saves nothing this run.")
                    .arg(QDir::toNativeSeparators(path), why),
                false};
    }
    // The path is now free, so saving can create a fresh file there.
    return {std::nullopt,
            QStringLiteral("The saved state %1 could not be read (%2). It was set aside as %3; the stand-in starts "
                           "from its seeded practice.")
                .arg(QDir::toNativeSeparators(path), why, QDir::toNativeSeparators(aside)),
            true};
}

std::optional<QString> StandinStateFile::save(const QString &path, const StandinState &state)
{
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        return QStringLiteral("the folder %1 could not be made").arg(QDir::toNativeSeparators(folder));
    const QByteArray bytes = encode(state);
    // Kept beside the target so the rename stays within one file system and replaces the file in
    // one step.
    const QByteArray temporary = QFile::encodeName(path + QStringLiteral(".saving"));
    // 0600 makes the file owner-only. O_TRUNC clears a leftover from an earlier failed save, and
    // O_CLOEXEC keeps the descriptor out of child processes.
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return systemError();
    // writeAll has already closed fd. Removing the partial file leaves the old state at path
    // untouched.
    if (const std::optional<QString> failure = writeAll(fd, bytes)) {
        ::unlink(temporary.constData());
        return failure;
    }
    if (::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        const QString why = systemError();
        ::unlink(temporary.constData());
        return why;
    }
    // The rename itself is on disk once the folder is synced.
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened is skipped, and the save still counts as done.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return std::nullopt;
}

} // namespace cobblewick
