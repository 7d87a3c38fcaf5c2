// Every endpoint of the backend client against the local peer: method, exact path and query,
// headers and JSON body as sent, and what the method makes of the reply.

#include "tst_apiclient_support.h"

#include "api/APIClient.h"
#include "model/JsonCoding.h"

#include "HttpPeer.h"
#include "VirtualScheduler.h"

#include <QJsonDocument>
#include <QTest>

#include <cmath>
#include <functional>
#include <limits>

using namespace cobblewick;
using Reply = HttpPeer::Reply;

// One endpoint call; yields a short text of what the method returned.
using Call = std::function<QCoro::Task<QString>(APIClient &)>;
// Registering Call as a metatype lets QTest hold an endpoint lambda in a data-table column, which
// QFETCH in endpoint() then reads back by value.
Q_DECLARE_METATYPE(Call)

namespace {

// Canned record bodies. Each reply below wraps one of them in its envelope key, for example
// "{\"client\":" + clientJson + "}", so the id it carries ("c1") is what the row expects back.
const QByteArray clientJson = R"({"id":"c1","name":"Ann"})";
const QByteArray meetingJson = R"({"id":"m1","title":"Kickoff"})";
const QByteArray noteJson = R"({"id":"n1","meeting_id":"m1","state":"ready"})";
const QByteArray commitmentJson = R"({"id":"k1","description":"Call","owner_type":"client","status":"open"})";
const QByteArray artifactJson = R"({"id":"a1","type":"follow_up_email","status":"ready"})";
const QByteArray authJson = R"({"token":"server-issued","user":{"id":"u1","email":"ann@example.com"}})";
// duration_ms of 60000 is what the "feedback" row reads through metricsJson.durationMs, so
// changing it means changing that row's expected "60000".
const QByteArray feedbackJson = R"({"strengths_json":[],"improvements_json":[],"metrics_json":{
    "coach_talk_ratio":0.5,"client_talk_ratio":0.5,"open_questions_count":1,"closed_questions_count":2,
    "possible_interruptions_count":0,"coach_words":10,"client_words":12,"duration_ms":60000}})";
// sessions_count of 3 comes back as sessionsCount in the "clientSummary" row, which is why that
// row expects "c1|3".
const QByteArray summaryJson = R"({"client":{"id":"c1","name":"Ann"},"sessions_count":3,"recent_sessions":[],
    "approved_memory":[],"proposed_memory":[],"open_commitments":[]})";
const QByteArray chatSessionJson = R"({"id":"s1","scope_type":"meeting","messages":[]})";

// Joins the id of each record with commas in iteration order. Two records give "c1,c2", and an
// empty list gives the empty string that the "listMeetings" row expects. It accepts any container
// whose elements have an id member.
QString ids(const auto &records)
{
    QStringList out;
    for (const auto &r : records)
        out.append(r.id);
    return out.join(u',');
}

// Builds one transcript segment in which only the confidence varies. The completeUpload rows
// compare its encoding field by field (channel "mic", speaker "coach", 250 to 900 ms).
// unwritableBodyFailsBeforeSending passes NaN or infinity through it.
TranscriptSegmentDTO line(double confidence)
{
    return {QStringLiteral("mic"), QStringLiteral("coach"), 250, 900, QStringLiteral("Hello there"), confidence};
}

} // namespace

// One data-driven test covers every endpoint. Further test functions cover the error status,
// decoding strictness, sign-in token rules, cancellation, bodies that cannot be encoded and empty
// identifiers. Each test function and each data row gets a fresh peer and client from init().
class TestAPIClientEndpoints : public QObject {
    Q_OBJECT

private:
    // Recreated in init() for every test function and data row, so each row starts with an empty
    // request log and an empty reply queue.
    std::unique_ptr<HttpPeer> m_peerHolder;
    std::unique_ptr<APIClient> m_client;

    // Dereferences without a check, so it is valid only between init() and cleanup().
    HttpPeer &peer() { return *m_peerHolder; }

    // Runs the call against one scripted reply; the client holds the test token unless
    // the call is a sign-in.
    testing::Outcome run(const Call &call, const Reply &reply, bool withToken, std::optional<QString> *result)
    {
        // The reply is queued before the call starts, so the peer has it ready for the first
        // request the call makes.
        peer().enqueue(reply);
        // Sign-in rows pass withToken false, so the client starts with no token. endpoint() can
        // then check that no Authorization header went out and that any token afterwards came from
        // the reply.
        m_client->setToken(withToken ? std::optional<QString>(testing::secretToken) : std::nullopt);
        // On success the call's text lands in result. endpoint() falls back to "<nothing>" when it
        // stays empty.
        return testing::outcomeOf(call(*m_client), result);
    }

private slots:
    // Installed before any test runs, so messages logged by every test function are seen by the
    // check in cleanupTestCase.
    void initTestCase() { testing::LogCapture::install(); }

    void cleanupTestCase()
    {
        testing::LogCapture::uninstall();
        // Runs once after all test functions. Any secret reported as having appeared in a captured
        // log message fails the whole run here, not the test that logged it.
        QCOMPARE(testing::LogCapture::leakedSecrets(), QStringList());
    }

    void init()
    {
        m_peerHolder = std::make_unique<HttpPeer>();
        // baseUrl() is only read after listen() succeeds, because the client is built against that
        // address.
        QVERIFY(peer().listen());
        m_client = std::make_unique<APIClient>(peer().baseUrl(), std::make_shared<VirtualScheduler>());
    }

    void cleanup()
    {
        // The client is destroyed before the peer, so it never outlives the server it talks to.
        m_client.reset();
        m_peerHolder.reset();
    }

