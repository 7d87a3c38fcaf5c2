/*
 * Fetches the update feed with one request at a time, limiting redirects, body size and wait time,
 * then parses it and compares its newest item with this program's version. fetch() builds the
 * request and wires the reply's redirect, read and finish signals plus a scheduled deadline.
 * onFinished() gathers the rest of the body, decides success, clears the in-flight state and
 * reports. A silent check emits updateFound or noUpdateFound; a check the user asked for emits a
 * notice or opens the newest item's link. While m_reply is set, neither check entry point starts
 * another request.
 */
#include "shell/FeedUpdateChecker.h"

#include "shell/UpdateFeed.h"
#include "model/InfoList.h"

#include <QDesktopServices>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace cobblewick {
namespace {

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port(-1) == b.port(-1);
}

} // namespace

std::optional<QUrl> FeedUpdateChecker::configuredFeed()
{
    const QUrl url(qEnvironmentVariable("COBBLEWICK_UPDATE_FEED").trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"https" || url.host().isEmpty() || !url.userInfo().isEmpty())
        return std::nullopt;
    return url;
}

QString FeedUpdateChecker::applicationVersion()
{
    return InfoList::value(QLatin1String("CFBundleShortVersionString")).toString();
}

// If the version cannot be parsed, m_currentVersion stays empty: every silent check then reports
// no update, and every interactive check says it could not check.
FeedUpdateChecker::FeedUpdateChecker(Options options, QObject *parent)
    : UpdateChecker(parent)
    , m_options(std::move(options))
    , m_currentVersion(DottedVersion::parse(m_options.currentVersion.isEmpty() ? applicationVersion()
                                                                              : m_options.currentVersion))
{
    if (!m_options.openURL)
        m_options.openURL = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    // The feed is public: no cookies go out or come back.
    m_network.setCookieJar(nullptr);
}

FeedUpdateChecker::~FeedUpdateChecker()
{
    // The deadline is cancelled first so its callback cannot run on a dying object. Disconnecting
    // before the abort keeps the finished signal that abort emits from reaching onFinished.
    m_deadline.cancel();
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

void FeedUpdateChecker::checkForUpdateInformation()
{
    if (!m_reply)
        fetch();
}

void FeedUpdateChecker::checkForUpdates()
{
    // A silent check in flight answers the user instead.
    m_interactive = true;
    if (!m_reply)
        fetch();
}

void FeedUpdateChecker::fetch()
{
    QNetworkRequest request(m_options.feed);
    // With this policy each redirect waits until the handler below emits redirectAllowed or aborts
    // the reply.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(maxRedirects);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setRawHeader("Accept", "application/rss+xml, application/xml;q=0.9, text/xml;q=0.8");

    m_body.clear();
    m_timedOut = false;
    m_reply = m_network.get(request);
    QNetworkReply *const reply = m_reply;
    // Aborts are queued: an abort emits finished, which must not run inside our own handlers.
    const auto abort = [reply] { QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection); };
    connect(reply, &QNetworkReply::redirected, this, [this, reply, abort](const QUrl &target) {
        // Never away from https; the feed's own origin is trusted as it is.
        const QUrl resolved = reply->url().resolved(target);
        // Relative targets are resolved against the current URL first. A non-https target passes
        // only when the configured feed itself has that same scheme, host and port.
        if (resolved.scheme() == u"https" || sameOrigin(resolved, m_options.feed))
            emit reply->redirectAllowed();
        else
            abort();
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply, abort] {
        // Counted after decompression, so a small compressed body cannot grow past the cap.
        m_body += reply->read(m_options.maxBytes + 1 - m_body.size());
        if (m_body.size() > m_options.maxBytes)
            abort();
    });
    connect(reply, &QNetworkReply::finished, this, &FeedUpdateChecker::onFinished);
    m_deadline = m_options.scheduler->schedule(this, m_options.timeout, [this, abort] {
        // The flag makes the result fail whatever error the abort leaves.
        m_timedOut = true;
        abort();
    });
    emit canCheckForUpdatesChanged(false);
}

void FeedUpdateChecker::onFinished()
{
    QNetworkReply *const reply = m_reply;
    m_deadline.cancel();
    if (reply->isOpen()) // not after an abort
        m_body += reply->read(m_options.maxBytes + 1 - m_body.size());
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool ok = !m_timedOut && reply->error() == QNetworkReply::NoError && status >= 200 && status <= 299
                    && m_body.size() <= m_options.maxBytes;
    // The reply is deleted later because this handler runs inside its own finished signal.
    reply->deleteLater();
    m_reply = nullptr;
    const std::optional<UpdateFeed> feed = ok ? UpdateFeed::parse(std::exchange(m_body, {})) : std::nullopt;
    m_body.clear();

    // The flag is taken before any signal goes out, so a check started from a slot begins fresh
    // without changing this answer.
    const bool interactive = std::exchange(m_interactive, false);
    emit canCheckForUpdatesChanged(true);
    const std::optional<UpdateFeed::Item> newest =
        feed && m_currentVersion ? feed->newestAbove(*m_currentVersion) : std::nullopt;
    if (!interactive) {
        if (newest)
            emit updateFound(AvailableUpdate{newest->version, newest->title});
        else
            emit noUpdateFound();
    } else if (!feed || !m_currentVersion) {
        emit userNotice(tr("Cobblewick could not check for updates. Try again later."));
    } else if (!newest) {
        emit userNotice(tr("Cobblewick is up to date."));
    } else if (!m_options.openURL(newest->link)) {
        emit userNotice(tr("Could not open the web browser."));
    }
}

} // namespace cobblewick
