/*
 * Tests the Google sign-in client end to end inside one process: the PKCE helpers, the
 * authorization URL, parsing of the redirect, form encoding, error texts, and the token exchange
 * against a local HttpPeer. A fake openURL plays the browser. It builds the redirect from the sent
 * URL and forwards it over the SingleInstance socket, and the running instance's urlReceived
 * signal hands it to BrowserSignIn::deliver. A VirtualScheduler stands in for real timers, so
 * browser and token time-outs only fire when a test advances it. initTestCase must run first to
 * claim the socket and start the peer; init then builds a fresh clock and GoogleAuth for each
 * test, and cleanup destroys it.
 */
#include "HttpPeer.h"
#include "TaskOutcome.h"
#include "VirtualScheduler.h"
#include "api/GoogleAuth.h"
#include "api/GoogleAuthError.h"
#include "api/GoogleAuthNetworkError.h"
#include "model/InfoList.h"
#include "model/JsonCoding.h"
#include "platform/SchemeHandlerRegistration.h"
#include "platform/SingleInstance.h"

#include <QFile>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

using namespace cobblewick;
using namespace std::chrono_literals;

namespace {

// A client ID in Google's form; the redirectScheme rows expect it to map to kScheme whatever the
// bundle identifier is.
const QString kClientID = QStringLiteral("1234-abcd.apps.googleusercontent.com");
const QString kScheme = QStringLiteral("com.googleusercontent.apps.1234-abcd");
// Fixed clock for every GoogleAuth built here; its milliseconds show whether expiry times are
// truncated to whole seconds.
const QDateTime kNow = QDateTime::fromString(QStringLiteral("2026-01-02T03:04:05.678Z"), Qt::ISODateWithMs);

// Query items exactly as written (name, value), decoded; "+" is not a space here.
QList<std::pair<QString, QString>> items(const QString &query)
{
    // Splits on every "&", so an empty query still yields one pair of empty strings.
    QList<std::pair<QString, QString>> out;
    for (const QString &item : query.split(QLatin1Char('&'))) {
        // With no "=", eq is -1, so left(-1) and mid(0) both return the whole item; "code" parses
        // as name "code" with value "code".
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        out.append({QUrl::fromPercentEncoding(item.left(eq).toLatin1()),
                    QUrl::fromPercentEncoding(item.mid(eq + 1).toLatin1())});
    }
    return out;
}

// Returns the first value with that exact, case-sensitive name, or a null QString when there is
// none.
QString item(const QUrl &url, const QString &name)
{
    // Reads the fully encoded query so that escaped "&" and "=" inside a value are split only
    // after decoding, not before.
    for (const auto &[n, v] : items(url.query(QUrl::FullyEncoded)))
        if (n == name)
            return v;
    return {};
}

// Checks only the alphabet, with no length rule; the empty string matches because of the "*".
bool isBase64Url(const QString &s)
{
    static const QRegularExpression alphabet(QStringLiteral("^[A-Za-z0-9_-]*$"));
    return alphabet.match(s).hasMatch();
}

} // namespace

