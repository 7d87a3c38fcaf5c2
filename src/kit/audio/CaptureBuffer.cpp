#include "audio/CaptureBuffer.h"

#include "audio/Resampler.h"

#include <algorithm>
#include <cmath>

namespace cobblewick {
namespace {

// Linear interpolation to count samples spread over the same span of time.
std::vector<float> stretched(const std::vector<float> &in, std::size_t count)
{
    std::vector<float> out(count);
    if (in.empty())
        return out;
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

void CaptureBuffer::append(std::span<const float> samples)
{
    std::lock_guard lock(m_mutex);
    m_samples.insert(m_samples.end(), samples.begin(), samples.end());
    m_received += qint64(samples.size());
}

AudioWindow CaptureBuffer::window16k() const
{
    std::vector<float> copy;
    qint64 received;
    double rate;
    {
        std::lock_guard lock(m_mutex);
        copy = m_samples;
        received = m_received;
        rate = m_rate;
    }
    AudioWindow window;
    window.startMs = qint64(double(received - qint64(copy.size())) / rate * 1000.0);
    window.samples = Resampler::to16k(copy, rate);
    return window;
}

void CaptureBuffer::dropBefore(qint64 ms)
{
    std::lock_guard lock(m_mutex);
    const auto target = qint64(double(ms) / 1000.0 * m_rate);
    const qint64 count = qint64(m_samples.size());
    const qint64 k = target - (m_received - count);
    if (k >= 1 && k <= count)
        m_samples.erase(m_samples.begin(), m_samples.begin() + k);
}

void CaptureBuffer::clear()
{
    std::lock_guard lock(m_mutex);
    m_samples.clear();
    m_samples.shrink_to_fit();
    m_received = 0;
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
    const double ratio = rate / m_rate;
    const qint64 dropped = m_received - qint64(m_samples.size());
    if (!m_samples.empty())
        m_samples = stretched(m_samples, std::size_t(std::llround(double(m_samples.size()) * ratio)));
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
