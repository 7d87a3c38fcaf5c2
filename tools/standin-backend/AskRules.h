#pragma once

#include "model/ChatResponse.h"

#include <QList>
#include <QString>

#include <optional>

namespace cobblewick {

// One line an answer may cite: a transcript line, a note line or a line of context.
struct AskSource {
    QString sourceType;
    QString sourceId;
    QString text;
    QString label; // who or what it is, as the answer names it: "Client", "Coach's notes"
    std::optional<QString> meetingId;
    std::optional<qint64> timestampMs;
};

// Answers a question with the source lines that share the most words with it.
struct AskRules {
    AskRules() = delete;

    static constexpr qsizetype maxCitations = 3;

    // where: what the sources are, for the answer's wording ("this meeting").
    // The reply's session id is left empty for the caller.
    static ChatResponse answer(const QString &question, const QList<AskSource> &sources, const QString &where);
};

} // namespace cobblewick
