// The backend client's transport: statuses, error texts, failures, time-out, cancellation,
// path encoding, redirects and the token, and the log of the whole run.

#include "tst_apiclient_support.h"

#include "api/APIClient.h"
#include "api/APIError.h"
#include "platform/Cancelled.h"

#include "HttpPeer.h"
#include "VirtualScheduler.h"

#include <QCoreApplication>
#include <QTest>

#include <thread>

using namespace cobblewick;
using namespace std::chrono_literals;
using Reply = HttpPeer::Reply;

// Each test gets a local HttpPeer as the backend, a virtual clock for time-outs and a client
// holding the test token. The test scripts the peer's replies, then checks the client's outcome
// and the requests the peer recorded.
class TestAPIClientTransport : public QObject {
    Q_OBJECT

private:
    // Held through a pointer so init() can make a new peer for every test and cleanup() can end it
    // in a set order.
    std::unique_ptr<HttpPeer> m_peerHolder;
    // Shared with the client, which runs its time-outs on it. Tests advance it by hand, and
    // pendingCount() shows whether a call left anything scheduled.
    std::shared_ptr<VirtualScheduler> m_clock;
    std::unique_ptr<APIClient> m_client;

    HttpPeer &peer() { return *m_peerHolder; }
    APIClient &client() { return *m_client; }

private slots:
    // Installed before the first test, so everything logged during the run is captured.
    void initTestCase() { testing::LogCapture::install(); }

    // Runs last: nothing logged during the run, Qt's network internals included, holds a secret.
    void cleanupTestCase()
    {
        testing::LogCapture::uninstall();
        // A non-empty capture shows the hook saw the run's logging, so an empty leak list below
        // means something.
        QVERIFY(testing::LogCapture::capturedLength() > 0);
        QCOMPARE(testing::LogCapture::leakedSecrets(), QStringList());
    }

    // A fresh peer, clock and client per test, so no script or connection carries over.
    void init()
    {
        m_peerHolder = std::make_unique<HttpPeer>();
        QVERIFY(peer().listen());
        m_clock = std::make_shared<VirtualScheduler>();
        m_client = std::make_unique<APIClient>(peer().baseUrl(), m_clock);
        // Every client starts authenticated with the token whose text cleanupTestCase looks for in
        // the log.
        m_client->setToken(testing::secretToken);
    }

    void cleanup()
    {
        // The client goes first, while the peer its connections lead to still exists.
        m_client.reset();
        m_peerHolder.reset();
    }

