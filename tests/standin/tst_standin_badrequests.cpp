// Whatever a client sends, the stand-in backend answers with a JSON error and the right
// status, keeps serving, and leaves its state as it was.

#include "StandinFixture.h"

#include <QEventLoop>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

using namespace cobblewick;
using namespace std::chrono_literals;

namespace {

// The outcome of one HTTP exchange. status stays 0 when the reply carried no HTTP status, for
// instance after the guard timer fires.
struct HttpResult {
    int status = 0;
    QByteArray body;
};

// One raw request over HTTP, the way any client could send it.
HttpResult send(const QUrl &base, const QByteArray &method, const QByteArray &target, const QByteArray &body,
                const QByteArray &authorization)
{
    // One manager, created on first use and reused by every request in every slot.
    static QNetworkAccessManager network;
    QNetworkRequest request(QUrl(base.toString() + QString::fromLatin1(target)));
    // An empty authorization sends no header at all, which is how the no-token rows reach the
    // server.
    if (!authorization.isEmpty())
        request.setRawHeader("Authorization", authorization);
    // The JSON content type is declared only when there is a body to send.
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // sendCustomRequest sends any verb as given, so rows such as PUT on /clients go out unchanged.
    QNetworkReply *reply = network.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit); // a guard only
    // Entering the loop is skipped if the reply has already finished, since its finished signal
    // would not come again.
    if (!reply->isFinished())
        loop.exec();
    HttpResult out{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    // The reply is deleted once control returns to an event loop, after its status and body have
    // been copied out.
    reply->deleteLater();
    return out;
}

// {"error":{"message":"..."}} with a message to show.
bool isJsonError(const QByteArray &body)
{
    // A missing level anywhere yields an undefined value rather than a string, so such a body
    // counts as no error.
    const QJsonValue message = QJsonDocument::fromJson(body).object().value(u"error").toObject().value(u"message");
    return message.isString() && !message.toString().isEmpty();
}

// nested(3) gives "[[[]]]". The 5000-level row is well-formed JSON, and the backend is still
// expected to refuse it with 400.
QByteArray nested(int depth)
{
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

} // namespace

class TestStandinBadRequests : public QObject {
    Q_OBJECT

private:
    // One fixture for the whole test object: init starts a freshly seeded backend for each row,
    // and cleanup drops it and replaces the clock.
    testing::StandinFixture f;

    // The client's current token in a Bearer header, or just "Bearer " when the client has none.
    QByteArray bearer() const { return "Bearer " + f.api->token().value_or(QString()).toUtf8(); }

private slots:
    void init() { QVERIFY(f.start()); }
    void cleanup() { f.stop(); }

    void badRequest_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("authorization"); // "signed in": the client's own token
        QTest::addColumn<int>("status");

        // The default "signed in" is a marker that badRequest replaces with bearer(); rows that
        // pass "" send no Authorization header.
        const auto row = [&](const char *name, const char *method, const char *target, const QByteArray &body,
                             int status, const QByteArray &authorization = "signed in") {
            QTest::newRow(name) << QByteArray(method) << QByteArray(target) << body << authorization << status;
        };

