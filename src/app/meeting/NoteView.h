#pragma once

#include "components/AskChatPanel.h"
#include "components/DetailScreen.h"
#include "meeting/CompletedTranscriptPanel.h"
#include "meeting/LiveTranscriptPanel.h"
#include "meeting/NoteScreenModel.h"

#include <QAction>
#include <QDialog>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

class QMenu;
class QScrollArea;
class QStackedWidget;
class QLabel;

namespace cobblewick {

class AppModel;
class AskBar;
class CaptureNoticeBanner;
class CoachFeedbackPanel;
class MarkdownView;
class MetadataChip;
class NoteTitleField;
class PlainNoteTextEditor;
class ProcessingBanner;
class SpacedTextView;
class RecordingPill;
class ScheduledMeetingBanner;
class UnreachableBanner;
class UnsentTranscriptBanner;

// The screen of one meeting, a thin view over its NoteScreenModel: the document column
// (title, chips, banners and the notes), the transcript and ask overlays, and the bottom
// bar with the recording pill and the ask bar. The main window builds one per meeting,
// shows toolbarActions() in its toolbar while the screen shows, and runs leave() before
// it goes (the screen's saves run on after the view has gone).
class NoteView : public DetailScreen {
    Q_OBJECT
public:
    static constexpr QSize overlaySize{560, 420};
    static constexpr int overlayLeading = 34;
    static constexpr int overlayBottom = 96;
    static constexpr QSize feedbackSheetMinimum{760, 560};
    static constexpr QSize transcriptSheetMinimum{720, 560};

    NoteView(AppModel &model, QString meetingId, std::shared_ptr<MailComposer> composer,
             std::shared_ptr<Scheduler> scheduler = Scheduler::system(), QWidget *parent = nullptr);
    ~NoteView() override;

    const QString &meetingId() const { return m_screen->meetingId(); }
    NoteScreenModel &screen() const { return *m_screen; }

    // The actions of the window's toolbar while this screen shows, in order.
    QList<QAction *> toolbarActions() const override;
    // Runs once, before the screen goes away.
    void leave() override;

    // Gives the notes editor the focus, when it shows and takes typing.
    void focusNotes();
    // The same once the notes show, should they still be loading: unless the coach presses a
    // key or a button first, or the meeting shows no editor.
    void focusNotesOnceShown();

    // The sheet shown for the presented panel, if any.
    QDialog *sheet() const { return m_sheet; }
    // Wide enough for the bottom bar's controls side by side.
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildDocument();
    void buildBottomBar();
    // Everything, once; afterwards each part follows its own changes.
    void present();
    void presentTitle();
    // The chips and the banners.
    void presentHeader();
    void presentContent();
    void presentBottomBar();
    void presentToolbar();
    void presentTranscriptOverlay();
    // The stored transcript and feedback into the panels that show them.
    void presentTranscript();
    void presentFeedback();
    void presentAskOverlay();
    void presentSheet();
    void presentUnsentTranscript();
    void fillClientMenu();
    void fillTemplateMenu();
    void placeLayers();
    void stackLayers();
    // Scrolls the page so that the editor's caret shows, clear of the bottom bar.
    void revealCaret();
    QWidget *framedOverlay(QWidget *panel, const char *name);

    AppModel &m_model;
    std::shared_ptr<NoteScreenModel> m_screen;
    bool m_left = false;

    QStackedWidget *m_layers;
    QScrollArea *m_scroll;
    NoteTitleField *m_title;
    MetadataChip *m_dateChip;
    MetadataChip *m_clientChip;
    MetadataChip *m_templateChip;
    QMenu *m_clientMenu;
    QMenu *m_templateMenu;
    UnreachableBanner *m_unreachableBanner;
    ScheduledMeetingBanner *m_scheduledBanner;
    ProcessingBanner *m_processingBanner;
    UnsentTranscriptBanner *m_unsentBanner;
    CaptureNoticeBanner *m_captureNotice;
    QStackedWidget *m_session;
    MarkdownView *m_markdown;
    SpacedTextView *m_rawText;
    QWidget *m_editorPage;
    // focusNotesOnceShown() waits for the notes.
    bool m_focusPending = false;
    PlainNoteTextEditor *m_editor;
    QLabel *m_editorPlaceholder;

    QWidget *m_bottomBar;
    RecordingPill *m_pill;
    AskBar *m_askBar;

    QPointer<QWidget> m_transcriptOverlay;
    bool m_overlayLive = false;
    QPointer<CompletedTranscriptPanel> m_completedPanel;
    QPointer<LiveTranscriptPanel> m_livePanel;
    QPointer<QWidget> m_askOverlay;
    QPointer<AskChatPanel> m_askPanel;
    bool m_askMessagesPending = false;
    bool m_caretRevealPending = false;
    QPointer<QDialog> m_sheet;
    std::optional<NotePanel> m_sheetPanel;
    QPointer<CoachFeedbackPanel> m_sheetFeedback;
    QPointer<CompletedTranscriptPanel> m_sheetTranscript;

    QHash<int, QAction *> m_actions;
    QList<QAction *> m_shownActions;
};

} // namespace cobblewick
