#pragma once

#include "model/JsonCoding.h"

#include <QLatin1String>
#include <QString>

namespace cobblewick {

// One stored message of an ask chat.
struct ChatHistoryMessage {
    QString id;
    QString role;
    QString content;
    std::optional<QString> createdAt;

    // Restored as the coach's question and as an answer; other roles are left out.
    static constexpr QLatin1String roleUser{"user"};
    static constexpr QLatin1String roleAssistant{"assistant"};

    static constexpr auto jsonFields()
    {
        using R = ChatHistoryMessage;
        return std::tuple(json::field("id", &R::id), json::field("role", &R::role),
                          json::field("content", &R::content), json::field("createdAt", &R::createdAt));
    }
};

} // namespace cobblewick
