// The signals that end the process from outside reach the event loop once; a second one
// finds the former handler again, as does any once the object is gone.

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

    void eachSignalArrivesOnceThenTheFormerHandlerIsBack_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }

    void eachSignalArrivesOnceThenTheFormerHandlerIsBack()
    {
        QFETCH(int, signal);
        ExitSignals exitSignals;
        QSignalSpy received(&exitSignals, &ExitSignals::received);
        QCOMPARE(::kill(::getpid(), signal), 0);
        QVERIFY(received.wait());
        QCOMPARE(received.first().first().toInt(), signal);
        QCOMPARE(int(g_formerCalls), 0);

        // Handled by now: a second one goes where it went before.
        QCOMPARE(::kill(::getpid(), SIGTERM), 0);
        QTRY_COMPARE(int(g_formerCalls), 1);
        QCoreApplication::processEvents();
        QCOMPARE(received.count(), 1);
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
