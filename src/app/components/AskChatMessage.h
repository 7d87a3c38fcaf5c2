#pragma once

#include <QString>

namespace cobblewick {

// One entry of an ask chat: a question as typed, or an answer as Markdown. A grown
// answer is a new value with the same id, so a list holding it compares unequal.
struct AskChatMessage {
    enum class Role { User, Assistant };

    QString id;
    Role role = Role::User;
    QString text;

    friend bool operator==(const AskChatMessage &, const AskChatMessage &) = default;
};

} // namespace cobblewick
