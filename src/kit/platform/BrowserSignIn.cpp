#include "platform/BrowserSignIn.h"

#include "platform/BrowserSignInError.h"
#include "platform/Cancelled.h"
#include "platform/SchemeHandlerRegistration.h"

#include <QCoreApplication>
#include <QDesktopServices>

namespace cobblewick {

BrowserSignIn::BrowserSignIn(std::shared_ptr<Scheduler> scheduler, UrlOpener opener, SchemeRegistrar registrar,
                             QObject *parent)
    : QObject(parent)
    , m_scheduler(std::move(scheduler))
    , m_opener(opener ? std::move(opener) : UrlOpener([](const QUrl &url) { return QDesktopServices::openUrl(url); }))
    , m_registrar(registrar ? std::move(registrar) : SchemeRegistrar([](const QString &scheme) {
        return SchemeHandlerRegistration::install(scheme, QCoreApplication::applicationFilePath());
    }))
{
}

BrowserSignIn::~BrowserSignIn()
{
    // Nobody could deliver to it any more: the waiting caller must not hang.
    cancel();
}

QCoro::Task<QUrl> BrowserSignIn::start(QUrl url, QString callbackScheme)
{
    auto session = std::make_shared<Session>();
    session->scheme = callbackScheme;
    // A newer sign-in replaces the pending one, which must still end. Its caller resumes
    // right here and may even start again, which would then end this one in turn.
    const bool wasPending = isPending();
    finish(std::exchange(m_pending, session), {}, std::make_exception_ptr(Cancelled()));
    if (!wasPending && m_pending == session)
        emit pendingChanged(true);

    if (!session->done) { // else replaced already, by a start from the resumed caller
        if (!m_registrar(callbackScheme))
            finish(session, {}, std::make_exception_ptr(BrowserSignInError(
                                    tr("Could not register this application for sign-in links."))));
        else if (!m_opener(url))
            finish(session, {}, std::make_exception_ptr(BrowserSignInError(tr("Could not open the web browser."))));
        else if (!session->done) // the opener itself may already have delivered
            session->timeout = m_scheduler->schedule(this, timeout, [this, weak = std::weak_ptr<Session>(session)] {
                finish(weak.lock(), {}, std::make_exception_ptr(Cancelled()));
            });
    }

    co_await Completion{session.get()};
    // `this` may be gone by now; only the session is used from here on.
    if (session->error)
        std::rethrow_exception(session->error);
    co_return session->callback;
}

void BrowserSignIn::cancel()
{
    finish(m_pending, {}, std::make_exception_ptr(Cancelled()));
}

bool BrowserSignIn::deliver(const QUrl &callback)
{
    if (!m_pending || callback.scheme().compare(m_pending->scheme, Qt::CaseInsensitive) != 0)
        return false;
    finish(m_pending, callback, nullptr);
    return true;
}

void BrowserSignIn::finish(const std::shared_ptr<Session> &session, const QUrl &callback, std::exception_ptr error)
{
    if (!session || session->done)
        return;
    const auto keep = session; // `session` may refer to m_pending, which is reset below
    keep->done = true;
    keep->callback = callback;
    keep->error = std::move(error);
    keep->timeout.cancel();
    if (m_pending == keep) {
        m_pending.reset();
        emit pendingChanged(false);
    }
    if (auto waiter = std::exchange(keep->waiter, {}))
        waiter.resume();
}

} // namespace cobblewick
