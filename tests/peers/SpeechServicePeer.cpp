/*
 * Runs the test speech service as a TLS WebSocket server whose per-connection state lives in two
 * parallel lists, m_sockets and m_connections, appended together so one index names both.
 * onNewConnection records each handshake's path, decoded query and Authorization header, checks
 * them against the expectations, and wires the socket's message and disconnect signals into
 * record() and the Connection's open flag. The scripting calls act on latestOpen(), the last
 * socket, only while its Connection is still open, and the waitFor helpers poll the recorded state
 * while the event loop keeps running. listen() must succeed before any client can connect, and it
 * fails when the build's certificate files cannot be read.
 */
#include "SpeechServicePeer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslKey>
#include <QTest>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketCorsAuthenticator>

namespace cobblewick {
namespace {

struct Credentials {
    QSslCertificate certificate;
    QSslKey key;
};

// The certificate and key the build made for 127.0.0.1.
const Credentials &credentials()
{
    // The files are read once per process, on first use; when either cannot be opened the returned
    // Credentials stay null, which listen() reports as failure.
    static const Credentials made = [] {
        Credentials c;
        QFile certFile(QStringLiteral(SPEECHPEER_TLS_DIR "/cert.pem"));
        QFile keyFile(QStringLiteral(SPEECHPEER_TLS_DIR "/key.pem"));
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
            qWarning("SpeechServicePeer: the test certificate is missing; build the peer again");
            return c;
        }
        c.certificate = QSslCertificate(certFile.readAll(), QSsl::Pem);
        // The key is read as an elliptic-curve key; a key of another algorithm comes back null and
        // makes listen() fail.
        c.key = QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem);
        return c;
    }();
    return made;
}

// Polls every 5 ms through QTest::qWait, so sockets and timers are served between checks; a
// condition already true returns at once, while a false one with a zero timeout returns false
// without waiting.
bool waitFor(const std::function<bool()> &condition, std::chrono::milliseconds timeout)
{
    QDeadlineTimer deadline(timeout);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(5);
    }
    return true;
}

} // namespace

SpeechServicePeer::SpeechServicePeer(QObject *parent)
    : QObject(parent), m_server(QStringLiteral("SpeechServicePeer"), QWebSocketServer::SecureMode)
{
    m_clock.start();
    connect(&m_server, &QWebSocketServer::newConnection, this, &SpeechServicePeer::onNewConnection);
    // Every handshake passes this origin check, so setRefuseConnections decides the next handshake
    // as soon as it is called; a refused handshake never reaches onNewConnection.
    connect(&m_server, &QWebSocketServer::originAuthenticationRequired, this,
            [this](QWebSocketCorsAuthenticator *authenticator) { authenticator->setAllowed(!m_refuse); });
}

SpeechServicePeer::~SpeechServicePeer()
{
    // Signals are cut before abort so the disconnected lambdas do not run during destruction;
    // entries whose socket was already deleted are null QPointers and are skipped.
    for (const auto &socket : std::as_const(m_sockets)) {
        if (socket) {
            socket->disconnect(this);
            socket->abort();
        }
    }
    qDeleteAll(m_sockets);
}

bool SpeechServicePeer::listen()
{
    const Credentials &c = credentials();
    if (c.certificate.isNull() || c.key.isNull())
        return false;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(c.certificate);
    config.setPrivateKey(c.key);
    // Clients are asked for no certificate of their own.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server.setSslConfiguration(config);
    // Port 0 lets the system choose a free port, read back through port().
    return m_server.listen(QHostAddress::LocalHost, 0);
}

quint16 SpeechServicePeer::port() const { return m_server.serverPort(); }

QString SpeechServicePeer::host() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }

QSslCertificate SpeechServicePeer::certificate() { return credentials().certificate; }

QSslConfiguration SpeechServicePeer::clientSslConfiguration()
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificate(certificate());
    return config;
}

void SpeechServicePeer::setHoldConnections(bool hold)
{
    // While paused, new TCP connections are left waiting without a handshake until resumeAccepting
    // is called.
    if (hold)
        m_server.pauseAccepting();
    else
        m_server.resumeAccepting();
}

