/*
 * Tests SingleInstance::forwardOrBecome, which either listens on a local socket path and returns
 * an instance, or finds one already listening, hands its arguments over and returns null. The
 * listening instance emits urlReceived for each absolute URL it is sent, and activationRequested
 * when a start carried no usable URL. Every slot uses the same socket path. Destroying an instance
 * removes its socket file, so the first call in each slot becomes the instance again.
 */
#include "platform/SingleInstance.h"

#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace cobblewick;

class TestSingleInstance : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // One path inside m_dir, shared by every slot.
    QString socketPath() const { return m_dir.filePath(QStringLiteral("instance.socket")); }

private slots:
    void firstBecomesTheInstanceSecondForwards()
    {
        // With nobody listening and no arguments, this call becomes the instance.
        auto first = SingleInstance::forwardOrBecome(socketPath(), {});
        QVERIFY(first);
        QVERIFY(first->isListening());
        QSignalSpy received(first.get(), &SingleInstance::urlReceived);

        // Arguments that are not absolute URLs are dropped by the receiver.
        const QStringList args{QStringLiteral("com.example.app:/oauth2redirect?code=4%2F0A&state=S"),
                               QStringLiteral("--verbose"), QStringLiteral("relative/path"),
                               QStringLiteral("app-cobblewick:/oauth2redirect?error=access_denied")};
        // A null result means the arguments were forwarded. Of the four, only indexes 0 and 3 are
        // absolute URLs, so exactly two signals arrive, in argument order.
        QVERIFY(!SingleInstance::forwardOrBecome(socketPath(), args));
        QTRY_COMPARE(received.size(), 2);
        QCOMPARE(received.at(0).at(0).toUrl(), QUrl(args.at(0)));
        QCOMPARE(received.at(1).at(0).toUrl(), QUrl(args.at(3)));
    }

    void startWithoutUrlAsksForActivation()
    {
        auto first = SingleInstance::forwardOrBecome(socketPath(), {});
        QVERIFY(first && first->isListening());
        QSignalSpy received(first.get(), &SingleInstance::urlReceived);
        QSignalSpy activations(first.get(), &SingleInstance::activationRequested);

        // A start with a URL only hands it over; one with none (or no usable one) asks to be seen.
        QVERIFY(!SingleInstance::forwardOrBecome(socketPath(), {QStringLiteral("s:/cb?code=1")}));
        // Only the first of these three starts carries a URL. The other two, with nothing or only
        // a flag and an empty string, each ask for activation, hence 2 activations and 1 URL.
        QVERIFY(!SingleInstance::forwardOrBecome(socketPath(), {}));
        QVERIFY(!SingleInstance::forwardOrBecome(socketPath(), {QStringLiteral("--verbose"), QString()}));
        QTRY_COMPARE(activations.size(), 2);
        QCOMPARE(received.size(), 1);

        // Only asking whether an instance is alive, as a new start does with a stale socket, raises nothing.
        QLocalSocket probe;
        // A connection that sends nothing and disconnects raises no signal. The URL forwarded
        // afterwards from another process still arrives, so the instance keeps serving.
        probe.connectToServer(socketPath());
        QVERIFY(probe.waitForConnected(5000));
        probe.disconnectFromServer();
        QProcess withUrl;
        // FORWARD_URL_PATH is a program path defined at build time. It takes the socket path first
        // and the arguments to forward after it.
        withUrl.start(QStringLiteral(FORWARD_URL_PATH), {socketPath(), QStringLiteral("s:/cb?code=2")});
        QVERIFY(withUrl.waitForFinished(30000));
        QTRY_COMPARE(received.size(), 2);
        QCOMPARE(activations.size(), 2);
    }

    void anotherProcessHandsOverAndExits()
    {
        auto first = SingleInstance::forwardOrBecome(socketPath(), {});
        QVERIFY(first && first->isListening());
        QSignalSpy received(first.get(), &SingleInstance::urlReceived);

        QProcess second;
        second.start(QStringLiteral(FORWARD_URL_PATH),
                     {socketPath(), QStringLiteral("s:/oauth2redirect?code=c&state=t")});
        // The forwarding process exits normally with code 0 once it has handed the URL over.
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(received.at(0).at(0).toUrl(), QUrl(QStringLiteral("s:/oauth2redirect?code=c&state=t")));

        QSignalSpy activations(first.get(), &SingleInstance::activationRequested);
        QProcess third;
        // Given only the socket path, the process sends no URL and asks for activation.
        third.start(QStringLiteral(FORWARD_URL_PATH), {socketPath()});
        QVERIFY(third.waitForFinished(30000));
        QCOMPARE(third.exitCode(), 0);
        QTRY_COMPARE(activations.size(), 1);
        QCOMPARE(received.size(), 1);
    }

    void staleSocketFileIsTakenOver()
    {
        // What a crashed instance leaves behind: the path exists, nobody listens.
        QFile stale(socketPath());
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        // A plain file sits at the path but nothing listens, so the connection fails. This start
        // becomes the instance and listens, even though it was given a URL.
        auto instance = SingleInstance::forwardOrBecome(socketPath(), {QStringLiteral("s:/x")});
        QVERIFY(instance);
        QVERIFY(instance->isListening());
    }

    void socketIsRemovedWithTheInstance()
    {
        {
            auto instance = SingleInstance::forwardOrBecome(socketPath(), {});
            QVERIFY(instance && instance->isListening());
            QVERIFY(QFile::exists(socketPath()));
        }
        // After the instance is destroyed the file is gone, and a new start at the same path
        // becomes the instance again.
        QVERIFY(!QFile::exists(socketPath()));
        QVERIFY(SingleInstance::forwardOrBecome(socketPath(), {}));
    }

    void oversizedMessageIsDropped()
    {
        auto instance = SingleInstance::forwardOrBecome(socketPath(), {});
        QVERIFY(instance && instance->isListening());
        QSignalSpy received(instance.get(), &SingleInstance::urlReceived);

        QLocalSocket socket;
        socket.connectToServer(socketPath());
        QVERIFY(socket.waitForConnected(5000));
        // A well-formed line after more than the limit without a line break.
        socket.write(QByteArray(SingleInstance::maxMessageBytes + 1, 'a') + "\ns:/late\n");
        QTRY_COMPARE(socket.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(received.size(), 0);
    }

    void defaultPathIsInTheRuntimeFolder()
    {
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", m_dir.path().toUtf8());
        QCOMPARE(SingleInstance::defaultSocketPath(), m_dir.filePath(QStringLiteral("cobblewick.socket")));
        qputenv("XDG_RUNTIME_DIR", "relative");
        // A relative XDG_RUNTIME_DIR is ignored; the path falls back to the temporary folder with
        // a "cobblewick-" prefix.
        QVERIFY(SingleInstance::defaultSocketPath().startsWith(QDir::tempPath() + QStringLiteral("/cobblewick-")));
        qputenv("XDG_RUNTIME_DIR", saved);
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
