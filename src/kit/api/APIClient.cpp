/*
 * A typed client for the backend's REST API, built on QNetworkAccessManager and QCoro coroutines.
 * Each endpoint builds a Path and an optional body; send() encodes the body as JSON and calls
 * transfer(). transfer() sends the request, waits under a progress-based time-out and
 * cancellation, and turns each failure into Cancelled or an APIError. decodeReply then reads the
 * JSON into an envelope, and the endpoint returns one field of it. The bearer token is the state
 * shared between calls: the sign-in endpoints store it, and every transfer reads it under a mutex.
 */
#include "api/APIClient.h"

#include "api/APIError.h"
#include "api/NetworkReply.h"
#include "model/JsonCoding.h"
#include "model/RequestBodies.h"
#include "platform/Cancelled.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>

#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <functional>
#include <stop_token>
#include <type_traits>

namespace cobblewick {

// A request path: fixed pieces, identifiers as one percent-encoded segment each, and
// query values encoded as query components. Invalid when an identifier cannot name a
// segment at all (empty, "." or ".."), so that nothing is sent for it.
class APIClient::Path {
public:
    // The fixed piece is appended as given; only identifiers and query values are encoded here.
    explicit Path(QStringView fixed) : m_text(fixed.toString()) {}

    Path &id(const QString &identifier)
    {
        // The path is only marked, not cut short: chaining goes on as usual, and transfer()
        // refuses to send it.
        if (identifier.isEmpty() || identifier == u"." || identifier == u"..")
            m_valid = false;
        // The whole identifier is encoded, slash included, so "a/b" becomes the single segment
        // "a%2Fb" and cannot reach into another path.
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
        // The first parameter opens with "?" and each later one with "&"; names go in unencoded,
        // so they must already be valid query text.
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

// A header value holds no control character but tab. The token comes from the backend, and
// Qt writes header values as they are: a line break would add headers of the token's own.
bool isHeaderValue(QStringView text)
{
    // Rejects C0 controls other than tab, and DEL; every character from space upward, non-ASCII
    // included, passes.
    return std::none_of(text.begin(), text.end(),
                        [](QChar c) { return (c.unicode() < 0x20 && c != u'\t') || c.unicode() == 0x7f; });
}

// Failures that end a transfer before the request could reach the server.
bool neverLeft(QNetworkReply::NetworkError error)
{
    // These errors are reported as APIError::notSent rather than as network errors.
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return true;
    default:
        return false;
    }
}

// A request body that reads once and cannot be rewound, so the HTTP layer cannot send it
// a second time.
class OneShotBody final : public QIODevice {
public:
    explicit OneShotBody(QByteArray bytes)
        : m_bytes(std::move(bytes))
    {
        open(QIODevice::ReadOnly);
    }

    bool isSequential() const override { return true; }
    // Counts the unread part of the bytes plus whatever QIODevice itself still buffers.
    qint64 bytesAvailable() const override { return m_bytes.size() - m_read + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // Reads at most what is left; once every byte has been read, it returns 0, the end of the
        // body.
        const qint64 count = std::min(maxSize, qint64(m_bytes.size()) - m_read);
        std::copy_n(m_bytes.constData() + m_read, count, data);
        m_read += count;
        return count;
    }
    // Writing is refused with -1, since the device only serves reads.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    const QByteArray m_bytes;
    qint64 m_read = 0;
};

} // namespace

// Each client creates its own access manager and owns it through unique_ptr; the scheduler is
// shared.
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
    // A mutex guards the token so it can be read and replaced from different threads; a copy is
    // returned, so the lock is held only for the copy.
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
    // A body that is not a JSON object gives an empty object here. Only a body like
    // {"error":{"message":"Not found"}}, with a string message, yields that message.
    const QJsonValue message = doc.object().value(u"error").toObject().value(u"message");
    if (doc.isObject() && message.isString())
        return message.toString();
    // Failing that, the raw body is the message when it is valid UTF-8, and an empty body gives an
    // empty message; bytes that are not UTF-8 give "unknown error".
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(body);
    if (utf8.hasError())
        return QStringLiteral("unknown error");
    return text;
}

