#pragma once

#include "api/CancellationToken.h"
#include "app/EditOutbox.h"
#include "meeting/AskChatController.h"
#include "meeting/LocalChanges.h"
#include "meeting/ReadRetry.h"
#include "model/CalendarEvent.h"
#include "model/Client.h"
#include "model/ClientMemory.h"
#include "model/ClientSessionSummary.h"
#include "model/ClientSummary.h"
#include "platform/Scheduler.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace cobblewick {

class AppModel;

// The state and behaviour of one client's page, without widgets: the summary read (retried
// while the backend cannot be reached), the
// coach's private notes with their debounced save, the profile save and removal, the
// meeting and event actions and the client ask chat. Held by shared_ptr; the coroutines it
// starts hold that pointer, so saves run to their end after the view has gone. The view
// calls appear() when it comes on display, setClient() when it is handed another client
// and leave() when it goes away. Main thread.
class ClientPageModel final : public QObject, public std::enable_shared_from_this<ClientPageModel> {
    Q_OBJECT
    Q_PROPERTY(cobblewick::Client displayClient READ displayClient NOTIFY displayClientChanged)
    Q_PROPERTY(std::optional<cobblewick::ClientSummary> summary READ summary NOTIFY summaryChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString coachNotes READ coachNotes WRITE setCoachNotes NOTIFY coachNotesChanged)
    Q_PROPERTY(bool showPreviousBriefs READ showPreviousBriefs WRITE setShowPreviousBriefs NOTIFY showPreviousBriefsChanged)
    Q_PROPERTY(bool showAllMeetings READ showAllMeetings WRITE setShowAllMeetings NOTIFY showAllMeetingsChanged)

public:
    using OpenNote = std::function<void(const QString &meetingId)>;
    using SetClientContext = std::function<void(const std::optional<QString> &clientId)>;

    static constexpr std::chrono::milliseconds notesSaveDebounce{900};
    // An event stays upcoming until this long after its end (or start).
    static constexpr std::chrono::seconds upcomingGrace{60};
    static constexpr int upcomingShown = 3;
    static constexpr int sessionsFolded = 3;
    static constexpr int memoryShown = 8;

    static const QString noRecentMeetingText;
    static const QString recentMeetingText;
    static const QString untitledMeetingText;
    static const QString untitledEventText;
    static const QString allDayText;

    // The model must outlive the page's work; the callbacks may be empty.
    static std::shared_ptr<ClientPageModel> create(AppModel &model, Client client, OpenNote openNote,
                                                   SetClientContext setClientContext,
                                                   std::shared_ptr<Scheduler> scheduler = Scheduler::system());
    ~ClientPageModel() override;

    // --- State ---
    // The client the page was opened for (or last handed); keys the page's start-up work.
    const Client &client() const { return m_client; }
    const std::optional<ClientSummary> &summary() const { return m_summary; }
    const std::optional<Client> &loadedClient() const { return m_loadedClient; }
    bool loading() const { return m_loads > 0; }
    const QString &coachNotes() const { return m_coachNotes; }
    bool showPreviousBriefs() const { return m_showPreviousBriefs; }
    bool showAllMeetings() const { return m_showAllMeetings; }
    // True once the client has been removed through this page.
    bool removed() const { return m_removed; }
    AskChatController &askChat() const { return *m_ask; }
    // The last summary read failed: it is tried again on a backoff, and the page says so.
    bool unreachable() const { return m_reads.failing(); }

    // --- Derived (derivedChanged() tells when any may have changed) ---
    // The freshest copy: loaded, else the summary's, else the given client.
    Client displayClient() const;
    // None until a summary has been read: the page does not know the client's meetings.
    std::optional<QString> meetingCountText() const;
    std::optional<QString> lastSessionText() const;
    // Events linked to this client that have not ended more than a minute ago, by start.
    QList<CalendarEvent> upcomingEventsForClient() const;
    // The recent sessions whose note carries a summary; the first is the current brief.
    QList<ClientSessionSummary> recentSummaryItems() const;
    QList<ClientSessionSummary> recentSessions() const;
    // Three sessions, or all of them when unfolded.
    QList<ClientSessionSummary> visibleSessions() const;
    bool hasMoreSessions() const { return recentSessions().size() > sessionsFolded; }
    QList<ClientMemory> memoryItems() const;
    bool notesPlaceholderVisible() const { return m_coachNotes.trimmed().isEmpty(); }
    // Not while a state-changing operation runs, nor twice for one event.
    bool canOpenEvent(const QString &eventId) const;
    // Why the meeting cannot be deleted (it is being recorded, or its transcript is not
    // sent); nothing when it can.
    std::optional<QString> deleteRefusal(const QString &meetingId) const;
    bool askSendEnabled() const { return m_ask->hasDraft() && !m_ask->asking(); }
    QString askPanelTitle() const { return QStringLiteral("Ask about ") + displayClient().name; }

