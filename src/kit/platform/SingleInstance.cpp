#include "platform/SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>

#include <unistd.h>

namespace cobblewick {
namespace {

constexpr int kConnectTimeoutMs = 2000;

// Only a socket the user owns may receive the URLs: in a shared temporary folder another
// account could have put its own listener there.
bool ownedByUser(const QString &socketPath)
{
    const QFileInfo info(socketPath);
    return info.exists() && info.ownerId() == ::getuid();
}

// What a start sends: one argument a line, then an empty line that ends the start. A
// connection that sends nothing only asks whether an instance is alive.
QByteArray startMessage(const QStringList &arguments)
{
    QByteArray message;
    for (const QString &argument : arguments) {
        if (!argument.isEmpty() && !argument.contains(QLatin1Char('\n')))
            message += argument.toUtf8() + '\n';
    }
    return message + '\n';
}

bool forward(const QString &socketPath, const QByteArray &message)
{
    if (!ownedByUser(socketPath))
        return false;
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(kConnectTimeoutMs))
        return false;
    // Too long a start is cut before its end line, so the receiver drops it whole.
    socket.write(message.left(SingleInstance::maxMessageBytes));
    socket.flush();
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(kConnectTimeoutMs)) {
    }
    socket.disconnectFromServer();
    return true;
}

} // namespace

std::unique_ptr<SingleInstance> SingleInstance::forwardOrBecome(const QString &socketPath, const QStringList &arguments)
{
    const QByteArray message = startMessage(arguments);
    if (forward(socketPath, message))
        return nullptr;
    std::unique_ptr<SingleInstance> instance(new SingleInstance);
    if (!instance->listen(socketPath) && forward(socketPath, message))
        return nullptr; // another instance won the race to listen
    return instance;
}

QString SingleInstance::defaultSocketPath()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime))
        return QDir::cleanPath(runtime) + QStringLiteral("/cobblewick.socket");
    return QDir::tempPath() + QStringLiteral("/cobblewick-%1.socket").arg(::getuid());
}

SingleInstance::~SingleInstance()
{
    // The server's sockets die with it, after m_incoming: their disconnect handlers must not run.
    for (QLocalSocket *socket : m_server.findChildren<QLocalSocket *>())
        socket->disconnect(this);
    m_server.close();
}

bool SingleInstance::listen(const QString &socketPath)
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    if (m_server.listen(socketPath))
        return true;
    if (m_server.serverError() != QAbstractSocket::AddressInUseError)
        return false;
    // A live instance would have taken the forwarded URLs; what is left is a stale socket
    // of one that ended without cleaning up. Only our own file is ever removed.
    if (ownedByUser(socketPath) && !forward(socketPath, {})) { // an empty message raises nothing
        QLocalServer::removeServer(socketPath);
        return m_server.listen(socketPath);
    }
    return false;
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        m_incoming.insert(socket, {});
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            m_incoming.remove(socket);
            socket->deleteLater();
        });
        onReadyRead(socket);
    }
}

void SingleInstance::onReadyRead(QLocalSocket *socket)
{
    auto it = m_incoming.find(socket);
    if (it == m_incoming.end())
        return;
    Incoming &incoming = it.value();
    incoming.buffer += socket->readAll();
    if (incoming.buffer.size() > maxMessageBytes) {
        m_incoming.erase(it);
        socket->abort();
        return;
    }
    QList<QUrl> urls;
    int startsWithoutUrl = 0;
    qsizetype newline;
    while ((newline = incoming.buffer.indexOf('\n')) >= 0) {
        const QByteArray line = incoming.buffer.left(newline);
        incoming.buffer.remove(0, newline + 1);
        if (line.isEmpty()) {
            startsWithoutUrl += !incoming.urlSeen;
            incoming.urlSeen = false;
            continue;
        }
        const QUrl url(QString::fromUtf8(line), QUrl::StrictMode);
        if (url.isValid() && !url.isRelative()) {
            urls << url;
            incoming.urlSeen = true;
        }
    }
    // Announced only after the buffer is no longer referenced: a receiver may run anything.
    for (const QUrl &url : std::as_const(urls))
        emit urlReceived(url);
    for (int i = 0; i < startsWithoutUrl; ++i)
        emit activationRequested();
}

} // namespace cobblewick