QCoro::Task<QByteArray> APIClient::transfer(Path path, QByteArray method, std::optional<QByteArray> body,
                                            CancellationToken cancel)
{
    // The base URL's fully encoded text and the path are joined as strings and parsed in strict
    // mode, so stray characters make the URL invalid instead of being fixed up.
    const QUrl url(m_baseURL.toString(QUrl::FullyEncoded) + path.text(), QUrl::StrictMode);
    if (!path.isValid() || !url.isValid() || url.isRelative())
        throw APIError::notSent(QStringLiteral("Bad URL for ") + path.text());
    // Only HTTP can answer; other schemes would read local files or the like.
    if (url.scheme() != u"http" && url.scheme() != u"https")
        throw APIError::notSent(QStringLiteral("No HTTP response"));
    // A token that is already cancelled fails the call before any request is made.
    if (cancel.isCancelled())
        throw Cancelled();

    QNetworkRequest request(url);
    // The bearer token must never follow a redirect to another origin.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    if (const std::optional<QString> bearer = token()) {
        if (!isHeaderValue(*bearer))
            throw APIError::notSent(QStringLiteral("The bearer token cannot be sent in a header"));
        // The token is checked at every send, not only at sign-in, because setToken accepts any
        // string.
        request.setRawHeader("Authorization", "Bearer " + bearer->toUtf8());
    }
    // Content-Type is set only when there is a body; a bodiless POST or DELETE goes out with
    // Content-Length 0 and no type.
    if (body)
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));

    OwnedReply reply;
    if (method != "GET") {
        // Qt's HTTP layer sends a request again by itself when its connection closes before
        // the reply, whatever its method; a write may have been taken already, so its body
        // (empty when it has none) can be read only once and such a close fails the call
        // instead. A redirect that keeps the method (307, 308) fails the same way.
        const QByteArray bytes = body.value_or(QByteArray());
        request.setHeader(QNetworkRequest::ContentLengthHeader, bytes.size());
        request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        auto *device = new OneShotBody(bytes);
        reply.reset(m_session->sendCustomRequest(request, method, device));
        // The device gets the reply as its parent only once the reply exists, so it lives while Qt
        // reads from it and is deleted with the reply.
        device->setParent(reply.get());
    } else {
        // GET keeps Qt's own buffered handling; an empty byte array means no body.
        reply.reset(m_session->sendCustomRequest(request, method, body.value_or(QByteArray())));
    }
    QNetworkReply *const raw = reply.get();
    // Aborts are queued so that the awaiting coroutine never resumes inside cancel().
    const auto abort = [raw] { QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection); };

    // The time-out counts from the last sign of progress. One deadline at a time: when it
    // falls due after progress, it is set again for the rest of the interval.
    bool timedOut = false;
    Scheduler::Duration lastProgress = m_scheduler->now();
    ScheduledCall deadline;
    // Captures this coroutine's locals by reference and reschedules itself, so it must not run
    // after the await; hence deadline.cancel() afterwards. Example: with a 30 s time-out and
    // progress at 20 s, the check at 30 s finds 10 s idle and waits 20 s more; with no further
    // progress, the call times out at 50 s.
    std::function<void()> checkDeadline = [&] {
        const Scheduler::Duration idle = m_scheduler->now() - lastProgress;
        if (idle < m_timeout) {
            deadline = m_scheduler->schedule(raw, m_timeout - idle, checkDeadline);
            return;
        }
        timedOut = true;
        abort();
    };
    deadline = m_scheduler->schedule(raw, m_timeout, checkDeadline);
    const auto progressed = [&] { lastProgress = m_scheduler->now(); };
    // Any byte moved in either direction counts as progress and restarts the idle count.
    const auto onDownload = QObject::connect(raw, &QNetworkReply::downloadProgress, raw, progressed);
    const auto onUpload = QObject::connect(raw, &QNetworkReply::uploadProgress, raw, progressed);

    {
        // The callback lives only inside this block, so a cancel after the reply has finished does
        // nothing. A token that is already stopped when the callback is made runs abort at once,
        // and the abort is still queued.
        std::stop_callback onCancel(cancel.stopToken(), abort);
        // m_inFlight counts the requests whose replies are being awaited.
        ++m_inFlight;
        co_await raw;
        --m_inFlight;
    }
    deadline.cancel();
    // The progress lambdas also capture locals by reference, so they are disconnected before those
    // locals go away.
    QObject::disconnect(onDownload);
    QObject::disconnect(onUpload);

    const QNetworkReply::NetworkError error = raw->error();
    // Cancellation wins over every other outcome; an OperationCanceledError without the time-out
    // flag comes from an abort that is not the deadline's, so it too reads as Cancelled.
    if (cancel.isCancelled() || (error == QNetworkReply::OperationCanceledError && !timedOut))
        throw Cancelled();
    if (timedOut)
        throw APIError::timedOut(QStringLiteral("The request timed out."));
    // Qt tells a close before the reply's end in words that turn on when its thread noticed the
    // close (before the reply's head, or after it): one failure.
    if (error == QNetworkReply::ContentReSendError || error == QNetworkReply::RemoteHostClosedError)
        throw APIError::network(QStringLiteral("The connection closed before the whole reply came."));
    // These checks run before the status code is read, so a transport error never reaches the HTTP
    // branch.
    if (neverLeft(error))
        throw APIError::notSent(raw->errorString());
    if (isTransportFailure(error))
        throw APIError::network(raw->errorString());
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A missing status attribute means no HTTP reply head arrived; Qt's error string is used when
    // Qt reported one.
    if (!status.isValid()) {
        if (error != QNetworkReply::NoError)
            throw APIError::network(raw->errorString());
        throw APIError::network(QStringLiteral("No HTTP response"));
    }
    const qint64 code = status.toLongLong();
    // The body is read for success and failure alike, since a non-2xx reply carries its error
    // message in it.
    QByteArray replyBody = raw->readAll();
    if (code < 200 || code > 299)
        throw APIError::http(code, errorMessage(replyBody));
    co_return replyBody;
}

