/*
 * Backs one meeting's note screen. It reads the meeting, note, feedback and transcript through
 * AppModel and derives what the view shows, such as content, status, toolbar and send button,
 * emitting derivedChanged when an input changes. The title and raw notes the coach edits go into
 * the shared EditOutbox, which holds them until the backend stores them; LocalChanges decides
 * whether a read may replace the shown notes, and debounced scheduler tasks send them. Coroutines
 * hold a shared_ptr across awaits, and leave() must be called when the view goes.
 */
#include "meeting/NoteScreenModel.h"

#include "app/AppModel.h"
#include "components/DateText.h"
#include "meeting/CaptureNotice.h"
#include "meeting/MinutesSeconds.h"
#include "meeting/SchedulerPause.h"

#include <QScopedValueRollback>

#include <algorithm>
#include <concepts>

namespace cobblewick {

const QString NoteScreenModel::defaultProcessingText =
    QStringLiteral("Enhancing note from transcript and preparing coach feedback");
const QString NoteScreenModel::stopProcessingText =
    QStringLiteral("Saving transcript, enhancing note, and preparing coach feedback");
const QString NoteScreenModel::templateProcessingText = QStringLiteral("Updating notes for the selected template");
const QString NoteScreenModel::suggestedQuestion = QStringLiteral("List recent todos from this session.");
const QString NoteScreenModel::noMailComposerText =
    QStringLiteral("No email compose service is available on this computer.");
const QString NoteScreenModel::mailComposeFailedText = QStringLiteral("Could not open an email compose window.");

namespace {

// The ask chat's scope; the meeting id is set as its scope id in the constructor.
const QString kMeetingScope = QStringLiteral("meeting");
const QString kFollowUpFallbackSubject = QStringLiteral("Follow-up from our coaching session");

bool isProcessingNote(const std::optional<Note> &note)
{
    return note && note->state == Note::stateProcessing;
}

// As trimmed().isEmpty(), without copying a long note.
bool isBlank(QStringView text)
{
    // all_of is true on an empty view, so "" counts as blank as well as "  \n".
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); });
}

bool isBlank(const std::optional<QString> &text)
{
    // A missing text is blank, so callers need no separate null test.
    return !text || isBlank(QStringView(*text));
}

} // namespace

std::shared_ptr<NoteScreenModel> NoteScreenModel::create(AppModel &model, QString meetingId,
                                                         std::shared_ptr<MailComposer> composer,
                                                         std::shared_ptr<Scheduler> scheduler)
{
    // Coroutines call shared_from_this, so the screen must have a shared owner from the start, as
    // create gives it.
    return std::shared_ptr<NoteScreenModel>(
        new NoteScreenModel(model, std::move(meetingId), std::move(composer), std::move(scheduler)));
}

NoteScreenModel::NoteScreenModel(AppModel &model, QString meetingId, std::shared_ptr<MailComposer> composer,
                                 std::shared_ptr<Scheduler> scheduler)
    : m_model(model),
      m_meetingId(std::move(meetingId)),
      m_composer(std::move(composer)),
      m_scheduler(std::move(scheduler)),
      m_ask(AskChatController::create(model, kMeetingScope, m_scheduler))
{
    m_ask->setScopeId(m_meetingId);
    // The provider captures this; the destructor clears it, so the ask controller does not call
    // into a destroyed screen.
    m_ask->setContextProvider([this] { return currentAskContext(); });
    // Seeded with the current state, so onRecordingChanged reacts only to a real start or end.
    m_wasRecording = isRecording();
    // Kept in m_connections so that leave() can cut them; the ask and outbox connections below
    // stay until destruction.
    for (auto signal : {&AppModel::activeSessionChanged, &AppModel::uploadFailureChanged})
        m_connections << connect(&m_model, signal, this, &NoteScreenModel::onRecordingChanged);
    for (auto signal :
         {&AppModel::meetingsChanged, &AppModel::clientsChanged, &AppModel::templatesChanged, &AppModel::busyChanged,
          &AppModel::transcriptKeepFailureChanged, &AppModel::transcriptInHandChanged})
        m_connections << connect(&m_model, signal, this, &NoteScreenModel::derivedChanged);
    m_connections << connect(&m_model.live(), &LiveCaptions::statusChanged, this, &NoteScreenModel::derivedChanged);
    // A failed read registers its retry in m_reads; any backend answer prompts it at once.
    m_connections << connect(&m_model, &AppModel::backendAnswered, this, [this] { m_reads.tryNow(); });
    m_connections << connect(&m_model.capture(), &CaptureControl::failuresChanged, this,
                             &NoteScreenModel::derivedChanged);
    for (auto signal : {&AskChatController::textChanged, &AskChatController::askingChanged})
        connect(m_ask.get(), signal, this, &NoteScreenModel::derivedChanged);
    // Saves end after the screen has gone, and a flush takes a waiting one at any time.
    const EditOutbox &outbox = m_model.editOutbox();
    // Notes stored for any note reach onNotesStored, which filters by note id; titles are filtered
    // here by meeting.
    connect(&outbox, &EditOutbox::stored, this, [this](const EditOutbox::Key &key, const EditOutbox::Fields &fields) {
        if (key.kind == EditOutbox::Kind::notes)
            onNotesStored(key.id, fields.value(EditOutbox::textField));
        else if (key.kind == EditOutbox::Kind::title && key.id == m_meetingId)
            onTitleStored(fields.value(EditOutbox::textField));
    });
    connect(&outbox, &EditOutbox::replaced, this, &NoteScreenModel::onReplaced);
    connect(&outbox, &EditOutbox::edited, this, &NoteScreenModel::onEdited);
    // A flush sends pending debounced saves at once instead of after their delay.
    connect(&outbox, &EditOutbox::flushRequested, this, [this] {
        if (m_titleSave.isPending())
            saveTitleNow();
        if (m_rawNotesSave.isPending())
            saveRawNotesNow();
    });
}

NoteScreenModel::~NoteScreenModel()
{
    // The pending saves are cancelled, so no scheduled callback runs on a destroyed screen.
    m_ask->setContextProvider({});
    m_titleSave.cancel();
    m_rawNotesSave.cancel();
}

template<class T>
void NoteScreenModel::write(T &field, T value, void (NoteScreenModel::*changed)())
{
    // Types without == always assign and emit; comparable ones skip an equal value, so
    // setShowLiveTranscript(true) twice emits once.
    if constexpr (std::equality_comparable<T>) {
        if (field == value)
            return;
    }
    field = std::move(value);
    // The field's own signal goes first, then derivedChanged for everything computed from it.
    emit(this->*changed)();
    emit derivedChanged();
}

// --- Derived ---------------------------------------------------------------------------

