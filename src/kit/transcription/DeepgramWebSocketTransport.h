#pragma once

#include "transcription/DeepgramTransport.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>

class QWebSocket;

namespace cobblewick {

// The transport over QWebSocket (TLS verified, with extra trusted certificates if given).
// The socket belongs to the stream's context object, so a cancelled socket can finish its
// close handshake after this object is gone.
class DeepgramWebSocketTransport final : public QObject, public DeepgramTransport {
public:
    DeepgramWebSocketTransport(QObject *context, Callbacks callbacks, const QList<QSslCertificate> &extraCaCertificates);
    ~DeepgramWebSocketTransport() override;

    void open(const QNetworkRequest &request) override;
    void sendBinary(const QByteArray &data) override;
    void sendText(const QString &text) override;
    void cancel() override;

private:
    QPointer<QWebSocket> m_socket;
    Callbacks m_callbacks;
    bool m_opened = false;
    bool m_ended = false;
};

} // namespace cobblewick