    // Status is checked before the body; the message comes from "error"."message", else the
    // whole body as UTF-8, else "unknown error".
    void statusAndErrorText_data()
    {
        QTest::addColumn<Reply>("reply");
        // The rows show that statuses 200 to 299 succeed, while 199, 300 and above fail with
        // "Server error <status>: " and a message.
        QTest::addColumn<QString>("expected"); // empty: success; for unreadable replies a prefix

        // HTTP makes 1xx interim and bodiless: the client takes 199 as final only when
        // nothing follows, and reads no message.
        Reply interim = Reply::json(199, R"({"error":{"message":"early"}})");
        interim.closeAfter = true;
        QTest::newRow("199") << interim << "Server error 199: ";

        QTest::newRow("200 empty") << Reply::empty(200) << "";
        QTest::newRow("204") << Reply::empty(204) << "";
        QTest::newRow("299") << Reply::json(299, "{}") << "";
        // A 300 without a Location is not followed; like any status outside 200 to 299 it is an
        // error, and its empty body adds nothing after the colon.
        QTest::newRow("300") << Reply::empty(300) << "Server error 300: ";
        QTest::newRow("401 with message")
            << Reply::json(401, R"({"error":{"message":"Token expired","code":7}})") << "Server error 401: Token expired";
        // "error" must be an object holding a string "message". Here and in the next two rows it
        // is not, so the whole body is quoted.
        QTest::newRow("404 error is a string")
            << Reply::json(404, R"({"error":"missing"})") << R"(Server error 404: {"error":"missing"})";
        QTest::newRow("500 message not a string")
            << Reply::json(500, R"({"error":{"message":5}})") << R"(Server error 500: {"error":{"message":5}})";
        QTest::newRow("500 top level array")
            << Reply::json(500, R"([{"error":{"message":"x"}}])") << R"(Server error 500: [{"error":{"message":"x"}}])";
        QTest::newRow("500 empty body") << Reply::empty(500) << "Server error 500: ";
        // A body that is not valid UTF-8 cannot be quoted, so the fixed words stand in.
        QTest::newRow("500 invalid UTF-8") << Reply::text(500, "bad \xff\xfe bytes") << "Server error 500: unknown error";
        QTest::newRow("502 HTML page")
            << Reply::text(502, "<html><body><h1>502 Bad Gateway</h1></body></html>\n", "text/html")
            << "Server error 502: <html><body><h1>502 Bad Gateway</h1></body></html>\n";
        // The message is kept as sent: leading and trailing spaces and non-ASCII characters stay.
        QTest::newRow("500 UTF-8 message kept whole")
            << Reply::json(500, R"({"error":{"message":"  Zürich \u2013 down  "}})")
            << QString::fromUtf8("Server error 500:   Zürich \u2013 down  ");
        // For an empty reply any well-formed JSON will do, but not-JSON fails.
        QTest::newRow("200 null") << Reply::json(200, "null") << "";
        QTest::newRow("200 array") << Reply::json(200, "[]") << "";
        QTest::newRow("200 number") << Reply::json(200, " 42 ") << "";
        QTest::newRow("200 object with content") << Reply::json(200, R"({"deleted":true})") << "";
        // A 2xx body that is not JSON is a decoding failure, even though deleteClient uses nothing
        // from it.
        QTest::newRow("200 plain text") << Reply::text(200, "deleted") << "Could not read server response: ";
        QTest::newRow("200 two values") << Reply::json(200, "1,2") << "Could not read server response: ";
        // Anything after the JSON value makes the body unreadable, just as a second value does.
        QTest::newRow("200 trailing garbage") << Reply::json(200, "{} x") << "Could not read server response: ";
    }

    void statusAndErrorText()
    {
        QFETCH(Reply, reply);
        QFETCH(QString, expected);
        peer().enqueue(reply);
        // deleteClient reads nothing from a success, so these rows test only the status and
        // whether the body is well-formed.
        const testing::Outcome outcome = testing::outcomeOf(client().deleteClient(QStringLiteral("c1")));
        if (expected.isEmpty()) {
            QVERIFY2(outcome.succeeded(), qPrintable(outcome.describe()));
        } else {
            QVERIFY2(outcome.apiError, qPrintable(outcome.describe()));
            // The expected text tells the two failure kinds apart: a "Server" prefix means an HTTP
            // status error, any other prefix a decoding error.
            if (expected.startsWith(u"Server")) {
                QCOMPARE(outcome.apiError->kind(), APIError::Kind::http);
                QCOMPARE(outcome.apiError->statusCode(), qint64(reply.status));
                QCOMPARE(outcome.apiError->errorDescription(), expected);
            } else {
                // The reader's own wording follows the prefix.
                QCOMPARE(outcome.apiError->kind(), APIError::Kind::decoding);
                QVERIFY2(outcome.apiError->errorDescription().startsWith(expected), qPrintable(outcome.describe()));
                QVERIFY(!outcome.apiError->message().isEmpty());
            }
        }
        // The peer sees exactly one request whatever the status, so no failure here is retried.
        QCOMPARE(peer().requests().size(), 1); // never retried
        // No status, 401 included, clears the token.
        QCOMPARE(client().token(), std::optional<QString>(testing::secretToken));
    }