bool NoteScreenModel::isRecording() const
{
    // Until its first upload has ended, the recording goes on for this screen.
    const std::optional<UploadSession> &session = m_model.activeSession();
    return (session && session->meetingId == m_meetingId) || m_model.transcriptOnItsWay(m_meetingId);
}

bool NoteScreenModel::transcriptUnsent() const
{
    return m_model.uploadFailure(m_meetingId).has_value();
}

std::optional<QString> NoteScreenModel::unsentTranscriptFailure() const
{
    // While a stop or resend runs, the failure is hidden; the upload under way may clear it.
    if (m_stopping)
        return std::nullopt;
    return m_model.uploadFailure(m_meetingId);
}

std::optional<Meeting> NoteScreenModel::meeting() const
{
    // A linear search of the meeting list, returning a copy; none when the list lacks this
    // meeting.
    for (const Meeting &meeting : m_model.meetings()) {
        if (meeting.id == m_meetingId)
            return meeting;
    }
    return std::nullopt;
}

bool NoteScreenModel::isProcessing() const
{
    // Recording wins: a note marked processing during a recording does not make the screen
    // processing.
    return !isRecording() && isProcessingNote(m_note);
}

bool NoteScreenModel::isScheduledMeeting() const
{
    if (isRecording())
        return false;
    const std::optional<Meeting> record = meeting();
    return record && record->status == Meeting::statusScheduled;
}

std::optional<QString> NoteScreenModel::countingProcessingMessage() const
{
    // A stop shows that it works whatever the note read before it says.
    if (m_processingMessage && (m_stopping || !(m_note && m_note->state == Note::stateReadyForReview)))
        return m_processingMessage;
    return std::nullopt;
}

std::optional<QString> NoteScreenModel::visibleProcessingMessage() const
{
    if (std::optional<QString> own = countingProcessingMessage())
        return own;
    // A processing note shows the default text even when this screen started no work, for example
    // when opened mid-processing.
    if (isProcessing())
        return defaultProcessingText;
    return std::nullopt;
}

NoteScreenModel::Content NoteScreenModel::content() const
{
    // Until a read tells otherwise, the editor: it takes typing whatever the reads do.
    if (isRecording() || isScheduledMeeting())
        return Content::editor;
    // Notes the backend does not hold yet stay in view, whatever the note has become.
    const bool pending = rawNotesPending();
    // Unsaved typing or held notes hide the enhanced notes and summary, so the coach's own text
    // stays in view.
    if (m_note && !isBlank(m_note->enhancedNotesMarkdown) && !pending)
        return Content::enhancedNotes;
    // The summary is tested for emptiness only, so a summary of spaces still counts.
    if (m_note && m_note->summaryMarkdown && !m_note->summaryMarkdown->isEmpty() && !pending)
        return Content::summary;
    // The stored notes, not the field: typing into an empty editor keeps the editor.
    if (m_note && !isBlank(m_note->rawUserNotesMarkdown))
        return Content::rawNotesText;
    return Content::editor;
}

QString NoteScreenModel::contentText() const
{
    switch (content()) {
    case Content::enhancedNotes:
        // Only the enhanced notes are trimmed; summary and raw notes go out as they are.
        return m_note->enhancedNotesMarkdown->trimmed();
    case Content::summary:
        return *m_note->summaryMarkdown;
    case Content::rawNotesText:
        return rawNotes();
    case Content::editor:
        break;
    }
    return {};
}

bool NoteScreenModel::rawNotesBlank() const { return isBlank(QStringView(rawNotes())); }

bool NoteScreenModel::rawNotesEditable() const
{
    // Editable once a note is known, while recording, or before the first read of stored notes,
    // when typing is held; after a read finds no note and nothing records, typing is refused.
    return m_note.has_value() || isRecording() || !m_storedNotesRead;
}

std::optional<QString> NoteScreenModel::notesNoteId() const
{
    if (m_note)
        return m_note->id;
    // Without a read note, the upload session, then a held edit from earlier, may name it.
    if (const std::optional<UploadSession> session = m_model.sessionOf(m_meetingId))
        return session->noteId;
    if (const std::optional<EditOutbox::Key> held = m_model.editOutbox().heldOf(EditOutbox::Kind::notes, m_meetingId))
        return held->id;
    return std::nullopt;
}

bool NoteScreenModel::rawNotesPending() const
{
    if (m_rawNotesChanges.unsaved())
        return true;
    // Held text in the outbox counts as pending even when this screen has nothing unsaved.
    return heldRawNotes(rawNotesKey()).has_value();
}

QString NoteScreenModel::dateText() const
{
    const std::optional<Meeting> record = meeting();
    // startsAt is preferred; createdAt is used for a meeting without a start.
    const std::optional<QString> date = record ? (record->startsAt ? record->startsAt : record->createdAt) : std::nullopt;
    const QString text = DateText::relative(date);
    // An empty relative date, including a meeting not in the list, reads "Today".
    return DateText::isolated(text.isEmpty() ? QStringLiteral("Today") : text);
}

std::optional<QString> NoteScreenModel::selectedTemplateId() const
{
    // A choice made on this screen wins over the record's template.
    if (m_templateId)
        return m_templateId;
    const std::optional<Meeting> record = meeting();
    return record ? record->templateId : std::nullopt;
}

QString NoteScreenModel::templateChipTitle() const
{
    if (const std::optional<QString> id = selectedTemplateId()) {
        for (const Template &item : m_model.templates()) {
            if (item.id == *id)
                return item.name;
        }
    }
    // An id with no matching template also gives the generic title.
    return QStringLiteral("Template");
}

bool NoteScreenModel::capturesNothing() const
{
    return isRecording() && m_model.capture().capturesNothing();
}

std::optional<QString> NoteScreenModel::captureNotice() const
{
    if (!isRecording())
        return std::nullopt;
    // Words that are neither on disk nor sent are as much at risk as words not captured.
    const std::optional<QString> notCaptured = captureNoticeText(m_model.capture());
    const std::optional<QString> &notKept = m_model.transcriptKeepFailure();
    // Both notices go on separate lines of one text.
    if (notCaptured && notKept)
        return *notCaptured + QLatin1Char('\n') + *notKept;
    return notCaptured ? notCaptured : notKept;
}

QString NoteScreenModel::recordingStatusText() const
{
    // Checked in order: processing, scheduled, not recording, no audio, then caption status.
    if (countingProcessingMessage())
        return QStringLiteral("Enhancing");
    if (isScheduledMeeting())
        return QStringLiteral("Scheduled");
    // The shared captions belong to the recording meeting's screen only.
    if (!isRecording())
        return QStringLiteral("Ready");
    // Never "Recording" while nothing is.
    if (capturesNothing())
        return QStringLiteral("No audio");
    switch (m_model.live().status().kind()) {
    case LiveStatus::Kind::idle:
        return QStringLiteral("Ready");
    case LiveStatus::Kind::connecting:
        return QStringLiteral("Connecting");
    case LiveStatus::Kind::reconnecting:
        return QStringLiteral("Reconnecting");
    // Live and failed captions both read "Recording": the recording goes on whatever the captions
    // do.
    case LiveStatus::Kind::live:
    case LiveStatus::Kind::failed:
        break;
    }
    return QStringLiteral("Recording");
}

