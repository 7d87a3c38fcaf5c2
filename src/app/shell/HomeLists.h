#pragma once

#include "model/CalendarEvent.h"
#include "model/Meeting.h"

#include <QList>

namespace cobblewick {

// The home page's two lists, derived from the model's lists and DateText's clock and zone.
class HomeLists {
public:
    static constexpr int limit = 5;

    // What the Upcoming section shows: a sync error wins over a needed reconnect, which wins
    // over a missing connection; then the events, or a line saying there are none.
    enum class Upcoming { syncError, needsReconnect, notConnected, noEvents, events };
    static Upcoming upcoming(bool syncError, bool needsReconnect, bool connected, bool anyEvents);

    // Events not ended more than a minute ago (by their end, else their start; no readable
    // time counts as the far future), earliest start first, at most five.
    static QList<CalendarEvent> upcomingEvents(const QList<CalendarEvent> &events);
    // Meetings not scheduled, latest start (else creation) first, at most five.
    static QList<Meeting> recentSessions(const QList<Meeting> &meetings);
    // The title trimmed; "Untitled Meeting" when nothing is left.
    static QString recentTitle(const Meeting &meeting);

    HomeLists() = delete;
};

} // namespace cobblewick
