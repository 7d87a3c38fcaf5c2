#pragma once

// A stand-in backend served on a free loopback port, on virtual time, with the backend
// client of the application pointed at it.

#include "tst_apiclient_support.h"

#include "StandinBackend.h"
#include "StandinServer.h"
#include "VirtualScheduler.h"

#include "api/APIClient.h"
#include "model/DevToken.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

#include <memory>

namespace cobblewick::testing {

struct StandinFixture {
    // A Monday morning; the seed is dated from it.
    static QDateTime startTime() { return QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC); }

    std::shared_ptr<VirtualScheduler> clock = std::make_shared<VirtualScheduler>();
    std::unique_ptr<StandinBackend> backend;
    std::unique_ptr<StandinServer> server;
    std::unique_ptr<APIClient> api;
    QUrl baseUrl;
    QString token; // the development sign-in token
    // What the ids made after the seed carry; empty: a random one, as the program has.
    QString runTag = QStringLiteral("r1");
    // Where the backend keeps its state across runs; empty: in memory only.
    QString stateFile;

    // Serves a backend (seeded, or as the state file has it), the client signed out.
    bool serve()
    {
        StandinBackend::Options options;
        options.scheduler = clock;
        options.startTime = startTime();
        options.runTag = runTag;
        options.stateFile = stateFile;
        backend = std::make_unique<StandinBackend>(options);
        server = std::make_unique<StandinServer>(*backend);
        const quint16 port = server->listen();
        if (port == 0)
            return false;
        baseUrl = QUrl(QStringLiteral("http://127.0.0.1:") + QString::number(port));
        api = std::make_unique<APIClient>(baseUrl, std::make_shared<VirtualScheduler>());
        return true;
    }

    // Serves a backend and signs the client in with the development token.
    bool start()
    {
        if (!serve())
            return false;
        token = DevToken::make(QStringLiteral("google-coach@example.com"),
                                             QStringLiteral("coach@example.com"), QStringLiteral("Alex Coach"));
        return outcomeOf(api->oauthGoogle(token)).succeeded();
    }

    void stop()
    {
        api.reset();
        server.reset();
        backend.reset();
        clock = std::make_shared<VirtualScheduler>();
    }

    // One request straight to the backend, with the client's token.
    StandinResponse call(const QByteArray &method, const QString &path, const QByteArray &body = {}) const
    {
        StandinRequest request;
        request.method = method;
        const QUrl url(path);
        request.path = url.path(QUrl::FullyEncoded);
        request.query = QUrlQuery(url);
        request.authorization = "Bearer " + api->token().value_or(QString()).toUtf8();
        request.body = body;
        return backend->handle(request);
    }

    // Everything the backend would tell a client, read in-process: equal snapshots mean
    // equal state.
    QByteArray snapshot() const
    {
        QByteArray out;
        const auto read = [&](const QString &path) {
            const StandinResponse r = call("GET", path);
            out += path.toUtf8() + ' ' + QByteArray::number(r.status) + ' ' + r.body + '\n';
        };
        for (const char *path : {"/clients", "/meetings", "/templates", "/commitments", "/calendar/events",
                                 "/calendar/connections", "/me"})
            read(QString::fromLatin1(path));
        const QJsonArray meetings = QJsonDocument::fromJson(call("GET", u"/meetings"_qs).body)["meetings"].toArray();
        for (const QJsonValue &m : meetings) {
            const QString id = QString::fromLatin1(QUrl::toPercentEncoding(m[u"id"].toString()));
            for (const char *part : {"/note", "/transcript", "/feedback", "/artifacts"})
                read(u"/meetings/"_qs + id + QString::fromLatin1(part));
            read(u"/ai/chat/latest?scope=meeting&scope_id="_qs + id);
        }
        const QJsonArray clients = QJsonDocument::fromJson(call("GET", u"/clients"_qs).body)["clients"].toArray();
        for (const QJsonValue &c : clients) {
            const QString id = QString::fromLatin1(QUrl::toPercentEncoding(c[u"id"].toString()));
            read(u"/clients/"_qs + id + u"/summary"_qs);
            read(u"/ai/chat/latest?scope=client&scope_id="_qs + id);
        }
        return out;
    }
};

} // namespace cobblewick::testing