bool NoteScreenModel::isCapturing() const
{
    const std::optional<UploadSession> &session = m_model.activeSession();
    // Only captures of this meeting count; another meeting's capture shows this screen as not
    // capturing.
    return m_model.isCapturing() && session && session->meetingId == m_meetingId;
}

QString NoteScreenModel::pillSymbol() const
{
    if (capturesNothing())
        return QStringLiteral("exclamationmark.triangle");
    // Once stopped, nothing is heard any more, however long the transcript takes.
    return isCapturing() ? QStringLiteral("waveform") : QStringLiteral("text.bubble");
}

QString NoteScreenModel::pillHelp() const
{
    return isRecording() ? QStringLiteral("Show live transcript") : QStringLiteral("Show transcript");
}

bool NoteScreenModel::stopEnabled() const
{
    // A stop already running, or any busy model, blocks a second stop.
    return !m_model.busy() && !m_stopping;
}

QList<NoteScreenModel::ToolbarItem> NoteScreenModel::toolbarItems() const
{
    if (!isRecording()) {
        return {{ToolbarAction::showTranscript, QStringLiteral("Transcript"), QStringLiteral("text.bubble")},
                {ToolbarAction::showFeedback, QStringLiteral("Coach Feedback"), QStringLiteral("waveform.path.ecg")}};
    }
    // Save is disabled while the model is busy; stop follows stopEnabled.
    return {{ToolbarAction::save, QStringLiteral("Save"), QStringLiteral("square.and.arrow.down"), !m_model.busy()},
            {ToolbarAction::toggleTranscript,
             m_showLiveTranscript ? QStringLiteral("Hide Transcript") : QStringLiteral("Show Transcript"),
             QStringLiteral("captions.bubble")},
            {ToolbarAction::stopAndProcess, QStringLiteral("Stop and Process"), QStringLiteral("stop.fill"),
             stopEnabled(), true}};
}

std::optional<QString> NoteScreenModel::effectiveClientId() const
{
    // Once loaded, the screen's selection wins even when it is none, so a cleared client stays
    // cleared.
    if (m_clientSelectionLoaded)
        return m_clientId;
    const std::optional<Meeting> record = meeting();
    return record ? record->clientId : std::nullopt;
}

std::optional<Client> NoteScreenModel::selectedClient() const
{
    const std::optional<QString> id = effectiveClientId();
    if (!id)
        return std::nullopt;
    for (const Client &client : m_model.clients()) {
        if (client.id == *id)
            return client;
    }
    return std::nullopt;
}

NoteScreenModel::SendButton NoteScreenModel::sendButton() const
{
    const bool recording = isRecording();
    // A scheduled meeting without a typed question gives a disabled button; an ask or draft in
    // progress disables it too.
    const bool enabled = !m_ask->asking() && !m_draftingEmail && (hasAskDraft() || !isScheduledMeeting());
    const QString titledSymbol = recording ? QStringLiteral("square.and.pencil") : QStringLiteral("envelope");
    // Priority: a typed question, then an email being drafted, then recording, then the follow-up
    // email.
    if (hasAskDraft())
        return {SendMode::send, {}, QStringLiteral("paperplane.circle"), QStringLiteral("Send"), enabled};
    if (m_draftingEmail)
        return {SendMode::draftingEmail, QStringLiteral("Drafting email"), titledSymbol, QStringLiteral("Drafting email"),
                enabled};
    if (recording)
        return {SendMode::listTodos, QStringLiteral("List recent todos"), titledSymbol,
                QStringLiteral("List recent todos"), enabled};
    return {SendMode::writeFollowUp, QStringLiteral("Write follow-up email"), titledSymbol,
            QStringLiteral("Write follow-up email"), enabled};
}

QString NoteScreenModel::followUpSubject() const
{
    const QString title = m_title.trimmed();
    // A blank or default title falls back to the generic subject.
    if (!title.isEmpty() && title != AppModel::newNoteTitle)
        return QStringLiteral("Follow-up: ") + title;
    return kFollowUpFallbackSubject;
}

std::optional<QString> NoteScreenModel::currentAskContext() const
{
    // Draft notes, the committed transcript and the interim caption become headed blocks joined by
    // blank lines; the transcript ones only while recording.
    QStringList blocks;
    const QString notes = rawNotes().trimmed();
    if (!notes.isEmpty())
        blocks << QStringLiteral("# Current draft notes\n") + notes;
    if (isRecording()) {
        QStringList lines;
        for (const TranscriptSegmentDTO &segment : m_model.live().committedSegments()) {
            // A segment starting at 65000 ms from the coach gives "[1:05] Coach: text".
            lines << QLatin1Char('[') + minutesSeconds(segment.startMs) + QStringLiteral("] ") + segment.speakerLabel
                         + QStringLiteral(": ") + segment.text;
        }
        if (!lines.isEmpty())
            blocks << QStringLiteral("# Live transcript so far\n") + lines.join(QLatin1Char('\n'));
        const QString interim = m_model.live().tentative().trimmed();
        if (!interim.isEmpty())
            blocks << QStringLiteral("# Current interim caption\n") + interim;
    }
    // With no notes and no captions, no context is passed to the ask.
    if (blocks.isEmpty())
        return std::nullopt;
    return blocks.join(QStringLiteral("\n\n"));
}

// --- Edits by the view ---------------------------------------------------------------------

void NoteScreenModel::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    // Marks the title as typed, so reads that arrive meanwhile do not overwrite it.
    m_titleTyped = true;
    writeTitle(title);
    // The outbox holds the edit before the debounce, so it survives a screen that goes first.
    holdTitle();
    scheduleTitleSave();
}

void NoteScreenModel::titleSubmitted()
{
    saveTitleNow();
}

void NoteScreenModel::titleFocusChanged(bool focused)
{
    m_titleFocused = focused;
    // A focus change ends a typing run either way.
    m_titleTyped = false;
    if (!focused) {
        // On blur, the field takes the stored form without surrounding white space and the save
        // goes at once.
        showStoredTitle();
        saveTitleNow();
    }
}

const QString &NoteScreenModel::rawNotes() const
{
    // rawNotes is const yet pulls the editor's text on demand: the reader is cleared as it runs,
    // so each edit is read once and later calls return the cached text.
    if (m_readRawNotes)
        m_rawNotes = std::exchange(m_readRawNotes, {})();
    return m_rawNotes;
}

