/*
 * Keeps a recording's transcript on disk as a log of checksummed JSON records and reads it back.
 * keep builds the records on the journal's thread. The first keep, and any keep after a failure,
 * writes the whole file; other keeps write add and remove records from lineChanges, plus meeting
 * and interim records only when those changed. The disk work goes to the KeptWriter, and written
 * turns a failed write into a whole rewrite on the next keep. read replays the records over an
 * empty list, then adds the interim captions that no committed line replaced.
 */
#include "app/TranscriptJournal.h"

#include "model/JsonCoding.h"
#include "transcription/CaptionEchoSuppression.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace cobblewick {

namespace {

// Lines kept earlier share their texts with the same lines given now: those compare by
// address, so the run of unchanged lines costs little to walk.
bool sameText(const QString &a, const QString &b)
{
    // The address test is only a shortcut: when it fails, the full compare still decides, so equal
    // texts at different addresses still match.
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

bool sameLine(const TranscriptSegmentDTO &a, const TranscriptSegmentDTO &b)
{
    // All six fields must agree, so a line whose confidence alone changed ends the equal run in
    // lineChanges.
    return a.startMs == b.startMs && a.endMs == b.endMs && a.confidence == b.confidence && sameText(a.text, b.text)
        && sameText(a.speakerLabel, b.speakerLabel) && sameText(a.channel, b.channel);
}

QByteArray lineRecord(const char *kind, const TranscriptSegmentDTO &line)
{
    return TranscriptJournal::record(kind, encodeJsonObject(line));
}

QByteArray interimRecord(const QList<TranscriptSegmentDTO> &interim)
{
    QJsonArray lines;
    for (const TranscriptSegmentDTO &line : interim)
        lines.append(encodeJsonObject(line));
    return TranscriptJournal::record("interim", lines);
}

// A committed line of the same speaker over the same time is what became of an interim
// caption, which a keep torn after the line's record still names.
bool replaces(const TranscriptSegmentDTO &line, const TranscriptSegmentDTO &interim)
{
    // An equal start counts even for a zero-length line, which the overlap test alone would miss:
    // a line at 1000–1000 replaces a caption at 1000–2000.
    return line.speakerLabel == interim.speakerLabel
        && (line.startMs == interim.startMs || (line.startMs < interim.endMs && interim.startMs < line.endMs));
}

} // namespace

// Disk is held by a shared_ptr because the jobs queued on the writer capture it by value. Its
// rewrite flag starts true, so the first keep writes the whole file.
TranscriptJournal::TranscriptJournal(QString path, UploadSession session, KeptWriter &writer)
    : m_session(std::move(session))
    , m_writer(writer)
    , m_disk(std::make_shared<Disk>(Disk{std::move(path), nullptr}))
{
}

TranscriptJournal::~TranscriptJournal() = default;

QByteArray TranscriptJournal::record(const char *kind, const QJsonValue &value)
{
    return KeptFile::record(json::compactJson(QJsonObject{{QLatin1String(kind), value}}));
}

QCoro::Task<KeptFile::Failure> TranscriptJournal::keep(const QList<TranscriptSegmentDTO> &lines,
                                                       const QList<TranscriptSegmentDTO> &interim)
{
    const std::shared_ptr<Disk> disk = m_disk;
    if (disk->rewrite) {
        // With nothing to keep yet, no file is made, and rewrite stays set so that the first real
        // keep writes the session record.
        if (lines.isEmpty() && interim.isEmpty())
            return written({});
        QByteArray bytes = record("session", encodeJsonObject(m_session));
        // An all-default meeting writes no record. m_meetingKept is set anyway, because the whole
        // file now carries all there is of the meeting.
        if (!(m_meeting == RecordedMeeting()))
            bytes += record("meeting", encodeJsonObject(m_meeting));
        m_meetingKept = true;
        for (const TranscriptSegmentDTO &line : lines)
            bytes += lineRecord("add", line);
        if (!interim.isEmpty())
            bytes += interimRecord(interim);
        // Cleared before the write ends: if the write fails, written sets it again.
        disk->rewrite = false;
        // A list of its own: sharing the caller's would make its next append copy every line.
        m_kept = QList<TranscriptSegmentDTO>(lines.cbegin(), lines.cend());
        m_interim = interim;
        return written([disk, bytes] { return rewrite(*disk, bytes); });
    }
    // m_kept and m_interim move to the new state before the write ends. That is harmless, because
    // a failed write sets rewrite and the next keep writes everything from its own arguments.
    QByteArray records = lineChanges(lines);
    // std::exchange both tests and sets the flag, so a meeting record is appended once after each
    // setMeeting that changed the meeting.
    if (!std::exchange(m_meetingKept, true))
        records += record("meeting", encodeJsonObject(m_meeting));
    if (interim != m_interim) {
        records += interimRecord(interim);
        m_interim = interim;
    }
    // When nothing changed there is no job, so written ends at once without touching the disk.
    if (records.isEmpty())
        return written({});
    return written([disk, records] { return append(*disk, records); });
}

QByteArray TranscriptJournal::lineChanges(const QList<TranscriptSegmentDTO> &lines)
{
    // Lines come in start order, so what changed sits after a long equal run: only the rest
    // is compared as a multiset.
    qsizetype common = 0;
    const qsizetype shorter = std::min(lines.size(), m_kept.size());
    while (common < shorter && sameLine(lines.at(common), m_kept.at(common)))
        ++common;
    // When both lists are the same length and every line matched, there is nothing to record and
    // m_kept already matches.
    if (common == lines.size() && common == m_kept.size())
        return {};
    // Example: kept holds A B C and lines holds A C D, so common is 1. Tallying the rest gives C
    // +1−1 = 0, D +1 and B −1, which writes one add of D and one remove of B, and m_kept becomes A
    // C D.
    QHash<QByteArray, int> count; // > 0: added, < 0: removed
    QHash<QByteArray, TranscriptSegmentDTO> byText;
    const auto tally = [&](const QList<TranscriptSegmentDTO> &list, int step) {
        for (qsizetype i = common; i < list.size(); ++i) {
            // Lines are keyed by their compact JSON, which is what a record holds, so lines that
            // encode alike count as one key and duplicates add up.
            const QByteArray text = json::compactJson(encodeJsonObject(list.at(i)));
            count[text] += step;
            byText.insert(text, list.at(i));
        }
    };
    tally(lines, 1);
    tally(m_kept, -1);
    QByteArray records;
    // Within one batch a text is only added or only removed, never both, so the hash's unspecified
    // order does not change what reading rebuilds.
    for (auto it = count.cbegin(); it != count.cend(); ++it) {
        // n steps toward zero, so a count of 2 writes two add records and a count of −1 writes one
        // remove.
        for (int n = it.value(); n != 0; n += n > 0 ? -1 : 1)
            records += lineRecord(n > 0 ? "add" : "remove", byText.value(it.key()));
    }
    // m_kept keeps the equal run and takes the rest of lines in the order they were given.
    m_kept.resize(common);
    m_kept.append(lines.sliced(common));
    return records;
}

QCoro::Task<KeptFile::Failure> TranscriptJournal::written(std::function<KeptFile::Failure()> job)
{
    // An empty job means nothing to write: the writer is not called and rewrite is left as it is.
    if (!job)
        co_return std::nullopt;
    // The coroutine holds its own reference to Disk, so the flag it sets after the await is not
    // reached through the journal's member.
    const std::shared_ptr<Disk> disk = m_disk;
    KeptFile::Failure failure = co_await m_writer.call<KeptFile::Failure>(std::move(job));
    // Whatever was asked for since is written anew with the next keep.
    if (failure)
        disk->rewrite = true;
    co_return failure;
}

KeptFile::Failure TranscriptJournal::rewrite(Disk &disk, const QByteArray &bytes)
{
    // The append handle is closed before the whole file is written. If that write fails, the
    // handle stays closed and append refuses.
    disk.file.reset();
    if (const KeptFile::Failure failure = KeptFile::write(disk.path, bytes))
        return failure;
    // The file is reopened for appending after the whole write, so later keeps add their records
    // after what was just written.
    auto file = std::make_unique<QFile>(disk.path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append))
        return file->errorString();
    disk.file = std::move(file);
    return std::nullopt;
}

