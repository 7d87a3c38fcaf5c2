// Echo cancellers side by side on the same scenes: recorded speech as the far
// end, echo paths of 20-250 ms at two levels, with and without a near talker.
// Figures per canceller and scene (Google Benchmark counters):
//   erle_dB      echo return loss enhancement on echo-only blocks from 2 s on
//   erle_end_dB  the same over the last 10 s
//   conv_s       time from which every 1 s of echo-only signal is reduced by at
//                least 10 dB (-1: not even at the end)
//   near_dB   level change of the near talker under double talk (0 is untouched)
//   cpu_ms/s  CPU time per second of audio (goal: under 20 for ours)
#include "EchoScene.h"
#include "audio/AcousticEchoCanceller.h"
#include "audio/Resampler.h"
#include "audio/WebRTCEchoCanceller.h"

#include <benchmark/benchmark.h>
#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>

#include <QtEndian>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <limits>
#include <memory>

using namespace cobblewick;

namespace {

// 160 samples is 10 ms at the 16 kHz the run uses, so each 1600-sample block passed to process
// holds exactly ten Speex frames and none are left over.
constexpr int kFrame = 160;
constexpr int kSpeexTail = 6400; // 400 ms: covers the longest path with room

// The peer a user might pick instead: speexdsp's MDF canceller, optionally with
// its preprocessor (defaults: noise suppression on) suppressing residual echo.
class SpeexEchoCanceller final : public EchoCanceller
{
public:
    // The preprocessor is only created when residual suppression is asked for; m_pre stays null
    // otherwise, and both process and the destructor test it. Linking it to m_echo lets it draw on
    // the canceller's state when suppressing what echo remains.
    explicit SpeexEchoCanceller(bool residualSuppression)
        : m_echo(speex_echo_state_init(kFrame, kSpeexTail))
    {
        int rate = EchoScene::sampleRate;
        speex_echo_ctl(m_echo, SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
        if (residualSuppression) {
            m_pre = speex_preprocess_state_init(kFrame, rate);
            speex_preprocess_ctl(m_pre, SPEEX_PREPROCESS_SET_ECHO_STATE, m_echo);
        }
    }
    ~SpeexEchoCanceller() override
    {
        if (m_pre)
            speex_preprocess_state_destroy(m_pre);
        speex_echo_state_destroy(m_echo);
    }
    void reset() override { speex_echo_state_reset(m_echo); }
    // Samples go float to 16-bit little-endian bytes and back into host-order int16 for speexdsp.
    // result starts as a copy of nearEnd, so any tail shorter than kFrame passes through
    // unprocessed.
    std::vector<float> process(std::span<const float> nearEnd, std::span<const float> farEnd) override
    {
        const auto n = nearEnd.size();
        std::vector<spx_int16_t> nearPcm(n), farPcm(n, 0), out(n);
        const QByteArray nearBytes = pcm16LE(nearEnd);
        // The far end is cut to the near end's length; farPcm was zero-filled, so a shorter far
        // span leaves silence in its place. Two bytes per sample gives the count passed below.
        const QByteArray farBytes = pcm16LE(farEnd.first(std::min(n, farEnd.size())));
        qFromLittleEndian<qint16>(nearBytes.constData(), qsizetype(n), nearPcm.data());
        qFromLittleEndian<qint16>(farBytes.constData(), farBytes.size() / 2, farPcm.data());
        std::vector<float> result(nearEnd.begin(), nearEnd.end());
        for (std::size_t at = 0; at + kFrame <= n; at += kFrame) {
            speex_echo_cancellation(m_echo, nearPcm.data() + at, farPcm.data() + at, out.data() + at);
            if (m_pre)
                speex_preprocess_run(m_pre, out.data() + at);
            for (std::size_t i = at; i < at + kFrame; ++i)
                result[i] = floatFromPcm16(out[i]);
        }
        return result;
    }

private:
    SpeexEchoState *m_echo;
    SpeexPreprocessState *m_pre = nullptr;
};

// runScene calls make once per iteration, so each measured pass starts from a freshly built
// canceller.
struct Canceller
{
    const char *name;
    std::function<std::unique_ptr<EchoCanceller>()> make;
};

const Canceller kCancellers[] = {
    {"webrtc", [] { return std::unique_ptr<EchoCanceller>(WebRTCEchoCanceller::create(EchoScene::sampleRate)); }},
    {"acoustic", [] { return std::unique_ptr<EchoCanceller>(new AcousticEchoCanceller(EchoScene::sampleRate)); }},
    {"speexdsp", [] { return std::unique_ptr<EchoCanceller>(new SpeexEchoCanceller(false)); }},
    {"speexdsp+residual", [] { return std::unique_ptr<EchoCanceller>(new SpeexEchoCanceller(true)); }},
};

std::vector<float> concatenated(std::initializer_list<const char *> names)
{
    std::vector<float> all;
    for (const char *name : names) {
        const auto part = EchoScene::readSpeech(QStringLiteral(COBBLEWICK_SPEECH_DIR "/") + QLatin1String(name));
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Built once on first call and shared by every scene; each scene's far end is this same recording.
const std::vector<float> &farSpeech()
{
    // About 49 s: one reader, played twice.
    static const std::vector<float> speech = [] {
        auto once = concatenated({"librivox/sense_and_sensibility_01_austen_64kb-0870.wav",
                                  "librivox/sense_and_sensibility_01_austen_64kb-0880.wav",
                                  "librivox/sense_and_sensibility_01_austen_64kb-0890.wav",
                                  "librivox/sense_and_sensibility_01_austen_64kb-0920.wav",
                                  "librivox/sense_and_sensibility_01_austen_64kb-0930.wav"});
        auto twice = once;
        twice.insert(twice.end(), once.begin(), once.end());
        return twice;
    }();
    return speech;
}

const std::vector<float> &nearTalker()
{
    // About 9.6 s of another speaker.
    static const std::vector<float> speech =
        concatenated({"cards/001.wav", "cards/002.wav", "cards/003.wav", "cards/004.wav", "cards/005.wav"});
    return speech;
}

// CPU time of the whole process, so work on any thread a canceller starts is counted as well.
double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

struct Figures
{
    double erleDb = 0;
    double erleEndDb = 0;
    // -1 stands for "never converged" and is what is reported when even the final window falls
    // short.
    double convergeS = -1;
    double nearDb = 0;
};

// echoIn holds the microphone (nearEnd) energy per block and echoOut the output's. A block counts
// as echo-only when the near talker is silent throughout it and the echo's RMS exceeds 0.002, so
// near-silent echo does not skew the ratio.
Figures measure(const EchoScene &scene, const std::vector<float> &out, bool doubleTalk)
{
    const std::size_t block = EchoScene::blockSize;
    const std::size_t blocks = out.size() / block;
    // Echo-only blocks: echo audible, no near talker.
    std::vector<double> echoIn(blocks, 0), echoOut(blocks, 0);
    std::vector<bool> echoOnly(blocks, false);
    for (std::size_t b = 0; b < blocks; ++b) {
        double e = 0, s = 0;
        for (std::size_t i = b * block; i < (b + 1) * block; ++i) {
            e += double(scene.echo[i]) * scene.echo[i];
            s += double(scene.nearSpeech[i]) * scene.nearSpeech[i];
            echoIn[b] += double(scene.nearEnd[i]) * scene.nearEnd[i];
            echoOut[b] += double(out[i]) * out[i];
        }
        echoOnly[b] = s == 0 && std::sqrt(e / double(block)) > 0.002;
    }
    auto erle = [&](std::size_t first, std::size_t last) {
        double in = 0, outE = 0;
        for (std::size_t b = first; b < last && b < blocks; ++b) {
            if (echoOnly[b]) {
                in += echoIn[b];
                outE += echoOut[b];
            }
        }
        // Energy in over energy out, in dB: in = 1.0 and out = 0.01 gives 20 dB. The 1e-20 floor
        // avoids dividing by zero, and a range with no echo-only blocks yields infinity.
        return in > 0 ? 10.0 * std::log10(in / std::max(outE, 1e-20)) : std::numeric_limits<double>::infinity();
    };
    // 16000 / 1600 = 10 blocks per second, so the 2 s skip is 20 blocks and the last 10 s are 100
    // blocks.
    const std::size_t perSecond = EchoScene::sampleRate / block;
    Figures f;
    f.erleDb = erle(2 * perSecond, blocks);
    // The min keeps the start index from wrapping below zero when the output is shorter than 10 s.
    f.erleEndDb = erle(blocks - std::min(blocks, 10 * perSecond), blocks);
    // Converged from the first block after which every 1 s window reaches 10 dB.
    for (std::size_t b = blocks; b-- > 0;) {
        if (erle(b, b + perSecond) < 10.0) {
            f.convergeS = b + 1 >= blocks ? -1.0 : double((b + 1) * block) / EchoScene::sampleRate;
            break;
        }
        f.convergeS = 0;
    }
    // from and to bracket the first through the last nonzero near-speech sample. to == 0 means
    // none has been seen yet; a first sample at index 0 still works because to then becomes 1.
    if (doubleTalk) {
        std::size_t from = 0, to = 0;
        for (std::size_t i = 0; i < scene.nearSpeech.size(); ++i) {
            if (scene.nearSpeech[i] != 0) {
                if (to == 0)
                    from = i;
                to = i + 1;
            }
        }
        f.nearDb = scene.nearSpeechChangeDb(out, from, to);
    }
    return f;
}

void runScene(benchmark::State &state, const Canceller &canceller, EchoScene::Settings settings, bool doubleTalk)
{
    // Under single talk the near talker is empty, so nearSpeech holds no speech.
    const EchoScene scene = EchoScene::make(farSpeech(), doubleTalk ? nearTalker() : std::vector<float>{}, settings);
    // An empty far end means the speech files could not be read.
    if (scene.farEnd.empty()) {
        state.SkipWithError("test speech missing (pocketsphinx-testdata)");
        return;
    }
    std::vector<float> out;
    double cpu = 0;
    // out is cleared on each iteration, so measure sees only the last pass's output, while cpu
    // sums every pass and is divided by the iteration count below.
    for (auto _ : state) {
        auto aec = canceller.make();
        out.clear();
        out.reserve(scene.nearEnd.size());
        const double start = cpuSeconds();
        // Near and far blocks are taken at the same offsets. A trailing partial block is dropped,
        // so out can be shorter than nearEnd; measure and audioSeconds both go by out.size().
        for (std::size_t at = 0; at + EchoScene::blockSize <= scene.nearEnd.size(); at += EchoScene::blockSize) {
            const auto cleaned = aec->process(std::span(scene.nearEnd).subspan(at, EchoScene::blockSize),
                                              std::span(scene.farEnd).subspan(at, EchoScene::blockSize));
            out.insert(out.end(), cleaned.begin(), cleaned.end());
        }
        cpu += cpuSeconds() - start;
        benchmark::DoNotOptimize(out.data());
    }
    const double audioSeconds = double(out.size()) / EchoScene::sampleRate;
    const Figures f = measure(scene, out, doubleTalk);
    state.counters["erle_dB"] = f.erleDb;
    state.counters["erle_end_dB"] = f.erleEndDb;
    state.counters["conv_s"] = f.convergeS;
    if (doubleTalk)
        state.counters["near_dB"] = f.nearDb;
    // For example, 0.5 s of CPU over 49 s of audio in one iteration gives about 10.2 ms per
    // second.
    state.counters["cpu_ms/s"] = 1000.0 * cpu / double(state.iterations()) / audioSeconds;
}

} // namespace

int main(int argc, char **argv)
{
    std::printf("Echo cancellation: far end = recorded speech (%.1f s), 1600-sample blocks at 16 kHz, noise RMS "
                "0.0003;\ndouble talk = a second speaker from 20 s on. erle_dB on echo-only blocks from 2 s on, "
                "erle_end_dB over the last 10 s;\nconv_s = time from which every 1 s is reduced by >= 10 dB; near_dB = near-talker level "
                "change under double talk; cpu_ms/s = CPU per second of audio.\n"
                "Goals: webrtc erle_dB >= 20 on single talk; webrtc and acoustic cpu_ms/s < 20.\n\n",
                double(farSpeech().size()) / EchoScene::sampleRate);
    // 2 talk modes × 4 delays × 2 attenuations × 4 cancellers register 64 benchmarks.
    for (bool doubleTalk : {false, true}) {
        for (int delay : {20, 60, 120, 250}) {
            for (float attenuation : {0.3f, 0.7f}) {
                EchoScene::Settings settings;
                settings.delayMs = delay;
                settings.attenuation = attenuation;
                settings.noiseRMS = 0.0003f;
                settings.nearSpeechStartMs = 20000;
                for (const Canceller &c : kCancellers) {
                    char name[128];
                    // This builds names such as "single/20ms/x0.3/webrtc", which command-line
                    // filters match against.
                    std::snprintf(name, sizeof name, "%s/%dms/x%.1f/%s", doubleTalk ? "double" : "single", delay,
                                  double(attenuation), c.name);
                    // c is captured by reference because kCancellers lives for the whole program.
                    // settings and doubleTalk are captured by value because these loop variables
                    // are gone by the time the benchmarks run.
                    benchmark::RegisterBenchmark(name, [&c, settings, doubleTalk](benchmark::State &state) {
                        runScene(state, c, settings, doubleTalk);
                    })->Iterations(1)->Unit(benchmark::kMillisecond);
                }
            }
        }
    }
    // Initialize comes after registration, so command-line filters apply to the names registered
    // above.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