void NoteScreenModel::setRawNotes(const QString &text)
{
    // Equal text is no change: nothing is marked unsaved or scheduled.
    if (!rawNotesEditable() || text == rawNotes())
        return;
    writeRawNotes(text);
    m_rawNotesChanges.changed();
    // false holds a way to read the text, not the text, so keystrokes cost no copy.
    holdRawNotes(false);
    scheduleRawNotesSave();
}

void NoteScreenModel::rawNotesEdited(std::function<QString()> read)
{
    if (!rawNotesEditable())
        return;
    // Only the reader is kept; the text is pulled when a save or the outbox needs it.
    m_readRawNotes = std::move(read);
    m_rawNotesChanges.changed();
    // After leave() the editor may go at any time.
    if (m_left)
        rawNotes();
    holdRawNotes(false);
    scheduleRawNotesSave();
}

void NoteScreenModel::holdTitle()
{
    // A blank title is never sent: the field is back to no edit of the stored one.
    const QString trimmed = m_title.trimmed().isEmpty() ? m_lastPersistedTitle : m_title.trimmed();
    // A blank field holds the last stored title instead; with none stored, nothing is held.
    if (trimmed.isEmpty())
        return;
    // m_editing is true only while this call runs, so onEdited ignores the edit signal this
    // screen's own hold raises.
    const QScopedValueRollback editing(m_editing, true);
    m_model.editOutbox().edit(titleKey(), EditOutbox::Fields{{EditOutbox::textField, trimmed}}, m_meetingId);
}

void NoteScreenModel::holdRawNotes(bool readNow)
{
    const EditOutbox::Key key = rawNotesKey();
    const QScopedValueRollback editing(m_editing, true);
    EditOutbox &outbox = m_model.editOutbox();
    if (readNow) {
        // Plain text, used by leave(), when the editor may be gone.
        outbox.edit(key, EditOutbox::Fields{{EditOutbox::textField, rawNotes()}}, m_meetingId);
        return;
    }
    // Read when the outbox keeps or is asked, not on every keystroke.
    outbox.edit(
        key,
        [screen = weak_from_this()]() -> std::optional<EditOutbox::Fields> {
            const auto self = screen.lock();
            if (!self)
                return std::nullopt;
            return EditOutbox::Fields{{EditOutbox::textField, self->rawNotes()}};
        },
        m_meetingId);
}

void NoteScreenModel::onEdited(const EditOutbox::Key &key)
{
    // Another screen of this meeting typed: this one shows the same text, so that an edit
    // here goes on from it. Another item's text is not read: it would be, in vain, at every
    // keystroke in another meeting's notes.
    if (m_editing || (key != titleKey() && key != rawNotesKey()))
        return;
    // Taken back there, it is the known text again.
    const std::optional<QString> shown = m_model.editOutbox().shown(key, EditOutbox::textField);
    if (!shown)
        return;
    if (key == titleKey()) {
        followTitle(*shown);
    } else if (key == rawNotesKey()) {
        // Written without marking unsaved: the text is already held by the other screen.
        writeRawNotes(*shown);
        emit derivedChanged();
    }
}

void NoteScreenModel::followTitle(const QString &title)
{
    // The backend trims: white space the coach just typed stays in the field they are in.
    if (m_titleFocused && m_title.trimmed() == title.trimmed())
        return;
    writeTitle(title);
}

EditOutbox::Key NoteScreenModel::titleKey() const
{
    return EditOutbox::Key{EditOutbox::Kind::title, m_meetingId};
}

EditOutbox::Key NoteScreenModel::notesKey(const QString &noteId)
{
    return EditOutbox::Key{EditOutbox::Kind::notes, noteId};
}

EditOutbox::Key NoteScreenModel::rawNotesKey() const
{
    const std::optional<QString> noteId = notesNoteId();
    // Before any note id is known, notes are keyed by meeting as unread notes.
    return noteId ? notesKey(*noteId) : EditOutbox::Key{EditOutbox::Kind::unreadNotes, m_meetingId};
}

void NoteScreenModel::setShowLiveTranscript(bool show)
{
    write(m_showLiveTranscript, show, &NoteScreenModel::showLiveTranscriptChanged);
}

void NoteScreenModel::setPresentedPanel(std::optional<NotePanel> panel)
{
    write(m_presentedPanel, panel, &NoteScreenModel::presentedPanelChanged);
}

void NoteScreenModel::setClient(std::optional<QString> clientId)
{
    // Each choice gets a number, so the reply can tell whether a later choice replaced it.
    const quint64 choice = ++m_clientChoice;
    writeClient(clientId, true);
    const std::optional<Meeting> record = meeting();
    // The stored title decides auto-naming; the field's is used only without one.
    const QString titleToTest = record && record->title ? *record->title : m_title;
    std::optional<QString> suggested;
    // Kept to restore if the suggested rename fails.
    const QString previousPersisted = m_lastPersistedTitle;
    if (shouldAutoGenerateTitle(titleToTest))
        suggested = suggestedTitle(clientId);
    if (suggested) {
        // The suggestion replaces the field; an earlier text waiting to be saved would undo it.
        m_titleSave.cancel();
        writeTitle(*suggested);
        // The suggestion counts as stored at once, so the debounce does not send it a second time.
        writeLastPersistedTitle(*suggested);
    }
    sendClientChoice(std::move(clientId), std::move(suggested), previousPersisted, choice);
}

QCoro::Task<void> NoteScreenModel::sendClientChoice(std::optional<QString> clientId, std::optional<QString> suggested,
                                                    QString previousPersisted, quint64 choice)
{
    // Holds the screen alive until both backend calls end.
    const auto self = shared_from_this();
    co_await m_model.setMeetingClient(m_meetingId, clientId);
    // The backend kept the record's client: the chip follows the record again, unless the
    // coach has chosen once more meanwhile.
    const std::optional<Meeting> record = meeting();
    // The chip follows the record only when this is still the latest choice.
    if (choice == m_clientChoice && record && record->clientId != clientId)
        writeClient(record->clientId, true);
    if (!suggested)
        co_return;
    const std::optional<Meeting> titled = co_await m_model.setMeetingTitle(m_meetingId, *suggested);
    // Restored only if nothing else stored a title meanwhile.
    if (!titled && m_lastPersistedTitle == *suggested)
        writeLastPersistedTitle(previousPersisted);
}

