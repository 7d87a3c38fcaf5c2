// CPU time of the capture engine's own processing per second of captured audio at 48 kHz,
// per side: gain and level (microphone), resampling to 16 kHz, PCM conversion, buffering
// and the level post. Printed beside the goal (1 ms) and the floor: the resampling and
// PCM conversion alone, which every side must do.
#include "EchoScene.h"
#include "audio/AudioCaptureEngine.h"
#include "audio/Resampler.h"
#include "audio/SystemAudioTap.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

using namespace cobblewick;

namespace {

constexpr std::size_t blockFrames = 1024;
constexpr double rate = 48000.0;

// One second of recorded speech at 48 kHz (linear interpolation from 16 kHz), in blocks.
const std::vector<float> &secondOfSpeech()
{
    static const std::vector<float> samples = [] {
        const std::vector<float> speech =
            EchoScene::readSpeech(QStringLiteral(COBBLEWICK_SPEECH_DIR "/librivox/sense_and_sensibility_01_austen_64kb-0880.wav"));
        std::vector<float> out(48000, 0.0f);
        for (std::size_t i = 0; i < out.size() && !speech.empty(); ++i) {
            const std::size_t j = (i / 3) % speech.size();
            const float next = speech[(j + 1) % speech.size()];
            out[i] = speech[j] + (next - speech[j]) * float(i % 3) / 3.0f;
        }
        return out;
    }();
    return samples;
}

template <typename Process>
void forEachBlock(Process &&process)
{
    const std::vector<float> &audio = secondOfSpeech();
    for (std::size_t at = 0; at < audio.size(); at += blockFrames)
        process(std::span<const float>(audio).subspan(at, std::min(blockFrames, audio.size() - at)));
}

void BM_Floor_ResampleAndConvert(benchmark::State &state)
{
    for (auto _ : state) {
        forEachBlock([](std::span<const float> block) {
            QByteArray pcm = pcm16LE(Resampler::to16k(block, rate));
            benchmark::DoNotOptimize(pcm);
        });
    }
}

void BM_MicSide(benchmark::State &state)
{
    AudioCaptureEngine engine;
    qint64 bytes = 0;
    engine.setOnCoachPCM([&bytes](const QByteArray &pcm) { bytes += pcm.size(); });
    qint64 seconds = 0;
    for (auto _ : state) {
        forEachBlock([&engine](std::span<const float> block) { engine.processMicBlock(block); });
        QCoreApplication::processEvents(); // the posted levels
        engine.dropCoach(++seconds * 1000); // what a consumer commits
    }
    benchmark::DoNotOptimize(bytes);
}

void BM_SystemSide(benchmark::State &state)
{
    float level = 0;
    SystemAudioTap tap([&level](float l) { level = l; });
    auto callbacks = std::make_shared<PCMCallbacks>();
    qint64 bytes = 0;
    callbacks->set(PCMCallbacks::Side::Client, [&bytes](const QByteArray &pcm) { bytes += pcm.size(); });
    tap.setOnPCM(callbacks, PCMCallbacks::Side::Client);
    qint64 seconds = 0;
    for (auto _ : state) {
        forEachBlock([&tap](std::span<const float> block) { tap.processBlock(block); });
        QCoreApplication::processEvents();
        tap.dropBefore(++seconds * 1000);
    }
    benchmark::DoNotOptimize(bytes);
    benchmark::DoNotOptimize(level);
}

BENCHMARK(BM_Floor_ResampleAndConvert)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MicSide)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SystemSide)->Unit(benchmark::kMicrosecond);

// Keeps each run's CPU time per iteration (one second of audio) for the summary.
class CpuReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> cpuMicros;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                cpuMicros[run.run_name.function_name] = run.GetAdjustedCPUTime(); // in the run's unit: µs
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    CpuReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double floor = reporter.cpuMicros["BM_Floor_ResampleAndConvert"];
    std::printf("\nCPU per second of 48 kHz audio (goal: under 1000 us per side; floor, resampling and PCM only: %.1f us)\n", floor);
    std::printf("  microphone side: %.1f us\n", reporter.cpuMicros["BM_MicSide"]);
    std::printf("  system side:     %.1f us\n", reporter.cpuMicros["BM_SystemSide"]);
    benchmark::Shutdown();
    return 0;
}
