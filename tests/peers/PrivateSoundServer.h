#pragma once

// A sound server of the test's own, apart from the fixture's shared one, that the test starts
// and stops (a lost or restarted server) with the fixture's script and devices.

#include <QByteArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QtGlobal>

namespace cobblewick::testing {

#ifdef COBBLEWICK_SOUND_SERVER_FIXTURE
// While it lives, new connections of the process and its children go to it (PULSE_SERVER),
// whether it runs or not; it is stopped and the shared one is in place again once it goes.
class PrivateSoundServer {
public:
    PrivateSoundServer()
        : m_shared(qgetenv("PULSE_SERVER"))
    {
        qputenv("PULSE_SERVER", "unix:" + m_folder.path().toUtf8() + "/runtime/native");
    }
    ~PrivateSoundServer()
    {
        qputenv("PULSE_SERVER", m_shared);
        stop();
    }
    PrivateSoundServer(const PrivateSoundServer &) = delete;
    PrivateSoundServer &operator=(const PrivateSoundServer &) = delete;

    // Starts it afresh with the fixture's devices; the same kind of server as the test's own.
    bool start() { return run(QStringLiteral("start")); }
    bool stop() { return run(QStringLiteral("stop")); }

private:
    bool run(const QString &command)
    {
        QProcess process;
        process.start(QStringLiteral(COBBLEWICK_SOUND_SERVER_FIXTURE),
                      {command, m_folder.path(), qEnvironmentVariable("COBBLEWICK_SOUND_SERVER")});
        return m_folder.isValid() && process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0;
    }

    const QByteArray m_shared;
    QTemporaryDir m_folder;
};
#endif

} // namespace cobblewick::testing
