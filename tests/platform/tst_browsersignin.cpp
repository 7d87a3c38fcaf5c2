/*
 * Tests BrowserSignIn with a virtual clock and fake browser opener and scheme registrar whose
 * calls are recorded in m_opened and m_registered and whose results come from m_openerWorks and
 * m_registrarWorks. Each test starts a session through track(), so it can inspect how the task
 * ended without awaiting it, then ends the session by delivering a callback, cancelling, advancing
 * the clock to BrowserSignIn::timeout, starting a newer session or destroying the object. The
 * checks cover that each session ends exactly once, that an ended session leaves no timer on the
 * clock, and the sequence of pendingChanged values. init() rebuilds the clock and resets the fakes
 * before each test function.
 */
#include "TaskOutcome.h"
#include "VirtualScheduler.h"
#include "platform/BrowserSignIn.h"
#include "platform/BrowserSignInError.h"
#include "platform/Cancelled.h"

#include <QSignalSpy>
#include <QTest>

using namespace cobblewick;
using namespace std::chrono_literals;

class TestBrowserSignIn : public QObject {
    Q_OBJECT

    std::shared_ptr<VirtualScheduler> m_clock;
    // Every URL given to the opener and every scheme given to the registrar, in call order.
    QList<QUrl> m_opened;
    QStringList m_registered;
    // What the fakes return; init() sets both back to true.
    bool m_openerWorks = true;
    bool m_registrarWorks = true;

    std::unique_ptr<BrowserSignIn> makeSignIn()
    {
        // Every sign-in shares m_clock, so m_clock->pendingCount() counts the time-out timers it
        // has armed.
        return std::make_unique<BrowserSignIn>(
            m_clock,
            [this](const QUrl &url) {
                m_opened << url;
                return m_openerWorks;
            },
            [this](const QString &scheme) {
                m_registered << scheme;
                return m_registrarWorks;
            });
    }

    const QUrl authUrl{QStringLiteral("https://auth.example/authorize?x=1")};

private slots:
    void init()
    {
        m_clock = std::make_shared<VirtualScheduler>();
        m_opened.clear();
        m_registered.clear();
        m_openerWorks = m_registrarWorks = true;
    }

    void callbackCompletesTheSession()
    {
        auto signIn = makeSignIn();
        // track() runs the coroutine at once, so by the next line the scheme is registered and the
        // URL opened while the task waits for a redirect.
        auto outcome = track(signIn->start(authUrl, QStringLiteral("com.example.app")));
        QCOMPARE(m_registered, QStringList{QStringLiteral("com.example.app")});
        QCOMPARE(m_opened, QList<QUrl>{authUrl});
        QVERIFY(signIn->isPending());
        QVERIFY(!outcome->done);

        // Another scheme is not ours; the scheme itself compares case-insensitively.
        QVERIFY(!signIn->deliver(QUrl(QStringLiteral("other:/oauth2redirect?code=x"))));
        QVERIFY(!outcome->done);
        // The upper-case scheme still matches "com.example.app".
        const QUrl callback(QStringLiteral("COM.example.app:/oauth2redirect?code=abc&state=s"));
        QVERIFY(signIn->deliver(callback));
        QVERIFY(outcome->done);
        QCOMPARE(outcome->value, callback);

        // Exactly once: a second redirect finds nothing pending.
        QVERIFY(!signIn->deliver(callback));
        QVERIFY(!signIn->isPending());
        // Zero means the time-out timer went away when the callback arrived.
        QCOMPARE(m_clock->pendingCount(), 0);
    }

    void callbackWithoutSessionIsIgnored()
    {
        auto signIn = makeSignIn();
        QVERIFY(!signIn->deliver(QUrl(QStringLiteral("com.example.app:/oauth2redirect?code=abc"))));
        QVERIFY(!signIn->isPending());
    }

    void openerMayDeliverAtOnce()
    {
        std::unique_ptr<BrowserSignIn> signIn;
        const QUrl callback(QStringLiteral("s:/cb?code=1"));
        // The opener delivers the callback from inside start(), before the task has waited at all;
        // signIn is captured by reference and already assigned when the opener runs.
        signIn = std::make_unique<BrowserSignIn>(
            m_clock, [&](const QUrl &) { return signIn->deliver(callback); }, [](const QString &) { return true; });
        auto outcome = track(signIn->start(authUrl, QStringLiteral("s")));
        QVERIFY(outcome->done);
        QCOMPARE(outcome->value, callback);
        QCOMPARE(m_clock->pendingCount(), 0);
    }

