#pragma once

#include "app/KeptFile.h"
#include "app/KeptWriter.h"
#include "app/RecordedMeeting.h"
#include "model/TranscriptSegmentDTO.h"
#include "model/UploadSession.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace cobblewick {

// A running recording's lines and its captions not final yet, kept on disk as they come so
// that a crash or a kill loses only what came since the last keep. Each keep appends only
// what changed and syncs it: its cost follows the change, not the length of the session.
//
// The file is text, one record a line: four hex digits of the CRC-16 (ISO 3309) of the
// JSON that follows, a space, compact JSON, a line feed. The first record is
// {"session":<upload session>}; then {"add":<line>} and {"remove":<line>} (a caption that
// echoed the client is taken back after it was committed; it removes one equal line), and
// {"interim":[<line>...]}: the captions not final yet, in place of those of the record
// before (an empty list: none), and {"meeting":<recorded meeting>}, in place of the one
// before. A keep writes its line records before its interim record.
// A torn tail is dropped; every other record that checks is read, past any that do not
// (KeptFile::records).
class TranscriptJournal {
public:
    // Written through writer, which outlives the journal's writes.
    TranscriptJournal(QString path, UploadSession session, KeptWriter &writer);
    ~TranscriptJournal();
    TranscriptJournal(const TranscriptJournal &) = delete;
    TranscriptJournal &operator=(const TranscriptJournal &) = delete;

    // Brings the file to lines (in any order) and the interim captions: the records of what
    // was added or removed since the last keep and of interim captions that changed, the
    // whole file written anew after a failed one. Nothing is written before the first line
    // or interim caption. Both are taken at once; the task ends with the write's outcome.
    QCoro::Task<KeptFile::Failure> keep(const QList<TranscriptSegmentDTO> &lines,
                                        const QList<TranscriptSegmentDTO> &interim = {});

    struct Contents {
        UploadSession session;
        // By startMs: the committed lines, and the interim captions of the last interim
        // record that no committed line of the same speaker over the same time replaced.
        QList<TranscriptSegmentDTO> lines;
        RecordedMeeting meeting;
        // Those of lines that were interim captions, not final.
        QList<TranscriptSegmentDTO> interim = {};
        // The records damaged, or that do not read, with their words.
        KeptFile::Unused unused = {};
    };
    // What the recording is of, as far as the backend told; written with the next keep.
    void setMeeting(const RecordedMeeting &meeting);

    // Nothing when even the first record does not check.
    static std::optional<Contents> read(const QByteArray &bytes);
    // The interim captions that no committed line of lines (of the same speaker over the same
    // time) replaced.
    static QList<TranscriptSegmentDTO> standing(const QList<TranscriptSegmentDTO> &lines,
                                                const QList<TranscriptSegmentDTO> &interim);
    // The words a person reads in bytes of such a file, whether they check or not.
    static QString wordsOf(QByteArrayView bytes);

    // One record as written, line feed included.
    static QByteArray record(const char *kind, const QJsonValue &value);

private:
    // The file as the writer's thread sees it, and whether the next keep writes it anew,
    // which only the journal's thread reads and writes.
    struct Disk {
        QString path;
        // Open for appending after a whole write; none after a failed one.
        std::unique_ptr<QFile> file;
        bool rewrite = true;
    };
    // The add and remove records that bring the kept lines to lines, which become them.
    QByteArray lineChanges(const QList<TranscriptSegmentDTO> &lines);
    QCoro::Task<KeptFile::Failure> written(std::function<KeptFile::Failure()> job);
    static KeptFile::Failure rewrite(Disk &disk, const QByteArray &bytes);
    static KeptFile::Failure append(Disk &disk, const QByteArray &records);

    const UploadSession m_session;
    KeptWriter &m_writer;
    const std::shared_ptr<Disk> m_disk;
    // What the file is asked to hold, in the order it was last given; never sharing the
    // given list.
    QList<TranscriptSegmentDTO> m_kept;
    QList<TranscriptSegmentDTO> m_interim;
    RecordedMeeting m_meeting;
    bool m_meetingKept = true; // nothing to write until setMeeting
};

} // namespace cobblewick