        row("malformed JSON", "POST", "/clients", R"({"name":)", 400);
        row("not an object", "POST", "/clients", R"(["Ann"])", 400);
        row("no body", "POST", "/clients", "", 400);
        row("name of the wrong type", "POST", "/clients", R"({"name":5})", 400);
        row("name missing", "POST", "/clients", R"({"email":"a@b.c"})", 400);
        row("name blank", "POST", "/clients", R"({"name":"  "})", 400);
        row("email of the wrong type", "POST", "/clients", R"({"name":"Ann","email":true})", 400);
        row("nested too deep", "POST", "/clients", nested(5000), 400);
        // About 4 MiB of payload inside an otherwise valid object; the expected status is 413, not
        // 400.
        row("body too large", "POST", "/clients",
            R"({"name":"Ann","notes_private":")" + QByteArray(4 * 1024 * 1024, 'x') + R"("})", 413);
        row("update of an unknown client", "PATCH", "/clients/cl-99", R"({"name":"Ann"})", 404);
        // Nulls for the other fields do not stand in for the name, so the update still gets 400.
        row("update without a name", "PATCH", "/clients/cl-1", R"({"email":null,"notes_private":null})", 400);
        row("removal of an unknown client", "DELETE", "/clients/nobody", "", 404);
        // The encoded slashes keep everything between /clients/ and /summary as one id. It is
        // looked up as a single unknown client and gives 404, not another client's summary.
        row("summary of an unknown client", "GET", "/clients/cl-1%2F..%2Fcl-2/summary", "", 404);
        row("note of an unknown meeting", "GET", "/meetings/mt-99/note", "", 404);
        row("meeting title of the wrong type", "PATCH", "/meetings/mt-1", R"({"title":["x"]})", 400);
        row("meeting given an unknown client", "PATCH", "/meetings/mt-1", R"({"title":"X","client_id":"cl-99"})",
            404);
        row("meeting given an unknown template", "PATCH", "/meetings/mt-1", R"({"template_id":"tpl-x"})", 404);
        row("recording an unknown meeting", "POST", "/meetings/mt-99/start-recording", "", 404);
        row("notes of an unknown note", "PATCH", "/notes/nt-99", R"({"raw_user_notes_markdown":"x"})", 404);
        row("notes of the wrong type", "PATCH", "/notes/nt-1", R"({"raw_user_notes_markdown":1})", 400);
        row("re-enhance with an unknown template", "POST", "/notes/nt-1/re-enhance", R"({"template_id":"x"})", 404);
        row("re-enhance with force as text", "POST", "/notes/nt-1/re-enhance", R"({"force":"yes"})", 400);
        row("upload session for an unknown client", "POST", "/audio/upload-session", R"({"client_id":"cl-99"})",
            404);
        row("completing an unknown session", "POST", "/audio/upload-session/up-99/complete",
            R"({"transcript_seed":[]})", 404);
        row("completing without a transcript", "POST", "/audio/upload-session/mt-1/complete", "{}", 400);
        row("transcript line without text", "POST", "/audio/upload-session/mt-1/complete",
            R"({"transcript_seed":[{"channel":"mic","speaker_label":"coach","start_ms":0,"end_ms":5,"confidence":1}]})",
            400);
        row("transcript line ending before it starts", "POST", "/audio/upload-session/mt-1/complete",
            R"({"transcript_seed":[{"channel":"mic","speaker_label":"coach","start_ms":900,"end_ms":5,"text":"Hi","confidence":1}]})",
            400);
        row("transcript time as text", "POST", "/audio/upload-session/mt-1/complete",
            R"({"transcript_seed":[{"channel":"mic","speaker_label":"coach","start_ms":"0","end_ms":5,"text":"Hi","confidence":1}]})",
            400);
        // end_ms is the largest signed 64-bit value. Three such lines together exceed what that
        // type can hold, and the row expects 400.
        const QByteArray longest = R"({"channel":"mic","speaker_label":"coach","start_ms":0,)"
                                   R"("end_ms":9223372036854775807,"text":"Hi","confidence":1})";
        row("transcript lines lasting longer than can be counted", "POST", "/audio/upload-session/mt-1/complete",
            R"({"transcript_seed":[)" + longest + ',' + longest + ',' + longest + "]}", 400);
        row("chunk with a negative sequence", "POST", "/audio/upload-session/mt-1/chunks",
            R"({"channel":"mic","sequence_number":-1})", 400);
        row("speech-service token", "POST", "/transcription/deepgram-token", "{}", 404);
        row("chat in an unknown scope", "POST", "/ai/chat", R"({"scope":"team","scope_id":"mt-1","question":"q"})",
            400);
        row("chat without a scope id", "POST", "/ai/chat", R"({"scope":"meeting","question":"q"})", 400);
        row("chat about an unknown meeting", "POST", "/ai/chat",
            R"({"scope":"meeting","scope_id":"mt-99","question":"q"})", 404);
        row("chat in an unknown session", "POST", "/ai/chat",
            R"({"scope":"meeting","scope_id":"mt-1","question":"q","session_id":"chat-9"})", 404);
        row("latest chat without a scope", "GET", "/ai/chat/latest", "", 400);
        row("latest chat of an unknown client", "GET", "/ai/chat/latest?scope=client&scope_id=cl-99", "", 404);
        row("follow-up for an unknown meeting", "POST", "/ai/generate-follow-up", R"({"meeting_id":"mt-99"})", 404);
        row("follow-up with a number for an id", "POST", "/ai/generate-follow-up", R"({"meeting_id":7})", 400);
        row("calendar connection without scopes", "POST", "/calendar/connect/google", "{}", 400);
        row("linking an unknown event", "PATCH", "/calendar/events/ev-99/link-client", "{}", 404);
        row("linking an unknown client", "PATCH", "/calendar/events/ev-1/link-client", R"({"client_id":"cl-99"})",
            404);
        row("meeting from an unknown event", "POST", "/calendar/events/ev-99/create-meeting", "{}", 404);
        row("unknown path", "GET", "/nothing/here", "", 404);
        // The empty segment between the slashes matches no client, so the answer is 404.
        row("empty identifier", "GET", "/clients//summary", "", 404);
        // A known path with a method it does not take gives 405, distinct from the 404 of an
        // unknown path.
        row("method the path does not take", "PUT", "/clients", R"({"name":"Ann"})", 405);
        row("no token", "GET", "/clients", "", 401, "");
        row("a token it never issued", "GET", "/clients", "", 401, "Bearer 0123456789abcdef");
        row("a token without its scheme", "POST", "/clients", R"({"name":"Ann"})", 401, "not-a-bearer");
        // Password sign-in and sign-up get 401 even with well-formed bodies.
        row("password sign-in", "POST", "/auth/login", R"({"email":"a@b.c","password":"pw"})", 401, "");
        row("sign-up", "POST", "/auth/signup", R"({"email":"a@b.c","password":"pw"})", 401, "");
        row("a signed id token", "POST", "/auth/oauth/google", R"({"id_token":"eyJhbGciOiJIUzI1NiJ9.e30.c2ln"})",
            401, "");
        // A base64url payload with no padding, carrying no e-mail verification claim, sent as an
        // id token; it must be refused with 401.
        const QByteArray unverified =
            QByteArray(R"({"sub":"google-a","email":"a@b.c","name":"A"})")
                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        row("a development token without a verified e-mail", "POST", "/auth/oauth/google",
            R"({"id_token":")" + unverified + R"("})", 401, "");
        // An object where a string id token belongs is a 400 type error, not a 401.
        row("id token of the wrong type", "POST", "/auth/oauth/apple", R"({"id_token":{}})", 400, "");
    }

