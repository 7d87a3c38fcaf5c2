/*
 * Lays out the main window's content: a toolbar with New Meeting, an ending notice, and a splitter
 * holding the sidebar and the detail area. The sidebar holds search, the meeting list and the
 * account button. The detail area holds four stacked banners, a DetailColumn and a floating error
 * notice. m_selection decides what is shown: setSelection stores it, route() swaps the detail
 * screen only when needed, and syncListSelection mirrors it into the list. m_syncingList stops the
 * list's own selection signal from feeding back. Model signals drive the present methods. The
 * first non-spontaneous show loads clients, meetings, templates and then the calendar.
 */
#include "shell/MainView.h"

#include "app/AppModel.h"
#include "app/CaptureControl.h"
#include "client/ClientDetailView.h"
#include "client/ClientsView.h"
#include "components/DateText.h"
#include "components/EmptyStateView.h"
#include "meeting/DesktopMailComposer.h"
#include "meeting/NoteView.h"
#include "shell/DetailColumn.h"
#include "shell/EditConflictBanner.h"
#include "shell/EditConflictDialog.h"
#include "shell/ErrorNotice.h"
#include "shell/HomeDashboard.h"
#include "shell/HomeLists.h"
#include "shell/NavigationStack.h"
#include "shell/RecordingBanner.h"
#include "shell/RecordingMark.h"
#include "shell/RetireWidget.h"
#include "shell/SceneActivity.h"
#include "shell/SettingsView.h"
#include "shell/SidebarAccountButton.h"
#include "shell/SidebarDelegate.h"
#include "shell/SidebarListModel.h"
#include "shell/SignInAgainBanner.h"
#include "shell/SignOut.h"
#include "shell/UnsavedEditsBanner.h"
#include "style/AppIcons.h"
#include "style/AppStyle.h"
#include "style/Divider.h"
#include "style/PlainText.h"
#include "style/SymbolAction.h"

#include <QBoxLayout>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QToolBar>
#include <QWindow>

