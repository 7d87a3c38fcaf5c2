#include "client/ClientsView.h"

#include "app/AppModel.h"
#include "client/ClientDetailView.h"
#include "client/ClientListDelegate.h"
#include "client/ClientListModel.h"
#include "client/NewClientSheet.h"
#include "components/EmptyStateView.h"
#include "client/SymbolButton.h"
#include "style/AppStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace cobblewick {

namespace {
constexpr int maxListWidth = 760;
} // namespace

ClientsView::ClientsView(AppModel &model, OpenNote openNote, SetClientContext setClientContext, QWidget *parent,
                         std::shared_ptr<Scheduler> scheduler)
    : DetailScreen(parent), m_model(model), m_openNote(std::move(openNote)),
      m_setClientContext(std::move(setClientContext)), m_scheduler(std::move(scheduler)),
      m_rows(new ClientListModel(model, this)), m_content(new QStackedWidget(this)), m_list(new QListView(this)),
      m_add(new SymbolButton(QStringLiteral("plus"), QStringLiteral("Add Client"), 13, this))
{
    setObjectName(QStringLiteral("clientsView"));
    setWindowTitle(QStringLiteral("Clients"));

    auto *heading = new QLabel(QStringLiteral("Clients"), this);
    heading->setObjectName(QStringLiteral("clientsHeading"));
    heading->setFont(AppStyle::font(30, QFont::DemiBold));
    m_add->setObjectName(QStringLiteral("addClientButton"));
    connect(m_add, &QPushButton::clicked, this, &ClientsView::showNewClientSheet);
    auto *header = new QHBoxLayout;
    header->addWidget(heading, 1);
    header->addWidget(m_add, 0, Qt::AlignVCenter);

    m_list->setObjectName(QStringLiteral("clientList"));
    m_list->setModel(m_rows);
    m_list->setItemDelegate(new ClientListDelegate(m_list));
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) { openClient(index.row()); });
    connect(m_list, &QListView::activated, this, [this](const QModelIndex &index) { openClient(index.row()); });

    auto *empty = new EmptyStateView(QStringLiteral("person.2"), QStringLiteral("No Clients"),
                                     QStringLiteral("Add a client to track meetings, notes, goals, and follow-ups."));
    empty->setObjectName(QStringLiteral("noClients"));
    empty->setMinimumHeight(280);
    m_content->addWidget(m_list);
    m_content->addWidget(empty);

    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 34, 0, 0);
    column->setSpacing(22);
    column->addLayout(header);
    column->addWidget(m_content, 1);
    auto *limited = new QWidget(this);
    limited->setLayout(column);
    limited->setMaximumWidth(maxListWidth);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(48, 0, 48, 24);
    outer->addWidget(limited, 1);
    outer->addStretch(0);

    connect(&m_model, &AppModel::clientsChanged, this, &ClientsView::present);
    present();
}

void ClientsView::present()
{
    m_content->setCurrentIndex(m_model.clients().isEmpty() ? 1 : 0);
}

void ClientsView::openClient(int row)
{
    if (row < 0 || row >= m_model.clients().size())
        return;
    emit pageOpened(
        new ClientDetailView(m_model, m_model.clients().at(row), m_openNote, m_setClientContext, nullptr, m_scheduler));
}

void ClientsView::showNewClientSheet()
{
    if (m_sheet)
        return;
    // A new sheet each time: its fields start empty.
    m_sheet = new NewClientSheet(m_model, this);
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet->open();
}

void ClientsView::showEvent(QShowEvent *event)
{
    DetailScreen::showEvent(event);
    // Shown anew (first time, or back from a client page): the list is read again.
    if (!event->spontaneous())
        m_model.loadClients();
}

} // namespace cobblewick