namespace {

template<class T>
T decodeReply(const QByteArray &body)
{
    try {
        // An EmptyResponse endpoint accepts an empty body, but a non-empty one must still parse as
        // JSON or the call fails.
        if constexpr (std::is_same_v<T, EmptyResponse>) {
            // Nothing to read, but what is there must be JSON.
            if (!body.isEmpty())
                parseJson(body);
            return EmptyResponse{};
        } else {
            return decodeJson<T>(body);
        }
    } catch (const DecodingError &e) {
        // A malformed reply therefore surfaces as an APIError, like the transport failures.
        throw APIError::decoding(QString::fromUtf8(e.what()));
    }
}

} // namespace

template<class T>
QCoro::Task<T> APIClient::send(Path path, QByteArray method, CancellationToken cancel)
{
    // No body is sent, and decoding follows the reply type T.
    const QByteArray reply = co_await transfer(std::move(path), std::move(method), std::nullopt, cancel);
    co_return decodeReply<T>(reply);
}

template<class T, class B>
QCoro::Task<T> APIClient::send(Path path, QByteArray method, B body, CancellationToken cancel)
{
    // An unwritable body fails with the coder's own error before anything is sent.
    QByteArray bytes = encodeJson(body);
    const QByteArray reply = co_await transfer(std::move(path), std::move(method), std::move(bytes), cancel);
    co_return decodeReply<T>(reply);
}

template<class B>
QCoro::Task<AuthResponse> APIClient::signIn(Path path, B body, CancellationToken cancel)
{
    // Sign-in goes through the ordinary POST path, so its time-outs and transport errors are those
    // of any other call.
    AuthResponse response = co_await send<AuthResponse>(std::move(path), "POST", std::move(body), cancel);
    // A token no request could carry is no sign-in; the earlier token stays.
    if (!isHeaderValue(response.token))
        throw APIError::decoding(QStringLiteral("the token holds characters a request header cannot carry"));
    // Stored only after the check, so every later request carries this token.
    setToken(response.token);
    co_return response;
}