// Test object that drives the GoogleAuth instance in m_auth through sign-ins, with the fake
// browser and token server both kept in its fields.
class TestGoogleAuth : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    // Listens on socketPath() for the whole run; redirects forwarded by the fake browser arrive
    // through it.
    std::unique_ptr<SingleInstance> m_instance;
    // Shared with each GoogleAuth as its scheduler, so the pending timers it holds can be counted
    // and fired by the tests.
    std::shared_ptr<VirtualScheduler> m_clock;
    // Local HTTP server that plays Google's token endpoint; replies are queued before a sign-in
    // and requests are recorded for checks.
    HttpPeer m_peer;
    // Rebuilt by init for each test and by failures when the token host must point at a closed
    // port.
    std::unique_ptr<GoogleAuth> m_auth;
    // Every URL the fake browser was asked to open, in order.
    QList<QUrl> m_opened;
    // What the fake browser answers with: a query with "%STATE%" for the state sent; a
    // null text means the browser never comes back.
    QString m_answer;

    // Lives in the temporary home, so each run gets its own socket and never reaches another
    // running copy.
    QString socketPath() const { return m_home.filePath(QStringLiteral("instance.socket")); }

    std::unique_ptr<GoogleAuth> makeAuth(const QUrl &tokenHost)
    {
        // Only the token host varies between calls; the authorization host, clock, scheduler and
        // browser are always the test's own.
        GoogleAuth::Options options;
        options.authorizationHost = QUrl(QStringLiteral("https://accounts.example"));
        options.tokenHost = tokenHost;
        options.scheduler = m_clock;
        options.now = [] { return kNow; };
        // The fake browser: reads the URL and, like the real one, starts the program
        // again with the redirect, which hands it to the running instance.
        options.openURL = [this](const QUrl &url) {
            // Recorded before anything else, so cancel and not-configured cases can still check
            // what was opened.
            m_opened << url;
            if (!m_answer.isNull()) {
                // Copies m_answer before replacing, so the template keeps "%STATE%" for later
                // sign-ins; the state is taken from the URL just opened.
                const QString query = QString(m_answer).replace(QStringLiteral("%STATE%"), item(url, QStringLiteral("state")));
                // The redirect is the sent redirect_uri plus the answer as its query, e.g. kScheme
                // + ":/oauth2redirect?state=<sent>&code=4/0Ab+c".
                const QString redirect = item(url, QStringLiteral("redirect_uri")) + QLatin1Char('?') + query;
                // A non-null result means this call became a new instance because nothing was
                // listening, so the redirect never reached GoogleAuth.
                if (SingleInstance::forwardOrBecome(socketPath(), {redirect}))
                    qFatal("the running instance did not take the redirect");
            }
            // Reports the browser as opened even when it never answers, so the sign-in stays
            // pending until cancelled or timed out.
            return true;
        };
        // The fake browser's lambda captures this, so the GoogleAuth must not outlive the test
        // object.
        auto auth = std::make_unique<GoogleAuth>(std::move(options));
        // Routes redirects that reach the listening instance into this GoogleAuth's browser
        // session; destroying the GoogleAuth drops the connection.
        connect(m_instance.get(), &SingleInstance::urlReceived, &auth->browser(), &BrowserSignIn::deliver);
        return auth;
    }

