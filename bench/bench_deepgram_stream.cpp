// Streams two speakers through the two-channel speech-service stream to the local TLS
// peer at real pace and reports how evenly the frames leave (the floor is the 100 ms
// clock itself) and the CPU the stream's own thread spends per second of audio, with the
// WebRTC echo canceller on and off.
#include "EchoScene.h"
#include "SpeechServicePeer.h"
#include "audio/Resampler.h"
#include "audio/WebRTCEchoCanceller.h"
#include "transcription/DeepgramMultichannelStream.h"
#include "transcription/DeepgramWebSocketTransport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

using namespace cobblewick;
using namespace std::chrono_literals;

namespace {

// 320 samples at 16000 Hz is 20 ms per chunk.
constexpr int chunkSamples = 320; // capture hands audio over every 20 ms

int benchSeconds()
{
    // An unset, zero, negative or non-numeric value falls back to 60 seconds.
    const int seconds = qEnvironmentVariableIntValue("COBBLEWICK_BENCH_SECONDS");
    return seconds > 0 ? seconds : 60;
}

std::vector<float> speech(std::initializer_list<const char *> names)
{
    std::vector<float> all;
    for (const char *name : names) {
        // A missing or unreadable file reads as empty and is skipped, so the result may be empty.
        const auto part = EchoScene::readSpeech(QStringLiteral(COBBLEWICK_SPEECH_DIR "/") + QLatin1String(name));
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

std::vector<float> looped(const std::vector<float> &samples, std::size_t count)
{
    std::vector<float> out(count, 0.0f);
    // Repeats the samples cyclically up to count: 3 samples and a count of 7 take indexes 0, 1, 2,
    // 0, 1, 2, 0. Empty input leaves all zeros.
    for (std::size_t i = 0; !samples.empty() && i < count; ++i)
        out[i] = samples[i % samples.size()];
    return out;
}

// The client's system audio, and the coach's microphone: the coach talking over the echo
// of the client.
const EchoScene &scene()
{
    // Built once on the first call and shared by both benchmarks; 60 seconds gives 60 * 16000 =
    // 960,000 samples per part.
    static const EchoScene made = [] {
        const std::size_t n = std::size_t(benchSeconds()) * EchoScene::sampleRate;
        const auto client = looped(speech({"librivox/sense_and_sensibility_01_austen_64kb-0870.wav",
                                           "librivox/sense_and_sensibility_01_austen_64kb-0880.wav",
                                           "librivox/sense_and_sensibility_01_austen_64kb-0890.wav"}),
                                   n);
        const auto coach = looped(speech({"cards/001.wav", "cards/002.wav", "cards/003.wav"}), n);
        EchoScene::Settings settings;
        settings.delayMs = 60;
        settings.attenuation = 0.5f;
        settings.noiseRMS = 0.0003f;
        // The client's speech is the far end, heard 60 ms late at half amplitude; the coach talks
        // as the near speaker from sample 0, over faint noise.
        return EchoScene::make(client, coach, settings);
    }();
    return made;
}

// CPU time so far of the thread whose name starts with `name` (Linux truncates to 15).
double threadCpuSeconds(const QByteArray &name)
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        // The kernel truncates thread names, so the wanted full name is matched by starting with
        // the stored name.
        if (!comm.open(QIODevice::ReadOnly) || !name.startsWith(comm.readAll().trimmed()))
            continue;
        QFile stat(tasks.filePath(tid + QStringLiteral("/schedstat")));
        if (stat.open(QIODevice::ReadOnly))
            return stat.readAll().split(' ').value(0).toDouble() / 1e9;
    }
    // With no matching thread both readings are 0, so the measured CPU comes out as 0.
    return 0;
}

// Runs the event loop (the peer's socket events are handled as they come, so their arrival
// times are true) until condition holds or the time is up.
bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout)
{
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(20);
    // The condition is polled every 20 ms while the loop keeps handling socket events.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.quit();
    });
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    // Checking first skips the loop entirely when the condition already holds.
    if (!condition()) {
        poll.start();
        loop.exec();
    }
    // Re-evaluated so the caller learns whether the condition held, whether the loop ended by poll
    // or by timeout.
    return condition();
}

