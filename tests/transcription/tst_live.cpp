#include "transcription/LiveTranscript.h"

#include "../audio/tst_capture_log.h"
#include "DeepgramScriptedService.h"
#include "ScriptedRecognizer.h"
#include "SpeechServicePeer.h"
#include "VirtualScheduler.h"
#include "audio/AudioCaptureEngine.h"
#include "transcription/Transcriber.h"

#include <QSignalSpy>
#include <QTest>

#include <atomic>

using namespace cobblewick;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(QList<cobblewick::RecognizedSegment>)

namespace {

using Script = QList<RecognizedSegment>;

QStringList lineTexts(const QList<TranscriptSegmentDTO> &lines)
{
    QStringList out;
    for (const auto &l : lines)
        out.append(QStringLiteral("%1 %2-%3 %4").arg(l.speakerLabel).arg(l.startMs).arg(l.endMs).arg(l.text));
    return out;
}

// The capture engine with no sound server: it "captures" and the test feeds the
// microphone side itself.
struct LocalHarness {
    std::shared_ptr<VirtualScheduler> clock = std::make_shared<VirtualScheduler>();
    std::shared_ptr<ScriptedFacility> facility = std::make_shared<ScriptedFacility>();
    std::shared_ptr<Transcriber> transcriber = std::make_shared<Transcriber>(std::nullopt, facility);
    AudioCaptureEngine engine{clock};
    std::unique_ptr<LiveTranscript> live;
    std::unique_ptr<QSignalSpy> passes;

    LocalHarness()
    {
        DeepgramStreamOptions options;
        options.scheduler = clock;
        live = std::make_unique<LiveTranscript>(options);
        passes = std::make_unique<QSignalSpy>(live.get(), &LiveTranscript::localPassFinished);
        engine.start();
    }

    // Seconds of microphone audio at the engine's capture rate (48 kHz unless set).
    void feedCoach(double seconds)
    {
        const std::vector<float> block(size_t(std::llround(seconds * engine.micRate())), 0.05f);
        engine.processMicBlock(block);
    }

    // Answers each window by its length in 16 kHz samples.
    void answer(QMap<qsizetype, Script> byLength)
    {
        facility->recognizer->script = [byLength](std::span<const float> samples) {
            return QList{RecognitionResult{byLength.value(qsizetype(samples.size()))}};
        };
    }

    // Like answer(), but the first 5 s window (the first pass) is held until release
    // gives way; true once that recognition runs.
    bool answerHoldingTheFirstPass(QSemaphore &release, QMap<qsizetype, Script> byLength)
    {
        auto held = std::make_shared<std::atomic<bool>>(false);
        facility->recognizer->script = [&release, held, byLength](std::span<const float> samples) {
            if (samples.size() == 80000 && !held->exchange(true))
                release.acquire();
            return QList{RecognitionResult{byLength.value(qsizetype(samples.size()))}};
        };
        live->start(&engine, transcriber);
        return QTest::qWaitFor([&] { return facility->recognizer->calls.load() == 1; }, 10000);
    }

    // Passes end through the event loop, so none can end unseen before the wait begins.
    bool waitForPasses(int n)
    {
        while (passes->count() < n)
            if (!passes->wait(10000))
                return false;
        return true;
    }
};

// Cloud captions against the scripted speech service, on virtual time and this thread.
struct CloudHarness {
    std::shared_ptr<VirtualScheduler> clock = std::make_shared<VirtualScheduler>();
    DeepgramScriptedService service{clock};
    AudioCaptureEngine engine{clock};
    std::unique_ptr<LiveTranscript> live;

    explicit CloudHarness(const QString &host = QStringLiteral("speech.test"))
    {
        DeepgramStreamOptions options;
        options.scheduler = clock;
        options.host = host;
        options.ownThread = false;
        options.transportFactory = service.factory();
        live = std::make_unique<LiveTranscript>(options);
        live->startDeepgram(&engine, QStringLiteral("Token secret"), QStringLiteral("nova-3"));
        settle(); // the stream's own "connecting" comes after and changes nothing
    }

    static void settle() { QCoreApplication::sendPostedEvents(); }

    void send(const QString &text, bool isFinal, double start, double duration, int channel)
    {
        service.last().callbacks.message(SpeechServicePeer::result(text, isFinal, start, duration, channel));
        settle();
    }
};

} // namespace

