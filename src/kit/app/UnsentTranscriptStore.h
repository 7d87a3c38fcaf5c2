#pragma once

#include "app/KeptFile.h"
#include "app/RecordedMeeting.h"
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
        // Nothing known of files of earlier versions.
        RecordedMeeting meeting = {};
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
    // Writes the stopped recording's file; its journal and leaving mark go once that is
    // done. A transcript without lines keeps no file: there are no words to lose.
    KeptFile::Failure save(const QString &userId, const Entry &entry) const;
    // When the stopped file cannot take "may have arrived" before an upload leaves: an empty
    // file beside it says so for whatever the account keeps, and needs no room to be made.
    // The failure when it could not be made either.
    KeptFile::Failure markLeaving(const QString &userId) const;
    // The account keeps a file that would be offered as plainly unsent.
    bool keepsAny(const QString &userId) const;
    // False when a file is still there and would be offered again.
    bool remove(const QString &userId) const;

    // A transcript the backend refused for good, written for the coach to read: a new file
    // of the account (owner-only) that nothing overwrites, its lines one a line with speaker
    // and time, under a heading that says whose and why.
    struct SetAside {
        std::optional<QString> path; // where it was written
        KeptFile::Failure failure;
    };
    SetAside setAsideRefused(const QString &userId, const Entry &entry, const QString &heading) const;
    // The text of such a file.
    static QByteArray readableText(const Entry &entry, const QString &heading);

    const QString &folder() const { return m_folder; }
    // The files of an account: its id only hashed into the names, never a path of its own.
    QString filePath(const QString &userId) const;
    QString journalPath(const QString &userId) const;
    QString leavingMarkPath(const QString &userId) const;

private:
    Loaded loadFiles(const QString &userId) const;

    const QString m_folder;
};

} // namespace cobblewick