namespace cobblewick {

MainView::MainView(AppModel &model, std::shared_ptr<Scheduler> clock, QWidget *parent)
    : QWidget(parent), m_model(model), m_clock(std::move(clock))
{
    setObjectName(QStringLiteral("mainView"));
    setWindowTitle(tr("Cobblewick"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("mainToolbar"));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toolbar->setMovable(false);
    // The expanding spacer pushes New Meeting to the toolbar's trailing edge.
    auto *spacer = new QWidget(m_toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_toolbar->addWidget(spacer);
    m_newMeeting =
        new SymbolAction(QStringLiteral("plus.circle.fill"), tr("New Meeting"), this, SymbolAction::Tint::accent);
    m_toolbar->addAction(m_newMeeting);
    m_newMeeting->setObjectName(QStringLiteral("newMeetingAction"));
    m_toolbar->widgetForAction(m_newMeeting)->setObjectName(QStringLiteral("newMeetingButton"));
    // The task newMeeting returns is not kept.
    connect(m_newMeeting, &QAction::triggered, this, [this] { newMeeting(); });
    column->addWidget(m_toolbar);

    m_endingNotice = new QLabel(this);
    m_endingNotice->setObjectName(QStringLiteral("endingNotice"));
    m_endingNotice->setTextFormat(Qt::PlainText);
    m_endingNotice->setAlignment(Qt::AlignCenter);
    m_endingNotice->setContentsMargins(20, 8, 20, 8);
    column->addWidget(m_endingNotice);

    m_split = new QSplitter(Qt::Horizontal, this);
    m_split->setObjectName(QStringLiteral("splitView"));
    // Neither pane can be dragged down to zero width.
    m_split->setChildrenCollapsible(false);
    m_split->addWidget(buildSidebar());
    auto *detailArea = new QWidget(m_split);
    detailArea->setObjectName(QStringLiteral("detailArea"));
    auto *detailColumn = new QVBoxLayout(detailArea);
    detailColumn->setContentsMargins(0, 0, 0, 0);
    detailColumn->setSpacing(0);
    m_recordingBanner = new RecordingBanner(detailArea);
    m_conflictBanner = new EditConflictBanner(detailArea);
    m_unsavedBanner = new UnsavedEditsBanner(detailArea);
    m_signInBanner = new SignInAgainBanner(m_model, detailArea);
    // One above the other: side by side they would widen the narrowest detail column.
    auto *bannerRow = new QVBoxLayout;
    bannerRow->setContentsMargins(20, 12, 20, 0);
    bannerRow->setSpacing(8);
    bannerRow->addWidget(m_signInBanner);
    bannerRow->addWidget(m_recordingBanner);
    bannerRow->addWidget(m_conflictBanner);
    bannerRow->addWidget(m_unsavedBanner);
    detailColumn->addLayout(bannerRow);
    connect(m_recordingBanner, &RecordingBanner::openRequested, this,
            [this] { setSelection(SidebarItem::meeting(m_bannerMeetingId)); });
    connect(m_conflictBanner, &EditConflictBanner::compareRequested, this, &MainView::compareConflict);
    connect(m_signInBanner, &SignInAgainBanner::signInRequested, this, &MainView::signInRequested);
    m_detail = new DetailColumn(m_toolbar, m_newMeeting, detailArea);
    detailColumn->addWidget(m_detail, 1);
    // Over the screen, below the cards: an error told during an outage moves no row the coach
    // is about to click.
    auto *notice = new ErrorNotice(m_model, detailArea);
    notice->floatOver(m_detail);
    m_split->addWidget(detailArea);
    m_split->setStretchFactor(0, 0);
    m_split->setStretchFactor(1, 1);
    // Because of the stretch factors, extra width goes to the detail area and the sidebar starts
    // at its ideal width.
    m_split->setSizes({sidebarIdealWidth, 10 * sidebarIdealWidth});
    // The sidebar keeps its width on every screen: the window stops narrowing before it
    // would squeeze the sidebar, and only a drag of the divider moves it within its range.
    m_sidebar->setMinimumWidth(sidebarIdealWidth);
    // Handle 1 is the divider between the panes. eventFilter widens the sidebar's range only while
    // the divider is being dragged.
    m_split->handle(1)->installEventFilter(this);
    column->addWidget(m_split, 1);

    for (auto signal : {&AppModel::busyChanged, &AppModel::activeSessionChanged})
        connect(&m_model, signal, this, &MainView::presentNewMeeting);
    presentNewMeeting();
    connect(&m_model, &AppModel::meetingsChanged, this, &MainView::presentMeetings);
    // A client page is routed again because its client may have been renamed or removed, which
    // leads to the Client Not Found screen.
    connect(&m_model, &AppModel::clientsChanged, this, [this] {
        presentMeetings();
        if (m_selection.kind() == SidebarItem::Kind::client)
            route();
    });
    connect(&m_model, &AppModel::userChanged, this, &MainView::presentAccount);
    connect(&m_model, &AppModel::endingChanged, this, &MainView::presentEnding);
    for (auto signal :
         {&AppModel::activeSessionChanged, &AppModel::transcriptInHandChanged, &AppModel::uploadFailureChanged,
          &AppModel::transcriptKeepFailureChanged})
        connect(&m_model, signal, this, &MainView::presentRecording);
    connect(&m_model.capture(), &CaptureControl::failuresChanged, this, &MainView::presentRecording);
    connect(&m_model.editOutbox(), &EditOutbox::conflictsChanged, this, &MainView::presentConflicts);
    for (auto signal : {&EditOutbox::sendFailureChanged, &EditOutbox::editsKeepFailureChanged})
        connect(&m_model.editOutbox(), signal, this, &MainView::presentUnsaved);
    connect(&m_model, &AppModel::sessionRefusedChanged, this, &MainView::presentUnsaved);
    // Single shot; presentMeetings arms it again through scheduleDayChange.
    m_dayChange.setSingleShot(true);
    connect(&m_dayChange, &QTimer::timeout, this, &MainView::presentMeetings);

    tintIcons();
    // Rows are filled before route and syncListSelection so the selected item's row exists when it
    // is looked up.
    presentMeetings();
    presentAccount();
    presentEnding();
    presentUnsaved();
    route();
    syncListSelection();
}

MainView::~MainView()
{
    // The screens' leave steps and callbacks still find this view whole.
    delete m_detail;
}

QWidget *MainView::buildSidebar()
{
    auto *sidebar = new QWidget;
    m_sidebar = sidebar;
    sidebar->setObjectName(QStringLiteral("sidebar"));
    sidebar->setMaximumWidth(sidebarMaximumWidth);
    auto *column = new QVBoxLayout(sidebar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_search = new QLineEdit(sidebar);
    m_search->setObjectName(QStringLiteral("sidebarSearch"));
    m_search->setPlaceholderText(tr("Search Meetings"));
    m_search->setClearButtonEnabled(true);
    // Added without an icon; tintIcons supplies one that follows the palette.
    m_searchIcon = m_search->addAction(QIcon(), QLineEdit::LeadingPosition);
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(8, 8, 8, 6);
    searchRow->addWidget(m_search);
    column->addLayout(searchRow);

    m_rows = new SidebarListModel(this);
    m_list = new QListView(sidebar);
    m_list->setObjectName(QStringLiteral("sidebarList"));
    m_list->setModel(m_rows);
    m_list->setItemDelegate(new SidebarDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setMouseTracking(true);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->viewport()->setAutoFillBackground(false);
    column->addWidget(m_list, 1);
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &MainView::listSelectionChanged);
    // The arrow keys only move through the list (the focus stays in it); a click or Return
    // opens the meeting for typing.
    connect(m_list, &QAbstractItemView::clicked, this, &MainView::openFromList);
    connect(m_list, &QAbstractItemView::activated, this, &MainView::openFromList);
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // A click on empty space or on a row without an id gives an empty id and no menu.
        const QString id = m_list->indexAt(pos).data(SidebarListModel::IdRole).toString();
        if (id.isEmpty())
            return;
        QMenu *menu = meetingMenu(id, m_list);
        // Each menu frees itself once closed, so repeated right-clicks do not pile up menus.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_list->viewport()->mapToGlobal(pos));
    });
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        // Filtering changes the rows and with them the list's selection. The flag keeps that from
        // changing m_selection, and the selection is restored afterwards.
        m_syncingList = true;
        m_rows->setSearch(text);
        m_syncingList = false;
        syncListSelection();
    });

