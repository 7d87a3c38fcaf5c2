/*
 * Bridges Qt's HTTP server and StandinBackend. Each incoming request is copied into a
 * StandinRequest, answered by the backend's handle, and written back with the backend's status and
 * body as JSON. All routing and state stay in the backend.
 */
#include "StandinServer.h"

#include "StandinBackend.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>

namespace cobblewick {

namespace {

// Turns the method into the upper-case text that StandinRequest holds; any method not listed
// becomes UNKNOWN.
QByteArray methodText(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    case QHttpServerRequest::Method::Connect: return "CONNECT";
    case QHttpServerRequest::Method::Trace: return "TRACE";
    default: return "UNKNOWN";
    }
}

// Matches header names without regard to case. A missing header gives an empty value, which
// StandinRequest reads as no Authorization.
QByteArray headerValue(const QHttpServerRequest &request, const QByteArray &name)
{
    for (const auto &[key, value] : request.headers()) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

} // namespace

StandinServer::StandinServer(StandinBackend &backend, QObject *parent)
    : QObject(parent), m_backend(backend), m_http(std::make_unique<QHttpServer>())
{
    // No routes of its own: every request reaches the backend's one dispatcher.
    m_http->setMissingHandler([this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
        StandinRequest in;
        in.method = methodText(request.method());
        // Kept percent-encoded so that an escaped slash inside an id stays within its own path
        // segment.
        in.path = request.url().path(QUrl::FullyEncoded);
        in.query = request.query();
        in.authorization = headerValue(request, "Authorization");
        in.body = request.body();
        const StandinResponse out = m_backend.handle(in);
        responder.write(out.body, "application/json", QHttpServerResponder::StatusCode(out.status));
    });
}

// Defined here, where QHttpServer is a complete type, as the unique_ptr needs.
StandinServer::~StandinServer() = default;

quint16 StandinServer::listen(quint16 port)
{
    return m_http->listen(QHostAddress(QHostAddress::LocalHost), port);
}

} // namespace cobblewick
