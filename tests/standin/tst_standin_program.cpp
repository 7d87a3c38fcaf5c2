// The stand-in backend's program: prints where it serves, says how it writes, and serves.

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

class TestStandinProgram : public QObject {
    Q_OBJECT

private slots:
    void servesOnThePortItPrints()
    {
        QProcess program;
        program.start(QStringLiteral(STANDIN_BACKEND_PATH), {QStringLiteral("--processing-delay"), QStringLiteral("0.5")});
        QVERIFY(program.waitForStarted());
        while (!program.canReadLine())
            QVERIFY(program.waitForReadyRead(10000));
        const QUrl base(QString::fromLatin1(program.readLine().trimmed()));
        QCOMPARE(base.host(), QStringLiteral("127.0.0.1"));
        QVERIFY(base.port() > 0);

        QNetworkAccessManager network;
        QNetworkReply *reply = network.get(QNetworkRequest(QUrl(base.toString() + QStringLiteral("/templates"))));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(10000));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 401); // not signed in
        delete reply;

        program.terminate();
        QVERIFY(program.waitForFinished(10000));
        const QString said = QString::fromUtf8(program.readAllStandardError());
        QVERIFY2(said.contains(QStringLiteral("not with the language model of a real backend")), qPrintable(said));
    }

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
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitCode(), 2);
        QVERIFY(program.readAllStandardOutput().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestStandinProgram)
#include "tst_standin_program.moc"
