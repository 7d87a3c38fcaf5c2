/*
 * Runs a scripted HTTP/1.1 server on localhost for tests. Each accepted socket gets a buffer, and
 * one request at a time is parsed from it, recorded and announced through requestReceived. The
 * reply comes from the handler if one is set, otherwise from the FIFO queue. A reply can answer
 * normally, close, hang until answerHeld, send a partial body, or send raw bytes. A connection
 * stays stalled until its reply is fully written, and then any bytes already buffered are parsed
 * on a zero-delay timer.
 */
#include "HttpPeer.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace cobblewick {

namespace {

// Gives the reason phrase for the status line when a reply sets none; an unlisted code gets the
// generic "Status".
QByteArray reasonFor(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Header names are matched without regard to case.
bool sameName(const QByteArray &a, const QByteArray &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Decodes a chunked body at the front of buf. Returns the consumed length, 0 when more
// bytes are needed, -1 when malformed.
qsizetype dechunk(const QByteArray &buf, qsizetype from, QByteArray &body)
{
    // The returned length counts from `from`. For example, "5\r\nhello\r\n0\r\n\r\n" appends
    // "hello", reaches the size-0 line at 10, finds the empty line at 13 and returns 15.
    qsizetype pos = from;
    for (;;) {
        const qsizetype eol = buf.indexOf("\r\n", pos);
        if (eol < 0)
            return 0;
        QByteArray sizeField = buf.mid(pos, eol - pos);
        // Chunk extensions after ';' are dropped before the size is read as hex.
        if (const qsizetype semi = sizeField.indexOf(';'); semi >= 0)
            sizeField.truncate(semi);
        bool ok = false;
        const qlonglong size = sizeField.trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0)
            return -1;
        pos = eol + 2;
        if (size == 0) {
            // Trailers (ignored) up to the empty line.
            for (;;) {
                const qsizetype end = buf.indexOf("\r\n", pos);
                if (end < 0)
                    return 0;
                const bool emptyLine = end == pos;
                pos = end + 2;
                if (emptyLine)
                    return pos - from;
            }
        }
        // Each chunk needs its data plus two more bytes; those two are skipped, not checked for
        // CRLF.
        if (buf.size() < pos + size + 2)
            return 0;
        body += buf.mid(pos, size);
        pos += size + 2;
    }
}

} // namespace

QByteArray HttpPeer::Request::path() const
{
    // Splits at the first '?', so a target without one has the whole target as its path and an
    // empty query.
    const qsizetype q = target.indexOf('?');
    return q < 0 ? target : target.left(q);
}

QByteArray HttpPeer::Request::query() const
{
    const qsizetype q = target.indexOf('?');
    return q < 0 ? QByteArray() : target.mid(q + 1);
}

bool HttpPeer::Request::hasHeader(const QByteArray &name) const
{
    return headerCount(name) > 0;
}

// With duplicate headers the first one wins; headerCount reports how many there are.
QByteArray HttpPeer::Request::header(const QByteArray &name) const
{
    for (const Header &h : headers) {
        if (sameName(h.first, name))
            return h.second;
    }
    return {};
}

int HttpPeer::Request::headerCount(const QByteArray &name) const
{
    int n = 0;
    for (const Header &h : headers)
        n += sameName(h.first, name) ? 1 : 0;
    return n;
}

HttpPeer::Reply HttpPeer::Reply::json(int status, const QByteArray &body)
{
    return text(status, body, "application/json");
}

// Only Content-Type is set here; write adds Content-Length from the body.
HttpPeer::Reply HttpPeer::Reply::text(int status, const QByteArray &body, const QByteArray &contentType)
{
    Reply r;
    r.status = status;
    r.body = body;
    r.headers.append({"Content-Type", contentType});
    return r;
}

// Has no headers and no body, so write sends "Content-Length: 0".
HttpPeer::Reply HttpPeer::Reply::empty(int status)
{
    Reply r;
    r.status = status;
    return r;
}

HttpPeer::Reply HttpPeer::Reply::redirect(int status, const QByteArray &location)
{
    Reply r;
    r.status = status;
    r.headers.append({"Location", location});
    return r;
}

// Aborts the connection without sending a single byte.
HttpPeer::Reply HttpPeer::Reply::close()
{
    Reply r;
    r.mode = Mode::Close;
    return r;
}

// Sends nothing and keeps the connection open until answerHeld picks it or the connection is
// dropped.
HttpPeer::Reply HttpPeer::Reply::hang()
{
    Reply r;
    r.mode = Mode::Hang;
    return r;
}

// Content-Length still states the full body size, but only partialBytes of it are sent and the
// socket stays open, so the client keeps waiting.
HttpPeer::Reply HttpPeer::Reply::headersThenHang(int status, const QByteArray &body, qsizetype partialBytes)
{
    Reply r = json(status, body);
    r.mode = Mode::HeadersThenHang;
    r.partialBytes = partialBytes;
    return r;
}

// Sends the same partial body as headersThenHang, then closes gracefully, so the client sees end
// of stream before the declared length.
HttpPeer::Reply HttpPeer::Reply::truncated(int status, const QByteArray &body, qsizetype partialBytes)
{
    Reply r = json(status, body);
    r.partialBytes = partialBytes;
    r.closeAfter = true;
    return r;
}

// The bytes go out verbatim with no status line or headers, and then the connection is closed
// gracefully.
HttpPeer::Reply HttpPeer::Reply::raw(const QByteArray &bytes)
{
    Reply r;
    r.mode = Mode::Raw;
    r.body = bytes;
    return r;
}

HttpPeer::HttpPeer(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<cobblewick::HttpPeer::Request>();
    connect(&m_server, &QTcpServer::newConnection, this, &HttpPeer::onNewConnection);
}

HttpPeer::~HttpPeer()
{
    dropConnections();
}

bool HttpPeer::listen()
{
    // Port 0 lets the system pick a port. It is stored so that resume can bind the same one again.
    if (!m_server.listen(QHostAddress(QHostAddress::LocalHost), 0))
        return false;
    m_port = m_server.serverPort();
    return true;
}

quint16 HttpPeer::port() const
{
    return m_port;
}

void HttpPeer::pause()
{
    // Stops accepting and aborts every open connection, held ones included. The queue and the
    // recorded requests are kept.
    m_server.close();
    dropConnections();
}

bool HttpPeer::resume()
{
    // Fails if the port was taken while the server was paused.
    return m_server.listen(QHostAddress(QHostAddress::LocalHost), m_port);
}

QUrl HttpPeer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

void HttpPeer::enqueue(const Reply &reply)
{
    m_queue.push_back(reply);
}

void HttpPeer::setHandler(Handler handler)
{
    m_handler = std::move(handler);
}

QList<HttpPeer::Request> HttpPeer::takeRequests()
{
    // Hands over every request recorded since the last take and leaves the list empty.
    return std::exchange(m_requests, {});
}

// Counts all recorded requests, not only new ones. A nested event loop lets the sockets make
// progress, and the single-shot timer ends the wait if the count is not reached in time.
bool HttpPeer::waitForRequests(int n, std::chrono::milliseconds timeout)
{
    if (m_requests.size() >= n)
        return true;
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    const auto conn = connect(this, &HttpPeer::requestReceived, &loop, [&] {
        if (m_requests.size() >= n)
            loop.quit();
    });
    guard.start(timeout);
    loop.exec();
    // The lambda captures stack locals, so it must be disconnected before they go out of scope.
    disconnect(conn);
    return m_requests.size() >= n;
}

bool HttpPeer::answerHeld(const Reply &reply)
{
    return answerHeld(reply, [](const Request &) { return true; });
}

// Picks the matching held connection with the smallest heldSince, so held connections are answered
// in the order they hung. held is cleared before writing, so a Hang reply holds the connection
// again at the back of that order.
bool HttpPeer::answerHeld(const Reply &reply, const std::function<bool(const Request &)> &which)
{
    QTcpSocket *oldest = nullptr;
    quint64 since = 0;
    for (auto it = m_connections.cbegin(); it != m_connections.cend(); ++it) {
        if (it->held && (!oldest || it->heldSince < since) && which(it->request)) {
            oldest = it.key();
            since = it->heldSince;
        }
    }
    if (!oldest)
        return false;
    m_connections[oldest].held = false;
    write(oldest, reply);
    return true;
}

int HttpPeer::heldCount() const
{
    int n = 0;
    for (const Connection &c : m_connections)
        n += c.held ? 1 : 0;
    return n;
}

QList<HttpPeer::Request> HttpPeer::heldRequests() const
{
    // Sorted by heldSince, which matches the order answerHeld picks in.
    QList<const Connection *> held;
    for (const Connection &c : m_connections) {
        if (c.held)
            held << &c;
    }
    std::sort(held.begin(), held.end(),
              [](const Connection *a, const Connection *b) { return a->heldSince < b->heldSince; });
    QList<Request> requests;
    for (const Connection *c : std::as_const(held))
        requests << c->request;
    return requests;
}

void HttpPeer::dropConnections()
{
    // The keys are copied first because closeAbruptly removes entries from the map.
    const auto sockets = m_connections.keys();
    for (QTcpSocket *socket : sockets)
        closeAbruptly(socket);
}

void HttpPeer::onNewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        // A new connection starts with an empty buffer, neither stalled nor held.
        m_connections.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        // Runs only when the peer disconnects. closeAbruptly and closeGracefully disconnect this
        // object from the socket first, so this lambda is skipped for them.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_connections.remove(socket);
            socket->deleteLater();
        });
    }
}