    void endpoint_data()
    {
        // Each row gives the call, whether the client holds the test token, the expected method,
        // the raw target and body, the scripted reply, and the text the call must yield.
        QTest::addColumn<Call>("call");
        QTest::addColumn<bool>("withToken");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("target");  // raw path and query as sent
        QTest::addColumn<QByteArray>("body");    // expected JSON; null: no body and no content type
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("result");

        // Heap copies, not the static literals, so a string released once too often shows under ASan.
        const QString pw(testing::secretPassword.constData(), testing::secretPassword.size());
        // The id token is copied to the heap for the same reason as the password. The OAuth rows
        // capture both copies by value.
        const QString idt(testing::secretIdToken.constData(), testing::secretIdToken.size());

        // Sign-in: sent without a token; the reply's token becomes the client's.
        QTest::newRow("signup") << Call([pw](APIClient &c) -> QCoro::Task<QString> {
            // Joins the user id with the client's token read after the call. "u1|server-issued"
            // therefore shows that the token from authJson was adopted, and "-" would mean no
            // token was set.
            const AuthResponse r = co_await c.signup(u"ann@example.com"_qs, pw, u"Ann Lee"_qs);
            co_return r.user.id + u'|' + c.token().value_or(u"-"_qs);
        }) << false << QByteArray("POST") << QByteArray("/auth/signup")
             << ("{\"email\":\"ann@example.com\",\"password\":\"" + pw.toUtf8() + "\",\"full_name\":\"Ann Lee\"}")
             << Reply::json(200, authJson) << "u1|server-issued";
        // Without a full name the body has no full_name key at all rather than a null. The 201
        // reply shows that a non-200 success status is decoded too.
        QTest::newRow("signup without name") << Call([pw](APIClient &c) -> QCoro::Task<QString> {
            co_return (co_await c.signup(u"ann@example.com"_qs, pw, std::nullopt)).token;
        }) << false << QByteArray("POST") << QByteArray("/auth/signup")
             << ("{\"email\":\"ann@example.com\",\"password\":\"" + pw.toUtf8() + "\"}")
             << Reply::json(201, authJson) << "server-issued";
        // Only the token is checked here. The reply is the same authJson, so the adopted token is
        // "server-issued".
        QTest::newRow("login") << Call([pw](APIClient &c) -> QCoro::Task<QString> {
            co_await c.login(u"ann@example.com"_qs, pw);
            co_return c.token().value_or(u"-"_qs);
        }) << false << QByteArray("POST") << QByteArray("/auth/login")
             << ("{\"email\":\"ann@example.com\",\"password\":\"" + pw.toUtf8() + "\"}")
             << Reply::json(200, authJson) << "server-issued";
        // The Google and Apple rows differ only in path. Each sends the id token as the single
        // body key.
        QTest::newRow("oauthGoogle") << Call([idt](APIClient &c) -> QCoro::Task<QString> {
            co_await c.oauthGoogle(idt);
            co_return c.token().value_or(u"-"_qs);
        }) << false << QByteArray("POST") << QByteArray("/auth/oauth/google")
             << ("{\"id_token\":\"" + idt.toUtf8() + "\"}") << Reply::json(200, authJson) << "server-issued";
        QTest::newRow("oauthApple") << Call([idt](APIClient &c) -> QCoro::Task<QString> {
            co_await c.oauthApple(idt);
            co_return c.token().value_or(u"-"_qs);
        }) << false << QByteArray("POST") << QByteArray("/auth/oauth/apple")
             << ("{\"id_token\":\"" + idt.toUtf8() + "\"}") << Reply::json(200, authJson) << "server-issued";
        // The me reply nests the user under "user", and the call returns that user, read here
        // through its email.
        QTest::newRow("me") << Call([](APIClient &c) -> QCoro::Task<QString> { co_return (co_await c.me()).email; })
                  << true << QByteArray("GET") << QByteArray("/me") << QByteArray()
                  << Reply::json(200, R"({"user":{"id":"u1","email":"ann@example.com"}})") << "ann@example.com";

        // Clients. Identifiers hold a "/" to show each one goes in as a single segment.
        QTest::newRow("listClients") << Call([](APIClient &c) -> QCoro::Task<QString> { co_return ids(co_await c.listClients()); })
                           << true << QByteArray("GET") << QByteArray("/clients") << QByteArray()
                           << Reply::json(200, "{\"clients\":[" + clientJson + R"(,{"id":"c2","name":"Bo"}]})")
                           << "c1,c2";
        // createClient leaves absent optionals out of the body. Compare updateClient below, which
        // sends them as null.
        QTest::newRow("createClient name only") << Call([](APIClient &c) -> QCoro::Task<QString> {
            co_return (co_await c.createClient(u"Ann"_qs, std::nullopt, std::nullopt)).id;
        }) << true << QByteArray("POST") << QByteArray("/clients") << QByteArray(R"({"name":"Ann"})")
             << Reply::json(201, "{\"client\":" + clientJson + "}") << "c1";
        QTest::newRow("createClient full") << Call([](APIClient &c) -> QCoro::Task<QString> {
            co_return (co_await c.createClient(u"Ann"_qs, u"ann@example.com"_qs, u"Shy"_qs)).name;
        }) << true << QByteArray("POST") << QByteArray("/clients")
             << QByteArray(R"({"name":"Ann","email":"ann@example.com","notes_private":"Shy"})")
             << Reply::json(201, "{\"client\":" + clientJson + "}") << "Ann";
        // updateClient writes absent optionals as explicit nulls. The "/" in "c/1" goes out as
        // %2F, so the identifier stays one path segment ("/clients/c%2F1").
        QTest::newRow("updateClient sends nulls") << Call([](APIClient &c) -> QCoro::Task<QString> {
            co_return (co_await c.updateClient(u"c/1"_qs, u"Ann"_qs, std::nullopt, std::nullopt)).id;
        }) << true << QByteArray("PATCH") << QByteArray("/clients/c%2F1")
             << QByteArray(R"({"name":"Ann","email":null,"notes_private":null})")
             << Reply::json(200, "{\"client\":" + clientJson + "}") << "c1";
        // An empty string is sent as "" rather than null, so empty and absent stay distinct for
        // updateClient.
        QTest::newRow("updateClient with values") << Call([](APIClient &c) -> QCoro::Task<QString> {
            co_return (co_await c.updateClient(u"c1"_qs, u"Ann"_qs, u"a@b.c"_qs, u""_qs)).id;
        }) << true << QByteArray("PATCH") << QByteArray("/clients/c1")
             << QByteArray(R"({"name":"Ann","email":"a@b.c","notes_private":""})")
             << Reply::json(200, "{\"client\":" + clientJson + "}") << "c1";
        // An empty 204 reply is accepted, because the call returns nothing to decode.
        QTest::newRow("deleteClient") << Call([](APIClient &c) -> QCoro::Task<QString> {
            co_await c.deleteClient(u"c/1"_qs);
            co_return u"done"_qs;
        }) << true << QByteArray("DELETE") << QByteArray("/clients/c%2F1") << QByteArray() << Reply::empty(204)
             << "done";
        QTest::newRow("clientSummary") << Call([](APIClient &c) -> QCoro::Task<QString> {
            const ClientSummary s = co_await c.clientSummary(u"c/1"_qs);
            co_return s.client.id + u'|' + QString::number(s.sessionsCount);
        }) << true << QByteArray("GET") << QByteArray("/clients/c%2F1/summary") << QByteArray()
             << Reply::json(200, "{\"summary\":" + summaryJson + "}") << "c1|3";
        QTest::newRow("clientCommitments") << Call([](APIClient &c) -> QCoro::Task<QString> {
            co_return ids(co_await c.clientCommitments(u"c/1"_qs));
        }) << true << QByteArray("GET") << QByteArray("/clients/c%2F1/commitments") << QByteArray()
             << Reply::json(200, "{\"commitments\":[" + commitmentJson + "]}") << "k1";
        QTest::newRow("clientMeetings") << Call([](APIClient &c) -> QCoro::Task<QString> {
            co_return ids(co_await c.clientMeetings(u"c/1"_qs));
        }) << true << QByteArray("GET") << QByteArray("/clients/c%2F1/meetings") << QByteArray()
             << Reply::json(200, "{\"meetings\":[" + meetingJson + "]}") << "m1";

        // Meetings, notes and commitments
        QTest::newRow("listMeetings") << Call([](APIClient &c) -> QCoro::Task<QString> { co_return ids(co_await c.listMeetings()); })
                            << true << QByteArray("GET") << QByteArray("/meetings") << QByteArray()
                            << Reply::json(200, R"({"meetings":[]})") << "";
        // The note is fetched under its meeting, GET /meetings/{id}/note, with the meeting id
        // encoded as one segment.
        QTest::newRow("note") << Call([](APIClient &c) -> QCoro::Task<QString> { co_return (co_await c.note(u"m/1"_qs)).id; })
                    << true << QByteArray("GET") << QByteArray("/meetings/m%2F1/note") << QByteArray()
                    << Reply::json(200, "{\"note\":" + noteJson + "}") << "n1";
        QTest::newRow("transcript") << Call([](APIClient &c) -> QCoro::Task<QString> {
            co_return ids(co_await c.transcript(u"m/1"_qs));
        }) << true << QByteArray("GET") << QByteArray("/meetings/m%2F1/transcript") << QByteArray()
             << Reply::json(200, R"({"segments":[{"id":"g1","start_ms":0,"end_ms":900,"text":"Hi"}]})") << "g1";
        // One call shared by three rows. It yields the duration when feedback came back and "none"
        // when the optional is empty.
        const auto feedback = Call([](APIClient &c) -> QCoro::Task<QString> {
            const std::optional<CoachFeedback> f = co_await c.feedback(u"m/1"_qs);
            co_return f ? QString::number(f->metricsJson.durationMs) : u"none"_qs;
        });
        QTest::newRow("feedback") << feedback << true << QByteArray("GET") << QByteArray("/meetings/m%2F1/feedback")
                        << QByteArray() << Reply::json(200, "{\"feedback\":" + feedbackJson + "}") << "60000";
        QTest::newRow("feedback null") << feedback << true << QByteArray("GET") << QByteArray("/meetings/m%2F1/feedback")
                             << QByteArray() << Reply::json(200, R"({"feedback":null})") << "none";
        // A reply with no feedback key at all gives an empty optional rather than a decoding
        // error. A missing note envelope, by contrast, fails in recordReplies.
        QTest::newRow("feedback missing") << feedback << true << QByteArray("GET") << QByteArray("/meetings/m%2F1/feedback")
                                << QByteArray() << Reply::json(200, "{}") << "none";
        QTest::newRow("artifacts") << Call([](APIClient &c) -> QCoro::Task<QString> {
            co_return ids(co_await c.artifacts(u"m/1"_qs));
        }) << true << QByteArray("GET") << QByteArray("/meetings/m%2F1/artifacts") << QByteArray()
             << Reply::json(200, "{\"artifacts\":[" + artifactJson + "]}") << "a1";
        const Reply meetingReply = Reply::json(200, "{\"meeting\":" + meetingJson + "}");
        // updateMeeting takes the client id as optional<optional<QString>>. An empty outer value
        // leaves client_id out, an outer value holding an empty inner one sends null, and a held
        // value sends the id. Other fields are sent only when present.
        QTest::newRow("updateMeeting title only") << Call([](APIClient &c) -> QCoro::Task<QString> {
            co_return (co_await c.updateMeeting(u"m/1"_qs, std::nullopt, u"Retro"_qs, std::nullopt)).id;
        }) << true << QByteArray("PATCH") << QByteArray("/meetings/m%2F1") << QByteArray(R"({"title":"Retro"})")
             << meetingReply << "m1";
        QTest::newRow("updateMeeting unlinks client") << Call([](APIClient &c) -> QCoro::Task<QString> {
            // make_optional<optional<QString>>() engages the outer optional around an empty inner
            // one, which gives {"client_id":null}.
            co_return (co_await c.updateMeeting(u"m1"_qs, std::make_optional<std::optional<QString>>(), std::nullopt, std::nullopt)).id;
        }) << true << QByteArray("PATCH") << QByteArray("/meetings/m1") << QByteArray(R"({"client_id":null})")
             << meetingReply << "m1";
        QTest::newRow("updateMeeting sets client") << Call([](APIClient &c) -> QCoro::Task<QString> {
            co_return (co_await c.updateMeeting(u"m1"_qs, std::optional<QString>(u"c1"_qs), std::nullopt,
                                                std::nullopt)).id;
        }) << true << QByteArray("PATCH") << QByteArray("/meetings/m1") << QByteArray(R"({"client_id":"c1"})")
             << meetingReply << "m1";
        QTest::newRow("updateMeeting template, nothing else") << Call([](APIClient &c) -> QCoro::Task<QString> {
            co_return (co_await c.updateMeeting(u"m1"_qs, std::nullopt, std::nullopt, u"t1"_qs)).id;
        }) << true << QByteArray("PATCH") << QByteArray("/meetings/m1") << QByteArray(R"({"template_id":"t1"})")
             << meetingReply << "m1";
        // With nothing to change the body is "{}". Because the body column is non-null, a JSON
        // Content-Type is still required.
        QTest::newRow("updateMeeting nothing") << Call([](APIClient &c) -> QCoro::Task<QString> {
            co_return (co_await c.updateMeeting(u"m1"_qs, std::nullopt, std::nullopt, std::nullopt)).id;
        }) << true << QByteArray("PATCH") << QByteArray("/meetings/m1") << QByteArray("{}") << meetingReply << "m1";
        // Unlike deleteClient, this delete gets a 200 JSON body, and the call still yields nothing
        // from it.
        QTest::newRow("deleteMeeting") << Call([](APIClient &c) -> QCoro::Task<QString> {
            co_await c.deleteMeeting(u"m/1"_qs);
            co_return u"done"_qs;
        }) << true << QByteArray("DELETE") << QByteArray("/meetings/m%2F1") << QByteArray()
             << Reply::json(200, R"({"ok":true})") << "done";
        // startRecording is a POST with a null body column. endpoint() therefore requires no body
        // and no Content-Type even though the method is POST.
        QTest::newRow("startRecording has no body") << Call([](APIClient &c) -> QCoro::Task<QString> {
            co_return (co_await c.startRecording(u"m/1"_qs)).id;
        }) << true << QByteArray("POST") << QByteArray("/meetings/m%2F1/start-recording") << QByteArray()
             << meetingReply << "m1";
        // The newline and the quotes in the markdown must be escaped. endpoint() rejects any raw
        // '\n' in the sent body, so an unescaped newline would fail.
        QTest::newRow("updateNotes") << Call([](APIClient &c) -> QCoro::Task<QString> {
            co_return (co_await c.updateNotes(u"n/1"_qs, u"# Notes\n- \"quoted\""_qs)).id;
        }) << true << QByteArray("PATCH") << QByteArray("/notes/n%2F1")
             << QByteArray(R"({"raw_user_notes_markdown":"# Notes\n- \"quoted\""})")
             << Reply::json(200, "{\"note\":" + noteJson + "}") << "n1";
        QTest::newRow("reEnhance plain") << Call([](APIClient &c) -> QCoro::Task<QString> {
            // No template and force false give "{}". force is left out rather than sent as false.
            co_return (co_await c.reEnhance(u"n/1"_qs, std::nullopt, false)).id;
        }) << true << QByteArray("POST") << QByteArray("/notes/n%2F1/re-enhance") << QByteArray("{}")
             << Reply::json(200, "{\"note\":" + noteJson + "}") << "n1";
        QTest::newRow("reEnhance forced") << Call([](APIClient &c) -> QCoro::Task<QString> {
            co_return (co_await c.reEnhance(u"n1"_qs, u"t1"_qs, true)).id;
        }) << true << QByteArray("POST") << QByteArray("/notes/n1/re-enhance")
             << QByteArray(R"({"template_id":"t1","force":true})")
             << Reply::json(200, "{\"note\":" + noteJson + "}") << "n1";
        const Reply commitmentsReply = Reply::json(200, "{\"commitments\":[" + commitmentJson + "]}");
        // Builds a commitments call from the two filters. The expected targets show status placed
        // before meeting_id, and a filter that is absent is left out of the query.
        const auto commitments = [](std::optional<QString> status, std::optional<QString> meetingId) {
            return Call([status, meetingId](APIClient &c) -> QCoro::Task<QString> {
                co_return ids(co_await c.commitments(status, meetingId));
            });
        };
        QTest::newRow("commitments no query") << commitments(std::nullopt, std::nullopt) << true << QByteArray("GET")
                                    << QByteArray("/commitments") << QByteArray() << commitmentsReply << "k1";
        QTest::newRow("commitments meeting only") << commitments(std::nullopt, u"m1"_qs) << true << QByteArray("GET")
                                        << QByteArray("/commitments?meeting_id=m1") << QByteArray()
                                        << commitmentsReply << "k1";
        QTest::newRow("commitments both") << commitments(u"open"_qs, u"m1"_qs) << true << QByteArray("GET")
                                << QByteArray("/commitments?status=open&meeting_id=m1") << QByteArray()
                                << commitmentsReply << "k1";
        // An empty status still appears as "status=". An empty string is sent here, whereas
        // latestChat drops an empty scope id (row "latestChat empty scope id").
        QTest::newRow("commitments empty status") << commitments(u""_qs, std::nullopt) << true << QByteArray("GET")
                                        << QByteArray("/commitments?status=") << QByteArray() << commitmentsReply
                                        << "k1";
        // Space, &, =, +, # and % are all percent-encoded, so no value can split the query or end
        // it. "a b&c=d" becomes "a%20b%26c%3Dd" and "m+1#x%" becomes "m%2B1%23x%25".
        QTest::newRow("commitments hostile values") << commitments(u"a b&c=d"_qs, u"m+1#x%"_qs) << true << QByteArray("GET")
                                          << QByteArray("/commitments?status=a%20b%26c%3Dd&meeting_id=m%2B1%23x%25")
                                          << QByteArray() << commitmentsReply << "k1";

        // Recording and live captions
        const Reply uploadReply = Reply::json(201, R"({"upload_session_id":"up1","meeting_id":"m1","note_id":"n1"})");
        QTest::newRow("createUploadSession bare") << Call([](APIClient &c) -> QCoro::Task<QString> {
            // With no client, title or template the body is "{}". The decoded field returned is
            // the upload session id "up1".
            co_return (co_await c.createUploadSession(std::nullopt, std::nullopt, std::nullopt)).uploadSessionId;
        }) << true << QByteArray("POST") << QByteArray("/audio/upload-session") << QByteArray("{}") << uploadReply
             << "up1";
        QTest::newRow("createUploadSession full") << Call([](APIClient &c) -> QCoro::Task<QString> {
            co_return (co_await c.createUploadSession(u"c1"_qs, u"Weekly"_qs, u"t1"_qs)).noteId;
        }) << true << QByteArray("POST") << QByteArray("/audio/upload-session")
             << QByteArray(R"({"client_id":"c1","title":"Weekly","template_id":"t1"})") << uploadReply << "n1";
        QTest::newRow("addChunk") << Call([](APIClient &c) -> QCoro::Task<QString> {
            // 9007199254740993 is 2^53 + 1, the first integer a double cannot hold exactly. The
            // expected body carries it digit for digit.
            co_await c.addChunk(u"up/1"_qs, u"mic"_qs, 9007199254740993);
            co_return u"done"_qs;
        }) << true << QByteArray("POST") << QByteArray("/audio/upload-session/up%2F1/chunks")
             << QByteArray(R"({"channel":"mic","sequence_number":9007199254740993})") << Reply::empty(204) << "done";
        QTest::newRow("completeUpload") << Call([](APIClient &c) -> QCoro::Task<QString> {
            const QList<TranscriptSegmentDTO> lines{line(0.75)}; // GCC 12 rejects braces inside co_await
            co_await c.completeUpload(u"up/1"_qs, lines);
            co_return u"done"_qs;
        }) << true << QByteArray("POST") << QByteArray("/audio/upload-session/up%2F1/complete")
             << QByteArray(R"({"transcript_seed":[{"channel":"mic","speaker_label":"coach","start_ms":250,)"
                           R"("end_ms":900,"text":"Hello there","confidence":0.75}]})")
             << Reply::json(200, "{}") << "done";
        // An empty segment list is still sent as "transcript_seed":[] rather than being left out.
        // An empty 200 reply is accepted, whereas a note read fails on an empty body.
        QTest::newRow("completeUpload empty") << Call([](APIClient &c) -> QCoro::Task<QString> {
            co_await c.completeUpload(u"up1"_qs, QList<TranscriptSegmentDTO>());
            co_return u"done"_qs;
        }) << true << QByteArray("POST") << QByteArray("/audio/upload-session/up1/complete")
             << QByteArray(R"({"transcript_seed":[]})") << Reply::empty(200) << "done";
        QTest::newRow("deepgramTemporaryToken sends {}") << Call([](APIClient &c) -> QCoro::Task<QString> {
            // The call takes no arguments but still posts "{}" with a JSON Content-Type.
            // expires_in comes back as the number 30.
            const DeepgramToken t = co_await c.deepgramTemporaryToken();
            co_return t.token + u'|' + QString::number(t.expiresIn);
        }) << true << QByteArray("POST") << QByteArray("/transcription/deepgram-token") << QByteArray("{}")
             << Reply::json(200, R"({"token":"dg","expires_in":30})") << "dg|30";

        // Ask chat, follow-up e-mail and templates
        const Reply chatReply =
            Reply::json(200, R"({"session_id":"s1","answer":"Yes","citations":[],"insufficient_context":false})");
        QTest::newRow("chat minimal") << Call([](APIClient &c) -> QCoro::Task<QString> {
            // Absent scope id, session id and context are left out, so the minimal body has only
            // scope and question.
            co_return (co_await c.chat(u"client"_qs, std::nullopt, u"How?"_qs, std::nullopt, std::nullopt)).answer;
        }) << true << QByteArray("POST") << QByteArray("/ai/chat")
             << QByteArray(R"({"scope":"client","question":"How?"})") << chatReply << "Yes";
        QTest::newRow("chat full") << Call([](APIClient &c) -> QCoro::Task<QString> {
            co_return (co_await c.chat(u"meeting"_qs, u"m1"_qs, u"How?"_qs, u"s1"_qs, u"ctx"_qs)).sessionId;
        }) << true << QByteArray("POST") << QByteArray("/ai/chat")
             << QByteArray(R"({"scope":"meeting","scope_id":"m1","question":"How?","session_id":"s1","context":"ctx"})")
             << chatReply << "s1";
        // Builds a latestChat call that yields the session id, or "none" when the optional comes
        // back empty.
        const auto latest = [](QString scope, std::optional<QString> scopeId) {
            return Call([scope, scopeId](APIClient &c) -> QCoro::Task<QString> {
                const std::optional<ChatSession> s = co_await c.latestChat(scope, scopeId);
                co_return s ? s->id : u"none"_qs;
            });
        };
        const Reply sessionReply = Reply::json(200, "{\"session\":" + chatSessionJson + "}");
        QTest::newRow("latestChat scope only") << latest(u"meeting"_qs, std::nullopt) << true << QByteArray("GET")
                                     << QByteArray("/ai/chat/latest?scope=meeting") << QByteArray() << sessionReply
                                     << "s1";
        // An empty scope id is dropped from the query entirely, and a null session decodes to an
        // empty optional.
        QTest::newRow("latestChat empty scope id") << latest(u"client"_qs, u""_qs) << true << QByteArray("GET")
                                         << QByteArray("/ai/chat/latest?scope=client") << QByteArray()
                                         << Reply::json(200, R"({"session":null})") << "none";
        // The encoded scope id cannot add a second "scope=" or a fragment. A reply with no session
        // key also yields "none".
        QTest::newRow("latestChat hostile scope id") << latest(u"client"_qs, u"c 1&scope=x#y"_qs) << true << QByteArray("GET")
                                           << QByteArray("/ai/chat/latest?scope=client&scope_id=c%201%26scope%3Dx%23y")
                                           << QByteArray() << Reply::json(200, "{}") << "none";
        QTest::newRow("generateFollowUp") << Call([](APIClient &c) -> QCoro::Task<QString> {
            // The meeting id travels in the JSON body, so "m/1" is sent unchanged rather than
            // percent-encoded as it would be in a path.
            co_return (co_await c.generateFollowUp(u"m/1"_qs)).id;
        }) << true << QByteArray("POST") << QByteArray("/ai/generate-follow-up") << QByteArray(R"({"meeting_id":"m/1"})")
             << Reply::json(200, "{\"artifact\":" + artifactJson + "}") << "a1";
        QTest::newRow("templates") << Call([](APIClient &c) -> QCoro::Task<QString> { co_return ids(co_await c.templates()); })
                         << true << QByteArray("GET") << QByteArray("/templates") << QByteArray()
                         << Reply::json(200, R"({"templates":[{"id":"t1","name":"GROW"}]})") << "t1";

        // Calendar
        const QString at = testing::secretAccessToken;
        // The calendar tokens are copied into locals so the lambda can capture them by value.
        const QString rt = testing::secretRefreshToken;
        QTest::newRow("connectGoogleCalendar") << Call([at, rt](APIClient &c) -> QCoro::Task<QString> {
            const QList<QString> scopes{u"openid"_qs, u"email"_qs};
            // The body carries both tokens, the expiry text unchanged and the scopes as an array
            // in the given order.
            co_await c.connectGoogleCalendar(at, rt, u"2026-12-12T20:00:00Z"_qs, scopes);
            co_return u"done"_qs;
        }) << true << QByteArray("POST") << QByteArray("/calendar/connect/google")
             << ("{\"access_token\":\"" + at.toUtf8() + "\",\"refresh_token\":\"" + rt.toUtf8()
                 + R"(","expires_at":"2026-12-12T20:00:00Z","scopes":["openid","email"]})")
             << Reply::json(200, R"({"connected":true})") << "done";
        QTest::newRow("connectGoogleCalendar bare") << Call([](APIClient &c) -> QCoro::Task<QString> {
            // With every optional absent only "scopes" remains, and it is sent even when the list
            // is empty.
            co_await c.connectGoogleCalendar(std::nullopt, std::nullopt, std::nullopt, QList<QString>());
            co_return u"done"_qs;
        }) << true << QByteArray("POST") << QByteArray("/calendar/connect/google") << QByteArray(R"({"scopes":[]})")
             << Reply::empty(200) << "done";
        QTest::newRow("calendarConnections") << Call([](APIClient &c) -> QCoro::Task<QString> {
            co_return ids(co_await c.calendarConnections());
        }) << true << QByteArray("GET") << QByteArray("/calendar/connections") << QByteArray()
             << Reply::json(200, R"({"connections":[{"id":"cc1","provider":"google"}]})") << "cc1";
        QTest::newRow("calendarEvents") << Call([](APIClient &c) -> QCoro::Task<QString> {
            co_return ids(co_await c.calendarEvents());
        }) << true << QByteArray("GET") << QByteArray("/calendar/events") << QByteArray()
             << Reply::json(200, R"({"events":[{"id":"e1","title":null},{"id":"e2"}]})") << "e1,e2";
        QTest::newRow("linkEventClient") << Call([](APIClient &c) -> QCoro::Task<QString> {
            co_await c.linkEventClient(u"e/1"_qs, u"c1"_qs);
            co_return u"done"_qs;
        }) << true << QByteArray("PATCH") << QByteArray("/calendar/events/e%2F1/link-client")
             << QByteArray(R"({"client_id":"c1"})") << Reply::empty(204) << "done";
        // Unlinking with nullopt sends "{}", not client_id null. This differs from how
        // updateMeeting unlinks a client.
        QTest::newRow("linkEventClient unlink") << Call([](APIClient &c) -> QCoro::Task<QString> {
            co_await c.linkEventClient(u"e1"_qs, std::nullopt);
            co_return u"done"_qs;
        }) << true << QByteArray("PATCH") << QByteArray("/calendar/events/e1/link-client") << QByteArray("{}")
             << Reply::empty(204) << "done";
        // The reply carries both a meeting and a note, and the call yields the meeting.
        // createMeetingFromEventNeedsTheNote shows the note is required.
        QTest::newRow("createMeetingFromEvent sends {}") << Call([](APIClient &c) -> QCoro::Task<QString> {
            co_return (co_await c.createMeetingFromEvent(u"e/1"_qs)).id;
        }) << true << QByteArray("POST") << QByteArray("/calendar/events/e%2F1/create-meeting") << QByteArray("{}")
             << Reply::json(200, "{\"meeting\":" + meetingJson + ",\"note\":" + noteJson + "}") << "m1";
    }

