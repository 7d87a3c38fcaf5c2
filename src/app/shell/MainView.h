#pragma once

#include "model/Client.h"
#include "platform/Scheduler.h"
#include "shell/SidebarItem.h"
#include "shell/SidebarMeeting.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QModelIndex;
class QSplitter;
class QToolBar;

namespace cobblewick {

class ClientDetailView;
class DetailScreen;
class NavigationStack;

class AppModel;
class DetailColumn;
class EditConflictBanner;
class RecordingBanner;
class SignInAgainBanner;
class SidebarAccountButton;
class SidebarListModel;
class UnsavedEditsBanner;

// A window's content while someone is signed in: the sidebar (Home, Clients, the searchable
// meetings and the account menu) beside the screen its selection names, the toolbar with
// "New Meeting" (greyed while a recording runs), and the settings sheet. It loads the lists
// when it first shows and refreshes the calendar when the application becomes active again in
// its window (at most every 2 s). The recording is marked on its meeting's row and, on every
// other screen, told by a banner above the detail column; edits that met a change made
// elsewhere, edits whose saves fail or that cannot be kept, and the model's error text are
// told by others on every screen. While the model keeps what it can before a sign-out or an
// exit, the view takes no input and says why.
class MainView : public QWidget {
    Q_OBJECT
public:
    static constexpr int sidebarMinimumWidth = 220;
    static constexpr int sidebarIdealWidth = 270;
    static constexpr int sidebarMaximumWidth = 320;
    static constexpr QSize settingsMinimumSize{520, 460};
    static constexpr double calendarRefreshGapSeconds = 2.0;

    // `clock` runs the calendar refresh gate and the timers of the screens it shows.
    MainView(AppModel &model, std::shared_ptr<Scheduler> clock = Scheduler::system(), QWidget *parent = nullptr);
    ~MainView() override;

    const SidebarItem &selection() const { return m_selection; }
    void setSelection(const SidebarItem &item);
    QString search() const;
    const std::optional<QString> &currentClientContextId() const { return m_currentClientContextId; }

    // The client a new meeting is made for: the page's client, else the client list's
    // page in view, else none.
    std::optional<Client> newMeetingClient() const;
    // The user's full name when present (even empty), else the e-mail; none signed out.
    std::optional<QString> userLabel() const;
    QList<SidebarMeeting> meetingRows() const;
    QList<SidebarMeeting> filteredMeetingRows() const;

    // At most once per 2 s unless forced; nothing signed out.
    QCoro::Task<void> refreshCalendar(bool force);
    // Creates a meeting and opens it, its notes taking the typing.
    QCoro::Task<void> newMeeting();
    // Goes home first when the meeting is the one selected.
    QCoro::Task<void> deleteMeeting(QString meetingId);

    // The screen the detail column shows.
    QWidget *detail() const;
    QToolBar *toolbar() const { return m_toolbar; }
    // The settings sheet while it is open.
    QDialog *settingsSheet() const { return m_settings; }
    void showSettings();
    // The context menu of a meeting row (owned by the caller).
    QMenu *meetingMenu(const QString &meetingId, QWidget *parent);

signals:
    void selectionChanged();
    // The coach asks to sign in again while the backend refuses the session.
    void signInRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildSidebar();
    void route();
    void syncListSelection();
    void presentMeetings();
    void presentRecording();
    void presentNewMeeting();
    void presentConflicts();
    void presentUnsaved();
    // Opens the comparison of the first edit in conflict.
    void compareConflict();
    void presentAccount();
    void presentEnding();
    void tintIcons();
    void scheduleDayChange();
    void listSelectionChanged();
    // Shows the meeting; what the coach types next is its notes, once they show.
    void openMeeting(const QString &id);
    // A meeting's row clicked or taken with Return.
    void openFromList(const QModelIndex &index);
    QCoro::Task<void> startUp();
    std::optional<Client> clientWithId(const QString &id) const;
    // A client screen in its navigation stack: pages opened from the list go over it, and a
    // removed client's page closes.
    NavigationStack *clientStack(DetailScreen *root);
    void closeOnRemoval(NavigationStack *stack, ClientDetailView *page);

    AppModel &m_model;
    std::shared_ptr<Scheduler> m_clock;

    SidebarItem m_selection = SidebarItem::home();
    std::optional<Scheduler::Duration> m_lastCalendarRefresh;
    std::optional<QString> m_currentClientContextId;

    QToolBar *m_toolbar;
    QLabel *m_endingNotice;
    QAction *m_newMeeting;
    QSplitter *m_split;
    QWidget *m_sidebar;
    QLineEdit *m_search;
    QAction *m_searchIcon;
    QListView *m_list;
    SidebarListModel *m_rows;
    SidebarAccountButton *m_account;
    QMenu *m_accountMenu;
    DetailColumn *m_detail;
    RecordingBanner *m_recordingBanner;
    // The meeting the recording banner tells of; its button opens it.
    QString m_bannerMeetingId;
    EditConflictBanner *m_conflictBanner;
    UnsavedEditsBanner *m_unsavedBanner;
    SignInAgainBanner *m_signInBanner;
    QPointer<QDialog> m_settings;
    QTimer m_dayChange;

    enum class Route { none, home, clients, clientPage, clientMissing, note };
    Route m_route = Route::none;
    bool m_syncingList = false;
    bool m_startedUp = false;
};

} // namespace cobblewick
