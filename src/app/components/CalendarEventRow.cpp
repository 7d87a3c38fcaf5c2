/*
 * Builds one event row and keeps it in step with the model. The constructor lays out the badge,
 * the title and meta column, the client menu button and the two icon buttons, then calls
 * present(). present() fills every widget from m_event and ends in showClient(), which rebuilds
 * the menu and calls updateEnabled(), so every refresh also reapplies the busy state. Linking and
 * meeting creation run as detached coroutines that get a model pointer, the event id and the
 * callback by value.
 */
#include "CalendarEventRow.h"

#include "DateText.h"
#include "EventActionIcon.h"
#include "EventDateBadge.h"
#include "EventMetaLabel.h"
#include "app/AppModel.h"
#include "style/AppIcons.h"
#include "style/AppStyle.h"
#include "style/ElidedButton.h"
#include "style/ElidedLabel.h"
#include "style/FlowLayout.h"
#include "style/PlainText.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace cobblewick {

namespace {

// Used both as the button's icon size and as the pixel size the tinted icon is drawn at, so the
// two match.
constexpr int menuIconSize = 14;
// A long client name is cut here rather than crowd out the event's title and time.
constexpr int menuMaximumWidth = 280;

// Detached work of the row: each takes its own copies, never the row.
QCoro::Task<void> link(AppModel *model, QString eventId, std::optional<QString> clientId)
{
    // Only the model pointer is held across the await, so the model must outlive the request; the
    // row may already be gone when it resumes.
    co_await model->linkEvent(std::move(eventId), std::move(clientId));
}

QCoro::Task<void> createAndOpen(AppModel *model, QString eventId, CalendarEventRow::OpenNote openNote)
{
    // When the model yields no meeting id nothing opens; otherwise the copied callback gets the
    // new id, even if the row was deleted meanwhile.
    if (const std::optional<QString> meetingId = co_await model->createSessionFromEvent(std::move(eventId)))
        openNote(*meetingId);
}

} // namespace

CalendarEventRow::CalendarEventRow(AppModel &model, const CalendarEvent &event, OpenNote openNote,
                                   OpenClient openClient, QWidget *parent)
    : QFrame(parent)
    , m_model(model)
    , m_event(event)
    , m_openNote(std::move(openNote))
    , m_openClient(std::move(openClient))
    , m_badge(new EventDateBadge(std::nullopt, this))
    , m_title(new ElidedLabel(this))
    , m_time(new EventMetaLabel(QStringLiteral("clock"), {}, this))
    , m_video(new EventMetaLabel(QStringLiteral("video"), QStringLiteral("Video"), this))
    , m_clientMenuButton(new ElidedButton(this))
    , m_clientMenu(new QMenu(this))
    , m_openClientButton(new EventActionIcon(QStringLiteral("person.crop.circle"), this))
    , m_meetingButton(new EventActionIcon(QStringLiteral("play.fill"), this))
{
    setObjectName(QStringLiteral("calendarEventRow"));
    m_title->setObjectName(QStringLiteral("eventTitle"));
    m_title->setFont(AppStyle::font(14, QFont::DemiBold));
    m_time->setObjectName(QStringLiteral("eventTime"));
    m_video->setObjectName(QStringLiteral("eventVideo"));

    m_clientMenuButton->setObjectName(QStringLiteral("eventClientMenu"));
    m_clientMenuButton->setIconSize({menuIconSize, menuIconSize});
    m_clientMenuButton->setMaximumWidth(menuMaximumWidth);
    m_clientMenuButton->setMenu(m_clientMenu);
    m_clientMenu->setObjectName(QStringLiteral("eventClientMenuItems"));
    m_openClientButton->setObjectName(QStringLiteral("eventOpenClient"));
    m_meetingButton->setObjectName(QStringLiteral("eventOpenMeeting"));
    m_meetingButton->setToolTip(QStringLiteral("Open meeting notes"));

    // Short of room, "Video" goes under the time.
    auto *meta = new FlowLayout(12, 4);
    meta->addWidget(m_time);
    meta->addWidget(m_video);
    auto *column = new QVBoxLayout;
    column->setSpacing(6);
    column->addWidget(m_title);
    column->addLayout(meta);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(m_openClientButton);
    buttons->addWidget(m_meetingButton);

    // The column has stretch 1, so it takes all spare width while the badge, menu button and icon
    // buttons keep their preferred sizes.
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(14);
    row->addWidget(m_badge, 0, Qt::AlignVCenter);
    row->addLayout(column, 1);
    row->addWidget(m_clientMenuButton, 0, Qt::AlignVCenter);
    row->addLayout(buttons);

    // Checks the link again at click time and skips an empty callback, although updateEnabled()
    // already disables the button without a link.
    connect(m_openClientButton, &QAbstractButton::clicked, this, [this] {
        if (m_event.linkedClientId && m_openClient)
            m_openClient(*m_event.linkedClientId);
    });
    // The id and the callback are copied at the moment of the click, so a later setEvent() does
    // not change the meeting being made.
    connect(m_meetingButton, &QAbstractButton::clicked, this,
            [this] { createAndOpen(&m_model, m_event.id, m_openNote); });
    // A busy change only toggles enabled states; a change of the client list renames the button
    // and rebuilds the menu items.
    connect(&m_model, &AppModel::busyChanged, this, &CalendarEventRow::updateEnabled);
    connect(&m_model, &AppModel::clientsChanged, this, &CalendarEventRow::showClient);

    present();
}