    // Runs one row and checks the returned text first. It then checks the single request's method,
    // raw target, Authorization header, Content-Type and body.
    void endpoint()
    {
        QFETCH(Call, call);
        QFETCH(bool, withToken);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, body);
        QFETCH(Reply, reply);
        QFETCH(QString, result);

        std::optional<QString> returned;
        const testing::Outcome outcome = run(call, reply, withToken, &returned);
        QVERIFY2(outcome.succeeded(), qPrintable(outcome.describe()));
        // A call that yields nothing compares as "<nothing>", so the mismatch is readable instead
        // of an empty string.
        QCOMPARE(returned.value_or(u"<nothing>"_qs), result);

        // Exactly one request per call, so a retry or an extra request fails the row.
        QCOMPARE(peer().requests().size(), 1);
        const HttpPeer::Request request = peer().requests().constFirst();
        QCOMPARE(request.method, method);
        QCOMPARE(request.target, target);
        // With a token the header must be exactly "Bearer " followed by the test token. Without
        // one the header must be absent, not empty.
        if (withToken)
            QCOMPARE(request.header("Authorization"), "Bearer " + testing::secretToken.toUtf8());
        else
            QVERIFY(!request.hasHeader("Authorization"));
        // A null expected body means the request may carry neither a Content-Type nor any body
        // bytes.
        if (body.isNull()) {
            QVERIFY(!request.hasHeader("Content-Type"));
            QVERIFY(request.body.isEmpty());
        } else {
            // A Content-Type header sent twice fails here even if both copies say
            // application/json.
            QCOMPARE(request.headerCount("Content-Type"), 1);
            QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
            // Requires compact JSON with no newline and no ": " anywhere. Indented output fails,
            // and no row's values contain ": ", which would trip this check.
            QVERIFY2(!request.body.contains('\n') && !request.body.contains(": "), request.body.constData());
            const QJsonDocument sent = QJsonDocument::fromJson(request.body);
            QVERIFY2(sent.isObject(), request.body.constData());
            // Both sides are parsed before comparing, so key order and spacing are ignored while
            // keys, values and types must match.
            QCOMPARE(sent, QJsonDocument::fromJson(body)); // key order carries no meaning
        }
    }

    // The status decides before the body is read, and a 404 stays readable on the error
    // for the caller to judge.
    void notFoundStaysReadable()
    {
        // The 404 reply carries a note that would decode. The call must still fail on the status,
        // with the server's message kept on the error.
        peer().enqueue(Reply::json(404, "{\"note\":" + noteJson + R"(,"error":{"message":"No note"}})"));
        const testing::Outcome outcome = testing::outcomeOf(m_client->note(u"m1"_qs));
        QVERIFY2(outcome.apiError && outcome.apiError->isHttpStatus(404), qPrintable(outcome.describe()));
        // The error description is "Server error 404: " followed by error.message from the reply
        // body.
        QCOMPARE(outcome.apiError->errorDescription(), u"Server error 404: No note"_qs);
    }

    void recordReplies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("expected"); // a note id, or the start of the error text

        // Each row is a 200 reply to note(). The expected text is either the note id that must
        // decode or the prefix of a decoding error.
        QTest::newRow("extra keys ignored") << QByteArray(R"({"note":{"id":"n1","meeting_id":"m1","state":"ready",)"
                                                          R"("x":[1,{}]},"paging":null})")
                                            << "n1";
        // meetingId in camelCase is accepted in place of meeting_id.
        QTest::newRow("camelCase keys") << QByteArray(R"({"note":{"id":"n2","meetingId":"m1","state":"ready"}})")
                                        << "n2";
        QTest::newRow("optional null") << QByteArray(R"({"note":{"id":"n3","meeting_id":"m1","state":"ready",)"
                                                     R"("summary_markdown":null}})")
                                       << "n3";
        // An optional field present with the wrong type fails the decode rather than being treated
        // as absent. A null, as in the row before, is accepted.
        QTest::newRow("optional wrong type") << QByteArray(R"({"note":{"id":"n1","meeting_id":"m1","state":"ready",)"
                                                           R"("summary_markdown":7}})")
                                             << "Could not read server response: ";
        QTest::newRow("required missing") << QByteArray(R"({"note":{"id":"n1","state":"ready"}})")
                                          << "Could not read server response: ";
        QTest::newRow("required null") << QByteArray(R"({"note":{"id":null,"meeting_id":"m1","state":"ready"}})")
                                       << "Could not read server response: ";
        // The record must sit under exactly the "note" key, and a null there fails like a missing
        // key.
        QTest::newRow("envelope key missing") << QByteArray(R"({"notes":{}})") << "Could not read server response: ";
        QTest::newRow("envelope null") << QByteArray(R"({"note":null})") << "Could not read server response: ";
        QTest::newRow("not JSON") << QByteArray("<html>ok</html>") << "Could not read server response: ";
        // An empty 200 body fails decoding here, while completeUpload accepts an empty 200.
        QTest::newRow("empty body") << QByteArray() << "Could not read server response: ";
        QTest::newRow("wrong shape") << QByteArray(R"([{"note":{}}])") << "Could not read server response: ";
    }

    void recordReplies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, expected);
        peer().enqueue(Reply::json(200, reply));
        std::optional<Note> note;
        const testing::Outcome outcome = testing::outcomeOf(m_client->note(u"m1"_qs), &note);
        // Rows are split by the "Could not" prefix. Every other expected value is read as a note
        // id.
        if (expected.startsWith(u"Could not")) {
            QVERIFY2(outcome.apiError, qPrintable(outcome.describe()));
            // Decoding failures must carry the decoding kind, and message() must not be empty so
            // the decoder's detail is not lost.
            QCOMPARE(outcome.apiError->kind(), APIError::Kind::decoding);
            QVERIFY(outcome.apiError->errorDescription().startsWith(expected));
            QVERIFY(!outcome.apiError->message().isEmpty());
        } else {
            QVERIFY2(outcome.succeeded(), qPrintable(outcome.describe()));
            QCOMPARE(note->id, expected);
        }
    }

    // The note of a created meeting is checked although only the meeting is returned.
    void createMeetingFromEventNeedsTheNote()
    {
        // The reply lacks the note key. The call fails with a decoding error even though it yields
        // only the meeting.
        peer().enqueue(Reply::json(200, "{\"meeting\":" + meetingJson + "}"));
        const testing::Outcome outcome = testing::outcomeOf(m_client->createMeetingFromEvent(u"e1"_qs));
        QVERIFY2(outcome.apiError, qPrintable(outcome.describe()));
        QCOMPARE(outcome.apiError->kind(), APIError::Kind::decoding);
    }

    void signInTokenHandling_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("tokenAfter");
        // The earlier token is replaced only by a fully decoded success. A refused status, an
        // incomplete reply or a token that cannot be sent all keep it.
        QTest::newRow("success replaces") << Reply::json(200, authJson) << "server-issued";
        QTest::newRow("refused keeps") << Reply::json(401, R"({"error":{"message":"bad id token"}})") << "earlier";
        QTest::newRow("unreadable keeps") << Reply::json(200, R"({"token":"server-issued"})") << "earlier";
        // A token holding CR LF could not be sent in a header line, so the client must refuse it
        // and keep "earlier".
        QTest::newRow("token no header can carry keeps")
            << Reply::json(200, R"({"token":"t\r\nX-Injected: 1","user":{"id":"u1","email":"ann@example.com"}})")
            << "earlier";
    }

    void signInTokenHandling()
    {
        QFETCH(Reply, reply);
        QFETCH(QString, tokenAfter);
        // The client holds "earlier" before signing in. Unlike the sign-in rows of endpoint(),
        // this request must carry it, which the last check confirms.
        m_client->setToken(u"earlier"_qs);
        peer().enqueue(reply);
        // The outcome is not checked, because only the token afterwards matters in every row.
        testing::outcomeOf(m_client->oauthGoogle(testing::secretIdToken));
        QCOMPARE(m_client->token(), std::optional<QString>(tokenAfter));
        // value(0) returns a default request when none was recorded, so a missing request fails
        // the comparison instead of crashing.
        QCOMPARE(peer().requests().value(0).header("Authorization"), QByteArray("Bearer earlier"));
    }

    void cancelledSignInKeepsToken()
    {
        // The handler never answers, so the login stays pending until it is cancelled.
        peer().setHandler([](const HttpPeer::Request &) { return Reply::hang(); });
        m_client->setToken(u"earlier"_qs);
        CancellationToken cancel;
        auto task = m_client->login(u"ann@example.com"_qs, testing::secretPassword, cancel);
        // Waiting until the request reaches the peer makes the cancellation hit a request already
        // in flight.
        QVERIFY(peer().waitForRequests(1));
        cancel.cancel();
        QVERIFY(testing::outcomeOf(std::move(task)).cancelled);
        // A cancelled sign-in leaves the earlier token in place.
        QCOMPARE(m_client->token(), std::optional<QString>(u"earlier"_qs));
    }

    // A body that cannot be written fails with the coder's own error, and nothing is sent.
    void unwritableBodyFailsBeforeSending_data()
    {
        QTest::addColumn<double>("confidence");
        // NaN and infinity have no JSON number form, so encoding a segment that holds either must
        // fail.
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
    }

    void unwritableBodyFailsBeforeSending()
    {
        QFETCH(double, confidence);
        bool encodingError = false;
        // The wrapper catches EncodingError itself. A succeeded outcome plus the flag shows the
        // failure was that exception and not an APIError or some other error.
        const auto attempt = [&]() -> QCoro::Task<> {
            try {
                // The first segment is valid and the second is not, so encoding fails partway
                // through the list and still sends nothing.
                const QList<TranscriptSegmentDTO> lines{line(0.5), line(confidence)};
                co_await m_client->completeUpload(u"up1"_qs, lines);
            } catch (const EncodingError &) {
                encodingError = true;
            }
        };
        const testing::Outcome outcome = testing::outcomeOf(attempt());
        QVERIFY2(outcome.succeeded(), qPrintable(outcome.describe()));
        QVERIFY(encodingError);
        QCOMPARE(peer().requests().size(), 0);
    }

    // An empty identifier makes the path "/meetings//note". It is refused as a bad URL and
    // reported as a network error before any request is made.
    void emptyIdentifierRefused()
    {
        const testing::Outcome outcome = testing::outcomeOf(m_client->note(QString()));
        QVERIFY2(outcome.apiError, qPrintable(outcome.describe()));
        QCOMPARE(outcome.apiError->errorDescription(), u"Network error: Bad URL for /meetings//note"_qs);
        QCOMPARE(peer().requests().size(), 0);
    }
};

// Runs the tests with a non-GUI application object, which is enough for the local peer and the
// client.
QTEST_GUILESS_MAIN(TestAPIClientEndpoints)

#include "tst_apiclient_endpoints.moc"
