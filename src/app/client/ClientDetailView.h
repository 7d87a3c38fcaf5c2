#pragma once

#include "components/DetailScreen.h"
#include "client/ClientMemoryPopover.h"
#include "client/ClientPageModel.h"
#include "client/ClientSettingsSheet.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace cobblewick {

class AppModel;
class AskBar;
class AskChatPanel;
class ClientMetricPill;
class ClientSection;
class LineLimitedLabel;
class PlainNoteTextEditor;
class UnreachableBanner;

// The page of one client: the header, the stat pills with the Memory popover, Upcoming,
// Brief, "Your Notes", Latest Meetings and the ask bar with its chat; "Client Settings" in
// the window's toolbar.
// A thin view over ClientPageModel, which keeps the state and runs the work; the page
// starts it when first shown, hands it another client through setClient() (the page is
// not rebuilt) and ends it in leave(), which also runs when the page is destroyed.
class ClientDetailView : public DetailScreen {
    Q_OBJECT
public:
    using OpenNote = ClientPageModel::OpenNote;
    using SetClientContext = ClientPageModel::SetClientContext;

    static constexpr int maxContentWidth = 980;
    static constexpr QSize askPanelSize{560, 420};

    ClientDetailView(AppModel &model, Client client, OpenNote openNote, SetClientContext setClientContext,
                     QWidget *parent = nullptr, std::shared_ptr<Scheduler> scheduler = Scheduler::system());
    ~ClientDetailView() override;

    ClientPageModel &page() const { return *m_page; }
    const Client &client() const { return m_page->client(); }
    // Shows another client; the same client (by identifier) restarts nothing. Answers the
    // restarted work (the caller need not keep it).
    QCoro::Task<void> setClient(const Client &client);
    // Runs once before the page goes away: clears the window's client context and saves
    // the notes at once.
    void leave() override;

    // "Client Settings", for the window's toolbar.
    QList<QAction *> toolbarActions() const override { return {m_settingsAction}; }
    // Opens the settings sheet (window-modal) for the client as the page shows it.
    void showSettings();
    ClientSettingsSheet *settingsSheet() const { return m_settings; }
    void toggleMemory();
    ClientMemoryPopover *memoryPopover() const { return m_memory; }
    AskChatPanel *askPanel() const { return m_askPanel; }
    // Wide enough for the ask bar's field and button side by side.
    QSize minimumSizeHint() const override;

signals:
    // The client was removed: the host closes the page.
    void dismissRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildStats();
    QWidget *buildNotes();
    void presentClient();
    void presentSummary();
    void presentUpcoming();
    void presentBriefs();
    void presentSessions();
    // The reads' state: the card of failing reads, and the meetings section while they are unknown.
    void presentReads();
    // The fold toggles, each easing its rows in or out.
    void toggleBriefs();
    void toggleSessions();
    void presentNotes();
    void presentAsk();
    void presentAskPanel();
    void placeOverlays();
    static QCoro::Task<bool> removeAndDismiss(std::shared_ptr<ClientPageModel> page,
                                              QPointer<ClientDetailView> view);

    AppModel &m_model;
    const std::shared_ptr<ClientPageModel> m_page;
    bool m_active = false;

    QScrollArea *m_scroll;
    LineLimitedLabel *m_name;
    QLabel *m_email;
    UnreachableBanner *m_unreachable;
    QAction *m_settingsAction;
    ClientMetricPill *m_countPill;
    ClientMetricPill *m_lastPill;
    ClientMetricPill *m_memoryPill;
    ClientSection *m_upcoming;
    QVBoxLayout *m_upcomingRows;
    QVBoxLayout *m_briefRows;
    QVBoxLayout *m_sessionRows;
    // The meetings section says they could not be read.
    bool m_meetingsUnreadShown = false;
    PlainNoteTextEditor *m_notes;
    QLabel *m_notesPlaceholder;
    AskBar *m_askBar;
    AskChatPanel *m_askPanel = nullptr;
    QWidget *m_askHolder;
    QPointer<ClientSettingsSheet> m_settings;
    QPointer<ClientMemoryPopover> m_memory;
};

} // namespace cobblewick
