/*
 * Shows a meeting's title and its client's name, looking the meeting up by id in the model's list
 * each time present runs. The constructor builds the two labels and reruns present whenever the
 * model's meetings or clients change. The view therefore follows renamed or deleted meetings and
 * clients without being rebuilt.
 */
#include "shell/NoteView.h"

#include "app/AppModel.h"
#include "shell/HomeLists.h"
#include "style/AppStyle.h"
#include "style/PlainText.h"
#include "style/ToneLabel.h"

#include <QBoxLayout>
#include <QLabel>

namespace cobblewick {

NoteView::NoteView(AppModel &model, QString meetingId, QWidget *parent)
    : DetailScreen(parent), m_model(model), m_meetingId(std::move(meetingId))
{
    setObjectName(QStringLiteral("noteView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(28, 24, 28, 24);
    column->setSpacing(8);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("noteTitle"));
    m_title->setFont(AppStyle::font(22, QFont::DemiBold));
    m_title->setWordWrap(true);
    column->addWidget(m_title);
    m_client = new ToneLabel(ToneLabel::secondary, {}, this);
    m_client->setObjectName(QStringLiteral("noteClient"));
    m_client->setFont(AppStyle::font(13, QFont::Medium));
    column->addWidget(m_client);
    column->addStretch(1);
    connect(&m_model, &AppModel::meetingsChanged, this, &NoteView::present);
    connect(&m_model, &AppModel::clientsChanged, this, &NoteView::present);
    present();
}

void NoteView::present()
{
    // This is a linear search by id, so with duplicate ids the first match wins.
    const QList<Meeting> &meetings = m_model.meetings();
    const auto found = std::find_if(meetings.cbegin(), meetings.cend(),
                                    [this](const Meeting &m) { return m.id == m_meetingId; });
    // When no meeting has the id, for example after a delete, the title becomes whatever
    // recentTitle gives an empty Meeting and the client line is cleared.
    if (found == meetings.cend()) {
        PlainText::setLabel(m_title, HomeLists::recentTitle(Meeting{}));
        PlainText::setLabel(m_client, {});
        return;
    }
    PlainText::setLabel(m_title, HomeLists::recentTitle(*found));
    PlainText::setLabel(m_client, m_model.clientName(found->clientId));
}

} // namespace cobblewick
