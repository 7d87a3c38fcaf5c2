// Signing in and out: Google sign-in through the real GoogleAuth and a fake browser, the
// backend sign-ins, the development sign-in and the account boundary of logout.

#include "AppModelHarness.h"
#include "UnsentScript.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

using namespace cobblewick;
using namespace cobblewick::testing;

namespace {

// The read-only calendar scope that every expected calendar-connect body lists.
const QString kScope = QStringLiteral("https://www.googleapis.com/auth/calendar.readonly");

// One reply for each list a sign-in loads next: one client, meeting "m-1" and one template. `once`
// replies are used up, so a test can see each list fetched exactly once.
void scriptLists(AppModelHarness &h)
{
    h.once("GET /clients", HttpPeer::Reply::json(200, "{\"clients\":[" + clientJson("c-1", "Ann") + "]}"));
    h.once("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-1"})));
    h.once("GET /templates", HttpPeer::Reply::json(200, R"({"templates":[{"id":"t-1","name":"Standard"}]})"));
}

// Reads the development id token as base64url-encoded JSON, so the test compares its claims
// directly.
QJsonObject devTokenPayload(const QString &token)
{
    return QJsonDocument::fromJson(QByteArray::fromBase64(token.toLatin1(), QByteArray::Base64UrlEncoding)).object();
}

} // namespace

class TestAppModelAccount : public QObject {
    Q_OBJECT

private slots:
    // Each row pairs Google's token reply with the body expected on the calendar connect. A
    // refresh token or expiry Google did not give is left out of the body, not sent empty. The
    // scopes are always sent.
    void googleSignIn_data()
    {
        QTest::addColumn<QByteArray>("tokenReply");
        QTest::addColumn<QJsonObject>("connectBody");
        QTest::newRow("all tokens") << QByteArray(R"({"id_token":"gid-1","access_token":"gat-1","refresh_token":"grt-1","expires_in":3600})")
                                    << QJsonObject{{"access_token", "gat-1"}, {"refresh_token", "grt-1"},
                                                   {"expires_at", "2026-12-12T00:00:00Z"}, {"scopes", QJsonArray{kScope}}};
        QTest::newRow("no refresh token or expiry")
            << QByteArray(R"({"id_token":"gid-1","access_token":"gat-1"})")
            << QJsonObject{{"access_token", "gat-1"}, {"scopes", QJsonArray{kScope}}};
        QTest::newRow("identity token only") << QByteArray(R"({"id_token":"gid-1"})")
                                             << QJsonObject{{"scopes", QJsonArray{kScope}}};
    }

    void googleSignIn()
    {
        QFETCH(QByteArray, tokenReply);
        QFETCH(QJsonObject, connectBody);
        AppModelHarness h;
        qputenv("COBBLEWICK_GOOGLE_CLIENT_ID", (" \t" + googleClientID + "\n").toUtf8());
        h.on("POST /token", HttpPeer::Reply::json(200, tokenReply));
        h.once("POST /auth/oauth/google", HttpPeer::Reply::json(200, authReply("tok-g")));
        h.once("POST /calendar/connect/google", HttpPeer::Reply::json(200, "{}"));
        scriptLists(h);
        QSignalSpy busy(h.model.get(), &AppModel::busyChanged);
        // The pending flag must rise while the browser is awaited and fall afterwards: exactly two
        // changes.
        QSignalSpy pending(h.model.get(), &AppModel::signInPendingChanged);

        // waitFor runs the event loop until the coroutine ends, so all the scripted replies are
        // served before the checks.
        QCoro::waitFor(h.model->signInWithGoogle());

        QCOMPARE(h.opened.size(), 1);
        QCOMPARE(QUrlQuery(h.opened[0]).queryItemValue(QStringLiteral("client_id")), googleClientID); // trimmed
        QCOMPARE(pending.count(), 2);
        // The order is: token exchange, backend sign-in, calendar connect, then the three lists.
        // The calendar's events are not fetched here.
        QCOMPARE(h.requests(), (QStringList{"POST /token", "POST /auth/oauth/google", "POST /calendar/connect/google",
                                            "GET /clients", "GET /meetings", "GET /templates"}));
        QCOMPARE(h.body("POST /auth/oauth/google"), (QJsonObject{{"id_token", "gid-1"}}));
        QJsonObject sent = h.body("POST /calendar/connect/google");
        // The expiry is written at run time, so only its UTC "Z" ending is checked. The expected
        // value is then copied in so the comparison covers the rest of the body.
        if (connectBody.contains("expires_at")) {
            QVERIFY(sent.value("expires_at").toString().endsWith('Z'));
            sent.insert("expires_at", connectBody.value("expires_at"));
        }
        QCOMPARE(sent, connectBody);
        // The calendar connect already carries the backend token from the sign-in reply that came
        // just before it.
        QCOMPARE(h.request("POST /calendar/connect/google")->header("Authorization"), QByteArray("Bearer tok-g"));
        QCOMPARE(h.model->user()->email, QStringLiteral("coach@example.com"));
        QVERIFY(h.model->calendarConnected() && !h.model->calendarNeedsReconnect() && !h.model->calendarSyncError());
        QCOMPARE(h.model->clients().size(), 1);
        QCOMPARE(h.model->meetings().size(), 1);
        QCOMPARE(h.model->templates().size(), 1);
        QVERIFY(h.model->events().isEmpty()); // the calendar's events are the main window's load
        // Busy rose once and fell once over the whole sign-in.
        QCOMPARE(busy.count(), 2);
        QVERIFY(!h.model->busy());
        QCOMPARE(h.model->errorMessage(), std::nullopt);
    }

