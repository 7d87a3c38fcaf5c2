// Capture through a real sound server: the private PulseAudio or PipeWire server of the
// "pulseaudio" or "pipewire" test fixture, with recorded speech played into its speakers
// and virtual microphone.
#include "PrivateSoundServer.h"
#include "VirtualScheduler.h"
#include "audio/AudioCaptureEngine.h"
#include "tst_capture_log.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>

using namespace cobblewick;
using cobblewick::testing::PrivateSoundServer;
using namespace std::chrono_literals;

// The sound server passes its events on late when the machine is loaded (CI runs many tests
// at once): every plain wait on it allows 15 s rather than Qt's 5 s. Passing runs are as fast.
#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 15000)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 15000)

namespace {

const QString speechA = QStringLiteral(COBBLEWICK_SPEECH_DIR "/librivox/sense_and_sensibility_01_austen_64kb-0880.wav");
const QString speechB = QStringLiteral(COBBLEWICK_SPEECH_DIR "/librivox/sense_and_sensibility_01_austen_64kb-0930.wav");
const QString shortSpeech = QStringLiteral(COBBLEWICK_SPEECH_DIR "/cards/001.wav");

// The samples of a 16-bit mono WAV file.
std::vector<float> readWav(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    qsizetype offset = 12;
    while (offset + 8 <= data.size()) {
        const QByteArray id = data.mid(offset, 4);
        const auto size = qFromLittleEndian<quint32>(data.constData() + offset + 4);
        offset += 8;
        if (id == "data") {
            std::vector<float> samples;
            for (qsizetype i = offset; i + 1 < std::min<qsizetype>(data.size(), offset + size); i += 2)
                samples.push_back(float(qFromLittleEndian<qint16>(data.constData() + i)) / 32768.0f);
            return samples;
        }
        offset += size + (size & 1);
    }
    return {};
}

// The first phrase of speechA, up to its first pause (1.05 s): short, and never so loud that
// the microphone's gain clips it, which louder recordings suffer after every quiet block.
std::vector<float> openingPhrase()
{
    std::vector<float> samples = readWav(speechA);
    samples.resize(std::min<std::size_t>(samples.size(), 16800));
    return samples;
}

// Collects what a PCM callback receives, from the audio thread.
class PcmCollector {
public:
    PCMCallback callback()
    {
        return [this](const QByteArray &pcm) {
            std::lock_guard lock(m_mutex);
            m_bytes += pcm;
            m_sizes.insert(pcm.size());
            ++m_calls;
        };
    }
    std::vector<float> samples() const
    {
        std::lock_guard lock(m_mutex);
        std::vector<float> out(std::size_t(m_bytes.size() / 2));
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = float(qFromLittleEndian<qint16>(m_bytes.constData() + 2 * i)) / 32767.0f;
        return out;
    }
    // Calls and samples since the last clear().
    int calls() const { return m_calls.load(); }
    qsizetype sampleCount() const
    {
        std::lock_guard lock(m_mutex);
        return m_bytes.size() / 2;
    }
    // The distinct byte sizes of the calls.
    QSet<qsizetype> sizes() const
    {
        std::lock_guard lock(m_mutex);
        return m_sizes;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_bytes.clear();
        m_sizes.clear();
        m_calls = 0;
    }

private:
    mutable std::mutex m_mutex;
    QByteArray m_bytes;
    QSet<qsizetype> m_sizes;
    std::atomic<int> m_calls{0};
};

// An engine on virtual time whose PCM callbacks collect both sides.
struct Capture {
    PcmCollector coach, client; // first, so they outlive the engine whose threads call them
    std::shared_ptr<VirtualScheduler> scheduler = std::make_shared<VirtualScheduler>();
    AudioCaptureEngine engine{scheduler};