void NoteScreenModel::setTemplate(QString templateId)
{
    writeTemplate(templateId);
    // The coroutine takes the screen by shared_ptr and is not awaited: while recording only the
    // meeting's template changes, otherwise the note is regenerated with it, not forced.
    [](std::shared_ptr<NoteScreenModel> self, QString id) -> QCoro::Task<void> {
        if (self->isRecording())
            co_await self->m_model.setMeetingTemplate(self->m_meetingId, id);
        else
            co_await self->regenerate(id, false);
    }(shared_from_this(), std::move(templateId));
}

void NoteScreenModel::triggerToolbar(ToolbarAction action)
{
    switch (action) {
    case ToolbarAction::save:
        saveToRecording();
        break;
    case ToolbarAction::toggleTranscript:
        setShowLiveTranscript(!m_showLiveTranscript);
        break;
    // The stop runs on its own; its progress shows through m_stopping and the processing message.
    case ToolbarAction::stopAndProcess:
        stop();
        break;
    case ToolbarAction::showTranscript:
        setPresentedPanel(NotePanel::transcript);
        break;
    case ToolbarAction::showFeedback:
        setPresentedPanel(NotePanel::feedback);
        break;
    }
}

void NoteScreenModel::pressSendButton()
{
    // The button's state is recomputed, so a press while disabled does nothing.
    if (!sendButton().enabled)
        return;
    // The same priority as sendButton: typed question, recording, then follow-up.
    if (hasAskDraft())
        m_ask->askCurrentQuestion();
    else if (isRecording())
        askSuggestedQuestion();
    else
        draftFollowUpEmail();
}

void NoteScreenModel::submitAsk()
{
    m_ask->askCurrentQuestion();
}

// --- Loading and processing ---------------------------------------------------------------

QCoro::Task<void> NoteScreenModel::initialLoad()
{
    const auto self = shared_from_this();
    // Neither choice is preserved: the record seeds client and template.
    seedFromMeeting(false, false);
    // What this run last read of the note shows until the reads answer, with the notes held
    // for it over it; held notes show without it too.
    if (const std::optional<Note> last = m_model.lastReadNote(m_meetingId); last && !m_note)
        adoptNote(*last, m_rawNotesChanges.readLeaving());
    else if (const std::optional<QString> held = heldRawNotes(rawNotesKey()); held && !m_note)
        writeRawNotes(*held);
    // The ask chat starts empty before the latest one is loaded.
    m_ask->resetAskChat();
    if (isRecording()) {
        writeLoading(false);
        co_await readNoteWhileRecording();
    } else {
        co_await loadRun(false, false, true);
        // After each await the abandoned check runs before any state is touched again.
        if (abandoned(true))
            co_return;
        // Polling starts only for a processing note and a reachable backend.
        if (isProcessingNote(m_note) && !unreachable())
            co_await pollRun(true);
    }
    if (abandoned(true))
        co_return;
    co_await m_ask->loadLatestAskChat();
}

QCoro::Task<void> NoteScreenModel::readNoteWhileRecording()
{
    // The ticket is taken before the request leaves, so a save reply that comes later outranks
    // this read.
    const LocalChanges::Read read = m_rawNotesChanges.readLeaving();
    const AppModel::NoteRead note = co_await m_model.readNote(m_meetingId);
    if (abandoned(true))
        co_return;
    takeNoteRead(note.value, note.failed, read);
    // Records success or failure and may register a retry.
    readsEnded(note.failed);
    // Typing before the read is held already; it is sent now that the notes are read.
    if (m_rawNotesChanges.unsaved())
        scheduleRawNotesSave();
}

void NoteScreenModel::readsEnded(bool failed)
{
    // derivedChanged is emitted only when reachability flips.
    const bool was = unreachable();
    if (!failed)
        m_reads.succeeded();
    else if (!m_left) // a screen that has gone reads nothing more
        m_reads.failed(this, [this] { retryReads(); });
    if (was != unreachable())
        emit derivedChanged();
}

QCoro::Task<void> NoteScreenModel::retryReads()
{
    const auto self = shared_from_this();
    // Nothing is read with a token the backend refuses; signing in again tries at once.
    if (m_model.sessionRefused()) {
        m_reads.failed(this, [this] { retryReads(); });
        co_return;
    }
    if (isRecording()) {
        co_await readNoteWhileRecording();
        co_return;
    }
    // The coach may have chosen a client or template meanwhile.
    co_await loadRun(true, true, true);
    if (abandoned(true) || unreachable())
        co_return;
    if (isProcessingNote(m_note))
        co_await pollRun(true);
    if (abandoned(true))
        co_return;
    co_await m_ask->loadLatestAskChat();
}

QCoro::Task<void> NoteScreenModel::load(bool preserveClientSelection, bool preserveTemplateSelection)
{
    co_await loadRun(preserveClientSelection, preserveTemplateSelection, false);
}

QCoro::Task<void> NoteScreenModel::loadRun(bool preserveClientSelection, bool preserveTemplateSelection, bool keyed)
{
    const auto self = shared_from_this();
    writeLoading(true);
    const LocalChanges::Read read = m_rawNotesChanges.readLeaving();
    const AppModel::NoteRead note = co_await m_model.readNote(m_meetingId);
    if (abandoned(keyed))
        co_return;
    takeNoteRead(note.value, note.failed, read);
    // This screen's own message is cleared once the note is no longer processing.
    if (!isProcessingNote(m_note))
        writeProcessingMessage(std::nullopt);
    // A note read left unanswered skips the other reads, so the round ends after one time-out.
    const std::optional<bool> readAll = co_await readFeedbackAndTranscript(keyed, note.unanswered);
    // Nothing means the run was abandoned mid-way; loading is left as it was.
    if (!readAll)
        co_return;
    seedFromMeeting(preserveClientSelection, preserveTemplateSelection);
    writeLoading(false);
    // Any failed read counts as a failed round and schedules a retry.
    readsEnded(note.failed || !*readAll);
    // Typing while the screen loaded is held already; it is sent now that the note is read.
    if (m_rawNotesChanges.unsaved())
        scheduleRawNotesSave();
    // Typing during the load is saved now that m_loading is false.
    if (m_titleTyped)
        scheduleTitleSave();
}

