#pragma once

#include "model/CalendarEvent.h"

#include <QFrame>

#include <memory>

class QPushButton;

namespace cobblewick {

class ClientPageModel;

// One upcoming event of the client on the card look: its date badge, title, time and video
// flag, and "Open", which makes a meeting of the event and opens its note. "Open" waits
// while the model is busy and while this event's own opening runs.
class ClientUpcomingEventRow : public QFrame {
    Q_OBJECT
public:
    ClientUpcomingEventRow(const CalendarEvent &event, std::shared_ptr<ClientPageModel> page,
                           QWidget *parent = nullptr);

    QPushButton *openButton() const { return m_open; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updateEnabled();

    const CalendarEvent m_event;
    const std::shared_ptr<ClientPageModel> m_page;
    QPushButton *m_open;
};

} // namespace cobblewick
