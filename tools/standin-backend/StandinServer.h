#pragma once

#include <QObject>

#include <memory>

class QHttpServer;

namespace cobblewick {

class StandinBackend;

// Serves a stand-in backend over HTTP on the loopback address.
class StandinServer : public QObject {
    Q_OBJECT
public:
    // backend must outlive the server.
    explicit StandinServer(StandinBackend &backend, QObject *parent = nullptr);
    ~StandinServer() override;

    // Listens on 127.0.0.1 at port, or at a free port when it is 0. Returns the port, or 0
    // when it cannot listen.
    quint16 listen(quint16 port = 0);

private:
    StandinBackend &m_backend;
    std::unique_ptr<QHttpServer> m_http;
};

} // namespace cobblewick
