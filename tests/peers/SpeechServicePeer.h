#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWebSocketServer>

#include <chrono>
#include <optional>

class QWebSocket;

namespace cobblewick {

// A local streaming speech service for tests: a TLS WebSocket server on 127.0.0.1 with a
// certificate made by the build. It checks each connection's path, query items (in
// order) and Authorization header, records every message with its arrival time, and lets
// the test send scripted results, close with a chosen code, drop the TCP connection or
// refuse connections. It lives on the thread that creates it.
class SpeechServicePeer : public QObject {
    Q_OBJECT
public:
    using QueryItems = QList<QPair<QString, QString>>;

    struct Message {
        int connection = -1;   // index into connections()
        bool binary = false;   // binary audio frame, else a text message
        QByteArray data;       // text messages as UTF-8
        std::chrono::nanoseconds arrival{0}; // since the peer was made, steady clock
    };

    struct Connection {
        QString path;
        QueryItems query;          // decoded, in order
        QByteArray authorization;  // raw header value
        bool open = true;
        // The code of the client's close frame; unset when the client sent none, or sent
        // 1000 without a reason (the socket cannot tell those apart).
        std::optional<int> clientCloseCode;
    };

    // How a result message names its channel; every form the client accepts.
    enum class ChannelForm {
        topLevelArray,      // "channel_index":[k, 2]
        topLevelNumber,     // "channel_index":k
        topLevelString,     // "channel_index":"k"
        insideChannel,      // "channel":{"channel_index":[k], ...}
        insideMetadata,     // "metadata":{"channel_index":[k]}
        none,               // no index: channel 0
    };

    explicit SpeechServicePeer(QObject *parent = nullptr);
    ~SpeechServicePeer() override;

    // Listens on 127.0.0.1 with a free port; false when that fails.
    bool listen();
    quint16 port() const;
    // "127.0.0.1:<port>": the streaming host setting that points a client here.
    QString host() const;

    // The peer's certificate (self-signed, for 127.0.0.1), made fresh by every build.
    static QSslCertificate certificate();
    // The default client configuration plus trust in certificate().
    static QSslConfiguration clientSslConfiguration();

    // What every connection must carry. A connection that differs is noted in problems()
    // and closed with 1008 (policy violation). Unset expectations are not checked, apart
    // from the path, which must be "/v1/listen".
    void expectAuthorization(const QByteArray &value) { m_expectedAuthorization = value; }
    void expectQuery(const QueryItems &items) { m_expectedQuery = items; }
    const QStringList &problems() const { return m_problems; }

    // Handshakes are answered 403 while set.
    void setRefuseConnections(bool refuse) { m_refuse = refuse; }
    // New TCP connections are left waiting (no handshake) while set.
    void setHoldConnections(bool hold);
    // Closes the connection with 1000 as soon as a close-stream message arrives.
    void setCloseOnCloseStream(bool close) { m_closeOnCloseStream = close; }

    int connectionCount() const { return int(m_connections.size()); }
    const QList<Connection> &connections() const { return m_connections; }
    // True while the latest connection is open.
    bool isConnected() const;

    const QList<Message> &messages() const { return m_messages; }
    // Binary frames, or text messages, of one connection (all connections for -1).
    QList<Message> binaryMessages(int connection = -1) const;
    QList<QByteArray> texts(int connection = -1) const;

    // Scripting the latest open connection; each returns false when none is open.
    bool sendText(const QByteArray &text);
    bool closeConnection(int code);
    bool dropConnection(); // TCP abort, no close frame

    // A result message of the service.
    static QByteArray result(const QString &transcript, bool isFinal, double start, double duration,
                             int channelIndex = 0, ChannelForm form = ChannelForm::topLevelArray,
                             double confidence = 0.9);

    // Waits (real I/O, event loop running) for a condition on the peer.
    bool waitForConnections(int n, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    bool waitForBinaryMessages(int n, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    bool waitForTexts(int n, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    bool waitForDisconnect(std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // Forgets recorded messages (connections stay).
    void clearMessages() { m_messages.clear(); }

signals:
    void connected(int connection);
    void messageReceived(int connection);
    void disconnected(int connection);

private:
    void onNewConnection();
    void record(int connection, bool binary, const QByteArray &data);
    QWebSocket *latestOpen() const;

    QWebSocketServer m_server;
    QElapsedTimer m_clock;
    QList<QPointer<QWebSocket>> m_sockets;
    QList<Connection> m_connections;
    QList<Message> m_messages;
    QStringList m_problems;
    std::optional<QByteArray> m_expectedAuthorization;
    std::optional<QueryItems> m_expectedQuery;
    bool m_refuse = false;
    bool m_closeOnCloseStream = false;
};

} // namespace cobblewick
