/*
 * Builds and keeps current the screen of one meeting from its NoteScreenModel. The constructor
 * builds a stacked content layer, a scrolling page holding the title, metadata chips, banners and
 * a three-page notes stack, plus a bottom bar placed by hand. It then creates one toolbar action
 * per kind and connects each model signal to the present method for the part that signal affects.
 * Finally it presents everything once and starts the screen's initial load. The transcript
 * overlay, the ask overlay and the sheet dialog are created and deleted on demand, and placeLayers
 * positions the overlays over the page. Work that can arrive in bursts (ask messages, caret
 * reveals) is coalesced by a pending flag and a queued call.
 */
#include "NoteView.h"

#include "app/AppModel.h"
#include "components/AskChatPanel.h"
#include "components/MarkdownView.h"
#include "components/OverlayShadow.h"
#include "components/OverlayTransition.h"
#include "components/PageWidth.h"
#include "meeting/AskBar.h"
#include "meeting/CaptureNotice.h"
#include "meeting/CaptureNoticeBanner.h"
#include "meeting/CoachFeedbackPanel.h"
#include "meeting/CompletedTranscriptPanel.h"
#include "meeting/LiveTranscriptPanel.h"
#include "meeting/MetadataChip.h"
#include "meeting/NoteTitleField.h"
#include "meeting/PlainNoteTextEditor.h"
#include "meeting/ProcessingBanner.h"
#include "meeting/RecordingPill.h"
#include "meeting/ScheduledMeetingBanner.h"
#include "meeting/SpacedTextView.h"
#include "meeting/UnreachableBanner.h"
#include "meeting/UnsentTranscriptBanner.h"
#include "style/AppIcons.h"
#include "style/AppStyle.h"
#include "style/FlowLayout.h"
#include "style/PlainText.h"
#include "style/ToneLabel.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace cobblewick {

namespace {

// The page layout gives the column stretch 1 and a trailing stretch 0, so the column grows up to
// this width and any extra page width is left empty beside it.
constexpr int columnMaxWidth = 980;
// Keeps the editor this tall even when empty or short, so a blank note still offers a writing
// area.
constexpr int editorMinHeight = 360;
// Applied to the client and template chips only; the date chip is not capped.
constexpr int chipMaximumWidth = 280;

// The tint depends on the palette, so icons made here go stale on a palette change; changeEvent
// clears the cached "symbol" property so presentToolbar tints them again.
QIcon symbolIcon(const QString &symbol, const QPalette &palette)
{
    return QIcon(AppIcons::tinted(symbol, 16, AppStyle::primary(palette)));
}

} // namespace

