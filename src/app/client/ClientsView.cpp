/*
 * Builds the clients screen: a list view over ClientListModel inside a width-capped column, which
 * scrolls as one page in a QScrollArea, with an empty-state view shown instead when the model has
 * no clients. present() runs once at construction and again on every clientsChanged. It switches
 * between the list and the empty view and fixes the list's height to its rows, so the scroll area
 * scrolls and the list never does. Clicks and activations go through openClient, which emits a new
 * client page. The new-client sheet is held by a QPointer, so only one is open at a time.
 */
#include "client/ClientsView.h"

#include "app/AppModel.h"
#include "client/ClientDetailView.h"
#include "client/ClientListDelegate.h"
#include "client/ClientListModel.h"
#include "client/NewClientSheet.h"
#include "components/EmptyStateView.h"
#include "components/PageWidth.h"
#include "style/AppStyle.h"
#include "style/SymbolAction.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

namespace cobblewick {

namespace {
// The column never grows past this width. The outer layout's stretch takes any spare width to the
// column's right.
constexpr int maxListWidth = 760;
constexpr int emptyMinimumHeight = 280;
// The page's bottom margin. When rows show, present() takes one row gap off it, because the last
// row already holds that gap.
constexpr int bottomPadding = 80;
} // namespace

ClientsView::ClientsView(AppModel &model, OpenNote openNote, SetClientContext setClientContext, QWidget *parent,
                         std::shared_ptr<Scheduler> scheduler)
    : DetailScreen(parent)
    , m_model(model)
    , m_openNote(std::move(openNote))
    , m_setClientContext(std::move(setClientContext))
    , m_scheduler(std::move(scheduler))
    , m_rows(new ClientListModel(model, this))
    , m_scroll(new QScrollArea(this))
    , m_list(new QListView)
    , m_add(new SymbolAction(QStringLiteral("plus"), QStringLiteral("Add Client"), this, SymbolAction::Tint::accent))
{
    setObjectName(QStringLiteral("clientsView"));
    setWindowTitle(QStringLiteral("Clients"));
    m_add->setObjectName(QStringLiteral("addClientAction"));
    connect(m_add, &QAction::triggered, this, &ClientsView::showNewClientSheet);

    auto *heading = new QLabel(QStringLiteral("Clients"));
    heading->setObjectName(QStringLiteral("clientsHeading"));
    heading->setFont(AppStyle::font(30, QFont::DemiBold));

    // The list is as tall as its rows and scrolls with the heading, in the page.
    m_list->setObjectName(QStringLiteral("clientList"));
    m_list->setModel(m_rows);
    m_list->setItemDelegate(new ClientListDelegate(m_list));
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    // Mouse clicks and keyboard activation both open the row. openClient drops rows that are out
    // of range.
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) { openClient(index.row()); });
    connect(m_list, &QListView::activated, this, [this](const QModelIndex &index) { openClient(index.row()); });
    // The keyboard's current row stays in view of the page.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &index) {
        // The list has no scroll bars and a fixed height, so its row rectangle is moved into page
        // coordinates by adding the list's y. The margin of half a row keeps the whole row in
        // view. For example, a 60 px row at y 120 in a list at y 80 gives centre 230, with 200 to
        // 260 kept visible.
        const QRect row = m_list->visualRect(index);
        m_scroll->ensureVisible(0, m_list->y() + row.center().y(), 0, row.height() / 2);
    });

    m_empty = new EmptyStateView(QStringLiteral("person.2"), QStringLiteral("No Clients"),
                                 QStringLiteral("Add a client to track meetings, notes, goals, and follow-ups."));
    m_empty->setObjectName(QStringLiteral("noClients"));
    m_empty->setMinimumHeight(emptyMinimumHeight);

    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 34, 0, 0);
    column->setSpacing(22);
    column->addWidget(heading);
    column->addWidget(m_list);
    column->addWidget(m_empty);
    // Keeps the heading and the list at the top when the page is taller than its content.
    column->addStretch(1);
    auto *limited = new QWidget;
    limited->setLayout(column);
    limited->setMaximumWidth(maxListWidth);
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("clientsPage"));
    auto *outer = new QHBoxLayout(page);
    outer->addWidget(limited, 1);
    outer->addStretch(0);

    m_scroll->setObjectName(QStringLiteral("clientsScroll"));
    // The page follows the viewport's width, and the horizontal bar stays off, so the column wraps
    // to the view rather than scrolling sideways.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setWidget(page);
    followPageMinimum(*m_scroll, *this);
    page->setAutoFillBackground(false); // the scroll area fills its widget
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(m_scroll);

    // Runs at once as well, because the model may already hold clients when the view is built.
    connect(&m_model, &AppModel::clientsChanged, this, &ClientsView::present);
    present();
}

QSize ClientsView::minimumSizeHint() const
{
    // The width comes from the scrolled page, not from the scroll area's own hint. The height
    // stays the base screen's.
    return {pageMinimumWidth(*m_scroll), DetailScreen::minimumSizeHint().height()};
}

void ClientsView::present()
{
    // Visibility follows the model's clients, while the height follows the item model's row count.
    const bool empty = m_model.clients().isEmpty();
    m_list->setVisible(!empty);
    m_empty->setVisible(empty);
    const int rows = m_rows->rowCount();
    // Uniform item sizes let row 0 stand for every row: 5 rows of 64 px give 320. With no rows the
    // height is 0, and sizeHintForRow(0) is never asked of an empty model.
    m_list->setFixedHeight(rows > 0 ? rows * m_list->sizeHintForRow(0) : 0);
    // Each row holds the gap below it; the last one's counts in the page's bottom padding.
    m_scroll->widget()->layout()->setContentsMargins(48, 0, 48,
                                                     bottomPadding - (empty ? 0 : ClientListDelegate::rowGap));
}

void ClientsView::openClient(int row)
{
    // Drops indices that no longer match the model's client list.
    if (row < 0 || row >= m_model.clients().size())
        return;
    // The page is made without a parent, because the signal's receiver takes ownership. Both
    // callbacks and the scheduler pass through unchanged.
    emit pageOpened(
        new ClientDetailView(m_model, m_model.clients().at(row), m_openNote, m_setClientContext, nullptr, m_scheduler));
}

void ClientsView::showNewClientSheet()
{
    // The QPointer becomes null once the sheet is deleted on close, so a second "Add Client" while
    // a sheet is open does nothing.
    if (m_sheet)
        return;
    // A new sheet each time: its fields start empty.
    m_sheet = new NewClientSheet(m_model, this);
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    // open() shows the window-modal sheet and returns at once.
    m_sheet->open();
}

void ClientsView::showEvent(QShowEvent *event)
{
    // The base class handles the event first; the reload follows only for non-spontaneous shows.
    DetailScreen::showEvent(event);
    // Shown anew (first time, or back from a client page): the list is read again.
    if (!event->spontaneous())
        m_model.loadClients();
}

} // namespace cobblewick
