/*
 * Declares the client page summary as nested records for the JSON coder. Every member except
 * lastSessionAt and briefMarkdown is required. An error inside a nested record names its full
 * path. For example, a session without a meeting id reads: missing required key "id" at
 * recent_sessions[2].meeting.
 */
#pragma once

#include "model/Client.h"
#include "model/ClientMemory.h"
#include "model/ClientSessionSummary.h"
#include "model/Commitment.h"
#include "model/JsonCoding.h"

#include <QString>

namespace cobblewick {

// The summary of one client as the client page shows it.
struct ClientSummary {
    Client client;
    // Required despite the default; a whole real such as 3.0 also decodes.
    qint64 sessionsCount = 0;
    std::optional<QString> lastSessionAt;
    std::optional<QString> briefMarkdown;
    // Each list must be present as an array, possibly empty; a null list fails with a
    // null-for-required-key error.
    QList<ClientSessionSummary> recentSessions;
    QList<ClientMemory> approvedMemory;
    QList<ClientMemory> proposedMemory;
    QList<Commitment> openCommitments;

    static constexpr auto jsonFields()
    {
        using R = ClientSummary;
        return std::tuple(json::field("client", &R::client), json::field("sessionsCount", &R::sessionsCount),
                          json::field("lastSessionAt", &R::lastSessionAt),
                          json::field("briefMarkdown", &R::briefMarkdown),
                          json::field("recentSessions", &R::recentSessions),
                          json::field("approvedMemory", &R::approvedMemory),
                          json::field("proposedMemory", &R::proposedMemory),
                          json::field("openCommitments", &R::openCommitments));
    }
};

} // namespace cobblewick
