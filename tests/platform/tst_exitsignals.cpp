// The signals that end the process from outside reach the event loop, the first as such and
// later ones as repetitions; once the object is gone they find the former handlers again.

#include "platform/ExitSignals.h"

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

    void theFirstSignalIsReceivedAndLaterOnesRepeated_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }

    // A second signal must not end the process while the first is still being handled: it
    // comes as a repetition, however fast it follows.
    void theFirstSignalIsReceivedAndLaterOnesRepeated()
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
        QCOMPARE(::kill(::getpid(), SIGTERM), 0);
        QTRY_COMPARE(repeated.count(), 2);
        QCOMPARE(int(g_formerCalls), 0);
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
