/*
 * Turns meetings and clients into the sidebar's rows, and supplies both sides of a search match.
 * meetingRows names each meeting's client, orders the meetings newest first by their date text,
 * and builds each row's title and "client - date" subtitle. searchText gives the text a row is
 * matched against, and meetingSearchQuery the form of the query. filteredMeetingRows applies the
 * match to a list, and SidebarListModel repeats it with cached texts.
 */
#include "shell/SidebarMeeting.h"

#include "components/DateText.h"

#include <QHash>

#include <algorithm>

namespace cobblewick {

const QString SidebarMeeting::untitled = QStringLiteral("Untitled Meeting");
const QString SidebarMeeting::noClient = QStringLiteral("No client");
const QString SidebarMeeting::separator = QStringLiteral(" - ");

QString SidebarMeeting::searchText() const
{
    // Nobody types the isolates around the date, so a search runs across them.
    QString text = title + QLatin1Char(' ') + subtitle;
    // Both isolate marks are removed before lowercasing, so a typed query can match text that
    // spans the date.
    return text.remove(DateText::firstStrongIsolate).remove(DateText::popDirectionalIsolate).toLower();
}

QList<SidebarMeeting> meetingRows(const QList<Meeting> &meetings, const QList<Client> &clients)
{
    QHash<QString, QString> names;
    names.reserve(clients.size());
    for (const Client &client : clients)
        if (!names.contains(client.id)) // the first entry of an id wins
            names.insert(client.id, client.name);

    // Keys compare code point by code point after NFC, as UTF-32, so that characters
    // beyond the BMP sort after U+E000-U+FFFF as they should.
    struct Keyed {
        QList<uint> key;
        const Meeting *meeting;
    };
    QList<Keyed> order;
    order.reserve(meetings.size());
    for (const Meeting &meeting : meetings) {
        // The key is the raw text of the start date, else of the creation date. A meeting with
        // neither gets an empty key, which compares smallest and so sorts last.
        const QString key = meeting.startsAt.value_or(meeting.createdAt.value_or(QString()));
        order.append({key.normalized(QString::NormalizationForm_C).toUcs4(), &meeting});
    }
    // `b.key < a.key` sorts in descending order; stable_sort keeps the input order among equal
    // keys.
    std::stable_sort(order.begin(), order.end(), [](const Keyed &a, const Keyed &b) { return b.key < a.key; });

    QList<SidebarMeeting> rows;
    rows.reserve(order.size());
    for (const Keyed &keyed : std::as_const(order)) {
        const Meeting &meeting = *keyed.meeting;
        // A meeting with no client id, or with an id missing from names, shows "No client".
        QString client = SidebarMeeting::noClient;
        if (meeting.clientId) {
            const auto found = names.constFind(*meeting.clientId);
            if (found != names.cend())
                client = *found;
        }
        const QString date =
            DateText::isolated(DateText::relative(meeting.startsAt ? meeting.startsAt : meeting.createdAt));
        QStringList parts;
        // Empty parts are dropped so no separator dangles; an empty date leaves the subtitle as
        // the client name alone.
        for (const QString &part : {client, date}) {
            if (!part.isEmpty())
                parts << part;
        }
        // A missing or empty title becomes "Untitled Meeting". The client is stored on its own so
        // the delegate can shorten it within the subtitle.
        rows.append({meeting.id, meeting.title && !meeting.title->isEmpty() ? *meeting.title : SidebarMeeting::untitled,
                     parts.join(SidebarMeeting::separator), client});
    }
    return rows;
}

QString meetingSearchQuery(const QString &search)
{
    return search.trimmed().toLower();
}

QList<SidebarMeeting> filteredMeetingRows(const QList<SidebarMeeting> &rows, const QString &search)
{
    const QString query = meetingSearchQuery(search);
    // An empty query returns the rows unchanged.
    if (query.isEmpty())
        return rows;
    QList<SidebarMeeting> out;
    for (const SidebarMeeting &row : rows) {
        if (row.searchText().contains(query))
            out.append(row);
    }
    return out;
}

} // namespace cobblewick
