/*
 * Measures how much of a 16 kHz signal holds one pitch. It cuts the signal into 1024-sample frames
 * that start 160 samples apart and applies a Hann window to each. A radix-2 FFT finds each frame's
 * strongest bin between 5 and 255 and the frame's total power in that band, in dB. A second pass
 * groups the frames within 30 dB of the loudest into runs whose peak stays within one bin of the
 * run's first frame. It returns the share of those frames that fall in runs of at least 20 frames.
 * The FFT and the window depend only on kFft, so that size must stay a power of two.
 */
#include "transcription/recognizer/SteadyTones.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace cobblewick {
namespace {

constexpr size_t kFft = 1024;         // 64 ms: 15.6 Hz per bin
constexpr size_t kHop = 160;          // 10 ms
constexpr size_t kMinBin = 5;         // ~80 Hz: below any voice or melody line
constexpr size_t kMaxBin = 256;       // ~4 kHz
constexpr size_t kMinRunFrames = 20;  // 0.2 s
constexpr double kAudibleDb = 30.0;   // frames this far below the loudest are pauses

// In-place radix-2 transform.
void fft(std::vector<std::complex<double>> &a)
{
    // The size must be a power of two: the bit-reversal swap and the halving butterflies both
    // assume n halves evenly down to 1, as kFft = 1024 does.
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    // Butterfly stages with span 2, 4, … n. Each stage combines pairs len/2 apart, using the
    // twiddle w, which turns by 2π/len each step.
    for (size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2.0 * std::numbers::pi / double(len);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1.0);
            for (size_t k = 0; k < len / 2; ++k) {
                const auto u = a[i + k];
                const auto v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

} // namespace

double steadyToneShare(std::span<const std::int16_t> pcm)
{
    // With fewer than 1024 samples there is not a single full frame, so the signal counts as
    // having no steady tone.
    if (pcm.size() < kFft)
        return 0.0;
    // A Hann window, built once on first use and then shared by every call. It tapers each frame's
    // edges so a held note gives one narrow peak, not leakage into nearby bins.
    static const std::vector<double> window = [] {
        std::vector<double> w(kFft);
        for (size_t i = 0; i < kFft; ++i)
            w[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / double(kFft - 1));
        return w;
    }();

    // Whole frames only. For example, 16000 samples give (16000 − 1024) / 160 + 1 = 93 + 1 = 94
    // frames, and the last 96 samples are left out.
    const size_t frames = (pcm.size() - kFft) / kHop + 1;
    std::vector<size_t> peak(frames);
    std::vector<double> level(frames);
    std::vector<std::complex<double>> buffer(kFft);
    for (size_t f = 0; f < frames; ++f) {
        for (size_t i = 0; i < kFft; ++i)
            buffer[i] = double(pcm[f * kHop + i]) * window[i];
        fft(buffer);
        // Powers are never negative, so a start of −1 makes the first bin in the band set peak[f]
        // even in a silent frame.
        double best = -1;
        double total = 0;
        for (size_t b = kMinBin; b < kMaxBin; ++b) {
            const double power = std::norm(buffer[b]);
            total += power;
            if (power > best) {
                best = power;
                peak[f] = b;
            }
        }
        // Adding 1 keeps log10 defined for an all-zero frame, which then reads 0 dB.
        level[f] = 10.0 * std::log10(total + 1.0);
    }

    const double loudest = *std::max_element(level.begin(), level.end());
    size_t audible = 0;
    size_t steady = 0;
    // A frame under the audible level is skipped alone. A run stops at the first frame that is
    // quiet or whose peak is more than one bin from the run's first frame, and that frame starts
    // the next run. For example, 94 audible frames holding one 30-frame run and shorter runs
    // otherwise give 30 / 94 ≈ 0.32.
    for (size_t f = 0; f < frames;) {
        // A run of audible frames whose peak moves by at most one bin from frame to frame
        // and stays within one bin of where it began.
        size_t end = f + 1;
        if (level[f] >= loudest - kAudibleDb) {
            while (end < frames && level[end] >= loudest - kAudibleDb
                   && std::max(peak[end], peak[f]) - std::min(peak[end], peak[f]) <= 1)
                ++end;
            audible += end - f;
            if (end - f >= kMinRunFrames)
                steady += end - f;
        }
        f = end;
    }
    return audible == 0 ? 0.0 : double(steady) / double(audible);
}

} // namespace cobblewick
