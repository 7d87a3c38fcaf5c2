#pragma once

#include "platform/Scheduler.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace cobblewick {

// Signs in through the user's own browser, so the sign-in shares the browser's stored
// cookies: the authorization URL is opened there and the provider redirects to a custom
// scheme this program is registered for; the redirect reaches deliver() through the
// single-instance channel. One session at a time; each ends exactly once.
class BrowserSignIn : public QObject {
    Q_OBJECT
public:
    using UrlOpener = std::function<bool(const QUrl &)>;
    // Makes the running program the handler of a scheme; false when that fails.
    using SchemeRegistrar = std::function<bool(const QString &scheme)>;

    // A session nobody finishes ends as cancelled after this long.
    static constexpr std::chrono::minutes timeout{5};

    // The defaults open the desktop's default browser and register this executable
    // through SchemeHandlerRegistration.
    explicit BrowserSignIn(std::shared_ptr<Scheduler> scheduler = Scheduler::system(), UrlOpener opener = {},
                           SchemeRegistrar registrar = {}, QObject *parent = nullptr);
    ~BrowserSignIn() override;

    // Opens `url` and completes with the first callback URL of `callbackScheme`. Throws
    // `Cancelled` on cancel(), on the time-out and when a newer session replaces this one;
    // `BrowserSignInError` when the browser cannot be opened or the scheme not registered.
    QCoro::Task<QUrl> start(QUrl url, QString callbackScheme);

    // Ends the pending session as cancelled; nothing when none is pending.
    void cancel();

    // Completes the pending session with `callback` when its scheme is the session's
    // (case-insensitive, as schemes are). Anything else is ignored; returns whether taken.
    bool deliver(const QUrl &callback);

    bool isPending() const { return m_pending != nullptr; }

signals:
    // isPending() changed; emitted before the ending session's caller resumes.
    void pendingChanged(bool pending);

private:
    struct Session {
        QString scheme;
        bool done = false;
        QUrl callback;
        std::exception_ptr error;
        std::coroutine_handle<> waiter;
        ScheduledCall timeout;
    };
    // Suspends the starting coroutine until its session is done. A plain pointer: gcc 12
    // may destroy a co_await operand twice, and the coroutine keeps the session alive.
    struct Completion {
        Session *session;
        bool await_ready() const noexcept { return session->done; }
        void await_suspend(std::coroutine_handle<> h) noexcept { session->waiter = h; }
        void await_resume() const noexcept {}
    };

    void finish(const std::shared_ptr<Session> &session, const QUrl &callback, std::exception_ptr error);

    std::shared_ptr<Scheduler> m_scheduler;
    UrlOpener m_opener;
    SchemeRegistrar m_registrar;
    std::shared_ptr<Session> m_pending;
};

} // namespace cobblewick
