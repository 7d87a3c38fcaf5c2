/*
 * Declares a stored ask chat for the JSON coder, with its messages decoded as nested records. Only
 * scopeId may be missing or null.
 */
#pragma once

#include "model/ChatHistoryMessage.h"
#include "model/JsonCoding.h"

#include <QLatin1String>
#include <QString>

namespace cobblewick {

// A stored ask chat of one scope with its messages.
struct ChatSession {
    QString id;
    QString scopeType;
    std::optional<QString> scopeId;
    QList<ChatHistoryMessage> messages;

    // Reference values for scopeType; the decoder accepts any string.
    static constexpr QLatin1String scopeMeeting{"meeting"};
    static constexpr QLatin1String scopeClient{"client"};

    static constexpr auto jsonFields()
    {
        using R = ChatSession;
        return std::tuple(json::field("id", &R::id), json::field("scopeType", &R::scopeType),
                          json::field("scopeId", &R::scopeId), json::field("messages", &R::messages));
    }
};

} // namespace cobblewick
