#pragma once

#include "app/EditOutbox.h"
#include "meeting/AskChatController.h"
#include "meeting/LocalChanges.h"
#include "meeting/MailComposer.h"
#include "meeting/NotePanel.h"
#include "meeting/ReadRetry.h"
#include "model/Client.h"
#include "model/CoachFeedback.h"
#include "model/Meeting.h"
#include "model/Note.h"
#include "model/Segment.h"
#include "platform/Scheduler.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace cobblewick {

class AppModel;

// The state and behaviour of one meeting's note screen, without widgets: loading (retried
// while the backend cannot be reached) and the processing poll, the title, client, template
// and raw-notes saves, the recording controls, the ask chat and the follow-up e-mail. Held by
// shared_ptr; the coroutines it starts hold that pointer, so saves, stop(), questions and the
// follow-up run to their end after the view has gone. The view calls initialLoad() when it
// comes on display and leave() when it goes away. Main thread.
class NoteScreenModel final : public QObject, public std::enable_shared_from_this<NoteScreenModel> {
    Q_OBJECT
    Q_PROPERTY(QString meetingId READ meetingId CONSTANT)
    Q_PROPERTY(std::optional<cobblewick::Note> note READ note NOTIFY noteChanged)
    Q_PROPERTY(QList<cobblewick::Segment> transcript READ transcript NOTIFY transcriptChanged)
    Q_PROPERTY(std::optional<cobblewick::CoachFeedback> feedback READ feedback NOTIFY feedbackChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString rawNotes READ rawNotes WRITE setRawNotes NOTIFY rawNotesChanged)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(std::optional<QString> clientId READ clientId NOTIFY clientIdChanged)
    Q_PROPERTY(std::optional<QString> templateId READ templateId NOTIFY templateIdChanged)
    Q_PROPERTY(bool showLiveTranscript READ showLiveTranscript WRITE setShowLiveTranscript NOTIFY showLiveTranscriptChanged)
    Q_PROPERTY(std::optional<cobblewick::NotePanel> presentedPanel READ presentedPanel WRITE setPresentedPanel NOTIFY presentedPanelChanged)
    Q_PROPERTY(bool draftingEmail READ draftingEmail NOTIFY draftingEmailChanged)
    Q_PROPERTY(std::optional<QString> processingMessage READ processingMessage NOTIFY processingMessageChanged)
    Q_PROPERTY(QString lastPersistedTitle READ lastPersistedTitle NOTIFY lastPersistedTitleChanged)
    Q_PROPERTY(bool clientSelectionLoaded READ clientSelectionLoaded NOTIFY clientIdChanged)
    Q_PROPERTY(bool stopping READ stopping NOTIFY stoppingChanged)
    Q_PROPERTY(bool starting READ starting NOTIFY startingChanged)

public:
    static constexpr std::chrono::milliseconds saveDebounce{700};
    static constexpr std::chrono::seconds pollInterval{2};
    static constexpr int pollAttempts = 45;

    static const QString defaultProcessingText;
    static const QString stopProcessingText;
    static const QString templateProcessingText;
    static const QString suggestedQuestion;
    static const QString noMailComposerText;
    static const QString mailComposeFailedText;

    // Which part of the document shows the session.
    enum class Content {
        editor,        // the raw-notes editor
        enhancedNotes, // contentText() as Markdown
        summary,       // contentText() as Markdown
        rawNotesText,  // contentText() as read-only plain text
    };

    enum class ToolbarAction { save, toggleTranscript, stopAndProcess, showTranscript, showFeedback };
    struct ToolbarItem {
        ToolbarAction action;
        QString text;
        QString symbol;
        bool enabled = true;
        bool destructive = false;
        friend bool operator==(const ToolbarItem &, const ToolbarItem &) = default;
    };

    enum class SendMode { send, draftingEmail, listTodos, writeFollowUp };
    struct SendButton {
        SendMode mode;
        QString title; // empty: the icon alone
        QString symbol;
        QString help;
        bool enabled = true;
        friend bool operator==(const SendButton &, const SendButton &) = default;
    };

    // The model and the composer must outlive the screen's work.
    static std::shared_ptr<NoteScreenModel> create(AppModel &model, QString meetingId,
                                                   std::shared_ptr<MailComposer> composer,
                                                   std::shared_ptr<Scheduler> scheduler = Scheduler::system());
    ~NoteScreenModel() override;

