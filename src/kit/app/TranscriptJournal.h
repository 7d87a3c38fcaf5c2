#pragma once

#include "app/KeptFile.h"
#include "model/TranscriptSegmentDTO.h"
#include "model/UploadSession.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace cobblewick {

// A running recording's committed lines, kept on disk as they come so that a crash or a
// kill loses only what came since the last keep. Each keep appends only what changed and
// syncs it: its cost follows the change, not the length of the session.
//
// The file is text, one record a line: four hex digits of the CRC-16 (ISO 3309) of the
// JSON that follows, a space, compact JSON, a line feed. The first record is
// {"session":<upload session>}; then {"add":<line>} and {"remove":<line>} (a caption that
// echoed the client is taken back after it was committed; it removes one equal line). A
// record that does not check ends the file there: a torn tail is dropped.
class TranscriptJournal {
public:
    TranscriptJournal(QString path, UploadSession session);
    ~TranscriptJournal();
    TranscriptJournal(const TranscriptJournal &) = delete;
    TranscriptJournal &operator=(const TranscriptJournal &) = delete;

    // Brings the file to lines (in any order): the records of what was added or removed
    // since the last keep, the whole file written anew after a failed one. Nothing is
    // written before the first line.
    KeptFile::Failure keep(const QList<TranscriptSegmentDTO> &lines);

    struct Contents {
        UploadSession session;
        QList<TranscriptSegmentDTO> lines; // by startMs
    };
    // Nothing when even the first record does not check.
    static std::optional<Contents> read(const QByteArray &bytes);

    // One record as written, line feed included.
    static QByteArray record(const char *kind, const QJsonObject &value);

private:
    KeptFile::Failure rewrite(const QList<TranscriptSegmentDTO> &lines);
    KeptFile::Failure append(const QByteArray &records);

    const QString m_path;
    const UploadSession m_session;
    // What the file holds, in the order it was last given; never sharing the given list.
    QList<TranscriptSegmentDTO> m_kept;
    // Open for appending (through its handle) after a whole write; none: the next keep writes
    // it anew.
    std::unique_ptr<QFile> m_file;
};

} // namespace cobblewick
