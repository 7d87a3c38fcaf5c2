/*
 * Tests Transcriber against a scripted facility and recognizer. The engine tests cover the
 * model-name default and override, one shared load between a warm-up and a recognition, retrying
 * after a failed load, passing recognition errors to the caller, and running only one recognition
 * at a time. Each engine test blocks on the returned tasks with QCoro::waitFor, then reads
 * counters on the facility (fetches, loads) and the recognizer (calls, maxRunning) to see how many
 * loads and recognitions ran. The last two tests call the static linesFrom directly to check how
 * recognized segments become transcript lines.
 */
#include "transcription/Transcriber.h"

#include "ScriptedRecognizer.h"

#include <QTest>

#include <cmath>

using namespace cobblewick;

class TestTranscriber : public QObject {
    Q_OBJECT

private slots:
    void modelNameDefaultsToTheConfiguredOne()
    {
        // Clears the environment variable before constructing, so the expected name is the one
        // chosen when the constructor gets nullopt.
        qunsetenv("COBBLEWICK_WHISPER_MODEL");
        auto facility = std::make_shared<ScriptedFacility>();
        auto transcriber = std::make_shared<Transcriber>(std::nullopt, facility);
        QCOMPARE(transcriber->modelName(), QStringLiteral("openai_whisper-large-v3-v20240930_turbo"));
        // The warm-up shows that the same default name is what reaches the facility's load. The
        // last line shows that an explicit name replaces it.
        QCoro::waitFor(transcriber->warmUp({}));
        QCOMPARE(facility->lastName, QStringLiteral("openai_whisper-large-v3-v20240930_turbo"));
        QCOMPARE(Transcriber(QStringLiteral("tiny"), facility).modelName(), QStringLiteral("tiny"));
    }

    void emptyWindowLoadsNothing()
    {
        auto facility = std::make_shared<ScriptedFacility>();
        auto transcriber = std::make_shared<Transcriber>(std::nullopt, facility);
        // An empty sample window returns no lines, and the zero fetch count shows that nothing was
        // loaded to get there.
        QVERIFY(QCoro::waitFor(transcriber->transcribe({}, QStringLiteral("coach"))).isEmpty());
        QCOMPARE(facility->fetches.load(), 0);
    }

    void concurrentCallersShareOneLoad()
    {
        auto facility = std::make_shared<ScriptedFacility>();
        // The gate holds the facility's load open, so the warm-up and the recognition are both
        // started while the load is still pending.
        QSemaphore gate;
        facility->gate = &gate;
        facility->recognizer->script = [](std::span<const float>) {
            return QList{segments({{0.0f, 1.0f, QStringLiteral("hello"), 0.0f}})};
        };
        auto transcriber = std::make_shared<Transcriber>(std::nullopt, facility);

        QList<double> warmProgress;
        QMutex mutex;
        // Progress is appended under the mutex and read only after both tasks have been awaited.
        auto warm = transcriber->warmUp([&](double f) { QMutexLocker l(&mutex); warmProgress.append(f); });
        auto recognition = transcriber->transcribe(std::vector<float>(16000, 0.1f), QStringLiteral("coach"));
        // Released only after both calls have started, so they overlap during the load and must
        // share its single fetch.
        gate.release();
        QCoro::waitFor(warm);
        const auto lines = QCoro::waitFor(recognition);
        QCOMPARE(facility->fetches.load(), 1);
        QCOMPARE(lines.size(), 1);
        // While loading, the warm-up reports a midpoint and then completion.
        QCOMPARE(warmProgress, (QList<double>{0.5, 1.0}));

        // Loaded: a warm-up only reports completion.
        QList<double> later;
        QCoro::waitFor(transcriber->warmUp([&](double f) { later.append(f); }));
        QCOMPARE(later, QList<double>{1.0});
        QCOMPARE(facility->fetches.load(), 1);
    }

    // Both speakers come with the warm-up's one load: neither speaker's first window loads.
    void warmUpLoadsBothSpeakers()
    {
        auto facility = std::make_shared<ScriptedFacility>();
        auto transcriber = std::make_shared<Transcriber>(std::nullopt, facility);
        // A single warm-up makes one load call that carries both speaker names.
        QCoro::waitFor(transcriber->warmUp({}));
        QCOMPARE(facility->loads, (QList<QStringList>{{"coach", "client"}}));
        QCoro::waitFor(transcriber->transcribe(std::vector<float>(10), QStringLiteral("coach")));
        QCoro::waitFor(transcriber->transcribe(std::vector<float>(10), QStringLiteral("client")));
        QCOMPARE(facility->loads.size(), 1);
    }

    void failedLoadIsForgotten()
    {
        auto facility = std::make_shared<ScriptedFacility>();
        // The first fetch fails with RecognizerError. The second warm-up fetches again, which
        // shows that the failed load was not kept.
        facility->failuresLeft = 1;
        auto transcriber = std::make_shared<Transcriber>(std::nullopt, facility);
        QVERIFY(QCoro::waitFor(throwsError<RecognizerError>(transcriber->warmUp({}))));
        QCOMPARE(facility->fetches.load(), 1);
        QCoro::waitFor(transcriber->warmUp({}));
        QCOMPARE(facility->fetches.load(), 2);
    }