// Order matters: buildDocument adds the scroll area to m_layers, buildBottomBar reaches m_screen's
// ask controller, and the actions must exist in m_actions before present() runs presentToolbar,
// which looks each item up there.
NoteView::NoteView(AppModel &model, QString meetingId, std::shared_ptr<MailComposer> composer,
                   std::shared_ptr<Scheduler> scheduler, QWidget *parent)
    : DetailScreen(parent)
    , m_model(model)
    , m_screen(NoteScreenModel::create(model, std::move(meetingId), std::move(composer), std::move(scheduler)))
{
    setObjectName(QStringLiteral("noteView"));

    m_layers = new QStackedWidget(this);
    m_layers->setObjectName(QStringLiteral("noteContentLayer"));
    buildDocument();
    buildBottomBar();

    // The toolbar's actions, one per kind; the screen decides which show.
    using Action = NoteScreenModel::ToolbarAction;
    // presentToolbar looks up every ToolbarItem by its action kind, so each kind the screen can
    // return needs an entry in this list.
    const QList<std::pair<Action, const char *>> kinds = {{Action::save, "noteSaveAction"},
                                                          {Action::toggleTranscript, "noteToggleTranscriptAction"},
                                                          {Action::stopAndProcess, "noteStopAction"},
                                                          {Action::showTranscript, "noteTranscriptAction"},
                                                          {Action::showFeedback, "noteFeedbackAction"}};
    for (const auto &[kind, name] : kinds) {
        auto *action = new QAction(this);
        action->setObjectName(QLatin1String(name));
        // kind is copied into the lambda, so each action triggers its own kind however many share
        // the loop.
        connect(action, &QAction::triggered, this, [this, kind = kind] { m_screen->triggerToolbar(kind); });
        // Keyed by int(kind); presentToolbar converts the item's action the same way to find it.
        m_actions.insert(int(kind), action);
    }

    // Each part of the screen follows the changes it shows, so that a keystroke in the ask
    // field or a step of an answer's reveal never reaches the notes or the title.
    NoteScreenModel *screen = m_screen.get();
    AskChatController &ask = screen->askChat();
    connect(screen, &NoteScreenModel::titleChanged, this, &NoteView::presentTitle);
    for (auto signal :
         {&NoteScreenModel::noteChanged, &NoteScreenModel::loadingChanged, &NoteScreenModel::rawNotesChanged})
        connect(screen, signal, this, &NoteView::presentContent);
    // What the content derives from the application model: recording, and the meeting's status.
    for (auto signal : {&AppModel::activeSessionChanged, &AppModel::uploadFailureChanged, &AppModel::meetingsChanged})
        connect(&m_model, signal, this, &NoteView::presentContent);
    // Small values, each written only when it differs.
    for (auto part : {&NoteView::presentHeader, &NoteView::presentUnsentTranscript, &NoteView::presentBottomBar,
                      &NoteView::presentToolbar, &NoteView::presentTranscriptOverlay})
        connect(screen, &NoteScreenModel::derivedChanged, this, part);
    // The keeper's failure is one of the detail lines presentUnsentTranscript shows, so it is
    // refreshed when that failure changes too.
    connect(&m_model, &AppModel::transcriptKeepFailureChanged, this, &NoteView::presentUnsentTranscript);
    connect(screen, &NoteScreenModel::transcriptChanged, this, &NoteView::presentTranscript);
    connect(screen, &NoteScreenModel::feedbackChanged, this, &NoteView::presentFeedback);
    connect(screen, &NoteScreenModel::presentedPanelChanged, this, &NoteView::presentSheet);
    for (auto signal : {&AskChatController::showChatChanged, &AskChatController::askingChanged})
        connect(&ask, signal, this, &NoteView::presentAskOverlay);
    // An answer's reveal changes the messages every 12 ms: the panel takes them after the
    // step, so the step's own pause starts at once and the panel's work runs inside it.
    connect(&ask, &AskChatController::messagesChanged, this, [this] {
        // std::exchange returns the old flag, so only the first change in a burst queues a
        // refresh; presentAskOverlay clears the flag and reads the latest messages, e.g. three
        // changes before the event loop runs give one refresh.
        if (!std::exchange(m_askMessagesPending, true))
            QMetaObject::invokeMethod(this, &NoteView::presentAskOverlay, Qt::QueuedConnection);
    });

    // Widgets take the screen's current state before loading starts; what initialLoad changes then
    // arrives through the signals connected above.
    present();
    m_screen->initialLoad();
}

// Sources are disconnected before leave() so nothing it emits calls a present method while the
// view is being destroyed.
NoteView::~NoteView()
{
    // Nothing the leave step changes is shown any more.
    m_screen->disconnect(this);
    m_screen->askChat().disconnect(this);
    m_model.disconnect(this);
    // Guarded by m_left, so if the window already ran leave() this does nothing.
    leave();
    // The sheet is parented to window(), not to this view, so it is not deleted with the view; its
    // connections are cut first so its finished handler cannot run during deletion.
    if (m_sheet) {
        m_sheet->disconnect(this);
        delete m_sheet;
    }
}

void NoteView::leave()
{
    // The first call sets m_left and goes on; every later call sees true and returns.
    if (std::exchange(m_left, true))
        return;
    m_screen->leave();
}

// The list presentToolbar last built; toolbarActionsChanged is emitted whenever it differs.
QList<QAction *> NoteView::toolbarActions() const { return m_shownActions; }

