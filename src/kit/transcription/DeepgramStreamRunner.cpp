/*
 * Hosts a DeepgramConnection either on a new QThread or on the caller's thread, and forwards
 * start, finish and close to it through the connection's post. start checks the host and the
 * authorization header on the caller's thread before it posts anything. The destructor takes down
 * whichever setup it built: with no thread, it closes and deletes the connection directly;
 * otherwise it posts a final close and quit, then waits for the thread to end.
 */
#include "transcription/DeepgramStreamRunner.h"

#include "model/AppConfig.h"

#include <QNetworkRequest>
#include <QThread>

namespace cobblewick {

DeepgramStreamRunner::DeepgramStreamRunner(std::unique_ptr<DeepgramConnection> connection,
                                           const DeepgramStreamOptions &options, const QString &threadName)
    : m_connection(connection.release()), m_host(options.host)
{
    if (!options.ownThread)
        return;
    m_thread = new QThread;
    m_thread->setObjectName(threadName);
    // Moved before the thread starts, so all of the connection's work runs on the new thread.
    m_connection->moveToThread(m_thread);
    QObject::connect(m_thread, &QThread::finished, m_connection, &QObject::deleteLater);
    m_thread->start();
}

DeepgramStreamRunner::~DeepgramStreamRunner()
{
    DeepgramConnection *connection = m_connection;
    if (!m_thread) {
        connection->close();
        delete connection;
        return;
    }
    // The connection closes and ends its thread itself, and is deleted on that thread as
    // it finishes.
    connection->post([connection] {
        connection->close();
        QThread::currentThread()->quit();
    });
    // Blocks until the posted close and quit have run, so no code of the connection runs once the
    // runner is gone.
    m_thread->wait();
    delete m_thread;
}

std::optional<QUrl> DeepgramStreamRunner::listenURL(const QString &host, const QueryItems &query)
{
    // Anything beyond "host" or "host:port" is rejected. "host/x" has a path, "user@host" has user
    // info, and "host?x" has a query.
    const QUrl base(QStringLiteral("wss://") + host, QUrl::StrictMode);
    if (!base.isValid() || base.host().isEmpty() || !base.userInfo().isEmpty() || !base.path().isEmpty()
        || base.hasQuery() || base.hasFragment())
        return std::nullopt;
    QUrl url = base;
    url.setPath(QStringLiteral("/v1/listen"));
    QString encoded;
    for (const auto &[key, value] : query) {
        if (!encoded.isEmpty())
            encoded += u'&';
        // Keys and values are encoded separately, so a model such as "a&b" becomes "a%26b" and
        // cannot add query items.
        encoded += QString::fromLatin1(QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value));
    }
    url.setQuery(encoded, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

DeepgramStreamRunner::QueryItems DeepgramStreamRunner::listenQuery(const QString &model, int channels)
{
    QueryItems query{
        {QStringLiteral("model"), model},
        {QStringLiteral("encoding"), QStringLiteral("linear16")},
        {QStringLiteral("sample_rate"), QStringLiteral("16000")},
        {QStringLiteral("channels"), QString::number(channels)},
    };
    // A single channel omits the multichannel item entirely.
    if (channels > 1)
        query.append({QStringLiteral("multichannel"), QStringLiteral("true")});
    query += QueryItems{
        {QStringLiteral("smart_format"), QStringLiteral("true")},
        {QStringLiteral("interim_results"), QStringLiteral("true")},
        {QStringLiteral("endpointing"), QStringLiteral("300")},
        {QStringLiteral("utterance_end_ms"), QStringLiteral("1000")},
        {QStringLiteral("vad_events"), QStringLiteral("true")},
        {QStringLiteral("mip_opt_out"), QStringLiteral("true")},
    };
    return query;
}

void DeepgramStreamRunner::start(const QueryItems &query, const QString &authorizationHeader,
                                 const DeepgramConnection::StatusCallback &onStatus)
{
    // A host set in the options takes precedence over the application setting.
    const std::optional<QUrl> url = listenURL(m_host.value_or(AppConfig::deepgramHost()), query);
    if (!url) {
        onStatus(DeepgramStatus::failed(QStringLiteral("Bad Deepgram URL")));
        return;
    }
    // A line break would let the value add headers of its own to the handshake.
    if (authorizationHeader.contains(u'\r') || authorizationHeader.contains(u'\n')
        || authorizationHeader.contains(QChar(0))) {
        onStatus(DeepgramStatus::failed(QStringLiteral("Bad Deepgram authorization header")));
        return;
    }
    QNetworkRequest request(*url);
    request.setRawHeader("Authorization", authorizationHeader.toUtf8());
    // Reported before the start is posted, so it comes ahead of any status the connection gives
    // for this start.
    onStatus(DeepgramStatus::connecting());
    DeepgramConnection *connection = m_connection;
    // The request is copied into the lambda, since the caller's copy is gone by the time the
    // lambda runs.
    post([connection, request] { connection->start(request); });
}

void DeepgramStreamRunner::finish()
{
    DeepgramConnection *connection = m_connection;
    post([connection] { connection->finish(); });
}

void DeepgramStreamRunner::close()
{
    DeepgramConnection *connection = m_connection;
    post([connection] { connection->close(); });
}

void DeepgramStreamRunner::post(std::function<void()> fn) { m_connection->post(std::move(fn)); }

} // namespace cobblewick
