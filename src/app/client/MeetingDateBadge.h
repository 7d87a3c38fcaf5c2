#pragma once

#include "components/EventDateBadge.h"

namespace cobblewick {

// The day-over-month tile of a meeting row: the event badge's tile at 42 × 40, with the
// day at 15 px and a lighter card.
class MeetingDateBadge : public EventDateBadge {
    Q_OBJECT
public:
    static constexpr Look meetingLook{{42, 40}, 15, 9, 0.055};

    explicit MeetingDateBadge(const std::optional<QString> &dateString, QWidget *parent = nullptr);
};

} // namespace cobblewick