void CalendarEventRow::setEvent(const CalendarEvent &event)
{
    m_event = event;
    present();
}

void CalendarEventRow::present()
{
    m_badge->setDateString(m_event.startsAt);
    m_title->setFullText(m_event.title.value_or(QStringLiteral("Untitled Event")));
    const QString time = DateText::timeRange(m_event.startsAt, m_event.endsAt);
    // timeRange() is empty only when neither start nor end can be read, which the row shows as an
    // all-day event.
    m_time->setTitle(time.isEmpty() ? QStringLiteral("All day") : time);
    m_video->setVisible(m_event.meetingUrl && !m_event.meetingUrl->isEmpty());
    m_openClientButton->setToolTip(m_event.linkedClientId ? QStringLiteral("Open client")
                                                          : QStringLiteral("Assign a client first"));
    showClient();
}

void CalendarEventRow::showClient()
{
    const bool linked = m_event.linkedClientId.has_value();
    const QString label = linked ? m_model.clientName(m_event.linkedClientId) : QStringLiteral("Assign client");
    m_clientMenuButton->setText(PlainText::mnemonicSafe(label));
    // The tint comes from the current palette, which is why changeEvent() reruns this method on a
    // palette change.
    m_clientMenuButton->setIcon(AppIcons::tinted(linked ? QStringLiteral("person.crop.circle")
                                                        : QStringLiteral("person.badge.plus"),
                                                 menuIconSize, AppStyle::secondary(palette()), devicePixelRatioF()));

    // The items are made anew in place, so a menu that is open stays open.
    m_clientMenu->clear();
    // The actions capture a model pointer and the id, not the row, so a started link outlives the
    // row; clear() removed the old actions and their connections.
    const QString eventId = m_event.id;
    AppModel *model = &m_model;
    QAction *none = m_clientMenu->addAction(QStringLiteral("No Client"));
    connect(none, &QAction::triggered, this, [model, eventId] { link(model, eventId, std::nullopt); });
    if (!m_model.clients().isEmpty())
        m_clientMenu->addSeparator();
    for (const Client &client : m_model.clients()) {
        QAction *item = m_clientMenu->addAction(PlainText::mnemonicSafe(client.name));
        connect(item, &QAction::triggered, this, [model, eventId, id = client.id] { link(model, eventId, id); });
    }
    updateEnabled();
}

void CalendarEventRow::updateEnabled()
{
    // While the model is busy every control is off; the open-client button also needs a linked
    // client.
    const bool busy = m_model.busy();
    m_clientMenuButton->setEnabled(!busy);
    m_openClientButton->setEnabled(m_event.linkedClientId.has_value() && !busy);
    m_meetingButton->setEnabled(!busy);
}

void CalendarEventRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The card is the whole background; QFrame's own frame is never painted.
    AppStyle::paintCard(painter, rect(), palette(), 14, 0.045);
}

void CalendarEventRow::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    // The base handler runs first, so the new palette is in place before the icon is tinted again.
    if (event->type() == QEvent::PaletteChange)
        showClient();
}

} // namespace cobblewick
