#pragma once

#include "model/JsonCoding.h"

#include <QString>

#include <optional>

namespace cobblewick {

// The handle of one recording: its upload session, meeting and note on the backend.
// A recording started on an existing meeting uses the meeting's id as upload-session id.
struct UploadSession {
    QString uploadSessionId;
    QString meetingId;
    QString noteId;
    // This computer's own mark of the recording, which two recordings of one meeting never
    // share; none in the backend's replies and in the files of earlier versions.
    std::optional<QString> recordingId = {};

    friend bool operator==(const UploadSession &, const UploadSession &) = default;

    static constexpr auto jsonFields()
    {
        using R = UploadSession;
        return std::tuple(json::field("uploadSessionId", &R::uploadSessionId), json::field("meetingId", &R::meetingId),
                          json::field("noteId", &R::noteId), json::field("recordingId", &R::recordingId));
    }
};

} // namespace cobblewick