class TestLiveTranscript : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // No sound server: the engine's sides fail to open and the test feeds them.
        qputenv("PULSE_SERVER", "unix:/nonexistent/cobblewick-test");
        qputenv("PULSE_RUNTIME_PATH", "/nonexistent/cobblewick-test");
    }

    void firstPass_data()
    {
        QTest::addColumn<Script>("segments");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("tentative");
        QTest::addColumn<QStringList>("interim");
        QTest::addColumn<qint64>("windowStartAfter");

        QTest::newRow("hold-back") << Script{{0.0f, 3.2f, "alpha one", 0.1f}, {3.2f, 4.9f, "beta two", 0.1f}}
                                   << QStringList{"coach 0-3200 alpha one"} << "beta two"
                                   << QStringList{"coach 3200-4900 beta two"} << 3200LL;
        QTest::newRow("at the cutoff commits")
            << Script{{0.5f, 3.5f, "just in", 0}} << QStringList{"coach 500-3500 just in"} << "" << QStringList{}
            << 3500LL;
        QTest::newRow("nothing said lets go up to the cutoff")
            << Script{} << QStringList{} << "" << QStringList{} << 3500LL;
        QTest::newRow("only held-back words keep their audio")
            << Script{{2.0f, 3.75f, "still", 0}, {3.75f, 4.9f, "talking", 0}} << QStringList{} << "still talking"
            << QStringList{"coach 2000-3750 still", "coach 3750-4900 talking"} << 2000LL;
    }

    void firstPass()
    {
        QFETCH(Script, segments);
        LocalHarness h;
        h.feedCoach(5.0);
        QCOMPARE(h.engine.coachWindow().samples.size(), size_t(80000));
        h.answer({{80000, segments}});
        h.live->start(&h.engine, h.transcriber);
        QCOMPARE(h.live->status(), LiveStatus::live());
        QVERIFY(h.live->active());
        QVERIFY(h.waitForPasses(1));
        QTEST(lineTexts(h.live->lines()), "lines");
        QTEST(h.live->tentative(), "tentative");
        QTEST(lineTexts(h.live->interim()), "interim");
        QTEST(h.engine.coachWindow().startMs, "windowStartAfter");
    }

    void passesEveryTickAndFinalFlushCommitsAll()
    {
        LocalHarness h;
        h.feedCoach(5.0);
        h.answer({{80000, {{0.0f, 3.2f, "alpha one", 0.1f}, {3.2f, 4.9f, "beta two", 0.1f}}},
                  // the held-back 1.8 s from 3200 ms; its end runs past the audio
                  {28800, {{0.0f, 1.9f, "beta two", 0.2f}}}});
        h.live->start(&h.engine, h.transcriber);
        QVERIFY(h.waitForPasses(1));
        QCOMPARE(h.facility->recognizer->calls.load(), 1);

        h.clock->advance(LiveTranscript::tickNanos - 100ms);
        QCOMPARE(h.facility->recognizer->calls.load(), 1);
        h.clock->advance(100ms);
        QVERIFY(h.waitForPasses(2));
        QCOMPARE(h.facility->recognizer->calls.load(), 2);
        QCOMPARE(h.live->tentative(), QStringLiteral("beta two")); // still inside the hold-back
        QCOMPARE(h.live->lines().size(), 1);

        QCoro::waitFor(h.live->finish());
        QCOMPARE(lineTexts(h.live->committedSegments()),
                 (QStringList{"coach 0-3200 alpha one", "coach 3200-5000 beta two"}));
        QCOMPARE(h.live->tentative(), QString());
        QCOMPARE(h.live->lines()[1].confidence, double(1.0f - 0.2f));
        // finish() keeps mode and status; no further pass comes.
        QCOMPARE(h.live->status(), LiveStatus::live());
        h.clock->advance(10s);
        QCOMPARE(h.facility->recognizer->calls.load(), 3);
        // Until the last pass the recognizer may read each window as the one before grown.
        QCOMPARE(h.facility->recognizer->ends(),
                 (QList<WindowEnd>{WindowEnd::mayGrow, WindowEnd::mayGrow, WindowEnd::complete}));
    }

    // A phrase that has ended is held back only until 1.5 s of audio follow it: a pass
    // comes then, not up to a second later, and commits it.
    void heldLineIsCommittedWhenItsHoldBackEnds()
    {
        LocalHarness h;
        h.feedCoach(5.0);
        // Ends 3.6 s into a 5 s window: 100 ms short of the hold-back. The audio before it
        // goes, so the next window begins at 0.5 s.
        h.answer({{80000, {{0.5f, 3.6f, "alpha one", 0.1f}}}, {74400, {{0.0f, 3.1f, "alpha one", 0.1f}}}});
        h.live->start(&h.engine, h.transcriber);
        QVERIFY(h.waitForPasses(1));
        QCOMPARE(h.live->tentative(), QStringLiteral("alpha one"));

        h.feedCoach(0.15);
        h.clock->advance(LiveTranscript::heldLineMargin + 100ms - 1ms);
        QCOMPARE(h.facility->recognizer->calls.load(), 1);
        h.clock->advance(1ms);
        QVERIFY(h.waitForPasses(2));
        QCOMPARE(lineTexts(h.live->lines()), QStringList{"coach 500-3600 alpha one"});
        QCOMPARE(h.live->tentative(), QString());

        // Nothing held back: the next pass comes a regular interval after the last began.
        h.clock->advance(LiveTranscript::tickNanos - 1ms);
        QCOMPARE(h.facility->recognizer->calls.load(), 2);
        h.clock->advance(1ms);
        QVERIFY(h.waitForPasses(3));
    }

    void shortWindowWaitsForTheFinalFlush()
    {
        LocalHarness h;
        h.feedCoach(0.9);
        h.answer({{14400, {{0.1f, 0.95f, "short words", 0}}}});
        h.live->start(&h.engine, h.transcriber);
        QVERIFY(h.waitForPasses(1));
        QCOMPARE(h.facility->recognizer->calls.load(), 0);
        QCOMPARE(h.engine.coachWindow().samples.size(), size_t(14400));
        QCOMPARE(h.live->tentative(), QString());

        QCoro::waitFor(h.live->finish());
        QCOMPARE(lineTexts(h.live->lines()), QStringList{"coach 100-900 short words"});
    }

    void failedRecognitionOffersTheSameAudioAgain()
    {
        LocalHarness h;
        h.feedCoach(5.0);
        h.facility->recognizer->script = [](std::span<const float>) -> QList<RecognitionResult> {
            throw RecognizerError(QStringLiteral("decoder failed"));
        };
        h.live->start(&h.engine, h.transcriber);
        QVERIFY(h.waitForPasses(1));
        QCOMPARE(h.engine.coachWindow().startMs, 0);
        QCOMPARE(h.engine.coachWindow().samples.size(), size_t(80000));
        QCOMPARE(h.live->status(), LiveStatus::live());
        h.clock->advance(LiveTranscript::tickNanos);
        QVERIFY(h.waitForPasses(2));
        QCOMPARE(h.facility->recognizer->calls.load(), 2);
        QVERIFY(h.live->lines().isEmpty());
    }

    // A caption shown but not final at the end (the last recognition failed) becomes a line
    // as it was shown; the recognizer's own lines replace it otherwise (above).
    void heldBackCaptionOfAFailedLastRecognitionIsKept()
    {
        LocalHarness h;
        h.feedCoach(5.0);
        std::atomic<int> call{0};
        h.facility->recognizer->script = [&](std::span<const float>) -> QList<RecognitionResult> {
            if (call++ == 0)
                return QList{segments({{0.0f, 3.2f, "alpha one", 0}, {3.2f, 4.9f, "beta two", 0.25f}})};
            throw RecognizerError(QStringLiteral("decoder failed"));
        };
        h.live->start(&h.engine, h.transcriber);
        QVERIFY(h.waitForPasses(1));
        QCOMPARE(h.live->tentative(), QStringLiteral("beta two"));

        QCoro::waitFor(h.live->finish());
        QCOMPARE(call.load(), 2);
        QCOMPARE(lineTexts(h.live->committedSegments()),
                 (QStringList{"coach 0-3200 alpha one", "coach 3200-4900 beta two"}));
        QCOMPARE(h.live->lines()[1].confidence, double(1.0f - 0.25f));
        QCOMPARE(h.live->tentative(), QString());
    }

    void finishWaitsForThePassInFlight_data()
    {
        QTest::addColumn<bool>("restart");
        QTest::addColumn<bool>("heardAfterTheCall");
        QTest::newRow("pass of this recording") << false << false;
        // The ended recording's pass must not stand for the one of the new recording.
        QTest::newRow("pass of an ended recording still running") << true << false;
        // The recording ended at the call: what the engine hears while the pass ends is not
        // recognized (the flush gets the same 1.8 s of audio).
        QTest::newRow("audio after the call") << false << true;
    }
    void finishWaitsForThePassInFlight()
    {
        QFETCH(bool, restart);
        QFETCH(bool, heardAfterTheCall);
        LocalHarness h;
        h.feedCoach(5.0);
        QSemaphore release;
        QVERIFY(h.answerHoldingTheFirstPass(release, {{80000, {{0.0f, 3.2f, "alpha one", 0}, {3.2f, 4.9f, "beta two", 0}}},
                                                      {28800, {{0.0f, 1.7f, "beta two", 0}}}}));
        if (restart) {
            h.live->stop();
            h.live->start(&h.engine, h.transcriber); // its pass waits behind the held one
        }

        // A flush beside the pass would read the old committed time and repeat its lines.
        auto finishing = h.live->finish();
        if (heardAfterTheCall)
            h.feedCoach(2.0);
        release.release();
        QCoro::waitFor(finishing);
        QCOMPARE(lineTexts(h.live->lines()), (QStringList{"coach 0-3200 alpha one", "coach 3200-4900 beta two"}));
        QCOMPARE(h.facility->recognizer->maxRunning.load(), 1);
    }

    // A line at the very start of the window that follows a drop is new speech, at any
    // capture rate: the drop and the window's start agree on where the kept audio begins.
    void aLineAtTheStartOfTheNextWindowIsKept_data()
    {
        QTest::addColumn<double>("rate");
        QTest::newRow("44.1 kHz") << 44100.0;
        QTest::newRow("48 kHz") << 48000.0;
    }
    void aLineAtTheStartOfTheNextWindowIsKept()
    {
        QFETCH(double, rate);
        LocalHarness h;
        h.engine.setMicRate(rate);
        h.feedCoach(5.0);
        std::atomic<int> call{0};
        h.facility->recognizer->script = [&](std::span<const float>) {
            // 3.2015 s is 3201 ms, which falls between two samples at 44.1 kHz.
            if (call++ == 0)
                return QList{segments({{0.0f, 3.2015f, "first line", 0}})};
            return QList{segments({{0.0f, 1.0f, "second line", 0}})};
        };
        h.live->start(&h.engine, h.transcriber);
        QVERIFY(h.waitForPasses(1));
        QCOMPARE(h.engine.coachWindow().startMs, 3201);

        h.feedCoach(3.0);
        h.clock->advance(LiveTranscript::tickNanos);
        QVERIFY(h.waitForPasses(2));
        QCOMPARE(lineTexts(h.live->lines()), (QStringList{"coach 0-3201 first line", "coach 3201-4201 second line"}));
    }

    // Recognition that fails for two hours: each side keeps only its newest 30 s, so memory
    // and the work of every pass stay flat; every failure is logged, the dropping once; and
    // captions come back with the recognizer.
    void twoHoursOfFailuresStayBoundedAndRecover()
    {
        CaptureLog log("app.cobblewick.Transcription", true);
        LocalHarness h;
        h.engine.setMicRate(16000); // the bound is the same at any rate; this rate is cheap
        std::atomic<bool> failing{true};
        std::atomic<std::size_t> longest{0};
        std::atomic<std::size_t> last{0};
        h.facility->recognizer->script = [&](std::span<const float> samples) {
            last = samples.size();
            longest = std::max(longest.load(), samples.size());
            if (failing)
                throw RecognizerError(QStringLiteral("model files missing"));
            return QList{segments({{1.0f, 2.5f, "back again", 0}})};
        };
        h.live->start(&h.engine, h.transcriber);
        QVERIFY(h.waitForPasses(1));
        constexpr int passes = 2 * 3600 / 3;
        for (int i = 0; i < passes; ++i) {
            h.feedCoach(3.0);
            h.clock->advance(LiveTranscript::tickNanos);
            if (!h.waitForPasses(i + 2))
                QFAIL(qPrintable(QStringLiteral("pass %1 did not end").arg(i + 2)));
        }
        QCOMPARE(h.facility->recognizer->calls.load(), passes);
        QCOMPARE(longest.load(), std::size_t(30 * 16000));
        QCOMPARE(last.load(), std::size_t(30 * 16000));
        const AudioWindow window = h.engine.coachWindow();
        QCOMPARE(window.startMs, qint64(2 * 3600 - 30) * 1000);
        QCOMPARE(window.samples.size(), std::size_t(30 * 16000));
        QVERIFY(h.live->lines().isEmpty());
        QCOMPARE(h.live->status(), LiveStatus::live());
        QCOMPARE(log.count(QStringLiteral("microphone buffer full: dropping audio older than 30 s until captions take it")), 1);
        QCOMPARE(log.count(QStringLiteral("coach recognition failed: model files missing")), passes);
        QCOMPARE(log.lines().size(), passes + 1);

        failing = false;
        h.feedCoach(3.0);
        h.clock->advance(LiveTranscript::tickNanos);
        QVERIFY(h.waitForPasses(passes + 2));
        const qint64 start = qint64(2 * 3600 - 27) * 1000 + 1000;
        QCOMPARE(lineTexts(h.live->lines()),
                 QStringList{QStringLiteral("coach %1-%2 back again").arg(start).arg(start + 1500)});
        QCOMPARE(h.engine.coachWindow().startMs, start + 1500);
    }

    // stop() or a new start while finish() waits for a pass: finish() returns at once, the
    // abandoned pass commits nothing, and no line comes twice.
    void finishEndsWithTheRecording_data()
    {
        QTest::addColumn<bool>("restart");
        QTest::newRow("stop") << false;
        QTest::newRow("restart") << true;
    }
    void finishEndsWithTheRecording()
    {
        QFETCH(bool, restart);
        LocalHarness h;
        h.feedCoach(5.0);
        QSemaphore release;
        QVERIFY(h.answerHoldingTheFirstPass(release, {{80000, {{0.0f, 3.2f, "alpha one", 0}}}}));

        bool finished = false;
        QCoro::connect(h.live->finish(), h.live.get(), [&] { finished = true; });
        QCoreApplication::processEvents();
        QVERIFY(!finished);
        if (restart)
            h.live->start(&h.engine, h.transcriber);
        else
            h.live->stop();
        QVERIFY(QTest::qWaitFor([&] { return finished; }, 10000));
        QCOMPARE(h.facility->recognizer->calls.load(), 1); // the pass is still held

        release.release();
        if (restart) {
            // The new recording's own first pass commits the line, once.
            QVERIFY(h.waitForPasses(1));
            QCoro::waitFor(h.live->finish());
            QCOMPARE(lineTexts(h.live->lines()), QStringList{"coach 0-3200 alpha one"});
        } else {
            // The abandoned pass has come back once it lets go of the transcriber (which
            // the harness and the transcript hold besides).
            QTRY_COMPARE(h.transcriber.use_count(), 2L);
            QVERIFY(h.live->lines().isEmpty());
            QCOMPARE(h.passes->count(), 0);
        }
    }

    void stoppingTheCaptureEndsTheLoop()
    {
        LocalHarness h;
        h.feedCoach(5.0);
        h.answer({{80000, {{0.0f, 3.0f, "kept line", 0}}}});
        h.live->start(&h.engine, h.transcriber);
        QVERIFY(h.waitForPasses(1));
        h.engine.stop();
        h.clock->advance(10s);
        QCOMPARE(h.facility->recognizer->calls.load(), 1);

        h.live->stop();
        QCOMPARE(h.live->status(), LiveStatus::idle());
        QVERIFY(!h.live->active());
        QCOMPARE(lineTexts(h.live->lines()), QStringList{"coach 0-3000 kept line"});
        QCOMPARE(h.clock->pendingCount(), 0);

        h.engine.start();
        h.live->start(&h.engine, h.transcriber);
        QVERIFY(h.live->lines().isEmpty());
    }

    void cloudCaptions()
    {
        CloudHarness h;
        QCOMPARE(h.live->status(), LiveStatus::connecting());
        QVERIFY(h.engine.onCoachPCM());
        QVERIFY(h.engine.onClientPCM());
        QVERIFY(!h.engine.bufferingEnabled());
        h.service.last().callbacks.opened();
        h.settle();
        QCOMPARE(h.live->status(), LiveStatus::live());

        // Interims feed the tentative caption, coach first.
        h.send("so how are", false, 1.0, 1.0, 1);
        QCOMPARE(h.live->tentative(), QStringLiteral("so how are"));
        h.send("I was thinking", false, 1.2, 1.0, 0);
        QCOMPARE(h.live->tentative(), QStringLiteral("I was thinking  so how are"));
        QCOMPARE(lineTexts(h.live->interim()),
                 (QStringList{"coach 1200-2200 I was thinking", "client 1000-2000 so how are"}));
        // A coach interim that echoes the client's is blanked.
        h.send("how are", false, 1.3, 0.5, 0);
        QCOMPARE(h.live->tentative(), QStringLiteral("so how are"));
        // A coach final that echoes the client interim is dropped without any client line.
        h.send("so how are", true, 1.3, 0.8, 0);
        QVERIFY(h.live->lines().isEmpty());

        // The client's final line; a coach line echoing it is dropped, a reply kept.
        h.send("so how are you doing", true, 1.0, 1.5, 1);
        QCOMPARE(h.live->tentative(), QString());
        QVERIFY(h.live->interim().isEmpty());
        h.send("how are you doing", true, 1.4, 1.4, 0);
        h.send("pretty well thanks", true, 3.0, 1.0, 0);
        QCOMPARE(lineTexts(h.live->lines()),
                 (QStringList{"client 1000-2500 so how are you doing", "coach 3000-4000 pretty well thanks"}));

        // A committed coach echo goes again when the client's own line comes later.
        h.send("see you next week", true, 6.2, 1.0, 0);
        h.send("see you next week then", true, 6.0, 1.3, 1);
        QCOMPARE(lineTexts(h.live->lines()).size(), 3);
        QCOMPARE(h.live->lines().last().speakerLabel, QStringLiteral("client"));

        h.service.last().callbacks.failed(QStringLiteral("The network connection was lost."));
        h.settle();
        QCOMPARE(h.live->status(), LiveStatus::reconnecting());
    }

    void cloudFinishTakesLateResultsForAGracePeriod()
    {
        CloudHarness h;
        h.service.last().callbacks.opened();
        h.settle();
        h.send("coach words", false, 0.0, 1.0, 0);
        bool done = false;
        QCoro::connect(h.live->finish(), h.live.get(), [&] { done = true; });
        QVERIFY(!h.engine.onCoachPCM());
        QVERIFY(!h.engine.onClientPCM());
        h.clock->advance(1400ms);
        h.send("coach words final", true, 0.0, 1.2, 0);
        QVERIFY(!done);
        h.clock->advance(100ms);
        QTRY_VERIFY(done);
        QCOMPARE(lineTexts(h.live->lines()), QStringList{"coach 0-1200 coach words final"});
        QCOMPARE(h.live->tentative(), QString());
        QVERIFY(h.service.last().cancelled);
        QCOMPARE(h.live->status(), LiveStatus::live());
        h.live->stop();
        QCOMPARE(h.live->status(), LiveStatus::idle());
        QCOMPARE(h.live->lines().size(), 1);
    }

    // No final result within the grace: the captions shown then become lines as shown; a
    // new recording starts without them.
    void cloudCaptionsNotFinalAtTheEndAreKept()
    {
        CloudHarness h;
        h.service.last().callbacks.opened();
        h.settle();
        h.send("see you", true, 0.0, 0.8, 1);
        h.send("so how was", false, 1.0, 1.0, 1);
        h.send("so how was the week", false, 1.0, 1.6, 1);
        h.send("I was thinking", false, 1.2, 1.0, 0);
        bool done = false;
        QCoro::connect(h.live->finish(), h.live.get(), [&] { done = true; });
        h.clock->advance(LiveTranscript::finishGrace);
        QTRY_VERIFY(done);
        QCOMPARE(lineTexts(h.live->committedSegments()),
                 (QStringList{"client 0-800 see you", "client 1000-2600 so how was the week",
                              "coach 1200-2200 I was thinking"}));
        QCOMPARE(h.live->tentative(), QString());
        h.live->stop();
        QCOMPARE(h.live->lines().size(), 3);

        h.live->startDeepgram(&h.engine, QStringLiteral("Token secret"), QStringLiteral("nova-3"));
        QVERIFY(h.live->lines().isEmpty());
    }

    void cloudFailureIsShownAsItComes()
    {
        CloudHarness h(QStringLiteral("h.test/evil?"));
        QCOMPARE(h.live->status(), LiveStatus::failed(QStringLiteral("Bad Deepgram URL")));
        QVERIFY(h.live->active());
        QCoro::connect(h.live->finish(), h.live.get(), [] {});
        h.clock->advance(1500ms);
        h.live->stop();
        QCOMPARE(h.live->status(), LiveStatus::idle());
    }

    void markUnavailableFails()
    {
        LocalHarness h;
        h.live->markUnavailable(QStringLiteral("Cloud transcription isn't configured on the backend."));
        QCOMPARE(h.live->status(), LiveStatus::failed(QStringLiteral("Cloud transcription isn't configured on the backend.")));
        QVERIFY(!h.live->active());
        QCoro::waitFor(h.live->finish()); // mode none: only the tentative text goes
        QCOMPARE(h.facility->recognizer->calls.load(), 0);
    }
};

QTEST_GUILESS_MAIN(TestLiveTranscript)
#include "tst_live.moc"