    Capture()
    {
        engine.setOnCoachPCM(coach.callback());
        engine.setOnClientPCM(client.callback());
    }
};

struct Span {
    qsizetype first = -1;
    qsizetype last = -1;
    qsizetype length() const { return first < 0 ? 0 : last - first + 1; }
};

Span nonSilent(const std::vector<float> &x)
{
    Span span;
    for (qsizetype i = 0; i < qsizetype(x.size()); ++i) {
        if (x[std::size_t(i)] != 0.0f) {
            if (span.first < 0)
                span.first = i;
            span.last = i;
        }
    }
    return span;
}

qsizetype trailingSilence(const std::vector<float> &x)
{
    const Span span = nonSilent(x);
    return span.first < 0 ? 0 : qsizetype(x.size()) - 1 - span.last;
}

// Normalized correlation of source[start, start + count) with the capture at lag.
double correlationAt(const std::vector<float> &capture, const std::vector<float> &source, qsizetype start, qsizetype count, qsizetype lag)
{
    double dot = 0, sourceEnergy = 0, captureEnergy = 0;
    for (qsizetype i = start; i < start + count; ++i) {
        const qsizetype j = i + lag;
        const double c = j >= 0 && j < qsizetype(capture.size()) ? capture[std::size_t(j)] : 0.0;
        const double x = source[std::size_t(i)];
        dot += c * x;
        sourceEnergy += x * x;
        captureEnergy += c * c;
    }
    return sourceEnergy > 0 && captureEnergy > 0 ? dot / std::sqrt(sourceEnergy * captureEnergy) : 0.0;
}

// How well the capture carries the source: the mean normalized correlation of 16 ms pieces
// that hold sound, each at its best lag. The lag is found once near the expected one, then
// followed piece by piece, because every block's resampling drops its fractional last
// sample and the capture slowly runs ahead. Per piece, a gain that changes block by block
// does not count against the match either.
double matchOf(const std::vector<float> &capture, const std::vector<float> &source, qsizetype expectedLag)
{
    constexpr qsizetype piece = 256;
    double sum = 0;
    int pieces = 0;
    qsizetype lag = expectedLag;
    qsizetype reach = 800;
    for (qsizetype start = 0; start + piece <= qsizetype(source.size()); start += piece) {
        double energy = 0;
        for (qsizetype i = start; i < start + piece; ++i)
            energy += double(source[std::size_t(i)]) * source[std::size_t(i)];
        if (energy < piece * 1e-4)
            continue;
        double best = -1;
        qsizetype bestLag = lag;
        for (qsizetype candidate = lag - reach; candidate <= lag + reach; ++candidate) {
            const double c = correlationAt(capture, source, start, piece, candidate);
            if (c > best) {
                best = c;
                bestLag = candidate;
            }
        }
        // Followed from the first piece that really matched: a piece the capture lost (the
        // gain gates a block that is nearly silent) tells nothing about the lag.
        if (best > 0.5) {
            lag = bestLag;
            reach = 3;
        }
        sum += best;
        ++pieces;
    }
    return pieces ? sum / pieces : 0;
}

// Whether the capture carries the source's speech and nothing else: what sounds in it lasts
// as long as the source's speech (within 3 %), and matches it (matchOf) above minCorrelation.
bool carries(const char *side, const std::vector<float> &capture, const std::vector<float> &source,
             double minCorrelation)
{
    const Span got = nonSilent(capture);
    const Span want = nonSilent(source);
    const double ratio = double(got.length()) / double(want.length());
    const double correlation = matchOf(capture, source, got.first - want.first);
    qInfo("%s: speech %.3f s of %.3f s, correlation %.3f", side, got.length() / 16000.0, want.length() / 16000.0,
          correlation);
    return std::abs(ratio - 1.0) < 0.03 && correlation > minCorrelation;
}

// Whether every call brought one 1024-frame microphone block at this rate: 1024 × 16000 ÷
// rate samples, one more where the fraction carried from block to block adds up. At least
// one call.
bool microphoneBlocks(const QSet<qsizetype> &sizes, int rate)
{
    const qsizetype block = 1024 * 16000 / rate;
    return !sizes.isEmpty() && (QSet<qsizetype>{block * 2, (block + 1) * 2}).contains(sizes);
}

double rmsOf(const std::vector<float> &x, Span span)
{
    if (span.length() == 0)
        return 0;
    double sum = 0;
    for (qsizetype i = span.first; i <= span.last; ++i)
        sum += double(x[std::size_t(i)]) * x[std::size_t(i)];
    return std::sqrt(sum / double(span.length()));
}

bool pactl(const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), args);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

int pactlLines(const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), args);
    if (!process.waitForFinished(10000))
        return -1;
    const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
    return int(std::count_if(lines.begin(), lines.end(), [](const QByteArray &l) { return !l.trimmed().isEmpty(); }));
}

QByteArray pactlOutput(const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), args);
    return process.waitForFinished(10000) ? process.readAllStandardOutput() : QByteArray();
}

// Whether the server serves this default device now. PipeWire's session manager applies a
// new default a moment after pactl has asked for it.
bool isDefault(const QString &kind, const QString &device)
{
    return pactlOutput({QStringLiteral("get-default-") + kind}).trimmed() == device.toUtf8();
}

// The sample rate the server gives for a source, or 0.
int sourceRate(const QByteArray &name)
{
    const QList<QByteArray> lines = pactlOutput({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")}).split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() >= 4 && fields[1] == name && fields[3].endsWith("Hz"))
            return fields[3].mid(fields[3].lastIndexOf(' ') + 1).chopped(2).toInt();
    }
    return 0;
}

// The index of the record stream with this media name, or an empty text.
QString sourceOutputNamed(const QByteArray &mediaName)
{
    QString index;
    const QList<QByteArray> lines = pactlOutput({QStringLiteral("list"), QStringLiteral("source-outputs")}).split('\n');
    for (const QByteArray &line : lines) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith("Source Output #"))
            index = QString::fromUtf8(trimmed.mid(15));
        else if (trimmed == "media.name = \"" + mediaName + "\"")
            return index;
    }
    return {};
}