KeptFile::Failure TranscriptJournal::append(Disk &disk, const QByteArray &records)
{
    // After a failed write nothing is appended: the next keep writes the whole file anew.
    if (!disk.file)
        return QStringLiteral("the transcript's file could not be written");
    // A failed append may leave a torn record, which reading drops.
    const KeptFile::Failure failure = KeptFile::append(disk.file->handle(), records);
    // Dropping the handle makes every later append fail until a keep rewrites the whole file.
    if (failure)
        disk.file.reset();
    return failure;
}

void TranscriptJournal::setMeeting(const RecordedMeeting &meeting)
{
    // An equal meeting leaves m_meetingKept alone, so following the same listing twice writes no
    // second record.
    if (meeting == m_meeting)
        return;
    m_meeting = meeting;
    m_meetingKept = false;
}

QString TranscriptJournal::wordsOf(QByteArrayView bytes)
{
    using namespace Qt::Literals::StringLiterals;
    return KeptFile::readableWords(bytes,
                                   {"channel"_L1, "speaker_label"_L1, "upload_session_id"_L1, "meeting_id"_L1,
                                    "note_id"_L1, "recording_id"_L1, "starts_at"_L1, "created_at"_L1,
                                    "recorded_at"_L1});
}

std::optional<TranscriptJournal::Contents> TranscriptJournal::read(const QByteArray &bytes)
{
    const QList<KeptFile::Record> records = KeptFile::records(bytes);
    // Without a checked first record the session is unknown, so nothing in the file is used.
    if (records.isEmpty() || !records.first().checks)
        return std::nullopt;
    const QJsonObject first = QJsonDocument::fromJson(records.first().bytes.toByteArray()).object();
    if (!first.contains(QLatin1String("session")))
        return std::nullopt;
    std::optional<Contents> contents;
    try {
        // A session that fails to decode gives nothing, just as a missing one does.
        contents = Contents{decodeJson<UploadSession>(first.value(QLatin1String("session"))), {}, {}};
    } catch (const DecodingError &) {
        return std::nullopt;
    }
    QList<TranscriptSegmentDTO> interim;
    // Later records replay in file order. add appends, remove takes out the first equal line, and
    // meeting and interim each replace the last record of their kind.
    for (const KeptFile::Record &record : records.sliced(1)) {
        if (!record.checks) {
            // A damaged record's words are kept for the person, and reading goes on past it.
            contents->unused.add(wordsOf(record.bytes));
            continue;
        }
        const QJsonObject object = QJsonDocument::fromJson(record.bytes.toByteArray()).object();
        try {
            if (object.contains(QLatin1String("add"))) {
                contents->lines.append(decodeJson<TranscriptSegmentDTO>(object.value(QLatin1String("add"))));
            } else if (object.contains(QLatin1String("remove"))) {
                const auto removed = decodeJson<TranscriptSegmentDTO>(object.value(QLatin1String("remove")));
                // A remove with no equal line, such as one whose add did not check, changes
                // nothing.
                const auto found = std::find_if(contents->lines.cbegin(), contents->lines.cend(),
                                                [&](const TranscriptSegmentDTO &l) { return sameLine(l, removed); });
                if (found != contents->lines.cend())
                    contents->lines.erase(found);
            } else if (object.value(QLatin1String("meeting")).isObject()) {
                contents->meeting = decodeJson<RecordedMeeting>(object.value(QLatin1String("meeting")));
            } else if (object.value(QLatin1String("interim")).isArray()) {
                interim = decodeJson<QList<TranscriptSegmentDTO>>(object.value(QLatin1String("interim")));
            } else {
                // Thrown so that a record of an unknown kind lands in unused along with the
                // records that did not decode.
                throw DecodingError(QStringLiteral("a kept record of no known kind"));
            }
        } catch (const DecodingError &) {
            contents->unused.add(wordsOf(record.bytes));
        }
    }
    if (!contents)
        return contents;
    // Only the last interim record counts, and only those of its captions that no committed line
    // replaced. They are mixed into lines, and everything is sorted by start.
    contents->interim = standing(contents->lines, interim);
    contents->lines += contents->interim;
    CaptionEchoSuppression::sortByStart(contents->lines);
    return contents;
}

QList<TranscriptSegmentDTO> TranscriptJournal::standing(const QList<TranscriptSegmentDTO> &lines,
                                                        const QList<TranscriptSegmentDTO> &interim)
{
    QList<TranscriptSegmentDTO> left;
    // Example: a speaker's caption at 0–900 goes when that speaker has a line starting at 0, and
    // stays when that speaker's only line is at 900–1500, since 900 < 900 fails.
    for (const TranscriptSegmentDTO &caption : interim) {
        if (std::none_of(lines.cbegin(), lines.cend(),
                         [&](const TranscriptSegmentDTO &l) { return replaces(l, caption); }))
            left.append(caption);
    }
    return left;
}

} // namespace cobblewick
