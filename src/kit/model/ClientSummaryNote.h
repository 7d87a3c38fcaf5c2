/*
 * Declares the note digest used inside a client summary. Id and state are required; the Markdown
 * texts and updatedAt may be missing or null.
 */
#pragma once

#include "model/JsonCoding.h"

#include <QString>

namespace cobblewick {

// The digest of one meeting's note inside a client summary.
struct ClientSummaryNote {
    QString id;
    QString state;
    std::optional<QString> summaryMarkdown;
    std::optional<QString> enhancedNotesMarkdown;
    // Kept as the raw string sent, not parsed.
    std::optional<QString> updatedAt;

    static constexpr auto jsonFields()
    {
        using R = ClientSummaryNote;
        return std::tuple(json::field("id", &R::id), json::field("state", &R::state),
                          json::field("summaryMarkdown", &R::summaryMarkdown),
                          json::field("enhancedNotesMarkdown", &R::enhancedNotesMarkdown),
                          json::field("updatedAt", &R::updatedAt));
    }
};

} // namespace cobblewick
