#pragma once

#include "model/ClientSummaryNote.h"
#include "model/JsonCoding.h"
#include "model/Meeting.h"

#include <QString>

namespace cobblewick {

// One recent session of a client: its meeting and the digest of its note.
struct ClientSessionSummary {
    Meeting meeting;
    std::optional<ClientSummaryNote> note;

    // Identified by its meeting.
    QString id() const { return meeting.id; }

    static constexpr auto jsonFields()
    {
        using R = ClientSessionSummary;
        return std::tuple(json::field("meeting", &R::meeting), json::field("note", &R::note));
    }
};

} // namespace cobblewick
