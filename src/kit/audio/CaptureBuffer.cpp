/*
 * Keeps one side's captured audio at the capture rate in a bounded deque, together with a count of
 * every sample ever received that serves as the side's clock. The oldest buffered sample sits at
 * clock position m_received minus the deque's size. That relation is what samplesAt and msAt turn
 * into times for windows and drops, and setSampleRate rescales both parts so it still holds. Every
 * public method takes the one mutex, so the audio thread's append and padTo can run alongside the
 * main thread's window16k and dropBefore.
 */
#include "audio/CaptureBuffer.h"

#include "audio/Resampler.h"
#include "platform/Logging.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace cobblewick {
namespace {

// Linear interpolation to count samples spread over the same span of time.
std::vector<float> stretched(const std::vector<float> &in, std::size_t count)
{
    std::vector<float> out(count);
    if (in.empty())
        return out;
    // step below 1 when stretching, above 1 when shrinking; positions past the input's end read
    // its last sample through the min clamps.
    const double step = double(in.size()) / double(count);
    const std::size_t last = in.size() - 1;
    for (std::size_t i = 0; i < count; ++i) {
        const double p = double(i) * step;
        const auto j = std::size_t(p);
        const float a = in[std::min(j, last)];
        const float b = in[std::min(j + 1, last)];
        out[i] = a + (b - a) * float(p - double(j));
    }
    return out;
}

} // namespace

qint64 CaptureBuffer::samplesAt(qint64 ms, double rate)
{
    return std::llround(double(ms) * rate / 1000.0);
}

qint64 CaptureBuffer::msAt(qint64 samples, double rate)
{
    return std::llround(double(samples) * 1000.0 / rate);
}

void CaptureBuffer::append(std::span<const float> samples)
{
    if (samples.empty())
        return;
    bool overflowBegins = false;
    {
        std::lock_guard lock(m_mutex);
        m_samples.insert(m_samples.end(), samples.data(), samples.data() + samples.size());
        m_received += qint64(samples.size());
        // keepBound runs under the same lock as the insert; the warning is logged after the lock
        // is released.
        overflowBegins = keepBound();
    }
    if (overflowBegins)
        qCWarning(lcTranscription, "%s buffer full: dropping audio older than %d s until captions take it",
                  m_side, keptSeconds);
}

void CaptureBuffer::padTo(qint64 ms)
{
    std::lock_guard lock(m_mutex);
    // For example, ms = 1000 at 48 kHz is clock sample 48000; with 47000 received, 1000 zero
    // samples are added.
    const qint64 gap = samplesAt(ms, m_rate) - m_received;
    if (gap <= 0)
        return;
    m_received += gap;
    // A gap as long as the bound would leave nothing but silence: the buffer starts anew.
    if (gap >= samplesAt(qint64(keptSeconds) * 1000, m_rate)) {
        // m_received has already moved on, so the next window's startMs still matches the clock
        // even though the buffer is empty.
        m_samples.clear();
        return;
    }
    m_samples.insert(m_samples.end(), std::size_t(gap), 0.0f);
    keepBound();
}

bool CaptureBuffer::keepBound()
{
    // At 48 kHz the bound is 30 * 48000 = 1,440,000 samples; erasing keeps only the newest that
    // many.
    const auto kept = std::size_t(std::max<qint64>(samplesAt(qint64(keptSeconds) * 1000, m_rate), 0));
    const bool over = m_samples.size() > kept;
    if (over)
        m_samples.erase(m_samples.begin(), m_samples.end() - std::ptrdiff_t(kept));
    // Reports only the first over-bound call after an in-bound one, so a recognizer that keeps
    // failing logs once rather than every block.
    const bool begins = over && !m_overflowing;
    m_overflowing = over;
    return begins;
}

AudioWindow CaptureBuffer::window16k() const
{
    std::vector<float> copy;
    qint64 received;
    double rate;
    {
        std::lock_guard lock(m_mutex);
        copy.assign(m_samples.begin(), m_samples.end());
        received = m_received;
        rate = m_rate;
    }
    AudioWindow window;
    // The start is taken from the clock before resampling, so it stays on the capture clock.
    window.startMs = msAt(received - qint64(copy.size()), rate);
    window.samples = Resampler::to16k(copy, rate);
    return window;
}

void CaptureBuffer::dropBefore(qint64 ms)
{
    std::lock_guard lock(m_mutex);
    const qint64 target = samplesAt(ms, m_rate);
    const qint64 count = qint64(m_samples.size());
    // k is how many buffered samples lie before target. For example, 48000 received, 48000
    // buffered and ms = 500 at 48 kHz give k = 24000, and the next window starts at msAt(24000) =
    // 500 ms.
    const qint64 k = target - (m_received - count);
    // A target at or before the buffer's start, or past its end, leaves the buffer untouched.
    if (k >= 1 && k <= count)
        m_samples.erase(m_samples.begin(), m_samples.begin() + k);
}

void CaptureBuffer::clear()
{
    std::lock_guard lock(m_mutex);
    m_samples.clear();
    m_samples.shrink_to_fit();
    m_received = 0;
    m_overflowing = false;
}

double CaptureBuffer::sampleRate() const
{
    std::lock_guard lock(m_mutex);
    return m_rate;
}

void CaptureBuffer::setSampleRate(double rate)
{
    std::lock_guard lock(m_mutex);
    if (rate <= 0 || rate == m_rate)
        return;
    // For example, 48 kHz to 16 kHz with 100 received and 40 buffered: the 60 dropped become 20,
    // the 40 buffered stretch to 13, and m_received becomes 33.
    const double ratio = rate / m_rate;
    const qint64 dropped = m_received - qint64(m_samples.size());
    if (!m_samples.empty()) {
        const std::vector<float> before(m_samples.begin(), m_samples.end());
        const std::vector<float> after = stretched(before, std::size_t(std::llround(double(before.size()) * ratio)));
        m_samples.assign(after.begin(), after.end());
    }
    m_received = std::llround(double(dropped) * ratio) + qint64(m_samples.size());
    m_rate = rate;
}

qint64 CaptureBuffer::receivedSamples() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

qsizetype CaptureBuffer::bufferedSamples() const
{
    std::lock_guard lock(m_mutex);
    return qsizetype(m_samples.size());
}

} // namespace cobblewick