    void transportFailures_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("read");
        QTest::addColumn<QString>("expected");
        // Told alike however Qt noticed the close.
        const QString closed = QStringLiteral("Network error: The connection closed before the whole reply came.");
        // The peer closes the connection without writing any reply.
        QTest::newRow("connection closed") << Reply::close() << false << closed;
        // Qt sends a read again by itself, and tells the second close in words of its own.
        QTest::newRow("read's connection closed") << Reply::close() << true << closed;
        // A 200 whose body is cut short by the close counts as a network failure, not a decoding
        // one.
        QTest::newRow("closed mid-body") << Reply::truncated(200, R"({"a":1})", 3) << false << closed;
        // The wording for a non-HTTP answer is left to Qt, so an empty expectation checks only the
        // "Network error: " prefix.
        QTest::newRow("not HTTP") << Reply::raw("SSH-2.0-OpenSSH\r\n") << false << "";
    }

    void transportFailures()
    {
        QFETCH(Reply, reply);
        QFETCH(bool, read);
        QFETCH(QString, expected);
        // The same reply goes to every request, so a read that Qt sends again fails the same way.
        peer().setHandler([reply](const HttpPeer::Request &) { return reply; });
        // The read case uses listClients, a GET that Qt resends after a close. The other rows use
        // a DELETE.
        const testing::Outcome outcome = read ? testing::outcomeOf(client().listClients())
                                              : testing::outcomeOf(client().deleteClient(QStringLiteral("c1")));
        QVERIFY2(outcome.apiError, qPrintable(outcome.describe()));
        QCOMPARE(outcome.apiError->kind(), APIError::Kind::network);
        QVERIFY(outcome.apiError->errorDescription().startsWith(u"Network error: "));
        if (!expected.isEmpty())
            QCOMPARE(outcome.apiError->errorDescription(), expected);
    }

    // A refused connection never carried the request: the backend can have done nothing.
    void refusedConnection()
    {
        // The peer in this block stops listening when it goes out of scope, so its port afterwards
        // belongs to nothing and a connection there is refused.
        quint16 port = 0;
        {
            HttpPeer gone;
            QVERIFY(gone.listen());
            port = gone.port();
        }
        APIClient offline(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)), m_clock);
        const testing::Outcome outcome = testing::outcomeOf(offline.deleteMeeting(QStringLiteral("m1")));
        QVERIFY2(outcome.apiError, qPrintable(outcome.describe()));
        QCOMPARE(outcome.apiError->errorDescription(), QStringLiteral("Network error: Connection refused"));
        // A refused connection never carried the request, so this failure says the backend cannot
        // have it. The next call checks the same for a POST of an upload.
        QVERIFY(!outcome.apiError->mayHaveArrived());
        const testing::Outcome upload = testing::outcomeOf(offline.completeUpload(QStringLiteral("s1"), {}));
        QVERIFY2(upload.apiError, qPrintable(upload.describe()));
        QVERIFY(!upload.apiError->mayHaveArrived());
    }

    // A write whose connection closes after the server read it goes out once, whatever its
    // method, on a new connection or on one a read left open: the HTTP layer does not send it
    // again, and the failure says the backend may have taken it. The next call goes out as
    // usual.
    void aWriteIsSentOncePerCall_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("reused");
        // Two ways to lose a write: a close with no reply, and a 200 cut off after part of its
        // body.
        const QList<QPair<const char *, Reply>> replies = {{"closed before the reply", Reply::close()},
                                                           {"closed mid-reply", Reply::truncated(200, "{}", 1)}};
        // Three methods × two failures × new or reused connection give twelve rows.
        for (const QByteArray method : {"POST", "PATCH", "DELETE"}) {
            for (const auto &[name, reply] : replies) {
                for (const bool reused : {false, true})
                    QTest::addRow("%s, %s, %s connection", method.constData(), name, reused ? "reused" : "new")
                        << method << reply << reused;
            }
        }
    }

    void aWriteIsSentOncePerCall()
    {
        QFETCH(QByteArray, method);
        QFETCH(Reply, reply);
        QFETCH(bool, reused);
        const TranscriptSegmentDTO line{
            QStringLiteral("mic"), QStringLiteral("coach"), 0, 700, QStringLiteral("hi"), 1};
        // Each branch starts one write. The PATCH's update runs inside a coroutine of its own that
        // only awaits it, so the lambda returns a Task<void> in every branch.
        const auto write = [&]() -> QCoro::Task<void> {
            if (method == "POST")
                return client().completeUpload(QStringLiteral("s1"), {line});
            if (method == "PATCH") {
                return [](APIClient &api) -> QCoro::Task<void> {
                    co_await api.updateClient(QStringLiteral("c1"), QStringLiteral("Ann"), std::nullopt,
                                              QStringLiteral("hi"));
                }(client());
            }
            return client().deleteClient(QStringLiteral("c1"));
        };
        // A successful read first leaves one keep-alive connection open for the write to reuse.
        // takeRequests() then clears the record, so the count below holds only the write.
        if (reused) {
            peer().enqueue(Reply::json(200, R"({"clients":[]})"));
            QVERIFY(testing::outcomeOf(client().listClients()).succeeded());
            QCOMPARE(peer().openConnectionCount(), 1);
            peer().takeRequests();
        }
        // Every request now fails, so if the HTTP layer sent the write a second time, the peer
        // would record it.
        peer().setHandler([reply](const HttpPeer::Request &) { return reply; });
        const testing::Outcome outcome = testing::outcomeOf(write());
        QVERIFY2(outcome.apiError, qPrintable(outcome.describe()));
        QCOMPARE(outcome.apiError->kind(), APIError::Kind::network);
        QVERIFY(outcome.apiError->mayHaveArrived());
        QVERIFY(!outcome.apiError->isTimeout());
        // One request means the write was not resent. Its failure still says it may have arrived,
        // because the server had read it.
        QCOMPARE(peer().requests().size(), 1);
        QCOMPARE(peer().requests().first().method, method);
        // A DELETE carries no body. The POST and the PATCH must carry the "hi" text they were
        // given.
        if (method != "DELETE")
            QVERIFY(peer().requests().first().body.contains("\"hi\""));

        // A healthy reply afterwards: the failure left nothing behind, and the same write succeeds
        // with an identical body.
        peer().setHandler(
            [](const HttpPeer::Request &) { return Reply::json(200, R"({"client":{"id":"c1","name":"Ann"}})"); });
        QVERIFY(testing::outcomeOf(write()).succeeded());
        QCOMPARE(peer().requests().size(), 2);
        QCOMPARE(peer().requests().last().body, peer().requests().first().body);
    }

    // The time-out runs on the scheduler seam: a silent server fails the call after 60 s of
    // virtual time without progress, and not a moment earlier.
    void timeoutWithoutProgress()
    {
        // The peer takes the request and never answers.
        peer().setHandler([](const HttpPeer::Request &) { return Reply::hang(); });
        auto task = client().deleteClient(QStringLiteral("c1"));
        QVERIFY(peer().waitForRequests(1));
        // 1 ms short of the default time-out. processEvents lets any timer that is due run, and
        // the task must still be pending.
        m_clock->advance(APIClient::defaultTimeout - 1ms);
        QCoreApplication::processEvents();
        QVERIFY(!task.isReady());
        // The last millisecond fails the call as a time-out, which may have reached the backend.
        // Nothing stays scheduled on the clock afterwards.
        m_clock->advance(1ms);
        const testing::Outcome outcome = testing::outcomeOf(std::move(task));
        QVERIFY2(outcome.apiError, qPrintable(outcome.describe()));
        QCOMPARE(outcome.apiError->errorDescription(), QStringLiteral("Network error: The request timed out."));
        QVERIFY(outcome.apiError->isTimeout());
        QVERIFY(outcome.apiError->mayHaveArrived());
        QCOMPARE(m_clock->pendingCount(), 0);
    }

    void injectedTimeout()
    {
        // The third constructor argument replaces the default time-out with 5 s.
        APIClient quick(peer().baseUrl(), m_clock, 5s);
        // The peer sends the start of a reply and then stalls. The call still fails once 5 s of
        // virtual time pass.
        peer().setHandler([](const HttpPeer::Request &) { return Reply::headersThenHang(200, "{}", 1); });
        auto task = quick.deleteClient(QStringLiteral("c1"));
        QVERIFY(peer().waitForRequests(1));
        m_clock->advance(5s);
        const testing::Outcome outcome = testing::outcomeOf(std::move(task));
        QVERIFY2(outcome.apiError, qPrintable(outcome.describe()));
        QCOMPARE(outcome.apiError->errorDescription(), QStringLiteral("Network error: The request timed out."));
    }

    void cancellationMidTransfer()
    {
        // Cancelling while the reply is partway through ends the call as cancelled, not as an
        // error. pendingCount() of 0 shows its time-out was withdrawn.
        peer().setHandler([](const HttpPeer::Request &) { return Reply::headersThenHang(200, R"({"a":1})", 2); });
        CancellationToken cancel;
        auto task = client().deleteClient(QStringLiteral("c1"), cancel);
        QVERIFY(peer().waitForRequests(1));
        cancel.cancel();
        cancel.cancel(); // twice is harmless
        const testing::Outcome outcome = testing::outcomeOf(std::move(task));
        QVERIFY2(outcome.cancelled, qPrintable(outcome.describe()));
        QCOMPARE(m_clock->pendingCount(), 0);
    }

    void cancellationFromAnotherThread()
    {
        peer().setHandler([](const HttpPeer::Request &) { return Reply::hang(); });
        CancellationToken cancel;
        auto task = client().deleteClient(QStringLiteral("c1"), cancel);
        QVERIFY(peer().waitForRequests(1));
        // The thread cancels through a copy of the token, which ends the call the original was
        // passed to. The test waits for the outcome before it joins the thread.
        std::thread canceller([cancel] { cancel.cancel(); });
        const testing::Outcome outcome = testing::outcomeOf(std::move(task));
        canceller.join();
        QVERIFY2(outcome.cancelled, qPrintable(outcome.describe()));
    }

    void cancelledBeforeSendingSendsNothing()
    {
        CancellationToken cancel;
        // A token already cancelled when the call starts ends it before anything is sent: the peer
        // records no request.
        cancel.cancel();
        const testing::Outcome outcome = testing::outcomeOf(client().deleteMeeting(QStringLiteral("m1"), cancel));
        QVERIFY2(outcome.cancelled, qPrintable(outcome.describe()));
        QCOMPARE(peer().requests().size(), 0);
    }

    // Calls are independent: one held call neither blocks nor spoils the others, and
    // replies may come back in any order.
    void callsInFlightAreIndependent()
    {
        // Only the "slow" path is held unanswered, so the other calls finish while it waits.
        peer().setHandler([](const HttpPeer::Request &r) {
            return r.path() == "/clients/slow" ? Reply::hang() : Reply::empty(204);
        });
        auto slow = client().deleteClient(QStringLiteral("slow"));
        QVERIFY(peer().waitForRequests(1));
        auto fast1 = client().deleteClient(QStringLiteral("a"));
        auto fast2 = client().deleteMeeting(QStringLiteral("b"));
        QVERIFY(testing::outcomeOf(std::move(fast1)).succeeded());
        QVERIFY(testing::outcomeOf(std::move(fast2)).succeeded());
        QVERIFY(!slow.isReady());
        // The slow request is still held after both quick calls succeeded. Its late 500 is then
        // read like any other reply.
        QCOMPARE(peer().heldCount(), 1);
        QVERIFY(peer().answerHeld(Reply::json(500, R"({"error":{"message":"late"}})")));
        const testing::Outcome late = testing::outcomeOf(std::move(slow));
        QVERIFY2(late.apiError, qPrintable(late.describe()));
        QCOMPARE(late.apiError->errorDescription(), QStringLiteral("Server error 500: late"));
    }

    // A slow server is no failure while it stays within the time-out.
    void slowReply()
    {
        // A 50 ms wait before the reply, far inside the time-out, does not fail the call.
        Reply slow = Reply::empty(204);
        slow.delay = std::chrono::milliseconds(50);
        peer().enqueue(slow);
        const testing::Outcome outcome = testing::outcomeOf(client().deleteClient(QStringLiteral("c1")));
        QVERIFY2(outcome.succeeded(), qPrintable(outcome.describe()));
    }

    void tokenHeader_data()
    {
        QTest::addColumn<std::optional<QString>>("token");
        QTest::addColumn<QByteArray>("authorization"); // null: header absent
        // No token means no Authorization header at all. An empty token still counts as held and
        // sends "Bearer " with nothing after it.
        QTest::newRow("none") << std::optional<QString>() << QByteArray();
        QTest::newRow("empty counts as held") << std::optional<QString>(QString()) << QByteArray("Bearer ");
        QTest::newRow("held") << std::optional<QString>(testing::secretToken) << ("Bearer " + testing::secretToken.toUtf8());
        // A tab and non-ASCII letters pass unchanged, the latter as UTF-8 bytes.
        QTest::newRow("tab and non-ASCII") << std::optional<QString>(QString::fromUtf8("t\tk\u00f6n")) << QByteArray("Bearer t\tk\xc3\xb6n");
    }

    void tokenHeader()
    {
        QFETCH(std::optional<QString>, token);
        QFETCH(QByteArray, authorization);
        client().setToken(token);
        QCOMPARE(client().isAuthenticated(), token.has_value());
        peer().enqueue(Reply::empty(204));
        QVERIFY(testing::outcomeOf(client().deleteClient(QStringLiteral("c1"))).succeeded());
        const HttpPeer::Request request = peer().requests().value(0);
        // Exactly one Authorization header when a token is held. A null expectation also matches
        // the empty value header() gives for a missing header.
        QCOMPARE(request.headerCount("Authorization"), authorization.isNull() ? 0 : 1);
        QCOMPARE(request.header("Authorization"), authorization);
        // A request without a body carries neither body nor content type.
        QVERIFY(!request.hasHeader("Content-Type"));
        QVERIFY(request.body.isEmpty());
    }

    // A token with a control character would write headers of its own (or end the head
    // early): the call fails before anything is sent.
    void tokenThatWouldBreakTheHeadIsNeverSent_data()
    {
        QTest::addColumn<QString>("token");
        // Each row holds a character that ends a header line or could not appear in one: CR, LF,
        // NUL or DEL.
        QTest::newRow("line break") << QStringLiteral("abc\r\nX-Injected: 1");
        QTest::newRow("bare line feed") << QStringLiteral("abc\nX-Injected: 1");
        QTest::newRow("blank line") << QStringLiteral("abc\r\n\r\nGET /clients HTTP/1.1");
        QTest::newRow("NUL") << QString(QStringLiteral("abc") + QChar(0) + QStringLiteral("def"));
        QTest::newRow("DEL") << QStringLiteral("abc\x7f");
    }

    void tokenThatWouldBreakTheHeadIsNeverSent()
    {
        QFETCH(QString, token);
        peer().setHandler([](const HttpPeer::Request &) { return Reply::empty(204); });
        client().setToken(token);
        const testing::Outcome outcome = testing::outcomeOf(client().deleteClient(QStringLiteral("c1")));
        QVERIFY2(outcome.apiError, qPrintable(outcome.describe()));
        QCOMPARE(outcome.apiError->errorDescription(),
                 QStringLiteral("Network error: The bearer token cannot be sent in a header"));
        // Gives any stray request time to reach the peer before the count of zero is checked.
        QCoreApplication::processEvents();
        QCOMPARE(peer().requests().size(), 0);
        // The refused token is kept as set; the call fails, but the client's state is unchanged.
        QCOMPARE(client().token(), std::optional<QString>(token));
    }

    void tokenReadOnceWhenSent()
    {
        // The peer starts a reply and then stalls, which keeps the call open while the test
        // inspects the request.
        peer().setHandler([](const HttpPeer::Request &) { return Reply::headersThenHang(200, "{}", 0); });
        CancellationToken cancel;
        auto task = client().deleteClient(QStringLiteral("c1"), cancel);
        // Clearing the token right after the call starts does not change the request: it still
        // carries the token held when the call was made.
        client().setToken(std::nullopt);
        QVERIFY(peer().waitForRequests(1));
        QCOMPARE(peer().requests().value(0).header("Authorization"), "Bearer " + testing::secretToken.toUtf8());
        cancel.cancel();
        QVERIFY(testing::outcomeOf(std::move(task)).cancelled);
        QVERIFY(!client().isAuthenticated());
    }

    // The base URL's text is followed directly by the path, so a path prefix and a double
    // slash stay; only right after the host does Qt's HTTP stack merge the two slashes.
    void baseURLJoin_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QByteArray>("target");
        // The rows show that a slash right after the host is merged with the path's own slash, but
        // a slash after a path prefix is not.
        QTest::newRow("host only") << "" << QByteArray("/meetings/m1");
        QTest::newRow("path prefix") << "/api/v1" << QByteArray("/api/v1/meetings/m1");
        QTest::newRow("trailing slash") << "/" << QByteArray("/meetings/m1");
        QTest::newRow("prefix and trailing slash") << "/api/" << QByteArray("/api//meetings/m1");
    }

    void baseURLJoin()
    {
        QFETCH(QString, suffix);
        QFETCH(QByteArray, target);
        // The base is built as text, so the suffix is kept exactly as written.
        APIClient prefixed(QUrl(peer().baseUrl().toString() + suffix), m_clock);
        peer().enqueue(Reply::empty(204));
        QVERIFY(testing::outcomeOf(prefixed.deleteMeeting(QStringLiteral("m1"))).succeeded());
        QCOMPARE(peer().requests().value(0).target, target);
    }

    // An identifier is always exactly one path segment and can never reach another resource.
    void identifierIsOneSegment_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QByteArray>("target");
        // Letters, digits and - . _ ~ are sent as they are.
        QTest::newRow("plain") << "c_1-x.y~z" << QByteArray("/clients/c_1-x.y~z");
        QTest::newRow("slash") << "a/b" << QByteArray("/clients/a%2Fb");
        // The slash is escaped, so "../" stays inside the one segment and never climbs out of
        // /clients.
        QTest::newRow("dot dot slash") << "../meetings" << QByteArray("/clients/..%2Fmeetings");
        QTest::newRow("query") << "a?admin=1" << QByteArray("/clients/a%3Fadmin%3D1");
        QTest::newRow("fragment") << "a#b" << QByteArray("/clients/a%23b");
        // The % itself becomes %25, so an escape already in the identifier is sent as literal
        // text, not decoded.
        QTest::newRow("percent") << "a%2Fb" << QByteArray("/clients/a%252Fb");
        QTest::newRow("space") << "a b" << QByteArray("/clients/a%20b");
        QTest::newRow("backslash") << "a\\b" << QByteArray("/clients/a%5Cb");
        QTest::newRow("non-ASCII") << QString::fromUtf8("Zoë") << QByteArray("/clients/Zo%C3%AB");
        // Dots inside a name are kept. Only an identifier that is wholly "." or ".." is refused,
        // as the next test shows.
        QTest::newRow("inner dots") << "a..b" << QByteArray("/clients/a..b");
    }

    void identifierIsOneSegment()
    {
        QFETCH(QString, id);
        QFETCH(QByteArray, target);
        peer().enqueue(Reply::empty(204));
        const testing::Outcome outcome = testing::outcomeOf(client().deleteClient(id));
        QVERIFY2(outcome.succeeded(), qPrintable(outcome.describe()));
        QCOMPARE(peer().requests().value(0).method, QByteArray("DELETE"));
        QCOMPARE(peer().requests().value(0).target, target);
    }

    // What cannot be a segment is refused before anything is sent.
    void unusableIdentifierRefused_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("empty") << "";
        QTest::newRow("dot") << ".";
        QTest::newRow("dot dot") << "..";
    }

    void unusableIdentifierRefused()
    {
        QFETCH(QString, id);
        const testing::Outcome outcome = testing::outcomeOf(client().deleteMeeting(id));
        QVERIFY2(outcome.apiError, qPrintable(outcome.describe()));
        QCOMPARE(outcome.apiError->kind(), APIError::Kind::network);
        // The message names the path that could not be built. The refusal comes before any
        // connection, so the call cannot have arrived.
        QCOMPARE(outcome.apiError->errorDescription(), "Network error: Bad URL for /meetings/" + id);
        QVERIFY(!outcome.apiError->mayHaveArrived());
        QCOMPARE(peer().requests().size(), 0);
    }

    void unusableBaseURL_data()
    {
        QTest::addColumn<QUrl>("base");
        QTest::addColumn<QString>("expected");
        // An empty or relative base gives no URL to send to. A file: base gives a URL, but no HTTP
        // reply can come from it.
        QTest::newRow("empty") << QUrl() << "Network error: Bad URL for /meetings/m1";
        QTest::newRow("relative") << QUrl(QStringLiteral("backend")) << "Network error: Bad URL for /meetings/m1";
        QTest::newRow("not HTTP") << QUrl(QStringLiteral("file:///etc")) << "Network error: No HTTP response";
    }

    void unusableBaseURL()
    {
        QFETCH(QUrl, base);
        QFETCH(QString, expected);
        APIClient odd(base, m_clock);
        const testing::Outcome outcome = testing::outcomeOf(odd.deleteMeeting(QStringLiteral("m1")));
        QVERIFY2(outcome.apiError, qPrintable(outcome.describe()));
        QCOMPARE(outcome.apiError->errorDescription(), expected);
    }

    // Redirects are followed within the backend's origin only, so the token stays there. A
    // write redirected with its method kept goes once, like one whose connection closed.
    void sameOriginRedirectFollowed()
    {
        // Answer by path: Qt at times sends a read twice around a redirect.
        peer().setHandler([](const HttpPeer::Request &r) {
            // Both the read and the write are sent to /moved with 307, which keeps the method.
            // Only /moved answers with a body.
            return r.path() == "/clients" || r.path() == "/meetings/m1" ? Reply::redirect(307, "/moved")
                                                                        : Reply::json(200, R"({"clients":[]})");
        });
        const testing::Outcome outcome = testing::outcomeOf(client().listClients());
        QVERIFY2(outcome.succeeded(), qPrintable(outcome.describe()));
        // The request that finally succeeded went to the redirect target, with the same token,
        // since it stays on the backend's origin.
        const HttpPeer::Request last = peer().requests().constLast();
        QCOMPARE(last.target, QByteArray("/moved"));
        QCOMPARE(last.header("Authorization"), "Bearer " + testing::secretToken.toUtf8());

        peer().takeRequests();
        // The DELETE redirected with its method kept is not sent on to /moved. It fails as one
        // that may have arrived, after exactly one request.
        const testing::Outcome write = testing::outcomeOf(client().deleteMeeting(QStringLiteral("m1")));
        QVERIFY2(write.apiError, qPrintable(write.describe()));
        QVERIFY(write.apiError->mayHaveArrived());
        QCOMPARE(peer().requests().size(), 1);
    }

    void crossOriginRedirectRefused()
    {
        HttpPeer elsewhere;
        QVERIFY(elsewhere.listen());
        elsewhere.setHandler([](const HttpPeer::Request &) { return Reply::empty(204); });
        // An absolute URL on a second peer, which is a different origin from the backend.
        const QByteArray location = elsewhere.baseUrl().toEncoded() + "/collect";
        peer().setHandler([location](const HttpPeer::Request &) { return Reply::redirect(302, location); });
        const testing::Outcome outcome = testing::outcomeOf(client().deleteMeeting(QStringLiteral("m1")));
        QVERIFY2(outcome.apiError, qPrintable(outcome.describe()));
        QCOMPARE(outcome.apiError->kind(), APIError::Kind::network);
        QCoreApplication::processEvents();
        // After the failure and a pass of the event loop, the other origin received nothing, so
        // the token never went there.
        QCOMPARE(elsewhere.requests().size(), 0);
    }

    void unauthorizedKeepsToken()
    {
        peer().enqueue(Reply::json(401, R"({"error":{"message":"expired"}})"));
        const testing::Outcome outcome = testing::outcomeOf(client().deleteClient(QStringLiteral("c1")));
        // A 401 is an HTTP status failure like any other. It neither clears the token nor sends
        // the call again.
        QVERIFY(outcome.apiError && outcome.apiError->isHttpStatus(401));
        QCOMPARE(client().token(), std::optional<QString>(testing::secretToken));
        QCOMPARE(peer().requests().size(), 1);
    }
};

// Runs the tests under a QCoreApplication, which gives the event loop the network code needs, with
// no GUI.
QTEST_GUILESS_MAIN(TestAPIClientTransport)

#include "tst_apiclient.moc"
