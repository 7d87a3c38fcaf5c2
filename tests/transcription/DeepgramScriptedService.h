#pragma once

#include "VirtualScheduler.h"
#include "transcription/DeepgramStreamOptions.h"
#include "transcription/DeepgramTransport.h"

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QString>

#include <chrono>
#include <memory>

namespace cobblewick {

// A speech service played by the test: every connection attempt of a stream becomes a
// ScriptedSocket that records what the stream sent (with the virtual time) and lets the
// test open, answer, close or fail it.
class DeepgramScriptedService {
public:
    // One outgoing message in send order: at is virtual time truncated to whole milliseconds, and
    // binary tells audio frames from text messages.
    struct Sent {
        std::chrono::milliseconds at;
        bool binary;
        QByteArray data;
    };

    struct Socket {
        QNetworkRequest request;
        bool openCalled = false;
        bool cancelled = false;
        QList<Sent> sent;
        // The stream's handlers; tests call opened, message, failed or closed on them to act as
        // the remote end.
        DeepgramTransport::Callbacks callbacks;

        // Keeps send order, so frames().at(n) is the n-th audio frame on this socket.
        QList<QByteArray> frames() const
        {
            QList<QByteArray> out;
            for (const Sent &s : sent) {
                if (s.binary)
                    out.append(s.data);
            }
            return out;
        }
        QList<QByteArray> texts() const
        {
            QList<QByteArray> out;
            for (const Sent &s : sent) {
                if (!s.binary)
                    out.append(s.data);
            }
            return out;
        }
    };

    explicit DeepgramScriptedService(std::shared_ptr<VirtualScheduler> clock) : m_clock(std::move(clock)) {}

    DeepgramTransportFactory factory()
    {
        // The context object is ignored, and each call adds a new Socket, so sockets.size() counts
        // connection attempts.
        return [this](QObject *, DeepgramTransport::Callbacks callbacks) -> std::unique_ptr<DeepgramTransport> {
            auto socket = std::make_shared<Socket>();
            socket->callbacks = std::move(callbacks);
            sockets.append(socket);
            return std::make_unique<Transport>(socket, m_clock);
        };
    }

    // A stream on the test thread and virtual time, talking to this service.
    DeepgramStreamOptions streamOptions()
    {
        DeepgramStreamOptions options;
        options.scheduler = m_clock;
        options.host = QStringLiteral("speech.test");
        // The stream then runs on the test thread; queued work needs
        // QCoreApplication::sendPostedEvents or a clock advance to run.
        options.ownThread = false;
        options.transportFactory = factory();
        return options;
    }

    QList<std::shared_ptr<Socket>> sockets;
    // Precondition: at least one connection attempt has been made, because QList::last needs a
    // non-empty list.
    Socket &last() { return *sockets.last(); }

private:
    class Transport final : public DeepgramTransport {
    public:
        Transport(std::shared_ptr<Socket> socket, std::shared_ptr<VirtualScheduler> clock)
            : m_socket(std::move(socket)), m_clock(std::move(clock))
        {
        }
        void open(const QNetworkRequest &request) override
        {
            m_socket->request = request;
            m_socket->openCalled = true;
        }
        void sendBinary(const QByteArray &data) override { record(true, data); }
        void sendText(const QString &text) override { record(false, text.toUtf8()); }
        void cancel() override { m_socket->cancelled = true; }

    private:
        void record(bool binary, const QByteArray &data)
        {
            // duration_cast truncates, so a virtual time of 100.9 ms is recorded as 100 ms.
            m_socket->sent.append(
                {std::chrono::duration_cast<std::chrono::milliseconds>(m_clock->now()), binary, data});
        }
        std::shared_ptr<Socket> m_socket;
        std::shared_ptr<VirtualScheduler> m_clock;
    };

    std::shared_ptr<VirtualScheduler> m_clock;
};

} // namespace cobblewick
