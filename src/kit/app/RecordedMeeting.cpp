/*
 * Builds and compares the record of the meeting a recording was made of. The title and times are
 * copied from the backend's meeting, and beginNow stamps the recording time in UTC ISO form from
 * the DateText clock. The first of those times that is known names a kept transcript. differ
 * compares them to tell whether a listed meeting under the same id is another one.
 */
#include "app/RecordedMeeting.h"

#include "components/DateText.h"

#include <QDateTime>

namespace cobblewick {

namespace {

// Two times of the backend differ: compared as instants when both read, as text otherwise.
bool differ(const std::optional<QString> &a, const std::optional<QString> &b)
{
    // If a time is missing or empty on either side, it never counts as differing, so a meeting the
    // backend has not dated is never taken for another.
    if (!a || !b || a->isEmpty() || b->isEmpty())
        return false;
    const QDateTime x = QDateTime::fromString(*a, Qt::ISODateWithMs);
    const QDateTime y = QDateTime::fromString(*b, Qt::ISODateWithMs);
    if (x.isValid() && y.isValid())
        return x != y;
    return *a != *b;
}

} // namespace

RecordedMeeting RecordedMeeting::of(const Meeting &meeting)
{
    return RecordedMeeting{meeting.title, meeting.startsAt, meeting.createdAt};
}

void RecordedMeeting::beginNow()
{
    recordedAt = DateText::context().now().toUTC().toString(Qt::ISODateWithMs);
}

const std::optional<QString> &RecordedMeeting::at() const
{
    return recordedAt ? recordedAt : startsAt ? startsAt : createdAt;
}

QString RecordedMeeting::name(const QString &title) const
{
    const QString day = DateText::relative(at());
    if (day.isEmpty())
        return title;
    return QStringLiteral("%1 (%2, %3)").arg(title, DateText::isolated(day), DateText::isolated(DateText::time(at())));
}

bool RecordedMeeting::follow(const Meeting &listed)
{
    const RecordedMeeting was = *this;
    if (listed.title && !listed.title->isEmpty())
        title = listed.title;
    if (!startsAt)
        startsAt = listed.startsAt;
    if (!createdAt)
        createdAt = listed.createdAt;
    // was is a copy made before any change, and comparing the whole struct catches a new title and
    // a filled time alike.
    return !(was == *this);
}

bool RecordedMeeting::isNot(const Meeting &listed) const
{
    return differ(createdAt, listed.createdAt) || differ(startsAt, listed.startsAt);
}

} // namespace cobblewick
