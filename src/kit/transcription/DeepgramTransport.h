#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class QNetworkRequest;
class QObject;

namespace cobblewick {

// One WebSocket connection attempt of a speech-service stream. Callbacks run later on the
// stream's thread, never from inside a call to this object, and end with exactly one of
// closed (the far end sent a close frame) or failed (anything else). Nothing is reported
// after cancel() or destruction.
class DeepgramTransport {
public:
    struct Callbacks {
        std::function<void()> opened;
        std::function<void(const QByteArray &message)> message; // text messages as UTF-8
        std::function<void(int closeCode)> closed;
        std::function<void(const QString &error)> failed;
    };

    virtual ~DeepgramTransport() = default;

    virtual void open(const QNetworkRequest &request) = 0;
    virtual void sendBinary(const QByteArray &data) = 0;
    virtual void sendText(const QString &text) = 0;
    // Closes with 1001 (going away).
    virtual void cancel() = 0;
};

// Makes the transport of one connection attempt; context is the stream's object on its thread.
using DeepgramTransportFactory =
    std::function<std::unique_ptr<DeepgramTransport>(QObject *context, DeepgramTransport::Callbacks callbacks)>;

} // namespace cobblewick