    // Each gets its status and a JSON error; the state stays as it was and the server serves on.
    void badRequest()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, authorization);
        QFETCH(int, status);

        // Snapshots read every endpoint in-process, so comparing them shows whether the bad
        // request changed anything.
        const QByteArray before = f.snapshot();
        const HttpResult result =
            send(f.baseUrl, method, target, body, authorization == "signed in" ? bearer() : authorization);
        QCOMPARE(result.status, status);
        QVERIFY2(isJsonError(result.body), result.body.constData());
        f.clock->advance(10s); // nothing was started that could change later
        QCOMPARE(f.snapshot(), before);
        // A normal request afterwards must still succeed over HTTP.
        QCOMPARE(send(f.baseUrl, "GET", "/templates", {}, bearer()).status, 200);
    }

    void junkOnTheWireLeavesTheServerServing()
    {
        const QByteArray before = f.snapshot();
        // Three kinds of junk: text that is not HTTP, binary bytes starting with a NUL (hence the
        // explicit length of 10), and a request that announces 100 body bytes but sends only 4
        // before the socket is dropped.
        for (const QByteArray &junk : {QByteArray("NOT HTTP AT ALL\r\n\r\n"), QByteArray("\x00\xff\x10garbage", 10),
                                       QByteArray("POST /clients HTTP/1.1\r\nContent-Length: 100\r\n\r\n{\"na")}) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, quint16(f.baseUrl.port()));
            QVERIFY(socket.waitForConnected(5000));
            socket.write(junk);
            QVERIFY(socket.waitForBytesWritten(5000));
            socket.waitForReadyRead(200); // the server may answer or just close; either will do
            // abort() drops the connection at once, so the server is left with a half-read or
            // unanswered request.
            socket.abort();
        }
        QCOMPARE(send(f.baseUrl, "GET", "/clients", {}, bearer()).status, 200);
        QCOMPARE(f.snapshot(), before);
    }

    // Random requests: never a crash, always a JSON reply with a status the backend gives.
    void randomRequestsAreAnswered()
    {
        // A fixed seed makes every run send the same 3000 requests, so a failing one can be
        // replayed.
        QRandomGenerator random(20261212);
        const QList<QByteArray> methods{"GET", "POST", "PATCH", "DELETE", "PUT"};
        const QStringList paths{u"/clients"_qs, u"/clients/{}"_qs, u"/clients/{}/summary"_qs,
                                u"/clients/{}/commitments"_qs, u"/clients/{}/meetings"_qs, u"/meetings"_qs,
                                u"/meetings/{}"_qs, u"/meetings/{}/note"_qs, u"/meetings/{}/transcript"_qs,
                                u"/meetings/{}/feedback"_qs, u"/meetings/{}/start-recording"_qs, u"/notes/{}"_qs,
                                u"/notes/{}/re-enhance"_qs, u"/commitments?status={}"_qs, u"/audio/upload-session"_qs,
                                u"/audio/upload-session/{}/complete"_qs, u"/audio/upload-session/{}/chunks"_qs,
                                u"/ai/chat"_qs, u"/ai/chat/latest?scope=meeting&scope_id={}"_qs,
                                u"/ai/generate-follow-up"_qs, u"/calendar/connect/google"_qs,
                                u"/calendar/events/{}/link-client"_qs, u"/calendar/events/{}/create-meeting"_qs,
                                u"/auth/oauth/google"_qs, u"/me"_qs};
        // Besides real seeded ids: encoded dot-dot, NUL and slash, malformed percent-encoded
        // bytes, an id with a query attached, and an empty id.
        const QStringList ids{u"cl-1"_qs, u"cl-2"_qs, u"mt-1"_qs, u"mt-3"_qs, u"nt-2"_qs, u"ev-1"_qs, u"up-1"_qs,
                              u"%2E%2E"_qs, u"%00"_qs, u"x%2Fy"_qs, u"%E2%82"_qs, u"mt-1?x=1"_qs, u""_qs};
        const QList<QByteArray> bodies{
            R"({"name":"Ann","email":"a@b.c"})", R"({"client_id":null,"title":"T","template_id":"tpl-grow"})",
            R"({"raw_user_notes_markdown":"- a\n- b"})", R"({"template_id":"tpl-checkin","force":true})",
            R"({"transcript_seed":[{"channel":"mic","speaker_label":"coach","start_ms":0,"end_ms":900,"text":"How?","confidence":1}]})",
            R"({"scope":"meeting","scope_id":"mt-1","question":"Tom reviews?"})", R"({"meeting_id":"mt-2"})",
            R"({"scopes":[]})", R"({"client_id":"cl-3"})", R"({"channel":"mic","sequence_number":3})", "{}"};
        // Anything outside this set, a 500 included, fails the check below.
        const QSet<int> statuses{200, 201, 400, 401, 404, 405};

        for (int i = 0; i < 3000; ++i) {
            QString path = paths.at(random.bounded(paths.size()));
            path.replace(u"{}"_qs, ids.at(random.bounded(ids.size())));
            QByteArray body = bodies.at(random.bounded(bodies.size()));
            // Each of the four cases has an equal chance: one byte changed, body cut short, random
            // bytes, or the body as it is.
            switch (random.bounded(4)) {
            case 0: // a byte changed
                // Every listed body has at least two bytes, so the index is always valid.
                body[random.bounded(body.size())] = char(random.bounded(256));
                break;
            case 1: // cut short
                // The new length is below the old one, so the body always loses at least one byte
                // and may end up empty.
                body.truncate(random.bounded(body.size()));
                break;
            case 2: { // random bytes
                // Up to 63 random bytes, possibly none.
                body = QByteArray(random.bounded(64), Qt::Uninitialized);
                for (char &c : body)
                    c = char(random.bounded(256));
                break;
            }
            default: // as it is
                break;
            }
            // f.call goes straight into the backend's handler without HTTP and splits the path's
            // query off into request.query.
            const StandinResponse r = f.call(methods.at(random.bounded(methods.size())), path, body);
            QVERIFY2(statuses.contains(r.status), qPrintable(path + u' ' + QString::number(r.status)));
            // Every reply, error or not, must be a JSON object.
            QVERIFY2(QJsonDocument::fromJson(r.body).isObject(), r.body.constData());
            // Every 100 requests the virtual clock moves 3 s, so timed work started by earlier
            // requests runs in between later ones.
            if (i % 100 == 0)
                f.clock->advance(3s);
        }
        f.clock->advance(3s);
        // After the final advance the server must still answer over HTTP.
        QCOMPARE(send(f.baseUrl, "GET", "/meetings", {}, bearer()).status, 200);
        // Snapshot lines have the form "path status body", so " 500 " catches any read that
        // answered 500.
        QVERIFY(!f.snapshot().contains(" 500 "));
    }
};

QTEST_GUILESS_MAIN(TestStandinBadRequests)
#include "tst_standin_badrequests.moc"