    column->addWidget(new Divider(0.55, sidebar));
    m_account = new SidebarAccountButton(tr("Coach"), sidebar);
    m_accountMenu = new QMenu(m_account);
    m_accountMenu->setObjectName(QStringLiteral("accountMenu"));
    m_account->setMenu(m_accountMenu);
    auto *accountRow = new QHBoxLayout;
    accountRow->setContentsMargins(12 - 10, 10 - 8, 12 - 10, 10 - 8);
    accountRow->addWidget(m_account);
    column->addLayout(accountRow);
    return sidebar;
}

QString MainView::search() const
{
    return m_search->text();
}

void MainView::setSelection(const SidebarItem &item)
{
    // Reselecting the current item only restores the list's highlight, for example after a filter
    // change.
    if (item == m_selection) {
        syncListSelection();
        return;
    }
    m_selection = item;
    // Routed before presentRecording, because the banner leaves out the meeting whose screen is
    // shown.
    route();
    presentRecording();
    // After the previous screen has left (a client page clears the context as it goes).
    switch (item.kind()) {
    case SidebarItem::Kind::client:
        m_currentClientContextId = item.id();
        break;
    case SidebarItem::Kind::meeting:
    case SidebarItem::Kind::home:
        m_currentClientContextId.reset();
        break;
    case SidebarItem::Kind::clients:
        // The clients list keeps whatever context its screen set through setClientContext.
        break;
    }
    syncListSelection();
    emit selectionChanged();
}