    // --- State ---
    const QString &meetingId() const { return m_meetingId; }
    const std::optional<Note> &note() const { return m_note; }
    const QList<Segment> &transcript() const { return m_transcript; }
    const std::optional<CoachFeedback> &feedback() const { return m_feedback; }
    bool loading() const { return m_loading; }
    // The field's raw notes; an edit not yet read is read from the editor first.
    const QString &rawNotes() const;
    // Nothing, or white space only.
    bool rawNotesBlank() const;
    const QString &title() const { return m_title; }
    const std::optional<QString> &clientId() const { return m_clientId; }
    const std::optional<QString> &templateId() const { return m_templateId; }
    bool showLiveTranscript() const { return m_showLiveTranscript; }
    const std::optional<NotePanel> &presentedPanel() const { return m_presentedPanel; }
    bool draftingEmail() const { return m_draftingEmail; }
    const std::optional<QString> &processingMessage() const { return m_processingMessage; }
    const QString &lastPersistedTitle() const { return m_lastPersistedTitle; }
    bool clientSelectionLoaded() const { return m_clientSelectionLoaded; }
    // stop(), sendTranscriptAgain() or startScheduledMeetingNow() runs; their controls stay
    // disabled meanwhile.
    bool stopping() const { return m_stopping; }
    bool starting() const { return m_starting; }
    // The ask field, the exchange, its session, the overlay flag and asking.
    AskChatController &askChat() const { return *m_ask; }

    // --- Derived (derivedChanged() tells when any may have changed) ---
    // This meeting records. Once the upload of its transcript has failed it no longer does:
    // the screen offers sending the transcript again instead.
    bool isRecording() const;
    // This meeting's recording captures: it has not been stopped yet.
    bool isCapturing() const;
    // This meeting's stopped recording has a transcript that is unsent after a failed upload.
    bool transcriptUnsent() const;
    // While the transcript is unsent and no send runs: the last failure's text (may be empty).
    std::optional<QString> unsentTranscriptFailure() const;
    std::optional<Meeting> meeting() const;
    bool isProcessing() const;
    bool isScheduledMeeting() const;
    std::optional<QString> visibleProcessingMessage() const;
    Content content() const;
    // The Markdown or plain text of the content; empty for the editor.
    QString contentText() const;
    // The editor takes typing from the start, whatever the reads do, until a read finds no
    // note to store it in while nothing records. Typing is sent as the whole note, so only
    // once the stored notes have been read.
    bool rawNotesEditable() const;
    // The screen's last reads failed (a missing item is no failure): they are tried again
    // on a backoff, and the screen says so.
    bool unreachable() const { return m_reads.failing(); }
    // Title of the date chip, its date isolated; of the template chip ("Template" when none is known).
    QString dateText() const;
    QString templateChipTitle() const;
    // The template marked in the menu: the chosen one, else the meeting's.
    std::optional<QString> selectedTemplateId() const;
    // This meeting records, and neither side of it is being captured.
    bool capturesNothing() const;
    // While this meeting records, what is not being captured and why; none when both sides are.
    std::optional<QString> captureNotice() const;
    QString recordingStatusText() const;
    // The pill: symbol and help of its status button, and its stop button.
    QString pillSymbol() const;
    QString pillHelp() const;
    bool stopEnabled() const;
    QList<ToolbarItem> toolbarItems() const;
    std::optional<QString> effectiveClientId() const;
    std::optional<Client> selectedClient() const;
    bool hasAskDraft() const { return m_ask->hasDraft(); }
    SendButton sendButton() const;
    QString followUpSubject() const;
    // Notes, live lines and interim caption as sent with a question; none when all are empty.
    std::optional<QString> currentAskContext() const;

    // --- Edits by the view ---
    // The title field's text; every edit cancels a waiting title save and may schedule one.
    void setTitle(const QString &title);
    void titleSubmitted();
    void titleFocusChanged(bool focused);
    // The editor's text; every edit schedules a raw-notes save where one can be stored.
    void setRawNotes(const QString &text);
    // The editor's text changed, and `read` gives it. A long note costs as much to read as
    // it is long, so it is read only when something needs it (a save, a question, a stop,
    // a leave, a value from elsewhere) and a keystroke's work stays that of the change. The
    // editor shows the edit already: nothing is emitted. As setRawNotes(), it schedules a
    // save; `read` is called before leave() returns, never after.
    void rawNotesEdited(std::function<QString()> read);
    void setShowLiveTranscript(bool show);
    void setPresentedPanel(std::optional<NotePanel> panel);
    void setClient(std::optional<QString> clientId);
    void setTemplate(QString templateId);
    void triggerToolbar(ToolbarAction action);
    // The send button: asks, asks the recording question or drafts the follow-up.
    void pressSendButton();
    // The ask field's Return.
    void submitAsk();

