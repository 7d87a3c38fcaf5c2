#pragma once

#include "shell/DottedVersion.h"
#include "shell/UpdateChecker.h"
#include "platform/Scheduler.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>


namespace cobblewick {

class UpdateFeed;

// Checks an RSS update feed (see UpdateFeed) for a release newer than this program. A
// found update is announced; a check the user asked for opens the newest release's page in
// the browser, or says that nothing is newer. Nothing is downloaded or installed. Lives on
// the main thread; one request at a time.
class FeedUpdateChecker final : public UpdateChecker {
    Q_OBJECT
public:
    using UrlOpener = std::function<bool(const QUrl &)>;

    struct Options {
        QUrl feed;
        // This program's version; empty: the information list's.
        QString currentVersion;
        std::shared_ptr<Scheduler> scheduler = Scheduler::system();
        // Empty: the desktop's default browser.
        UrlOpener openURL;
        qint64 maxBytes = 1024 * 1024;
        Scheduler::Duration timeout = std::chrono::seconds(30);
    };

    static constexpr int maxRedirects = 5;

    // The feed named by COBBLEWICK_UPDATE_FEED (trimmed) when it is an https URL without
    // user info; none otherwise, and then there are no update checks.
    static std::optional<QUrl> configuredFeed();
    // The version in the information list.
    static QString applicationVersion();

    explicit FeedUpdateChecker(Options options, QObject *parent = nullptr);
    ~FeedUpdateChecker() override;

    bool automaticallyChecksForUpdates() const override { return true; }
    bool isUpdateInProgress() const override { return m_reply != nullptr; }
    bool canCheckForUpdates() const override { return m_reply == nullptr; }
    void checkForUpdateInformation() override;
    void checkForUpdates() override;

private:
    void fetch();
    void onFinished();

    Options m_options;
    std::optional<DottedVersion> m_currentVersion;
    QNetworkAccessManager m_network;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_body;
    ScheduledCall m_deadline;
    bool m_timedOut = false;
    bool m_interactive = false; // the request in flight answers the user
};

} // namespace cobblewick
