#pragma once

#include "audio/AudioWindow.h"

#include <QtGlobal>

#include <deque>
#include <mutex>
#include <span>

namespace cobblewick {

// The captured samples of one side at the capture rate, with the count of all samples ever
// appended, which is the side's capture clock. The audio thread appends; the main thread
// takes windows and drops. It keeps the newest 30 s: when captions stop taking audio (the
// recognizer keeps failing), older audio goes rather than memory and every later window
// growing without bound. Thread-safe.
class CaptureBuffer {
public:
    static constexpr int keptSeconds = 30;

    // side names the buffer in the log ("microphone", "system audio").
    explicit CaptureBuffer(double sampleRate = 48000.0, const char *side = "system audio")
        : m_rate(sampleRate), m_side(side)
    {
    }

    // Appends, then forgets what lies beyond the newest 30 s; the first such drop after the
    // buffer was within its bound is logged.
    void append(std::span<const float> samples);
    // Brings the clock forward to ms with silence, as if it had been captured: a time in
    // which nothing was captured (no sound server) still counts. Nothing when the clock is
    // there already.
    void padTo(qint64 ms);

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

    // Times and sample counts convert by one rule, rounding to the nearest, so a drop
    // before ms leaves a window that starts exactly at ms at any rate above 2 kHz.
    static qint64 samplesAt(qint64 ms, double rate);
    static qint64 msAt(qint64 samples, double rate);

private:
    // Forgets what lies beyond the newest 30 s; true when such drops begin now.
    bool keepBound();

    mutable std::mutex m_mutex;
    std::deque<float> m_samples;
    qint64 m_received = 0;
    double m_rate;
    const char *const m_side;
    bool m_overflowing = false; // older audio is being dropped to keep the bound
};

} // namespace cobblewick
