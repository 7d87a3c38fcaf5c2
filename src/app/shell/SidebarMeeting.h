#pragma once

#include "model/Client.h"
#include "model/Meeting.h"

#include <QList>
#include <QString>

namespace cobblewick {

// One row of the sidebar's meeting list: the meeting's title and a subtitle of client name
// and relative date, as shown.
struct SidebarMeeting {
    QString id;
    QString title;
    QString subtitle;
    // The client part the subtitle begins with: the part that gives way in a narrow row.
    QString client;

    // What a search is matched against: the title, a space and the subtitle, lowercased.
    QString searchText() const;

    friend bool operator==(const SidebarMeeting &, const SidebarMeeting &) = default;

    static const QString untitled;
    static const QString noClient;
    static const QString separator;
};

// Every meeting as a row, newest first by the text of its start (else creation) date.
QList<SidebarMeeting> meetingRows(const QList<Meeting> &meetings, const QList<Client> &clients);
// The search text as it is matched: trimmed, then lowercased; empty matches every row.
QString meetingSearchQuery(const QString &search);
// The rows, in order, whose searchText() contains the query of `search`.
QList<SidebarMeeting> filteredMeetingRows(const QList<SidebarMeeting> &rows, const QString &search);

} // namespace cobblewick
