#pragma once

#include "model/JsonCoding.h"

#include <QString>

namespace cobblewick {

// The handle of one recording: its upload session, meeting and note on the backend.
// A recording started on an existing meeting uses the meeting's id as upload-session id.
struct UploadSession {
    QString uploadSessionId;
    QString meetingId;
    QString noteId;

    friend bool operator==(const UploadSession &, const UploadSession &) = default;

    static constexpr auto jsonFields()
    {
        using R = UploadSession;
        return std::tuple(json::field("uploadSessionId", &R::uploadSessionId),
                          json::field("meetingId", &R::meetingId), json::field("noteId", &R::noteId));
    }
};

} // namespace cobblewick
