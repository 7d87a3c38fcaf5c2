/*
 * Builds the home page as a scroll area with two headed sections. It rebuilds each section's body
 * whenever the model signals a change in what that body shows. presentUpcoming asks HomeLists for
 * one of five states and swaps in a status card, an empty card or event rows. presentRecent swaps
 * in the recent sessions or a line saying there are none. The status card's buttons are held as
 * member pointers so updateControls can follow the model's busy and sign-in-pending flags. They
 * are nulled each time the card is retired. A show that the application itself causes reloads the
 * calendar.
 */
#include "shell/HomeDashboard.h"

#include "app/AppModel.h"
#include "components/CalendarEventRow.h"
#include "components/PageWidth.h"
#include "shell/HomeLists.h"
#include "shell/RecentSessionRow.h"
#include "shell/RetireWidget.h"
#include "style/AppStyle.h"
#include "style/Divider.h"
#include "style/ToneLabel.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>

namespace cobblewick {
namespace {

// The quiet rounded card behind the calendar's state.
class Card : public QFrame {
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        AppStyle::paintCard(painter, rect(), palette(), 14, 0.045, 0);
    }
};

// The body layout is handed back through the reference so the caller can add section bodies below
// the heading later.
QWidget *section(const QString &objectName, const QString &heading, QVBoxLayout *&body, QWidget *parent)
{
    auto *widget = new QWidget(parent);
    widget->setObjectName(objectName);
    body = new QVBoxLayout(widget);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(10);
    auto *title = new QLabel(heading, widget);
    title->setFont(AppStyle::font(15, QFont::DemiBold));
    body->addWidget(title);
    return widget;
}

// Calls the model without keeping the task; failures reach the user through the model.
void run(AppModel &model, QCoro::Task<void> (AppModel::*operation)())
{
    (model.*operation)();
}

} // namespace

