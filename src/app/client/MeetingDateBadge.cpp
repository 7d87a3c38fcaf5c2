/*
 * Gives EventDateBadge the meeting row's look and sets the badge's object name; nothing else
 * differs.
 */
#include "client/MeetingDateBadge.h"

namespace cobblewick {

MeetingDateBadge::MeetingDateBadge(const std::optional<QString> &dateString, QWidget *parent)
    : EventDateBadge(dateString, meetingLook, parent)
{
    setObjectName(QStringLiteral("meetingDateBadge"));
}

} // namespace cobblewick