// Plays a file into a sink; the caller waits for it to finish.
std::unique_ptr<QProcess> play(const QString &sink, const QString &file)
{
    auto process = std::make_unique<QProcess>();
    process->start(QStringLiteral("paplay"), {QStringLiteral("--device=") + sink, file});
    return process;
}

// Plays 16 kHz samples times a gain into a sink, or into the default sink (following it when
// it changes) when none is named. The gain is applied here: pipewire-pulse ignores a
// player's initial stream volume.
std::unique_ptr<QProcess> play(const QString &sink, const std::vector<float> &samples, float gain = 1.0f, int rate = 16000)
{
    QStringList args{QStringLiteral("--raw"), QStringLiteral("--rate=%1").arg(rate), QStringLiteral("--channels=1"),
                     QStringLiteral("--format=s16le")};
    if (!sink.isEmpty())
        args << QStringLiteral("--device=") + sink;
    QByteArray pcm(qsizetype(samples.size() * 2), Qt::Uninitialized);
    for (std::size_t i = 0; i < samples.size(); ++i)
        qToLittleEndian(qint16(std::lround(std::clamp(samples[i] * gain, -1.0f, 1.0f) * 32767.0f)), pcm.data() + 2 * i);
    auto process = std::make_unique<QProcess>();
    process->start(QStringLiteral("paplay"), args);
    process->write(pcm);
    process->closeWriteChannel();
    return process;
}

// 16 kHz samples at 44.1 kHz, linearly interpolated.
std::vector<float> at44k(const std::vector<float> &x)
{
    std::vector<float> out(x.size() * 44100 / 16000);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) * 16000.0 / 44100.0;
        const auto j = std::size_t(t);
        const double f = t - double(j);
        out[i] = float(x[j] * (1.0 - f) + (j + 1 < x.size() ? x[j + 1] : 0.0f) * f);
    }
    return out;
}

bool onPipeWire()
{
    return qEnvironmentVariable("COBBLEWICK_SOUND_SERVER") == QLatin1String("pipewire");
}

bool finished(QProcess &process)
{
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

} // namespace

class CapturePulseTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("PULSE_SERVER"), "run through ctest: the sound-server fixture sets PULSE_SERVER");
        qunsetenv("COBBLEWICK_NATIVE_AEC");
        QVERIFY(!readWav(speechA).empty());
        QVERIFY(!readWav(speechB).empty());
    }

    void cleanup()
    {
        // Every test starts from the fixture's devices.
        pactl({QStringLiteral("set-default-sink"), QStringLiteral("speakers")});
        pactl({QStringLiteral("set-default-source"), QStringLiteral("microphone")});
        QTRY_VERIFY(isDefault(QStringLiteral("sink"), QStringLiteral("speakers"))
                    && isDefault(QStringLiteral("source"), QStringLiteral("microphone")));
    }

    void speechReachesBothSides()
    {
        Capture capture;
        auto &[coach, client, scheduler, engine] = capture;
        QSignalSpy micLevels(&engine, &AudioCaptureEngine::micLevelChanged);
        QSignalSpy systemLevels(&engine, &AudioCaptureEngine::systemLevelChanged);
        engine.start();
        QCOMPARE(engine.lastError(), std::nullopt);
        QVERIFY(engine.systemCaptureAvailable());

        auto intoMic = play(QStringLiteral("mic_feed"), speechA);
        auto intoSpeakers = play(QStringLiteral("speakers"), speechB);
        QVERIFY(finished(*intoMic));
        QVERIFY(finished(*intoSpeakers));
        QTRY_VERIFY_WITH_TIMEOUT(trailingSilence(coach.samples()) >= 4000 && trailingSilence(client.samples()) >= 4000, 10000);
        // Levels fall back to 0 in the silence after the speech.
        QTRY_COMPARE(engine.micLevel(), 0.0f);
        QTRY_COMPARE(engine.systemLevel(), 0.0f);

        QVERIFY(microphoneBlocks(coach.sizes(), 48000));
        QVERIFY(carries("coach", coach.samples(), readWav(speechA), 0.9));
        QVERIFY(carries("client", client.samples(), readWav(speechB), 0.9));

        const auto peak = [](const QSignalSpy &spy) {
            float best = 0;
            for (const QList<QVariant> &args : spy)
                best = std::max(best, args.at(0).toFloat());
            return best;
        };
        QVERIFY(peak(micLevels) > 0.01f);
        QVERIFY(peak(systemLevels) > 0.01f);

        // The buffers hold the same audio for windows, on clocks from 0.
        const auto windowMatches = [](const AudioWindow &window, const std::vector<float> &pcm) {
            return window.startMs == 0 && std::abs(double(window.samples.size()) / double(pcm.size()) - 1.0) < 0.02;
        };
        QVERIFY(windowMatches(engine.coachWindow(), coach.samples()));
        QVERIFY(windowMatches(engine.clientWindow(), client.samples()));
        engine.dropCoach(1000);
        engine.dropClient(1000);
        QCOMPARE(engine.coachWindow().startMs, 1000);
        QCOMPARE(engine.clientWindow().startMs, 1000);
        engine.stop();
    }

    void quietSpeechIsLiftedOnTheMicrophoneOnly()
    {
        Capture capture;
        auto &[coach, client, scheduler, engine] = capture;
        engine.start();
        // About -30 dB.
        const std::vector<float> speech = readWav(speechA);
        auto intoMic = play(QStringLiteral("mic_feed"), speech, 0.0316f);
        auto intoSpeakers = play(QStringLiteral("speakers"), speech, 0.0316f);
        QVERIFY(finished(*intoMic));
        QVERIFY(finished(*intoSpeakers));
        QTRY_VERIFY_WITH_TIMEOUT(trailingSilence(coach.samples()) >= 4000 && trailingSilence(client.samples()) >= 4000, 10000);
        const std::vector<float> coached = coach.samples();
        const std::vector<float> plain = client.samples();
        const double lifted = rmsOf(coached, nonSilent(coached));
        const double quiet = rmsOf(plain, nonSilent(plain));
        qInfo("quiet speech RMS %.4f, after the microphone gain %.4f", quiet, lifted);
        QVERIFY(quiet > 0 && quiet < 0.01);
        QVERIFY(lifted > 5 * quiet);
        engine.stop();
    }

    void switchingDevicesRestartsEachSideAndKeepsTheClocks()
    {
        CaptureLog log;
        Capture capture;
        auto &[coach, client, scheduler, engine] = capture;
        engine.start();
        QCOMPARE(engine.lastError(), std::nullopt);
        QTRY_VERIFY(engine.coachWindow().samples.size() >= 8000 && engine.clientWindow().samples.size() >= 8000);
        engine.dropCoach(300);
        engine.dropClient(300);
        QCOMPARE(engine.coachWindow().startMs, 300);
        QCOMPARE(engine.clientWindow().startMs, 300);

        QVERIFY(pactl({QStringLiteral("set-default-sink"), QStringLiteral("spare_speakers")}));
        QVERIFY(pactl({QStringLiteral("set-default-source"), QStringLiteral("spare_microphone")}));
        QTRY_VERIFY(isDefault(QStringLiteral("sink"), QStringLiteral("spare_speakers"))
                    && isDefault(QStringLiteral("source"), QStringLiteral("spare_microphone")));
        QTRY_COMPARE(scheduler->pendingCount(), 2);
        scheduler->advance(350ms);
        QCOMPARE(log.count(QStringLiteral("restarting microphone capture: audio route changed")), 1);
        scheduler->advance(150ms);
        QCOMPARE(log.count(QStringLiteral("restarting system audio capture: audio route changed")), 1);
        // The spares are made at 44.1 kHz; PipeWire reports the rate its graph runs them at.
        const int speakerRate = sourceRate("spare_speakers.monitor");
        const int micRate = sourceRate("spare_microphone");
        QVERIFY(onPipeWire() || (speakerRate == 44100 && micRate == 44100));
        QVERIFY(log.lines().contains(QStringLiteral("system audio tap started sampleRate=%1.000000").arg(speakerRate)));
        QCOMPARE(engine.lastError(), std::nullopt);
        QVERIFY(engine.systemCaptureAvailable());

        // Both clocks run on: the first buffered sample keeps its time, at the new rate too.
        QCOMPARE(engine.coachWindow().startMs, 300);
        QCOMPARE(engine.clientWindow().startMs, 300);
        engine.dropCoach(400);
        engine.dropClient(400);
        QCOMPARE(engine.coachWindow().startMs, 400);
        QCOMPARE(engine.clientWindow().startMs, 400);

        // Capture goes on from the new devices, the microphone in blocks at its new rate.
        coach.clear();
        client.clear();
        const std::vector<float> phrase = openingPhrase();
        auto intoMic = play(QStringLiteral("spare_mic_feed"), phrase);
        auto intoSpeakers = play(QStringLiteral("spare_speakers"), phrase);
        QVERIFY(finished(*intoMic));
        QVERIFY(finished(*intoSpeakers));
        QTRY_VERIFY_WITH_TIMEOUT(trailingSilence(coach.samples()) >= 4000 && trailingSilence(client.samples()) >= 4000,
                                 10000);
        QVERIFY(carries("coach", coach.samples(), phrase, 0.9));
        QVERIFY(carries("client", client.samples(), phrase, 0.9));
        QVERIFY(microphoneBlocks(coach.sizes(), micRate));
        engine.stop();
    }

    void aSwitchedMicrophoneCarriesTheSpeechAndNothingElse_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("feed"); // speaks into "to"
        QTest::addColumn<int>("pauseMs"); // from the restart to the speech
        const QString microphone = QStringLiteral("microphone"); // 48 kHz
        const QString spare = QStringLiteral("spare_microphone"); // 44.1 kHz
        QTest::newRow("48 to 44.1 kHz, speech at once") << microphone << spare << QStringLiteral("spare_mic_feed") << 0;
        QTest::newRow("48 to 44.1 kHz, speech 1 s later")
            << microphone << spare << QStringLiteral("spare_mic_feed") << 1000;
        QTest::newRow("44.1 to 48 kHz, speech at once") << spare << microphone << QStringLiteral("mic_feed") << 0;
        QTest::newRow("44.1 to 48 kHz, speech 1 s later") << spare << microphone << QStringLiteral("mic_feed") << 1000;
    }
    void aSwitchedMicrophoneCarriesTheSpeechAndNothingElse()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, feed);
        QFETCH(int, pauseMs);
        const QString source = QStringLiteral("source");
        QVERIFY(pactl({QStringLiteral("set-default-source"), from}));
        QTRY_VERIFY(isDefault(source, from));
        CaptureLog log;
        Capture capture;
        auto &[coach, client, scheduler, engine] = capture;
        engine.start();
        QCOMPARE(engine.lastError(), std::nullopt);
        // Audio flowing shows that PipeWire has linked the stream, so it could be moved.
        QTRY_VERIFY(coach.calls() > 0);

        coach.clear();
        QVERIFY(pactl({QStringLiteral("set-default-source"), to}));
        QTRY_VERIFY(isDefault(source, to));
        QTRY_COMPARE(scheduler->pendingCount(), 2);
        // The restart comes as late as in real time: after the restart delay's worth of audio
        // since the switch, while the server has had the time to move the old stream.
        QTRY_VERIFY(coach.sampleCount() >= 16 * AudioCaptureEngine::micRestartDelay.count());
        scheduler->advance(AudioCaptureEngine::micRestartDelay);
        QCOMPARE(log.count(QStringLiteral("restarting microphone capture: audio route changed")), 1);
        QCOMPARE(engine.lastError(), std::nullopt);
        const qsizetype restartedAt = coach.sampleCount();
        QTRY_VERIFY(coach.sampleCount() >= restartedAt + 16 * pauseMs);

        const std::vector<float> phrase = openingPhrase();
        auto speaking = play(feed, phrase);
        QVERIFY(finished(*speaking));
        QTRY_VERIFY_WITH_TIMEOUT(trailingSilence(coach.samples()) >= 4000, 10000);
        // Since the switch: silence, the whole speech undistorted, silence; no noise of its own.
        QVERIFY(carries("coach", coach.samples(), phrase, 0.9));
        engine.stop();
    }

    void aSuspendedMicrophoneRestartsBothSides()
    {
        const QString reason = QStringLiteral("capture device suspended");
        CaptureLog log;
        Capture capture;
        auto &[coach, client, scheduler, engine] = capture;
        engine.start();
        QCOMPARE(engine.lastError(), std::nullopt);
        QTRY_VERIFY(coach.calls() > 0);
        QVERIFY(pactl({QStringLiteral("suspend-source"), QStringLiteral("microphone"), QStringLiteral("1")}));
        if (onPipeWire()) {
            // PipeWire does not suspend a source in use: no event reaches the stream, and the
            // microphone carries on without a restart.
            coach.clear();
            auto intoMic = play(QStringLiteral("mic_feed"), shortSpeech);
            QVERIFY(finished(*intoMic));
            QTRY_VERIFY_WITH_TIMEOUT(nonSilent(coach.samples()).length() > 8000, 10000);
            QCOMPARE(scheduler->pendingCount(), 0);
        } else {
            QTRY_COMPARE(scheduler->pendingCount(), 2);
            scheduler->advance(500ms);
            QCOMPARE(log.count(QStringLiteral("restarting microphone capture: ") + reason), 1);
            QCOMPARE(log.count(QStringLiteral("restarting system audio capture: ") + reason), 1);
        }
        pactl({QStringLiteral("suspend-source"), QStringLiteral("microphone"), QStringLiteral("0")});
        engine.stop();
    }

    void theClientSideFollowsANewDefaultSinkMidSpeech()
    {
        CaptureLog log;
        Capture capture;
        auto &[coach, client, scheduler, engine] = capture;
        engine.start();
        QCOMPARE(engine.lastError(), std::nullopt);

        // The client speaks into the default sink, and the server moves that speech along
        // when the default changes half a second in.
        std::vector<float> speech = readWav(speechA);
        const std::vector<float> more = readWav(speechB);
        speech.insert(speech.end(), more.begin(), more.end());
        // At 44.1 kHz, so that PulseAudio keeps the spare sink at its own rate when the
        // speech moves there.
        auto player = play(QString(), at44k(speech), 1.0f, 44100);
        QTRY_VERIFY_WITH_TIMEOUT(nonSilent(client.samples()).length() > 8000, 10000);
        QVERIFY(pactl({QStringLiteral("set-default-sink"), QStringLiteral("spare_speakers")}));
        QTRY_VERIFY(isDefault(QStringLiteral("sink"), QStringLiteral("spare_speakers")));
        QTRY_COMPARE(scheduler->pendingCount(), 2);
        scheduler->advance(AudioCaptureEngine::systemRestartDelay);
        QCOMPARE(log.count(QStringLiteral("restarting system audio capture: audio route changed")), 1);
        QVERIFY(engine.systemCaptureAvailable());
        const auto restartedAt = std::ptrdiff_t(client.samples().size());
        QVERIFY(finished(*player));
        QTRY_VERIFY_WITH_TIMEOUT(trailingSilence(client.samples()) >= 4000, 10000);

        // After the restart the client side carries the rest of the speech, not silence: at
        // least its last two seconds, ending where the speech ends.
        const std::vector<float> all = client.samples();
        const std::vector<float> after(all.begin() + restartedAt, all.end());
        const std::vector<float> ending(speech.end() - 2 * 16000, speech.end());
        const Span got = nonSilent(after);
        const double correlation = matchOf(after, ending, got.last - nonSilent(ending).last);
        qInfo("client after the restart: speech %.3f s, correlation with the last 2 s %.3f", got.length() / 16000.0, correlation);
        QVERIFY(got.length() > 2 * 16000);
        QVERIFY(correlation > 0.9);
        engine.stop();
    }

    void aVanishedDeviceRestartsItsSideOnTheNewDefault_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("module"); // makes the device "headset"
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QString>("elsewhere"); // a source the stream could be moved to
        QTest::addColumn<QString>("next"); // the default after it
        QTest::addColumn<QString>("feed"); // speaks into the next one
        QTest::addColumn<QString>("side"); // as the restart names it
        QTest::newRow("speakers") << QStringLiteral("sink")
                                  << QStringList{QStringLiteral("module-null-sink"),
                                                 QStringLiteral("sink_name=headset"), QStringLiteral("rate=48000"),
                                                 QStringLiteral("channels=2")}
                                  << QByteArray("System audio") << QStringLiteral("microphone")
                                  << QStringLiteral("speakers") << QStringLiteral("speakers")
                                  << QStringLiteral("system audio");
        QTest::newRow("microphone") << QStringLiteral("source")
                                    << QStringList{QStringLiteral("module-remap-source"),
                                                   QStringLiteral("source_name=headset"),
                                                   QStringLiteral("master=mic_feed.monitor"),
                                                   QStringLiteral("channels=1")}
                                    << QByteArray("Microphone") << QStringLiteral("spare_microphone")
                                    << QStringLiteral("microphone") << QStringLiteral("mic_feed")
                                    << QStringLiteral("microphone");
    }
    void aVanishedDeviceRestartsItsSideOnTheNewDefault()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, module);
        QFETCH(QByteArray, stream);
        QFETCH(QString, elsewhere);
        QFETCH(QString, next);
        QFETCH(QString, feed);
        QFETCH(QString, side);
        const QString headset = QStringLiteral("headset");
        const QByteArray moduleIndex = pactlOutput(QStringList{QStringLiteral("load-module")} + module).trimmed();
        QVERIFY(!moduleIndex.isEmpty());
        QVERIFY(pactl({QStringLiteral("set-default-") + kind, headset}));
        QTRY_VERIFY(isDefault(kind, headset));
        CaptureLog log;
        Capture capture;
        auto &[coach, client, scheduler, engine] = capture;
        PcmCollector &collector = kind == QLatin1String("sink") ? client : coach;
        engine.start();
        QCOMPARE(engine.lastError(), std::nullopt);
        QTRY_VERIFY(collector.calls() > 0); // linked on PipeWire

        // The stream stays on its device: not a monitor moved onto a microphone, nor a
        // microphone moved at its old rate. When the device goes, the stream ends, and the
        // restart opens the default then.
        const QString index = sourceOutputNamed(stream);
        QVERIFY(!index.isEmpty());
        QVERIFY(!pactl({QStringLiteral("move-source-output"), index, elsewhere}));
        QVERIFY(pactl({QStringLiteral("unload-module"), QString::fromUtf8(moduleIndex)}));
        QTRY_VERIFY(sourceOutputNamed(stream).isEmpty());
        QTRY_COMPARE(scheduler->pendingCount(), 2);
        QVERIFY(pactl({QStringLiteral("set-default-") + kind, next}));
        QTRY_VERIFY(isDefault(kind, next));
        scheduler->advance(AudioCaptureEngine::systemRestartDelay);
        QCOMPARE(log.count(QStringLiteral("restarting %1 capture: capture stream failed").arg(side))
                     + log.count(QStringLiteral("restarting %1 capture: audio route changed").arg(side)),
                 1);
        // A server still settling its new default may refuse the first open (seen on PipeWire
        // under load); the side's retries, as the coach would get them, take it then.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                if (engine.lastError())
                    scheduler->advance(AudioCaptureEngine::retryDelayCap);
                return !engine.lastError();
            }(),
            10000);
        QVERIFY(engine.systemCaptureAvailable());
        collector.clear();
        auto speaking = play(feed, shortSpeech);
        QVERIFY(finished(*speaking));
        QTRY_VERIFY_WITH_TIMEOUT(nonSilent(collector.samples()).length() > 8000, 10000);
        engine.stop();
    }

    void stopCancelsAPendingRestart()
    {
        CaptureLog log;
        auto scheduler = std::make_shared<VirtualScheduler>();
        AudioCaptureEngine engine(scheduler);
        engine.start();
        QVERIFY(pactl({QStringLiteral("set-default-sink"), QStringLiteral("spare_speakers")}));
        QTRY_COMPARE(scheduler->pendingCount(), 2);
        engine.stop();
        QCOMPARE(scheduler->pendingCount(), 0);
        scheduler->advance(2s);
        QVERIFY(!log.containsPrefix(QStringLiteral("restarting")));
    }

    void noCallbackAfterStopAndNothingLeaks()
    {
        Capture capture;
        auto &[coach, client, scheduler, engine] = capture;
        engine.start();
        QTRY_VERIFY(coach.calls() > 0 && client.calls() > 0);
        engine.stop();
        const int threads = threadCount();
        const int outputs = pactlLines({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")});
        const int clients = pactlLines({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("clients")});

        for (int round = 0; round < 10; ++round) {
            engine.start();
            QCOMPARE(engine.lastError(), std::nullopt);
            engine.stop();
        }
        QCOMPARE(threadCount(), threads);
        QCOMPARE(pactlLines({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")}), outputs);
        QCOMPARE(pactlLines({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("clients")}), clients);

        const int coachCalls = coach.calls();
        const int clientCalls = client.calls();
        auto intoMic = play(QStringLiteral("mic_feed"), shortSpeech);
        auto intoSpeakers = play(QStringLiteral("speakers"), shortSpeech);
        QVERIFY(finished(*intoMic));
        QVERIFY(finished(*intoSpeakers));
        QCoreApplication::processEvents();
        QCOMPARE(coach.calls(), coachCalls);
        QCOMPARE(client.calls(), clientCalls);
    }

    void aStartWithoutServerFailsAndALaterOneSucceeds()
    {
        const QByteArray server = qgetenv("PULSE_SERVER");
        AudioCaptureEngine engine(std::make_shared<VirtualScheduler>());
        qputenv("PULSE_SERVER", "unix:/nonexistent/cobblewick-test/native");
        engine.start();
        qputenv("PULSE_SERVER", server);
        QVERIFY(engine.isCapturing());
        QVERIFY(!engine.systemCaptureAvailable());
        QVERIFY(engine.lastError().has_value());
        engine.stop();

        engine.start();
        QCOMPARE(engine.lastError(), std::nullopt);
        QVERIFY(engine.systemCaptureAvailable());
        QTRY_VERIFY(engine.clientWindow().samples.size() > 0);
        engine.stop();
    }

    void aLostServerRestartsBothSidesWithoutHarm()
    {
        // A daemon of this test's own, so the shared one stays up.
        PrivateSoundServer server;
        QVERIFY(server.start());
        {
            CaptureLog log;
            auto scheduler = std::make_shared<VirtualScheduler>();
            AudioCaptureEngine engine(scheduler);
            engine.start();
            QCOMPARE(engine.lastError(), std::nullopt);

            QVERIFY(server.stop());
            QTRY_COMPARE(scheduler->pendingCount(), 2);
            scheduler->advance(500ms);
            QVERIFY(log.containsPrefix(QStringLiteral("restarting microphone capture: ")));
            QVERIFY(log.containsPrefix(QStringLiteral("restarting system audio capture: ")));
            QVERIFY(log.containsPrefix(QStringLiteral("microphone capture failed: connect to sound server failed (")));
            QVERIFY(!engine.systemCaptureAvailable());
            QVERIFY(engine.lastError().value_or(QString()).startsWith(QStringLiteral("System audio capture unavailable: ")));
            QVERIFY(engine.isCapturing());

            // With the server back, the next start captures again.
            QVERIFY(server.start());
            engine.stop();
            engine.start();
            QCOMPARE(engine.lastError(), std::nullopt);
            QVERIFY(engine.systemCaptureAvailable());
            QTRY_VERIFY(engine.clientWindow().samples.size() > 0);
            engine.stop();
        }
    }

    void captureResumesOnceTheServerIsBack_data()
    {
        QTest::addColumn<bool>("serverAtStart");
        QTest::newRow("no server at the start") << false;
        QTest::newRow("server lost mid-session") << true;
    }
    // While the server is away both sides say so and are tried again, on virtual time; once
    // it is back each side runs again, without a new start, and speech reaches both.
    void captureResumesOnceTheServerIsBack()
    {
        QFETCH(bool, serverAtStart);
        // A daemon of this test's own, so the shared one stays up.
        PrivateSoundServer server;
        if (serverAtStart)
            QVERIFY(server.start());
        {
            CaptureLog log;
            Capture capture;
            auto &[coach, client, scheduler, engine] = capture;
            QSignalSpy micFailures(&engine, &AudioCaptureEngine::micFailureChanged);
            engine.start();
            if (serverAtStart) {
                QCOMPARE(engine.micFailure(), std::nullopt);
                QCOMPARE(engine.systemFailure(), std::nullopt);
                QVERIFY(server.stop());
                // The restarts the loss brings fail.
                QTRY_COMPARE(scheduler->pendingCount(), 2);
                scheduler->advance(AudioCaptureEngine::systemRestartDelay);
            }
            QVERIFY(engine.isCapturing());
            QCOMPARE(engine.micFailure(), AudioCaptureEngine::serverUnreachableReason);
            QCOMPARE(engine.systemFailure(), AudioCaptureEngine::serverUnreachableReason);
            QCOMPARE(engine.hasCaptured(), serverAtStart);
            // Tried again and again while the server is away, each failure told once.
            scheduler->advance(20s);
            QVERIFY(log.count(QStringLiteral("retrying microphone capture")) >= 4);
            QVERIFY(log.count(QStringLiteral("retrying system audio capture")) >= 4);
            QCOMPARE(micFailures.count(), 1);
            QCOMPARE(engine.micFailure(), AudioCaptureEngine::serverUnreachableReason);

            const qint64 backAtMs = std::chrono::duration_cast<std::chrono::milliseconds>(scheduler->now()).count();
            QVERIFY(server.start());
            scheduler->advance(AudioCaptureEngine::retryDelayCap);
            // The time away counts on both sides' clocks: what they capture now is stamped
            // after it, as the session's clock says, not after the little audio heard before.
            for (const AudioWindow &window : {engine.coachWindow(), engine.clientWindow()})
                QVERIFY(window.startMs + qint64(window.samples.size()) / 16 >= backAtMs);
            QCOMPARE(engine.micFailure(), std::nullopt);
            QCOMPARE(engine.systemFailure(), std::nullopt);
            QVERIFY(engine.hasCaptured());
            QVERIFY(engine.systemCaptureAvailable());
            QCOMPARE(micFailures.count(), 2);
            QCOMPARE(scheduler->pendingCount(), 0);

            QTRY_VERIFY(coach.calls() > 0 && client.calls() > 0); // linked on PipeWire
            coach.clear();
            client.clear();
            auto intoMic = play(QStringLiteral("mic_feed"), shortSpeech);
            auto intoSpeakers = play(QStringLiteral("speakers"), shortSpeech);
            QVERIFY(finished(*intoMic));
            QVERIFY(finished(*intoSpeakers));
            QTRY_VERIFY_WITH_TIMEOUT(nonSilent(coach.samples()).length() > 8000, 10000);
            QTRY_VERIFY_WITH_TIMEOUT(nonSilent(client.samples()).length() > 8000, 10000);
            engine.stop();
        }
    }

    void nativeEchoCancellationIsActiveOnlyWhereTheServerAppliesIt()
    {
        qputenv("COBBLEWICK_NATIVE_AEC", "1");
        {
            // The fixture's microphone has no echo-cancel filter for a record-only client.
            AudioCaptureEngine engine(std::make_shared<VirtualScheduler>());
            QSignalSpy errors(&engine, &AudioCaptureEngine::lastErrorChanged);
            engine.start();
            QVERIFY(!engine.nativeEchoCancellationActive());
            QCOMPARE(errors.count(), 2);
            const auto unavailable = errors.at(0).at(0).value<std::optional<QString>>();
            QVERIFY(unavailable && unavailable->startsWith(QStringLiteral("Native echo cancellation unavailable: ")));
            QCOMPARE(errors.at(1).at(0).value<std::optional<QString>>(), std::nullopt); // the microphone started
            engine.stop();
        }
        QVERIFY(pactl({QStringLiteral("load-module"), QStringLiteral("module-echo-cancel"), QStringLiteral("source_master=microphone"),
                       QStringLiteral("sink_master=speakers"), QStringLiteral("source_name=ec_microphone"),
                       QStringLiteral("sink_name=ec_speakers")}));
        QVERIFY(pactl({QStringLiteral("set-default-source"), QStringLiteral("ec_microphone")}));
        QTRY_VERIFY(isDefault(QStringLiteral("source"), QStringLiteral("ec_microphone")));
        {
            AudioCaptureEngine engine(std::make_shared<VirtualScheduler>());
            engine.start();
            QVERIFY(engine.nativeEchoCancellationActive());
            QCOMPARE(engine.lastError(), std::nullopt);
            engine.stop();
            QVERIFY(!engine.nativeEchoCancellationActive());
        }
        qunsetenv("COBBLEWICK_NATIVE_AEC");
        QVERIFY(pactl({QStringLiteral("unload-module"), QStringLiteral("module-echo-cancel")}));
    }
};

QTEST_GUILESS_MAIN(CapturePulseTest)
#include "tst_capture_pulse.moc"