void SpeechServicePeer::onNewConnection()
{
    while (QWebSocket *socket = m_server.nextPendingConnection()) {
        // The index is taken before appending, so it is this connection's place in both m_sockets
        // and m_connections; the lambdas below capture it, which holds because neither list ever
        // loses entries (clearMessages clears only messages).
        const int index = int(m_sockets.size());
        socket->setParent(this);
        m_sockets.append(socket);

        Connection connection;
        const QUrl url = socket->requestUrl();
        connection.path = url.path();
        const QUrlQuery query(url);
        // Items are taken fully decoded and in the order sent, so expectQuery must list them in
        // that order: "?a=1&b=x%20y" becomes {("a","1"), ("b","x y")}.
        for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded))
            connection.query.append({key, value});
        connection.authorization = socket->request().rawHeader("Authorization");
        m_connections.append(connection);

        connect(socket, &QWebSocket::binaryMessageReceived, this,
                [this, index](const QByteArray &data) { record(index, true, data); });
        connect(socket, &QWebSocket::textMessageReceived, this, [this, index, socket](const QString &text) {
            record(index, false, text.toUtf8());
            // The text must match exactly, so a close-stream message with other spacing or key
            // order is recorded but does not close the socket.
            if (m_closeOnCloseStream && text == QLatin1String("{\"type\":\"CloseStream\"}"))
                socket->close(QWebSocketProtocol::CloseCodeNormal);
        });
        connect(socket, &QWebSocket::disconnected, this, [this, index, socket] {
            Connection &c = m_connections[index];
            // A code of 1000 with a null reason is left unset, as it cannot be told from no close
            // frame at all; any other code, or 1000 with a reason, is stored.
            c.open = false;
            // After the client's close frame the socket reports that frame's code.
            if (socket->closeCode() != QWebSocketProtocol::CloseCodeNormal || !socket->closeReason().isNull())
                c.clientCloseCode = socket->closeCode();
            emit disconnected(index);
        });

        // The connection is counted and announced through connected() before its 1008 close, so a
        // test sees a rejected connection both in connections() and in problems().
        QStringList problems;
        if (connection.path != QLatin1String("/v1/listen"))
            problems << QStringLiteral("connection %1: path %2").arg(index).arg(connection.path);
        // An unset expectation skips the check; one set to an empty value requires the header to
        // be missing or empty, since rawHeader gives empty for a missing header.
        if (m_expectedAuthorization && connection.authorization != *m_expectedAuthorization)
            problems << QStringLiteral("connection %1: wrong Authorization header").arg(index);
        if (m_expectedQuery && connection.query != *m_expectedQuery)
            problems << QStringLiteral("connection %1: query %2").arg(index).arg(url.query(QUrl::FullyEncoded));
        m_problems += problems;
        emit connected(index);
        if (!problems.isEmpty())
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
    }
}

void SpeechServicePeer::record(int connection, bool binary, const QByteArray &data)
{
    // Arrival is measured in nanoseconds from m_clock, started in the constructor, so gaps between
    // frames compare across connections.
    m_messages.append(Message{connection, binary, data, std::chrono::nanoseconds(m_clock.nsecsElapsed())});
    emit messageReceived(connection);
}

bool SpeechServicePeer::isConnected() const { return latestOpen() != nullptr; }

// Only the newest connection counts: once it has closed this returns null even if an older
// connection is still open, so the scripting calls then return false.
QWebSocket *SpeechServicePeer::latestOpen() const
{
    if (m_connections.isEmpty() || !m_connections.last().open)
        return nullptr;
    return m_sockets.last();
}

QList<SpeechServicePeer::Message> SpeechServicePeer::binaryMessages(int connection) const
{
    QList<Message> out;
    for (const Message &m : m_messages) {
        // A negative connection selects messages of every connection.
        if (m.binary && (connection < 0 || m.connection == connection))
            out.append(m);
    }
    return out;
}

