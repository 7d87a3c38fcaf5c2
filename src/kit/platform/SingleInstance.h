#pragma once

#include <QHash>
#include <QLocalServer>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <memory>

class QLocalSocket;

namespace cobblewick {

// Keeps the application to one running instance per user. A later start hands its URL
// arguments (the browser's sign-in redirects) to the running instance over a local socket
// and exits; the running instance announces each one through urlReceived, and a start
// that brought no URL through activationRequested.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // Largest amount one forwarding connection may send; more closes it.
    static constexpr qsizetype maxMessageBytes = 64 * 1024;

    // Forwards `arguments` to the instance listening at `socketPath` and returns null (the
    // caller then exits); when there is none, becomes that instance and returns it. The
    // returned instance may fail to listen (see isListening()); the program still runs.
    static std::unique_ptr<SingleInstance> forwardOrBecome(const QString &socketPath, const QStringList &arguments);

    // $XDG_RUNTIME_DIR/cobblewick.socket, or a per-user name in the temporary folder.
    static QString defaultSocketPath();

    ~SingleInstance() override;

    bool isListening() const { return m_server.isListening(); }
    QString socketPath() const { return m_server.fullServerName(); }

signals:
    // An absolute URL with a scheme that a later start handed over.
    void urlReceived(const QUrl &url);
    // A later start without a URL argument: the user opened the program again.
    void activationRequested();

private:
    SingleInstance() = default;
    bool listen(const QString &socketPath);
    void onNewConnection();
    void onReadyRead(QLocalSocket *socket);

    QLocalServer m_server;
    struct Incoming {
        QByteArray buffer;
        bool urlSeen = false; // in the start being read
    };
    QHash<QLocalSocket *, Incoming> m_incoming;
};

} // namespace cobblewick
