/*
 * Lists the model's clients by name, in the same order as m_model.clients(), so a row number is
 * also an index into that list. Activating a row pushes a page for that client onto the enclosing
 * navigation stack. The page receives a copy of the client and both callbacks unchanged. Each show
 * caused by the application asks the model to reload, and clientsChanged rebuilds the list.
 */
#include "shell/ClientsView.h"

#include "app/AppModel.h"
#include "shell/ClientDetailView.h"
#include "shell/NavigationStack.h"
#include "style/AppStyle.h"

#include <QBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QShowEvent>

namespace cobblewick {

ClientsView::ClientsView(AppModel &model, OpenNote openNote, SetClientContext setClientContext, QWidget *parent)
    : DetailScreen(parent), m_model(model), m_openNote(std::move(openNote)),
      m_setClientContext(std::move(setClientContext))
{
    setObjectName(QStringLiteral("clientsView"));
    setWindowTitle(tr("Clients"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    auto *title = new QLabel(tr("Clients"), this);
    title->setFont(AppStyle::font(22, QFont::DemiBold));
    column->addWidget(title);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("clientsList"));
    column->addWidget(m_list, 1);
    // Relies on present adding one row per client, in model order.
    connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) { openClient(m_list->row(item)); });
    connect(&m_model, &AppModel::clientsChanged, this, &ClientsView::present);
    present();
}

void ClientsView::present()
{
    m_list->clear();
    for (const Client &client : m_model.clients())
        m_list->addItem(client.name); // item texts are plain
}

void ClientsView::openClient(int row)
{
    NavigationStack *stack = NavigationStack::of(this);
    // Nothing happens without an enclosing stack or when the row is outside the model's list; for
    // example, row() returns -1 for an item that is not in the list.
    if (!stack || row < 0 || row >= m_model.clients().size())
        return;
    // The Client parameter is taken by value, so the page keeps its own copy of the client at that
    // row.
    stack->push(new ClientDetailView(m_model, m_model.clients().at(row), m_openNote, m_setClientContext));
}

void ClientsView::showEvent(QShowEvent *event)
{
    DetailScreen::showEvent(event);
    if (!event->spontaneous())
        m_model.loadClients();
}

} // namespace cobblewick
