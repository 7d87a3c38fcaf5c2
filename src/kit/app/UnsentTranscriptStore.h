#pragma once

#include "app/KeptFile.h"
#include "app/RecordedMeeting.h"
#include "model/TranscriptSegmentDTO.h"
#include "model/UploadSession.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace cobblewick {

// The transcripts of recordings that have not reached the backend, kept on disk per account
// and meeting until they are sent or discarded, so neither the end of the application, a
// crash nor a sign-out loses them. Per meeting: the running recording's journal (see
// TranscriptJournal), kept as the lines come, and the stopped recording's file, replaced
// atomically, which takes over from the journal at Stop. Both readable by the user alone.
class UnsentTranscriptStore {
public:
    struct Entry {
        UploadSession session;
        QList<TranscriptSegmentDTO> segments; // as they are uploaded
        // An upload of it left and no reply told whether the backend took it.
        bool mayHaveArrived = false;
        // Nothing known of files of earlier versions.
        RecordedMeeting meeting = {};
        // Those of segments that were interim captions, not final; files of earlier versions
        // name none.
        QList<TranscriptSegmentDTO> interim = {};
    };

    struct Loaded {
        QList<Entry> entries; // one a meeting, the oldest first
        // A kept file that could not be used and was set aside: the coach-facing text.
        std::optional<QString> problem;
    };

    // Files in `folder`, made when the first is written.
    explicit UnsentTranscriptStore(QString folder);
    // The user's data folder.
    static QString defaultFolder();

    // Every meeting's stopped recording's file, else its journal. A file that does not read,
    // or is too large to, is set aside; the words of one that does not read, or of a journal's
    // records that do not, are written to a readable file the problem names. The files of
    // earlier versions, one an account, are renamed after their meeting on the way, or set
    // aside beside the meeting's own.
    Loaded load(const QString &userId) const;
    // Writes the stopped recording's file of entry's meeting; its journal and leaving mark go
    // once that is done. A transcript without lines keeps no file: there are no words to lose.
    KeptFile::Failure save(const QString &userId, const Entry &entry) const;
    // When the stopped file cannot take "may have arrived" before an upload leaves: an empty
    // file beside it says so for whatever the meeting keeps, and needs no room to be made.
    // The failure when it could not be made either.
    KeptFile::Failure markLeaving(const QString &userId, const QString &meetingId) const;
    // The meeting keeps a file that would be offered as plainly unsent.
    bool keepsAny(const QString &userId, const QString &meetingId) const;
    // False when a file is still there and would be offered again.
    bool remove(const QString &userId, const QString &meetingId) const;

    // A transcript the backend refused for good, written for the coach to read: a new file
    // of the account (owner-only) that nothing overwrites, its lines one a line with speaker
    // and time, under a heading that says whose and why; the same text set aside before is
    // not written again. Where it is, or why it could not be written.
    using SetAside = KeptFile::Made;
    SetAside setAsideRefused(const QString &userId, const Entry &entry, const QString &heading) const;
    // The text of such a file.
    static QByteArray readableText(const Entry &entry, const QString &heading);

    const QString &folder() const { return m_folder; }
    // The files of an account's meeting: both ids only hashed into the names, never a path of
    // their own.
    QString filePath(const QString &userId, const QString &meetingId) const;
    QString journalPath(const QString &userId, const QString &meetingId) const;
    QString leavingMarkPath(const QString &userId, const QString &meetingId) const;
    // The one file of each kind an account had before transcripts were kept per meeting.
    QString legacyFilePath(const QString &userId) const;
    QString legacyJournalPath(const QString &userId) const;
    QString legacyLeavingMarkPath(const QString &userId) const;

private:
    // The words of a transcript that could not be used, in a new file of the account.
    KeptFile::Made writeWords(const QString &userId, const QStringList &words) const;
    QString meetingPath(const QString &userId, QStringView prefix, const QString &meetingId, QStringView suffix) const;
    // The account's files of one kind, named after their meeting or of an earlier version.
    QStringList filesOf(const QString &userId, QStringView prefix, QStringView suffix) const;
    // Where the meeting has a file of its own, the old one is set aside and told.
    void renameLegacy(const QString &userId, const std::function<void(const QString &)> &tell) const;

    const QString m_folder;
};

} // namespace cobblewick