    // Texts of the rows, shared by the page and the client list.
    // The e-mail trimmed; nothing when absent or blank.
    static std::optional<QString> shownEmail(const Client &client);
    static QString meetingTitle(const Meeting &meeting);
    // The meeting's start, else its creation.
    static std::optional<QString> meetingDate(const Meeting &meeting);
    // The note's state with spaces for underscores; empty without a note.
    static QString statusLine(const ClientSessionSummary &item);
    // The trimmed summary; nothing when absent or blank.
    static std::optional<QString> briefMarkdown(const ClientSessionSummary &item);
    static QString eventTitle(const CalendarEvent &event);
    static QString eventTimeText(const CalendarEvent &event);
    static bool hasVideo(const CalendarEvent &event) { return event.meetingUrl && !event.meetingUrl->isEmpty(); }

    // --- Edits by the view ---
    // Opens a meeting's note through the window.
    void openNote(const QString &meetingId) const
    {
        if (m_openNote)
            m_openNote(meetingId);
    }
    // The editor's text: an edit schedules the debounced save.
    void setCoachNotes(const QString &text);
    void setShowPreviousBriefs(bool show);
    void setShowAllMeetings(bool show);

    // --- Lifecycle ---
    // The page comes on display: tells the window, then runs the keyed start-up work
    // (the task answered; the view need not keep it).
    QCoro::Task<void> appear();
    // Hands the page another client. A new id saves the old client's pending notes, drops
    // its summary and its chat and runs the start-up work again (the task answered).
    QCoro::Task<void> setClient(Client client);
    // The page goes away: the start-up work stops, pending notes are saved at once.
    void leave();

    // --- Operations ---
    void seed(const Client &client);
    QCoro::Task<void> load();
    // The coach asks for the failed summary read now: the retry waiting goes at once. A read
    // already on its way is left to end.
    void readAgain() { m_reads.tryNow(); }
    // True when the profile was stored, or nothing differs from `shown`, what the sheet was
    // filled from.
    QCoro::Task<bool> saveProfile(QString name, QString email, Client shown);
    // True when the backend removed the client; the page should close then.
    QCoro::Task<bool> removeClient();
    void scheduleCoachNotesSave();
    QCoro::Task<void> saveCoachNotesNow();
    QCoro::Task<void> deleteMeeting(QString meetingId);
    QCoro::Task<void> openEvent(QString eventId);

signals:
    void displayClientChanged();
    void summaryChanged();
    void loadingChanged();
    void coachNotesChanged();
    void showPreviousBriefsChanged();
    void showAllMeetingsChanged();
    // Any derived value may have changed (own state or the application model's).
    void derivedChanged();

private:
    ClientPageModel(AppModel &model, Client client, OpenNote openNote, SetClientContext setClientContext,
                    std::shared_ptr<Scheduler> scheduler);

    // One client's private notes as typed here: the coach's typing against the summary
    // reads (a read older than a save's reply seeds nothing, and typed notes not known to
    // be stored survive every seed), and the latest typed text. Shared by every page of
    // the client and by the saves they leave behind, so a save still on its way when the
    // coach comes back to the client orders the new visit's reads.
    struct ClientNotes {
        LocalChanges changes;
        QString typed;
    };
    // The client's notes state of this model, made when no page or save holds it.
    static std::shared_ptr<ClientNotes> notesOf(const AppModel &model, const QString &clientId);

    // The start-up work of one client, stopped by the next setClient() or leave().
    QCoro::Task<void> startUp(quint64 generation);
    // The summary read once more after a failure, then the chat's.
    QCoro::Task<void> retryRead();
    // Stops the current start-up work and the summary read in flight.
    void stopKeyedWork();
    // Sends text as target's notes when the coach changed them since the last save or read
    // and they are not stored already; target is the client whose notes state m_notes is
    // as it is called.
    QCoro::Task<void> saveNotes(Client target, QString text);
    void adoptSaved(const Client &saved, const QString &sentNotes);
    void onReplaced(const EditOutbox::Key &key, const EditOutbox::Fields &fields);
    void onEdited(const EditOutbox::Key &key);
    // The client with what the coach set that the backend has not confirmed yet over it.
    Client withHeldEdits(Client client) const;
    void writeLoadedClient(std::optional<Client> client);
    void writeSummary(std::optional<ClientSummary> summary);
    void writeCoachNotes(const QString &text);
    void addLoad(int delta);

    AppModel &m_model;
    const OpenNote m_openNote;
    const SetClientContext m_setClientContext;
    const std::shared_ptr<Scheduler> m_scheduler;
    const std::shared_ptr<AskChatController> m_ask;

    Client m_client;
    std::optional<ClientSummary> m_summary;
    std::optional<Client> m_loadedClient;
    int m_loads = 0;
    QString m_coachNotes;
    bool m_showPreviousBriefs = false;
    bool m_showAllMeetings = false;
    ScheduledCall m_notesSave;
    QSet<QString> m_openingEvents;

    // The editor holds this client's notes (a seed ran): only then may they be sent.
    bool m_notesSeeded = false;
    // The shown client's.
    std::shared_ptr<ClientNotes> m_notes;
    bool m_removed = false;
    // This page hands an edit to the outbox: its edited() is not another page's.
    bool m_editing = false;
    // Not on display: before appear() and after leave().
    bool m_left = true;
    // Bumped by every client change and leave(): keyed work begun before writes nothing.
    quint64 m_generation = 0;
    // Aborts the summary reads of the current generation.
    CancellationToken m_loadCancel;
    ReadRetry m_reads{m_scheduler};
};

} // namespace cobblewick
