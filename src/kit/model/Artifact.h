/*
 * Declares the backend's generated-document record for the JSON coder. Id, type and status are
 * required, so a reply without them fails to decode; the links to meeting, note and client, the
 * title and the Markdown body may be missing or null.
 */
#pragma once

#include "model/JsonCoding.h"

#include <QString>

namespace cobblewick {

// A document the backend generated, such as a follow-up e-mail.
struct Artifact {
    QString id;
    std::optional<QString> meetingId;
    std::optional<QString> noteId;
    std::optional<QString> clientId;
    QString type;
    std::optional<QString> title;
    // Travels under the key content_markdown, which the coder derives from this name.
    std::optional<QString> contentMarkdown;
    QString status;

    static constexpr auto jsonFields()
    {
        using R = Artifact;
        return std::tuple(json::field("id", &R::id), json::field("meetingId", &R::meetingId),
                          json::field("noteId", &R::noteId), json::field("clientId", &R::clientId),
                          json::field("type", &R::type), json::field("title", &R::title),
                          json::field("contentMarkdown", &R::contentMarkdown),
                          json::field("status", &R::status));
    }
};

} // namespace cobblewick