// Returns true only for a complete request and then removes its bytes from buf. False with
// malformed unset means more bytes are needed, and buf is left untouched.
bool HttpPeer::parseRequest(QByteArray &buf, Request &out, bool &malformed)
{
    malformed = false;
    const qsizetype headEnd = buf.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return false;
    // Lines are split on '\n', and a trailing '\r' is stripped from each header line.
    const QList<QByteArray> lines = buf.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    // Two spaces in a row give an empty part, which makes the count wrong and the request
    // malformed.
    if (requestLine.size() != 3) {
        malformed = true;
        return false;
    }
    Request r;
    r.method = requestLine[0];
    r.target = requestLine[1];
    r.version = requestLine[2];
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        const qsizetype colon = line.indexOf(':');
        // A line with no colon, or with an empty name, is malformed.
        if (colon <= 0) {
            malformed = true;
            return false;
        }
        // Leading blanks belong to the syntax; trailing ones are kept as sent.
        QByteArray value = line.mid(colon + 1);
        while (value.startsWith(' ') || value.startsWith('\t'))
            value.remove(0, 1);
        r.headers.append({line.left(colon), value});
    }
    const qsizetype bodyStart = headEnd + 4;
    qsizetype consumed = bodyStart;
    // Chunked encoding takes precedence over Content-Length. With neither header the request has
    // no body.
    if (r.header("Transfer-Encoding").toLower().contains("chunked")) {
        const qsizetype n = dechunk(buf, bodyStart, r.body);
        if (n < 0) {
            malformed = true;
            return false;
        }
        // r is discarded, and the whole request is parsed again from the buffer on the next read.
        if (n == 0)
            return false;
        consumed += n;
    } else if (r.hasHeader("Content-Length")) {
        bool ok = false;
        const qlonglong length = r.header("Content-Length").trimmed().toLongLong(&ok);
        if (!ok || length < 0) {
            malformed = true;
            return false;
        }
        // With headEnd 40 the body starts at 44, so a Content-Length of 10 needs at least 54
        // buffered bytes.
        if (buf.size() < bodyStart + length)
            return false;
        r.body = buf.mid(bodyStart, length);
        consumed += length;
    }
    buf.remove(0, consumed);
    out = std::move(r);
    return true;
}