QCoro::Task<std::optional<bool>> NoteScreenModel::readFeedbackAndTranscript(bool keyed, bool unanswered)
{
    // A read the backend left unanswered ends the round, so that the screen tells so after
    // one time-out rather than one per read; the retry reads them all.
    AppModel::ScreenRead<std::optional<CoachFeedback>> feedback{std::nullopt, true, true};
    if (!unanswered) {
        feedback = co_await m_model.feedback(m_meetingId);
        if (abandoned(keyed))
            co_return std::nullopt;
    }
    // A failed read leaves what the screen shows.
    if (!feedback.failed)
        write(m_feedback, std::move(feedback.value), &NoteScreenModel::feedbackChanged);
    AppModel::ScreenRead<QList<Segment>> read{{}, true, true};
    if (!feedback.unanswered) {
        read = co_await m_model.transcript(m_meetingId);
        if (abandoned(keyed))
            co_return std::nullopt;
    }
    // A failed read keeps the transcript already shown.
    QList<Segment> transcript = read.failed ? m_transcript : std::move(read.value);
    // Lines kept here and not on the backend yet are the transcript the coach has.
    if (transcript.isEmpty()) {
        // Only an empty transcript is filled from lines kept locally.
        for (const TranscriptSegmentDTO &line : m_model.keptTranscript(m_meetingId))
            transcript.append(Segment{line.id(), line.speakerLabel, line.channel, line.startMs, line.endMs, line.text});
    }
    write(m_transcript, std::move(transcript), &NoteScreenModel::transcriptChanged);
    // Nothing failed means both reads succeeded.
    co_return !feedback.failed && !read.failed;
}

void NoteScreenModel::takeNoteRead(const std::optional<Note> &note, bool failed, LocalChanges::Read leftAt)
{
    if (note) {
        adoptNote(*note, leftAt);
    } else if (!failed) { // none is stored
        // No stored note: the screen clears its note and marks the notes read, so typing is no
        // longer held.
        write(m_note, std::optional<Note>(), &NoteScreenModel::noteChanged);
        writeStoredNotesRead();
    }
}

void NoteScreenModel::adoptNote(const Note &note, LocalChanges::Read read)
{
    // Told with the note: the content follows both.
    m_storedNotesRead = true;
    write(m_note, std::optional(note), &NoteScreenModel::noteChanged);
    // Typed text the backend has not confirmed yet shows over its older copy.
    if (const std::optional<QString> held = heldRawNotes(notesKey(note.id)); held && !m_rawNotesChanges.unsaved()) {
        writeRawNotes(*held);
        return;
    }
    // A read that left at clock 3, before a save reply at 4, is not current and is ignored.
    if (!m_rawNotesChanges.adoptable(read))
        return;
    // A note without raw notes leaves the field as it is.
    if (note.rawUserNotesMarkdown)
        writeRawNotes(*note.rawUserNotesMarkdown);
}

void NoteScreenModel::seedFromMeeting(bool preserveClientSelection, bool preserveTemplateSelection)
{
    const std::optional<Meeting> record = meeting();
    // A title typed here that the backend has not confirmed yet shows over its older copy.
    const std::optional<QString> held =
        m_model.editOutbox().held(EditOutbox::Key{EditOutbox::Kind::title, m_meetingId}, EditOutbox::textField);
    if (!record) {
        // Not listed (the list could not be read, or the meeting is new): the held title.
        if (m_title.isEmpty()) {
            writeTitle(held.value_or(AppModel::newNoteTitle));
            // An empty stored title: nothing is known as stored for an unlisted meeting.
            writeLastPersistedTitle(QString());
        }
        return;
    }
    // Follows the record's title unless the coach is typing, and records it as stored.
    syncTitleFromMeeting(record->title.value_or(AppModel::newNoteTitle));
    // The held title wins over the record's older copy, except during typing.
    if (held && !(m_titleFocused && m_titleTyped))
        followTitle(*held);
    // The record's client is taken unless asked to keep a loaded selection.
    if (!(preserveClientSelection && m_clientSelectionLoaded))
        writeClient(record->clientId, true);
    // Likewise for the template: a chosen one is kept when asked.
    if (!(preserveTemplateSelection && m_templateId))
        writeTemplate(record->templateId);
}

QCoro::Task<void> NoteScreenModel::pollUntilProcessingFinished()
{
    co_await pollRun(false);
}

QCoro::Task<void> NoteScreenModel::pollRun(bool keyed)
{
    const auto self = shared_from_this();
    // Bounded by pollAttempts, each after a pollInterval pause.
    for (int attempt = 0; attempt < pollAttempts; ++attempt) {
        if (!isProcessingNote(m_note))
            co_return;
        // The pause goes through the scheduler, so a test scheduler can drive it.
        co_await SchedulerPause{*m_scheduler, this, pollInterval};
        if (abandoned(keyed))
            co_return;
        const LocalChanges::Read read = m_rawNotesChanges.readLeaving();
        const std::optional<Note> note = co_await m_model.note(m_meetingId);
        if (abandoned(keyed))
            co_return;
        // A failed poll read still uses up an attempt.
        if (!note)
            continue;
        adoptNote(*note, read);
        if (isProcessingNote(m_note))
            continue;
        writeProcessingMessage(std::nullopt);
        // The meeting list is refreshed, so a title or client set by processing is seen.
        co_await m_model.loadMeetings();
        if (abandoned(keyed))
            co_return;
        const std::optional<bool> readAll = co_await readFeedbackAndTranscript(keyed, false);
        if (!readAll)
            co_return;
        // Selections made while processing are kept.
        seedFromMeeting(true, true);
        co_return;
    }
    // The attempts ran out: the message is cleared though the note may still be processing.
    writeProcessingMessage(std::nullopt);
}

void NoteScreenModel::onRecordingChanged()
{
    emit derivedChanged();
    const bool recording = isRecording();
    // Only a change of recording state goes on.
    if (recording == m_wasRecording)
        return;
    m_wasRecording = recording;
    // A recording that ended reloads everything; the load is not awaited.
    if (!recording)
        load(false, false);
}

// --- Recording --------------------------------------------------------------------------

QCoro::Task<void> NoteScreenModel::startScheduledMeetingNow()
{
    const auto self = shared_from_this();
    if (!m_note || m_starting)
        co_return;
    const QString noteId = m_note->id;
    write(m_starting, true, &NoteScreenModel::startingChanged);
    // The notes are saved before the session starts, so it starts with them.
    co_await saveRawNotesNow();
    const bool started = co_await m_model.startExistingSession(m_meetingId, noteId);
    // Only a started session opens the live transcript and ends loading.
    if (started) {
        setShowLiveTranscript(true);
        writeLoading(false);
    }
    write(m_starting, false, &NoteScreenModel::startingChanged);
}

QCoro::Task<void> NoteScreenModel::stop()
{
    co_await upload(false);
}

QCoro::Task<void> NoteScreenModel::sendTranscriptAgain(bool replaceHeld)
{
    // Nothing is sent unless an upload failed.
    if (transcriptUnsent())
        co_await upload(true, replaceHeld);
}

void NoteScreenModel::discardTranscript()
{
    // A transcript is never discarded while a stop is sending it.
    if (transcriptUnsent() && !m_stopping)
        m_model.discardTranscript(m_meetingId);
}

