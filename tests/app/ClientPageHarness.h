#pragma once

// A client page over the application model of AppModelHarness: dates pinned to en_US in UTC
// at 2025-06-10 12:00, the page's own virtual clock, and the window's two callbacks writing
// into the shared call log ("context c-1", "context none", "open m-1"), so that one list
// shows them in order with the requests.

#include "AppModelHarness.h"
#include "client/ClientPageModel.h"
#include "components/DateText.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <chrono>

namespace cobblewick::testing {

using namespace std::chrono_literals;

inline const QDateTime clientPageNow{QDate(2025, 6, 10), QTime(12, 0), QTimeZone::utc()};

inline QByteArray compactJson(const QJsonObject &value)
{
    return QJsonDocument(value).toJson(QJsonDocument::Compact);
}

inline QJsonObject clientObject(const QString &id, const QString &name, const QJsonObject &extra = {})
{
    QJsonObject client = extra;
    client.insert("id", id);
    client.insert("name", name);
    return client;
}

inline QJsonObject sessionObject(const QString &meetingId, const QJsonObject &meetingExtra = {},
                                 const std::optional<QJsonObject> &note = std::nullopt)
{
    QJsonObject meeting = meetingExtra;
    meeting.insert("id", meetingId);
    QJsonObject session{{"meeting", meeting}};
    if (note)
        session.insert("note", *note);
    return session;
}

inline QJsonObject memoryObject(const QString &id, const QString &content)
{
    return {{"id", id}, {"client_id", "c-1"}, {"memory_type", "fact"}, {"content", content}, {"status", "approved"}};
}

// The summary reply: the client, the count, the sessions and the approved memory.
inline QByteArray summaryReply(const QJsonObject &client, qint64 count = 0, const QJsonArray &sessions = {},
                               const QJsonArray &memory = {}, const std::optional<QString> &lastSessionAt = {})
{
    QJsonObject summary{{"client", client},          {"sessions_count", count},
                        {"recent_sessions", sessions}, {"approved_memory", memory},
                        {"proposed_memory", QJsonArray{}}, {"open_commitments", QJsonArray{}}};
    if (lastSessionAt)
        summary.insert("last_session_at", *lastSessionAt);
    return compactJson(QJsonObject{{"summary", summary}});
}

inline QByteArray clientReply(const QJsonObject &client)
{
    return compactJson(QJsonObject{{"client", client}});
}

class ClientPageHarness : public AppModelHarness {
public:
    ClientPageHarness()
    {
        DateText::setContext(DateContext{QTimeZone::utc(), QLocale(QStringLiteral("en_US")),
                                         [this] { return now; }});
        signIn();
        // The calendar is not connected unless a test says otherwise; no stored chat.
        on("GET /calendar/connections", HttpPeer::Reply::json(200, R"({"connections":[]})"));
        on("GET /ai/chat/latest", HttpPeer::Reply::json(200, R"({"session":null})"));
    }
    ~ClientPageHarness() { DateText::resetContext(); }

    QDateTime now = clientPageNow;
    // The page's own clock (the notes debounce, the chat reveal), apart from the model's.
    std::shared_ptr<VirtualScheduler> pageClock = std::make_shared<VirtualScheduler>();

    std::shared_ptr<ClientPageModel> open(const Client &client)
    {
        return ClientPageModel::create(
            *model, client, [log = log](const QString &meetingId) { *log << "open " + meetingId; },
            [log = log](const std::optional<QString> &clientId) { *log << "context " + clientId.value_or("none"); },
            pageClock);
    }

    // Opens the page for client and runs its start-up work to its end over the standing
    // replies; forgets the log.
    std::shared_ptr<ClientPageModel> openShown(const Client &client, const QByteArray &summary)
    {
        on("GET /clients/" + client.id.toUtf8() + "/summary", HttpPeer::Reply::json(200, summary));
        auto page = open(client);
        QCoro::waitFor(page->appear());
        forget();
        return page;
    }

    void forget()
    {
        peer.takeRequests();
        log->clear();
    }

    bool waitForRequests(qsizetype n)
    {
        return QTest::qWaitFor([&] { return peer.requests().size() >= n; }, 5000);
    }
};

inline Client makeClient(const QString &id, const QString &name, std::optional<QString> email = {},
                         std::optional<QString> notes = {})
{
    Client client;
    client.id = id;
    client.name = name;
    client.email = std::move(email);
    client.notesPrivate = std::move(notes);
    return client;
}

} // namespace cobblewick::testing