// The real transport, noting when each audio frame is handed to the socket.
class TimedTransport final : public DeepgramTransport {
public:
    // Filled in sendBinary and read after the stream closes; the mutex guards the vector between
    // those threads.
    struct Log {
        std::mutex mutex;
        std::vector<std::chrono::steady_clock::time_point> sends;
    };
    // The log is held by reference, so it must outlive the transport; in streamTwoSpeakers it is
    // declared before the stream.
    TimedTransport(std::unique_ptr<DeepgramTransport> inner, Log &log) : m_inner(std::move(inner)), m_log(log) {}
    void open(const QNetworkRequest &request) override { m_inner->open(request); }
    void sendBinary(const QByteArray &data) override
    {
        {
            std::lock_guard lock(m_log.mutex);
            // The time is taken before forwarding, so it marks the handover to the socket, not the
            // end of the write.
            m_log.sends.push_back(std::chrono::steady_clock::now());
        }
        m_inner->sendBinary(data);
    }
    void sendText(const QString &text) override { m_inner->sendText(text); }
    void cancel() override { m_inner->cancel(); }

private:
    std::unique_ptr<DeepgramTransport> m_inner;
    Log &m_log;
};

template<class Duration>
std::vector<double> gapsMs(const std::vector<Duration> &times)
{
    std::vector<double> gaps;
    // n times give n - 1 gaps; fewer than two times give none.
    for (std::size_t i = 1; i < times.size(); ++i)
        gaps.push_back(std::chrono::duration<double, std::milli>(times[i] - times[i - 1]).count());
    return gaps;
}

double percentile(std::vector<double> sorted, double p)
{
    if (sorted.empty())
        return 0;
    std::sort(sorted.begin(), sorted.end());
    // Rounds to the nearest rank: 101 gaps at p = 0.99 give 0.99 * 100 + 0.5 = 99.5, so index 99.
    const auto index = std::size_t(std::clamp(p * double(sorted.size() - 1) + 0.5, 0.0, double(sorted.size() - 1)));
    return sorted[index];
}

