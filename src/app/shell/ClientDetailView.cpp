/*
 * Shows one client: their name, their e-mail, and a list of the model's meetings whose clientId
 * matches theirs, rebuilt whenever the meetings change. Each row keeps its meeting id, which is
 * passed to openNote on activation. The client's id goes to the client-context callback on each
 * show the application causes and whenever setClient switches to another client. leave passes
 * nullopt to clear that context.
 */
#include "shell/ClientDetailView.h"

#include "app/AppModel.h"
#include "shell/HomeLists.h"
#include "style/AppStyle.h"
#include "style/PlainText.h"
#include "style/ToneLabel.h"

#include <QBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QShowEvent>

namespace cobblewick {

ClientDetailView::ClientDetailView(AppModel &model, Client client, OpenNote openNote,
                                   SetClientContext setClientContext, QWidget *parent)
    : DetailScreen(parent), m_model(model), m_client(std::move(client)), m_openNote(std::move(openNote)),
      m_setClientContext(std::move(setClientContext))
{
    setObjectName(QStringLiteral("clientDetailView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(8);
    m_name = new QLabel(this);
    m_name->setObjectName(QStringLiteral("clientName"));
    m_name->setFont(AppStyle::font(22, QFont::DemiBold));
    column->addWidget(m_name);
    m_email = new ToneLabel(ToneLabel::secondary, {}, this);
    m_email->setObjectName(QStringLiteral("clientEmail"));
    column->addWidget(m_email);
    m_meetings = new QListWidget(this);
    m_meetings->setObjectName(QStringLiteral("clientMeetingsList"));
    column->addWidget(m_meetings, 1);
    // The id comes from the UserRole data that present stores on each row.
    connect(m_meetings, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
        m_openNote(item->data(Qt::UserRole).toString());
    });
    connect(&m_model, &AppModel::meetingsChanged, this, &ClientDetailView::present);
    present();
}

void ClientDetailView::setClient(const Client &client)
{
    // Returning early skips both the context call and the rebuild for the same client.
    if (client.id == m_client.id)
        return;
    m_client = client;
    m_setClientContext(m_client.id);
    present();
}

void ClientDetailView::present()
{
    PlainText::setLabel(m_name, m_client.name);
    // A client without an e-mail shows an empty line.
    PlainText::setLabel(m_email, m_client.email.value_or(QString()));
    // Clearing deletes the old rows; each new item joins the list through its constructor parent.
    m_meetings->clear();
    for (const Meeting &meeting : m_model.meetings()) {
        if (meeting.clientId == m_client.id) {
            auto *item = new QListWidgetItem(HomeLists::recentTitle(meeting), m_meetings);
            item->setData(Qt::UserRole, meeting.id);
        }
    }
}

void ClientDetailView::showEvent(QShowEvent *event)
{
    DetailScreen::showEvent(event);
    // Spontaneous show events come from the window system, for example on un-minimizing. Only a
    // show caused by the application sets the context again.
    if (!event->spontaneous())
        m_setClientContext(m_client.id);
}

void ClientDetailView::leave()
{
    m_setClientContext(std::nullopt);
}

} // namespace cobblewick