void MainView::route()
{
    // Callbacks handed to screens do nothing once this view is gone.
    const QPointer<MainView> self(this);
    const auto openNote = [self](const QString &id) {
        if (self)
            self->openMeeting(id);
    };
    const auto setClientContext = [self](const std::optional<QString> &id) {
        if (self)
            self->m_currentClientContextId = id;
    };

    switch (m_selection.kind()) {
    case SidebarItem::Kind::home:
        // Reselecting home keeps the existing dashboard.
        if (m_route != Route::home) {
            m_route = Route::home;
            m_detail->show(new HomeDashboard(m_model, openNote, [self](const QString &id) {
                if (self)
                    self->setSelection(SidebarItem::client(id));
            }));
        }
        break;
    case SidebarItem::Kind::clients:
        if (m_route != Route::clients) {
            m_route = Route::clients;
            m_detail->show(clientStack(new ClientsView(m_model, openNote, setClientContext, nullptr, m_clock)));
        }
        break;
    case SidebarItem::Kind::client: {
        // The client is looked up on every call, so a client that has been removed falls to the
        // not-found screen, which is built only once.
        const std::optional<Client> client = clientWithId(m_selection.id());
        if (!client) {
            if (m_route != Route::clientMissing) {
                m_route = Route::clientMissing;
                auto *missing =
                    new EmptyStateView(QStringLiteral("person.crop.circle.badge.questionmark"), tr("Client Not Found"));
                missing->setObjectName(QStringLiteral("clientNotFound"));
                m_detail->show(missing);
            }
        } else if (m_route == Route::clientPage) {
            // Another client's page keeps the page and hands it the client.
            auto *page = static_cast<ClientDetailView *>(static_cast<NavigationStack *>(m_detail->screen())->root());
            page->setClient(*client); // the page keeps and guards its own work
        } else {
            m_route = Route::clientPage;
            m_detail->show(clientStack(new ClientDetailView(m_model, *client, openNote, setClientContext, nullptr, m_clock)));
        }
        break;
    }
    case SidebarItem::Kind::meeting: {
        auto *note = qobject_cast<NoteView *>(m_detail->screen());
        // A new note screen is built when another route is shown, when the screen is not a note,
        // or when the note is for another meeting.
        if (m_route != Route::note || !note || note->meetingId() != m_selection.id()) {
            m_route = Route::note;
            note = new NoteView(m_model, m_selection.id(), std::make_shared<DesktopMailComposer>(), m_clock);
            m_detail->show(note);
            // Shown in place of the screen the coach was on: its notes take the typing.
            if (holdsFocus(note))
                note->focusNotesOnceShown();
        }
        break;
    }
    }
}

NavigationStack *MainView::clientStack(DetailScreen *root)
{
    auto *stack = new NavigationStack(root);
    // On the list, each opened page is wired for removal and pushed. A page at the root is wired
    // directly.
    if (auto *list = qobject_cast<ClientsView *>(root)) {
        connect(list, &ClientsView::pageOpened, stack, [this, stack](ClientDetailView *page) {
            closeOnRemoval(stack, page);
            stack->push(page);
        });
    } else if (auto *page = qobject_cast<ClientDetailView *>(root)) {
        closeOnRemoval(stack, page);
    }
    return stack;
}

void MainView::closeOnRemoval(NavigationStack *stack, ClientDetailView *page)
{
    // Pushed over the list, the page is dismissed; as the client route itself, home shows.
    // Queued: the page asks from inside its own removal task.
    const QPointer<ClientDetailView> guarded(page);
    // The guard drops the queued call if the page was deleted before it ran.
    connect(page, &ClientDetailView::dismissRequested, stack, [this, stack, guarded] {
        if (!guarded)
            return;
        if (stack->root() == guarded)
            setSelection(SidebarItem::home());
        else
            stack->dismiss(guarded);
    }, Qt::QueuedConnection);
}

QWidget *MainView::detail() const
{
    return m_detail->screen();
}

void MainView::syncListSelection()
{
    m_syncingList = true;
    const int row = m_rows->rowOf(m_selection);
    // -1 when the selection has no row, for example when the search filters it out. The list then
    // shows nothing selected.
    if (row < 0) {
        m_list->clearSelection();
    } else {
        const QModelIndex index = m_rows->index(row);
        // Moves both the current index and the selection, so keyboard navigation continues from
        // the selected row.
        m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    }
    m_syncingList = false;
}

void MainView::openMeeting(const QString &id)
{
    setSelection(SidebarItem::meeting(id));
    // Focus moves only when the note now shown is this meeting.
    if (auto *note = qobject_cast<NoteView *>(m_detail->screen()); note && note->meetingId() == id)
        note->focusNotesOnceShown();
}

void MainView::openFromList(const QModelIndex &index)
{
    const std::optional<SidebarItem> item = m_rows->itemAt(index.row());
    // Only meeting rows open here; other rows act through the selection alone.
    if (item && item->kind() == SidebarItem::Kind::meeting)
        openMeeting(item->id());
}

