#pragma once

#include "model/CalendarEvent.h"

#include <QFrame>

#include <functional>

class QMenu;

namespace cobblewick {

class AppModel;
class EventActionIcon;
class EventDateBadge;
class ElidedButton;
class ElidedLabel;
class EventMetaLabel;

// One upcoming calendar event: its date badge, title, time and video flag, a menu that
// links it to a client, a button that opens the linked client and one that makes a meeting
// of it and opens its note. The row reads the model and keeps nothing of its own; the work
// it starts runs to its end even when the row goes, holding copies of what it needs.
class CalendarEventRow : public QFrame {
    Q_OBJECT
public:
    using OpenNote = std::function<void(const QString &meetingId)>;
    using OpenClient = std::function<void(const QString &clientId)>;

    CalendarEventRow(AppModel &model, const CalendarEvent &event, OpenNote openNote, OpenClient openClient,
                     QWidget *parent = nullptr);

    const CalendarEvent &event() const { return m_event; }
    void setEvent(const CalendarEvent &event);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void present();
    void showClient();
    void updateEnabled();

    AppModel &m_model;
    CalendarEvent m_event;
    OpenNote m_openNote;
    OpenClient m_openClient;

    EventDateBadge *m_badge;
    ElidedLabel *m_title;
    EventMetaLabel *m_time;
    EventMetaLabel *m_video;
    ElidedButton *m_clientMenuButton;
    QMenu *m_clientMenu;
    EventActionIcon *m_openClientButton;
    EventActionIcon *m_meetingButton;
};

} // namespace cobblewick