    // --- Operations ---
    // The first load, tied to the screen: it stops at its next resumption after leave().
    QCoro::Task<void> initialLoad();
    QCoro::Task<void> load(bool preserveClientSelection, bool preserveTemplateSelection);
    void seedFromMeeting(bool preserveClientSelection, bool preserveTemplateSelection);
    QCoro::Task<void> pollUntilProcessingFinished();
    QCoro::Task<void> startScheduledMeetingNow();
    QCoro::Task<void> stop();
    // Sends the unsent transcript once more, then reloads and follows its processing as
    // stop() does.
    // replaceHeld: over another transcript the backend holds, as the coach chose.
    QCoro::Task<void> sendTranscriptAgain(bool replaceHeld = false);
    // Drops the unsent transcript for good; the view asks the coach first.
    void discardTranscript();
    // The toolbar's "Save": the notes onto the active recording's note.
    QCoro::Task<void> saveToRecording();
    QCoro::Task<void> saveTitle(QString text);
    QCoro::Task<void> saveTitleNow();
    QCoro::Task<void> saveRawNotesNow();
    void syncTitleFromMeeting(const QString &meetingTitle);
    std::optional<QString> suggestedTitle(const std::optional<QString> &clientId) const;
    static bool shouldAutoGenerateTitle(const QString &title);
    QCoro::Task<void> regenerate(std::optional<QString> templateId, bool force);
    QCoro::Task<void> askSuggestedQuestion();
    QCoro::Task<void> draftFollowUpEmail();
    QCoro::Task<void> openEmailDraft(QString body);
    // The view is going away: the keyed load stops, waiting saves are replaced by
    // immediate ones that run on; nothing of this screen reacts to the model any more.
    void leave();

signals:
    void noteChanged();
    void transcriptChanged();
    void feedbackChanged();
    void loadingChanged();
    void rawNotesChanged();
    void titleChanged();
    void clientIdChanged();
    void templateIdChanged();
    void showLiveTranscriptChanged();
    void presentedPanelChanged();
    void draftingEmailChanged();
    void processingMessageChanged();
    void lastPersistedTitleChanged();
    void stoppingChanged();
    void startingChanged();
    // Any derived value may have changed (own state or the application model's).
    void derivedChanged();

private:
    NoteScreenModel(AppModel &model, QString meetingId, std::shared_ptr<MailComposer> composer,
                    std::shared_ptr<Scheduler> scheduler);

    // This screen's own processing message where it shows.
    std::optional<QString> countingProcessingMessage() const;
    // Keyed work stops once the screen has been left.
    bool abandoned(bool keyed) const { return keyed && m_left; }
    QCoro::Task<void> loadRun(bool preserveClientSelection, bool preserveTemplateSelection, bool keyed);
    QCoro::Task<void> pollRun(bool keyed);
    // Reads feedback, then transcript, into the screen: whether both were read; none when
    // left meanwhile. Neither is read after a read the backend left unanswered.
    QCoro::Task<std::optional<bool>> readFeedbackAndTranscript(bool keyed, bool unanswered);
    // The recording screen's quiet read of its note.
    QCoro::Task<void> readNoteWhileRecording();
    // A note read's answer (a note, or none; failed), the read taken as it left.
    void takeNoteRead(const std::optional<Note> &note, bool failed, LocalChanges::Read leftAt);
    // The screen's reads ended, failed or not: a failure is retried on the backoff.
    void readsEnded(bool failed);
    // The reads of the screen once more, after a failure.
    QCoro::Task<void> retryReads();
    // A note read from the backend; its raw notes replace the field's only when the read
    // is newer than the coach's last change (see LocalChanges), and text the backend has
    // not confirmed yet replaces them.
    void adoptNote(const Note &note, LocalChanges::Read read);
    // The note the raw notes are saved to: the read one, else the recording's, else the one
    // typing for this meeting is held for.
    std::optional<QString> notesNoteId() const;
    // The coach changed the notes since the last save or read, or the backend has not
    // confirmed the text held for the note.
    bool rawNotesPending() const;
    // Only what the coach changed since the last save or read is sent, and only where the
    // stored notes have been read.
    bool rawNotesToSend() const;
    void onNotesStored(const QString &noteId, const QString &text);
    void onTitleStored(const QString &title);
    // The field shows the stored title without the white space around it.
    void showStoredTitle();
    void onReplaced(const EditOutbox::Key &key, const EditOutbox::Fields &fields);
    void onEdited(const EditOutbox::Key &key);
    // A title from elsewhere (stored, listed, typed in another window) into the field.
    void followTitle(const QString &title);
    // Every change of the title or the notes is held by the outbox at once; the notes as a
    // way to read them, unless readNow.
    void holdTitle();
    void holdRawNotes(bool readNow);
    EditOutbox::Key titleKey() const;
    static EditOutbox::Key notesKey(const QString &noteId);
    // What the notes typed here are held under: their note, else the meeting until a read
    // names its note.
    EditOutbox::Key rawNotesKey() const;
    // Typed, and not confirmed by the backend yet.
    std::optional<QString> heldRawNotes(const EditOutbox::Key &key) const;
    void scheduleTitleSave();
    void scheduleRawNotesSave();
    QCoro::Task<void> sendRawNotes(std::optional<QString> noteId, QString text);
    QCoro::Task<void> sendClientChoice(std::optional<QString> clientId, std::optional<QString> suggested,
                                       QString previousPersisted, quint64 choice);
    void onRecordingChanged();
    // stop() or sendTranscriptAgain(): the upload, then the reload and the processing poll.
    QCoro::Task<void> upload(bool again, bool replaceHeld = false);

