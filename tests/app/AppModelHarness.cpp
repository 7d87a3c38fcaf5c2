/*
 * Drives an AppModel against one local HTTP peer that plays both the backend and Google's token
 * endpoint. Each request runs through the handler set up in the constructor: the down and hung
 * modes come first, then a queued reply for its route, else a standing one, else a 500. Successful
 * PATCH replies can pass through saved(), which rewrites the standing read of the saved item.
 * startAgain() builds each model on the same peer, Google sign-in and folder. The free functions
 * splice their arguments, unescaped, into canned JSON text.
 */
#include "AppModelHarness.h"

#include "api/APIClient.h"
#include "model/JsonCoding.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace cobblewick::testing {
namespace {

// Splits the still-encoded query on '&' and decodes each name, so an encoded '&' or '=' inside a
// value can't split it. Returns the decoded value of the first match, or an empty string. An item
// with no '=' has eq -1, so its whole text is both its name and its value.
QString queryItem(const QUrl &url, const QString &name)
{
    for (const QString &item : url.query(QUrl::FullyEncoded).split(QLatin1Char('&'))) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        if (QUrl::fromPercentEncoding(item.left(eq).toLatin1()) == name)
            return QUrl::fromPercentEncoding(item.mid(eq + 1).toLatin1());
    }
    return {};
}

// The key of m_standing and m_queued: method, space, path without the query, e.g. "GET /meetings".
QByteArray route(const HttpPeer::Request &request)
{
    return request.method + ' ' + request.path();
}

// Only a real response in 200–299 counts (e.g. 204 / 100 == 2), never a hang or a close.
bool succeeds(const HttpPeer::Reply &reply)
{
    return reply.mode == HttpPeer::Reply::Mode::Respond && reply.status / 100 == 2;
}

} // namespace

// The clock goes unused; all three fakes append to the one shared log.
RecordingSeam AppModelHarness::fakeSeam(CallLog log, std::shared_ptr<VirtualScheduler>)
{
    return RecordingSeam{std::make_unique<FakeCapture>(log), std::make_unique<FakeWarmUp>(log),
                         std::make_unique<FakeCaptions>(log)};
}

AppModelHarness::AppModelHarness() : AppModelHarness(&AppModelHarness::fakeSeam)
{
}

