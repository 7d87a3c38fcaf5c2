#include "transcription/recognizer/SpeechRegions.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace cobblewick {
namespace {

constexpr qsizetype kFrame = 160;        // 10 ms
constexpr double kMaxMarginDb = 12.0;   // clean speech: this far above the noise floor
constexpr double kMinMarginDb = 6.0;    // never closer to the floor than the noise's own ripple
constexpr double kMinSpeechDb = 20.0;   // ~-70 dBFS: the last bits of a quantized signal
constexpr qsizetype kPauseFrames = 40;   // a 0.4 s pause ends a phrase
constexpr qsizetype kMinSpeechFrames = 5; // shorter bursts are clicks
constexpr qsizetype kPadFrames = 25;     // context for the decoder on each side

double frameEnergyDb(std::span<const std::int16_t> frame)
{
    double sum = 0;
    for (const auto s : frame)
        sum += double(s) * double(s);
    return 10.0 * std::log10(sum / double(frame.size()) + 1.0);
}

} // namespace

QList<SpeechRegion> speechRegions(std::span<const std::int16_t> pcm)
{
    const auto total = qsizetype(pcm.size());
    const qsizetype frames = (total + kFrame - 1) / kFrame;
    if (frames == 0)
        return {};

    std::vector<double> energy(static_cast<size_t>(frames));
    for (qsizetype i = 0; i < frames; ++i) {
        const auto begin = i * kFrame;
        energy[size_t(i)] = frameEnergyDb(pcm.subspan(size_t(begin), size_t(std::min(kFrame, total - begin))));
    }
    // The floor is the quietest tenth of the frames, the speech level the loudest
    // twentieth; the threshold sits halfway between them, within the margins, so quiet
    // or noisy speech is found by its own level.
    std::vector<double> sorted = energy;
    auto percentile = [&](size_t p) {
        const auto at = sorted.begin() + std::ptrdiff_t(sorted.size() * p / 100);
        std::nth_element(sorted.begin(), at, sorted.end());
        return *at;
    };
    const double floor = percentile(10);
    const double speech = percentile(95);
    const double margin = std::clamp((speech - floor) / 2.0, kMinMarginDb, kMaxMarginDb);
    const double threshold = std::max(floor + margin, kMinSpeechDb);

    // Runs of speech frames, bridged over pauses shorter than a phrase break.
    struct Run { qsizetype first, last, speech; };
    std::vector<Run> runs;
    for (qsizetype i = 0; i < frames; ++i) {
        if (energy[size_t(i)] <= threshold)
            continue;
        if (!runs.empty() && i - runs.back().last <= kPauseFrames) {
            runs.back().last = i;
            ++runs.back().speech;
        } else {
            runs.push_back({i, i, 1});
        }
    }
    std::erase_if(runs, [](const Run &r) { return r.speech < kMinSpeechFrames; });

    QList<SpeechRegion> regions;
    for (size_t k = 0; k < runs.size(); ++k) {
        qsizetype first = std::max<qsizetype>(0, runs[k].first - kPadFrames);
        qsizetype last = std::min(frames - 1, runs[k].last + kPadFrames);
        // Neighbours share the pause between them instead of overlapping.
        if (k > 0)
            first = std::max(first, (runs[k - 1].last + runs[k].first) / 2 + 1);
        if (k + 1 < runs.size())
            last = std::min(last, (runs[k].last + runs[k + 1].first) / 2);
        regions.append({first * kFrame, std::min(total, (last + 1) * kFrame),
                        std::min(total, (runs[k].last + 1) * kFrame), runs[k].first * kFrame});
    }
    return regions;
}

bool mayGrow(const SpeechRegion &region, qsizetype total)
{
    const qsizetype frames = (total + kFrame - 1) / kFrame;
    const qsizetype lastSpeech = (region.soundEnd + kFrame - 1) / kFrame - 1;
    return frames - lastSpeech <= kPauseFrames;
}

} // namespace cobblewick
