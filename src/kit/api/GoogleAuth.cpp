/*
 * Runs a Google sign-in through the browser and turns its callback into tokens. signIn() checks
 * the client identifier, makes a fresh verifier, redirect scheme and random state, builds the
 * authorization URL and awaits the browser session for the redirect. authorizationCode() accepts
 * that redirect only when its state matches. exchange() then posts the code and verifier to the
 * token host under a scheduler deadline and turns time-outs, transport failures and refusals into
 * their own errors. tokensFromReply() decodes a 2xx body, requires an id_token, and turns
 * expires_in into an ISO expiry read from the injected clock.
 */
#include "api/GoogleAuth.h"

#include "api/GoogleAuthError.h"
#include "api/GoogleAuthNetworkError.h"
#include "api/NetworkReply.h"
#include "model/GoogleClientId.h"
#include "model/InfoList.h"
#include "model/JsonCoding.h"
#include "platform/Cancelled.h"

#include <QCoro/QCoroNetworkReply>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUuid>

Q_LOGGING_CATEGORY(lcGoogleAuth, "app.cobblewick.GoogleAuth")

namespace cobblewick {
namespace {

// Space-separated scopes; queryItem keeps only ":" and "/" unescaped, so the spaces go out as %20.
const QString kScope = QStringLiteral("openid email profile https://www.googleapis.com/auth/calendar.readonly");

QString base64Url(const QByteArray &bytes)
{
    // Unpadded base64url: 64 bytes are 21 groups of three plus one byte, so 84 + 2 = 86
    // characters; the 32 bytes of SHA-256 give 43.
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The host is taken by value, so the configured URL is left as it is; setPath replaces any path
// the host carried.
QUrl endpoint(QUrl host, const QString &path)
{
    host.setPath(path);
    return host;
}

// Query items as a URL query carries them: percent-encoded, keeping ":" and "/" readable.
QString queryItem(const QString &name, const QString &value)
{
    // For example, "openid email" becomes "openid%20email", while a redirect URI such as
    // "app:/oauth2redirect" keeps its ":" and "/".
    return QString::fromLatin1(QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value, ":/"));
}

// Why the token endpoint refused, for the log: the status and Google's error code, when it
// is one. The rest of the body is the server's wording and stays out of the log.
QString refusalDetail(const QVariant &status, const QByteArray &body)
{
    QString detail = status.isValid() ? QStringLiteral("status %1").arg(status.toInt()) : QStringLiteral("no status");
    // A body that is not a JSON object, or whose "error" is not a string, gives an empty code,
    // which the pattern below rejects.
    const QString code = QJsonDocument::fromJson(body).object().value(QLatin1String("error")).toString();
    // Only short lowercase codes reach the log: "invalid_grant" passes, while "Bad Request" or any
    // longer echoed text does not.
    static const QRegularExpression errorCode(QStringLiteral("^[a-z_]{1,40}$"));
    if (errorCode.match(code).hasMatch())
        detail += QStringLiteral(", ") + code;
    return detail;
}

// A member of the token reply, read under its exact wire key: absent when missing or
// null, else it must have the member's JSON type.
std::optional<QJsonValue> member(const QJsonObject &reply, const char *key, bool isOfType(const QJsonValue &),
                                 const char *typeName)
{
    const QJsonValue value = reply.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!isOfType(value))
        throw DecodingError(QStringLiteral("expected %1 at %2").arg(QLatin1String(typeName), QLatin1String(key)));
    return value;
}

std::optional<QString> stringMember(const QJsonObject &reply, const char *key)
{
    const auto value = member(reply, key, [](const QJsonValue &v) { return v.isString(); }, "string");
    return value ? std::optional(value->toString()) : std::nullopt;
}

// For example, 3599 reads as 3599 with either fallback; 3599.5 or the string "3599" read as 0 and
// then 1, so they throw DecodingError.
std::optional<qint64> integerMember(const QJsonObject &reply, const char *key)
{
    // A whole number within 64 bits reads the same whatever the fallback.
    const auto value = member(reply, key, [](const QJsonValue &v) { return v.toInteger(0) == v.toInteger(1); },
                              "64-bit integer");
    return value ? std::optional(value->toInteger()) : std::nullopt;
}

} // namespace