AppModelHarness::AppModelHarness(const SeamMaker &makeSeam) : m_makeSeam(makeSeam)
{
    qputenv("COBBLEWICK_GOOGLE_CLIENT_ID", googleClientID.toUtf8());
    qputenv("COBBLEWICK_TRANSCRIPTION_MODE", "deepgram");
    qputenv("COBBLEWICK_DEEPGRAM_API_KEY", "");
    qputenv("COBBLEWICK_DEEPGRAM_MODEL", "nova-3");
    // Aborts the test run, since no request could be answered otherwise.
    if (!peer.listen())
        qFatal("the backend peer cannot listen");
    peer.setHandler([this](const HttpPeer::Request &request) {
        if (down)
            return m_downReplies++ % 2 ? HttpPeer::Reply::close() : HttpPeer::Reply::json(503, errorReply("down"));
        if (hung) {
            m_held.push_back(request);
            return HttpPeer::Reply::hang();
        }
        // The standing reply, or the 500 naming the route, is the default. A non-empty queue for
        // the route overrides it and is consumed, so once() replies are served in order before the
        // standing one.
        auto queued = m_queued.find(route(request));
        HttpPeer::Reply reply =
            m_standing.value(route(request), HttpPeer::Reply::json(500, errorReply("unscripted " + route(request))));
        if (queued != m_queued.end() && !queued->empty()) {
            reply = queued->front();
            queued->pop_front();
        }
        // A held request is kept for answerHeld(), which runs saved() itself once it is answered;
        // only replies given now reach saved() here.
        if (reply.mode == HttpPeer::Reply::Mode::Hang)
            m_held.push_back(request);
        else if (m_servesSaved && request.method == "PATCH" && succeeds(reply))
            saved(request, reply);
        return reply;
    });
    // Logs the full target with its query, unlike route(), so entries read "GET /meetings?x=1"
    // where scripting used "GET /meetings".
    QObject::connect(&peer, &HttpPeer::requestReceived, &peer, [this](const HttpPeer::Request &request) {
        *log << QString::fromUtf8(request.method + ' ' + request.target);
    });

    // Google's token endpoint is on the same peer.
    on("POST /token", HttpPeer::Reply::json(200, R"({"id_token":"gid-1","access_token":"gat-1",)"
                                                 R"("refresh_token":"grt-1","expires_in":3600})"));
    GoogleAuth::Options options;
    options.authorizationHost = QUrl(QStringLiteral("https://accounts.example"));
    // The token exchange goes to the peer, which the POST /token reply above answers.
    options.tokenHost = peer.baseUrl();
    options.scheduler = clock;
    options.registerScheme = [](const QString &) { return true; };
    options.openURL = [this](const QUrl &url) {
        opened << url;
        if (browserAnswers) {
            // Answers the authorization URL with its own redirect_uri, its state and a fixed code:
            // redirect_uri "app:/cb" and state "s1" give "app:/cb?state=s1&code=4/0Ab".
            const QUrl redirect(queryItem(url, QStringLiteral("redirect_uri")) + QStringLiteral("?state=")
                                + queryItem(url, QStringLiteral("state")) + QStringLiteral("&code=4/0Ab"));
            // Like the real browser, it comes back later, through the event loop.
            QMetaObject::invokeMethod(google.get(), [this, redirect] { google->browser().deliver(redirect); },
                                      Qt::QueuedConnection);
        }
        return true;
    };
    // Made after options, whose openURL lambda reads google only when called, by which time it is
    // set.
    google = std::make_unique<GoogleAuth>(std::move(options));

    startAgain();
}

void AppModelHarness::startAgain()
{
    // The old model is destroyed before the new seam and model are made, so two models never exist
    // at once over the same log and folder.
    model.reset();
    RecordingSeam recording = m_makeSeam(log, clock);
    // Each cast yields null when makeSeam returns objects that are not these fakes.
    capture = dynamic_cast<FakeCapture *>(recording.capture.get());
    warmUp = dynamic_cast<FakeWarmUp *>(recording.transcriber.get());
    live = dynamic_cast<FakeCaptions *>(recording.live.get());
    model = std::make_unique<AppModel>(AppModel::Services{std::make_unique<APIClient>(peer.baseUrl(), clock), *google,
                                                          std::move(recording), unsentFolder.path(), clock, writer});
}

AppModelHarness::~AppModelHarness()
{
    // A call still waiting for its reply when the model goes would never resume.
    if (model)
        QTest::qWaitFor([this] { return model->api().callsInFlight() == 0; }, 5000);
    model.reset();
    // Last, because the model was given *google and must go before it.
    google.reset();
}

