// The stand-in backend's program: prints where it serves, says how it writes, and serves.

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestStandinProgram : public QObject {
    Q_OBJECT

private slots:
    // Starts the backend with a half-second processing delay and takes the first line it prints as
    // its base URL. That URL must be on loopback with a real port. A request that is not signed in
    // must get 401. After the program is stopped, its standard error must say that it does not use
    // a real language model.
    void servesOnThePortItPrints()
    {
        QProcess program;
        program.start(QStringLiteral(STANDIN_BACKEND_PATH), {QStringLiteral("--processing-delay"), QStringLiteral("0.5")});
        QVERIFY(program.waitForStarted());
        // waitForReadyRead can return with only part of a line, so the loop waits until a whole
        // line is there; any single wait over 10 s fails the test.
        while (!program.canReadLine())
            QVERIFY(program.waitForReadyRead(10000));
        const QUrl base(QString::fromLatin1(program.readLine().trimmed()));
        QCOMPARE(base.host(), QStringLiteral("127.0.0.1"));
        QVERIFY(base.port() > 0);

        QNetworkAccessManager network;
        QNetworkReply *reply = network.get(QNetworkRequest(QUrl(base.toString() + QStringLiteral("/templates"))));
        // The spy is attached after get, because the reply's finished signal arrives through the
        // event loop, which only runs inside wait.
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(10000));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 401); // not signed in
        delete reply;

        program.terminate();
        QVERIFY(program.waitForFinished(10000));
        // Standard error is read only after the program has finished, so everything it wrote is
        // there.
        const QString said = QString::fromUtf8(program.readAllStandardError());
        QVERIFY2(said.contains(QStringLiteral("not with the language model of a real backend")), qPrintable(said));
    }

    // Given a data folder, it keeps its practice there and says where; a damaged file there
    // is set aside with a word on standard error, and it serves all the same.
    void keepsThePracticeInItsDataFolder()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString folder = dir.filePath(QStringLiteral("demo"));
        const QString file = folder + QStringLiteral("/standin-state.json");
        // Two runs on the same folder. The first starts where neither the folder nor the file
        // exists. The second starts after the file has been overwritten with broken JSON. Both
        // must name the file, save a state with a run tag, and serve.
        for (const bool damaged : {false, true}) {
            if (damaged) {
                QFile broken(file);
                QVERIFY(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
                // A JSON object cut off after its first member, so it cannot be parsed.
                broken.write("{\"version\":1,");
            }
            QProcess program;
            program.start(QStringLiteral(STANDIN_BACKEND_PATH), {QStringLiteral("--data-dir"), folder});
            QVERIFY(program.waitForStarted());
            while (!program.canReadLine())
                QVERIFY(program.waitForReadyRead(10000));
            QVERIFY(program.readLine().startsWith("http://127.0.0.1:"));
            program.terminate();
            QVERIFY(program.waitForFinished(10000));
            const QString said = QString::fromUtf8(program.readAllStandardError());
            QVERIFY2(said.contains(file + QStringLiteral("; remove it to start afresh")), qPrintable(said));
            // The set-aside message must appear in the damaged run and only there.
            QCOMPARE(said.contains(QStringLiteral("It was set aside as")), damaged);
            QFile saved(file);
            QVERIFY(saved.open(QIODevice::ReadOnly));
            QVERIFY(saved.readAll().contains("\"run_tag\""));
        }
    }

    // Each row must make the program exit with code 2 before it serves. 70000 is above 65535, the
    // largest TCP port.
    void refusesBadArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("port too large") << QStringList{QStringLiteral("--port"), QStringLiteral("70000")};
        QTest::newRow("port not a number") << QStringList{QStringLiteral("--port"), QStringLiteral("http")};
        QTest::newRow("negative delay") << QStringList{QStringLiteral("--processing-delay"), QStringLiteral("-1")};
    }

    void refusesBadArguments()
    {
        QFETCH(QStringList, arguments);
        QProcess program;
        program.start(QStringLiteral(STANDIN_BACKEND_PATH), arguments);
        // The program waits to finish rather than just start, since bad arguments should end it by
        // itself.
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitCode(), 2);
        // An empty standard output means the serving URL line was never printed.
        QVERIFY(program.readAllStandardOutput().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestStandinProgram)
#include "tst_standin_program.moc"
