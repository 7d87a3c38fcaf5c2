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
#include <QSet>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace cobblewick {

// Every word of a transcript not on the backend yet, of the signed-in account: the running
// recording's journal and the stopped recording's transcript, with its upload's marks, in
// memory and on disk (through the writer, owner-only, atomic) until the backend holds it.
// The model asks it and publishes its state; what the backend says of an upload is the
// model's to find out.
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
    // What the account kept in an earlier run or sign-in: the problem of a file that did not
    // read is told. Nothing when a transcript is held already or it was sent in this run.
    QCoro::Task<std::optional<UnsentTranscriptStore::Entry>> load();

    // A recording of session starts: its lines are kept as they come.
    void beginRunning(const UploadSession &session, const RecordedMeeting &meeting);
    // The running recording's meeting, as the backend now lists it.
    void followRunning(const Meeting &listed);
    const RecordedMeeting &runningMeeting() const { return m_runningMeeting; }
    // Writes what should be on disk now: the running lines, else a stopped transcript whose
    // last write failed.
    void keepNow();
    // The running recording stopped with these lines: they are kept as stopped, on disk too.
    void stop(Stopped stopped);

    // The stopped transcript, if any; writable for its marks, which save() then keeps.
    std::optional<Stopped> &stopped() { return m_stopped; }
    const std::optional<Stopped> &stopped() const { return m_stopped; }
    // Replaces the stopped transcript, in memory only.
    void setStopped(std::optional<Stopped> stopped);
    // Writes the stopped transcript's file.
    void save();
    // Before an upload leaves: "may have arrived" on disk, unless nothing of it is there to
    // be offered again. False when it could not be kept.
    QCoro::Task<bool> markLeaving();
    // The stopped transcript is sent, arrived or discarded: gone from memory and disk, and
    // not offered again in this run should its files stay.
    void forget();
    // An upload kept by an earlier run turned out to be on the backend: its files go.
    void forgetKept(const UnsentTranscriptStore::Entry &entry);
    // A transcript the backend refused for good, written for the coach to read.
    QCoro::Task<UnsentTranscriptStore::SetAside> setAside(UnsentTranscriptStore::Entry entry, QString heading);

    // Set while what should be on disk is not: the coach-facing text.
    const std::optional<QString> &keepFailure() const { return m_keepFailure; }

signals:
    void stoppedChanged();
    void keepFailureChanged();
    // Something the coach must read now.
    void told(const QString &text);

private:
    void scheduleKeep();
    void keepWith(QCoro::Task<KeptFile::Failure> write);
    void setKeepFailure(const KeptFile::Failure &failure);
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
    RecordedMeeting m_runningMeeting;
    std::optional<Stopped> m_stopped;
    ScheduledCall m_keepCall;
    // When the last keep began: a change after a quiet interval is kept at once.
    std::optional<Scheduler::Duration> m_lastKeep;
    std::optional<QString> m_keepFailure;
    // Uploads sent whose files could not be removed: not offered again in this run.
    QSet<QString> m_sent;
};

} // namespace cobblewick