    // Each row fails one step. No later step is sent, and no list is loaded. Only a failed
    // calendar connect still leaves the account signed in, since the backend sign-in before it
    // succeeded.
    void googleSignInFailures_data()
    {
        QTest::addColumn<QByteArray>("failingRoute");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("message");
        QTest::newRow("token exchange") << QByteArray("POST /token") << QStringList{"POST /token"} << false
                                        << "Google did not accept the sign-in. Try again.";
        QTest::newRow("backend rejects") << QByteArray("POST /auth/oauth/google")
                                         << QStringList{"POST /token", "POST /auth/oauth/google"} << false
                                         << "Server error 500: bad";
        QTest::newRow("calendar connect")
            << QByteArray("POST /calendar/connect/google")
            << QStringList{"POST /token", "POST /auth/oauth/google", "POST /calendar/connect/google"} << true
            << "Server error 500: bad";
    }

    void googleSignInFailures()
    {
        QFETCH(QByteArray, failingRoute);
        QFETCH(QStringList, requests);
        QFETCH(bool, signedIn);
        QFETCH(QString, message);
        AppModelHarness h;
        h.on("POST /auth/oauth/google", HttpPeer::Reply::json(200, authReply("tok-g")));
        h.on("POST /calendar/connect/google", HttpPeer::Reply::json(200, "{}"));
        h.once(failingRoute, HttpPeer::Reply::json(500, errorReply("bad")));
        QCoro::waitFor(h.model->signInWithGoogle());
        QCOMPARE(h.requests(), requests); // no list is loaded
        QCOMPARE(h.model->isAuthenticated(), signedIn);
        QVERIFY(!h.model->calendarConnected());
        QCOMPARE(h.model->errorMessage(), message);
        QVERIFY(!h.model->busy());
    }