void MainView::listSelectionChanged()
{
    if (m_syncingList)
        return;
    const QModelIndexList selected = m_list->selectionModel()->selectedIndexes();
    // A cleared selection does not navigate.
    if (selected.isEmpty())
        return;
    if (const std::optional<SidebarItem> item = m_rows->itemAt(selected.first().row()))
        setSelection(*item);
}

void MainView::presentMeetings()
{
    m_syncingList = true;
    m_rows->setMeetings(m_model.meetings(), m_model.clients());
    m_syncingList = false;
    presentRecording();
    presentConflicts();
    syncListSelection();
    // The day timer is armed again each time, so "Today" labels follow the rows that were just
    // rebuilt.
    scheduleDayChange();
}

void MainView::presentRecording()
{
    QList<RecordingMark> marks = RecordingMark::all(m_model);
    // The rows get every mark; only the banner leaves out the meeting that is on screen.
    m_rows->setMarks(marks);
    // A meeting's own screen tells all of its recording.
    marks.removeIf([this](const RecordingMark &mark) { return m_selection == SidebarItem::meeting(mark.meetingId); });
    if (marks.isEmpty()) {
        m_bannerMeetingId.clear();
        m_recordingBanner->setState({});
        return;
    }
    // Example: three marks, one of them for the selected meeting. The banner tells the first of
    // the remaining two and counts 1 other.
    const RecordingMark &mark = marks.constFirst();
    m_bannerMeetingId = mark.meetingId;
    const QList<Meeting> &meetings = m_model.meetings();
    const auto meeting =
        std::find_if(meetings.begin(), meetings.end(), [&mark](const Meeting &m) { return m.id == mark.meetingId; });
    // A meeting no longer listed goes by the title it was recorded under.
    Meeting shown;
    if (meeting != meetings.end()) {
        shown = *meeting;
    } else {
        shown.id = mark.meetingId;
        shown.title = m_model.keptTranscriptTitle(mark.meetingId);
    }
    // A kept transcript goes by the day and time it was recorded too: two of one title differ.
    const QString title = HomeLists::recentTitle(shown);
    const TranscriptKeeper::Stopped *kept = std::as_const(m_model.transcriptKeeper()).stopped(mark.meetingId);
    m_recordingBanner->setState(
        RecordingBanner::stateOf(mark, kept ? kept->meeting.name(title) : title, marks.size() - 1));
}

void MainView::presentNewMeeting()
{
    // A second recording cannot start beside this one: the greyed action says so where the
    // coach points, rather than a refusal after the click.
    const bool recording = m_model.isRecording();
    // Disabled while the model is busy or a recording runs.
    m_newMeeting->setEnabled(!m_model.busy() && !recording);
    m_newMeeting->setToolTip(recording ? tr("A meeting is being recorded. Stop it to start a new one.") : QString());
}

void MainView::presentConflicts()
{
    m_conflictBanner->setState(EditConflictBanner::stateOf(m_model));
}

void MainView::presentUnsaved()
{
    m_unsavedBanner->setState(UnsavedEditsBanner::stateOf(m_model.editOutbox(), m_model.sessionRefused()));
}

void MainView::compareConflict()
{
    // Only the first conflict is compared. The dialog is parented to this view and opened without
    // blocking.
    const QList<EditOutbox::Conflict> conflicts = m_model.editOutbox().conflicts();
    if (conflicts.isEmpty())
        return;
    (new EditConflictDialog(m_model, conflicts.constFirst().key, this))->open();
}

void MainView::scheduleDayChange()
{
    // "Today" and "Yesterday" move on at midnight in the user's zone.
    const DateContext &context = DateText::context();
    const QDateTime now = context.now().toTimeZone(context.zone);
    const QDateTime midnight(now.date().addDays(1), QTime(0, 0), context.zone);
    // Example: at 23:59:30 the wait is 30000 + 1000 = 31000 ms, so the timer fires a second after
    // midnight. If the difference is not positive, the timer still waits at least 1000 ms.
    m_dayChange.start(std::chrono::milliseconds(std::max<qint64>(1000, now.msecsTo(midnight) + 1000)));
}

