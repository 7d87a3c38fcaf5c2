#include "app/UnsentTranscriptStore.h"

#include "app/TranscriptJournal.h"
#include "model/JsonCoding.h"
#include "model/SpeakerLabel.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

namespace cobblewick {

namespace {

Q_LOGGING_CATEGORY(lcApp, "app.cobblewick.UnsentTranscript")

// The stopped recording's file as written; files of earlier versions have no mark.
struct StoppedFile {
    UploadSession session;
    QList<TranscriptSegmentDTO> segments;
    std::optional<bool> mayHaveArrived;
    std::optional<RecordedMeeting> meeting;

    static constexpr auto jsonFields()
    {
        using R = StoppedFile;
        return std::tuple(json::field("session", &R::session), json::field("segments", &R::segments),
                          json::field("mayHaveArrived", &R::mayHaveArrived), json::field("meeting", &R::meeting));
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

const QString kTooLarge = QStringLiteral("is larger than %1 MiB and was not read").arg(KeptFile::maxSize >> 20);
const QString kUnreadable = QStringLiteral("could not be read");

} // namespace

UnsentTranscriptStore::UnsentTranscriptStore(QString folder)
    : m_folder(std::move(folder))
{
}

QString UnsentTranscriptStore::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString UnsentTranscriptStore::filePath(const QString &userId) const
{
    return KeptFile::accountPath(m_folder, userId, u"unsent-", u".json");
}

QString UnsentTranscriptStore::journalPath(const QString &userId) const
{
    return KeptFile::accountPath(m_folder, userId, u"running-", u".journal");
}

QString UnsentTranscriptStore::leavingMarkPath(const QString &userId) const
{
    return KeptFile::accountPath(m_folder, userId, u"leaving-", u"");
}

UnsentTranscriptStore::Loaded UnsentTranscriptStore::load(const QString &userId) const
{
    Loaded loaded = loadFiles(userId);
    if (loaded.entry && loaded.entry->segments.isEmpty()) {
        // Nothing was said: nothing to offer.
        remove(userId);
        loaded.entry.reset();
    } else if (loaded.entry && QFileInfo(leavingMarkPath(userId)).isFile()) {
        loaded.entry->mayHaveArrived = true;
    }
    return loaded;
}

UnsentTranscriptStore::Loaded UnsentTranscriptStore::loadFiles(const QString &userId) const
{
    Loaded loaded;
    const QString stoppedPath = filePath(userId);
    const KeptFile::Read stopped = KeptFile::read(stoppedPath);
    switch (stopped.status) {
    case KeptFile::Read::Status::absent:
        break;
    case KeptFile::Read::Status::tooLarge:
        loaded.problem = setAside(stoppedPath, kTooLarge);
        break;
    case KeptFile::Read::Status::unreadable:
        loaded.problem = setAside(stoppedPath, kUnreadable);
        break;
    case KeptFile::Read::Status::read:
        try {
            StoppedFile file = decodeJson<StoppedFile>(stopped.bytes);
            loaded.entry = Entry{std::move(file.session), std::move(file.segments), file.mayHaveArrived.value_or(false),
                                 file.meeting.value_or(RecordedMeeting())};
            // A Stop ended before it could remove the journal it had replaced.
            KeptFile::removeOrEmpty(journalPath(userId));
            return loaded;
        } catch (const DecodingError &error) {
            qCWarning(lcApp, "the kept transcript does not read: %s", error.what());
            loaded.problem = setAside(stoppedPath, kUnreadable);
        }
        break;
    }
    const QString runningPath = journalPath(userId);
    const KeptFile::Read running = KeptFile::read(runningPath);
    std::optional<TranscriptJournal::Contents> contents;
    if (running.status == KeptFile::Read::Status::read)
        contents = TranscriptJournal::read(running.bytes);
    if (contents) {
        loaded.entry = Entry{std::move(contents->session), std::move(contents->lines), false, contents->meeting};
    } else if (running.status != KeptFile::Read::Status::absent) {
        const QString problem =
            setAside(runningPath, running.status == KeptFile::Read::Status::tooLarge ? kTooLarge : kUnreadable);
        loaded.problem = loaded.problem ? *loaded.problem + u'\n' + problem : problem;
    }
    return loaded;
}

KeptFile::Failure UnsentTranscriptStore::save(const QString &userId, const Entry &entry) const
{
    if (entry.segments.isEmpty())
        return remove(userId) ? std::nullopt : KeptFile::Failure(QStringLiteral("an earlier file cannot be removed"));
    const StoppedFile file{entry.session, entry.segments, entry.mayHaveArrived, entry.meeting};
    if (const KeptFile::Failure failure = KeptFile::write(filePath(userId), encodeJson(file)))
        return failure;
    KeptFile::removeOrEmpty(journalPath(userId));
    QFile::remove(leavingMarkPath(userId));
    return std::nullopt;
}

KeptFile::Failure UnsentTranscriptStore::markLeaving(const QString &userId) const
{
    QFile mark(leavingMarkPath(userId));
    if (QFileInfo(mark).isFile() || mark.open(QIODevice::WriteOnly, QFile::ReadOwner | QFile::WriteOwner))
        return std::nullopt;
    return mark.errorString();
}

bool UnsentTranscriptStore::keepsAny(const QString &userId) const
{
    return QFileInfo(filePath(userId)).size() > 0 || QFileInfo(journalPath(userId)).size() > 0;
}

UnsentTranscriptStore::SetAside UnsentTranscriptStore::setAsideRefused(const QString &userId, const Entry &entry,
                                                                       const QString &heading) const
{
    // Dated, and counted within a second: a later one never takes an earlier one's name.
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString path;
    for (int n = 1; path.isEmpty() || QFileInfo::exists(path); ++n) {
        const QString suffix = n == 1 ? QString() : QStringLiteral("-%1").arg(n);
        path = KeptFile::accountPath(m_folder, userId, u"refused-transcript-",
                                     QStringLiteral("-%1%2.txt").arg(stamp, suffix));
    }
    if (KeptFile::Failure failure = KeptFile::write(path, readableText(entry, heading)))
        return {std::nullopt, std::move(failure)};
    return {path, std::nullopt};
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

bool UnsentTranscriptStore::remove(const QString &userId) const
{
    const bool stopped = KeptFile::removeOrEmpty(filePath(userId));
    const bool running = KeptFile::removeOrEmpty(journalPath(userId));
    QFile::remove(leavingMarkPath(userId));
    return stopped && running;
}

} // namespace cobblewick