HomeDashboard::HomeDashboard(AppModel &model, OpenNote openNote, OpenClient openClient, QWidget *parent)
    : QScrollArea(parent), m_model(model), m_openNote(std::move(openNote)), m_openClient(std::move(openClient))
{
    setObjectName(QStringLiteral("homeDashboard"));
    setWindowTitle(tr("Home"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("homeContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 24, 20, 24);
    column->setSpacing(44);
    column->addWidget(section(QStringLiteral("upcomingSection"), tr("Upcoming"), m_upcoming, content));
    column->addWidget(section(QStringLiteral("recentSessionsSection"), tr("Recent Sessions"), m_recent, content));
    column->addStretch(1);
    // The content gets its layout before it is handed to the scroll area, which then owns it.
    setWidget(content);
    followPageMinimum(*this, *this);
    // With autofill off, neither the viewport nor the content paints its own background.
    viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);

    // Each of the four calendar signals rebuilds the whole Upcoming body, so several signals
    // arriving together rebuild it several times.
    for (auto signal : {&AppModel::eventsChanged, &AppModel::calendarConnectedChanged,
                        &AppModel::calendarNeedsReconnectChanged, &AppModel::calendarSyncErrorChanged})
        connect(&m_model, signal, this, &HomeDashboard::presentUpcoming);
    connect(&m_model, &AppModel::meetingsChanged, this, &HomeDashboard::presentRecent);
    connect(&m_model, &AppModel::clientsChanged, this, &HomeDashboard::presentRecent);
    // These flags only change the status buttons, so no rebuild is needed.
    connect(&m_model, &AppModel::busyChanged, this, &HomeDashboard::updateControls);
    connect(&m_model, &AppModel::signInPendingChanged, this, &HomeDashboard::updateControls);
    // Built once here so the page has content before any model signal arrives.
    presentUpcoming();
    presentRecent();
}

QSize HomeDashboard::minimumSizeHint() const
{
    return {pageMinimumWidth(*this), QScrollArea::minimumSizeHint().height()};
}

void HomeDashboard::showEvent(QShowEvent *event)
{
    QScrollArea::showEvent(event);
    // Spontaneous shows come from the window system, for example when the window is restored. Only
    // a show the application causes, such as switching to this page, reloads the calendar.
    if (!event->spontaneous())
        run(m_model, &AppModel::loadCalendar);
}

// Creates both buttons and stores them in the member pointers, replacing any earlier ones. The
// cancel button's visibility is left to updateControls.
QWidget *HomeDashboard::statusCard(const QString &message, const QString &buttonTitle, std::function<void()> action)
{
    auto *card = new Card;
    card->setObjectName(QStringLiteral("calendarStatusCard"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    auto *text = new ToneLabel(ToneLabel::secondary, message, card);
    text->setObjectName(QStringLiteral("calendarStatusMessage"));
    text->setWordWrap(true);
    column->addWidget(text);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_statusButton = new QPushButton(buttonTitle, card);
    m_statusButton->setObjectName(QStringLiteral("calendarStatusButton"));
    // Connected with the dashboard as context, so the action is dropped together with the
    // dashboard.
    connect(m_statusButton, &QPushButton::clicked, this, std::move(action));
    buttons->addWidget(m_statusButton);
    // The browser may be left open for minutes; the wait can be ended here.
    m_cancelButton = new QPushButton(tr("Cancel"), card);
    m_cancelButton->setObjectName(QStringLiteral("calendarCancelButton"));
    connect(m_cancelButton, &QPushButton::clicked, &m_model, &AppModel::cancelSignIn);
    buttons->addWidget(m_cancelButton);
    buttons->addStretch(1);
    column->addLayout(buttons);
    return card;
}

// Has no buttons, so the member button pointers stay null while it is shown.
QWidget *HomeDashboard::emptyCard(const QString &message)
{
    auto *card = new Card;
    card->setObjectName(QStringLiteral("upcomingEmptyCard"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(12, 12, 12, 12);
    auto *text = new ToneLabel(ToneLabel::secondary, message, card);
    text->setObjectName(QStringLiteral("upcomingEmptyMessage"));
    text->setFont(AppStyle::font(13, QFont::Medium));
    column->addWidget(text);
    return card;
}

void HomeDashboard::presentUpcoming()
{
    retireWidget(m_upcomingBody);
    // These pointed into the body just retired. Only a status card sets them again.
    m_statusButton = nullptr;
    m_cancelButton = nullptr;
    // The card actions capture the model directly rather than the dashboard.
    AppModel &model = m_model;
    // Filtered first, so the same list decides between events and noEvents and then fills the
    // rows.
    const QList<CalendarEvent> events = HomeLists::upcomingEvents(m_model.events());
    switch (HomeLists::upcoming(m_model.calendarSyncError(), m_model.calendarNeedsReconnect(),
                                m_model.calendarConnected(), !events.isEmpty())) {
    case HomeLists::Upcoming::syncError:
        // Example: connected, but the last sync failed. The sync error wins, and the button
        // reloads the calendar instead of reconnecting.
        m_upcomingBody = statusCard(tr("Google Calendar could not sync."), tr("Retry Calendar Sync"),
                                    [&model] { run(model, &AppModel::loadCalendar); });
        break;
    case HomeLists::Upcoming::needsReconnect:
        m_upcomingBody = statusCard(tr("Google Calendar needs reconnecting."), tr("Reconnect Google Calendar"),
                                    [&model] { run(model, &AppModel::connectCalendar); });
        break;
    case HomeLists::Upcoming::notConnected:
        m_upcomingBody = statusCard(tr("Calendar is not connected."), tr("Connect Google Calendar"),
                                    [&model] { run(model, &AppModel::connectCalendar); });
        break;
    case HomeLists::Upcoming::noEvents:
        m_upcomingBody = emptyCard(tr("No upcoming events."));
        break;
    case HomeLists::Upcoming::events: {
        m_upcomingBody = new QWidget;
        m_upcomingBody->setObjectName(QStringLiteral("upcomingEvents"));
        auto *list = new QVBoxLayout(m_upcomingBody);
        list->setContentsMargins(0, 0, 0, 0);
        list->setSpacing(10);
        for (const CalendarEvent &event : events)
            list->addWidget(new CalendarEventRow(m_model, event, m_openNote, m_openClient, m_upcomingBody));
        break;
    }
    }
    // The body is added after the heading the section already holds.
    m_upcoming->addWidget(m_upcomingBody);
    // The new card's buttons are set to the current flags at once, so Cancel stays hidden unless a
    // sign-in is pending.
    updateControls();
}

void HomeDashboard::presentRecent()
{
    retireWidget(m_recentBody);
    const QList<Meeting> sessions = HomeLists::recentSessions(m_model.meetings());
    if (sessions.isEmpty()) {
        auto *none = new ToneLabel(ToneLabel::secondary, tr("No recent sessions."));
        none->setObjectName(QStringLiteral("recentSessionsEmpty"));
        none->setFont(AppStyle::font(13, QFont::Medium));
        m_recentBody = none;
    } else {
        m_recentBody = new QWidget;
        m_recentBody->setObjectName(QStringLiteral("recentSessions"));
        auto *list = new QVBoxLayout(m_recentBody);
        list->setContentsMargins(0, 0, 0, 0);
        list->setSpacing(0);
        for (qsizetype i = 0; i < sessions.size(); ++i) {
            // Dividers go only between rows: n sessions give n - 1 dividers.
            if (i > 0)
                list->addWidget(new Divider(0.55, m_recentBody));
            auto *row = new RecentSessionRow(m_model, sessions[i], m_recentBody);
            // The id is copied into the lambda, so the click does not depend on the local list
            // after this function returns.
            connect(row, &QAbstractButton::clicked, this, [this, id = sessions[i].id] { m_openNote(id); });
            list->addWidget(row);
        }
    }
    m_recent->addWidget(m_recentBody);
}

void HomeDashboard::updateControls()
{
    // Both pointers may be null, because only a status card creates the buttons.
    if (m_statusButton)
        m_statusButton->setEnabled(!m_model.busy());
    if (m_cancelButton)
        m_cancelButton->setVisible(m_model.signInPending());
}

} // namespace cobblewick