void MainView::presentAccount()
{
    const std::optional<QString> label = userLabel();
    m_account->setSubtitle(label);
    // The menu is rebuilt on each user change, so the label line appears only when there is a
    // user.
    m_accountMenu->clear();
    if (label) {
        QAction *line = m_accountMenu->addAction(PlainText::mnemonicSafe(*label));
        line->setObjectName(QStringLiteral("accountUserLabel"));
        line->setEnabled(false);
        m_accountMenu->addSeparator();
    }
    QAction *settings = m_accountMenu->addAction(tr("Settings..."), this, &MainView::showSettings);
    settings->setObjectName(QStringLiteral("settingsAction"));
    QAction *signOutAction = m_accountMenu->addAction(tr("Sign Out"), this, [this] { signOut(m_model, this); });
    signOutAction->setObjectName(QStringLiteral("signOutAction"));
}

std::optional<QString> MainView::userLabel() const
{
    const std::optional<User> &user = m_model.user();
    if (!user)
        return std::nullopt;
    // A full name is preferred; otherwise the email is shown.
    return user->fullName ? *user->fullName : user->email;
}

std::optional<Client> MainView::clientWithId(const QString &id) const
{
    for (const Client &client : m_model.clients()) {
        if (client.id == id)
            return client;
    }
    return std::nullopt;
}

std::optional<Client> MainView::newMeetingClient() const
{
    // The selected client page wins; otherwise the remembered context is used. A client that no
    // longer exists gives none.
    const std::optional<QString> id =
        m_selection.kind() == SidebarItem::Kind::client ? std::optional(m_selection.id()) : m_currentClientContextId;
    return id ? clientWithId(*id) : std::nullopt;
}

QList<SidebarMeeting> MainView::meetingRows() const
{
    return m_rows->rows();
}

QList<SidebarMeeting> MainView::filteredMeetingRows() const
{
    return m_rows->filteredRows();
}

void MainView::presentEnding()
{
    const std::optional<AppModel::End> ending = m_model.ending();
    // The notes saves were handed over as the wait began: typing from then on would be
    // neither sent nor kept, and a new recording or sign-out would race the ending.
    for (QWidget *part : {static_cast<QWidget *>(m_toolbar), static_cast<QWidget *>(m_split),
                          static_cast<QWidget *>(m_settings.data())}) {
        // The settings pointer is null when no sheet is open.
        if (part)
            part->setEnabled(!ending);
    }
    m_endingNotice->setVisible(ending.has_value());
    if (ending)
        m_endingNotice->setText(*ending == AppModel::End::signOut
                                    ? tr("Signing out… Editing is paused while your notes are saved.")
                                    : tr("Quitting… Editing is paused while your notes are saved."));
}

void MainView::showSettings()
{
    // Only one sheet exists at a time. m_settings turns null when the sheet deletes itself on
    // close.
    if (m_settings) {
        m_settings->raise();
        return;
    }
    auto *sheet = new QDialog(this);
    sheet->setObjectName(QStringLiteral("settingsSheet"));
    sheet->setWindowTitle(tr("Settings"));
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setMinimumSize(settingsMinimumSize);
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 0, 0, 12);
    // The guard makes SettingsView's dismiss callback do nothing once the sheet is gone.
    const QPointer<QDialog> dismiss(sheet);
    column->addWidget(new SettingsView(m_model, [dismiss] {
        if (dismiss)
            dismiss->close();
    }, sheet), 1);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(20, 0, 20, 0);
    buttons->addStretch(1);
    auto *done = new QPushButton(tr("Done"), sheet);
    done->setObjectName(QStringLiteral("settingsDoneButton"));
    done->setDefault(true);
    connect(done, &QPushButton::clicked, sheet, &QDialog::close);
    buttons->addWidget(done);
    column->addLayout(buttons);
    m_settings = sheet;
    sheet->open();
}

QMenu *MainView::meetingMenu(const QString &meetingId, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("meetingMenu"));
    QAction *remove = menu->addAction(
        AppIcons::tinted(QStringLiteral("trash"), 16, menu->palette().color(QPalette::Text), devicePixelRatioF()),
        tr("Delete"));
    remove->setObjectName(QStringLiteral("deleteMeetingAction"));
    // The meeting being recorded stays until its transcript is sent or discarded; the
    // greyed action says why where the coach points.
    const std::optional<QString> refusal = m_model.deleteRefusal(meetingId);
    remove->setEnabled(!refusal);
    // Tooltips are shown only when there is a refusal to explain. The caller owns the menu.
    if (refusal) {
        remove->setToolTip(*refusal);
        menu->setToolTipsVisible(true);
    }
    connect(remove, &QAction::triggered, this, [this, meetingId] { deleteMeeting(meetingId); });
    return menu;
}

