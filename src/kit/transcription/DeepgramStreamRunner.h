#pragma once

#include "transcription/DeepgramConnection.h"
#include "transcription/DeepgramStreamOptions.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QThread;

namespace cobblewick {

// The owner's side of a speech-service stream: hosts its connection on a thread of its own
// (or the creating thread, for tests), builds the listen request at start, and carries
// every call over without waiting for the stream's thread. Destroy it on the owner's thread.
class DeepgramStreamRunner {
public:
    using QueryItems = QList<QPair<QString, QString>>;

    DeepgramStreamRunner(std::unique_ptr<DeepgramConnection> connection, const DeepgramStreamOptions &options,
                         const QString &threadName);
    ~DeepgramStreamRunner();
    DeepgramStreamRunner(const DeepgramStreamRunner &) = delete;
    DeepgramStreamRunner &operator=(const DeepgramStreamRunner &) = delete;

    // wss://<host>/v1/listen with the query values encoded; none when host is not a plain
    // "host" or "host:port", so a setting can never change the path or the query.
    static std::optional<QUrl> listenURL(const QString &host, const QueryItems &query);
    // The listen query for `channels` channels of 16 kHz linear PCM; with two it also asks
    // for each channel to be transcribed on its own.
    static QueryItems listenQuery(const QString &model, int channels);

    // Reports `connecting`, or a failure when no request can be made, on the caller's
    // thread; the rest of the start runs on the stream's thread.
    void start(const QueryItems &query, const QString &authorizationHeader,
               const DeepgramConnection::StatusCallback &onStatus);
    void finish();
    void close();
    // Runs fn on the stream's thread after everything handed over before.
    void post(std::function<void()> fn);

private:
    DeepgramConnection *m_connection;
    QThread *m_thread = nullptr;
    std::optional<QString> m_host;
};

} // namespace cobblewick