QCoro::Task<AuthResponse> APIClient::signup(QString email, QString password, std::optional<QString> fullName,
                                            CancellationToken cancel)
{
    // Bodies are named locals: GCC 12 destroys a braced temporary inside co_await twice.
    SignupBody body{email, password, fullName};
    co_return co_await signIn(Path(u"/auth/signup"), std::move(body), cancel);
}

QCoro::Task<AuthResponse> APIClient::login(QString email, QString password, CancellationToken cancel)
{
    LoginBody body{email, password};
    co_return co_await signIn(Path(u"/auth/login"), std::move(body), cancel);
}

QCoro::Task<AuthResponse> APIClient::oauthGoogle(QString idToken, CancellationToken cancel)
{
    IdTokenBody body{idToken};
    co_return co_await signIn(Path(u"/auth/oauth/google"), std::move(body), cancel);
}

QCoro::Task<AuthResponse> APIClient::oauthApple(QString idToken, CancellationToken cancel)
{
    IdTokenBody body{idToken};
    co_return co_await signIn(Path(u"/auth/oauth/apple"), std::move(body), cancel);
}

QCoro::Task<User> APIClient::me(CancellationToken cancel)
{
    // The reply's top-level object is decoded into an envelope, and only its field is returned;
    // the other endpoints follow the same pattern.
    co_return (co_await send<UserEnvelope>(Path(u"/me"), "GET", cancel)).user;
}

QCoro::Task<QList<Client>> APIClient::listClients(CancellationToken cancel)
{
    co_return (co_await send<ClientsEnvelope>(Path(u"/clients"), "GET", cancel)).clients;
}

QCoro::Task<Client> APIClient::createClient(QString name, std::optional<QString> email,
                                            std::optional<QString> notesPrivate, CancellationToken cancel)
{
    const CreateClientBody body{name, email, notesPrivate};
    co_return (co_await send<ClientEnvelope>(Path(u"/clients"), "POST", body, cancel)).client;
}

QCoro::Task<Client> APIClient::updateClient(QString clientId, QString name, std::optional<QString> email,
                                            std::optional<QString> notesPrivate, CancellationToken cancel)
{
    const UpdateClientBody body{name, email, notesPrivate};
    // The client id becomes one encoded segment; an empty id makes the path invalid, and the call
    // fails with notSent before any request.
    co_return (co_await send<ClientEnvelope>(Path(u"/clients/").id(clientId), "PATCH", body, cancel)).client;
}

QCoro::Task<void> APIClient::deleteClient(QString clientId, CancellationToken cancel)
{
    // DELETE sends no body; its reply is only checked to be empty or JSON.
    co_await send<EmptyResponse>(Path(u"/clients/").id(clientId), "DELETE", cancel);
}

QCoro::Task<ClientSummary> APIClient::clientSummary(QString clientId, CancellationToken cancel)
{
    const Path path = Path(u"/clients/").id(clientId).fixed(u"/summary");
    co_return (co_await send<ClientSummaryEnvelope>(path, "GET", cancel)).summary;
}

QCoro::Task<QList<Commitment>> APIClient::clientCommitments(QString clientId, CancellationToken cancel)
{
    const Path path = Path(u"/clients/").id(clientId).fixed(u"/commitments");
    co_return (co_await send<CommitmentsEnvelope>(path, "GET", cancel)).commitments;
}

QCoro::Task<QList<Meeting>> APIClient::clientMeetings(QString clientId, CancellationToken cancel)
{
    const Path path = Path(u"/clients/").id(clientId).fixed(u"/meetings");
    co_return (co_await send<MeetingsEnvelope>(path, "GET", cancel)).meetings;
}

QCoro::Task<QList<Meeting>> APIClient::listMeetings(CancellationToken cancel)
{
    co_return (co_await send<MeetingsEnvelope>(Path(u"/meetings"), "GET", cancel)).meetings;
}

QCoro::Task<Note> APIClient::note(QString meetingId, CancellationToken cancel)
{
    const Path path = Path(u"/meetings/").id(meetingId).fixed(u"/note");
    co_return (co_await send<NoteEnvelope>(path, "GET", cancel)).note;
}

