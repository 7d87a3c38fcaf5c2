// The real program ended from outside, as a desktop's logout, a terminal's Ctrl+C or a closed
// terminal ends it: it handles the signal and exits by itself, promptly and cleanly.

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

class TestAppExitProgram : public QObject {
    Q_OBJECT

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
        QTemporaryDir runtime; // a private single-instance socket: this start is the first
        QTemporaryDir home; // no stored settings or kept transcripts
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("COBBLEWICK_API"), QStringLiteral("http://127.0.0.1:9"));
        env.remove(QStringLiteral("COBBLEWICK_UPDATE_FEED"));
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(COBBLEWICK_PATH), QStringList{});
        QVERIFY(program.waitForStarted());

        // The instance's socket is there once the signals are handled.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(runtime.filePath(QStringLiteral("cobblewick.socket"))), 30000);
        QCOMPARE(::kill(pid_t(program.processId()), signal), 0);

        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestAppExitProgram)
#include "tst_app_exit_program.moc"