    void endsAsCancelled_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("cancel") << "cancel";
        QTest::newRow("time-out") << "timeout";
        QTest::newRow("newer session") << "restart";
        QTest::newRow("destroyed") << "destroy";
    }

    void endsAsCancelled()
    {
        QFETCH(QString, how);
        auto signIn = makeSignIn();
        auto outcome = track(signIn->start(authUrl, QStringLiteral("s")));
        std::shared_ptr<TaskOutcome<QUrl>> newer;

        if (how == "cancel") {
            signIn->cancel();
        } else if (how == "timeout") {
            // One millisecond short of the time-out leaves the session open; the last millisecond
            // ends it.
            m_clock->advance(BrowserSignIn::timeout - 1ms);
            QVERIFY(!outcome->done);
            m_clock->advance(1ms);
        } else if (how == "restart") {
            // A second start on the same object ends the first as Cancelled.
            newer = track(signIn->start(authUrl, QStringLiteral("s")));
        } else {
            signIn.reset();
        }

        QVERIFY(outcome->done);
        QVERIFY(outcome->errorAs<Cancelled>());
        if (newer) {
            // The newer one is the pending session now and takes the redirect.
            QVERIFY(signIn->isPending());
            // The single pending timer is the newer session's time-out.
            QCOMPARE(m_clock->pendingCount(), 1);
            QVERIFY(signIn->deliver(QUrl(QStringLiteral("s:/cb?code=2"))));
            QCOMPARE(newer->value, QUrl(QStringLiteral("s:/cb?code=2")));
        }
        if (signIn)
            QVERIFY(!signIn->isPending());
        QCOMPARE(m_clock->pendingCount(), 0);
    }

    void restartFromTheCancelledCaller()
    {
        // The replaced sign-in's caller starts yet another one while being told it was
        // cancelled; each of the three still ends exactly once.
        auto signIn = makeSignIn();
        std::shared_ptr<TaskOutcome<QUrl>> retry;
        // The caller starts a retry from inside its catch and then rethrows, so the retry begins
        // while the first session is still being ended.
        auto caller = [&]() -> QCoro::Task<QUrl> {
            try {
                co_return co_await signIn->start(authUrl, QStringLiteral("s"));
            } catch (const Cancelled &) {
                retry = track(signIn->start(authUrl, QStringLiteral("s")));
                throw;
            }
        };
        auto first = track(caller());
        // This start cancels the first; the first caller's catch then starts the retry, which in
        // turn cancels this one, leaving only the retry pending with one timer.
        auto second = track(signIn->start(authUrl, QStringLiteral("s")));
        QVERIFY(first->errorAs<Cancelled>());
        QVERIFY(second->errorAs<Cancelled>());
        QVERIFY(retry && !retry->done);
        QCOMPARE(m_clock->pendingCount(), 1);
        QVERIFY(signIn->deliver(QUrl(QStringLiteral("s:/cb?code=3"))));
        QCOMPARE(retry->value, QUrl(QStringLiteral("s:/cb?code=3")));
        QCOMPARE(m_clock->pendingCount(), 0);
    }

    void failsWhenItCannotStart_data()
    {
        QTest::addColumn<bool>("registrarWorks");
        QTest::addColumn<bool>("openerWorks");
        QTest::addColumn<int>("opened");
        // Without a browser the opener was tried once; when the scheme cannot be registered the
        // opener is never called.
        QTest::newRow("no browser") << true << false << 1;
        QTest::newRow("scheme not registered") << false << true << 0;
    }

    void failsWhenItCannotStart()
    {
        QFETCH(bool, registrarWorks);
        QFETCH(bool, openerWorks);
        QFETCH(int, opened);
        m_registrarWorks = registrarWorks;
        m_openerWorks = openerWorks;
        auto signIn = makeSignIn();
        auto outcome = track(signIn->start(authUrl, QStringLiteral("s")));
        QVERIFY(outcome->done);
        QVERIFY(outcome->errorAs<BrowserSignInError>());
        // Failing to start is a BrowserSignInError and not a Cancelled.
        QVERIFY(!outcome->errorAs<Cancelled>());
        QCOMPARE(m_opened.size(), opened);
        QVERIFY(!signIn->isPending());
        QCOMPARE(m_clock->pendingCount(), 0);
    }

    // The flag's changes, and what isPending() reads when the ended caller resumes.
    void pendingChangedFollowsTheSession_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QList<bool>>("changes");
        QTest::newRow("callback") << "deliver" << QList<bool>{true, false};
        QTest::newRow("cancel") << "cancel" << QList<bool>{true, false};
        QTest::newRow("time-out") << "timeout" << QList<bool>{true, false};
        QTest::newRow("newer session stays pending") << "restart" << QList<bool>{true};
        QTest::newRow("no browser") << "noBrowser" << QList<bool>{true, false};
        QTest::newRow("destroyed") << "destroy" << QList<bool>{true, false};
    }

    void pendingChangedFollowsTheSession()
    {
        QFETCH(QString, how);
        QFETCH(QList<bool>, changes);
        // Only the "no browser" row makes the opener fail.
        m_openerWorks = how != "noBrowser";
        QList<bool> seen;
        std::optional<bool> pendingOnResume;
        auto signIn = makeSignIn();
        connect(signIn.get(), &BrowserSignIn::pendingChanged, this, [&](bool pending) { seen << pending; });
        auto caller = [&]() -> QCoro::Task<QUrl> {
            auto *const raw = signIn.get();
            try {
                co_return co_await raw->start(authUrl, QStringLiteral("s"));
            } catch (...) {
                // In the "destroy" row signIn is already reset when the caller resumes, so no
                // value is recorded.
                if (signIn)
                    pendingOnResume = signIn->isPending();
                throw;
            }
        };
        auto outcome = track(caller());

        if (how == "deliver")
            QVERIFY(signIn->deliver(QUrl(QStringLiteral("s:/cb?code=1"))));
        else if (how == "cancel")
            signIn->cancel();
        else if (how == "timeout")
            m_clock->advance(BrowserSignIn::timeout);
        else if (how == "restart")
            track(signIn->start(authUrl, QStringLiteral("s")));
        else if (how == "destroy")
            signIn.reset();

        QVERIFY(outcome->done);
        // The "restart" row sees only true: the newer session takes over without the flag dropping
        // in between.
        QCOMPARE(seen, changes);
        if (signIn) {
            QCOMPARE(signIn->isPending(), changes.last());
            if (pendingOnResume)
                QCOMPARE(*pendingOnResume, how == "restart");
        }
    }
};

QTEST_GUILESS_MAIN(TestBrowserSignIn)
#include "tst_browsersignin.moc"
