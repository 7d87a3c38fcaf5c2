/*
 * Declares one plain struct per request body, each with a constexpr jsonFields returning a tuple
 * that pairs every JSON key with a member pointer through json::field. Plain QString, qint64, bool
 * and list members are always part of a body, while std::optional members may be absent. The key
 * strings in these tuples are the names on the wire, so renaming one changes what both the writing
 * and the reading side expect.
 */
#pragma once

#include "model/JsonCoding.h"
#include "model/TranscriptSegmentDTO.h"

#include <QList>
#include <QString>

#include <optional>

// The JSON bodies the backend's endpoints take. The backend client writes them and the
// stand-in backend reads them, so both agree on every key. Optional members are left
// out when absent unless declared otherwise; reading accepts them missing or null.

namespace cobblewick {

// For POST endpoints that take no input: "{}".
struct EmptyBody {
    static constexpr auto jsonFields() { return std::tuple(); }
};

// Sign-in

struct SignupBody {
    QString email;
    QString password;
    std::optional<QString> fullName;
    static constexpr auto jsonFields()
    {
        using R = SignupBody;
        return std::tuple(json::field("email", &R::email), json::field("password", &R::password),
                          json::field("fullName", &R::fullName));
    }
};

struct LoginBody {
    QString email;
    QString password;
    static constexpr auto jsonFields()
    {
        return std::tuple(json::field("email", &LoginBody::email), json::field("password", &LoginBody::password));
    }
};

struct IdTokenBody {
    QString idToken;
    static constexpr auto jsonFields() { return std::tuple(json::field("idToken", &IdTokenBody::idToken)); }
};

// Clients

struct CreateClientBody {
    QString name;
    std::optional<QString> email;
    std::optional<QString> notesPrivate;
    static constexpr auto jsonFields()
    {
        using R = CreateClientBody;
        return std::tuple(json::field("name", &R::name), json::field("email", &R::email),
                          json::field("notesPrivate", &R::notesPrivate));
    }
};

// The backend clears e-mail and private notes that arrive as null.
struct UpdateClientBody {
    QString name;
    std::optional<QString> email;
    std::optional<QString> notesPrivate;
    static constexpr auto jsonFields()
    {
        using R = UpdateClientBody;
        // name stays a plain field, while the two optional members use fieldWritingNull, the
        // exception the note at the top allows, so an absent value is written rather than dropped
        // as it is in CreateClientBody.
        return std::tuple(json::field("name", &R::name), json::fieldWritingNull("email", &R::email),
                          json::fieldWritingNull("notesPrivate", &R::notesPrivate));
    }
};

// Meetings and notes

struct UpdateMeetingBody {
    // The plain field has to tell an empty outer layer, meaning no key, from an engaged one
    // holding nullopt, meaning an explicit null.
    std::optional<std::optional<QString>> clientId; // absent, null (unlink) or a client
    std::optional<QString> title;
    std::optional<QString> templateId;
    static constexpr auto jsonFields()
    {
        using R = UpdateMeetingBody;
        return std::tuple(json::field("clientId", &R::clientId), json::field("title", &R::title),
                          json::field("templateId", &R::templateId));
    }
};

struct UpdateNotesBody {
    // A plain QString, so the key is present even when the notes are empty.
    QString rawUserNotesMarkdown;
    static constexpr auto jsonFields()
    {
        return std::tuple(json::field("rawUserNotesMarkdown", &UpdateNotesBody::rawUserNotesMarkdown));
    }
};

struct ReEnhanceBody {
    std::optional<QString> templateId;
    std::optional<bool> force; // the client sends true or nothing, never false
    static constexpr auto jsonFields()
    {
        return std::tuple(json::field("templateId", &ReEnhanceBody::templateId),
                          json::field("force", &ReEnhanceBody::force));
    }
};

// Recording upload

struct CreateUploadSessionBody {
    // All three members are optional, so a body with none set is written as "{}" and still starts
    // an upload session.
    std::optional<QString> clientId;
    std::optional<QString> title;
    std::optional<QString> templateId;
    static constexpr auto jsonFields()
    {
        using R = CreateUploadSessionBody;
        return std::tuple(json::field("clientId", &R::clientId), json::field("title", &R::title),
                          json::field("templateId", &R::templateId));
    }
};

struct AddChunkBody {
    QString channel;
    // Starts at 0 when a body is built without setting it.
    qint64 sequenceNumber = 0;
    static constexpr auto jsonFields()
    {
        return std::tuple(json::field("channel", &AddChunkBody::channel),
                          json::field("sequenceNumber", &AddChunkBody::sequenceNumber));
    }
};

struct CompleteUploadBody {
    // Each element is coded through TranscriptSegmentDTO's own jsonFields; the list itself is a
    // required member, not an optional one.
    QList<TranscriptSegmentDTO> transcriptSeed;
    static constexpr auto jsonFields()
    {
        return std::tuple(json::field("transcriptSeed", &CompleteUploadBody::transcriptSeed));
    }
};

// Assistant

struct ChatBody {
    // scope and question are required strings whose allowed values are not limited here; scopeId
    // is optional, so a scope can be sent without one.
    QString scope;
    std::optional<QString> scopeId;
    QString question;
    std::optional<QString> sessionId;
    std::optional<QString> context;
    static constexpr auto jsonFields()
    {
        using R = ChatBody;
        return std::tuple(json::field("scope", &R::scope), json::field("scopeId", &R::scopeId),
                          json::field("question", &R::question), json::field("sessionId", &R::sessionId),
                          json::field("context", &R::context));
    }
};

struct GenerateFollowUpBody {
    QString meetingId;
    static constexpr auto jsonFields()
    {
        return std::tuple(json::field("meetingId", &GenerateFollowUpBody::meetingId));
    }
};

// Calendar

struct ConnectGoogleCalendarBody {
    std::optional<QString> accessToken;
    std::optional<QString> refreshToken;
    std::optional<QString> expiresAt;
    // A plain list, unlike the three optional token fields beside it, so the key is always written
    // even when no scope is given.
    QList<QString> scopes;
    static constexpr auto jsonFields()
    {
        using R = ConnectGoogleCalendarBody;
        return std::tuple(json::field("accessToken", &R::accessToken), json::field("refreshToken", &R::refreshToken),
                          json::field("expiresAt", &R::expiresAt), json::field("scopes", &R::scopes));
    }
};

struct LinkEventClientBody {
    // A single optional, so unlike UpdateMeetingBody.clientId this body cannot tell an absent key
    // from an explicit null when read.
    std::optional<QString> clientId;
    static constexpr auto jsonFields() { return std::tuple(json::field("clientId", &LinkEventClientBody::clientId)); }
};

} // namespace cobblewick