    void cancelledGoogleSignInIsSilent_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("sign-in") << "signIn";
        QTest::newRow("calendar connection") << "connectCalendar";
    }

    void cancelledGoogleSignInIsSilent()
    {
        QFETCH(QString, operation);
        AppModelHarness h;
        // The fake browser never completes the sign-in, so the operation waits until it is
        // cancelled.
        h.browserAnswers = false;
        // An earlier message is set first, so the test can show that a cancel leaves it as it was.
        h.model->setErrorMessage(QStringLiteral("earlier"));
        QSignalSpy pending(h.model.get(), &AppModel::signInPendingChanged);
        // The coroutine is started but not awaited, so its pending and busy state can be checked
        // while it waits.
        auto running = operation == "signIn" ? h.model->signInWithGoogle() : h.model->connectCalendar();
        QVERIFY(h.model->signInPending());
        QVERIFY(h.model->busy());
        h.model->cancelSignIn();
        QCoro::waitFor(std::move(running));
        QVERIFY(!h.model->signInPending());
        QCOMPARE(pending.count(), 2);
        QVERIFY(!h.model->busy());
        QCOMPARE(h.model->errorMessage(), QStringLiteral("earlier"));
        QVERIFY(!h.model->isAuthenticated() && !h.model->calendarConnected());
        // Processing events lets any queued request reach the peer before the test checks that
        // none was sent.
        QCoreApplication::processEvents();
        QVERIFY(h.peer.requests().isEmpty());
    }

    // Login sends the password as typed, spaces and all. Signup leaves out an empty full name but
    // sends one made of spaces unchanged. Apple forwards its identity token as id_token.
    void backendSignIns_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("route");
        QTest::addColumn<QJsonObject>("body");
        QTest::newRow("login") << "login" << QStringList{"a@b.c", " pw "} << QByteArray("POST /auth/login")
                               << QJsonObject{{"email", "a@b.c"}, {"password", " pw "}};
        QTest::newRow("signup, no full name") << "signup" << QStringList{"a@b.c", "pw", ""} << QByteArray("POST /auth/signup")
                                              << QJsonObject{{"email", "a@b.c"}, {"password", "pw"}};
        QTest::newRow("signup, full name of spaces")
            << "signup" << QStringList{"a@b.c", "pw", "  "} << QByteArray("POST /auth/signup")
            << QJsonObject{{"email", "a@b.c"}, {"password", "pw"}, {"full_name", "  "}};
        QTest::newRow("apple") << "apple" << QStringList{"aid-1"} << QByteArray("POST /auth/oauth/apple")
                               << QJsonObject{{"id_token", "aid-1"}};
    }

    void backendSignIns()
    {
        QFETCH(QString, operation);
        QFETCH(QStringList, args);
        QFETCH(QByteArray, route);
        QFETCH(QJsonObject, body);
        AppModelHarness h;
        h.once(route, HttpPeer::Reply::json(200, authReply("tok-b")));
        scriptLists(h);
        QSignalSpy busy(h.model.get(), &AppModel::busyChanged);
        if (operation == "login")
            QCoro::waitFor(h.model->login(args[0], args[1]));
        else if (operation == "signup")
            QCoro::waitFor(h.model->signup(args[0], args[1], args[2]));
        else
            QCoro::waitFor(h.model->oauthApple(args[0]));
        // None of these sign-ins connects a calendar; the lists follow the sign-in directly.
        QCOMPARE(h.requests(), (QStringList{QString::fromUtf8(route), "GET /clients", "GET /meetings", "GET /templates"}));
        QCOMPARE(h.body(route), body);
        // The lists are fetched with the token from the sign-in reply.
        QCOMPARE(h.request("GET /templates")->header("Authorization"), QByteArray("Bearer tok-b"));
        QVERIFY(h.model->isAuthenticated());
        QCOMPARE(h.model->meetings().size(), 1);
        QVERIFY(!h.model->calendarConnected());
        QCOMPARE(busy.count(), 2);
    }

    // A failed list load does not undo the sign-in, and the other lists still load. The error
    // shown is the templates' 502, the last list loaded.
    void failedLoadsDoNotStopTheSignIn()
    {
        AppModelHarness h;
        h.once("POST /auth/login", HttpPeer::Reply::json(200, authReply("tok-b")));
        h.once("GET /clients", HttpPeer::Reply::json(500, errorReply("clients down")));
        h.once("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-1"})));
        h.once("GET /templates", HttpPeer::Reply::json(502, errorReply("templates down")));
        QCoro::waitFor(h.model->login(QStringLiteral("a@b.c"), QStringLiteral("pw")));
        QVERIFY(h.model->isAuthenticated());
        QCOMPARE(h.model->meetings().size(), 1);
        // Later failures replace the clients' 500 in the single error text.
        QCOMPARE(h.model->errorMessage(), QStringLiteral("Server error 502: templates down"));
    }

    // Status 0 pauses the peer so connections are refused. A 503, a 502 or an unreachable server
    // is a passing failure that the next success clears. A 500 or a 422 stays told.
    void aFailureToldEndsWhenItNoLongerHolds_data()
    {
        QTest::addColumn<int>("status"); // 0: the connection is refused
        QTest::addColumn<bool>("ends");
        QTest::newRow("unavailable") << 503 << true;
        QTest::newRow("gateway") << 502 << true;
        QTest::newRow("unreachable") << 0 << true;
        QTest::newRow("the server's own fault") << 500 << false;
        QTest::newRow("refused") << 422 << false;
    }

    // Whatever names a kept file stays until dismissed.
    void aFailureToldEndsWhenItNoLongerHolds()
    {
        QFETCH(int, status);
        QFETCH(bool, ends);
        AppModelHarness h;
        // Fails every call of the next step: refused connections, or the reply of the status.
        const auto failNext = [&](std::initializer_list<const char *> routes) {
            if (status == 0) {
                h.peer.pause();
                return;
            }
            for (const char *route : routes)
                h.once(route, HttpPeer::Reply::json(status, errorReply("down")));
        };
        // The lasting message stays through every sign-in and refresh below; failures are told on
        // lines after it.
        h.model->setLastingMessage(QStringLiteral("Kept in kept.txt"));
        failNext({"POST /auth/login"});
        QCoro::waitFor(h.model->login(QStringLiteral("a@b.c"), QStringLiteral("pw")));
        // The peer is resumed only when it was paused; resume() returns true then.
        QVERIFY(status != 0 || h.peer.resume());
        h.once("POST /auth/login", HttpPeer::Reply::json(200, authReply("tok-b")));
        scriptLists(h);
        QCoro::waitFor(h.model->login(QStringLiteral("a@b.c"), QStringLiteral("pw")));
        // A successful sign-in clears whatever failure the first try told, whatever its status,
        // and leaves only the lasting message.
        QCOMPARE(h.model->errorMessage().value_or("none"), QStringLiteral("Kept in kept.txt"));

        failNext({"GET /clients", "GET /meetings", "GET /templates"});
        QCoro::waitFor(h.model->refreshAll());
        const std::optional<QString> told = h.model->errorMessage();
        // The refresh's failure is told on the line after the lasting message, as in "Kept in
        // kept.txt\nServer error 503: down".
        QVERIFY(told && told->startsWith(QLatin1String("Kept in kept.txt\n")));
        QVERIFY(status != 0 || h.peer.resume());
        scriptLists(h);
        QCoro::waitFor(h.model->refreshAll());
        // With 503, the successful refresh takes the text back to "Kept in kept.txt". With 500,
        // the text stays exactly as told.
        QCOMPARE(h.model->errorMessage().value_or("none"), ends ? QStringLiteral("Kept in kept.txt") : *told);
    }

    void anOutageToldEndsWithAnyAnswer_data()
    {
        QTest::addColumn<int>("status"); // of a quiet read's reply; 0: the connection is refused again
        QTest::addColumn<bool>("ends");
        QTest::newRow("found") << 200 << true;
        QTest::newRow("not found") << 404 << true;
        QTest::newRow("the server's own fault") << 500 << true;
        QTest::newRow("unavailable") << 503 << false;
        QTest::newRow("unreachable") << 0 << false;
    }

    // The server answering anything, even a failure of its own to a read that tells none,
    // ends the outage told; only another outage keeps it.
    void anOutageToldEndsWithAnyAnswer()
    {
        QFETCH(int, status);
        QFETCH(bool, ends);
        AppModelHarness h;
        // A paused peer refuses the connection, so loadTemplates tells a "Network error" outage.
        h.signIn();
        h.peer.pause();
        QCoro::waitFor(h.model->loadTemplates());
        const std::optional<QString> told = h.model->errorMessage();
        QVERIFY(told && told->startsWith(QLatin1String("Network error")));
        if (status != 0) {
            QVERIFY(h.peer.resume());
            // The feedback read tells no failure of its own, so only its effect on the outage text
            // is checked.
            h.once("GET /meetings/m-1/feedback", HttpPeer::Reply::json(status, errorReply("quiet")));
        }
        QCoro::waitFor(h.model->feedback(QStringLiteral("m-1")));
        // With 200, 404 or 500 the outage text is cleared entirely. With 503 or a refused
        // connection it stays word for word, since the quiet read adds nothing.
        QCOMPARE(h.model->errorMessage(), ends ? std::nullopt : told);
        QVERIFY(status != 0 || h.peer.resume());
    }

    void aRefusedSessionSignsInAgain_data()
    {
        QTest::addColumn<bool>("recording");
        QTest::newRow("idle") << false;
        QTest::newRow("while a recording captures") << true;
    }

    // A backend that forgot the session's token answers 401: the account stays signed in
    // with all it holds (a recording captures on), offers signing in again and sends nothing
    // meanwhile, however long it waits. Signed in again as the same account, the held notes
    // and a transcript stopped meanwhile go out once each, read first, with the new token.
    void aRefusedSessionSignsInAgain()
    {
        QFETCH(bool, recording);
        AppModelHarness h;
        h.signIn("tok-1");
        if (recording)
            startRecording(h);
        const QByteArray note = "GET /meetings/m-1/note";
        const HttpPeer::Reply refused = HttpPeer::Reply::json(401, errorReply("unknown token"));
        // The note read, its save and the templates are all refused with 401 until new replies are
        // set.
        h.on(note, refused);
        h.on("PATCH /notes/n-1", refused);
        h.on("GET /templates", refused);
        QSignalSpy told(h.model.get(), &AppModel::sessionRefusedChanged);
        // The save reports failure, and the edit stays held in the outbox.
        QVERIFY(!QCoro::waitFor(
            h.model->saveRawNotes(QStringLiteral("m-1"), QStringLiteral("n-1"), QStringLiteral("Typed."))));
        QCoro::waitFor(h.model->loadTemplates());
        QVERIFY(h.model->sessionRefused() && h.model->isAuthenticated());
        // Two refused calls raise the refused flag only once.
        QCOMPARE(told.size(), 1);
        QVERIFY(h.model->editOutbox().hasUnsaved());
        // The card tells it, not the server's words in the error notice.
        QCOMPARE(h.model->errorMessage(), std::nullopt);
        if (recording) {
            QVERIFY(h.model->isCapturing());
            // Stopping the recording yields no result. Its upload failure is the refused-session
            // text, and the transcript is kept on disk under "u-1" and "m-1".
            QCOMPARE(QCoro::waitFor(h.model->stopAndProcess()), std::nullopt);
            QCOMPARE(h.model->uploadFailure(QStringLiteral("m-1")), AppModel::sessionRefusedText);
            QVERIFY(QFile::exists(
                h.model->transcriptKeeper().store().filePath(QStringLiteral("u-1"), QStringLiteral("m-1"))));
        }
        const QStringList before = h.requests();
        // Ten of the outbox's longest retry waits pass with no request sent while the session is
        // refused.
        for (int wait = 0; wait < 10; ++wait)
            h.clock->advance(EditOutbox::lastRetry);
        QCOMPARE(h.requests(), before);

        // Clearing the record makes the checks below see only what was sent after signing in
        // again.
        h.peer.takeRequests();
        h.on(note, noteHolding(""));
        h.on("PATCH /notes/n-1", noteHolding("Typed."));
        h.on("GET /templates", HttpPeer::Reply::json(200, R"({"templates":[]})"));
        h.on("GET /meetings/m-1/transcript", HttpPeer::Reply::json(200, transcriptOf({})));
        h.once(kComplete, HttpPeer::Reply::json(200, "{}"));
        h.once(kLogin, HttpPeer::Reply::json(200, authReply("tok-2")));
        h.once("GET /clients", HttpPeer::Reply::json(200, R"({"clients":[]})"));
        h.on("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-1"})));
        // Signing in again as the same account as h.signIn ends the refusal; the flag's second
        // change is its fall.
        QCoro::waitFor(h.model->login(QStringLiteral("coach@example.com"), QStringLiteral("pw")));
        QVERIFY(!h.model->sessionRefused());
        QCOMPARE(told.size(), 2);
        // The retry already waiting is run now instead of after its delay.
        h.clock->runDue(); // the waiting retry goes at once
        QTRY_VERIFY(!h.model->editOutbox().hasUnsaved());
        QTRY_COMPARE(h.model->transcriptInHand(), false);
        h.drain();
        const QStringList sent = h.requests();
        // The held edit is saved exactly once, with the new token, after the note is read.
        QCOMPARE(sent.count(QStringLiteral("PATCH /notes/n-1")), 1);
        QCOMPARE(h.request("PATCH /notes/n-1")->header("Authorization"), QByteArray("Bearer tok-2"));
        QVERIFY(sent.indexOf(QString::fromUtf8(note)) < sent.indexOf(QStringLiteral("PATCH /notes/n-1")));
        // The transcript is completed only in the row that stopped a recording meanwhile.
        QCOMPARE(sent.count(QString::fromUtf8(kComplete)), recording ? 1 : 0);
        if (recording)
            QCOMPARE(h.request(kComplete)->header("Authorization"), QByteArray("Bearer tok-2"));
    }

    // Signed in as another account instead, the refused one's held notes stay in its file for
    // its own next sign-in, and the other account sends none of them.
    void anotherAccountAfterARefusalSendsNothingOfTheFirst()
    {
        AppModelHarness h;
        h.signIn("tok-1");
        h.on("GET /meetings/m-1/note", HttpPeer::Reply::json(401, errorReply("unknown token")));
        QCoro::waitFor(h.model->saveRawNotes(QStringLiteral("m-1"), QStringLiteral("n-1"), QStringLiteral("Typed.")));
        QVERIFY(h.model->sessionRefused());
        // The held notes go to the refused account's own file, named by its user id "u-1".
        const QString file = h.model->editOutbox().filePath(QStringLiteral("u-1"));
        // QTRY lets the event loop run until the outbox's file has been written.
        QTRY_VERIFY(QFile::exists(file));

        h.peer.takeRequests();
        signInAs(h, "u-2");
        h.drain();
        QCOMPARE(h.model->user()->id, QStringLiteral("u-2"));
        QVERIFY(!h.model->sessionRefused() && !h.model->editOutbox().hasUnsaved());
        QVERIFY(!h.requests().contains(QStringLiteral("PATCH /notes/n-1")));
        // The first account's file stays in place for its own next sign-in.
        QVERIFY(QFile::exists(file));
    }

    // A sign-in the backend refuses with 401 is a failed sign-in, told as such, before and
    // during a refused session.
    void aRefusedSignInIsTold()
    {
        AppModelHarness h;
        h.once(kLogin, HttpPeer::Reply::json(401, errorReply("wrong password")));
        QCoro::waitFor(h.model->login(QStringLiteral("a@b.c"), QStringLiteral("pw")));
        // A 401 on a sign-in is told as an ordinary server error, not as a refused session.
        QCOMPARE(h.model->errorMessage(), QStringLiteral("Server error 401: wrong password"));
        QVERIFY(!h.model->sessionRefused());

        h.signIn("tok-1");
        h.once("GET /templates", HttpPeer::Reply::json(401, errorReply("unknown token")));
        QCoro::waitFor(h.model->loadTemplates());
        QVERIFY(h.model->sessionRefused());
        h.once(kLogin, HttpPeer::Reply::json(401, errorReply("wrong password")));
        QCoro::waitFor(h.model->login(QStringLiteral("a@b.c"), QStringLiteral("pw")));
        QCOMPARE(h.model->errorMessage(), QStringLiteral("Server error 401: wrong password"));
        // A failed sign-in during a refusal keeps the refused state and the account signed in.
        QVERIFY(h.model->sessionRefused() && h.model->isAuthenticated());
    }

    // An empty email becomes demoEmail and an empty name "Coach". Only the exact provider "apple"
    // takes the Apple route; any other, even "Apple", takes Google. The sub is the provider, "-"
    // and the email, with the email untrimmed (" ").
    void devSignIn_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("route");
        QTest::addColumn<QJsonObject>("payload");
        QTest::newRow("defaults") << "google" << "" << "" << QByteArray("POST /auth/oauth/google")
                                  << QJsonObject{{"sub", "google-" + AppModel::demoEmail}, {"email", AppModel::demoEmail},
                                                 {"name", "Coach"}, {"email_verified", true}};
        QTest::newRow("apple") << "apple" << "a@b.c" << "Ann" << QByteArray("POST /auth/oauth/apple")
                               << QJsonObject{{"sub", "apple-a@b.c"}, {"email", "a@b.c"}, {"name", "Ann"},
                                              {"email_verified", true}};
        QTest::newRow("Apple is not apple") << "Apple" << " " << "" << QByteArray("POST /auth/oauth/google")
                                            << QJsonObject{{"sub", "Apple- "}, {"email", " "}, {"name", "Coach"},
                                                           {"email_verified", true}};
    }

    void devSignIn()
    {
        QFETCH(QString, provider);
        QFETCH(QString, email);
        QFETCH(QString, name);
        QFETCH(QByteArray, route);
        QFETCH(QJsonObject, payload);
        QVERIFY(AppModel::demoEmail.endsWith(QLatin1String(".example")));
        AppModelHarness h;
        h.once(route, HttpPeer::Reply::json(200, authReply("tok-d")));
        scriptLists(h);
        QCoro::waitFor(h.model->oauthDev(provider, email, name));
        QCOMPARE(h.requests().first(), QString::fromUtf8(route));
        QCOMPARE(devTokenPayload(h.body(route).value("id_token").toString()), payload);
        QVERIFY(h.model->isAuthenticated());
    }

    // refreshAll tells each list's failure in turn: three changes, ending with the templates'
    // "three". Busy is never raised by a refresh.
    void refreshAllReportsEachLoad()
    {
        AppModelHarness h;
        h.on("GET /clients", HttpPeer::Reply::json(500, errorReply("one")));
        h.on("GET /meetings", HttpPeer::Reply::json(500, errorReply("two")));
        h.on("GET /templates", HttpPeer::Reply::json(500, errorReply("three")));
        QSignalSpy error(h.model.get(), &AppModel::errorMessageChanged);
        QSignalSpy busy(h.model.get(), &AppModel::busyChanged);
        QCoro::waitFor(h.model->refreshAll());
        QCOMPARE(error.count(), 3);
        QCOMPARE(h.model->errorMessage(), QStringLiteral("Server error 500: three"));
        QCOMPARE(busy.count(), 0);
    }

    void logoutEndsTheAccountAndItsRecording()
    {
        AppModelHarness h;
        h.signIn();
        h.on("GET /templates", HttpPeer::Reply::json(200, R"({"templates":[{"id":"t-1","name":"Standard"}]})"));
        QCoro::waitFor(h.model->loadTemplates());
        h.once("POST /audio/upload-session", HttpPeer::Reply::json(200, uploadSessionReply("s-1", "m-1", "n-1")));
        h.once("POST /transcription/deepgram-token", HttpPeer::Reply::json(200, R"({"token":"dg","expires_in":60})"));
        // Starting a new note needs an upload session and a live-transcription token, and it
        // starts capturing.
        QVERIFY(QCoro::waitFor(h.model->newNote(std::nullopt, {}, std::nullopt)));
        QVERIFY(h.capture->capturing);
        h.model->setErrorMessage(QStringLiteral("shown"));
        // Clearing the log leaves only logout's steps: capture stops before live transcription.
        h.log->clear();
        QSignalSpy unsent(h.model.get(), &AppModel::transcriptInHandChanged);

        h.model->logout();

        QCOMPARE(*h.log, (QStringList{"capture.stop", "live.stop"}));
        QVERIFY(!h.capture->capturing);
        QVERIFY(!h.model->isAuthenticated() && !h.model->isRecording() && !h.model->transcriptInHand());
        QVERIFY(unsent.count() >= 1);
        // Logout drops the API token and the account's lists. The templates and the error shown
        // stay.
        QVERIFY(!h.model->api().token());
        QVERIFY(h.model->clients().isEmpty() && h.model->meetings().isEmpty() && h.model->events().isEmpty());
        QVERIFY(!h.model->calendarConnected());
        QCOMPARE(h.model->templates().size(), 1);
        QCOMPARE(h.model->errorMessage(), QStringLiteral("shown"));
        QVERIFY(!h.model->busy());
    }

    // A reply to the account before a logout and a new sign-in writes nothing, not even
    // an error text; busy still falls.
    void oldRepliesAfterAnotherSignInWriteNothing_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("list") << 200;
        QTest::newRow("failure") << 500;
    }

    void oldRepliesAfterAnotherSignInWriteNothing()
    {
        QFETCH(int, status);
        AppModelHarness h;
        h.signIn("tok-1");
        // Both calls hang, so their replies can be given after the account has changed.
        h.once("GET /meetings", HttpPeer::Reply::hang());
        h.once("DELETE /meetings/m-7", HttpPeer::Reply::hang());
        auto load = h.model->loadMeetings();
        auto remove = h.model->deleteMeeting(QStringLiteral("m-7"));
        QTRY_COMPARE(h.peer.heldCount(), 2);

        h.model->logout();
        h.once("POST /auth/login", HttpPeer::Reply::json(200, authReply("tok-2", "u-2")));
        h.once("GET /clients", HttpPeer::Reply::json(200, R"({"clients":[]})"));
        h.once("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"new-1"})));
        h.once("GET /templates", HttpPeer::Reply::json(200, R"({"templates":[]})"));
        QCoro::waitFor(h.model->login(QStringLiteral("b@c.d"), QStringLiteral("pw")));
        QCOMPARE(h.model->user()->id, QStringLiteral("u-2"));
        // Busy stays up while the old account's two held calls are unanswered; it falls once they
        // are answered.
        QVERIFY(h.model->busy());

        const auto reply = status == 200 ? HttpPeer::Reply::json(200, meetingsReply({"old-1", "old-2"}))
                                         : HttpPeer::Reply::json(status, errorReply("old"));
        QVERIFY(h.peer.answerHeld(reply));
        QVERIFY(h.peer.answerHeld(reply));
        QCoro::waitFor(std::move(load));
        // The delete answered for the old account reports failure, and the meeting list and error
        // text stay the new account's.
        QVERIFY(!QCoro::waitFor(std::move(remove)));
        QCOMPARE(h.model->meetings().size(), 1);
        QCOMPARE(h.model->meetings().first().id, QStringLiteral("new-1"));
        QCOMPARE(h.model->errorMessage(), std::nullopt);
        QVERIFY(!h.model->busy());
        QCOMPARE(*h.model->api().token(), QStringLiteral("tok-2"));
    }

    // A sign-in reply that comes after the account changed leaves the client with the
    // token of the account signed in now, or none.
    void lateSignInReplyLeavesTheCurrentToken_data()
    {
        // The late login reply comes after a sign-out, after a sign-out and another sign-in, or
        // after another sign-in alone.
        QTest::addColumn<bool>("signOut");
        QTest::addColumn<bool>("signInAgain");
        QTest::newRow("signed out meanwhile") << true << false;
        QTest::newRow("another account after signing out") << true << true;
        QTest::newRow("another sign-in meanwhile") << false << true;
    }

    void lateSignInReplyLeavesTheCurrentToken()
    {
        QFETCH(bool, signOut);
        QFETCH(bool, signInAgain);
        AppModelHarness h;
        h.once("POST /auth/login", HttpPeer::Reply::hang());
        auto login = h.model->login(QStringLiteral("a@b.c"), QStringLiteral("pw"));
        QTRY_COMPARE(h.peer.heldCount(), 1);
        if (signOut)
            h.model->logout();
        if (signInAgain) {
            h.once("POST /auth/oauth/apple", HttpPeer::Reply::json(200, authReply("tok-now", "u-2")));
            scriptLists(h);
            QCoro::waitFor(h.model->oauthApple(QStringLiteral("aid-2")));
        }
        h.peer.takeRequests();
        QVERIFY(h.peer.answerHeld(HttpPeer::Reply::json(200, authReply("tok-late"))));
        QCoro::waitFor(std::move(login));
        QCOMPARE(h.model->isAuthenticated(), signInAgain);
        QCOMPARE(h.model->api().token(), signInAgain ? std::optional(QStringLiteral("tok-now")) : std::nullopt);
        QVERIFY(!h.model->busy());
        QVERIFY(h.peer.requests().isEmpty()); // no list loaded for the late reply

        h.on("GET /clients", HttpPeer::Reply::json(200, R"({"clients":[]})"));
        QCoro::waitFor(h.model->loadClients());
        // With no account signed in, the client sends no Authorization header, shown as an empty
        // value.
        QCOMPARE(h.request("GET /clients")->header("Authorization"),
                 signInAgain ? QByteArray("Bearer tok-now") : QByteArray());
    }

    // A calendar connection waiting in the browser ends, silently, with the sign-out:
    // nothing waits for the browser and nothing stays busy.
    void logoutCancelsAWaitingBrowserSignIn()
    {
        AppModelHarness h;
        h.signIn();
        h.browserAnswers = false;
        auto connecting = h.model->connectCalendar();
        QVERIFY(h.model->signInPending() && h.model->busy());
        QSignalSpy pending(h.model.get(), &AppModel::signInPendingChanged);
        h.model->logout();
        // Logout ends the waiting browser sign-in at once: the pending flag falls with one change,
        // and the connect coroutine has already finished.
        QVERIFY(!h.model->signInPending());
        QVERIFY(!h.model->busy());
        QCOMPARE(pending.count(), 1);
        QVERIFY(connecting.isReady());
        QCOMPARE(h.model->errorMessage(), std::nullopt);
        QCoreApplication::processEvents();
        // Nothing was sent for the cancelled connection, even after queued events ran.
        QVERIFY(h.peer.requests().isEmpty());
        QVERIFY(!h.model->calendarConnected());
    }
};

QTEST_GUILESS_MAIN(TestAppModelAccount)
#include "tst_appmodel_account.moc"