QCoro::Task<QList<Segment>> APIClient::transcript(QString meetingId, CancellationToken cancel)
{
    const Path path = Path(u"/meetings/").id(meetingId).fixed(u"/transcript");
    co_return (co_await send<TranscriptEnvelope>(path, "GET", cancel)).segments;
}

QCoro::Task<std::optional<CoachFeedback>> APIClient::feedback(QString meetingId, CancellationToken cancel)
{
    const Path path = Path(u"/meetings/").id(meetingId).fixed(u"/feedback");
    co_return (co_await send<FeedbackEnvelope>(path, "GET", cancel)).feedback;
}

QCoro::Task<QList<Artifact>> APIClient::artifacts(QString meetingId, CancellationToken cancel)
{
    const Path path = Path(u"/meetings/").id(meetingId).fixed(u"/artifacts");
    co_return (co_await send<ArtifactsEnvelope>(path, "GET", cancel)).artifacts;
}

QCoro::Task<Meeting> APIClient::updateMeeting(QString meetingId, std::optional<std::optional<QString>> clientId,
                                              std::optional<QString> title, std::optional<QString> templateId,
                                              CancellationToken cancel)
{
    const UpdateMeetingBody body{clientId, title, templateId};
    co_return (co_await send<MeetingEnvelope>(Path(u"/meetings/").id(meetingId), "PATCH", body, cancel)).meeting;
}

QCoro::Task<void> APIClient::deleteMeeting(QString meetingId, CancellationToken cancel)
{
    co_await send<EmptyResponse>(Path(u"/meetings/").id(meetingId), "DELETE", cancel);
}

QCoro::Task<Meeting> APIClient::startRecording(QString meetingId, CancellationToken cancel)
{
    const Path path = Path(u"/meetings/").id(meetingId).fixed(u"/start-recording");
    // A POST with no body goes through the one-shot device with Content-Length 0 and no
    // Content-Type.
    co_return (co_await send<MeetingEnvelope>(path, "POST", cancel)).meeting;
}

QCoro::Task<Note> APIClient::updateNotes(QString noteId, QString raw, CancellationToken cancel)
{
    const UpdateNotesBody body{raw};
    co_return (co_await send<NoteEnvelope>(Path(u"/notes/").id(noteId), "PATCH", body, cancel)).note;
}

QCoro::Task<Note> APIClient::reEnhance(QString noteId, std::optional<QString> templateId, bool force,
                                       CancellationToken cancel)
{
    // A false force is passed as nullopt, so the field holds a value only when it is true.
    const ReEnhanceBody body{templateId, force ? std::optional<bool>(true) : std::nullopt};
    const Path path = Path(u"/notes/").id(noteId).fixed(u"/re-enhance");
    co_return (co_await send<NoteEnvelope>(path, "POST", body, cancel)).note;
}

QCoro::Task<QList<Commitment>> APIClient::commitments(std::optional<QString> status, std::optional<QString> meetingId,
                                                      CancellationToken cancel)
{
    Path path(u"/commitments");
    // Each filter is added as a query parameter only when given; with neither, the plain
    // collection path is requested.
    if (status)
        path.query(u"status", *status);
    if (meetingId)
        path.query(u"meeting_id", *meetingId);
    co_return (co_await send<CommitmentsEnvelope>(path, "GET", cancel)).commitments;
}

QCoro::Task<UploadSession> APIClient::createUploadSession(std::optional<QString> clientId, std::optional<QString> title,
                                                          std::optional<QString> templateId, CancellationToken cancel)
{
    const CreateUploadSessionBody body{clientId, title, templateId};
    co_return co_await send<UploadSession>(Path(u"/audio/upload-session"), "POST", body, cancel);
}

QCoro::Task<void> APIClient::addChunk(QString sessionId, QString channel, qint64 sequence, CancellationToken cancel)
{
    const AddChunkBody body{channel, sequence};
    const Path path = Path(u"/audio/upload-session/").id(sessionId).fixed(u"/chunks");
    co_await send<EmptyResponse>(path, "POST", body, cancel);
}

