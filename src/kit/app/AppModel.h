#pragma once

#include "api/APIClient.h"
#include "api/GoogleTokens.h"
#include "app/AccountLock.h"
#include "app/CaptureControl.h"
#include "app/EditOutbox.h"
#include "app/KeptWriter.h"
#include "app/LiveCaptions.h"
#include "app/RecognizerWarmUp.h"
#include "app/RecordedMeeting.h"
#include "app/RecordingSeam.h"
#include "app/TranscriptKeeper.h"
#include "model/AppConfig.h"
#include "model/Artifact.h"
#include "model/AuthResponse.h"
#include "model/CalendarConnection.h"
#include "model/CalendarEvent.h"
#include "model/ChatResponse.h"
#include "model/ChatSession.h"
#include "model/Client.h"
#include "model/CoachFeedback.h"
#include "model/Meeting.h"
#include "model/Note.h"
#include "model/Segment.h"
#include "model/Template.h"
#include "model/TranscriptSegmentDTO.h"
#include "model/UploadSession.h"
#include "model/User.h"
#include "platform/Scheduler.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace cobblewick {

class GoogleAuth;

// The application's state and user operations: one main-thread object for the whole run,
// shared by every window. Each published property notifies on every write, equal values
// included. Operations run on the main thread, leave it only while they wait, report
// failures through errorMessage and never throw; the model must outlive them.
class AppModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<cobblewick::User> user READ user NOTIFY userChanged)
    Q_PROPERTY(QList<cobblewick::Client> clients READ clients NOTIFY clientsChanged)
    Q_PROPERTY(QList<cobblewick::Meeting> meetings READ meetings NOTIFY meetingsChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage WRITE setErrorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(std::optional<cobblewick::UploadSession> activeSession READ activeSession NOTIFY activeSessionChanged)
    Q_PROPERTY(double modelProgress READ modelProgress NOTIFY modelProgressChanged)
    Q_PROPERTY(bool modelDownloading READ modelDownloading NOTIFY modelDownloadingChanged)
    Q_PROPERTY(bool modelReady READ modelReady NOTIFY modelReadyChanged)
    Q_PROPERTY(bool calendarConnected READ calendarConnected NOTIFY calendarConnectedChanged)
    Q_PROPERTY(bool calendarNeedsReconnect READ calendarNeedsReconnect NOTIFY calendarNeedsReconnectChanged)
    Q_PROPERTY(bool calendarSyncError READ calendarSyncError NOTIFY calendarSyncErrorChanged)
    Q_PROPERTY(QList<cobblewick::CalendarEvent> events READ events NOTIFY eventsChanged)
    Q_PROPERTY(QList<cobblewick::Template> templates READ templates NOTIFY templatesChanged)
    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY userChanged)
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY activeSessionChanged)
    Q_PROPERTY(bool transcriptInHand READ transcriptInHand NOTIFY transcriptInHandChanged)
    Q_PROPERTY(bool isCapturing READ isCapturing NOTIFY transcriptInHandChanged)
    Q_PROPERTY(std::optional<QString> transcriptKeepFailure READ transcriptKeepFailure
                   NOTIFY transcriptKeepFailureChanged)
    Q_PROPERTY(bool signInPending READ signInPending NOTIFY signInPendingChanged)
    Q_PROPERTY(bool sessionRefused READ sessionRefused NOTIFY sessionRefusedChanged)