// The page is created without a parent; setWidget on the scroll area takes it, and the scroll area
// becomes the only page of m_layers.
void NoteView::buildDocument()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("noteDocument"));
    auto *column = new QWidget(page);
    column->setObjectName(QStringLiteral("noteColumn"));
    column->setMaximumWidth(columnMaxWidth);
    auto *stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(28);

    // Header: the title and the chip row.
    auto *header = new QVBoxLayout;
    header->setSpacing(20);
    m_title = new NoteTitleField(column);
    header->addWidget(m_title);
    // Short of room, the template and then the client go onto a line of their own rather
    // than shrink to a symbol and "…".
    auto *chips = new FlowLayout(10, 10);
    m_dateChip = new MetadataChip(QStringLiteral("calendar"), QString(), false, column);
    m_dateChip->setObjectName(QStringLiteral("dateChip"));
    m_clientChip = new MetadataChip(QStringLiteral("person.2"), QString(), true, column);
    m_clientChip->setObjectName(QStringLiteral("clientChip"));
    m_templateChip = new MetadataChip(QStringLiteral("folder"), QString(), true, column);
    m_templateChip->setObjectName(QStringLiteral("templateChip"));
    // A long name is cut at a chip's most rather than crowd out its neighbours.
    for (MetadataChip *chip : {m_clientChip, m_templateChip})
        chip->setMaximumWidth(chipMaximumWidth);
    // Each menu is a child of its chip and is cleared and refilled on aboutToShow, so it lists the
    // model's clients or templates as they are when it opens.
    m_clientMenu = new QMenu(m_clientChip);
    m_clientMenu->setObjectName(QStringLiteral("clientMenu"));
    m_templateMenu = new QMenu(m_templateChip);
    m_templateMenu->setObjectName(QStringLiteral("templateMenu"));
    connect(m_clientMenu, &QMenu::aboutToShow, this, &NoteView::fillClientMenu);
    connect(m_templateMenu, &QMenu::aboutToShow, this, &NoteView::fillTemplateMenu);
    // The menu opens at the chip's left edge, 4 px below its bottom, in global coordinates.
    connect(m_clientChip, &QAbstractButton::clicked, this,
            [this] { m_clientMenu->popup(m_clientChip->mapToGlobal(QPoint(0, m_clientChip->height() + 4))); });
    connect(m_templateChip, &QAbstractButton::clicked, this,
            [this] { m_templateMenu->popup(m_templateChip->mapToGlobal(QPoint(0, m_templateChip->height() + 4))); });
    chips->addWidget(m_dateChip);
    chips->addWidget(m_clientChip);
    chips->addWidget(m_templateChip);
    header->addLayout(chips);
    stack->addLayout(header);

    // The banners stack in this order under the header; each decides its own visibility from the
    // state it is given.
    m_unreachableBanner = new UnreachableBanner(m_model, column);
    stack->addWidget(m_unreachableBanner);
    m_scheduledBanner = new ScheduledMeetingBanner(std::nullopt, false, column);
    stack->addWidget(m_scheduledBanner);
    m_processingBanner = new ProcessingBanner(QString(), column);
    // Left-aligned, so the processing banner keeps its own width instead of spanning the column.
    stack->addWidget(m_processingBanner, 0, Qt::AlignLeft);
    m_unsentBanner = new UnsentTranscriptBanner(column);
    stack->addWidget(m_unsentBanner);
    m_captureNotice = new CaptureNoticeBanner(column);
    stack->addWidget(m_captureNotice);
    // replaceHeld is passed through unchanged; the banner decides it, the screen acts on it.
    connect(m_unsentBanner, &UnsentTranscriptBanner::sendAgainRequested, this,
            [this](bool replaceHeld) { m_screen->sendTranscriptAgain(replaceHeld); });
    connect(m_unsentBanner, &UnsentTranscriptBanner::discardConfirmed, this, [this] { m_screen->discardTranscript(); });

    // The session: Markdown, stored raw notes, or the editor.
    m_session = new QStackedWidget(column);
    m_session->setObjectName(QStringLiteral("noteSession"));
    // presentContent switches pages with setCurrentWidget, so the order of these pages does not
    // matter.
    m_markdown = new MarkdownView(QString(), false, m_session);
    m_markdown->setObjectName(QStringLiteral("noteMarkdown"));
    m_rawText = new SpacedTextView(16, 5, 1.0, m_session);
    m_rawText->setObjectName(QStringLiteral("rawNotesText"));
    // The editor sits inside this page, and the page is what m_session shows and what the focus
    // checks compare against.
    m_editorPage = new QWidget(m_session);
    m_editor = new PlainNoteTextEditor({}, m_editorPage);
    m_editor->setObjectName(QStringLiteral("rawNotesEditor"));
    m_editor->setMinimumHeight(editorMinHeight);
    auto *editorLayout = new QVBoxLayout(m_editorPage);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    editorLayout->setSpacing(12);
    editorLayout->addWidget(m_editor);
    // The placeholder is a child of the editor, not in any layout; it sits at 0,0, sizes itself to
    // its text with adjustSize, and lets clicks fall through to the editor.
    m_editorPlaceholder = new ToneLabel(ToneLabel::secondary, QStringLiteral("Write notes"), m_editor);
    m_editorPlaceholder->setObjectName(QStringLiteral("rawNotesPlaceholder"));
    m_editorPlaceholder->setFont(AppStyle::font(17));
    m_editorPlaceholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_editorPlaceholder->move(0, 0);
    m_editorPlaceholder->adjustSize();
    m_session->addWidget(m_markdown);
    m_session->addWidget(m_rawText);
    m_session->addWidget(m_editorPage);
    // Stretch 1 gives the notes all of the column's spare height.
    stack->addWidget(m_session, 1);

    auto *pageLayout = new QHBoxLayout(page);
    pageLayout->setContentsMargins(48, 34, 48, 34);
    pageLayout->addWidget(column, 1);
    pageLayout->addStretch(0);

    // Resizable, so the page follows the viewport's width; the vertical bar is always on so the
    // viewport's width does not change when the content grows past one screen.
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("noteScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setWidget(page);
    followPageMinimum(*m_scroll, *this);
    m_layers->addWidget(m_scroll);

    connect(m_title, &NoteTitleField::textEdited, this, [this](const QString &text) { m_screen->setTitle(text); });
    connect(m_title, &NoteTitleField::submitted, this, [this] { m_screen->titleSubmitted(); });
    connect(m_title, &NoteTitleField::focusChanged, this, [this](bool focused) { m_screen->titleFocusChanged(focused); });
    // The screen reads the text when it needs it; leave() reads it before the editor goes.
    connect(m_editor, &PlainNoteTextEditor::edited, this, [this] {
        // The screen gets a reader, not the text; the QPointer makes it return an empty string
        // once the editor is deleted.
        m_screen->rawNotesEdited([editor = QPointer(m_editor)] { return editor ? editor->text() : QString(); });
        // Follows each edit here; presentContent sets the same label from the screen's state when
        // notes arrive.
        m_editorPlaceholder->setVisible(m_editor->isBlank());
    });
    // The editor scrolls its own text to the caret once the key is handled, and the page
    // follows after it; a value handed in moves the caret unheard.
    connect(m_editor, &QTextEdit::cursorPositionChanged, this, [this] {
        // Several cursor moves within one event give a single reveal, which runs after the event
        // is handled.
        if (!std::exchange(m_caretRevealPending, true))
            QMetaObject::invokeMethod(this, &NoteView::revealCaret, Qt::QueuedConnection);
    });
    connect(m_scheduledBanner, &ScheduledMeetingBanner::startRequested, this,
            [this] { m_screen->startScheduledMeetingNow(); });
}

