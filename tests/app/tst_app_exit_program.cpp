// The real program ended from outside, as a desktop's logout, a terminal's Ctrl+C or a closed
// terminal ends it: it handles the signal and exits by itself, promptly and cleanly. Started
// again while it runs, the second start says so in its terminal and ends.

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

class TestAppExitProgram : public QObject {
    Q_OBJECT

    // A private single-instance socket, and no stored settings or kept transcripts.
    struct Sandbox {
        QTemporaryDir runtime;
        QTemporaryDir home;

        QProcessEnvironment environment() const
        {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
            env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
            env.insert(QStringLiteral("COBBLEWICK_API"), QStringLiteral("http://127.0.0.1:9"));
            env.remove(QStringLiteral("COBBLEWICK_UPDATE_FEED"));
            return env;
        }
    };

    // Starts the program as the sandbox's one instance; returns once it is reached as such,
    // its signals handled.
    static void startFirst(QProcess &program, const Sandbox &sandbox)
    {
        program.setProcessEnvironment(sandbox.environment());
        program.start(QStringLiteral(COBBLEWICK_PATH), QStringList{});
        QVERIFY(program.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(sandbox.runtime.filePath(QStringLiteral("cobblewick.socket"))), 30000);
    }

private slots:
    void aSignalEndsItCleanly_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }

    void aSignalEndsItCleanly()
    {
        QFETCH(int, signal);
        const Sandbox sandbox;
        QProcess program;
        startFirst(program, sandbox);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(::kill(pid_t(program.processId()), signal), 0);

        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }

    void aSecondStartSaysOneRuns()
    {
        const Sandbox sandbox;
        QProcess first;
        startFirst(first, sandbox);
        if (QTest::currentTestFailed())
            return;
        QProcess second;
        second.setProcessEnvironment(sandbox.environment());
        second.start(QStringLiteral(COBBLEWICK_PATH), QStringList{});
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(second.readAllStandardOutput(),
                 QByteArray("Cobblewick is already running; its window was brought to the front.\n"));
        QCOMPARE(first.state(), QProcess::Running);
        QCOMPARE(::kill(pid_t(first.processId()), SIGTERM), 0);
        QVERIFY(first.waitForFinished(30000));
    }
};

QTEST_GUILESS_MAIN(TestAppExitProgram)
#include "tst_app_exit_program.moc"
