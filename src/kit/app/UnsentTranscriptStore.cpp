#include "app/UnsentTranscriptStore.h"

#include "app/TranscriptJournal.h"
#include "model/JsonCoding.h"
#include "model/SpeakerLabel.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>
#include <QStandardPaths>

#include <utility>

namespace cobblewick {

namespace {

Q_LOGGING_CATEGORY(lcApp, "app.cobblewick.UnsentTranscript")

// The stopped recording's file as written; files of earlier versions have no mark.
struct StoppedFile {
    UploadSession session;
    QList<TranscriptSegmentDTO> segments;
    std::optional<bool> mayHaveArrived;
    std::optional<RecordedMeeting> meeting;
    std::optional<QList<TranscriptSegmentDTO>> interim;

    static constexpr auto jsonFields()
    {
        using R = StoppedFile;
        return std::tuple(json::field("session", &R::session), json::field("segments", &R::segments),
                          json::field("mayHaveArrived", &R::mayHaveArrived), json::field("meeting", &R::meeting),
                          json::field("interim", &R::interim));
    }
};

// A file that cannot be used is moved out of the way, and the coach told once.
QString setAside(const QString &path, const QString &why)
{
    const std::optional<QString> aside = KeptFile::setAside(path);
    const QString where = aside ? QStringLiteral(" It was set aside as %1.").arg(QFileInfo(*aside).fileName())
                                : QStringLiteral(" It could not be set aside (%1).").arg(path);
    return QStringLiteral("A transcript kept on this computer %1.").arg(why) + where;
}

const QString kDamagedHeading =
    QStringLiteral("Words of a recording's transcript that were damaged on this computer and could not be used. "
                   "They are as they could be read, and may hold errors.");

const QString kTooLarge = QStringLiteral("is larger than %1 MiB and was not read").arg(KeptFile::maxSize >> 20);
const QString kUnreadable = QStringLiteral("could not be read");
const QString kBesideNewer = QStringLiteral(
    "was left by an earlier version of Cobblewick beside a newer one of its meeting, and is not offered");

} // namespace

UnsentTranscriptStore::UnsentTranscriptStore(QString folder)
    : m_folder(std::move(folder))
{
}

QString UnsentTranscriptStore::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString UnsentTranscriptStore::meetingPath(const QString &userId, QStringView prefix, const QString &meetingId,
                                           QStringView suffix) const
{
    return KeptFile::accountPath(m_folder, userId, prefix,
                                 u'-' + KeptFile::idMark(meetingId).left(16) + suffix.toString());
}

QString UnsentTranscriptStore::filePath(const QString &userId, const QString &meetingId) const
{
    return meetingPath(userId, u"unsent-", meetingId, u".json");
}

QString UnsentTranscriptStore::journalPath(const QString &userId, const QString &meetingId) const
{
    return meetingPath(userId, u"running-", meetingId, u".journal");
}

QString UnsentTranscriptStore::leavingMarkPath(const QString &userId, const QString &meetingId) const
{
    return meetingPath(userId, u"leaving-", meetingId, u"");
}

QString UnsentTranscriptStore::legacyFilePath(const QString &userId) const
{
    return KeptFile::accountPath(m_folder, userId, u"unsent-", u".json");
}

QString UnsentTranscriptStore::legacyJournalPath(const QString &userId) const
{
    return KeptFile::accountPath(m_folder, userId, u"running-", u".journal");
}

QString UnsentTranscriptStore::legacyLeavingMarkPath(const QString &userId) const
{
    return KeptFile::accountPath(m_folder, userId, u"leaving-", u"");
}

QStringList UnsentTranscriptStore::filesOf(const QString &userId, QStringView prefix, QStringView suffix) const
{
    const QString stem = QFileInfo(KeptFile::accountPath(m_folder, userId, prefix, u"")).fileName();
    QStringList paths;
    // The oldest first: the order they were stopped in.
    const QFileInfoList files = QDir(m_folder).entryInfoList({stem + QStringLiteral("-*") + suffix.toString()},
                                                             QDir::Files, QDir::Time | QDir::Reversed);
    for (const QFileInfo &file : files)
        paths << file.filePath();
    const QString legacy = KeptFile::accountPath(m_folder, userId, prefix, suffix);
    if (QFileInfo(legacy).isFile())
        paths << legacy;
    return paths;
}

void UnsentTranscriptStore::renameLegacy(const QString &userId, const std::function<void(const QString &)> &tell) const
{
    // False where its meeting has a file of its own already, which is newer: an earlier
    // version run again on the folder wrote it. The old one is then set aside, never removed
    // unread.
    const auto takeName = [](const QString &legacy, const QString &target) {
        if (QFileInfo::exists(target))
            return false;
        if (!QFile::rename(legacy, target))
            qCWarning(lcApp, "%s cannot be renamed after its meeting", qUtf8Printable(legacy));
        return true;
    };
    // The mark was for whatever the account kept: the stopped transcript, else the journal.
    // It goes where that went: after its meeting, or aside.
    bool markPlaced = false;
    std::optional<QString> marked;
    bool markAside = false;
    const auto place = [&](const QString &legacy, const QString &target, const QString &meetingId, bool free) {
        const bool renamed = free && takeName(legacy, target);
        if (!renamed)
            tell(setAside(legacy, kBesideNewer));
        if (!std::exchange(markPlaced, true)) {
            if (renamed)
                marked = meetingId;
            markAside = !renamed;
        }
    };
    const KeptFile::Read stopped = KeptFile::read(legacyFilePath(userId));
    if (stopped.status == KeptFile::Read::Status::read) {
        try {
            const QString meetingId = decodeJson<StoppedFile>(stopped.bytes).session.meetingId;
            // Under its meeting's name beside that meeting's own journal, the load would take
            // the journal for the one its Stop replaced, and remove it unread.
            place(legacyFilePath(userId), filePath(userId, meetingId), meetingId,
                  !QFileInfo::exists(journalPath(userId, meetingId)));
        } catch (const DecodingError &) {
            // Read and set aside with the others.
        }
    }
    const KeptFile::Read running = KeptFile::read(legacyJournalPath(userId));
    if (running.status == KeptFile::Read::Status::read) {
        if (const std::optional<TranscriptJournal::Contents> contents = TranscriptJournal::read(running.bytes)) {
            const QString &meetingId = contents->session.meetingId;
            // Under its meeting's name beside that meeting's own stopped file, the load would
            // take it for the journal a Stop replaced, and remove it unread. Beside the old
            // stopped file it moved with, it is that one.
            const bool besideNewer = marked != meetingId && QFileInfo::exists(filePath(userId, meetingId));
            place(legacyJournalPath(userId), journalPath(userId, meetingId), meetingId, !besideNewer);
        }
    }
    const QString mark = legacyLeavingMarkPath(userId);
    if (QFileInfo(mark).isFile() && (markAside || (marked && !takeName(mark, leavingMarkPath(userId, *marked)))))
        KeptFile::setAside(mark);
}

UnsentTranscriptStore::Loaded UnsentTranscriptStore::load(const QString &userId) const
{
    Loaded loaded;
    const auto tell = [&loaded](const QString &problem) {
        loaded.problem = loaded.problem ? *loaded.problem + u'\n' + problem : problem;
    };
    renameLegacy(userId, tell);
    // A file that does not read keeps its words in a readable file beside it.
    const auto setAsideUnread = [&](const QString &path, const KeptFile::Read &read) {
        if (read.status == KeptFile::Read::Status::absent)
            return;
        if (read.status != KeptFile::Read::Status::read) {
            tell(setAside(path, read.status == KeptFile::Read::Status::tooLarge ? kTooLarge : kUnreadable));
            return;
        }
        const QString words = TranscriptJournal::wordsOf(read.bytes);
        tell(setAside(path, kUnreadable)
             + (words.isEmpty() ? QString() : KeptFile::toldWhere(writeWords(userId, {words}))));
    };
    QSet<QString> meetings;
    const auto take = [&](Entry entry) {
        const QString meetingId = entry.session.meetingId;
        // A file of an earlier version that could not be renamed beside its meeting's own.
        if (meetings.contains(meetingId))
            return;
        meetings.insert(meetingId);
        if (entry.segments.isEmpty()) {
            // Nothing was said: nothing to offer.
            remove(userId, meetingId);
            return;
        }
        entry.mayHaveArrived = entry.mayHaveArrived || QFileInfo(leavingMarkPath(userId, meetingId)).isFile();
        loaded.entries.append(std::move(entry));
    };
    for (const QString &path : filesOf(userId, u"unsent-", u".json")) {
        const KeptFile::Read stopped = KeptFile::read(path);
        if (stopped.status != KeptFile::Read::Status::read) {
            setAsideUnread(path, stopped);
            continue;
        }
        try {
            StoppedFile file = decodeJson<StoppedFile>(stopped.bytes);
            // A Stop ended before it could remove the journal it had replaced.
            KeptFile::removeOrEmpty(journalPath(userId, file.session.meetingId));
            take(Entry{std::move(file.session), std::move(file.segments), file.mayHaveArrived.value_or(false),
                       file.meeting.value_or(RecordedMeeting()), file.interim.value_or(QList<TranscriptSegmentDTO>())});
        } catch (const DecodingError &error) {
            qCWarning(lcApp, "a kept transcript does not read: %s", error.what());
            setAsideUnread(path, stopped);
        }
    }
    for (const QString &path : filesOf(userId, u"running-", u".journal")) {
        const KeptFile::Read running = KeptFile::read(path);
        std::optional<TranscriptJournal::Contents> contents;
        if (running.status == KeptFile::Read::Status::read)
            contents = TranscriptJournal::read(running.bytes);
        if (!contents) {
            setAsideUnread(path, running);
            continue;
        }
        Entry entry{std::move(contents->session), std::move(contents->lines), false, contents->meeting,
                    std::move(contents->interim)};
        if (contents->unused.records > 0) {
            // The lines that read are offered; the words of the rest are written for the coach,
            // and the journal becomes the stopped file, which holds no damage to tell again.
            const KeptFile::Made words =
                contents->unused.words.isEmpty() ? KeptFile::Made{} : writeWords(userId, contents->unused.words);
            QString told = QStringLiteral("A transcript kept on this computer was damaged: %1 could not be used; "
                                          "its lines that could be read are kept.")
                               .arg(contents->unused.records == 1
                                        ? QStringLiteral("a record of it")
                                        : QStringLiteral("%1 of its records").arg(contents->unused.records));
            if (!contents->unused.words.isEmpty())
                told += KeptFile::toldWhere(words);
            tell(told);
            if (!words.failure) {
                entry.mayHaveArrived = QFileInfo(leavingMarkPath(userId, entry.session.meetingId)).isFile();
                save(userId, entry);
            }
        }
        take(std::move(entry));
    }
    return loaded;
}

KeptFile::Failure UnsentTranscriptStore::save(const QString &userId, const Entry &entry) const
{
    const QString &meetingId = entry.session.meetingId;
    if (entry.segments.isEmpty()) {
        return remove(userId, meetingId) ? std::nullopt
                                         : KeptFile::Failure(QStringLiteral("an earlier file cannot be removed"));
    }
    const StoppedFile file{entry.session, entry.segments, entry.mayHaveArrived, entry.meeting,
                           entry.interim.isEmpty() ? std::nullopt : std::optional(entry.interim)};
    if (const KeptFile::Failure failure = KeptFile::write(filePath(userId, meetingId), encodeJson(file)))
        return failure;
    KeptFile::removeOrEmpty(journalPath(userId, meetingId));
    QFile::remove(leavingMarkPath(userId, meetingId));
    return std::nullopt;
}

KeptFile::Failure UnsentTranscriptStore::markLeaving(const QString &userId, const QString &meetingId) const
{
    QFile mark(leavingMarkPath(userId, meetingId));
    if (QFileInfo(mark).isFile() || mark.open(QIODevice::WriteOnly, QFile::ReadOwner | QFile::WriteOwner))
        return std::nullopt;
    return mark.errorString();
}

bool UnsentTranscriptStore::keepsAny(const QString &userId, const QString &meetingId) const
{
    return QFileInfo(filePath(userId, meetingId)).size() > 0 || QFileInfo(journalPath(userId, meetingId)).size() > 0;
}

UnsentTranscriptStore::SetAside UnsentTranscriptStore::setAsideRefused(const QString &userId, const Entry &entry,
                                                                       const QString &heading) const
{
    const QByteArray text = readableText(entry, heading);
    // Set aside once: the same text is there when the kept files outlived the set-aside (the
    // process ended before they went), or when two asked for it at once.
    const QString stem = QFileInfo(KeptFile::accountPath(m_folder, userId, u"refused-transcript-", u"")).fileName();
    const QFileInfoList earlier =
        QDir(m_folder).entryInfoList({stem + QStringLiteral("-*.txt")}, QDir::Files, QDir::Time | QDir::Reversed);
    for (const QFileInfo &file : earlier) {
        if (file.size() != text.size())
            continue;
        const KeptFile::Read read = KeptFile::read(file.filePath());
        if (read.status == KeptFile::Read::Status::read && read.bytes == text)
            return SetAside{file.filePath(), std::nullopt};
    }
    // Dated, and counted within a second: a later one never takes an earlier one's name, nor
    // another process's.
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    return KeptFile::writeNew(KeptFile::accountPath(m_folder, userId, u"refused-transcript-", u'-' + stamp),
                              QStringLiteral(".txt"), text);
}

KeptFile::Made UnsentTranscriptStore::writeWords(const QString &userId, const QStringList &words) const
{
    return KeptFile::writeWords(KeptFile::accountPath(m_folder, userId, u"damaged-transcript-", u""), kDamagedHeading,
                                words);
}

QByteArray UnsentTranscriptStore::readableText(const Entry &entry, const QString &heading)
{
    QString text = heading + QStringLiteral("\n\n");
    for (const TranscriptSegmentDTO &line : entry.segments) {
        const QString speaker = line.speakerLabel == SpeakerLabel::coach ? QStringLiteral("Coach")
            : line.speakerLabel == SpeakerLabel::client                  ? QStringLiteral("Client")
                                                                         : line.speakerLabel;
        const QTime at = QTime(0, 0).addMSecs(line.startMs);
        text += QStringLiteral("[%1] %2: %3\n").arg(at.toString(QStringLiteral("HH:mm:ss")), speaker, line.text);
    }
    return text.toUtf8();
}

bool UnsentTranscriptStore::remove(const QString &userId, const QString &meetingId) const
{
    const bool stopped = KeptFile::removeOrEmpty(filePath(userId, meetingId));
    const bool running = KeptFile::removeOrEmpty(journalPath(userId, meetingId));
    QFile::remove(leavingMarkPath(userId, meetingId));
    return stopped && running;
}

} // namespace cobblewick
