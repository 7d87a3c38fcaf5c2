#pragma once

#include "platform/Scheduler.h"
#include "transcription/DeepgramTransport.h"

#include <QList>
#include <QSslCertificate>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace cobblewick {

// How a speech-service stream reaches the service. The defaults are the application's;
// tests swap in virtual time, a local host, trust in their own certificate or a transport.
struct DeepgramStreamOptions {
    std::shared_ptr<Scheduler> scheduler = Scheduler::system();
    // The streaming host ("host" or "host:port"); AppConfig::deepgramHost() when unset.
    std::optional<QString> host;
    // Certificates trusted in addition to the system's.
    QList<QSslCertificate> extraCaCertificates;
    // Waiting for the socket to open longer than this counts as a failure.
    std::chrono::milliseconds connectTimeout{60000};
    // False runs the stream on the thread that makes it instead of a thread of its own.
    bool ownThread = true;
    // The WebSocket transport when unset.
    DeepgramTransportFactory transportFactory;
};

} // namespace cobblewick