QCoro::Task<void> NoteScreenModel::upload(bool again, bool replaceHeld)
{
    const auto self = shared_from_this();
    // One upload at a time: a second stop or resend returns at once.
    if (m_stopping)
        co_return;
    write(m_stopping, true, &NoteScreenModel::stoppingChanged);
    writeProcessingMessage(stopProcessingText);
    if (again) {
        // The notes are the note's own by now: its saves store them.
        co_await m_model.sendTranscriptAgain(m_meetingId, replaceHeld);
    } else {
        // The finish stores the notes itself, when the coach has changed them.
        m_rawNotesSave.cancel();
        // Unsaved notes go with the finish; otherwise a plain stop.
        if (rawNotesToSend())
            co_await m_model.finishSession(rawNotes());
        else
            co_await m_model.stopAndProcess();
    }
    setShowLiveTranscript(false);
    // The reload and poll bring in the processed note, feedback and transcript.
    co_await load(false, false);
    co_await pollUntilProcessingFinished();
    writeProcessingMessage(std::nullopt);
    write(m_stopping, false, &NoteScreenModel::stoppingChanged);
}

QCoro::Task<void> NoteScreenModel::saveToRecording()
{
    const auto self = shared_from_this();
    // Only notes with unsaved changes that may be sent.
    if (rawNotesToSend())
        co_await m_model.saveRawNotes(rawNotes());
}

// --- Saving -----------------------------------------------------------------------------

bool NoteScreenModel::shouldAutoGenerateTitle(const QString &title)
{
    // "  New Note " becomes "new note" and matches; "Weekly" does not.
    const QString key = title.trimmed().toLower();
    return key.isEmpty() || key == QLatin1String("new note") || key == QLatin1String("untitled note")
        || key == QLatin1String("untitled session") || key == QLatin1String("session");
}

void NoteScreenModel::scheduleTitleSave()
{
    // Every edit replaces what an earlier one would have sent.
    m_titleSave.cancel();
    // Nothing is sent while loading; loadRun schedules again if the title was typed.
    if (m_loading)
        return;
    const QString trimmed = m_title.trimmed();
    // A blank field or the stored title has nothing to send.
    if (trimmed.isEmpty() || trimmed == m_lastPersistedTitle)
        return;
    // The text is captured now; a later edit cancels this save and schedules its own.
    m_titleSave = m_scheduler->schedule(this, saveDebounce, [this, held = m_title] { saveTitle(held); });
}

QCoro::Task<void> NoteScreenModel::saveTitle(QString text)
{
    const auto self = shared_from_this();
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed == m_lastPersistedTitle)
        co_return;
    // Only a title the coach typed: a placeholder would rename the meeting.
    if (!m_model.editOutbox().held(titleKey(), EditOutbox::textField))
        co_return;
    // Its reply reaches the screen as the outbox's stored(), as a retry's does.
    co_await m_model.setMeetingTitle(m_meetingId, trimmed);
}

void NoteScreenModel::onReplaced(const EditOutbox::Key &key, const EditOutbox::Fields &fields)
{
    // The coach chose the other version over what this screen typed: nothing of it is sent.
    const QString text = fields.value(EditOutbox::textField);
    if (key.kind == EditOutbox::Kind::notes && key.id == notesNoteId()) {
        m_rawNotesSave.cancel();
        m_rawNotesChanges.settled();
        writeRawNotes(text);
        emit derivedChanged();
    } else if (key.kind == EditOutbox::Kind::title && key.id == m_meetingId) {
        m_titleSave.cancel();
        m_titleTyped = false;
        writeLastPersistedTitle(text);
        writeTitle(text);
    }
}

void NoteScreenModel::onTitleStored(const QString &title)
{
    // The stored title is recorded trimmed, as the backend holds it.
    writeLastPersistedTitle(title.trimmed());
    // Not while the coach types into the field: a space typed before a pause is the start
    // of the next word.
    if (!m_titleFocused)
        showStoredTitle();
}

// Called on blur and when a save is stored while the field is not focused.
void NoteScreenModel::showStoredTitle()
{
    // Only a field that still holds the stored title loses its surrounding white space;
    // typing that came in meanwhile stays.
    if (!m_lastPersistedTitle.isEmpty() && m_title.trimmed() == m_lastPersistedTitle)
        followTitle(m_lastPersistedTitle);
}

QCoro::Task<void> NoteScreenModel::saveTitleNow()
{
    const auto self = shared_from_this();
    // The debounced save is cancelled, so the title is not sent twice.
    m_titleSave.cancel();
    co_await saveTitle(m_title);
}

void NoteScreenModel::scheduleRawNotesSave()
{
    // Before the stored notes are read, typing is held, not sent over them.
    if (m_loading || !m_storedNotesRead || !rawNotesEditable())
        return;
    m_rawNotesSave.cancel();
    // The note id is taken at scheduling time; the text is read only when the save runs.
    std::optional<QString> noteId = m_note ? std::optional(m_note->id) : std::nullopt;
    // The text as it is when the save goes: read once, not on every keystroke.
    m_rawNotesSave = m_scheduler->schedule(this, saveDebounce, [this, noteId] {
        // The handle is cleared first, so isPending reads false during the send.
        m_rawNotesSave = {};
        sendRawNotes(noteId, rawNotes());
    });
}

QCoro::Task<void> NoteScreenModel::sendRawNotes(std::optional<QString> noteId, QString text)
{
    const auto self = shared_from_this();
    // Remembered so saveRawNotesNow skips a second send of the same text.
    m_rawNotesOnTheirWay = text;
    // Its reply reaches the screen as the outbox's stored().
    if (noteId)
        co_await m_model.saveRawNotes(m_meetingId, *noteId, text);
    else // none stored: the recording knows which note is this meeting's
        co_await m_model.saveRawNotes(text);
    // Cleared only if no newer send has replaced it.
    if (m_rawNotesOnTheirWay == text)
        m_rawNotesOnTheirWay.reset();
}

std::optional<QString> NoteScreenModel::heldRawNotes(const EditOutbox::Key &key) const
{
    return m_model.editOutbox().held(key, EditOutbox::textField);
}

void NoteScreenModel::onNotesStored(const QString &noteId, const QString &text)
{
    // Stores of other notes, including other meetings', are ignored.
    if (noteId != notesNoteId())
        return;
    // Text typed after the send keeps the notes unsaved: "ab" sent while "abc" shows.
    m_rawNotesChanges.stored(rawNotes() == text);
    // Notes no longer pending leave the content to the note.
    emit noteChanged();
    emit derivedChanged();
}

bool NoteScreenModel::rawNotesToSend() const
{
    // Unsaved, with stored notes read, and editable.
    return m_rawNotesChanges.unsaved() && m_storedNotesRead && rawNotesEditable();
}