// The bar is a direct child of the view, not of m_layers; placeLayers sets its geometry on every
// resize.
void NoteView::buildBottomBar()
{
    m_bottomBar = new QWidget(this);
    m_bottomBar->setObjectName(QStringLiteral("noteBottomBar"));
    auto *row = new QHBoxLayout(m_bottomBar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    m_pill = new RecordingPill(m_bottomBar);
    m_askBar = new AskBar({QStringLiteral("Ask anything"), QMargins(18, 12, 18, 12), 18}, m_bottomBar);
    row->addWidget(m_pill, 0, Qt::AlignVCenter);
    // The ask bar takes the width the pill leaves.
    row->addWidget(m_askBar, 1, Qt::AlignVCenter);

    AskChatController &ask = m_screen->askChat();
    // The pill's status toggles the live transcript; presentTranscriptOverlay then builds or
    // deletes the overlay.
    connect(m_pill, &RecordingPill::statusClicked, this,
            [this] { m_screen->setShowLiveTranscript(!m_screen->showLiveTranscript()); });
    connect(m_pill, &RecordingPill::stopClicked, this, [this] { m_screen->stop(); });
    // Keystrokes go straight to the controller; presentBottomBar writes ask.text() back to the
    // field.
    connect(m_askBar, &AskBar::textEdited, &ask, &AskChatController::setText);
    connect(m_askBar, &AskBar::submitted, this, [this] { m_screen->submitAsk(); });
    connect(m_askBar, &AskBar::sendClicked, this, [this] { m_screen->pressSendButton(); });
    connect(m_askBar, &AskBar::activated, &ask, &AskChatController::reopenAskChatIfNeeded);
    // Only the reopening comes in with the entrance; every other change is immediate.
    connect(&ask, &AskChatController::reopened, this, [this] {
        // The overlay may not exist yet when reopened fires; presentAskOverlay then creates it
        // without the entrance.
        if (m_askOverlay)
            OverlayTransition::enter(m_askOverlay);
    });
}

// presentBottomBar places the layers before any overlay exists; each overlay built afterwards
// calls stackLayers, which raises and places it.
void NoteView::present()
{
    presentTitle();
    presentHeader();
    presentUnsentTranscript();
    presentContent();
    presentBottomBar();
    presentToolbar();
    presentTranscriptOverlay();
    presentAskOverlay();
    presentSheet();
}

void NoteView::presentTitle()
{
    // Runs on titleChanged, whatever the source of the change, and writes the screen's title into
    // the field.
    m_title->setText(m_screen->title());
}

void NoteView::presentHeader()
{
    const NoteScreenModel &s = *m_screen;
    m_unreachableBanner->setReadsFailing(s.unreachable());
    m_dateChip->setTitle(s.dateText());
    m_clientChip->setTitle(m_model.clientName(s.effectiveClientId()));
    m_templateChip->setTitle(s.templateChipTitle());

    // The start time and busy state are written only while the banner shows; a hidden banner keeps
    // its last values.
    const bool scheduled = s.isScheduledMeeting();
    m_scheduledBanner->setVisible(scheduled);
    if (scheduled) {
        const std::optional<Meeting> meeting = s.meeting();
        m_scheduledBanner->setStartsAt(meeting ? meeting->startsAt : std::nullopt);
        m_scheduledBanner->setBusy(m_model.busy() || s.starting());
    }
    // With no message the banner hides and keeps its old text; a message shows it with the new
    // text.
    const std::optional<QString> processing = s.visibleProcessingMessage();
    m_processingBanner->setVisible(processing.has_value());
    if (processing)
        m_processingBanner->setMessage(*processing);
    m_captureNotice->setNotice(s.captureNotice(),
                               CaptureNoticeBanner::detailOf(captureNoticeText(m_model.capture()).has_value(),
                                                             m_model.transcriptKeepFailure().has_value()));
}

// Runs on note, loading and raw-notes changes and on the model's session and meeting changes; each
// call shows one of the three pages for the screen's content kind.
void NoteView::presentContent()
{
    const NoteScreenModel &s = *m_screen;
    using Content = NoteScreenModel::Content;
    switch (s.content()) {
    case Content::enhancedNotes:
    case Content::summary: {
        const QString markdown = s.contentText();
        // Markdown is set again when the text differs or when the page comes back from another
        // one; otherwise the view is left untouched.
        if (markdown != m_markdown->markdown() || m_session->currentWidget() != m_markdown)
            m_markdown->setMarkdown(markdown);
        m_session->setCurrentWidget(m_markdown);
        break;
    }
    case Content::rawNotesText:
        // Raw notes are written on every call, whether or not they changed.
        m_rawText->setText(s.contentText());
        m_session->setCurrentWidget(m_rawText);
        break;
    case Content::editor:
        // Filled only while it shows: a long note costs the hidden editor as much as the
        // view that shows it, and the editor takes the screen's notes again on its return.
        m_editor->setText(s.rawNotes());
        m_session->setCurrentWidget(m_editorPage);
        break;
    }
    // The editor's enabled state follows the screen even while another page shows.
    m_editor->setEnabled(s.rawNotesEditable());
    // An editor that takes no keys invites no writing.
    m_editorPlaceholder->setVisible(s.rawNotesBlank() && s.rawNotesEditable());
    // A pending focus ends here when the notes page is not the editor (focusNotes then returns at
    // once) or when the editor now takes keys; the global filter goes with it.
    if (m_focusPending && (m_session->currentWidget() != m_editorPage || m_editor->isEnabled())) {
        m_focusPending = false;
        qApp->removeEventFilter(this);
        focusNotes();
    }
}

// Does nothing unless the editor page shows and the editor is enabled.
void NoteView::focusNotes()
{
    if (m_session->currentWidget() != m_editorPage || !m_editor->isEnabled())
        return;
    // Opened to be written in: what the coach types goes after what the notes hold.
    if (!m_editor->hasFocus())
        m_editor->moveCursor(QTextCursor::End);
    m_editor->setFocus(Qt::OtherFocusReason);
}

// Another page showing ends the request; an enabled editor takes focus at once; otherwise the view
// waits for presentContent, installing the application-wide filter only once however often this is
// called.
void NoteView::focusNotesOnceShown()
{
    if (m_session->currentWidget() != m_editorPage)
        return;
    if (m_editor->isEnabled()) {
        focusNotes();
        return;
    }
    if (!std::exchange(m_focusPending, true))
        qApp->installEventFilter(this);
}

// While a focus is pending this sees every event in the application; a key or mouse press anywhere
// drops the pending focus. Events are passed on, never consumed.
bool NoteView::eventFilter(QObject *watched, QEvent *event)
{
    // What the coach does meanwhile wins over the command that opened the meeting.
    if (m_focusPending && (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress)) {
        m_focusPending = false;
        qApp->removeEventFilter(this);
    }
    return QWidget::eventFilter(watched, event);
}

void NoteView::presentBottomBar()
{
    const NoteScreenModel &s = *m_screen;
    // The pill receives its whole state in one call on each derivedChanged.
    m_pill->setState(
        {s.recordingStatusText(), s.pillSymbol(), s.pillHelp(), s.isCapturing(), s.stopEnabled(), s.capturesNothing()});
    const AskChatController &ask = s.askChat();
    m_askBar->setText(ask.text());
    // The field shows busy while an answer is coming or an email is being drafted.
    m_askBar->setBusy(ask.asking() || s.draftingEmail());
    const NoteScreenModel::SendButton send = s.sendButton();
    m_askBar->setButton({send.title, send.symbol, send.help, send.enabled});
    // The field grows with its lines, and the bar with it.
    placeLayers();
}

// Builds the shown list in the screen's order, reusing the actions made in the constructor; the
// change signal fires only when the list differs by pointer or order.
void NoteView::presentToolbar()
{
    QList<QAction *> shown;
    for (const NoteScreenModel::ToolbarItem &item : m_screen->toolbarItems()) {
        QAction *action = m_actions.value(int(item.action));
        action->setText(PlainText::mnemonicSafe(item.text));
        action->setToolTip(PlainText::toolTip(item.text));
        // Tinted once per symbol and palette, not on every update of the screen.
        if (action->property("symbol").toString() != item.symbol) {
            action->setIcon(symbolIcon(item.symbol, palette()));
            action->setProperty("symbol", item.symbol);
        }
        action->setEnabled(item.enabled);
        action->setProperty("destructive", item.destructive);
        shown << action;
    }
    // Text, icon or enabled changes alone do not emit, since the window keeps the same action
    // pointers.
    if (shown != m_shownActions) {
        m_shownActions = shown;
        emit toolbarActionsChanged();
    }
}

// The panel is made a direct child of the view, so it floats over both the page and the bottom bar
// at a fixed size; the panel itself is the overlay returned.
QWidget *NoteView::framedOverlay(QWidget *panel, const char *name)
{
    panel->setParent(this);
    panel->setObjectName(QLatin1String(name));
    panel->setFixedSize(overlaySize);
    addOverlayShadow(panel);
    panel->show();
    return panel;
}

// A built overlay is deleted when the transcript is hidden or when its live or completed kind no
// longer matches the recording; the QPointers to it and its panel clear, and a new one of the
// right kind is built below.
void NoteView::presentTranscriptOverlay()
{
    const NoteScreenModel &s = *m_screen;
    const bool show = s.showLiveTranscript();
    const bool live = s.isRecording();
    if (m_transcriptOverlay && (!show || live != m_overlayLive)) {
        // Hidden, or the recording began or ended: the other panel starts with a fresh search.
        delete m_transcriptOverlay;
    }
    // Runs on every derivedChanged, so the live panel follows capture stopping and starting
    // without being rebuilt.
    if (m_livePanel)
        m_livePanel->setStopped(!s.isCapturing());
    if (!show || m_transcriptOverlay)
        return;
    // The callback holds only a weak reference, so after the screen is gone closing does nothing.
    auto close = [screen = std::weak_ptr(m_screen)] {
        if (auto s = screen.lock())
            s->setShowLiveTranscript(false);
    };
    m_overlayLive = live;
    if (live) {
        m_livePanel = new LiveTranscriptPanel(m_model.live(), m_model.capture(), close);
        m_livePanel->setStopped(!s.isCapturing());
        m_transcriptOverlay = framedOverlay(m_livePanel, "transcriptOverlay");
    } else {
        // The completed panel starts from the transcript as it stands; later changes come through
        // presentTranscript.
        m_completedPanel = new CompletedTranscriptPanel(s.transcript(), close);
        m_transcriptOverlay = framedOverlay(m_completedPanel, "transcriptOverlay");
    }
    stackLayers();
}

// Both the overlay panel and the sheet's transcript panel follow the stored transcript; either may
// be absent.
void NoteView::presentTranscript()
{
    const QList<Segment> &transcript = m_screen->transcript();
    if (m_completedPanel)
        m_completedPanel->setSegments(transcript);
    if (m_sheetTranscript)
        m_sheetTranscript->setSegments(transcript);
}

void NoteView::presentFeedback()
{
    if (m_sheetFeedback)
        m_sheetFeedback->setFeedback(m_screen->feedback());
}

// The pending flag is cleared first, so a messagesChanged during this call queues one more
// refresh. Hiding deletes the overlay, which clears m_askPanel with it.
void NoteView::presentAskOverlay()
{
    m_askMessagesPending = false;
    const AskChatController &ask = m_screen->askChat();
    if (!ask.showChat()) {
        delete m_askOverlay;
        return;
    }
    if (m_askOverlay) {
        m_askPanel->setMessages(ask.messages());
        m_askPanel->setThinking(ask.asking());
        return;
    }
    AskChatController *controller = &m_screen->askChat();
    // The close callback hides the chat through the controller; presentAskOverlay then deletes the
    // overlay through the showChatChanged connection.
    m_askPanel = new AskChatPanel(QStringLiteral("Ask"), ask.messages(), ask.asking(),
                                  [controller] { controller->setShowChat(false); });
    m_askOverlay = framedOverlay(m_askPanel, "askOverlay");
    stackLayers();
}

// Returns early when the same panel is presented and its sheet still exists, or when none is
// presented and none was; otherwise any old sheet goes and a new one is built.
void NoteView::presentSheet()
{
    const std::optional<NotePanel> panel = m_screen->presentedPanel();
    if (panel == m_sheetPanel && (m_sheet || !panel))
        return;
    if (m_sheet) {
        QDialog *old = m_sheet;
        // m_sheet is cleared before close(), so the old dialog's finished handler fails its
        // m_sheet == dialog check and does not reset the presented panel; deleteLater lets close()
        // finish first.
        m_sheet = nullptr;
        old->close();
        old->deleteLater();
    }
    m_sheetPanel = panel;
    if (!panel)
        return;
    auto close = [screen = std::weak_ptr(m_screen)] {
        if (auto s = screen.lock())
            s->setPresentedPanel(std::nullopt);
    };
    // open() shows the sheet window-modal and returns at once, without a nested event loop.
    auto *dialog = new QDialog(window());
    dialog->setObjectName(QStringLiteral("noteSheet"));
    dialog->setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    // The open sheet follows feedback and a transcript that arrive later.
    if (*panel == NotePanel::feedback) {
        m_sheetFeedback = new CoachFeedbackPanel(m_screen->feedback(), close, dialog);
        layout->addWidget(m_sheetFeedback);
        dialog->setMinimumSize(feedbackSheetMinimum);
    } else {
        m_sheetTranscript = new CompletedTranscriptPanel(m_screen->transcript(), close, dialog);
        layout->addWidget(m_sheetTranscript);
        dialog->setMinimumSize(transcriptSheetMinimum);
    }
    // Closed any other way (Escape, the window's close), the sheet is gone all the same.
    connect(dialog, &QDialog::finished, this, [this, dialog, close] {
        if (m_sheet == dialog)
            close();
    });
    m_sheet = dialog;
    dialog->open();
}

// The banner shows whenever the screen reports a failure. Its detail holds the failure text if not
// empty, then the keeper's failure if this meeting's transcript could not be kept, one per line.
void NoteView::presentUnsentTranscript()
{
    const std::optional<QString> failure = m_screen->unsentTranscriptFailure();
    QStringList detail;
    if (failure && !failure->isEmpty())
        detail << *failure;
    // Not on disk either: it goes if the application ends before it is sent.
    const TranscriptKeeper &keeper = m_model.transcriptKeeper();
    if (keeper.keepFailed(m_screen->meetingId()) && keeper.keepFailure())
        detail << *keeper.keepFailure();
    // While the backend may still turn out to hold it, it is neither sent again nor discarded.
    m_unsentBanner->setState(
        {failure.has_value(), detail.join(QLatin1Char('\n')),
         !m_model.transcriptSending(m_screen->meetingId()) && !m_model.checkingArrival(m_screen->meetingId()),
         m_model.otherTranscriptLines(m_screen->meetingId()),
         m_model.keptTranscriptTitle(m_screen->meetingId())
             ? m_model.keptTranscriptName(m_screen->meetingId()).value_or(QString())
             : QString()});
}

// The "No client" entry comes first and sets no client; the separator appears only when clients
// follow, and each client's id is copied into its action.
void NoteView::fillClientMenu()
{
    m_clientMenu->clear();
    auto choose = [this](std::optional<QString> id) { m_screen->setClient(std::move(id)); };
    m_clientMenu->addAction(QStringLiteral("No client"), this, [choose] { choose(std::nullopt); });
    if (!m_model.clients().isEmpty())
        m_clientMenu->addSeparator();
    for (const Client &client : m_model.clients())
        m_clientMenu->addAction(PlainText::mnemonicSafe(client.name), this, [choose, id = client.id] { choose(id); });
}

// With no templates, one disabled entry says so; otherwise the selected template, if any, is
// marked with a checkmark tinted for the current palette.
void NoteView::fillTemplateMenu()
{
    m_templateMenu->clear();
    if (m_model.templates().isEmpty()) {
        m_templateMenu->addAction(QStringLiteral("No templates"))->setEnabled(false);
        return;
    }
    const std::optional<QString> selected = m_screen->selectedTemplateId();
    for (const Template &item : m_model.templates()) {
        QAction *action = m_templateMenu->addAction(PlainText::mnemonicSafe(item.name), this,
                                                    [this, id = item.id] { m_screen->setTemplate(id); });
        if (selected && *selected == item.id) {
            action->setIcon(symbolIcon(QStringLiteral("checkmark"), palette()));
            action->setProperty("symbol", QStringLiteral("checkmark"));
        }
    }
}

// Width example: a bar minimum of 500 gives 500 + 2 × 34 = 568, and a page minimum of 600 wins;
// the height of 0 sets no vertical minimum.
QSize NoteView::minimumSizeHint() const
{
    return {std::max(m_bottomBar->minimumSizeHint().width() + 2 * overlayLeading, pageMinimumWidth(*m_scroll)), 0};
}

// A layout request means a child's size hints changed; updateGeometry makes the parent read
// minimumSizeHint again.
bool NoteView::event(QEvent *event)
{
    // The bottom bar's controls changed their sizes: the screen's minimum follows them.
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return DetailScreen::event(event);
}

// Example: an 800 × 600 view with a 60 px bar gives barTop 600 − 22 − 60 = 518; the page gets 800
// × 518, the bar 732 px wide from x 34, and overlays go to (34, 600 − 96 − 420) = (34, 84). The
// max(0, …) calls keep heights and widths from going negative in a tiny view.
void NoteView::placeLayers()
{
    const int barHeight = m_bottomBar->sizeHint().height();
    const int barTop = height() - 22 - barHeight;
    // The page ends above the bar: at any size, nothing on it lies under the bar.
    m_layers->setGeometry(0, 0, width(), std::max(0, barTop));
    m_bottomBar->setGeometry(34, barTop, std::max(0, width() - 68), barHeight);
    const QPoint overlayAt(overlayLeading, height() - overlayBottom - overlaySize.height());
    if (m_transcriptOverlay)
        m_transcriptOverlay->move(overlayAt);
    if (m_askOverlay)
        m_askOverlay->move(overlayAt);
}

// The caret rectangle is mapped from the editor's viewport into the scroll area's viewport.
// Example: with a 20 px line and the caret's top at 10, the page scrolls up by 10 so one line of
// room shows above it; the bottom is handled the same way.
void NoteView::revealCaret()
{
    m_caretRevealPending = false;
    if (!m_editor->isVisible())
        return;
    QWidget *page = m_scroll->viewport();
    const QRect caret = m_editor->cursorRect().translated(m_editor->viewport()->mapTo(page, QPoint()));
    // Room above and below the caret's line.
    const int room = caret.height();
    const int top = room;
    const int bottom = page->height() - room;
    QScrollBar *scroll = m_scroll->verticalScrollBar();
    if (caret.top() < top)
        scroll->setValue(scroll->value() + caret.top() - top);
    else if (caret.bottom() > bottom)
        scroll->setValue(scroll->value() + caret.bottom() - bottom);
}

// Raising in this order makes the ask overlay frontmost whenever both overlays exist; placeLayers
// then puts them at the overlay position.
void NoteView::stackLayers()
{
    // Back to front: the content, the bottom bar, the transcript overlay, the ask overlay.
    m_bottomBar->raise();
    if (m_transcriptOverlay)
        m_transcriptOverlay->raise();
    if (m_askOverlay)
        m_askOverlay->raise();
    placeLayers();
}

// Icons tinted for the old palette would stay; clearing each cached symbol makes presentToolbar
// tint them again.
void NoteView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        for (QAction *action : std::as_const(m_actions))
            action->setProperty("symbol", QVariant());
        presentToolbar();
    }
}

// The page, the bar and the overlays are positioned by hand, so every resize places them again.
void NoteView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeLayers();
}

} // namespace cobblewick
