#include "client/ClientPageModel.h"

#include "app/AppModel.h"
#include "components/DateText.h"

#include <QScopedValueRollback>

#include <algorithm>

namespace cobblewick {

const QString ClientPageModel::noRecentMeetingText = QStringLiteral("No recent meeting");
const QString ClientPageModel::recentMeetingText = QStringLiteral("Recent meeting");
const QString ClientPageModel::untitledMeetingText = QStringLiteral("Untitled Meeting");
const QString ClientPageModel::untitledEventText = QStringLiteral("Untitled Event");
const QString ClientPageModel::allDayText = QStringLiteral("All day");

namespace {

const QString kClientScope = QStringLiteral("client");

QCoro::Task<void> nothing()
{
    co_return;
}

} // namespace

std::shared_ptr<ClientPageModel> ClientPageModel::create(AppModel &model, Client client, OpenNote openNote,
                                                         SetClientContext setClientContext,
                                                         std::shared_ptr<Scheduler> scheduler)
{
    return std::shared_ptr<ClientPageModel>(new ClientPageModel(model, std::move(client), std::move(openNote),
                                                                std::move(setClientContext), std::move(scheduler)));
}

ClientPageModel::ClientPageModel(AppModel &model, Client client, OpenNote openNote,
                                 SetClientContext setClientContext, std::shared_ptr<Scheduler> scheduler)
    : m_model(model),
      m_openNote(std::move(openNote)),
      m_setClientContext(std::move(setClientContext)),
      m_scheduler(std::move(scheduler)),
      m_ask(AskChatController::create(model, kClientScope, m_scheduler)),
      m_client(std::move(client)),
      m_notes(notesOf(model, m_client.id))
{
    m_ask->setScopeId(m_client.id);
    for (auto signal : {&AppModel::eventsChanged, &AppModel::busyChanged, &AppModel::activeSessionChanged})
        connect(&m_model, signal, this, &ClientPageModel::derivedChanged);
    connect(&m_model, &AppModel::backendAnswered, this, [this] { m_reads.tryNow(); });
    for (auto signal : {&AskChatController::textChanged, &AskChatController::askingChanged})
        connect(m_ask.get(), signal, this, &ClientPageModel::derivedChanged);
    // The session or the application ends: a waiting save goes now, with the token.
    connect(&m_model.editOutbox(), &EditOutbox::flushRequested, this, [this] {
        if (m_notesSave.isPending())
            saveCoachNotesNow();
    });
    connect(&m_model.editOutbox(), &EditOutbox::replaced, this, &ClientPageModel::onReplaced);
    connect(&m_model.editOutbox(), &EditOutbox::edited, this, &ClientPageModel::onEdited);
}

void ClientPageModel::onEdited(const EditOutbox::Key &key)
{
    // Another page of this client typed: this one shows the same notes, so that an edit
    // here goes on from them.
    if (m_editing || !m_notesSeeded || key != EditOutbox::Key{EditOutbox::Kind::client, m_client.id})
        return;
    // Taken back there, they are the known notes again.
    if (const std::optional<QString> shown = m_model.editOutbox().shown(key, EditOutbox::notesPrivateField))
        writeCoachNotes(*shown);
}

void ClientPageModel::onReplaced(const EditOutbox::Key &key, const EditOutbox::Fields &fields)
{
    if (key.kind != EditOutbox::Kind::client || key.id != m_client.id)
        return;
    // The coach chose the other version over what was typed here: nothing of it is sent.
    if (fields.contains(EditOutbox::notesPrivateField)) {
        m_notesSave.cancel();
        m_notes->typed = fields.value(EditOutbox::notesPrivateField);
        m_notes->changes.settled();
        writeCoachNotes(m_notes->typed);
    }
    if (!m_loadedClient)
        return;
    Client shown = *m_loadedClient;
    shown.name = fields.value(EditOutbox::nameField, shown.name);
    if (fields.contains(EditOutbox::emailField)) {
        const QString email = fields.value(EditOutbox::emailField);
        shown.email = email.isEmpty() ? std::nullopt : std::optional(email);
    }
    writeLoadedClient(shown);
}

ClientPageModel::~ClientPageModel()
{
    m_notesSave.cancel();
    m_loadCancel.cancel();
}

std::shared_ptr<ClientPageModel::ClientNotes> ClientPageModel::notesOf(const AppModel &model, const QString &clientId)
{
    // Main thread only, as the pages.
    static QHash<std::pair<const AppModel *, QString>, std::weak_ptr<ClientNotes>> shared;
    shared.removeIf([](const auto &entry) { return entry.value().expired(); });
    std::weak_ptr<ClientNotes> &slot = shared[{&model, clientId}];
    std::shared_ptr<ClientNotes> notes = slot.lock();
    if (!notes) {
        notes = std::make_shared<ClientNotes>();
        slot = notes;
    }
    return notes;
}

// --- Derived ---------------------------------------------------------------------------

Client ClientPageModel::displayClient() const
{
    if (m_loadedClient)
        return *m_loadedClient;
    if (m_summary)
        return m_summary->client;
    return m_client;
}

std::optional<QString> ClientPageModel::meetingCountText() const
{
    if (!m_summary)
        return std::nullopt;
    const qint64 count = m_summary->sessionsCount;
    return QString::number(count) + (count == 1 ? QStringLiteral(" meeting") : QStringLiteral(" meetings"));
}

std::optional<QString> ClientPageModel::lastSessionText() const
{
    if (!m_summary)
        return std::nullopt;
    if (!m_summary->lastSessionAt)
        return noRecentMeetingText;
    const QString relative = DateText::relative(m_summary->lastSessionAt);
    return relative.isEmpty() ? recentMeetingText : DateText::isolated(relative);
}

QList<CalendarEvent> ClientPageModel::upcomingEventsForClient() const
{
    const QDateTime cutoff = DateText::context().now().addSecs(-upcomingGrace.count());
    const QString clientId = displayClient().id;
    struct Entry {
        CalendarEvent event;
        std::optional<QDateTime> start;
    };
    QList<Entry> kept;
    for (const CalendarEvent &event : m_model.events()) {
        if (!event.linkedClientId || *event.linkedClientId != clientId)
            continue;
        // An end that does not parse is not replaced by the start: such events stay.
        const std::optional<QDateTime> reference = DateText::date(event.endsAt ? event.endsAt : event.startsAt);
        if (reference && *reference < cutoff)
            continue;
        kept << Entry{event, DateText::date(event.startsAt)};
    }
    // Without a usable start an event counts as lying in the distant future.
    std::stable_sort(kept.begin(), kept.end(), [](const Entry &a, const Entry &b) {
        if (!a.start || !b.start)
            return a.start.has_value() && !b.start.has_value();
        return *a.start < *b.start;
    });
    QList<CalendarEvent> events;
    events.reserve(kept.size());
    for (Entry &entry : kept)
        events << std::move(entry.event);
    return events;
}

QList<ClientSessionSummary> ClientPageModel::recentSessions() const
{
    return m_summary ? m_summary->recentSessions : QList<ClientSessionSummary>();
}

QList<ClientSessionSummary> ClientPageModel::recentSummaryItems() const
{
    QList<ClientSessionSummary> items;
    for (const ClientSessionSummary &item : recentSessions()) {
        if (briefMarkdown(item))
            items << item;
    }
    return items;
}

QList<ClientSessionSummary> ClientPageModel::visibleSessions() const
{
    const QList<ClientSessionSummary> sessions = recentSessions();
    return m_showAllMeetings ? sessions : sessions.first(std::min<qsizetype>(sessions.size(), sessionsFolded));
}

QList<ClientMemory> ClientPageModel::memoryItems() const
{
    if (!m_summary)
        return {};
    const QList<ClientMemory> &items = m_summary->approvedMemory;
    return items.first(std::min<qsizetype>(items.size(), memoryShown));
}

bool ClientPageModel::canOpenEvent(const QString &eventId) const
{
    return !m_model.busy() && !m_openingEvents.contains(eventId);
}

std::optional<QString> ClientPageModel::deleteRefusal(const QString &meetingId) const
{
    return m_model.deleteRefusal(meetingId);
}

std::optional<QString> ClientPageModel::shownEmail(const Client &client)
{
    return AppModel::nilIfBlank(client.email.value_or(QString()));
}

QString ClientPageModel::meetingTitle(const Meeting &meeting)
{
    return meeting.title.value_or(untitledMeetingText);
}

std::optional<QString> ClientPageModel::meetingDate(const Meeting &meeting)
{
    return meeting.startsAt ? meeting.startsAt : meeting.createdAt;
}

QString ClientPageModel::statusLine(const ClientSessionSummary &item)
{
    return item.note ? QString(item.note->state).replace(QLatin1Char('_'), QLatin1Char(' ')) : QString();
}

std::optional<QString> ClientPageModel::briefMarkdown(const ClientSessionSummary &item)
{
    if (!item.note || !item.note->summaryMarkdown)
        return std::nullopt;
    return AppModel::nilIfBlank(*item.note->summaryMarkdown);
}

QString ClientPageModel::eventTitle(const CalendarEvent &event)
{
    return event.title.value_or(untitledEventText);
}

QString ClientPageModel::eventTimeText(const CalendarEvent &event)
{
    const QString range = DateText::timeRange(event.startsAt, event.endsAt);
    return range.isEmpty() ? allDayText : range;
}

// --- Edits ----------------------------------------------------------------------------------

void ClientPageModel::setCoachNotes(const QString &text)
{
    if (m_coachNotes == text)
        return;
    writeCoachNotes(text);
    m_notes->changes.changed();
    m_notes->typed = text;
    // Held at once; the save only paces the send. An editor that never held this client's
    // notes has nothing of the coach's to hold.
    if (m_notesSeeded) {
        const QScopedValueRollback editing(m_editing, true);
        m_model.editOutbox().edit(EditOutbox::Key{EditOutbox::Kind::client, m_client.id},
                                  EditOutbox::Fields{{EditOutbox::notesPrivateField, text}}, m_client.id);
    }
    scheduleCoachNotesSave();
}

void ClientPageModel::setShowPreviousBriefs(bool show)
{
    if (m_showPreviousBriefs == show)
        return;
    m_showPreviousBriefs = show;
    emit showPreviousBriefsChanged();
    emit derivedChanged();
}

void ClientPageModel::setShowAllMeetings(bool show)
{
    if (m_showAllMeetings == show)
        return;
    m_showAllMeetings = show;
    emit showAllMeetingsChanged();
    emit derivedChanged();
}

// --- Lifecycle ------------------------------------------------------------------------------

QCoro::Task<void> ClientPageModel::appear()
{
    m_left = false;
    if (m_setClientContext)
        m_setClientContext(m_client.id);
    stopKeyedWork();
    return startUp(m_generation);
}

QCoro::Task<void> ClientPageModel::setClient(Client client)
{
    if (client.id == m_client.id) {
        m_client = std::move(client);
        emit displayClientChanged();
        emit derivedChanged();
        return nothing();
    }
    // The old client's typing goes to the old client, whatever the page shows next.
    m_notesSave.cancel();
    stopKeyedWork();
    if (!m_removed)
        saveNotes(displayClient(), m_coachNotes);
    m_client = std::move(client);
    m_notesSeeded = false;
    m_notes = notesOf(m_model, m_client.id);
    m_removed = false;
    // Nothing of the old client stays on the new client's page, not even until the load.
    writeSummary(std::nullopt);
    writeLoadedClient(std::nullopt);
    return m_left ? nothing() : startUp(m_generation);
}

void ClientPageModel::leave()
{
    if (m_left)
        return;
    m_left = true;
    if (m_setClientContext)
        m_setClientContext(std::nullopt);
    m_notesSave.cancel();
    stopKeyedWork();
    // A removed client has nothing left to save to, nor has a signed-out account.
    if (!m_removed && m_model.isAuthenticated())
        saveCoachNotesNow();
}

void ClientPageModel::stopKeyedWork()
{
    ++m_generation;
    m_reads.cancel();
    m_loadCancel.cancel();
    m_loadCancel = CancellationToken();
}

QCoro::Task<void> ClientPageModel::startUp(quint64 generation)
{
    const auto self = shared_from_this();
    if (m_setClientContext)
        m_setClientContext(m_client.id);
    seed(m_client);
    m_ask->resetAskChat();
    co_await load();
    if (generation != m_generation)
        co_return;
    co_await m_ask->loadLatestAskChat();
    if (generation != m_generation)
        co_return;
    co_await m_model.loadCalendar();
}

QCoro::Task<void> ClientPageModel::retryRead()
{
    const auto self = shared_from_this();
    // Nothing is read with a token the backend refuses; signing in again tries at once.
    if (m_model.sessionRefused()) {
        m_reads.failed(this, [this] { retryRead(); });
        co_return;
    }
    const quint64 generation = m_generation;
    co_await load();
    // The chat's restore failed with the summary's, and does nothing once it has a chat.
    if (generation == m_generation && !unreachable())
        co_await m_ask->loadLatestAskChat();
}

// --- Operations -----------------------------------------------------------------------------

void ClientPageModel::seed(const Client &client)
{
    m_notesSeeded = true;
    const Client shown = withHeldEdits(client);
    writeLoadedClient(shown);
    // Typing not yet stored survives a seed, on this visit or an earlier one; its save
    // follows the load.
    const QString notes = m_notes->changes.unsaved() ? m_notes->typed : shown.notesPrivate.value_or(QString());
    // The backend trims: white space the coach typed stays in the editor.
    if (EditOutbox::storedForm(EditOutbox::Kind::client, m_coachNotes) != notes)
        writeCoachNotes(notes);
}

Client ClientPageModel::withHeldEdits(Client client) const
{
    const EditOutbox &outbox = m_model.editOutbox();
    const EditOutbox::Key key{EditOutbox::Kind::client, client.id};
    if (const std::optional<QString> name = outbox.held(key, EditOutbox::nameField))
        client.name = *name;
    if (const std::optional<QString> email = outbox.held(key, EditOutbox::emailField))
        client.email = email;
    if (const std::optional<QString> notes = outbox.held(key, EditOutbox::notesPrivateField))
        client.notesPrivate = notes;
    return client;
}

QCoro::Task<void> ClientPageModel::load()
{
    const auto self = shared_from_this();
    const quint64 generation = m_generation;
    const CancellationToken cancel = m_loadCancel;
    const QString clientId = m_client.id;
    addLoad(1);
    const LocalChanges::Read read = m_notes->changes.readLeaving();
    std::optional<ClientSummary> answer;
    std::exception_ptr failure;
    try {
        ClientSummary read = co_await m_model.api().clientSummary(clientId, cancel);
        answer = std::move(read);
    } catch (...) {
        failure = std::current_exception();
    }
    if (generation != m_generation) {
        addLoad(-1);
        co_return; // another client's or a left page's read
    }
    if (answer) {
        const Client fresh = answer->client;
        writeSummary(std::move(answer));
        // A read that left before a save's reply holds an older client than the page.
        if (m_notes->changes.current(read)) {
            m_model.clientRead(fresh);
            seed(fresh);
        }
    }
    // A read that failed is a state of the page, not an alert; a cancelled one is neither,
    // and a page not on display reads nothing more.
    const bool was = unreachable();
    if (answer)
        m_reads.succeeded();
    else if (AppModel::errorText(failure) && !m_left)
        m_reads.failed(this, [this] { retryRead(); });
    if (was != unreachable())
        emit derivedChanged();
    addLoad(-1);
    if (m_notes->changes.unsaved() && !loading())
        scheduleCoachNotesSave();
}

QCoro::Task<bool> ClientPageModel::saveProfile(QString name, QString email, Client shown)
{
    const auto self = shared_from_this();
    const QString clientId = displayClient().id;
    const QString notes = m_coachNotes;
    // A field left as the sheet showed it is not the coach's to send: it would undo a change
    // made elsewhere since. Nor are notes not typed here.
    EditOutbox::Fields edit;
    if (name.trimmed() != shown.name.trimmed())
        edit.insert(EditOutbox::nameField, name);
    if (email.trimmed() != shown.email.value_or(QString()).trimmed())
        edit.insert(EditOutbox::emailField, email);
    if (m_notes->changes.unsaved())
        edit.insert(EditOutbox::notesPrivateField, notes);
    if (edit.isEmpty())
        co_return true;
    const std::optional<Client> saved = co_await m_model.updateClient(clientId, edit);
    if (!saved)
        co_return false;
    if (saved->id == displayClient().id) {
        adoptSaved(*saved, notes);
        co_await load();
    }
    co_return true;
}

QCoro::Task<bool> ClientPageModel::removeClient()
{
    const auto self = shared_from_this();
    const Client target = displayClient();
    const bool removed = co_await m_model.deleteClient(target);
    if (removed && target.id == displayClient().id) {
        m_removed = true;
        m_notesSave.cancel();
    }
    co_return removed;
}

void ClientPageModel::scheduleCoachNotesSave()
{
    if (loading())
        return;
    m_notesSave.cancel();
    m_notesSave = m_scheduler->schedule(this, notesSaveDebounce, [this] {
        m_notesSave = {};
        saveCoachNotesNow();
    });
}

QCoro::Task<void> ClientPageModel::saveCoachNotesNow()
{
    const auto self = shared_from_this();
    m_notesSave.cancel();
    const Client target = displayClient();
    const QString text = m_coachNotes;
    co_await saveNotes(target, text);
}

QCoro::Task<void> ClientPageModel::saveNotes(Client target, QString text)
{
    const auto self = shared_from_this();
    const std::shared_ptr<ClientNotes> notes = m_notes;
    // An editor that never held this client's notes would overwrite them with its own, and
    // notes not changed since the last save or read could overwrite newer ones.
    if (!m_notesSeeded || !notes->changes.unsaved())
        co_return;
    // Held from the first keystroke, and no longer once back to the backend's text (the
    // page's copy shows the held text over the backend's, so it cannot tell); signed out,
    // nothing is held and there is no token to send with.
    const EditOutbox::Key key{EditOutbox::Kind::client, target.id};
    if (!m_model.editOutbox().held(key, EditOutbox::notesPrivateField)) {
        if (text == notes->typed)
            notes->changes.settled();
        co_return;
    }
    const EditOutbox::Fields edit{{EditOutbox::notesPrivateField, text}};
    const std::optional<Client> saved = co_await m_model.updateClient(target.id, edit);
    if (!saved)
        co_return;
    // The client's typing meanwhile, on this visit or a later one, is what the save may have caught up with.
    notes->changes.stored(notes->typed == text);
    // The page may show another client by now: its copy stays.
    if (saved->id == displayClient().id)
        writeLoadedClient(*saved);
}

void ClientPageModel::adoptSaved(const Client &saved, const QString &sentNotes)
{
    writeLoadedClient(saved);
    m_notes->changes.stored(m_coachNotes == sentNotes);
}

QCoro::Task<void> ClientPageModel::deleteMeeting(QString meetingId)
{
    const auto self = shared_from_this();
    if (deleteRefusal(meetingId))
        co_return;
    const bool deleted = co_await m_model.deleteMeeting(meetingId);
    if (deleted)
        co_await load();
}

QCoro::Task<void> ClientPageModel::openEvent(QString eventId)
{
    const auto self = shared_from_this();
    if (!canOpenEvent(eventId))
        co_return;
    m_openingEvents.insert(eventId);
    emit derivedChanged();
    const std::optional<QString> meetingId = co_await m_model.createSessionFromEvent(eventId);
    m_openingEvents.remove(eventId);
    emit derivedChanged();
    if (meetingId && m_openNote)
        m_openNote(*meetingId);
}

// --- Writers --------------------------------------------------------------------------------

void ClientPageModel::writeLoadedClient(std::optional<Client> client)
{
    m_loadedClient = std::move(client);
    m_ask->setScopeId(displayClient().id);
    emit displayClientChanged();
    emit derivedChanged();
}

void ClientPageModel::writeSummary(std::optional<ClientSummary> summary)
{
    m_summary = std::move(summary);
    m_ask->setScopeId(displayClient().id);
    emit summaryChanged();
    emit displayClientChanged();
    emit derivedChanged();
}

void ClientPageModel::writeCoachNotes(const QString &text)
{
    if (m_coachNotes == text)
        return;
    m_coachNotes = text;
    emit coachNotesChanged();
    emit derivedChanged();
}

void ClientPageModel::addLoad(int delta)
{
    const bool was = loading();
    m_loads += delta;
    if (was != loading()) {
        emit loadingChanged();
        emit derivedChanged();
    }
}

} // namespace cobblewick