QCoro::Task<void> APIClient::completeUpload(QString sessionId, QList<TranscriptSegmentDTO> transcript,
                                            CancellationToken cancel)
{
    const CompleteUploadBody body{transcript};
    const Path path = Path(u"/audio/upload-session/").id(sessionId).fixed(u"/complete");
    co_await send<EmptyResponse>(path, "POST", body, cancel);
}

QCoro::Task<DeepgramToken> APIClient::deepgramTemporaryToken(CancellationToken cancel)
{
    // An EmptyBody is encoded and sent, so unlike a bodiless POST this request carries JSON and a
    // Content-Type.
    const EmptyBody body;
    co_return co_await send<DeepgramToken>(Path(u"/transcription/deepgram-token"), "POST", body, cancel);
}

QCoro::Task<ChatResponse> APIClient::chat(QString scope, std::optional<QString> scopeId, QString question,
                                          std::optional<QString> sessionId, std::optional<QString> context,
                                          CancellationToken cancel)
{
    const ChatBody body{scope, scopeId, question, sessionId, context};
    co_return co_await send<ChatResponse>(Path(u"/ai/chat"), "POST", body, cancel);
}

QCoro::Task<std::optional<ChatSession>> APIClient::latestChat(QString scope, std::optional<QString> scopeId,
                                                              CancellationToken cancel)
{
    Path path(u"/ai/chat/latest");
    path.query(u"scope", scope);
    // scope is always sent, even when empty; scope_id is left out when it is absent or empty.
    if (scopeId && !scopeId->isEmpty())
        path.query(u"scope_id", *scopeId);
    co_return (co_await send<ChatSessionEnvelope>(path, "GET", cancel)).session;
}

QCoro::Task<Artifact> APIClient::generateFollowUp(QString meetingId, CancellationToken cancel)
{
    const GenerateFollowUpBody body{meetingId};
    co_return (co_await send<ArtifactEnvelope>(Path(u"/ai/generate-follow-up"), "POST", body, cancel)).artifact;
}

QCoro::Task<QList<Template>> APIClient::templates(CancellationToken cancel)
{
    co_return (co_await send<TemplatesEnvelope>(Path(u"/templates"), "GET", cancel)).templates;
}

QCoro::Task<void> APIClient::connectGoogleCalendar(std::optional<QString> accessToken,
                                                   std::optional<QString> refreshToken,
                                                   std::optional<QString> expiresAt, QList<QString> scopes,
                                                   CancellationToken cancel)
{
    const ConnectGoogleCalendarBody body{accessToken, refreshToken, expiresAt, scopes};
    co_await send<EmptyResponse>(Path(u"/calendar/connect/google"), "POST", body, cancel);
}

QCoro::Task<QList<CalendarConnection>> APIClient::calendarConnections(CancellationToken cancel)
{
    co_return (co_await send<ConnectionsEnvelope>(Path(u"/calendar/connections"), "GET", cancel)).connections;
}

QCoro::Task<QList<CalendarEvent>> APIClient::calendarEvents(CancellationToken cancel)
{
    co_return (co_await send<EventsEnvelope>(Path(u"/calendar/events"), "GET", cancel)).events;
}

QCoro::Task<void> APIClient::linkEventClient(QString eventId, std::optional<QString> clientId,
                                             CancellationToken cancel)
{
    const LinkEventClientBody body{clientId};
    const Path path = Path(u"/calendar/events/").id(eventId).fixed(u"/link-client");
    // PATCH, like every method other than GET, goes through the one-shot body, so Qt never sends
    // it a second time.
    co_await send<EmptyResponse>(path, "PATCH", body, cancel);
}

QCoro::Task<Meeting> APIClient::createMeetingFromEvent(QString eventId, CancellationToken cancel)
{
    const Path path = Path(u"/calendar/events/").id(eventId).fixed(u"/create-meeting");
    // An encoded EmptyBody, as for the token request, so this POST carries JSON and a
    // Content-Type.
    const EmptyBody body;
    co_return (co_await send<CreateMeetingEnvelope>(path, "POST", body, cancel)).meeting;
}

} // namespace cobblewick
