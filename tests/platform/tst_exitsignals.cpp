// The signals that end the process from outside reach the event loop, the first as such and
// the second as a repetition; the third ends the process even with its event loop stuck.
// Once the object is gone the signals find the former handlers again.

#include "platform/ExitSignals.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <unistd.h>

using namespace cobblewick;

namespace {

volatile sig_atomic_t g_formerCalls = 0;

void former(int)
{
    g_formerCalls = g_formerCalls + 1;
}

} // namespace

class TestExitSignals : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        g_formerCalls = 0;
        for (int signal : ExitSignals::handled)
            std::signal(signal, former);
    }

    void cleanup()
    {
        for (int signal : ExitSignals::handled)
            std::signal(signal, SIG_DFL);
    }

    void theFirstSignalIsReceivedAndTheSecondRepeated_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }

    // A second signal must not end the process while the first is still being handled: it
    // comes as a repetition, however fast it follows.
    void theFirstSignalIsReceivedAndTheSecondRepeated()
    {
        QFETCH(int, signal);
        ExitSignals exitSignals;
        QSignalSpy received(&exitSignals, &ExitSignals::received);
        QSignalSpy repeated(&exitSignals, &ExitSignals::repeated);
        QCOMPARE(::kill(::getpid(), signal), 0);
        QCOMPARE(::kill(::getpid(), SIGHUP), 0);
        QTRY_COMPARE(repeated.count(), 1);
        QCOMPARE(received.count(), 1);
        QCOMPARE(received.first().first().toInt(), signal);
        QCOMPARE(repeated.first().first().toInt(), int(SIGHUP));
        QCOMPARE(int(g_formerCalls), 0);
    }

    void theThirdSignalEndsAStuckProcess_data()
    {
        QTest::addColumn<QList<int>>("sent");
        QTest::newRow("terminated thrice") << QList<int>{SIGTERM, SIGTERM, SIGTERM};
        QTest::newRow("Ctrl+C, then the terminal closed") << QList<int>{SIGINT, SIGINT, SIGHUP};
        QTest::newRow("a mix") << QList<int>{SIGHUP, SIGTERM, SIGINT};
    }

    // The event loop that should end the process is stuck in a read, so only the handler
    // can: two signals leave the process running, the third ends it by that signal.
    void theThirdSignalEndsAStuckProcess()
    {
        QFETCH(QList<int>, sent);
        QProcess stuck;
        stuck.start(QStringLiteral(STUCK_ON_EXIT_PATH), QStringList{});
        QVERIFY(stuck.waitForStarted());
        const auto readLine = [&stuck] {
            while (!stuck.canReadLine() && stuck.waitForReadyRead(30000)) { }
            return stuck.readLine().trimmed();
        };
        QCOMPARE(readLine(), "ready");
        const auto pid = pid_t(stuck.processId());
        QCOMPARE(::kill(pid, sent.at(0)), 0);
        QCOMPARE(readLine(), "stuck");
        QCOMPARE(::kill(pid, sent.at(1)), 0);
        // Pending, the signal interrupts the read before the line is taken.
        stuck.write("still here\n");
        QCOMPARE(readLine(), "still here");
        QCOMPARE(stuck.state(), QProcess::Running);

        QCOMPARE(::kill(pid, sent.at(2)), 0);
        QVERIFY(stuck.waitForFinished(30000));
        QCOMPARE(stuck.exitStatus(), QProcess::CrashExit);
        QCOMPARE(stuck.exitCode(), sent.at(2));
    }

    // Started under nohup: a hang-up is not ours to handle.
    void anIgnoredSignalStaysIgnored()
    {
        std::signal(SIGHUP, SIG_IGN);
        {
            ExitSignals exitSignals;
            QSignalSpy received(&exitSignals, &ExitSignals::received);
            QCOMPARE(::kill(::getpid(), SIGHUP), 0);
            QCOMPARE(::kill(::getpid(), SIGTERM), 0);
            QTRY_COMPARE(received.count(), 1);
            QCOMPARE(received.first().first().toInt(), int(SIGTERM));
        }
        struct sigaction now = {};
        QCOMPARE(::sigaction(SIGHUP, nullptr, &now), 0);
        QVERIFY(now.sa_handler == SIG_IGN);
    }

    void theFormerHandlersAreBackWhenItGoes()
    {
        {
            ExitSignals exitSignals;
        }
        for (int signal : ExitSignals::handled)
            QCOMPARE(::kill(::getpid(), signal), 0);
        QTRY_COMPARE(int(g_formerCalls), 3);
    }
};

QTEST_GUILESS_MAIN(TestExitSignals)
#include "tst_exitsignals.moc"
