#pragma once

#include "app/KeptFile.h"
#include "model/TranscriptSegmentDTO.h"
#include "model/UploadSession.h"

#include <QList>
#include <QString>

#include <optional>

namespace cobblewick {

// A recording's transcript that has not reached the backend, kept on disk per account until
// it is sent or discarded, so neither the end of the application, a crash nor a sign-out
// loses it. Per account: the running recording's journal (see TranscriptJournal), kept as
// the lines come, and the stopped recording's file, replaced atomically, which takes over
// from the journal at Stop. Both readable by the user alone.
class UnsentTranscriptStore {
public:
    struct Entry {
        UploadSession session;
        QList<TranscriptSegmentDTO> segments; // as they are uploaded
        // An upload of it left and no reply told whether the backend took it.
        bool mayHaveArrived = false;
    };

    struct Loaded {
        std::optional<Entry> entry;
        // A kept file that could not be used and was set aside: the coach-facing text.
        std::optional<QString> problem;
    };

    // Files in `folder`, made when the first is written.
    explicit UnsentTranscriptStore(QString folder);
    // The user's data folder.
    static QString defaultFolder();

    // The stopped recording's file, else the running one's journal; nothing when the
    // account keeps neither. A file that does not read, or is too large to, is set aside.
    Loaded load(const QString &userId) const;
    // Writes the stopped recording's file; its journal goes once that is done.
    KeptFile::Failure save(const QString &userId, const Entry &entry) const;
    // False when a file is still there and would be offered again.
    bool remove(const QString &userId) const;

    // The files of an account: its id only hashed into the names, never a path of its own.
    QString filePath(const QString &userId) const;
    QString journalPath(const QString &userId) const;

private:
    const QString m_folder;
};

} // namespace cobblewick