QList<QByteArray> SpeechServicePeer::texts(int connection) const
{
    QList<QByteArray> out;
    for (const Message &m : m_messages) {
        if (!m.binary && (connection < 0 || m.connection == connection))
            out.append(m.data);
    }
    return out;
}

bool SpeechServicePeer::sendText(const QByteArray &text)
{
    QWebSocket *socket = latestOpen();
    if (!socket)
        return false;
    // The bytes are read as UTF-8 and go out as one text frame.
    socket->sendTextMessage(QString::fromUtf8(text));
    return true;
}

bool SpeechServicePeer::closeConnection(int code)
{
    QWebSocket *socket = latestOpen();
    if (!socket)
        return false;
    // The code goes into the close frame as given, e.g. closeConnection(4000) for an application
    // code.
    socket->close(QWebSocketProtocol::CloseCode(code));
    return true;
}

bool SpeechServicePeer::dropConnection()
{
    QWebSocket *socket = latestOpen();
    if (!socket)
        return false;
    // No close frame is sent, so the client sees the connection end abnormally.
    socket->abort();
    return true;
}

// Builds one Results message with a single alternative; is_final and speech_final both take
// isFinal, and form decides where channel_index goes. E.g. result("hi", true, 1.5, 0.5, 1) carries
// "channel_index":[1,2] at the top level beside
// "channel":{"alternatives":[{"transcript":"hi","confidence":0.9}]}.
QByteArray SpeechServicePeer::result(const QString &transcript, bool isFinal, double start, double duration,
                                     int channelIndex, ChannelForm form, double confidence)
{
    QJsonObject alternative{{QStringLiteral("transcript"), transcript}, {QStringLiteral("confidence"), confidence}};
    QJsonObject channel{{QStringLiteral("alternatives"), QJsonArray{alternative}}};
    QJsonObject top{{QStringLiteral("type"), QStringLiteral("Results")},
                    {QStringLiteral("is_final"), isFinal},
                    {QStringLiteral("speech_final"), isFinal},
                    {QStringLiteral("start"), start},
                    {QStringLiteral("duration"), duration}};
    // The second element is always 2 in the topLevelArray form.
    const QJsonArray indexPair{channelIndex, 2};
    switch (form) {
    case ChannelForm::topLevelArray:
        top.insert(QStringLiteral("channel_index"), indexPair);
        break;
    case ChannelForm::topLevelNumber:
        top.insert(QStringLiteral("channel_index"), channelIndex);
        break;
    case ChannelForm::topLevelString:
        top.insert(QStringLiteral("channel_index"), QString::number(channelIndex));
        break;
    case ChannelForm::insideChannel:
        channel.insert(QStringLiteral("channel_index"), QJsonArray{channelIndex});
        break;
    case ChannelForm::insideMetadata:
        top.insert(QStringLiteral("metadata"), QJsonObject{{QStringLiteral("channel_index"), QJsonArray{channelIndex}}});
        break;
    case ChannelForm::none:
        break;
    }
    // channel is inserted after the switch so the insideChannel form's addition to it is included.
    top.insert(QStringLiteral("channel"), channel);
    return QJsonDocument(top).toJson(QJsonDocument::Compact);
}

bool SpeechServicePeer::waitForConnections(int n, std::chrono::milliseconds timeout)
{
    return waitFor([&] { return connectionCount() >= n; }, timeout);
}

bool SpeechServicePeer::waitForBinaryMessages(int n, std::chrono::milliseconds timeout)
{
    // Each poll rebuilds the filtered list; it counts frames of all connections, including those
    // recorded before the call unless clearMessages ran.
    return waitFor([&] { return binaryMessages().size() >= n; }, timeout);
}

bool SpeechServicePeer::waitForTexts(int n, std::chrono::milliseconds timeout)
{
    return waitFor([&] { return texts().size() >= n; }, timeout);
}

bool SpeechServicePeer::waitForDisconnect(std::chrono::milliseconds timeout)
{
    // Also returns at once when no connection was ever made, since isConnected is then false.
    return waitFor([&] { return !isConnected(); }, timeout);
}

} // namespace cobblewick
