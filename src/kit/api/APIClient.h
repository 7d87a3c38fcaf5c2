#pragma once

#include "api/CancellationToken.h"
#include "api/EmptyResponse.h"
#include "platform/Scheduler.h"

#include <QByteArray>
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
    // Replaces the token; nothing clears it.
    void setToken(std::optional<QString> token);
    // True while a token is held, even an empty one.
    bool isAuthenticated() const;

    // Clients
    QCoro::Task<void> deleteClient(QString clientId, CancellationToken cancel = {});

    // Meetings
    QCoro::Task<void> deleteMeeting(QString meetingId, CancellationToken cancel = {});

private:
    class Path;

    // Sends one request and returns the body of its 2xx reply.
    QCoro::Task<QByteArray> transfer(Path path, QByteArray method, std::optional<QByteArray> body,
                                     CancellationToken cancel);
    template<class T>
    QCoro::Task<T> send(Path path, QByteArray method, CancellationToken cancel);
    template<class T, class B>
    QCoro::Task<T> send(Path path, QByteArray method, const B &body, CancellationToken cancel);

    static QString errorMessage(const QByteArray &body);

    const QUrl m_baseURL;
    const std::shared_ptr<Scheduler> m_scheduler;
    const Scheduler::Duration m_timeout;
    const std::unique_ptr<QNetworkAccessManager> m_session;
    mutable QMutex m_tokenMutex;
    std::optional<QString> m_token;
};

} // namespace cobblewick