void streamTwoSpeakers(benchmark::State &state, bool cancellerOn)
{
    const EchoScene &audio = scene();
    if (audio.farEnd.empty()) {
        state.SkipWithError("test speech missing (pocketsphinx-testdata)");
        return;
    }
    for (auto _ : state) {
        // Each iteration gets a fresh peer; the benchmarks run a single iteration.
        SpeechServicePeer peer;
        if (!peer.listen()) {
            state.SkipWithError("the speech-service peer cannot listen");
            return;
        }
        peer.setCloseOnCloseStream(true);
        std::atomic<bool> live = false;
        DeepgramStreamOptions options;
        options.host = peer.host();
        TimedTransport::Log sendLog;
        // Every transport the stream makes wraps the WebSocket transport, which is given the
        // peer's certificate, and logs each binary send to sendLog.
        options.transportFactory = [&sendLog](QObject *context, DeepgramTransport::Callbacks callbacks) {
            return std::make_unique<TimedTransport>(
                std::make_unique<DeepgramWebSocketTransport>(context, std::move(callbacks),
                                                             QList{SpeechServicePeer::certificate()}),
                sendLog);
        };
        std::unique_ptr<EchoCanceller> canceller;
        if (cancellerOn)
            canceller = WebRTCEchoCanceller::create(EchoScene::sampleRate);
        // Without a canceller the settings below make the factory choose none.
        DeepgramMultichannelStream stream(
            QStringLiteral("Token bench"), QStringLiteral("nova-3"), [](const DeepgramResult &) {},
            [&live](const DeepgramStatus &s) { live = live || s == DeepgramStatus::live(); }, std::move(canceller),
            std::nullopt, options);
        stream.start();
        if (!waitUntil([&] { return live.load(); }, 10s)) {
            state.SkipWithError("the stream did not open");
            return;
        }

        // The CPU time is a difference of the thread's counter, taken once the stream is live so
        // that connecting is left out.
        const double cpuBefore = threadCpuSeconds("app.cobblewick.deepgram.multichannel");
        std::atomic<bool> fed = false;
        std::thread capture([&] {
            const auto start = std::chrono::steady_clock::now();
            // Chunk k is due at start + 20k ms; sleeping until a fixed start keeps lateness from
            // adding up. A final partial chunk of under 320 samples is never sent.
            for (std::size_t at = 0, k = 0; at + chunkSamples <= audio.nearEnd.size(); at += chunkSamples, ++k) {
                std::this_thread::sleep_until(start + k * 20ms); // real-time capture
                // Both channels get the same span: the coach's microphone, which is echo plus
                // speech plus noise, and the client's far end.
                stream.sendCoach(pcm16LE(std::span(audio.nearEnd).subspan(at, chunkSamples)));
                stream.sendClient(pcm16LE(std::span(audio.farEnd).subspan(at, chunkSamples)));
            }
            fed = true;
        });
        // Runs the event loop while the capture thread feeds the audio, allowing 10 seconds beyond
        // its length.
        waitUntil([&] { return fed.load(); }, std::chrono::seconds(benchSeconds() + 10));
        capture.join();
        // The condition never holds, so this just runs the loop for 300 ms.
        waitUntil([] { return false; }, 300ms); // the last chunks leave
        // Read before finish, so the closing work is not counted.
        const double cpu = threadCpuSeconds("app.cobblewick.deepgram.multichannel") - cpuBefore;
        stream.finish();
        // Waits up to 10 seconds for the peer to see the disconnect before reading its frames.
        waitUntil([&] { return !peer.isConnected(); }, 10s);
        stream.close();

        std::vector<std::chrono::nanoseconds> arrivals;
        for (const auto &frame : peer.binaryMessages())
            arrivals.push_back(frame.arrival);
        const std::vector<double> sent = gapsMs(sendLog.sends);
        const std::vector<double> arrived = gapsMs(arrivals);
        const double audioSeconds = double(audio.nearEnd.size()) / EchoScene::sampleRate;
        state.counters["frames"] = double(sendLog.sends.size());
        state.counters["p50_ms"] = percentile(sent, 0.5);
        state.counters["p99_ms"] = percentile(sent, 0.99);
        state.counters["max_ms"] = sent.empty() ? 0 : *std::max_element(sent.begin(), sent.end());
        state.counters["peer_p99_ms"] = percentile(arrived, 0.99);
        state.counters["clock_ms"] = 100; // the floor: a perfectly even clock
        // For example, 0.9 s of CPU over 60 s of audio is 1.5 % of a core.
        state.counters["cpu_%core"] = 100.0 * cpu / audioSeconds;
        state.counters["goal_%core"] = 3;
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qputenv("COBBLEWICK_WEBRTC_AEC", "off");
    qputenv("COBBLEWICK_ACOUSTIC_AEC", "off");
    std::printf("Two-speaker stream to the local TLS peer: %d s of recorded speech at real pace, capture chunks of "
                "20 ms.\np50/p99/max_ms = gaps between the frames the stream sends, beside clock_ms, the 100 ms clock "
                "(goal: p99 within 100 +- 10 on an idle machine);\npeer_p99_ms = the same gaps as they arrive at the "
                "peer;\ncpu_%%core = CPU of the stream's thread per second "
                "of audio beside goal_%%core (goal with the canceller on: under 3).\n\n",
                benchSeconds());
    // A single iteration reports wall time, since the work runs on other threads and on the event
    // loop.
    benchmark::RegisterBenchmark("stream/canceller_off", [](benchmark::State &s) { streamTwoSpeakers(s, false); })
        ->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
    benchmark::RegisterBenchmark("stream/canceller_webrtc", [](benchmark::State &s) { streamTwoSpeakers(s, true); })
        ->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
