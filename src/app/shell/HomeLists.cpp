/*
 * Derives the home page's lists and the Upcoming section's state from the model's lists and
 * DateText's clock. Both lists go through sortedBy, which keys each item by a date, sorts stably
 * and keeps at most limit items. A missing or unreadable date sorts by a sentinel that lies beyond
 * any date a backend sends. Because the sort is stable, items with equal keys keep the model's
 * order.
 */
#include "shell/HomeLists.h"

#include "components/DateText.h"
#include "shell/SidebarMeeting.h"

#include <algorithm>
#include <functional>

namespace cobblewick {
namespace {

// Later and earlier than any date a backend sends.
const QDateTime distantFuture(QDate(4001, 1, 1), QTime(0, 0), Qt::UTC);
const QDateTime distantPast(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);

// Each key is computed once per item. The sort moves only key and pointer pairs, and the chosen
// items are copied out at the end. The pointers stay valid because items is not changed meanwhile.
template<class T>
QList<T> sortedBy(const QList<T> &items, const std::function<QDateTime(const T &)> &key, bool latestFirst)
{
    QList<std::pair<QDateTime, const T *>> keyed;
    keyed.reserve(items.size());
    for (const T &item : items)
        keyed.append({key(item), &item});
    std::stable_sort(keyed.begin(), keyed.end(), [latestFirst](const auto &a, const auto &b) {
        return latestFirst ? a.first > b.first : a.first < b.first;
    });
    QList<T> out;
    for (qsizetype i = 0; i < keyed.size() && i < HomeLists::limit; ++i)
        out.append(*keyed[i].second);
    return out;
}

} // namespace

HomeLists::Upcoming HomeLists::upcoming(bool syncError, bool needsReconnect, bool connected, bool anyEvents)
{
    if (syncError)
        return Upcoming::syncError;
    if (needsReconnect)
        return Upcoming::needsReconnect;
    if (!connected)
        return Upcoming::notConnected;
    return anyEvents ? Upcoming::events : Upcoming::noEvents;
}

QList<CalendarEvent> HomeLists::upcomingEvents(const QList<CalendarEvent> &events)
{
    // Example: an event that ended 30 seconds ago is kept; one that ended 2 minutes ago is
    // dropped.
    const QDateTime cutoff = DateText::context().now().addSecs(-60);
    QList<CalendarEvent> kept;
    for (const CalendarEvent &event : events) {
        // Presence alone picks the text: an unreadable end is not replaced by the start.
        const std::optional<QDateTime> reference = DateText::date(event.endsAt ? event.endsAt : event.startsAt);
        // An event whose chosen time cannot be read is kept rather than dropped.
        if (!reference || *reference >= cutoff)
            kept.append(event);
    }
    return sortedBy<CalendarEvent>(
        kept, [](const CalendarEvent &e) { return DateText::date(e.startsAt).value_or(distantFuture); }, false);
}

QList<Meeting> HomeLists::recentSessions(const QList<Meeting> &meetings)
{
    QList<Meeting> kept;
    for (const Meeting &meeting : meetings) {
        // Compared in lower case, so "Scheduled" is excluded too. A meeting with no status is
        // kept.
        if (!meeting.status || meeting.status->toLower() != Meeting::statusScheduled)
            kept.append(meeting);
    }
    return sortedBy<Meeting>(
        kept,
        [](const Meeting &m) { return DateText::date(m.startsAt ? m.startsAt : m.createdAt).value_or(distantPast); },
        true);
}

QString HomeLists::recentTitle(const Meeting &meeting)
{
    const QString title = meeting.title.value_or(QString()).trimmed();
    return title.isEmpty() ? SidebarMeeting::untitled : title;
}

} // namespace cobblewick