private slots:
    // Runs once, before any test.
    void initTestCase()
    {
        // The real scheme registration runs, into a temporary home only.
        QVERIFY(m_home.isValid());
        // Points XDG data and config at the temporary home, so the mimeapps list that
        // fullRoundTrip reads is written inside it.
        qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")).toUtf8());
        // An empty argument list only claims the socket; the instance must be listening before any
        // fake browser forwards to it.
        m_instance = SingleInstance::forwardOrBecome(socketPath(), {});
        // A null instance would mean another process already owns the socket, and every redirect
        // would go there.
        QVERIFY(m_instance && m_instance->isListening());
        // The peer's base URL is read only after listen(), in init.
        QVERIFY(m_peer.listen());
    }

    // Runs before each test, so a test may overwrite m_answer or m_auth without affecting the next
    // one.
    void init()
    {
        // A new scheduler per test, so pendingCount() counts only this test's timers.
        m_clock = std::make_shared<VirtualScheduler>();
        m_auth = makeAuth(m_peer.baseUrl());
        m_opened.clear();
        // Default answer with a valid state; the "+" in the code must survive into the token
        // request as %2B.
        m_answer = QStringLiteral("state=%STATE%&code=4/0Ab+c");
        // Discards requests left over from the previous test, so request counts start at zero.
        m_peer.takeRequests();
        m_peer.setHandler({});
    }

    // Destroys the GoogleAuth after each test, before init makes the next one.
    void cleanup() { m_auth.reset(); }

    // Checks the shape of many draws: fixed lengths, base64url alphabet, and no repeats.
    void codeVerifierIsLongRandomBase64Url()
    {
        QSet<QString> seen;
        // Fifty draws, all of which must differ, as the set size below checks.
        for (int i = 0; i < 50; ++i) {
            const QString verifier = GoogleAuth::codeVerifier();
            QCOMPARE(verifier.size(), 86);
            QVERIFY2(isBase64Url(verifier), qPrintable(verifier));
            seen.insert(verifier);
            const QString challenge = GoogleAuth::codeChallenge(verifier);
            // 43 characters is the unpadded base64url length of a 32-byte SHA-256 digest, as the
            // S256 method gives.
            QCOMPARE(challenge.size(), 43);
            QVERIFY(isBase64Url(challenge));
        }
        QCOMPARE(seen.size(), 50);
    }

    // A fixed verifier with its expected challenge checks the exact hashing and encoding, not just
    // the shape.
    void codeChallengeMatchesRfc7636()
    {
        QCOMPARE(GoogleAuth::codeChallenge(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
                 QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
    }

    // Rows cover the Google client ID form, the bundle identifier fallback, and the name used when
    // there is none.
    void redirectScheme_data()
    {
        QTest::addColumn<QString>("clientID");
        QTest::addColumn<bool>("hasBundleID");
        QTest::addColumn<QString>("scheme");
        // A client ID in Google's form gives kScheme, with or without a bundle identifier.
        QTest::newRow("google form") << kClientID << true << kScheme;
        QTest::newRow("google form, no bundle") << kClientID << false << kScheme;
        // The suffix match is case-sensitive, so this ID counts as another identifier and the
        // bundle identifier is used instead.
        QTest::newRow("suffix differs in case") << "1234.apps.googleusercontent.COM" << true << "org.example.coach";
        QTest::newRow("other identifier") << "my-client" << true << "org.example.coach";
        // With neither a Google-form ID nor a bundle identifier, a fixed scheme name is used.
        QTest::newRow("other identifier, no bundle") << "my-client" << false << "app-cobblewick";
        // The suffix must end the ID; one that appears further inside does not count.
        QTest::newRow("suffix only further in") << "1.apps.googleusercontent.com.x" << false << "app-cobblewick";
    }

    void redirectScheme()
    {
        QFETCH(QString, clientID);
        QFETCH(bool, hasBundleID);
        QFETCH(QString, scheme);
        // Starts from the real dictionary and changes only the bundle identifier, so each row
        // varies one input.
        QJsonObject info = InfoList::dictionary();
        if (hasBundleID)
            info.insert(QStringLiteral("CFBundleIdentifier"), QStringLiteral("org.example.coach"));
        else
            info.remove(QStringLiteral("CFBundleIdentifier"));
        // Keeps the modified dictionary in force only until the end of this scope.
        InfoList::ScopedOverride override(info);
        QCOMPARE(GoogleAuth::redirectScheme(clientID), scheme);
    }

    // Builds a URL from known inputs and checks its endpoint and the exact order and values of its
    // query items.
    void authorizationURLItems()
    {
        // "&", "#" and "+" in a value stay inside their item.
        const QString clientID = QStringLiteral("a&b=c#d+e");
        // The client ID is full of query delimiters to show each value is escaped on its own.
        const QUrl url = m_auth->authorizationURL(clientID, kScheme + QStringLiteral(":/oauth2redirect"),
                                                  QStringLiteral("CHALLENGE"), QStringLiteral("STATE-1"));
        // Scheme, host and path come from the authorizationHost option plus a fixed path.
        QCOMPARE(url.scheme(), QStringLiteral("https"));
        QCOMPARE(url.host(), QStringLiteral("accounts.example"));
        QCOMPARE(url.path(), QStringLiteral("/o/oauth2/v2/auth"));
        // The "#" in the client ID must be escaped, or everything after it would become a
        // fragment.
        QVERIFY(!url.hasFragment());
        const QList<std::pair<QString, QString>> expected{
            {"client_id", clientID},
            {"redirect_uri", kScheme + ":/oauth2redirect"},
            {"response_type", "code"},
            {"scope", "openid email profile https://www.googleapis.com/auth/calendar.readonly"},
            {"code_challenge", "CHALLENGE"},
            {"code_challenge_method", "S256"},
            {"state", "STATE-1"},
            {"access_type", "offline"},
            {"prompt", "consent"},
        };
        // Compares decoded pairs in order, so a delimiter left unescaped would split a value or
        // add an item.
        QCOMPARE(items(url.query(QUrl::FullyEncoded)), expected);
        // In the raw form spaces in the scope are %20 rather than "+", while ":" and "/" stay
        // unescaped.
        QVERIFY(url.toString(QUrl::FullyEncoded)
                    .contains(QStringLiteral("&scope=openid%20email%20profile%20https://www.googleapis.com/")));
    }

    // Rows cover the rules for a callback: the state must match exactly, the first code and first
    // state count, and names are case-sensitive.
    void authorizationCode_data()
    {
        QTest::addColumn<QString>("callback");
        QTest::addColumn<QString>("code"); // null: noAuthorizationCode
        QTest::newRow("state before code") << "s:/oauth2redirect?state=S&code=abc" << "abc";
        // Duplicates are not rejected; the first code is taken.
        QTest::newRow("first code wins") << "s:/oauth2redirect?code=one&code=two&state=S" << "one";
        // Percent escapes are decoded but "+" stays a plus, not a space.
        QTest::newRow("escapes decoded, plus kept") << "s:/oauth2redirect?code=4%2F0A+b%20c&state=S" << "4/0A+b c";
        // An empty code is still returned; only a missing one fails.
        QTest::newRow("empty code goes on") << "s:/oauth2redirect?code=&state=S" << "";
        QTest::newRow("Code is not code") << "s:/oauth2redirect?Code=abc&state=S" << QString();
        // A bare "code" with no "=" is treated as no code at all.
        QTest::newRow("code without value") << "s:/oauth2redirect?code&state=S" << QString();
        QTest::newRow("error only") << "s:/oauth2redirect?error=access_denied&state=S" << QString();
        QTest::newRow("no query") << "s:/oauth2redirect" << QString();
        QTest::newRow("empty query") << "s:/oauth2redirect?" << QString();
        // A code without a state is refused, just as one with the wrong state is.
        QTest::newRow("no state") << "s:/oauth2redirect?code=abc" << QString();
        QTest::newRow("other state") << "s:/oauth2redirect?code=abc&state=T" << QString();
        QTest::newRow("state case differs") << "s:/oauth2redirect?code=abc&state=s" << QString();
        // Only the first state is checked, so a matching one later does not rescue the callback.
        QTest::newRow("first state counts") << "s:/oauth2redirect?code=abc&state=T&state=S" << QString();
    }

    // A null expected code means the call must throw noAuthorizationCode; any other value must be
    // returned as is.
    void authorizationCode()
    {
        QFETCH(QString, callback);
        QFETCH(QString, code);
        try {
            const QString got = GoogleAuth::authorizationCode(QUrl(callback), QStringLiteral("S"));
            // Fails with the returned code when a throw was expected instead.
            QVERIFY2(!code.isNull(), qPrintable(got));
            QCOMPARE(got, code);
        } catch (const GoogleAuthError &e) {
            QVERIFY(code.isNull());
            QCOMPARE(e.kind(), GoogleAuthError::Kind::noAuthorizationCode);
        }
    }

    // Each name and value is escaped on its own: space is %20; "/", "+", "&" and "=" are escaped;
    // letters, digits and ".", "-", "_", "~" are kept; other characters become their UTF-8 bytes
    // in percent form.
    void formEncodingEscapesNamesAndValues()
    {
        QCOMPARE(GoogleAuth::formEncoded({{"co de", "4/0A+b&x=y"}, {"client_id", "a.b-c_d~e"}, {"n", QString::fromUtf8("\xc3\xa9")}}),
                 QByteArray("co%20de=4%2F0A%2Bb%26x%3Dy&client_id=a.b-c_d~e&n=%C3%A9"));
    }

    // Checks the user-facing texts of each error kind and that server detail stays only in
    // message().
    void errorTexts()
    {
        // Whatever the server said stays out of the text: it is for the log.
        const GoogleAuthError refused = GoogleAuthError::tokenExchangeFailed("status 400, invalid_grant");
        QCOMPARE(refused.errorDescription(), "Google did not accept the sign-in. Try again.");
        // The server's detail is kept in message(), for the log only.
        QCOMPARE(refused.message(), "status 400, invalid_grant");
        QCOMPARE(GoogleAuthError::notConfigured().errorDescription(), "Google client ID is not configured.");
        QCOMPARE(GoogleAuthError::cancelled().errorDescription(), "Google sign-in was cancelled.");
        QCOMPARE(GoogleAuthError::noAuthorizationCode().errorDescription(),
                 "Google did not return an authorization code.");
        // what() returns the same text as errorDescription().
        QCOMPARE(QByteArray(GoogleAuthError::notConfigured().what()), "Google client ID is not configured.");
    }

    // One successful sign-in, checked on every side: the result, the browser URL, the token
    // request, the scheme registration, cleanup, and the log.
    void fullRoundTrip()
    {
        // Every log line of the run, with all categories on, is kept to look for secrets.
        static QStringList logged;
        // Static because the handler below must be a capture-free lambda to convert to a
        // QtMessageHandler; it is cleared so each run starts empty.
        logged.clear();
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
        // The new handler captures every message and forwards none, so QTest's own output of this
        // test is collected here too.
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &message) { logged << message; });
        // The guard restores the handler and filter rules even when a QFAIL or QCOMPARE leaves the
        // function early.
        const auto restore = qScopeGuard([previous] {
            qInstallMessageHandler(previous);
            QLoggingCategory::setFilterRules(QString());
        });

        // The reply must be queued before signIn, because the token request goes out as soon as
        // the redirect arrives.
        m_peer.enqueue(HttpPeer::Reply::json(200, "{\"id_token\":\"ID.TOKEN\",\"access_token\":\"ya29.A\","
                                                  "\"refresh_token\":\"1//R\",\"expires_in\":3599,\"scope\":\"x\",\"token_type\":\"Bearer\"}"));
        // The outcome is polled with QTRY_VERIFY, since the redirect and the HTTP reply both need
        // the event loop.
        auto outcome = track(m_auth->signIn(kClientID));
        QTRY_VERIFY(outcome->done);
        if (outcome->error)
            QFAIL(outcome->errorAs<std::exception>() ? outcome->errorAs<std::exception>()->what() : "error");
        // expires_in 3599 gives kNow plus 3599 seconds with the fraction dropped, not rounded:
        // .678 is cut, so the seconds end in :04.
        QCOMPARE(*outcome->value, (GoogleTokens{QStringLiteral("ID.TOKEN"), QStringLiteral("ya29.A"),
                                                QStringLiteral("1//R"), QStringLiteral("2026-01-02T04:04:04Z")}));

        // The browser was sent to Google with this sign-in's challenge...
        QCOMPARE(m_opened.size(), 1);
        // The state must be an upper-case UUID.
        const QUrl opened = m_opened.first();
        QCOMPARE(item(opened, "client_id"), kClientID);
        QCOMPARE(item(opened, "redirect_uri"), kScheme + ":/oauth2redirect");
        QVERIFY(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                    .match(item(opened, "state")).hasMatch());

        // ...and the token endpoint got the code with the matching verifier, form-encoded.
        QCOMPARE(m_peer.requests().size(), 1);
        // The single request the token endpoint recorded.
        const HttpPeer::Request request = m_peer.requests().first();
        QCOMPARE(request.method, "POST");
        QCOMPARE(request.target, "/token");
        QCOMPARE(request.header("Content-Type"), "application/x-www-form-urlencoded");
        // Client credentials are not sent; the verifier in the form replaces them.
        QVERIFY(!request.hasHeader("Authorization"));
        // Reuses the query parser on the body, which works because the body uses the same
        // escaping.
        const auto form = items(QString::fromLatin1(request.body));
        QCOMPARE(form.size(), 5);
        // The third pair, after code and client_id, is the verifier, as the exact body below fixes
        // the order.
        const QString verifier = form.at(2).second;
        // Ties the verifier sent to the token endpoint to the challenge sent to the browser.
        QCOMPARE(GoogleAuth::codeChallenge(verifier), item(opened, "code_challenge"));
        // The code from the default answer arrives with "/" and "+" escaped, and the redirect_uri
        // with ":" and "/" escaped.
        QCOMPARE(request.body, "code=4%2F0Ab%2Bc&client_id=1234-abcd.apps.googleusercontent.com&code_verifier="
                                   + verifier.toLatin1()
                                   + "&redirect_uri=com.googleusercontent.apps.1234-abcd%3A%2Foauth2redirect"
                                     "&grant_type=authorization_code");

        // The program was registered for the redirect scheme before the browser opened.
        QFile list(SchemeHandlerRegistration::mimeAppsListPath());
        // Registration wrote the mimeapps list under the temporary config home set in
        // initTestCase.
        QVERIFY(list.open(QIODevice::ReadOnly));
        QVERIFY(list.readAll().contains("x-scheme-handler/" + kScheme.toLatin1() + "=cobblewick-url-handler.desktop;"));
        // A finished sign-in leaves no browser session waiting and no timer in the scheduler.
        QVERIFY(!m_auth->browser().isPending());
        QCOMPARE(m_clock->pendingCount(), 0);

        // The code is checked raw and in its escaped form, together with the verifier and each
        // returned token.
        for (const QString &secret : {QStringLiteral("4/0Ab+c"), QStringLiteral("4%2F0Ab"), verifier,
                                      QStringLiteral("ID.TOKEN"), QStringLiteral("ya29.A"), QStringLiteral("1//R")}) {
            for (const QString &line : std::as_const(logged))
                QVERIFY2(!line.contains(secret), qPrintable(line));
        }
    }

    // Rows map expires_in to an expiry time; a null expected value means no expiry is returned.
    void expiry_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expiresAt"); // null: absent
        QTest::newRow("no lifetime") << QByteArray("{\"id_token\":\"I\"}") << QString();
        QTest::newRow("null lifetime") << QByteArray("{\"id_token\":\"I\",\"expires_in\":null}") << QString();
        // Zero gives kNow itself, with the milliseconds dropped.
        QTest::newRow("zero") << QByteArray("{\"id_token\":\"I\",\"expires_in\":0}") << "2026-01-02T03:04:05Z";
        // A negative lifetime is not refused; -10 gives ten seconds before kNow.
        QTest::newRow("negative") << QByteArray("{\"id_token\":\"I\",\"expires_in\":-10}") << "2026-01-02T03:03:55Z";
        // A lifetime too large to add, or one landing outside the representable years, gives no
        // expiry rather than an error.
        QTest::newRow("beyond the calendar")
            << QByteArray("{\"id_token\":\"I\",\"expires_in\":9223372036854775807}") << QString();
        QTest::newRow("past the year 9999")
            << QByteArray("{\"id_token\":\"I\",\"expires_in\":1000000000000}") << QString();
        QTest::newRow("before the year 0")
            << QByteArray("{\"id_token\":\"I\",\"expires_in\":-100000000000}") << QString();
    }

    // Each row is one full sign-in whose only varying input is the token reply.
    void expiry()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, expiresAt);
        m_peer.enqueue(HttpPeer::Reply::json(200, body));
        auto outcome = track(m_auth->signIn(kClientID));
        QTRY_VERIFY(outcome->done);
        QVERIFY(outcome->value);
        QCOMPARE(outcome->value->expiresAt, expiresAt.isNull() ? std::nullopt : std::optional(expiresAt));
        // The bodies carry only id_token and expires_in, so the other tokens must come back
        // absent.
        QCOMPARE(outcome->value->accessToken, std::nullopt);
        QCOMPARE(outcome->value->refreshToken, std::nullopt);
    }

    // Each row is one way a sign-in fails, with where it fails, what error it raises and how many
    // token requests reached the peer.
    void failures_data()
    {
        QTest::addColumn<QString>("answer");       // null: the browser never comes back
        QTest::addColumn<QString>("trigger");      // what the test does while it waits
        QTest::addColumn<QString>("peer");         // respond (when reached), hang, refused
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");        // kind of the failure
        QTest::addColumn<QString>("message");      // tokenExchangeFailed payload
        QTest::addColumn<int>("requests");         // token requests that reached the peer

        // The answer for rows that get through the browser step: a code with the state that was
        // sent.
        const QString ok = QStringLiteral("code=c&state=%STATE%");
        // The state differs from the one sent, so the redirect is refused before any token
        // request.
        QTest::newRow("wrong state") << "code=c&state=00000000-0000-0000-0000-000000000000" << "" << "respond" << 200
                                     << QByteArray("{}") << "noAuthorizationCode" << "" << 0;
        QTest::newRow("no code") << "state=%STATE%" << "" << "respond" << 200 << QByteArray("{}")
                                 << "noAuthorizationCode" << "" << 0;
        QTest::newRow("error only") << "error=access_denied&state=%STATE%" << "" << "respond" << 200
                                    << QByteArray("{}") << "noAuthorizationCode" << "" << 0;
        // With no answer, the browser never comes back, and the test cancels or advances the clock
        // instead.
        QTest::newRow("cancel") << QString() << "cancel" << "respond" << 200 << QByteArray("{}") << "cancelled" << ""
                                << 0;
        QTest::newRow("browser time-out") << QString() << "timeout" << "respond" << 200 << QByteArray("{}")
                                          << "cancelled" << "" << 0;
        QTest::newRow("token 400") << ok << ""
                                   << "respond" << 400
                                   << QByteArray("{\"error\":\"invalid_grant\",\"error_description\":\"Bad Request\"}")
                                   << "tokenExchangeFailed"
                                   << "status 400, invalid_grant" << 1;
        // The error value is prose rather than a code, so only the status is kept in the message.
        QTest::newRow("token 401, prose for a code")
            << ok << ""
            << "respond" << 401 << QByteArray("{\"error\":\"Bad client <b>x</b>\"}") << "tokenExchangeFailed"
            << "status 401" << 1;
        // A body that is not UTF-8 still fails on the status alone.
        QTest::newRow("token 500, not UTF-8") << ok << ""
                                              << "respond" << 500 << QByteArray("\xff\xfe") << "tokenExchangeFailed"
                                              << "status 500" << 1;
        // A 2xx reply whose body is not a JSON object, or has fields of the wrong type, raises
        // DecodingError.
        QTest::newRow("non-JSON success") << ok << "" << "respond" << 200 << QByteArray("<html>")
                                          << "decoding" << "" << 1;
        QTest::newRow("JSON array success") << ok << "" << "respond" << 200 << QByteArray("[]") << "decoding" << ""
                                            << 1;
        QTest::newRow("id_token of wrong type") << ok << "" << "respond" << 200 << QByteArray("{\"id_token\":5}")
                                                << "decoding" << "" << 1;
        // A lifetime must be a whole JSON number; 1.5 and the text "3599" are both refused.
        QTest::newRow("expires_in not whole") << ok << "" << "respond" << 200
                                              << QByteArray("{\"id_token\":\"I\",\"expires_in\":1.5}") << "decoding"
                                              << "" << 1;
        QTest::newRow("expires_in as text") << ok << "" << "respond" << 200
                                            << QByteArray("{\"id_token\":\"I\",\"expires_in\":\"3599\"}")
                                            << "decoding" << "" << 1;
        // A 2xx reply without id_token fails as a refused exchange, not as a decoding error.
        QTest::newRow("no id_token") << ok << "" << "respond" << 200 << QByteArray("{\"access_token\":\"a\"}")
                                     << "tokenExchangeFailed" << "no id_token in response" << 1;
        // The closed port means nothing reaches the peer, so it records 0 requests.
        QTest::newRow("refused connection") << ok << "" << "refused" << 0 << QByteArray() << "network" << "" << 0;
        // The peer holds the request open; only advancing the virtual clock ends the wait.
        QTest::newRow("token time-out") << ok << "tokenTimeout" << "hang" << 0 << QByteArray() << "network" << ""
                                        << 1;
    }

    // Runs one failure row, then checks the error kind, that nothing is left pending, and the
    // request count.
    void failures()
    {
        QFETCH(QString, answer);
        QFETCH(QString, trigger);
        QFETCH(QString, peer);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        QFETCH(QString, message);
        QFETCH(int, requests);

        // Sets the fake browser's answer before the sign-in, since the browser is asked to open
        // inside signIn.
        m_answer = answer;
        if (peer == "refused") {
            // Takes a free local port and closes it again, so the token host points where nothing
            // listens.
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            const quint16 port = closed.serverPort();
            closed.close();
            // Replaces the GoogleAuth that init built, so only this test uses the closed port.
            m_auth = makeAuth(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
        } else if (peer == "hang") {
            m_peer.enqueue(HttpPeer::Reply::hang());

        } else if (requests > 0) {
            // A reply is queued only for rows that reach the token endpoint, so unused replies
            // never carry into the next test.
            m_peer.enqueue(HttpPeer::Reply::json(status, body));
        }
        // A refusal is logged with its status and Google's code, and nothing else of the body.
        if (status >= 300)
            QTest::ignoreMessage(QtWarningMsg, qPrintable("Google refused the token exchange: " + message));

        // Started only after the peer and the expected warning are set up, since the exchange may
        // run as soon as the redirect arrives.
        auto outcome = track(m_auth->signIn(kClientID));
        if (trigger == "cancel") {
            // Still pending because the browser never answered; the cancel below is what ends it.
            QVERIFY(!outcome->done);
            m_auth->browser().cancel();
        } else if (trigger == "timeout") {
            // Advances by exactly the browser time-out, enough for the virtual timer to fire.
            m_clock->advance(BrowserSignIn::timeout);
        } else if (trigger == "tokenTimeout") {
            // The token time-out must start only after the request is sent, so the clock is
            // advanced once the peer has it.
            QVERIFY(m_peer.waitForRequests(1));
            m_clock->advance(GoogleAuth::tokenRequestTimeout);
        }
        // Every row must end, whether by error, cancel or time-out.
        QTRY_VERIFY(outcome->done);
        QVERIFY(!outcome->value);

        if (error == "decoding") {
            QVERIFY(outcome->errorAs<DecodingError>());
        } else if (error == "network") {
            // Network errors must carry a non-empty description; a time-out must also carry
            // QNetworkReply::TimeoutError.
            const auto e = outcome->errorAs<GoogleAuthNetworkError>();
            QVERIFY(e);
            QVERIFY(!e->errorDescription().isEmpty());
            if (trigger == "tokenTimeout")
                QCOMPARE(e->code(), QNetworkReply::TimeoutError);
        } else {
            const auto e = outcome->errorAs<GoogleAuthError>();
            QVERIFY(e);
            // Maps the row's text to the kind; only these three kinds are expected here.
            const QHash<QString, GoogleAuthError::Kind> kinds{
                {"noAuthorizationCode", GoogleAuthError::Kind::noAuthorizationCode},
                {"cancelled", GoogleAuthError::Kind::cancelled},
                {"tokenExchangeFailed", GoogleAuthError::Kind::tokenExchangeFailed},
            };
            QCOMPARE(e->kind(), kinds.value(error));
            // Non-refusal rows expect an empty message.
            QCOMPARE(e->message(), message);
        }
        // Nothing is left waiting: no session, no timer; the peer saw what it should.
        QVERIFY(!m_auth->browser().isPending());
        // Every time-out timer, browser or token, must be gone once the sign-in ends.
        QCOMPARE(m_clock->pendingCount(), 0);
        QCOMPARE(m_peer.requests().size(), requests);
        // Closes the held connection so it does not stay open into the next test.
        if (peer == "hang")
            m_peer.dropConnections();
    }

    // An empty client ID fails at once, before any browser is opened.
    void notConfiguredOpensNothing()
    {
        auto outcome = track(m_auth->signIn(QString()));
        // Checked without QTRY, so the failure must be synchronous.
        QVERIFY(outcome->done);
        QCOMPARE(outcome->errorAs<GoogleAuthError>()->kind(), GoogleAuthError::Kind::notConfigured);
        QVERIFY(m_opened.isEmpty());

        // Blank is not empty here: callers trim.
        m_answer = QString();
        // Two spaces are passed through unchanged, so the browser opens and the sign-in waits
        // until the cancel below.
        auto blank = track(m_auth->signIn(QStringLiteral("  ")));
        QCOMPARE(m_opened.size(), 1);
        m_auth->browser().cancel();
        // Cancel finishes the pending sign-in at once, without the event loop.
        QVERIFY(blank->done);
    }

    // A second sign-in cancels the first at once and runs with its own state.
    void newerSignInCancelsThePendingOne()
    {
        m_answer = QString();
        auto first = track(m_auth->signIn(kClientID));
        auto second = track(m_auth->signIn(kClientID));
        // The first ends when the second starts, with no event loop needed.
        QVERIFY(first->done);
        QCOMPARE(first->errorAs<GoogleAuthError>()->kind(), GoogleAuthError::Kind::cancelled);
        QVERIFY(!second->done);
        QCOMPARE(m_opened.size(), 2);
        // Each sign-in draws a new state, so a redirect for the first could not finish the second.
        QVERIFY(item(m_opened.at(0), "state") != item(m_opened.at(1), "state"));

        // A stray redirect of another scheme is ignored; the second still waits for its own.
        QVERIFY(SingleInstance::forwardOrBecome(socketPath(), {QStringLiteral("other:/oauth2redirect?code=x")}) == nullptr);
        // Queued only now, so any token request sent for the stray redirect would have found no
        // reply.
        m_peer.enqueue(HttpPeer::Reply::json(200, "{\"id_token\":\"I2\"}"));
        const QString state = item(m_opened.at(1), "state");
        // The redirect with the second's state and code "k" completes it.
        QVERIFY(SingleInstance::forwardOrBecome(
                    socketPath(), {kScheme + QStringLiteral(":/oauth2redirect?code=k&state=") + state}) == nullptr);
        QTRY_VERIFY(second->done);
        QVERIFY(second->value);
        QCOMPARE(second->value->idToken, QStringLiteral("I2"));
        // Only one token request went out, and it carried the second's code.
        QCOMPARE(m_peer.requests().size(), 1);
        QVERIFY(m_peer.requests().first().body.startsWith("code=k&"));
    }

    // Two calls return the same address.
    void sharedIsOneInstance() { QCOMPARE(&GoogleAuth::shared(), &GoogleAuth::shared()); }
};

// A core application without a GUI is enough here; the tests need only the event loop, sockets and
// timers.
QTEST_GUILESS_MAIN(TestGoogleAuth)
#include "tst_googleauth.moc"
