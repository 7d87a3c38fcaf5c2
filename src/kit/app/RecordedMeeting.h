#pragma once

#include "model/JsonCoding.h"
#include "model/Meeting.h"

#include <QString>

#include <optional>

namespace cobblewick {

// The meeting a recording was made of, as the backend described it while the recording
// ran: kept with its transcript, so that a kept transcript is named by it and never sent
// into another meeting that later has the same id.
struct RecordedMeeting {
    std::optional<QString> title;
    std::optional<QString> startsAt;
    std::optional<QString> createdAt;
    // When the recording began, by this computer's clock; none in files of earlier versions.
    std::optional<QString> recordedAt;

    static RecordedMeeting of(const Meeting &meeting);
    // A recording beginning now.
    void beginNow();
    // When it was recorded, else when the meeting starts or was made: a backend time.
    const std::optional<QString> &at() const;
    // How the coach knows a transcript of this meeting, named title: with the day and time it
    // was recorded (else the meeting's), so that two of one title are told apart.
    QString name(const QString &title) const;
    // Takes what listed tells and this does not know yet, and its title, which the coach may
    // have changed since. True when anything changed.
    bool follow(const Meeting &listed);
    // listed, which the backend has under the recorded meeting's id, is another meeting: a
    // time that both know differs.
    bool isNot(const Meeting &listed) const;

    friend bool operator==(const RecordedMeeting &, const RecordedMeeting &) = default;

    static constexpr auto jsonFields()
    {
        using R = RecordedMeeting;
        return std::tuple(json::field("title", &R::title), json::field("startsAt", &R::startsAt),
                          json::field("createdAt", &R::createdAt), json::field("recordedAt", &R::recordedAt));
    }
};

} // namespace cobblewick
