#pragma once

#include "StandinRequest.h"
#include "StandinResponse.h"
#include "StandinState.h"

#include "platform/Scheduler.h"

#include <QDateTime>
#include <QHash>
#include <QObject>

#include <chrono>
#include <memory>
#include <vector>

namespace cobblewick {

// A stand-in for the application's backend, for demos and end-to-end tests on one
// computer: every endpoint the backend client calls, over one in-memory practice that
// starts seeded. It writes notes, summaries, feedback and answers by fixed rules from the
// transcript and the coach's notes, not with a language model. It turns down anything it
// cannot read with a JSON error and leaves its state as it was. Lives on one thread.
class StandinBackend : public QObject {
    Q_OBJECT
public:
    struct Options {
        // Runs the delayed end of processing; tests pass a virtual one.
        std::shared_ptr<Scheduler> scheduler = Scheduler::system();
        // From a completed upload or a re-enhancement to the ready note.
        Scheduler::Duration processingDelay = std::chrono::seconds(3);
        // The wall time at the scheduler's present moment; the seed is dated from it.
        QDateTime startTime = QDateTime::currentDateTimeUtc();
        qsizetype maxBodyBytes = 4 * 1024 * 1024;
        // Carried by every id made after the seed; empty: a random one, new for each run.
        QString runTag = {};
        // Where the state is kept across runs (StandinStateFile): loaded at the start, saved
        // after every change. Empty: in memory only.
        QString stateFile = {};
    };

    // What it says when it starts.
    static QString startMessage();

    explicit StandinBackend(Options options, QObject *parent = nullptr);
    ~StandinBackend() override;

    // Answers one request. Never throws.
    StandinResponse handle(const StandinRequest &request);

    Scheduler::Duration processingDelay() const { return m_options.processingDelay; }
    void setProcessingDelay(Scheduler::Duration delay) { m_options.processingDelay = delay; }

private:
    struct Call;
    struct Route;
    using Handler = StandinResponse (StandinBackend::*)(const Call &);

    StandinResponse dispatch(const StandinRequest &request);
    QString signedInSubject(const StandinRequest &request) const;
    QDateTime wallNow() const;
    QString nowText() const;
    void startProcessing(const QString &meetingId, const std::optional<QString> &templateId);
    // Writes the state to the state file, if any; a failure goes to standard error.
    void saveState();

    Meeting &meetingOrThrow(const QString &id);
    Client &clientOrThrow(const QString &id);
    void checkTemplate(const std::optional<QString> &templateId) const;
    // The meeting an upload session id names: a session's meeting, or a meeting's own id.
    QString uploadMeetingOrThrow(const QString &sessionId);

    StandinResponse rejectPassword(const Call &);
    StandinResponse signInDev(const Call &);
    StandinResponse me(const Call &);
    StandinResponse listClients(const Call &);
    StandinResponse createClient(const Call &);
    StandinResponse updateClient(const Call &);
    StandinResponse deleteClient(const Call &);
    StandinResponse clientSummary(const Call &);
    StandinResponse clientCommitments(const Call &);
    StandinResponse clientMeetings(const Call &);
    StandinResponse listMeetings(const Call &);
    StandinResponse meetingNote(const Call &);
    StandinResponse meetingTranscript(const Call &);
    StandinResponse meetingFeedback(const Call &);
    StandinResponse meetingArtifacts(const Call &);
    StandinResponse updateMeeting(const Call &);
    StandinResponse deleteMeeting(const Call &);
    StandinResponse startRecording(const Call &);
    StandinResponse updateNotes(const Call &);
    StandinResponse reEnhance(const Call &);
    StandinResponse listCommitments(const Call &);
    StandinResponse createUploadSession(const Call &);
    StandinResponse addChunk(const Call &);
    StandinResponse completeUpload(const Call &);
    StandinResponse speechToken(const Call &);
    StandinResponse chat(const Call &);
    StandinResponse latestChat(const Call &);
    StandinResponse generateFollowUp(const Call &);
    StandinResponse listTemplates(const Call &);
    StandinResponse connectCalendar(const Call &);
    StandinResponse calendarConnections(const Call &);
    StandinResponse calendarEvents(const Call &);
    StandinResponse linkEventClient(const Call &);
    StandinResponse createMeetingFromEvent(const Call &);

    Options m_options;
    const Scheduler::Duration m_startClock;
    std::vector<Route> m_routes;
    StandinState m_state;
    // False when there is no state file, or a damaged one could not be set aside.
    bool m_saving = false;
    QHash<QString, quint64> m_processingRuns; // meeting id -> the run whose end counts
};

} // namespace cobblewick