void HttpPeer::onReadyRead(QTcpSocket *socket)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    // Bytes are buffered even while the connection is stalled, so pipelined requests wait here.
    it->buffer += socket->readAll();
    // One request at a time per connection: the next is parsed once this one is answered.
    if (it->stalled)
        return;
    Request request;
    bool malformed = false;
    if (!parseRequest(it->buffer, request, malformed)) {
        if (malformed)
            closeAbruptly(socket);
        return;
    }
    // Set before answering, so reads that arrive during a delay or a hang only add to the buffer.
    it->stalled = true;
    // Serials start at 1 and are shared by all connections.
    request.serial = ++m_received;
    it->request = request;
    m_requests.append(request);
    emit requestReceived(request);
    answer(socket, request);
}

HttpPeer::Reply HttpPeer::nextReply(const Request &request)
{
    // A handler overrides the queue completely. With neither, the client gets a 500 naming the
    // gap.
    if (m_handler)
        return m_handler(request);
    if (!m_queue.empty()) {
        Reply r = m_queue.front();
        m_queue.pop_front();
        return r;
    }
    return Reply::text(500, "HttpPeer: no reply scripted");
}

void HttpPeer::answer(QTcpSocket *socket, const Request &request)
{
    const Reply reply = nextReply(request);
    if (reply.delay.count() > 0) {
        // The socket may be deleted or dropped before the timer fires, so both the QPointer and
        // the map are checked.
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(reply.delay, this, [this, guard, reply] {
            if (guard && m_connections.contains(guard.data()))
                write(guard.data(), reply);
        });
        return;
    }
    write(socket, reply);
}

