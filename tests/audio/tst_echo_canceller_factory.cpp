/*
 * Tests how the echo canceller factory picks a mode from two enable flags and a sample rate, and
 * what it logs. A message handler installed only around each make call records each log line as
 * "category level: message", so the exact sequence can be compared. WebRTC is preferred; when its
 * init fails, a critical line is logged and the factory falls back to lightweight or off. Each
 * result is checked for the matching canceller type, or for none. Mode names must parse
 * case-sensitively with no trimming and round-trip through rawValue.
 */
#include "audio/AcousticEchoCanceller.h"
#include "audio/EchoCancellerFactory.h"
#include "audio/WebRTCEchoCanceller.h"

#include <QLoggingCategory>
#include <QTest>

using namespace cobblewick;

namespace {

QStringList capturedLog;

void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Indexed by QtMsgType, whose values run debug, warning, critical, fatal, info in that order.
    static const char *const levels[] = {"debug", "warning", "critical", "fatal", "info"};
    capturedLog << QStringLiteral("%1 %2: %3").arg(QLatin1String(context.category), QLatin1String(levels[type]), message);
}

} // namespace

class EchoCancellerFactoryTest : public QObject
{
    Q_OBJECT

private slots:
    // Enables every app.cobblewick category, so the expected info lines are emitted rather than
    // filtered out.
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("app.cobblewick.*=true")); }

    void modeRawValues_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<int>("mode"); // -1: none
        QTest::newRow("webrtc") << "webrtc" << int(EchoCancellerMode::webrtc);
        QTest::newRow("lightweight") << "lightweight" << int(EchoCancellerMode::lightweight);
        QTest::newRow("off") << "off" << int(EchoCancellerMode::off);
        QTest::newRow("other letter case") << "WebRTC" << -1;
        QTest::newRow("upper case off") << "OFF" << -1;
        QTest::newRow("padded") << " off" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void modeRawValues()
    {
        QFETCH(QString, raw);
        QFETCH(int, mode);
        const auto parsed = echoCancellerModeFromRawValue(raw);
        // Only the exact lower-case names parse, and a parsed mode must map back to the same text.
        QCOMPARE(parsed.has_value(), mode >= 0);
        if (parsed) {
            QCOMPARE(int(*parsed), mode);
            QCOMPARE(rawValue(*parsed), raw);
        }
    }

    void make_data()
    {
        QTest::addColumn<bool>("webRTC");
        QTest::addColumn<bool>("lightweight");
        QTest::addColumn<int>("sampleRate");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("log");
        const QString chosenWebRTC = "app.cobblewick.AEC info: echo cancellation mode=webrtc (AEC)";
        const QString chosenLightweight = "app.cobblewick.AEC info: echo cancellation mode=lightweight";
        const QString chosenOff = "app.cobblewick.AEC info: echo cancellation mode=off";
        const QString initFailed = "app.cobblewick.AEC critical: WebRTC AEC library present but init failed; falling back";
        QTest::newRow("both on") << true << true << 16000 << "webrtc" << QStringList{chosenWebRTC};
        QTest::newRow("webrtc only") << true << false << 16000 << "webrtc" << QStringList{chosenWebRTC};
        QTest::newRow("lightweight only") << false << true << 16000 << "lightweight" << QStringList{chosenLightweight};
        QTest::newRow("both off") << false << false << 16000 << "off" << QStringList{chosenOff};
        // Rates 0 and 48100 make WebRTC init fail; the critical line precedes the chosen-mode
        // line.
        QTest::newRow("webrtc refuses the rate") << true << true << 0 << "lightweight"
                                                 << QStringList{initFailed, chosenLightweight};
        QTest::newRow("webrtc refuses, nothing else") << true << false << 48100 << "off"
                                                      << QStringList{initFailed, chosenOff};
        // The WebRTC lines appear only when WebRTC was asked for.
        QTest::newRow("bad rate, webrtc not asked") << false << true << 0 << "lightweight"
                                                    << QStringList{chosenLightweight};
    }
    void make()
    {
        QFETCH(bool, webRTC);
        QFETCH(bool, lightweight);
        QFETCH(int, sampleRate);
        QFETCH(QString, mode);
        QFETCH(QStringList, log);

        capturedLog.clear();
        // The handler is active only during make and the previous one is restored at once, so only
        // the factory's lines are captured.
        const auto previous = qInstallMessageHandler(captureMessage);
        const auto made = EchoCancellerFactory::make(webRTC, lightweight, sampleRate);
        qInstallMessageHandler(previous);

        QCOMPARE(rawValue(made.mode), mode);
        QCOMPARE(capturedLog, log);
        // Each mode must carry its own canceller: a WebRTC object, an acoustic one at the
        // requested sample rate, or none for off.
        switch (made.mode) {
        case EchoCancellerMode::webrtc:
            QVERIFY(dynamic_cast<WebRTCEchoCanceller *>(made.canceller.get()));
            break;
        case EchoCancellerMode::lightweight: {
            const auto *acoustic = dynamic_cast<AcousticEchoCanceller *>(made.canceller.get());
            QVERIFY(acoustic);
            QCOMPARE(acoustic->sampleRate(), sampleRate);
            break;
        }
        case EchoCancellerMode::off:
            QVERIFY(!made.canceller);
            break;
        }
    }
};

QTEST_APPLESS_MAIN(EchoCancellerFactoryTest)
#include "tst_echo_canceller_factory.moc"
