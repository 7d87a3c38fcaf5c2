#pragma once

#include "app/KeptFile.h"
#include "app/KeptWriter.h"
#include "app/LiveCaptions.h"
#include "app/RecordedMeeting.h"
#include "app/TranscriptJournal.h"
#include "app/UnsentTranscriptStore.h"
#include "model/TranscriptSegmentDTO.h"
#include "model/UploadSession.h"
#include "platform/Scheduler.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace cobblewick {

// Every word of a transcript not on the backend yet, of the signed-in account: the running
// recording's journal and the stopped recordings' transcripts, one a meeting, with their
// uploads' marks, in memory and on disk (through the writer, owner-only, atomic) until the
// backend holds them. The model asks it and publishes its state; what the backend says of an
// upload is the model's to find out.
class TranscriptKeeper final : public QObject {
    Q_OBJECT
public:
    // A stopped recording's sorted transcript until its upload succeeds.
    struct Stopped {
        UploadSession session;
        QList<TranscriptSegmentDTO> segments;
        std::optional<QString> failure; // of the last try
        // A try left and went without a reply: the backend may hold the transcript, which
        // its stored transcript of the meeting tells (a processed note may be an earlier
        // recording's, one made again on a processed meeting).
        bool mayHaveArrived = false;
        // The backend processes a transcript of the meeting that may be this one: not sent
        // again until that has ended.
        bool checking = false;
        // The alert that told of the last try's failure.
        std::optional<QString> told = {};
        // The backend holds another transcript of the meeting, of this many lines: this one
        // replaces it only at the coach's choice.
        qsizetype heldOther = 0;
        RecordedMeeting meeting = {};
        // The backend's meeting under its id is known to be the one recorded: false for a
        // transcript kept by an earlier run or sign-in until the meetings list says so.
        bool verified = true;
        // An upload of it is under way.
        bool sending = false;
        // While checking: the next question to the backend.
        ScheduledCall recheck = {};
        // Those of segments that were interim captions, not final.
        QList<TranscriptSegmentDTO> interim = {};
    };

    // Keeps the running lines of live at most interval after they change, and at most once
    // an interval.
    TranscriptKeeper(QString folder, std::shared_ptr<Scheduler> scheduler, KeptWriter &writer, LiveCaptions &live,
                     std::chrono::milliseconds interval);
    ~TranscriptKeeper() override;

    const UnsentTranscriptStore &store() const { return m_store; }

    // The account's words are kept from now on, in its files unless notKept says why they
    // cannot be (another process holds them).
    void open(const QString &userId, std::optional<QString> notKept);
    // The running lines so far go to disk; then nothing of the account is held here any
    // more (its files stay for its next sign-in).
    void close();
    // What the account kept in an earlier run or sign-in, a transcript a meeting: the problem
    // of a file that did not read is told. None of a meeting whose transcript is held or
    // recording already, nor one sent in this run.
    QCoro::Task<QList<UnsentTranscriptStore::Entry>> load();

    // session with an identity of its own, for a recording that starts.
    static UploadSession newRecording(UploadSession session);
    // A recording of session (a new recording's) starts: its lines are kept as they come.
    void beginRunning(const UploadSession &session, const RecordedMeeting &meeting);
    // The running recording's meeting, as the backend now lists it.
    void followRunning(const Meeting &listed);
    const RecordedMeeting &runningMeeting() const { return m_runningMeeting; }
    // Writes what should be on disk now: the running lines, and the stopped transcripts whose
    // last write failed.
    void keepNow();
    // The running recording stopped with these lines: they are kept as stopped, on disk too.
    void stop(Stopped stopped);

    // The stopped transcripts, the oldest first.
    const std::vector<Stopped> &stopped() const { return m_stopped; }
    // The stopped transcript of a meeting, or of an upload; none when none is kept. Writable
    // for its marks, which save() then keeps. Not to be held across a wait: the list changes.
    Stopped *stopped(const QString &meetingId);
    const Stopped *stopped(const QString &meetingId) const;
    Stopped *stopped(const UploadSession &session);
    const Stopped *stopped(const UploadSession &session) const;
    // A stopped transcript kept before, in memory only.
    void add(Stopped stopped);
    // Writes the file of the meeting's stopped transcript.
    void save(const QString &meetingId);
    // Before an upload of session leaves: "may have arrived" on disk, unless nothing of it is
    // there to be offered again. Ends once written, or once it counts as not kept.
    QCoro::Task<void> markLeaving(UploadSession session);
    // The stopped transcript of session is sent, arrived or discarded: gone from memory and
    // disk, and not offered again in this run should its files stay.
    void forget(UploadSession session);
    // An upload kept by an earlier run turned out to be on the backend: its files go.
    void forgetKept(const UnsentTranscriptStore::Entry &entry);
    // A transcript the backend refused for good, written for the coach to read.
    QCoro::Task<UnsentTranscriptStore::SetAside> setAside(UnsentTranscriptStore::Entry entry, QString heading);

    // Set while what should be on disk is not: the coach-facing text.
    const std::optional<QString> &keepFailure() const { return m_keepFailure; }
    // The last write of the meeting's transcript failed, or one has not ended within
    // KeptWriter::keepBound.
    bool keepFailed(const QString &meetingId) const;
    // Ends once every write asked for so far of a transcript held here has ended or counts as
    // not kept: within KeptWriter::keepBound.
    QCoro::Task<void> settled();

signals:
    void stoppedChanged();
    void keepFailureChanged();
    // Something the coach must read now.
    void told(const QString &text);

private:
    // A write of a recording's transcript asked for and not ended.
    struct Write {
        UploadSession session;
        bool late = false; // not ended within KeptWriter::keepBound
    };

    void scheduleKeep();
    void keepWith(const UploadSession &session, QCoro::Task<KeptFile::Failure> write);
    // The recording is running or stopped here.
    bool holds(const UploadSession &session) const;
    // test holds for an open write, told whether it is stalled: it, or one before it, is late.
    bool anyOpen(const std::function<bool(const Write &, bool stalled)> &test) const;
    // A write of a held recording of the meeting is stalled.
    bool stalled(const QString &meetingId) const;
    // The last write of the meeting's transcript failed, or succeeded.
    void setKeepFailure(const QString &meetingId, const KeptFile::Failure &failure);
    void clearKeepFailures();
    void publishKeepFailure();
    // The account's files are this process's to write.
    bool owns() const { return m_userId && !m_notKept; }

    const UnsentTranscriptStore m_store;
    const std::shared_ptr<Scheduler> m_scheduler;
    KeptWriter &m_writer;
    LiveCaptions &m_live;
    const std::chrono::milliseconds m_interval;
    std::optional<QString> m_userId;
    std::optional<QString> m_notKept;
    // Bumped by open() and close(): a write's end for another account changes nothing.
    quint64 m_account = 0;
    std::unique_ptr<TranscriptJournal> m_journal;
    std::optional<UploadSession> m_running;
    RecordedMeeting m_runningMeeting;
    std::vector<Stopped> m_stopped;
    ScheduledCall m_keepCall;
    // When the last keep began: a change after a quiet interval is kept at once.
    std::optional<Scheduler::Duration> m_lastKeep;
    // Each meeting whose transcript is not on disk as it should be, and why.
    std::map<QString, QString> m_failures;
    // The writes asked for and not ended, by the order they were asked in.
    std::map<quint64, Write> m_writes;
    quint64 m_lastWrite = 0;
    std::optional<QString> m_keepFailure;
    // Recordings sent whose files could not be removed: not offered again in this run.
    QList<UploadSession> m_sent;
};

} // namespace cobblewick
