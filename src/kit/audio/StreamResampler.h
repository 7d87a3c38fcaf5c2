#pragma once

#include <QtGlobal>

#include <span>
#include <vector>

namespace cobblewick {

// The 16 kHz resampling of one side's block stream. Resampler::to16k treats every block on
// its own and so loses the fractional output sample at each block's end; this carries the
// position and the last input samples across blocks, so a continuous input gives a
// continuous output of the right length. On a single block it gives what to16k gives (for
// capture rates of 16 kHz and above). Used by one audio thread at a time.
class StreamResampler {
public:
    explicit StreamResampler(double sampleRate = 48000.0) { reset(sampleRate); }

    // A new stream at this rate: the next block is taken as its first.
    void reset(double sampleRate);
    // A new stream at the same rate.
    void restart();

    // The 16 kHz samples this block completes.
    std::vector<float> to16k(std::span<const float> block);

private:
    double m_rate = 48000.0;
    qint64 m_inputs = 0;  // input samples taken since the stream began
    qint64 m_outputs = 0; // output samples given since the stream began
    // The last input samples: an output still due after a block lies at most rate / 16000
    // samples before its end.
    std::vector<float> m_tail;
    std::size_t m_tailLength = 0;
};

} // namespace cobblewick
