#pragma once

#include "model/JsonCoding.h"

#include <QLatin1String>
#include <QString>

namespace cobblewick {

// The note of one meeting: raw notes and what the backend made of them.
struct Note {
    QString id;
    QString meetingId;
    std::optional<QString> rawUserNotesMarkdown;
    std::optional<QString> enhancedNotesMarkdown;
    std::optional<QString> summaryMarkdown;
    QString state;

    // The backend is still enhancing the note and preparing feedback.
    static constexpr QLatin1String stateProcessing{"processing"};
    static constexpr QLatin1String stateReadyForReview{"ready_for_review"};

    static constexpr auto jsonFields()
    {
        using R = Note;
        return std::tuple(json::field("id", &R::id), json::field("meetingId", &R::meetingId),
                          json::field("rawUserNotesMarkdown", &R::rawUserNotesMarkdown),
                          json::field("enhancedNotesMarkdown", &R::enhancedNotesMarkdown),
                          json::field("summaryMarkdown", &R::summaryMarkdown), json::field("state", &R::state));
    }
};

} // namespace cobblewick
