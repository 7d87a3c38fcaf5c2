#pragma once

#include "api/GoogleTokens.h"
#include "platform/BrowserSignIn.h"
#include "platform/Scheduler.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace cobblewick {

// Google sign-in for an installed application: OAuth 2.0 authorization code with PKCE
// (S256) through the user's browser, then the code exchanged for tokens. Lives on the main
// thread and must outlive its sign-ins. signIn() fails with GoogleAuthError, with the
// browser session's BrowserSignInError, with GoogleAuthNetworkError when the token request
// fails on the network, or with DecodingError when a 2xx token reply does not decode.
class GoogleAuth : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds tokenRequestTimeout{60};

    struct Options {
        // Google's published hosts; tests put local peers here.
        QUrl authorizationHost{QStringLiteral("https://accounts.google.com")};
        QUrl tokenHost{QStringLiteral("https://oauth2.googleapis.com")};
        std::shared_ptr<Scheduler> scheduler = Scheduler::system();
        // Empty: the desktop's default browser, and this executable as scheme handler.
        BrowserSignIn::UrlOpener openURL;
        BrowserSignIn::SchemeRegistrar registerScheme;
        // The current time for the token expiry; empty: the system clock.
        std::function<QDateTime()> now;
    };

    explicit GoogleAuth(Options options, QObject *parent = nullptr);
    ~GoogleAuth() override;

    // The one instance of the application, made on first use (main thread).
    static GoogleAuth &shared();

    // Signs in with the OAuth client identifier, which is used as given (callers trim).
    // A sign-in started while another waits for its browser ends that one as cancelled.
    QCoro::Task<GoogleTokens> signIn(QString clientID);

    // Where the redirects handed over by a later start of the program go.
    BrowserSignIn &browser() { return m_browser; }

    // PKCE (RFC 7636): 86 characters of unpadded base64url from 64 secure random bytes.
    static QString codeVerifier();
    // The S256 challenge: unpadded base64url of the verifier's SHA-256, 43 characters.
    static QString codeChallenge(const QString &verifier);
    // Google's reversed client-identifier scheme, else the application's identifier from
    // the information list, else "app-cobblewick".
    static QString redirectScheme(const QString &clientID);
    // The authorization endpoint with its nine query items, in Google's documented order.
    QUrl authorizationURL(const QString &clientID, const QString &redirectURI, const QString &challenge,
                          const QString &state) const;
    // The "code" of a callback when its "state" is the one sent; throws noAuthorizationCode.
    static QString authorizationCode(const QUrl &callback, const QString &expectedState);
    // application/x-www-form-urlencoded: every name and value percent-encoded.
    static QByteArray formEncoded(const QList<std::pair<QString, QString>> &fields);

private:
    QCoro::Task<GoogleTokens> exchange(QString code, QString verifier, QString clientID, QString redirectURI);
    GoogleTokens tokensFromReply(const QByteArray &body) const;

    Options m_options;
    BrowserSignIn m_browser;
    QNetworkAccessManager m_network;
};

} // namespace cobblewick