// Merges the fields a PATCH sent over the item as currently served, then makes that the standing
// reply for the read of the item. The path prefix picks which read.
void AppModelHarness::saved(const HttpPeer::Request &request, const HttpPeer::Reply &reply)
{
    const auto object = [](const QByteArray &json) { return QJsonDocument::fromJson(json).object(); };
    const auto compact = [](const QJsonObject &json) { return QJsonDocument(json).toJson(QJsonDocument::Compact); };
    const QJsonObject sent = object(request.body);
    // The item as served so far (else as the reply gives it), holding the fields sent.
    const auto stored = [&](const QJsonValue &served, const QString &key) {
        QJsonObject item = served.isObject() ? served.toObject() : object(reply.body).value(key).toObject();
        for (auto field = sent.begin(); field != sent.end(); ++field)
            item.insert(field.key(), field.value());
        return item;
    };
    const QByteArray path = request.path();
    if (path.startsWith("/notes/")) {
        const QByteArray meetingId =
            object(reply.body).value(u"note").toObject().value(u"meeting_id").toString().toUtf8();
        const QByteArray noteRoute = "GET /meetings/" + meetingId + "/note";
        const QJsonObject note =
            stored(object(m_standing.value(noteRoute).body).value(u"note"), QStringLiteral("note"));
        on(noteRoute, HttpPeer::Reply::json(200, compact({{"note", note}})));
    } else if (path.startsWith("/meetings/")) {
        QJsonArray listed = object(m_standing.value("GET /meetings").body).value(u"meetings").toArray();
        // The id is all that follows "/meetings/". A meeting already listed is merged in place;
        // otherwise one built from the reply's "meeting" and the sent fields is appended.
        const QString id = QString::fromUtf8(path.mid(int(qstrlen("/meetings/"))));
        const auto same = std::find_if(listed.begin(), listed.end(),
                                       [&](const QJsonValue &other) { return other.toObject().value(u"id") == id; });
        if (same != listed.end())
            *same = stored(*same, QStringLiteral("meeting"));
        else
            listed.append(stored(QJsonValue(), QStringLiteral("meeting")));
        on("GET /meetings", HttpPeer::Reply::json(200, compact({{"meetings", listed}})));
    } else if (path.startsWith("/clients/")) {
        // PATCH /clients/c-1 rewrites "GET /clients/c-1/summary", starting from an empty summary
        // with a null client when none was scripted.
        const QByteArray summaryRoute = "GET " + path + "/summary";
        const HttpPeer::Reply empty = HttpPeer::Reply::json(200, clientSummaryReply("null"));
        QJsonObject summary = object(m_standing.value(summaryRoute, empty).body).value(u"summary").toObject();
        summary.insert(QStringLiteral("client"), stored(summary.value(u"client"), QStringLiteral("client")));
        on(summaryRoute, HttpPeer::Reply::json(200, compact({{"summary", summary}})));
    }
}

bool AppModelHarness::answerHeld(const HttpPeer::Reply &reply)
{
    // Those answered through the peer itself went first.
    while (qsizetype(m_held.size()) > peer.heldCount())
        m_held.pop_front();
    if (m_held.empty() || !peer.answerHeld(reply))
        return false;
    const HttpPeer::Request request = m_held.front();
    m_held.pop_front();
    if (m_servesSaved && request.method == "PATCH" && succeeds(reply))
        saved(request, reply);
    return true;
}

QStringList AppModelHarness::requests() const
{
    QStringList out;
    for (const HttpPeer::Request &request : peer.requests())
        out << QString::fromUtf8(request.method + ' ' + request.target);
    return out;
}

const HttpPeer::Request *AppModelHarness::request(const QByteArray &wanted, int nth) const
{
    for (const HttpPeer::Request &request : peer.requests()) {
        // nth counts down only on matching routes, so nth 1 is the second request to that route.
        if (route(request) == wanted && nth-- == 0)
            return &request;
    }
    return nullptr;
}

QJsonObject AppModelHarness::body(const QByteArray &wanted, int nth) const
{
    const HttpPeer::Request *found = request(wanted, nth);
    // Empty too when the body is not a JSON object.
    return found ? QJsonDocument::fromJson(found->body).object() : QJsonObject();
}

void AppModelHarness::drain()
{
    waitForQuiet(*model, [this] { return peer.requests().size(); });
}

void AppModelHarness::waitForQuiet(AppModel &model, const std::function<qsizetype()> &activity)
{
    int changes = 0;
    QList<QMetaObject::Connection> connections;
    for (auto signal : {&AppModel::clientsChanged, &AppModel::meetingsChanged, &AppModel::templatesChanged,
                        &AppModel::eventsChanged, &AppModel::calendarSyncErrorChanged,
                        &AppModel::calendarConnectedChanged, &AppModel::errorMessageChanged, &AppModel::busyChanged})
        connections << QObject::connect(&model, signal, &model, [&changes] { ++changes; });
    // Starts at -1, so the first poll never counts as quiet.
    qsizetype seen = -1;
    QElapsedTimer waited;
    waited.start();
    // Polls every 10 ms and stops after five polls in a row with the same count, about 50 ms of
    // quiet, or after 5 s in all.
    for (int quiet = 0; quiet < 5 && waited.elapsed() < 5000;) {
        QTest::qWait(10);
        const qsizetype now = activity() + changes;
        quiet = now == seen ? quiet + 1 : 0;
        seen = now;
    }
    // The slots capture the local counter by reference, so they must be gone before it goes out of
    // scope.
    for (const QMetaObject::Connection &connection : std::as_const(connections))
        QObject::disconnect(connection);
}