public:
    // What the model runs on. The Google sign-in must outlive the model.
    struct Services {
        std::unique_ptr<APIClient> api;
        GoogleAuth &googleAuth;
        RecordingSeam recording;
        // Where unsent transcripts are kept; empty: the user's data folder.
        QString unsentFolder = {};
        // Paces the keeping of a running recording's transcript on disk.
        std::shared_ptr<Scheduler> scheduler = Scheduler::system();
        // Writes the kept files; none: a thread of the model's own.
        std::shared_ptr<KeptWriter> writer = {};
    };

    // How long a running recording's lines and interim captions may wait to be kept on disk,
    // and the least time between two keeps. A change a keepInterval or more after the last
    // keep began is kept at once; any other waits until a keepInterval after it, and later
    // changes do not lengthen the wait. So a caption reaches the disk at most this plus one
    // synced append (milliseconds, on the writer's thread) after it arrives, and a caption
    // after a pause without delay.
    static constexpr std::chrono::seconds keepInterval{1};
    // How long keepForEnd() may take: a slow backend or recognizer must not hold a sign-out
    // or an exit, and what is not sent by then is on disk.
    static constexpr std::chrono::seconds endBound{8};
    // While the backend processes a transcript of the meeting that may be the kept upload,
    // how often it is asked again.
    static constexpr std::chrono::seconds arrivalRecheck{30};
    // What keepForEnd() is run before.
    enum class End { signOut, exit };

    // The one Google Calendar scope asked for and sent when connecting the calendar.
    static const QString calendarScope;
    // The development sign-in's e-mail when none is given.
    static const QString demoEmail;
    static const QString newNoteTitle;
    static const QString cloudUnavailableText;
    // A start refused while a recording runs or its Stop keeps its transcript; a meeting's
    // start or deletion refused while its transcript is on its way to the backend, or unsent
    // after a failed upload. "This meeting" where the coach is shown that meeting: its
    // deletion, and a new meeting, whose refusal shows the meeting in the way.
    static const QString anotherRecordingText;
    static const QString anotherSendingText;
    static const QString meetingRecordingText;
    static const QString meetingSendingText;
    static const QString meetingUnsentText;
    static const QString unknownErrorText;
    // Told at the stop of a recording neither side of which was ever captured.
    static const QString nothingCapturedText;
    // The kept upload's failure while the backend processes a transcript that may be it.
    static const QString checkingArrivalText;
    // A kept transcript of an earlier run whose arrival the backend's transcript could not tell.
    static const QString uncheckedText;
    // The kept upload's state while the backend holds another transcript of its meeting.
    static QString otherTranscriptText(qsizetype heldLines, qsizetype keptLines);
    // Told when the backend refused a kept transcript for good and its lines were set aside
    // in a file of the data folder; and when even that file could not be written.
    static QString setAsideText(const QString &title, const QString &why, const QString &path);
    static QString notSetAsideText(const QString &why, const QString &failure);
    // Told when a kept transcript's meeting is gone from the backend (why): its lines set
    // aside at path, or not, for failure.
    static QString meetingGoneText(const QString &title, const QString &why, const KeptFile::Failure &failure,
                                   const std::optional<QString> &path);
    // Told at a sign-in whose account another Cobblewick process keeps on this computer, and
    // once that process has ended and this one took its files over.
    static const QString secondProcessText;
    static const QString tookOverText;
    // Why held edits and transcripts wait while the backend refuses the session's token.
    static const QString sessionRefusedText;
    // A meeting's start refused while the take-over still reads what the other process kept:
    // a recording begun then would write over the other process's transcript of its meeting.
    static const QString readingTakenOverText;
    static const QString readingKeptText;
    // While another process keeps the account's files, how often this one tries to take them
    // over.
    static constexpr std::chrono::seconds lockRecheck{30};

    // The application's model: the backend at AppConfig's address, the shared Google
    // sign-in and the landed capture engine, transcriber and live transcript. No I/O.
    explicit AppModel(QObject *parent = nullptr);
    explicit AppModel(Services services, QObject *parent = nullptr);
    ~AppModel() override;

    // Published state
    const std::optional<User> &user() const { return m_user; }
    const QList<Client> &clients() const { return m_clients; }
    const QList<Meeting> &meetings() const { return m_meetings; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    // What the window's notice tells of it: all of it, but a read that could not reach the
    // server while the card of unsaved changes tells that sends fail. The card is the one
    // truth about saving and already says the server is out of reach; what lasts, and a
    // command of the coach's that failed, are still told.
    std::optional<QString> noticeText() const;
    // The window's notice clears it; screens may set texts of their own.
    void setErrorMessage(std::optional<QString> message);
    // A text that names what was set aside or taken over: it stays in the error text, before
    // whatever is told after it, until the coach dismisses it.
    void setLastingMessage(const QString &text);
    // True while at least one busy operation runs.
    bool busy() const { return m_busyCount > 0; }
    const std::optional<UploadSession> &activeSession() const { return m_activeSession; }
    double modelProgress() const { return m_modelProgress; }
    bool modelDownloading() const { return m_modelDownloading; }
    bool modelReady() const { return m_modelReady; }
    bool calendarConnected() const { return m_calendarConnected; }
    bool calendarNeedsReconnect() const { return m_calendarNeedsReconnect; }
    bool calendarSyncError() const { return m_calendarSyncError; }
    const QList<CalendarEvent> &events() const { return m_events; }
    const QList<Template> &templates() const { return m_templates; }

    // Members, made once
    APIClient &api() const { return *m_api; }
    CaptureControl &capture() const { return *m_capture; }
    RecognizerWarmUp &transcriber() const { return *m_transcriber; }
    LiveCaptions &live() const { return *m_live; }
    // Every edit typed and not confirmed by the backend yet, of the signed-in account.
    EditOutbox &editOutbox() const { return *m_editOutbox; }

    // Derived
    bool isAuthenticated() const { return m_user.has_value(); }
    // From keepForEnd() until the sign-out it was for, or for good before an exit: what is
    // typed meanwhile would be neither sent nor kept, so the screens take no typing.
    std::optional<End> ending() const { return m_ending; }
    // A recording runs, until its Stop has kept its transcript.
    bool isRecording() const { return m_activeSession.has_value(); }
    // Words of a transcript are here and not on the backend yet: a recording runs, or a
    // stopped one's transcript still waits for its upload. Signing out or quitting would lose
    // them.
    bool transcriptInHand() const { return m_activeSession.has_value() || !m_keeper->stopped().empty(); }
    // A recording runs and captures: it has not been stopped yet.
    bool isCapturing() const { return m_activeSession.has_value() && !m_stopping; }
    // The meeting's recording, running or stopped with its transcript kept; none when neither.
    std::optional<UploadSession> sessionOf(const QString &meetingId) const;
    // Set once the upload of the meeting's stopped recording's transcript has failed (the
    // failure's text, empty when it had none), until the transcript is sent or discarded.
    std::optional<QString> uploadFailure(const QString &meetingId) const;
    // The meeting's stopped recording's transcript is kept and its first upload under way.
    bool transcriptOnItsWay(const QString &meetingId) const;
    // An upload of the meeting's kept transcript is under way.
    bool transcriptSending(const QString &meetingId) const;
    // The backend processes a transcript of the kept upload's meeting, which may be this
    // upload: it is not sent again until that has ended and the backend's transcript tells.
    bool checkingArrival(const QString &meetingId) const;
    // The backend holds another transcript of the kept upload's meeting, which sending the
    // kept one would replace: Send Again asks the coach first.
    bool backendHoldsOther(const QString &meetingId) const { return otherTranscriptLines(meetingId) > 0; }
    // The lines of that other transcript, which sending the kept one removes; 0 while none.
    qsizetype otherTranscriptLines(const QString &meetingId) const;
    // The title of the meeting a transcript kept unsent was recorded in, as the backend had
    // it then; nothing when none of this meeting is kept or its title is not known.
    std::optional<QString> keptTranscriptTitle(const QString &meetingId) const;
    // How the coach knows the meeting's transcript kept unsent, wherever it is named: its
    // meeting's title, quoted (else its id), and the day and time it was recorded; none when
    // none is kept.
    std::optional<QString> keptTranscriptName(const QString &meetingId) const;
    // The lines of the meeting's transcript kept unsent; none when none is kept.
    QList<TranscriptSegmentDTO> keptTranscript(const QString &meetingId) const;
    // Set while the transcript that should be on disk (a running recording's or an unsent
    // one) is not: the coach-facing text. The write is tried again until it succeeds.
    const std::optional<QString> &transcriptKeepFailure() const { return m_keeper->keepFailure(); }
    // Every word of a transcript not on the backend yet, of the signed-in account.
    TranscriptKeeper &transcriptKeeper() const { return *m_keeper; }
    // A Google sign-in (for signing in or for the calendar) waits for the browser.
    bool signInPending() const;
    // The backend refused the signed-in session's token (401), as one that restarted and
    // forgot its sign-ins does: the account stays signed in with everything it holds, which
    // waits without being sent until the same account signs in again.
    bool sessionRefused() const { return m_sessionRefused; }
    // Why the meeting cannot be deleted now (it records, or its transcript is not sent);
    // nothing when it can.
    std::optional<QString> deleteRefusal(const QString &meetingId) const;
    static AppConfig::TranscriptionMode transcriptionMode() { return AppConfig::transcriptionMode(); }
    static bool usingCloudTranscription() { return transcriptionMode() == AppConfig::TranscriptionMode::deepgram; }

    // "No client", the name of the first client with this id, or "Unknown client".
    QString clientName(const std::optional<QString> &clientId) const;
    // The text trimmed of white space at both ends; nothing when that leaves nothing.
    static std::optional<QString> nilIfBlank(const QString &value);

    // Sign-in and account
    QCoro::Task<void> signInWithGoogle();
    // Ends a Google sign-in waiting for the browser, silently.
    void cancelSignIn();
    QCoro::Task<void> login(QString email, QString password);
    QCoro::Task<void> signup(QString email, QString password, QString fullName);
    QCoro::Task<void> oauthApple(QString idToken);
    // Development sign-in with an unsigned token; "apple" selects the Apple endpoint. False
    // when the backend could not be reached, which decided nothing.
    QCoro::Task<bool> oauthDev(QString provider, QString email, QString name);
    QCoro::Task<void> refreshAll();
    // Signs out: forgets the token and the account's state and stops a recording's capture
    // and captions. An unsent transcript stays on disk for the account's next sign-in, which
    // offers it again. Templates and the model state stay.
    void logout();

    // Clients and lists
    QCoro::Task<void> loadClients();
    QCoro::Task<void> loadMeetings();
    QCoro::Task<void> loadTemplates();
    // How a command ended whose sheet tells its failure itself, where the coach looks: done,
    // or not, with the failure's text (none when there is nothing to tell).
    struct CommandEnd {
        bool done = false;
        std::optional<QString> failure;
        // The answer was unclear (a 5xx, a lost reply): the backend may have done it.
        bool maybeDone = false;
    };
    // Done when the backend created the client; a failure is the caller's to tell. After an
    // unclear answer the clients are read back, done when the client is listed now; and a
    // client of the same name is made again only after a read that does not list it.
    QCoro::Task<CommandEnd> createClient(QString name, QString email, QString notesPrivate);
    // Through the edit outbox: the fields the coach set (EditOutbox's name, email and
    // notesPrivate) are held until the backend has them; the others are sent as the newest
    // record known has them. A blank name sends nothing.
    QCoro::Task<std::optional<Client>> updateClient(QString clientId, EditOutbox::Fields edit);
    // True when the backend removed the client.
    QCoro::Task<bool> deleteClient(Client client);
    // A copy of the client the backend sent, from any read: a client save sends the fields
    // the coach did not set as the newest copy has them.
    void clientRead(const Client &client);

    // Recording. Only one at a time: a start is refused while another start runs or a
    // recording runs, and a meeting's while its transcript waits for upload. Transcripts of
    // other meetings waiting for theirs are in nobody's way.
    QCoro::Task<void> startSession(std::optional<Client> client, QString title, std::optional<QString> templateId);
    // The new meeting's id; the running meeting's id when a recording is in the way.
    QCoro::Task<std::optional<QString>> newNote(std::optional<Client> client, QString title,
                                                std::optional<QString> templateId);
    QCoro::Task<bool> startExistingSession(QString meetingId, QString noteId);
    // Ends the captions and capture at once and uploads the transcript; a failed upload is
    // kept (on disk too) and sent again, unchanged, by the next call. An upload without a
    // reply counts as sent when the meeting's note shows the backend has it. The meeting id
    // on success.
    QCoro::Task<std::optional<QString>> stopAndProcess();
    // Saves the notes beside stopAndProcess()'s stop, then uploads; a failed save is reported
    // with the upload's and the reload's failures. Nothing heard after the call is kept.
    QCoro::Task<std::optional<QString>> finishSession(QString rawNotes);
    // Sends the meeting's kept transcript once more; nothing while none is kept, while an
    // upload of it is under way or while its arrival is being checked. It is posted only once
    // the backend's transcript shows that it did not arrive, and over another transcript the
    // backend holds of the meeting only when replaceHeld says the coach chose so. The meeting
    // id on success, arrived included.
    QCoro::Task<std::optional<QString>> sendTranscriptAgain(QString meetingId, bool replaceHeld = false);
    // Drops the meeting's kept transcript for good. The backend is not told. The screens ask
    // the coach first.
    void discardTranscript(const QString &meetingId);
    // Before the application is ended from outside: a running recording is stopped and its
    // transcript kept on disk as unsent, for the account's next sign-in. Completes once the
    // transcript is on disk, which waits for the captions to finish; the lines committed
    // before the call are on disk at once. One that cannot be written, or whose write has not
    // ended within KeptWriter::keepBound, is uploaded instead.
    QCoro::Task<void> stopAndKeep();
    // Before the session or the application ends: notes saves still waiting are handed over,
    // on disk at once, and sent; a running recording is stopped and its transcript kept.
    // `done` runs once on context's thread when both have ended (kept: true) or after
    // endBound (false), whichever comes first; once both have ended, the disk gets
    // KeptWriter::keepBound more (false past it). ending() is set from the call on.
    void keepForEnd(End why, QObject *context, std::function<void(bool kept)> done);
    // Writes what should be on disk now, at once: the running recording's new lines, else an
    // unsent transcript whose last write failed. For ends that cannot wait for stopAndKeep().
    void keepNow();
    // The kept files' writes: a way out waits for them.
    KeptWriter &writer() const { return *m_writer; }
    // Through the edit outbox: held (on disk too) until the backend has them. Without a note
    // id, typed before the meeting's note was known: held for the meeting until a read finds it.
    QCoro::Task<void> saveRawNotes(QString text);
    QCoro::Task<bool> saveRawNotes(QString meetingId, std::optional<QString> noteId, QString text);
    QCoro::Task<void> prepareModel();

    // Meetings, notes and the assistant
    QCoro::Task<void> setMeetingClient(QString meetingId, std::optional<QString> clientId);
    // Through the edit outbox, as the notes.
    QCoro::Task<std::optional<Meeting>> setMeetingTitle(QString meetingId, QString title);
    QCoro::Task<void> setMeetingTemplate(QString meetingId, QString templateId);
    QCoro::Task<bool> deleteMeeting(QString meetingId);
    // A screen's read: its value (empty when none), failed when the read failed (a missing
    // item, HTTP 404, is no failure). The screen shows a failure as a state: none is reported.
    template<class T>
    struct ScreenRead {
        T value;
        bool failed = false;
        // The backend took the read and gave no answer within the time-out: a read made
        // after it would most likely wait as long.
        bool unanswered = false;
    };
    using NoteRead = ScreenRead<std::optional<Note>>;
    // A note showing that the backend has the meeting's transcript ends its kept upload
    // when the backend holds this upload's lines.
    QCoro::Task<NoteRead> readNote(QString meetingId);
    QCoro::Task<std::optional<Note>> note(QString meetingId);
    QCoro::Task<ScreenRead<QList<Segment>>> transcript(QString meetingId);
    QCoro::Task<ScreenRead<std::optional<CoachFeedback>>> feedback(QString meetingId);
    // The meeting's note as this sign-in last read or stored it, if it did.
    std::optional<Note> lastReadNote(const QString &meetingId) const;
    QCoro::Task<std::optional<Note>> reEnhance(QString noteId, std::optional<QString> templateId, bool force);
    QCoro::Task<std::optional<ChatResponse>> ask(QString question, QString scope, std::optional<QString> scopeId,
                                                 std::optional<QString> sessionId, std::optional<QString> context);
    QCoro::Task<std::optional<ChatSession>> latestChat(QString scope, std::optional<QString> scopeId);
    QCoro::Task<std::optional<Artifact>> generateFollowUp(QString meetingId);

    // Calendar
    QCoro::Task<void> loadCalendar();
    QCoro::Task<void> loadEvents();
    QCoro::Task<void> connectCalendar();
    QCoro::Task<void> linkEvent(QString eventId, std::optional<QString> clientId);
    QCoro::Task<std::optional<QString>> createSessionFromEvent(QString eventId);

    // The user-facing text of a failure; nothing for a cancellation.
    static std::optional<QString> errorText(const std::exception_ptr &error);

signals:
    void userChanged();
    void clientsChanged();
    void meetingsChanged();
    void errorMessageChanged();
    void busyChanged();
    void activeSessionChanged();
    void modelProgressChanged();
    void modelDownloadingChanged();
    void modelReadyChanged();
    void calendarConnectedChanged();
    void calendarNeedsReconnectChanged();
    void calendarSyncErrorChanged();
    void eventsChanged();
    void templatesChanged();
    void transcriptInHandChanged();
    void endingChanged();
    void uploadFailureChanged();
    void transcriptKeepFailureChanged();
    void signInPendingChanged();
    // A start of a recording has ended, whether it started one or not.
    void startEnded();
    // The backend answered a call after one could not reach it at all, or takes the session
    // again after refusing it.
    void backendAnswered();
    void sessionRefusedChanged();

private:
    class BusyScope;
    class StartScope;
    using PendingUpload = TranscriptKeeper::Stopped;
    // What the backend's transcript of the meeting says of an upload that may have arrived.
    struct Arrival {
        enum State {
            arrived, // it holds every line of it
            absent, // it holds no lines, and its note is not processing
            processing, // it holds other lines or none so far, and its note is processing
            other, // it holds other lines, and its note is not processing
            unknown, // it could not be read
        };
        State state = unknown;
        qsizetype held = 0; // other: how many of its lines are not this upload's
        // What a send over its lines carries, that none of this upload's goes; none: the kept
        // lines as they are.
        std::optional<QList<TranscriptSegmentDTO>> send = std::nullopt;
        bool operator==(State s) const { return state == s; }
    };
    // How a backend call ended, seen by the account that made it.
    template<class T>
    struct Outcome {
        std::optional<T> value;        // set on success for the same account
        std::exception_ptr error;      // the failure, for the same account
        bool stale = false;            // the account changed while it ran: drop everything
        bool notFound() const;         // failed with HTTP 404
        explicit operator bool() const { return value.has_value(); }
    };
    // read: always, as a read the screens repeat (its outage the unsaved-changes card tells).
    enum class Report { always, read, never, unlessNotFound };
    template<class T>
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    // Awaits a backend call and reports its failure as asked, unless the account changed.
    template<class T>
    QCoro::Task<Outcome<Value<T>>> settle(QCoro::Task<T> call, Report report = Report::always);

    void setError(const std::exception_ptr &error, bool ofRead = false);
    // The error text from now on, whether it tells of an unreachable server, and whether a
    // read found that.
    void tell(std::optional<QString> message, bool outage, bool ofRead = false);
    // Drops the failure told, keeping what names a kept file.
    void endFailureTold();
    // The call did not reach the backend; orUnavailable: or a gateway or an unavailable server
    // answered for it. Neither is an answer of the call's own.
    static bool unreachable(const std::exception_ptr &error, bool orUnavailable);
    // The server itself answered the call, with a failure of its own: it can be reached.
    static bool answered(const std::exception_ptr &error);
    // The call, sent with `token`, failed with 401 while that is the signed-in account's.
    bool refusesSession(const std::exception_ptr &error, const std::optional<QString> &token) const;
    void setSessionRefused(bool refused);
    // The signed-in account signed in again: the new token is its own, and what waited for it
    // goes now.
    void renewSession();
    // The edit outbox's send: one save of an item, reported by its caller.
    QCoro::Task<EditOutbox::Sent> storeEdit(EditOutbox::Key key, EditOutbox::Fields fields);
    QCoro::Task<Outcome<Client>> storeClient(QString clientId, EditOutbox::Fields fields);
    // The edit outbox's read of what the backend holds of an item now.
    QCoro::Task<EditOutbox::Read> fetchEdit(EditOutbox::Key key, QString owner);
    // What a read of the meeting's note tells the edit outbox and this run's copy of it.
    void noteRead(const QString &meetingId, const Outcome<Note> &note);
    // The note of this meeting's recording, under way or stopped with its upload kept: known
    // at its start, so a 404 for it means none stored yet (the notes saved at Stop are read
    // after the capture ended).
    std::optional<QString> recordingNoteId(const QString &meetingId) const;
    // The fields of an item as the outbox compares them.
    static EditOutbox::Fields clientFields(const Client &client);
    static EditOutbox::Fields titleFields(const Meeting &meeting);
    static EditOutbox::Fields notesFields(const Note &note);
    // Saves through the edit outbox and reports a failure it does not retry; true when the
    // backend holds it.
    QCoro::Task<bool> keepEdit(EditOutbox::Key key, EditOutbox::Fields fields, QString owner);
    // What of a save's failure its caller tells: none while the outbox holds the text and
    // retries it (its send failure says so, once), the failure when it let the text go.
    std::optional<QString> failureToTell(const EditOutbox::Key &key, const EditOutbox::Fields &fields,
                                         const EditOutbox::Sent &saved) const;
    // The backend holds these fields of the item (as a save's read found them, or chosen
    // over the coach's own): the lists show them.
    void followBackendEdit(const EditOutbox::Key &key, const EditOutbox::Fields &fields);

    enum class SignInEnd {
        signedIn,
        failed, // refused, or came after a sign-out or another sign-in
        unreached, // the backend could not be reached
    };
    // Takes a backend sign-in's reply: user set, account changed.
    QCoro::Task<SignInEnd> takeSignIn(QCoro::Task<AuthResponse> call);
    // takeSignIn, then the three lists.
    QCoro::Task<SignInEnd> signIn(QCoro::Task<AuthResponse> call);
    QCoro::Task<void> loadLists();
    // AppConfig's Google client id, trimmed; nothing when blank.
    static std::optional<QString> googleClientID();
    // Connects the calendar on the backend with a sign-in's tokens; false when that failed.
    QCoro::Task<bool> connectGoogleCalendar(const GoogleTokens &tokens);
    // The events, then the connection status once more (its failure unreported).
    QCoro::Task<void> loadEventsAndStatus();

    // What is in the way of a start while another start runs or a recording runs; nothing
    // when a start may run.
    std::optional<QString> startRefusal(bool thisMeeting) const;
    // What is in the way of the meeting's start or deletion while its transcript waits for
    // upload.
    std::optional<QString> keptRefusal(const QString &meetingId) const;
    // True, with startRefusal's text set.
    bool startRefused(bool thisMeeting);
    QCoro::Task<std::optional<QString>> startNewSession(std::optional<Client> client, QString title,
                                                        std::optional<QString> templateId);
    // The meeting that records once no start of this account waits any more; nothing when
    // none does or the account changed.
    QCoro::Task<std::optional<QString>> runningMeeting();
    QCoro::Task<void> beginCapture();
    QCoro::Task<std::optional<QString>> deepgramAuthorizationHeader();
    // Cuts the running recording's captions and capture at this instant and keeps its
    // transcript as unsent, in memory and on disk; then it runs no more. Nothing while none
    // runs or its Stop is under way.
    QCoro::Task<void> stopCapture();
    // stopAndProcess(), then notesFailure reported beside any upload or reload error.
    QCoro::Task<std::optional<QString>> stopAndUpload(std::optional<QString> notesFailure);
    // Uploads the kept transcript of session, unless an upload of it is under way.
    QCoro::Task<std::optional<QString>> uploadKept(UploadSession session, std::optional<QString> notesFailure,
                                                   bool replaceHeld);
    QCoro::Task<std::optional<QString>> sendKept(UploadSession session, std::optional<QString> notesFailure,
                                                 bool replaceHeld);
    // Sets the error text to failure's and notesFailure; the notes failure stays in the text
    // through later failures until the coach has dismissed it, an outage's until the backend
    // answers.
    void reportBesideNotes(const std::exception_ptr &failure, const std::optional<QString> &notesFailure);
    // The kept upload of session waits for the account's next sign-in, the coach told why.
    void awaitSignIn(const UploadSession &session, const std::optional<QString> &notesFailure);
    // Adds `text` to what the error text keeps until dismissed.
    void keepTelling(const QString &text);
    // interim: those of lines that were interim captions, not final. replaced: the texts of
    // the transcript the upload replaces, which count as none.
    QCoro::Task<Arrival> transcriptArrival(QString meetingId, QList<TranscriptSegmentDTO> lines,
                                           QList<TranscriptSegmentDTO> interim,
                                           std::optional<QStringList> replaced = std::nullopt);
    // Asks the backend whether the kept upload of session arrived and acts on the answer:
    // arrived, it is forgotten and the alert of its failure withdrawn; processing, it is
    // checked again later and not offered meanwhile.
    QCoro::Task<Arrival> settleArrival(UploadSession session, std::optional<QStringList> replaced = std::nullopt);
    void setChecking(const UploadSession &session, bool checking);
    void setHeldOther(const UploadSession &session, qsizetype lines);
    // The backend will never take the kept upload of session (why: it refused it, or its
    // meeting is gone): its lines are written to a readable file of their own, the coach is
    // told where, and it is no longer offered. Kept and offered as before when the file
    // cannot be written.
    QCoro::Task<void> setAsideUnsent(UploadSession session, QString why, bool meetingGone);
    // The recorded meetings of this run's recordings follow what the backend lists of them;
    // the kept transcripts of an earlier run are checked against it: those whose meeting is
    // gone, with why, to be set aside.
    QList<std::pair<UploadSession, QString>> followRecordedMeeting();
    // Why the kept transcript's meeting is not among meetings, or not the one recorded; none
    // when it is.
    static std::optional<QString> goneReason(const PendingUpload &kept, const QList<Meeting> &meetings);
    // Before a kept transcript of an earlier run is sent: the backend still has its meeting
    // (listed under its id, and the same meeting). False when it was not sent for that: its
    // meeting is gone (set aside) or the list could not be read (error set).
    QCoro::Task<bool> verifyMeeting(UploadSession session, std::exception_ptr &error);
    void setEnding(std::optional<End> ending);
    // The kept transcripts of this account from an earlier run or sign-in come back, unless
    // an upload of one may have arrived and the backend holds it. False when the account
    // changed meanwhile.
    QCoro::Task<bool> restoreUnsent();
    // restoreUnsent(), waited for KeptWriter::keepBound at most: a disk that hangs holds no
    // sign-in up. Nothing when it goes on past the bound.
    QCoro::Task<std::optional<bool>> restoreUnsentWithinBound();
    void setStopping(bool stopping);
    // Takes the lock of the account's files: m_accountLock, else m_heldElsewhere.
    void takeAccountLock(const QString &userId);
    // Takes the account's files over once no other process keeps them, and reads them as a
    // sign-in would; tried again every lockRecheck until then.
    void retakeAccount();
    // Why the signed-in account's words are not kept on this computer by this process:
    // another one holds its files. Nothing when they are this process's.
    std::optional<QString> notOwnedReason() const;
    // The kept transcript is this session's.
    bool keepsUploadOf(const UploadSession &session) const;
    // Replaces meetings with the backend's list; returns the failure, reported as asked
    // (none when the account changed meanwhile). A list older than the one shown is
    // dropped, and one read before a meeting's edit or removal here keeps that change.
    QCoro::Task<std::optional<std::exception_ptr>> replaceMeetings(Report report);
    // Reads the clients into the list; the failure's text, reported as asked.
    QCoro::Task<std::optional<QString>> replaceClients(Report report);
    // An unclear create of a client of this name listed now: no longer unclear.
    bool unclearClientListed(const QString &name);
    QList<Meeting> withLaterChanges(QList<Meeting> listed, quint64 read) const;
    // Ends each listed meeting that a start of this account made after it gave up waiting:
    // recording, and neither a recording here nor a kept transcript.
    QCoro::Task<void> endStrandedMeetings();
    // A meeting was edited or removed here.
    void meetingChanged(const QString &meetingId);

    void upsertMeeting(const Meeting &meeting);
    QCoro::Task<std::optional<Meeting>> editMeeting(QString meetingId, std::optional<std::optional<QString>> clientId,
                                                    std::optional<QString> templateId);
    void applyCalendarConnectionStatus(const QList<CalendarConnection> &connections);
    void setCalendarFlags(bool connected, bool needsReconnect, bool syncError);

    void setUser(std::optional<User> user);
    void setClients(QList<Client> clients);
    // Notifies an edit of clients made in place, with the name index rebuilt.
    void clientsWritten();
    void setMeetings(QList<Meeting> meetings);
    void setActiveSession(std::optional<UploadSession> session);
    void setUploadFailure(const UploadSession &session, QString failure);
    void setModelProgress(double progress);
    void setModelDownloading(bool downloading);
    void setModelReady(bool ready);
    void setEvents(QList<CalendarEvent> events);
    void setTemplates(QList<Template> templates);

    std::optional<User> m_user;
    QList<Client> m_clients;
    QList<Meeting> m_meetings;
    // Meeting id -> its note as last read or stored in this sign-in, whoever read or stored
    // it: a screen opened during an outage begins from it.
    QHash<QString, Note> m_notesRead;
    std::optional<QString> m_errorMessage;
    // Failures and set-aside files kept in the error text until the coach has dismissed it.
    std::optional<QString> m_lastingError;
    // The failure told now is the backend being out of reach; it ends once the backend answers.
    bool m_outageTold = false;
    // ... and was told by a read.
    bool m_readOutageTold = false;
    // A call could not reach the backend (a 503 is an answer: the backend may be partly up),
    // and none has answered since.
    bool m_backendOut = false;
    int m_busyCount = 0;
    std::optional<UploadSession> m_activeSession;
    double m_modelProgress = 0;
    bool m_modelDownloading = false;
    bool m_modelReady = false;
    bool m_calendarConnected = false;
    bool m_calendarNeedsReconnect = false;
    bool m_calendarSyncError = false;
    QList<CalendarEvent> m_events;
    QList<Template> m_templates;

    // The newest copy of each client the backend sent, of the signed-in account.
    QHash<QString, Client> m_clientRecords;
    // The name of the first client with each id; rebuilt whenever clients is written.
    QHash<QString, QString> m_clientNames;
    // From Stop until the stopped recording's transcript is kept.
    bool m_stopping = false;
    std::optional<End> m_ending;
    const std::shared_ptr<Scheduler> m_scheduler;
    const std::shared_ptr<KeptWriter> m_writer;
    // Held while an account is signed in, unless another process holds it, which
    // m_heldElsewhere then says: this process reads, writes and removes none of its files.
    std::shared_ptr<AccountLock> m_accountLock;
    bool m_heldElsewhere = false;
    // Locks that sign-outs let go of once the writes asked for before them are done: until
    // then, the same account signing in again takes its own back.
    QHash<QString, std::weak_ptr<AccountLock>> m_leavingLocks;
    ScheduledCall m_lockCheck;
    // Bumped by logout() and by every sign-in as it sets user: work begun for another
    // account writes nothing when its wait ends.
    quint64 m_account = 0;
    // The signed-in account's backend token, put back when a late sign-in reply replaced it.
    std::optional<QString> m_accountToken;
    bool m_sessionRefused = false;
    // Kept transcripts whose upload failed while the session was refused: sent once the
    // account signs in again.
    QList<UploadSession> m_uploadsAwaitingSignIn;
    // The account whose start of a recording runs, if any.
    std::optional<quint64> m_startAccount;
    // The account whose take-over of its files still reads what the other process kept.
    std::optional<quint64> m_takeOverAccount;
    // The account whose sign-in went on before the disk had read the transcripts it kept: no
    // recording of a meeting begins again until they are read, as one could be among them.
    std::optional<quint64> m_restoringAccount;
    // Per meeting recorded again: the texts of the transcript it held when the recording
    // began, which the recording's first upload replaces (and no other stored since); none
    // while the read of them has not succeeded.
    QHash<QString, std::optional<QStringList>> m_transcriptAtStart;
    // A start of a new meeting whose reply was lost: the backend may have made its meeting.
    struct StrandedStart {
        quint64 account = 0;
        QString title;
        std::optional<QString> clientId;
        QSet<QString> known; // the meetings listed before it, none of them its
    };
    QList<StrandedStart> m_strandedStarts;
    // A create of a client whose answer was unclear: the backend may have made it. Kept for
    // the user across sign-ins: an Add after signing in again must find it first too.
    struct UnclearClient {
        QString user;
        QString name; // trimmed
        QSet<QString> known; // the clients listed before it, none of them its
    };
    QList<UnclearClient> m_unclearClients;
    // Orders list reads against the meetings' edits and removals here: each takes the next
    // tick of the clock, a read as it leaves. The shown list's read, and each meeting's
    // last change that no shown list has caught up with yet.
    quint64 m_meetingsClock = 0;
    quint64 m_meetingsReadAt = 0;
    QHash<QString, quint64> m_meetingChangedAt;

    const std::unique_ptr<APIClient> m_api;
    GoogleAuth &m_googleAuth;
    const std::unique_ptr<CaptureControl> m_capture;
    const std::unique_ptr<RecognizerWarmUp> m_transcriber;
    const std::unique_ptr<LiveCaptions> m_live;
    const std::unique_ptr<EditOutbox> m_editOutbox;
    const std::unique_ptr<TranscriptKeeper> m_keeper;
};

} // namespace cobblewick
