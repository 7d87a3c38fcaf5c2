// The program's development sign-in: a normal build refuses the option; a development build
// (COBBLEWICK_DEV_SIGN_IN) signs in at start against the stand-in backend's program.

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestAppDevSignInProgram : public QObject {
    Q_OBJECT

    QTemporaryDir m_runtime; // a private single-instance socket: this start is the first
    QTemporaryDir m_config;  // no stored appearance

    QProcessEnvironment environment(const QString &api) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
        env.insert(QStringLiteral("COBBLEWICK_API"), api);
        env.remove(QStringLiteral("COBBLEWICK_UPDATE_FEED"));
        return env;
    }

private slots:
    void releaseBuildRefusesTheOption()
    {
#ifdef COBBLEWICK_DEV_SIGN_IN
        QSKIP("this build has the development sign-in");
#endif
        QProcess program;
        program.setProcessEnvironment(environment(QStringLiteral("http://127.0.0.1:9")));
        program.start(QStringLiteral(COBBLEWICK_PATH),
                      {QStringLiteral("--dev-sign-in"), QStringLiteral("--quit-after-first-paint")});
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 2);
        QVERIFY(program.readAllStandardOutput().isEmpty()); // no window was painted
        const QByteArray said = program.readAllStandardError();
        QVERIFY2(said.contains("unknown option --dev-sign-in"), said.constData());
    }

    void developmentBuildSignsIn()
    {
#ifndef COBBLEWICK_DEV_SIGN_IN
        QSKIP("this build has no development sign-in (the demo preset has)");
#endif
        QProcess backend;
        backend.start(QStringLiteral(STANDIN_BACKEND_PATH), QStringList{});
        QVERIFY(backend.waitForStarted());
        while (!backend.canReadLine())
            QVERIFY(backend.waitForReadyRead(10000));
        const QString base = QString::fromLatin1(backend.readLine().trimmed());

        // It reports its first paint once signed in with the lists loaded, and then quits.
        QProcess program;
        program.setProcessEnvironment(environment(base));
        program.start(QStringLiteral(COBBLEWICK_PATH),
                      {QStringLiteral("--dev-sign-in"), QStringLiteral("--quit-after-first-paint")});
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(program.readAllStandardOutput(), QByteArray("first-paint\n"));

        backend.terminate();
        QVERIFY(backend.waitForFinished(10000));
    }
};

QTEST_GUILESS_MAIN(TestAppDevSignInProgram)
#include "tst_app_devsignin_program.moc"
