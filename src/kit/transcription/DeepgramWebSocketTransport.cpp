/*
 * Adapts a QWebSocket to DeepgramTransport. Socket signals reach the callbacks through queued
 * connections, each guarded by m_ended, so nothing more is reported after the first failed or
 * closed report or after cancel. m_opened records whether the handshake completed, which decides
 * whether a disconnect is reported as closed or failed. cancel detaches the socket and disposes of
 * it without any report.
 */
#include "transcription/DeepgramWebSocketTransport.h"

#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QWebSocket>

namespace cobblewick {

DeepgramWebSocketTransport::DeepgramWebSocketTransport(QObject *context, Callbacks callbacks,
                                                       const QList<QSslCertificate> &extraCaCertificates)
    : m_socket(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, context)), m_callbacks(std::move(callbacks))
{
    if (!extraCaCertificates.isEmpty()) {
        // Starting from the default configuration keeps the system's authorities and adds the
        // extra ones.
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(extraCaCertificates);
        m_socket->setSslConfiguration(ssl);
    }
    // Queued, so that no callback runs inside a call on this object (the stream may drop
    // the transport from a callback) and none survives this object.
    connect(m_socket, &QWebSocket::connected, this, [this] {
        if (m_ended || !m_socket)
            return;
        m_opened = true;
        m_callbacks.opened();
    }, Qt::QueuedConnection);
    connect(m_socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &data) {
        if (!m_ended && m_socket)
            m_callbacks.message(data);
    }, Qt::QueuedConnection);
    connect(m_socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
        if (!m_ended && m_socket)
            m_callbacks.message(text.toUtf8());
    }, Qt::QueuedConnection);
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    const auto errorSignal = &QWebSocket::errorOccurred;
#else
    const auto errorSignal = qOverload<QAbstractSocket::SocketError>(&QWebSocket::error);
#endif
    connect(m_socket, errorSignal, this, [this] {
        if (m_ended || !m_socket)
            return;
        // Set before the callback, so a disconnect that follows the same error reports nothing
        // more.
        m_ended = true;
        m_callbacks.failed(m_socket->errorString());
    }, Qt::QueuedConnection);
    // A socket that opened and then disconnected without an error got a close frame. One
    // that never opened failed; its error may be emitted just after the disconnect.
    connect(m_socket, &QWebSocket::disconnected, this, [this] {
        if (m_ended || !m_socket)
            return;
        m_ended = true;
        if (m_opened) {
            // The code taken from the far end's close frame.
            m_callbacks.closed(m_socket->closeCode());
            return;
        }
        const QString error = m_socket->errorString();
        m_callbacks.failed(error.isEmpty() ? QStringLiteral("Deepgram connection failed") : error);
    }, Qt::QueuedConnection);
}

// Cancelling here makes sure no queued callback reaches the stream once this object is gone.
DeepgramWebSocketTransport::~DeepgramWebSocketTransport() { cancel(); }

void DeepgramWebSocketTransport::open(const QNetworkRequest &request) { m_socket->open(request); }

void DeepgramWebSocketTransport::sendBinary(const QByteArray &data) { m_socket->sendBinaryMessage(data); }

void DeepgramWebSocketTransport::sendText(const QString &text) { m_socket->sendTextMessage(text); }

void DeepgramWebSocketTransport::cancel()
{
    m_ended = true;
    if (!m_socket)
        return;
    QWebSocket *socket = m_socket;
    m_socket.clear();
    // Removes every connection from the socket to this object; m_ended covers any call that is
    // already queued.
    socket->disconnect(this);
    // A connected socket gets a close with 1001 and is deleted once it disconnects. Any other
    // state is aborted at once and deleted later.
    if (socket->state() == QAbstractSocket::ConnectedState) {
        connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        socket->close(QWebSocketProtocol::CloseCodeGoingAway);
    } else {
        socket->abort();
        socket->deleteLater();
    }
}

} // namespace cobblewick
