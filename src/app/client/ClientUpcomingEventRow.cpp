/*
 * Shows one upcoming calendar event as a card: a date badge, the elided title, the time, an
 * optional Video label and an Open button that asks the page model to open the event. The button's
 * enabled state follows `canOpenEvent`, and it is refreshed on each `derivedChanged` from the
 * shared page. As a result, it greys out while the page refuses to open this event.
 */
#include "client/ClientUpcomingEventRow.h"

#include "client/ClientPageModel.h"
#include "components/EventDateBadge.h"
#include "components/EventMetaLabel.h"
#include "client/SymbolButton.h"
#include "style/AppStyle.h"
#include "style/ElidedLabel.h"
#include "style/FlowLayout.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace cobblewick {

ClientUpcomingEventRow::ClientUpcomingEventRow(const CalendarEvent &event, std::shared_ptr<ClientPageModel> page,
                                               QWidget *parent)
    : QFrame(parent), m_event(event), m_page(std::move(page)),
      m_open(new SymbolButton(QStringLiteral("arrow.up.right"), QStringLiteral("Open"), 13, this))
{
    setObjectName(QStringLiteral("upcomingEventRow"));
    auto *title = new ElidedLabel(this);
    title->setObjectName(QStringLiteral("eventTitle"));
    title->setFont(AppStyle::font(14, QFont::DemiBold));
    title->setFullText(ClientPageModel::eventTitle(event));
    auto *time = new EventMetaLabel(QStringLiteral("clock"), ClientPageModel::eventTimeText(event), this);
    time->setObjectName(QStringLiteral("eventTime"));
    // Short of room, "Video" goes under the time.
    auto *details = new FlowLayout(12, 4);
    details->addWidget(time);
    // `hasVideo` is true only for a meeting URL that is present and not empty; otherwise the
    // details hold the time alone.
    if (ClientPageModel::hasVideo(event)) {
        auto *video = new EventMetaLabel(QStringLiteral("video"), QStringLiteral("Video"), this);
        video->setObjectName(QStringLiteral("eventVideo"));
        details->addWidget(video);
    }
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    column->addWidget(title);
    column->addLayout(details);

    m_open->setObjectName(QStringLiteral("openEventButton"));
    connect(m_open, &QPushButton::clicked, this, [this] {
        // `canOpenEvent` is checked again at click time, so a click that lands before
        // `updateEnabled` has run cannot start a second open for the same event.
        if (m_page->canOpenEvent(m_event.id))
            m_page->openEvent(m_event.id);
    });
    // The row is the connection's context, so the connection ends when the row is deleted while
    // the shared page lives on.
    connect(m_page.get(), &ClientPageModel::derivedChanged, this, &ClientUpcomingEventRow::updateEnabled);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 9, 10, 9);
    row->setSpacing(12);
    row->addWidget(new EventDateBadge(event.startsAt, this), 0, Qt::AlignVCenter);
    row->addLayout(column, 1);
    row->addWidget(m_open, 0, Qt::AlignVCenter);
    // This sets the initial state; after that, only `derivedChanged` updates the button.
    updateEnabled();
}

void ClientUpcomingEventRow::updateEnabled()
{
    m_open->setEnabled(m_page->canOpenEvent(m_event.id));
}

void ClientUpcomingEventRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The whole row is drawn as a card background behind the child widgets.
    AppStyle::paintCard(painter, rect(), palette(), 13, 0.045);
}

} // namespace cobblewick