GoogleAuth::GoogleAuth(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_browser(m_options.scheduler, m_options.openURL, m_options.registerScheme)
{
    // Filled in here, so tokensFromReply can call now() without checking it.
    if (!m_options.now)
        m_options.now = [] { return QDateTime::currentDateTimeUtc(); };
}

GoogleAuth::~GoogleAuth() = default;

GoogleAuth &GoogleAuth::shared()
{
    // Kept for the life of the process, past the application object's end.
    static GoogleAuth *const instance = new GoogleAuth(Options{});
    return *instance;
}

QCoro::Task<GoogleTokens> GoogleAuth::signIn(QString clientID)
{
    // Checked first, so no browser opens and no verifier is made for an unconfigured client.
    if (clientID.isEmpty())
        throw GoogleAuthError::notConfigured();

    const QString verifier = codeVerifier();
    const QString scheme = redirectScheme(clientID);
    const QString redirectURI = scheme + QStringLiteral(":/oauth2redirect");
    // A fresh random state for each sign-in; authorizationCode rejects any redirect that does not
    // echo it.
    const QString state = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QUrl url = authorizationURL(clientID, redirectURI, codeChallenge(verifier), state);

    QUrl callback;
    // Only the browser's Cancelled is turned into the sign-in's own cancelled kind; other failures
    // of the session pass through unchanged.
    try {
        callback = co_await m_browser.start(url, scheme);
    } catch (const Cancelled &) {
        throw GoogleAuthError::cancelled();
    }
    const QString code = authorizationCode(callback, state);
    co_return co_await exchange(code, verifier, clientID, redirectURI);
}

QString GoogleAuth::codeVerifier()
{
    QByteArray bytes(64, Qt::Uninitialized);
    // Each byte comes from its own 64-bit draw of the system generator, of which only the low 8
    // bits are kept.
    for (char &byte : bytes)
        byte = char(QRandomGenerator::system()->generate64() & 0xff);
    return base64Url(bytes);
}

QString GoogleAuth::codeChallenge(const QString &verifier)
{
    return base64Url(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
}

QString GoogleAuth::redirectScheme(const QString &clientID)
{
    if (const std::optional<QString> scheme = GoogleClientId::redirectScheme(clientID))
        return *scheme;
    const QJsonValue bundleID = InfoList::value(QLatin1String("CFBundleIdentifier"));
    if (bundleID.isString() && !bundleID.toString().isEmpty())
        return bundleID.toString();
    return QStringLiteral("app-cobblewick");
}

QUrl GoogleAuth::authorizationURL(const QString &clientID, const QString &redirectURI, const QString &challenge,
                                  const QString &state) const
{
    const QStringList items{
        queryItem(QStringLiteral("client_id"), clientID),
        queryItem(QStringLiteral("redirect_uri"), redirectURI),
        queryItem(QStringLiteral("response_type"), QStringLiteral("code")),
        queryItem(QStringLiteral("scope"), kScope),
        queryItem(QStringLiteral("code_challenge"), challenge),
        queryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256")),
        queryItem(QStringLiteral("state"), state),
        queryItem(QStringLiteral("access_type"), QStringLiteral("offline")),
        queryItem(QStringLiteral("prompt"), QStringLiteral("consent")),
    };
    QUrl url = endpoint(m_options.authorizationHost, QStringLiteral("/o/oauth2/v2/auth"));
    // The items are already percent-encoded, so they are joined with '&' and set as one query
    // string.
    url.setQuery(items.join(QLatin1Char('&')), QUrl::StrictMode);
    return url;
}

QString GoogleAuth::authorizationCode(const QUrl &callback, const QString &expectedState)
{
    // Items as written, not as a form: "+" stays "+", an item without "=" has no value.
    std::optional<QString> code;
    std::optional<QString> state;
    bool sawCode = false;
    bool sawState = false;
    // An invalid callback, or one without a query, leaves code empty, so the throw below follows.
    if (callback.isValid() && callback.hasQuery()) {
        // Fully encoded, so a "%26" inside a value stays encoded and splitting on '&' separates
        // only real items.
        const QByteArray query = callback.query(QUrl::FullyEncoded).toLatin1();
        for (const QByteArray &item : query.split('&')) {
            const qsizetype eq = item.indexOf('=');
            const QString name = QUrl::fromPercentEncoding(eq < 0 ? item : item.left(eq));
            const std::optional<QString> value =
                eq < 0 ? std::nullopt : std::optional<QString>(QUrl::fromPercentEncoding(item.mid(eq + 1)));
            // std::exchange returns the earlier flag, so only the first item of each name counts:
            // "code=a&code=b" yields "a", and a bare "code" with no "=" yields no value.
            if (name == u"code" && !std::exchange(sawCode, true))
                code = value;
            else if (name == u"state" && !std::exchange(sawState, true))
                state = value;
        }
    }
    // A redirect that does not carry our state was not caused by this sign-in.
    if (!code || state != expectedState)
        throw GoogleAuthError::noAuthorizationCode();
    return *code;
}

QByteArray GoogleAuth::formEncoded(const QList<std::pair<QString, QString>> &fields)
{
    QByteArray body;
    for (const auto &[name, value] : fields) {
        if (!body.isEmpty())
            body += '&';
        // Unlike queryItem, ":" and "/" are escaped here too, so "app:/oauth2redirect" goes as
        // "app%3A%2Foauth2redirect".
        body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

QCoro::Task<GoogleTokens> GoogleAuth::exchange(QString code, QString verifier, QString clientID, QString redirectURI)
{
    QNetworkRequest request(endpoint(m_options.tokenHost, QStringLiteral("/token")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    // The body holds the code and the verifier: it may not be re-sent to another origin.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    const QByteArray body = formEncoded({
        {QStringLiteral("code"), code},
        {QStringLiteral("client_id"), clientID},
        {QStringLiteral("code_verifier"), verifier},
        {QStringLiteral("redirect_uri"), redirectURI},
        {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
    });

    // The reply is deleted later through deleteLater on every exit from the frame, throws
    // included.
    OwnedReply reply(m_network.post(request, body));
    QNetworkReply *const raw = reply.get();
    bool timedOut = false;
    // Queued, so the awaiting coroutine never resumes inside the scheduler's call.
    const ScheduledCall deadline = m_options.scheduler->schedule(raw, tokenRequestTimeout, [&timedOut, raw] {
        timedOut = true;
        QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection);
    });
    co_await raw;
    // A reply that has already finished is no longer aborted, and the flag can no longer be set.
    deadline.cancel();

    // Checked before the reply's error: the abort leaves OperationCanceledError, which
    // isTransportFailure would otherwise report with its own text.
    if (timedOut)
        throw GoogleAuthNetworkError(QNetworkReply::TimeoutError, QStringLiteral("The request timed out."));
    // HTTP-level errors fall through to the status check, so a 400 with a JSON error body is
    // logged through refusalDetail.
    if (isTransportFailure(raw->error()))
        throw GoogleAuthNetworkError(raw->error(), raw->errorString());
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QByteArray replyBody = raw->readAll();
    // For example, status 400 with {"error":"invalid_grant"} gives the detail "status 400,
    // invalid_grant"; a reply without a status gives "no status".
    if (!status.isValid() || status.toInt() < 200 || status.toInt() > 299) {
        const QString detail = refusalDetail(status, replyBody);
        qCWarning(lcGoogleAuth).noquote() << "Google refused the token exchange:" << detail;
        throw GoogleAuthError::tokenExchangeFailed(detail);
    }
    co_return tokensFromReply(replyBody);
}

GoogleTokens GoogleAuth::tokensFromReply(const QByteArray &body) const
{
    const QJsonValue document = parseJson(body);
    if (!document.isObject())
        throw DecodingError(QStringLiteral("the token reply is not a JSON object"));
    const QJsonObject reply = document.toObject();
    // All four are read before id_token is checked, so a wrongly typed member throws DecodingError
    // even when id_token is missing or present.
    const std::optional<QString> idToken = stringMember(reply, "id_token");
    const std::optional<QString> accessToken = stringMember(reply, "access_token");
    const std::optional<QString> refreshToken = stringMember(reply, "refresh_token");
    const std::optional<qint64> expiresIn = integerMember(reply, "expires_in");
    // A missing or null id_token is a refused exchange, not a decoding failure.
    if (!idToken) {
        qCWarning(lcGoogleAuth) << "Google's token reply holds no id_token";
        throw GoogleAuthError::tokenExchangeFailed(QStringLiteral("no id_token in response"));
    }

    std::optional<QString> expiresAt;
    if (expiresIn) {
        // Read after decoding; a moment outside the years 0 to 9999 has no ISO text (nor
        // does an overflowed one), so such a lifetime gives no expiry rather than "".
        const QString expiry = m_options.now().toUTC().addSecs(*expiresIn).toString(Qt::ISODate);
        if (!expiry.isEmpty())
            expiresAt = expiry;
    }
    // Members that were absent or null stay empty optionals.
    return GoogleTokens{*idToken, accessToken, refreshToken, expiresAt};
}

} // namespace cobblewick