void MainView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // std::exchange lets the rest run only once, on the first non-spontaneous show.
    if (event->spontaneous() || std::exchange(m_startedUp, true))
        return;
    // The focus starts on the screen shown: a window holding none hands it to its first field
    // (the search) whenever it is active again, after a sheet or another application.
    if (!window()->focusWidget())
        m_detail->screen()->setFocus(Qt::OtherFocusReason);
    // Shown inside a window already on screen (after signing in), its state now is the
    // starting point; in a window opening with it, the first activation is the opening.
    const QWindow *handle = window()->windowHandle();
    auto *scene = new SceneActivity(window(), handle && handle->isVisible(), this);
    // Each activation asks for a refresh that is not forced, so the gap check in refreshCalendar
    // applies.
    connect(scene, &SceneActivity::activated, this, [this] { refreshCalendar(false); });
    startUp();
}

bool MainView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_split->handle(1)) {
        // Pressing the divider lowers the minimum so the drag can narrow the sidebar. Releasing
        // pins the minimum to the width reached, so resizing the window cannot squeeze the sidebar
        // afterwards.
        if (event->type() == QEvent::MouseButtonPress)
            m_sidebar->setMinimumWidth(sidebarMinimumWidth);
        else if (event->type() == QEvent::MouseButtonRelease)
            m_sidebar->setMinimumWidth(m_sidebar->width());
    }
    return QWidget::eventFilter(watched, event);
}

void MainView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Palette changes such as switching between light and dark recolour the search icon.
    if (event->type() == QEvent::PaletteChange)
        tintIcons();
}

void MainView::tintIcons()
{
    m_searchIcon->setIcon(
        AppIcons::tinted(QStringLiteral("magnifyingglass"), 14, AppStyle::secondary(palette()), devicePixelRatioF()));
}

QCoro::Task<void> MainView::startUp()
{
    // After each await the view may have been destroyed. The model reference is kept in a local so
    // it can still be used after `this` is gone.
    const QPointer<MainView> self(this);
    AppModel &model = m_model;
    co_await model.loadClients();
    if (!self)
        co_return;
    co_await model.loadMeetings();
    if (!self)
        co_return;
    co_await model.loadTemplates();
    if (!self || !model.isAuthenticated())
        co_return;
    // The time is stamped before loading, so an activation during the load is skipped by the gap
    // check.
    m_lastCalendarRefresh = m_clock->now();
    co_await model.loadCalendar();
}

QCoro::Task<void> MainView::refreshCalendar(bool force)
{
    if (!m_model.isAuthenticated())
        co_return;
    const Scheduler::Duration now = m_clock->now();
    // Without force, a refresh sooner than calendarRefreshGapSeconds after the last one is
    // skipped. The first refresh, with no stamp yet, always runs.
    if (!force && m_lastCalendarRefresh
        && std::chrono::duration<double>(now - *m_lastCalendarRefresh).count() < calendarRefreshGapSeconds)
        co_return;
    m_lastCalendarRefresh = now;
    co_await m_model.loadCalendar();
}

QCoro::Task<void> MainView::newMeeting()
{
    const QPointer<MainView> self(this);
    AppModel &model = m_model;
    const std::optional<QString> id = co_await model.newNote(newMeetingClient(), AppModel::newNoteTitle, std::nullopt);
    if (!id || !self)
        co_return;
    // Meetings are reloaded first so the new meeting's row exists before it is selected.
    co_await model.loadMeetings();
    if (!self)
        co_return;
    self->setSelection(SidebarItem::meeting(*id));
    // What the coach types next is the meeting's notes.
    if (auto *note = qobject_cast<NoteView *>(self->m_detail->screen()); note && note->meetingId() == *id)
        note->focusNotes();
}

QCoro::Task<void> MainView::deleteMeeting(QString meetingId)
{
    if (m_selection == SidebarItem::meeting(meetingId))
        setSelection(SidebarItem::home());
    co_await m_model.deleteMeeting(meetingId);
}

} // namespace cobblewick
