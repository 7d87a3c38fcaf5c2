#pragma once

#include "api/CancellationToken.h"
#include "api/EmptyResponse.h"
#include "model/AuthResponse.h"
#include "model/ChatResponse.h"
#include "model/DeepgramToken.h"
#include "model/ResponseEnvelopes.h"
#include "model/TranscriptSegmentDTO.h"
#include "model/UploadSession.h"
#include "model/User.h"
#include "platform/Scheduler.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace cobblewick {

// The client of the application's own backend: JSON over HTTP with a bearer token.
// Calls fail with APIError, or with Cancelled when their token is cancelled, or with the
// JSON coder's EncodingError when a request body cannot be written (nothing is sent then).
// Any number of calls may be in flight. The client lives on the thread that creates it,
// calls are made from that thread, and it must outlive them; the token may be set from
// any thread.
class APIClient {
public:
    static constexpr std::chrono::seconds defaultTimeout{60};

    // timeout: how long a transfer may go without progress before it fails.
    explicit APIClient(QUrl baseURL,
                       std::shared_ptr<Scheduler> scheduler = Scheduler::system(),
                       Scheduler::Duration timeout = defaultTimeout);
    ~APIClient();
    APIClient(const APIClient &) = delete;
    APIClient &operator=(const APIClient &) = delete;

    std::optional<QString> token() const;
    // Replaces the token; nullopt clears it. Requests already sent keep the one they read.
    void setToken(std::optional<QString> token);
    // True while a token is held, even an empty one.
    bool isAuthenticated() const;
    // The clock of the client's timeouts, for the timing of work around its calls.
    const std::shared_ptr<Scheduler> &scheduler() const { return m_scheduler; }

    // Sign-in and account. A successful sign-in keeps the reply's token.
    QCoro::Task<AuthResponse> signup(QString email, QString password, std::optional<QString> fullName,
                                     CancellationToken cancel = {});
    QCoro::Task<AuthResponse> login(QString email, QString password, CancellationToken cancel = {});
    QCoro::Task<AuthResponse> oauthGoogle(QString idToken, CancellationToken cancel = {});
    QCoro::Task<AuthResponse> oauthApple(QString idToken, CancellationToken cancel = {});
    QCoro::Task<User> me(CancellationToken cancel = {});

    // Clients
    QCoro::Task<QList<Client>> listClients(CancellationToken cancel = {});
    QCoro::Task<Client> createClient(QString name, std::optional<QString> email, std::optional<QString> notesPrivate,
                                     CancellationToken cancel = {});
    // email and notesPrivate are always sent, null when absent.
    QCoro::Task<Client> updateClient(QString clientId, QString name, std::optional<QString> email,
                                     std::optional<QString> notesPrivate, CancellationToken cancel = {});
    QCoro::Task<void> deleteClient(QString clientId, CancellationToken cancel = {});
    QCoro::Task<ClientSummary> clientSummary(QString clientId, CancellationToken cancel = {});
    QCoro::Task<QList<Commitment>> clientCommitments(QString clientId, CancellationToken cancel = {});
    QCoro::Task<QList<Meeting>> clientMeetings(QString clientId, CancellationToken cancel = {});

    // Meetings, notes and commitments
    QCoro::Task<QList<Meeting>> listMeetings(CancellationToken cancel = {});
    QCoro::Task<Note> note(QString meetingId, CancellationToken cancel = {});
    QCoro::Task<QList<Segment>> transcript(QString meetingId, CancellationToken cancel = {});
    // Nothing when the meeting has no feedback yet.
    QCoro::Task<std::optional<CoachFeedback>> feedback(QString meetingId, CancellationToken cancel = {});
    QCoro::Task<QList<Artifact>> artifacts(QString meetingId, CancellationToken cancel = {});
    // clientId: not given (left alone), given empty (unlinks: sent as null) or given a client.
    QCoro::Task<Meeting> updateMeeting(QString meetingId, std::optional<std::optional<QString>> clientId,
                                       std::optional<QString> title, std::optional<QString> templateId,
                                       CancellationToken cancel = {});
    QCoro::Task<void> deleteMeeting(QString meetingId, CancellationToken cancel = {});
    QCoro::Task<Meeting> startRecording(QString meetingId, CancellationToken cancel = {});
    QCoro::Task<Note> updateNotes(QString noteId, QString raw, CancellationToken cancel = {});
    QCoro::Task<Note> reEnhance(QString noteId, std::optional<QString> templateId, bool force,
                                CancellationToken cancel = {});
    QCoro::Task<QList<Commitment>> commitments(std::optional<QString> status, std::optional<QString> meetingId,
                                               CancellationToken cancel = {});

    // Recording and live captions
    QCoro::Task<UploadSession> createUploadSession(std::optional<QString> clientId, std::optional<QString> title,
                                                   std::optional<QString> templateId, CancellationToken cancel = {});
    QCoro::Task<void> addChunk(QString sessionId, QString channel, qint64 sequence, CancellationToken cancel = {});
    QCoro::Task<void> completeUpload(QString sessionId, QList<TranscriptSegmentDTO> transcript,
                                     CancellationToken cancel = {});
    QCoro::Task<DeepgramToken> deepgramTemporaryToken(CancellationToken cancel = {});

    // Ask chat, follow-up e-mail and templates
    QCoro::Task<ChatResponse> chat(QString scope, std::optional<QString> scopeId, QString question,
                                   std::optional<QString> sessionId, std::optional<QString> context,
                                   CancellationToken cancel = {});
    // Nothing when no chat is stored for the scope.
    QCoro::Task<std::optional<ChatSession>> latestChat(QString scope, std::optional<QString> scopeId,
                                                       CancellationToken cancel = {});
    QCoro::Task<Artifact> generateFollowUp(QString meetingId, CancellationToken cancel = {});
    QCoro::Task<QList<Template>> templates(CancellationToken cancel = {});

    // Calendar
    QCoro::Task<void> connectGoogleCalendar(std::optional<QString> accessToken, std::optional<QString> refreshToken,
                                            std::optional<QString> expiresAt, QList<QString> scopes,
                                            CancellationToken cancel = {});
    QCoro::Task<QList<CalendarConnection>> calendarConnections(CancellationToken cancel = {});
    QCoro::Task<QList<CalendarEvent>> calendarEvents(CancellationToken cancel = {});
    QCoro::Task<void> linkEventClient(QString eventId, std::optional<QString> clientId, CancellationToken cancel = {});
    // The reply's note is checked but dropped.
    QCoro::Task<Meeting> createMeetingFromEvent(QString eventId, CancellationToken cancel = {});

    // Requests sent whose reply has not come back yet.
    int callsInFlight() const { return m_inFlight; }

private:
    class Path;

    // Sends one request and returns the body of its 2xx reply.
    QCoro::Task<QByteArray> transfer(Path path, QByteArray method, std::optional<QByteArray> body,
                                     CancellationToken cancel);
    template<class T>
    QCoro::Task<T> send(Path path, QByteArray method, CancellationToken cancel);
    template<class T, class B>
    QCoro::Task<T> send(Path path, QByteArray method, B body, CancellationToken cancel);
    template<class B>
    QCoro::Task<AuthResponse> signIn(Path path, B body, CancellationToken cancel);

    static QString errorMessage(const QByteArray &body);

    const QUrl m_baseURL;
    const std::shared_ptr<Scheduler> m_scheduler;
    const Scheduler::Duration m_timeout;
    const std::unique_ptr<QNetworkAccessManager> m_session;
    mutable QMutex m_tokenMutex;
    std::optional<QString> m_token;
    int m_inFlight = 0;
};

} // namespace cobblewick