    template<class T>
    void write(T &field, T value, void (NoteScreenModel::*changed)());
    void writeTitle(const QString &title) { write(m_title, title, &NoteScreenModel::titleChanged); }
    void writeRawNotes(const QString &text)
    {
        rawNotes(); // an unread edit is compared as what it is
        write(m_rawNotes, text, &NoteScreenModel::rawNotesChanged);
    }
    void writeLastPersistedTitle(const QString &title);
    void writeProcessingMessage(std::optional<QString> message);
    void writeLoading(bool loading) { write(m_loading, loading, &NoteScreenModel::loadingChanged); }
    void writeStoredNotesRead()
    {
        if (!std::exchange(m_storedNotesRead, true)) {
            emit noteChanged();
            emit derivedChanged();
        }
    }
    void writeClient(std::optional<QString> clientId, bool loaded);
    void writeTemplate(std::optional<QString> templateId);

    AppModel &m_model;
    const QString m_meetingId;
    const std::shared_ptr<MailComposer> m_composer;
    const std::shared_ptr<Scheduler> m_scheduler;
    const std::shared_ptr<AskChatController> m_ask;
    QList<QMetaObject::Connection> m_connections;

    std::optional<Note> m_note;
    QList<Segment> m_transcript;
    std::optional<CoachFeedback> m_feedback;
    bool m_loading = true;
    mutable QString m_rawNotes;
    // Set by an edit that has not been read yet.
    mutable std::function<QString()> m_readRawNotes;
    QString m_title;
    std::optional<QString> m_clientId;
    std::optional<QString> m_templateId;
    bool m_showLiveTranscript = false;
    std::optional<NotePanel> m_presentedPanel;
    bool m_draftingEmail = false;
    std::optional<QString> m_processingMessage;
    QString m_lastPersistedTitle;
    bool m_clientSelectionLoaded = false;
    ScheduledCall m_titleSave;
    ScheduledCall m_rawNotesSave;
    bool m_stopping = false;
    bool m_starting = false;

    // The text of the last save still waiting for its reply.
    std::optional<QString> m_rawNotesOnTheirWay;
    // A read of the stored note has answered (with a note, or none stored): before it, no
    // typing may replace the stored notes.
    bool m_storedNotesRead = false;
    // The coach's typing against the note reads: which read may replace the field.
    LocalChanges m_rawNotesChanges;
    // Reads that failed, and their retry.
    ReadRetry m_reads{m_scheduler};
    // The title field has focus and the coach has typed into it since it gained focus: a
    // seed does not replace what is being typed.
    bool m_titleFocused = false;
    bool m_titleTyped = false;
    // Counts client choices, so that an older choice's answer does not reseed a newer one.
    quint64 m_clientChoice = 0;
    bool m_wasRecording = false;
    bool m_left = false;
    // This screen hands an edit to the outbox: its edited() is not another screen's.
    bool m_editing = false;
};

} // namespace cobblewick