void AppModelHarness::signIn(const QByteArray &token, const QList<QByteArray> &listed)
{
    // once() replies, so later scripting of these routes is not shadowed by the sign-in's.
    once("POST /auth/login", HttpPeer::Reply::json(200, authReply(token)));
    once("GET /clients", HttpPeer::Reply::json(200, R"({"clients":[]})"));
    once("GET /meetings", HttpPeer::Reply::json(200, meetingsReply(listed)));
    once("GET /templates", HttpPeer::Reply::json(200, R"({"templates":[]})"));
    QCoro::waitFor(model->login(QStringLiteral("coach@example.com"), QStringLiteral("pw")));
    if (!model->isAuthenticated())
        qFatal("the harness sign-in failed");
    // Forgets the peer's requests and the log so the test sees only what follows sign-in.
    peer.takeRequests();
    log->clear();
}

QByteArray authReply(const QByteArray &token, const QByteArray &userId, const QByteArray &email)
{
    return R"({"token":")" + token + R"(","user":{"id":")" + userId + R"(","email":")" + email + R"("}})";
}

QByteArray meetingJson(const QByteArray &id, const QByteArray &extra)
{
    // meetingJson("m-1", R"("title":"x")") gives {"id":"m-1","title":"x"}; the extra text is raw
    // JSON members.
    return R"({"id":")" + id + '"' + (extra.isEmpty() ? QByteArray() : ',' + extra) + '}';
}

QByteArray meetingsReply(const QList<QByteArray> &ids)
{
    QByteArrayList items;
    for (const QByteArray &id : ids)
        items << meetingJson(id);
    return R"({"meetings":[)" + items.join(',') + "]}";
}

QByteArray clientJson(const QByteArray &id, const QByteArray &name)
{
    return R"({"id":")" + id + R"(","name":")" + name + R"("})";
}

QByteArray uploadSessionReply(const QByteArray &session, const QByteArray &meeting, const QByteArray &note)
{
    return R"({"upload_session_id":")" + session + R"(","meeting_id":")" + meeting + R"(","note_id":")" + note
         + R"("})";
}

QByteArray noteReply(const QByteArray &id)
{
    return R"({"note":{"id":")" + id + R"(","meeting_id":"m-1","state":"ready"}})";
}

QByteArray clientSummaryReply(const QByteArray &client)
{
    // The client goes in as raw JSON, e.g. "null" or the output of clientJson().
    return R"({"summary":{"client":)" + client
        + R"(,"sessions_count":0,"recent_sessions":[],"approved_memory":[],"proposed_memory":[],)"
        + R"("open_commitments":[]}})";
}

QByteArray errorReply(const QByteArray &message)
{
    return R"({"error":{"message":")" + message + R"("}})";
}

HttpPeer::Reply noteHolding(const QByteArray &text)
{
    return HttpPeer::Reply::json(
        200, R"({"note":{"id":"n-1","meeting_id":"m-1","state":"ready","raw_user_notes_markdown":")" + text + R"("}})");
}

HttpPeer::Reply titleHolding(const QByteArray &text)
{
    return HttpPeer::Reply::json(200, R"({"meetings":[)" + meetingJson("m-1", R"("title":")" + text + R"(")") + "]}");
}

HttpPeer::Reply clientHolding(const QByteArray &text)
{
    return HttpPeer::Reply::json(200,
                                 clientSummaryReply(R"({"id":"c-1","name":"Ann","notes_private":")" + text + R"("})"));
}

} // namespace cobblewick::testing
