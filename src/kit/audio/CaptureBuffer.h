#pragma once

#include "audio/AudioWindow.h"

#include <QtGlobal>

#include <mutex>
#include <span>
#include <vector>

namespace cobblewick {

// The captured samples of one side at the capture rate, with the count of all samples ever
// appended, which is the side's capture clock. The audio thread appends; the main thread
// takes windows and drops. Thread-safe.
class CaptureBuffer {
public:
    explicit CaptureBuffer(double sampleRate = 48000.0) : m_rate(sampleRate) {}

    void append(std::span<const float> samples);

    // The buffered samples at 16 kHz; startMs is the time of the first buffered sample.
    AudioWindow window16k() const;
    // Forgets the samples before ms, when ms falls inside the buffer.
    void dropBefore(qint64 ms);

    // Empties the buffer and starts the clock again at 0.
    void clear();

    double sampleRate() const;
    // Moves to another capture rate, converting the buffered samples and the count so that
    // times keep their meaning.
    void setSampleRate(double rate);

    qint64 receivedSamples() const;
    qsizetype bufferedSamples() const;

private:
    mutable std::mutex m_mutex;
    std::vector<float> m_samples;
    qint64 m_received = 0;
    double m_rate;
};

} // namespace cobblewick
