#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QTcpServer>
#include <QUrl>

#include <chrono>
#include <deque>
#include <functional>

class QTcpSocket;

namespace cobblewick {

// A scripted HTTP/1.1 server on 127.0.0.1 for tests. It records every request exactly as
// it arrived (method, raw request target, headers in order, body) and answers each one
// from the test's script: the handler if one is set, else the next queued reply, else a
// 500 that says nothing was scripted. It lives on the thread that creates it.
// Note that Qt's client resends a GET once when a connection closes without a reply (the
// backend client lets it resend nothing else): script Close (and Raw) replies to reads with
// a handler, not a single queued reply.
class HttpPeer : public QObject {
    Q_OBJECT
public:
    using Header = QPair<QByteArray, QByteArray>;

    struct Request {
        QByteArray method;
        QByteArray target;  // raw request target as sent: path and query, nothing decoded
        QByteArray version; // e.g. "HTTP/1.1"
        QList<Header> headers; // in arrival order, names as sent
        QByteArray body;    // de-chunked when sent chunked
        quint64 serial = 0; // its place among the requests received: two alike are two requests

        QByteArray path() const;  // target up to the first "?"
        QByteArray query() const; // target after the first "?", empty when none
        bool hasQuery() const { return target.contains('?'); }
        bool hasHeader(const QByteArray &name) const; // case-insensitive
        QByteArray header(const QByteArray &name) const; // first match, empty when missing
        int headerCount(const QByteArray &name) const;
    };

    struct Reply {
        enum class Mode {
            Respond,          // status line, headers, body
            Close,            // close the connection without a byte of reply
            Hang,             // no answer until answerHeld(); the connection stays open
            HeadersThenHang,  // send the head and the first `partialBytes` of the body, then stall
            Raw,              // write `body` as-is (not HTTP) and close
        };
        Mode mode = Mode::Respond;
        int status = 200;
        QByteArray reason;           // derived from the status when empty
        QList<Header> headers;       // Content-Length is added unless given here
        QByteArray body;
        std::chrono::milliseconds delay{0}; // real-time pause before answering (slow server)
        qsizetype partialBytes = -1; // send only this much of the body (-1: all of it)
        bool closeAfter = false;     // Respond: close the connection once the reply is out

        static Reply json(int status, const QByteArray &body);
        static Reply text(int status, const QByteArray &body, const QByteArray &contentType = "text/plain");
        static Reply empty(int status);
        static Reply redirect(int status, const QByteArray &location);
        static Reply close();
        static Reply hang();
        static Reply headersThenHang(int status, const QByteArray &body, qsizetype partialBytes);
        // The head announces the whole body, then the connection closes after partialBytes.
        static Reply truncated(int status, const QByteArray &body, qsizetype partialBytes);
        static Reply raw(const QByteArray &bytes);
    };

    using Handler = std::function<Reply(const Request &)>;

    explicit HttpPeer(QObject *parent = nullptr);
    ~HttpPeer() override;

    // Listens on 127.0.0.1 with a free port. Returns false when that fails.
    bool listen();
    quint16 port() const;
    // "http://127.0.0.1:<port>", no trailing slash.
    QUrl baseUrl() const;

    // Script: replies queued in order, one per request.
    void enqueue(const Reply &reply);
    // A handler answers every request while it is set (takes precedence over the queue).
    void setHandler(Handler handler);
    int queuedCount() const { return int(m_queue.size()); }

    // Everything received so far.
    const QList<Request> &requests() const { return m_requests; }
    QList<Request> takeRequests();
    // Waits (real I/O, event loop running) until at least n requests arrived.
    bool waitForRequests(int n, std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // Answers the oldest request still held by a Hang reply; false when none is held.
    // Lets a test decide the order in which replies arrive.
    bool answerHeld(const Reply &reply);
    // The same among the held requests `which` picks.
    bool answerHeld(const Reply &reply, const std::function<bool(const Request &)> &which);
    int heldCount() const;
    // The requests held, oldest first.
    QList<Request> heldRequests() const;

    // Closes every open connection at once (stalled ones included).
    void dropConnections();
    // Stops listening and drops every connection: new connections are refused until
    // resume() listens on the same port again (false when it cannot).
    void pause();
    bool resume();
    int openConnectionCount() const { return int(m_connections.size()); }

signals:
    void requestReceived(const cobblewick::HttpPeer::Request &request);

private:
    struct Connection {
        QByteArray buffer;
        bool stalled = false;
        bool held = false;  // stalled by a Hang reply, nothing of the reply sent yet
        quint64 heldSince = 0;
        Request request; // the one being answered
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    // Parses one complete request off the front of buf; false when more bytes are needed.
    static bool parseRequest(QByteArray &buf, Request &out, bool &malformed);
    void answer(QTcpSocket *socket, const Request &request);
    void write(QTcpSocket *socket, const Reply &reply);
    void closeAbruptly(QTcpSocket *socket);
    // Sends what is buffered, then closes; the socket is no longer a tracked connection.
    void closeGracefully(QTcpSocket *socket);
    Reply nextReply(const Request &request);

    QTcpServer m_server;
    QHash<QTcpSocket *, Connection> m_connections;
    std::deque<Reply> m_queue;
    Handler m_handler;
    QList<Request> m_requests;
    quint64 m_holdCounter = 0;
    quint64 m_received = 0;
    quint16 m_port = 0;
};

} // namespace cobblewick

Q_DECLARE_METATYPE(cobblewick::HttpPeer::Request)