QCoro::Task<void> NoteScreenModel::saveRawNotesNow()
{
    const auto self = shared_from_this();
    // The debounced save is dropped; this save replaces it.
    m_rawNotesSave.cancel();
    // The same text on its way already is stored by that save, or held and sent again.
    if (!rawNotesToSend() || m_rawNotesOnTheirWay == rawNotes())
        co_return;
    // A known note is saved by id; during a recording without a note, the recording's note;
    // otherwise nothing is sent.
    if (m_note)
        co_await sendRawNotes(m_note->id, rawNotes());
    else if (isRecording())
        co_await sendRawNotes(std::nullopt, rawNotes());
}

void NoteScreenModel::syncTitleFromMeeting(const QString &meetingTitle)
{
    const QString current = m_title.trimmed();
    const bool typing = m_titleFocused && m_titleTyped;
    // A field that still shows the stored title, a default one or nothing follows the record;
    // typed text stays.
    if (!typing && (current.isEmpty() || current == m_lastPersistedTitle.trimmed() || shouldAutoGenerateTitle(current)))
        followTitle(meetingTitle);
    // Recorded as stored in every case, typed or not.
    writeLastPersistedTitle(meetingTitle);
}

std::optional<QString> NoteScreenModel::suggestedTitle(const std::optional<QString> &clientId) const
{
    if (!clientId)
        return std::nullopt;
    for (const Client &client : m_model.clients()) {
        if (client.id != *clientId)
            continue;
        const std::optional<Meeting> record = meeting();
        const std::optional<QString> date =
            record ? (record->startsAt ? record->startsAt : record->createdAt) : std::nullopt;
        // The client's name, " - ", then the short start date, or creation date without a start.
        return client.name + QStringLiteral(" - ") + DateText::shortDate(date);
    }
    return std::nullopt;
}

QCoro::Task<void> NoteScreenModel::regenerate(std::optional<QString> templateId, bool force)
{
    const auto self = shared_from_this();
    // Nothing is regenerated before a note exists.
    if (!m_note)
        co_return;
    if (templateId)
        writeTemplate(templateId);
    writeProcessingMessage(templateProcessingText);
    writeLoading(true);
    // The note returned is shown at once; the reload then brings the rest.
    std::optional<Note> note = co_await m_model.reEnhance(m_note->id, templateId, force);
    if (note)
        write(m_note, std::move(note), &NoteScreenModel::noteChanged);
    co_await load(true, true);
    if (isProcessingNote(m_note))
        co_await pollUntilProcessingFinished();
    // Cleared whether processing ended or polling gave up.
    writeProcessingMessage(std::nullopt);
}

// --- Ask chat and follow-up --------------------------------------------------------------

QCoro::Task<void> NoteScreenModel::askSuggestedQuestion()
{
    const auto self = shared_from_this();
    // The suggested question is placed in the ask field, then asked like a typed one.
    m_ask->setText(suggestedQuestion);
    co_await m_ask->askCurrentQuestion();
}

QCoro::Task<void> NoteScreenModel::draftFollowUpEmail()
{
    const auto self = shared_from_this();
    // A second press while drafting does nothing.
    if (m_draftingEmail)
        co_return;
    write(m_draftingEmail, true, &NoteScreenModel::draftingEmailChanged);
    const std::optional<Artifact> artifact = co_await m_model.generateFollowUp(m_meetingId);
    if (artifact && artifact->contentMarkdown) {
        const QString body = artifact->contentMarkdown->trimmed();
        // A blank body opens no compose window.
        if (!body.isEmpty())
            co_await openEmailDraft(body);
    }
    // The flag is cleared whether or not a draft was opened.
    write(m_draftingEmail, false, &NoteScreenModel::draftingEmailChanged);
}

QCoro::Task<void> NoteScreenModel::openEmailDraft(QString body)
{
    const auto self = shared_from_this();
    MailComposer::Draft draft;
    // A client without an email, or a blank one, gives a draft without recipient.
    if (const std::optional<Client> client = selectedClient(); client && !isBlank(client->email))
        draft.recipient = client->email->trimmed();
    draft.subject = followUpSubject();
    draft.body = std::move(body);
    const MailComposer::Result result = co_await m_composer->compose(std::move(draft));
    switch (result) {
    case MailComposer::Result::opened:
        break;
    case MailComposer::Result::unavailable:
        // The shared error message tells the coach no compose window opened.
        m_model.setErrorMessage(noMailComposerText);
        break;
    case MailComposer::Result::failed:
        m_model.setErrorMessage(mailComposeFailedText);
        break;
    }
}

// --- Leaving ------------------------------------------------------------------------------

void NoteScreenModel::leave()
{
    // Runs once; later calls return at once.
    if (m_left)
        return;
    m_left = true;
    // The editor goes with the view: an edit not read yet is read now, and the outbox
    // holds its text, not a way to read it.
    rawNotes();
    // Unsaved notes are held as plain text, since the editor goes with the view.
    if (m_rawNotesChanges.unsaved() && rawNotesEditable())
        holdRawNotes(true);
    // The model connections are cut; the outbox ones stay, so later stores still reach this
    // screen.
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_titleSave.cancel();
    m_rawNotesSave.cancel();
    // Waiting read retries are cancelled.
    m_reads.cancel();
    // Signed out, there is no token to save with: a sign-out has sent the notes first.
    if (!m_model.isAuthenticated())
        return;
    // Both saves run on their own, each holding the screen alive until it ends.
    saveTitleNow();
    saveRawNotesNow();
    // Typing no note was known for yet goes once a read names the note, after the screen too.
    if (!notesNoteId() && m_rawNotesChanges.unsaved() && rawNotesEditable())
        m_model.saveRawNotes(m_meetingId, std::nullopt, rawNotes());
}

// --- Writers ------------------------------------------------------------------------------

void NoteScreenModel::writeLastPersistedTitle(const QString &title)
{
    // Through write, so an equal title emits nothing.
    write(m_lastPersistedTitle, title, &NoteScreenModel::lastPersistedTitleChanged);
}

void NoteScreenModel::writeProcessingMessage(std::optional<QString> message)
{
    write(m_processingMessage, std::move(message), &NoteScreenModel::processingMessageChanged);
}

void NoteScreenModel::writeClient(std::optional<QString> clientId, bool loaded)
{
    // Both the id and the loaded flag are compared, so taking the same id as newly loaded still
    // emits.
    if (m_clientId == clientId && m_clientSelectionLoaded == loaded)
        return;
    m_clientId = std::move(clientId);
    // Marks the selection as loaded, so a later seed that preserves it keeps it even when it is
    // none.
    m_clientSelectionLoaded = loaded;
    emit clientIdChanged();
    emit derivedChanged();
}

void NoteScreenModel::writeTemplate(std::optional<QString> templateId)
{
    write(m_templateId, std::move(templateId), &NoteScreenModel::templateIdChanged);
}

} // namespace cobblewick
