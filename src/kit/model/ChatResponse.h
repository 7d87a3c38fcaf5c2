/*
 * Declares the ask-answer record for the JSON coder. All four members are required, and citations
 * may be an empty array.
 */
#pragma once

#include "model/Citation.h"
#include "model/JsonCoding.h"

#include <QString>

namespace cobblewick {

// The answer to one ask question.
struct ChatResponse {
    QString sessionId;
    QString answer;
    QList<Citation> citations;
    // The default only covers construction; decoding still fails when insufficient_context is
    // missing or null.
    bool insufficientContext = false;

    static constexpr auto jsonFields()
    {
        using R = ChatResponse;
        return std::tuple(json::field("sessionId", &R::sessionId), json::field("answer", &R::answer),
                          json::field("citations", &R::citations),
                          json::field("insufficientContext", &R::insufficientContext));
    }
};

} // namespace cobblewick