    void recognitionErrorsReachTheCaller()
    {
        auto facility = std::make_shared<ScriptedFacility>();
        // The script throws on every call. throwsError checks that the error comes out of the
        // transcribe task instead of being swallowed.
        facility->recognizer->script = [](std::span<const float>) -> QList<RecognitionResult> {
            throw RecognizerError(QStringLiteral("decoder failed"));
        };
        auto transcriber = std::make_shared<Transcriber>(std::nullopt, facility);
        QVERIFY(QCoro::waitFor(
            throwsError<RecognizerError>(transcriber->transcribe(std::vector<float>(100), QStringLiteral("client")))));
    }

    void oneRecognitionAtATime()
    {
        auto facility = std::make_shared<ScriptedFacility>();
        QSemaphore entered;
        QSemaphore proceed;
        // entered signals that a recognition has begun. proceed holds it there, so the second
        // call's behaviour can be watched while the first is still running.
        facility->recognizer->script = [&](std::span<const float>) {
            entered.release();
            proceed.acquire();
            return QList<RecognitionResult>{};
        };
        auto transcriber = std::make_shared<Transcriber>(std::nullopt, facility);
        QCoro::waitFor(transcriber->warmUp({}));
        auto first = transcriber->transcribe(std::vector<float>(10), QStringLiteral("coach"));
        auto second = transcriber->transcribe(std::vector<float>(10), QStringLiteral("client"));
        // Generous timeout for the first recognition to start.
        QVERIFY(entered.tryAcquire(1, 10000));
        QVERIFY(!entered.tryAcquire(1, 50)); // the second waits for the first
        // Releases both waits: the first recognition finishes, and then the second one runs.
        proceed.release(2);
        QCoro::waitFor(first);
        QCoro::waitFor(second);
        QCOMPARE(facility->recognizer->calls.load(), 2);
        QCOMPARE(facility->recognizer->maxRunning.load(), 1);
        // Each recognition is made in its own speaker's engine state.
        QCOMPARE(facility->recognizer->speakers(), (QStringList{"coach", "client"}));
    }

    // Each row feeds one segment to linesFrom. Times go from seconds to milliseconds by truncation
    // (1.2346 s gives 1234 ms). Text is trimmed, and blank text gives no line. Confidence follows
    // the fourth field: 0.25 gives 0.75, 0 gives 1.0, 1.5 gives 0.0, -0.5 gives 1.0 and NaN gives
    // 0.0. The coach maps to channel "mic" and every other speaker to "system".
    void segmentMapping_data()
    {
        QTest::addColumn<QString>("speaker");
        QTest::addColumn<RecognizedSegment>("segment");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<qint64>("startMs");
        QTest::addColumn<qint64>("endMs");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("confidence");
        const QString c = QStringLiteral("coach");
        QTest::newRow("times truncated") << c << RecognizedSegment{1.2346f, 2.5f, "hi", 0.25f} << 1 << "mic" << 1234LL << 2500LL << "hi" << 0.75;
        QTest::newRow("text trimmed") << c << RecognizedSegment{0, 1, "  so \n", 0} << 1 << "mic" << 0LL << 1000LL << "so" << 1.0;
        QTest::newRow("blank skipped") << c << RecognizedSegment{0, 1, " \n\t ", 0} << 0 << "" << 0LL << 0LL << "" << 0.0;
        QTest::newRow("probability above 1") << c << RecognizedSegment{0, 1, "x", 1.5f} << 1 << "mic" << 0LL << 1000LL << "x" << 0.0;
        QTest::newRow("negative probability") << c << RecognizedSegment{0, 1, "x", -0.5f} << 1 << "mic" << 0LL << 1000LL << "x" << 1.0;
        QTest::newRow("probability not a number") << c << RecognizedSegment{0, 1, "x", std::nanf("")} << 1 << "mic" << 0LL << 1000LL << "x" << 0.0;
        QTest::newRow("client on system") << "client" << RecognizedSegment{0, 1, "x", 0} << 1 << "system" << 0LL << 1000LL << "x" << 1.0;
        QTest::newRow("other speaker on system") << "someone" << RecognizedSegment{0, 1, "x", 0} << 1 << "system" << 0LL << 1000LL << "x" << 1.0;
    }

    void segmentMapping()
    {
        QFETCH(QString, speaker);
        QFETCH(RecognizedSegment, segment);
        QFETCH(int, count);
        const auto lines = Transcriber::linesFrom({segments({segment})}, speaker);
        QCOMPARE(lines.size(), count);
        // A skipped segment leaves no line whose fields could be checked.
        if (count == 0)
            return;
        QTEST(lines[0].channel, "channel");
        QCOMPARE(lines[0].speakerLabel, speaker);
        QTEST(lines[0].startMs, "startMs");
        QTEST(lines[0].endMs, "endMs");
        QTEST(lines[0].text, "text");
        QTEST(lines[0].confidence, "confidence");
    }

    void resultsAndSegmentsKeepTheirOrder()
    {
        // Two results, the first holding two segments. The lines keep result order, then segment
        // order within each result.
        const auto lines = Transcriber::linesFrom(
            {segments({{0, 1, "a", 0}, {1, 2, "b", 0}}), segments({{2, 3, "c", 0}})}, QStringLiteral("coach"));
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0].text + lines[1].text + lines[2].text, QStringLiteral("abc"));
    }
};

QTEST_GUILESS_MAIN(TestTranscriber)
#include "tst_transcriber.moc"
