#include "api/APIClient.h"

#include "api/APIError.h"
#include "platform/Cancelled.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>

#include <qcoro/qcoronetworkreply.h>

#include <stop_token>
#include <type_traits>

namespace cobblewick {

// A request path: fixed pieces, identifiers as one percent-encoded segment each, and
// query values encoded as query components. Invalid when an identifier cannot name a
// segment at all (empty, "." or ".."), so that nothing is sent for it.
class APIClient::Path {
public:
    explicit Path(QStringView fixed) : m_text(fixed.toString()) {}

    Path &id(const QString &identifier)
    {
        if (identifier.isEmpty() || identifier == u"." || identifier == u"..")
            m_valid = false;
        m_text += QString::fromLatin1(QUrl::toPercentEncoding(identifier));
        return *this;
    }
    Path &fixed(QStringView piece)
    {
        m_text += piece;
        return *this;
    }
    Path &query(QStringView name, const QString &value)
    {
        m_text += m_hasQuery ? u'&' : u'?';
        m_hasQuery = true;
        m_text += name;
        m_text += u'=';
        m_text += QString::fromLatin1(QUrl::toPercentEncoding(value));
        return *this;
    }

    const QString &text() const { return m_text; }
    bool isValid() const { return m_valid; }

private:
    QString m_text;
    bool m_valid = true;
    bool m_hasQuery = false;
};

namespace {

struct ReplyDeleter {
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

// Network-level failures end the transfer before any HTTP status could count.
bool isTransportFailure(QNetworkReply::NetworkError error)
{
    return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

} // namespace

APIClient::APIClient(QUrl baseURL, std::shared_ptr<Scheduler> scheduler, Scheduler::Duration timeout)
    : m_baseURL(std::move(baseURL)),
      m_scheduler(std::move(scheduler)),
      m_timeout(timeout),
      m_session(std::make_unique<QNetworkAccessManager>())
{
}

APIClient::~APIClient() = default;

std::optional<QString> APIClient::token() const
{
    QMutexLocker lock(&m_tokenMutex);
    return m_token;
}

void APIClient::setToken(std::optional<QString> token)
{
    QMutexLocker lock(&m_tokenMutex);
    m_token = std::move(token);
}

bool APIClient::isAuthenticated() const
{
    QMutexLocker lock(&m_tokenMutex);
    return m_token.has_value();
}

QString APIClient::errorMessage(const QByteArray &body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    const QJsonValue message = doc.object().value(u"error").toObject().value(u"message");
    if (doc.isObject() && message.isString())
        return message.toString();
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(body);
    if (utf8.hasError())
        return QStringLiteral("unknown error");
    return text;
}

QCoro::Task<QByteArray> APIClient::transfer(Path path, QByteArray method, std::optional<QByteArray> body,
                                            CancellationToken cancel)
{
    const QUrl url(m_baseURL.toString(QUrl::FullyEncoded) + path.text(), QUrl::StrictMode);
    if (!path.isValid() || !url.isValid() || url.isRelative())
        throw APIError::network(QStringLiteral("Bad URL for ") + path.text());
    // Only HTTP can answer; other schemes would read local files or the like.
    if (url.scheme() != u"http" && url.scheme() != u"https")
        throw APIError::network(QStringLiteral("No HTTP response"));
    if (cancel.isCancelled())
        throw Cancelled();

    QNetworkRequest request(url);
    // The bearer token must never follow a redirect to another origin.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    if (const std::optional<QString> bearer = token())
        request.setRawHeader("Authorization", "Bearer " + bearer->toUtf8());
    if (body)
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));

    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(
        m_session->sendCustomRequest(request, method, body.value_or(QByteArray())));
    QNetworkReply *const raw = reply.get();
    // Aborts are queued so that the awaiting coroutine never resumes inside cancel().
    const auto abort = [raw] { QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection); };

    bool timedOut = false;
    ScheduledCall deadline;
    const auto arm = [&] {
        deadline.cancel();
        deadline = m_scheduler->schedule(raw, m_timeout, [&timedOut, abort] {
            timedOut = true;
            abort();
        });
    };
    arm();
    const auto onDownload = QObject::connect(raw, &QNetworkReply::downloadProgress, raw, arm);
    const auto onUpload = QObject::connect(raw, &QNetworkReply::uploadProgress, raw, arm);

    {
        std::stop_callback onCancel(cancel.stopToken(), abort);
        co_await raw;
    }
    deadline.cancel();
    QObject::disconnect(onDownload);
    QObject::disconnect(onUpload);

    const QNetworkReply::NetworkError error = raw->error();
    if (cancel.isCancelled() || (error == QNetworkReply::OperationCanceledError && !timedOut))
        throw Cancelled();
    if (timedOut)
        throw APIError::network(QStringLiteral("The request timed out."));
    if (isTransportFailure(error))
        throw APIError::network(raw->errorString());
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        if (error != QNetworkReply::NoError)
            throw APIError::network(raw->errorString());
        throw APIError::network(QStringLiteral("No HTTP response"));
    }
    const qint64 code = status.toLongLong();
    QByteArray replyBody = raw->readAll();
    if (code < 200 || code > 299)
        throw APIError::http(code, errorMessage(replyBody));
    co_return replyBody;
}

template<class T>
QCoro::Task<T> APIClient::send(Path path, QByteArray method, CancellationToken cancel)
{
    const QByteArray body = co_await transfer(std::move(path), std::move(method), std::nullopt, cancel);
    if constexpr (std::is_same_v<T, EmptyResponse>) {
        if (!body.isEmpty()) {
            if (const std::optional<QString> problem = EmptyResponse::jsonError(body))
                throw APIError::decoding(*problem);
        }
        co_return EmptyResponse{};
    }
}

QCoro::Task<void> APIClient::deleteClient(QString clientId, CancellationToken cancel)
{
    co_await send<EmptyResponse>(Path(u"/clients/").id(clientId), "DELETE", cancel);
}

QCoro::Task<void> APIClient::deleteMeeting(QString meetingId, CancellationToken cancel)
{
    co_await send<EmptyResponse>(Path(u"/meetings/").id(meetingId), "DELETE", cancel);
}

} // namespace cobblewick