void HttpPeer::closeAbruptly(QTcpSocket *socket)
{
    m_connections.remove(socket);
    // Cutting signals first stops the disconnected lambda from running again. deleteLater waits
    // until pending events on the socket are handled.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void HttpPeer::closeGracefully(QTcpSocket *socket)
{
    m_connections.remove(socket);
    socket->disconnect(this);
    // Deletion waits for the disconnect, so pending output can be sent first.
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->disconnectFromHost();
}

void HttpPeer::write(QTcpSocket *socket, const Reply &reply)
{
    switch (reply.mode) {
    case Reply::Mode::Close:
        closeAbruptly(socket);
        return;
    case Reply::Mode::Hang:
        // The connection stays stalled, so nothing more is parsed from it until the held
        // connection is answered.
        if (auto it = m_connections.find(socket); it != m_connections.end()) {
            it->held = true;
            it->heldSince = ++m_holdCounter;
        }
        return; // stays stalled
    case Reply::Mode::Raw:
        socket->write(reply.body);
        closeGracefully(socket);
        return;
    case Reply::Mode::Respond:
    case Reply::Mode::HeadersThenHang:
        break;
    }

    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' '
        + (reply.reason.isEmpty() ? reasonFor(reply.status) : reply.reason) + "\r\n";
    bool hasLength = false;
    for (const Header &h : reply.headers) {
        // Content-Length is added only if the reply lacks one, so a scripted header can state a
        // different length than the body.
        hasLength = hasLength || sameName(h.first, "Content-Length");
        out += h.first + ": " + h.second + "\r\n";
    }
    if (!hasLength)
        out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    out += "\r\n";
    // A negative partialBytes sends the whole body. With a 100-byte body and partialBytes 10, the
    // header says 100 and only 10 bytes are sent.
    socket->write(out + (reply.partialBytes < 0 ? reply.body : reply.body.left(reply.partialBytes)));
    if (reply.mode == Reply::Mode::HeadersThenHang)
        return; // stays stalled
    if (reply.closeAfter) {
        closeGracefully(socket);
        return;
    }
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    // Buffered pipelined bytes are parsed on the next event loop turn rather than recursively. The
    // QPointer guards against the socket being deleted before then.
    it->stalled = false;
    if (!it->buffer.isEmpty())
        QTimer::singleShot(0, this, [this, guard = QPointer<QTcpSocket>(socket)] {
            if (guard)
                onReadyRead(guard.data());
        });
}

} // namespace cobblewick
