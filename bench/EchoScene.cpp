/*
 * Builds synthetic echo scenes from speech samples, reads 16 kHz mono 16-bit PCM WAV files into
 * floats, and measures a canceller's output in dB. make lays the far-end speech, its delayed and
 * scaled copy, and the near talker side by side at the far end's length, then sums them with
 * optional seeded Gaussian noise into the microphone signal. readSpeech walks the RIFF chunks and
 * accepts a data chunk only after a matching fmt chunk. energyRatioDb and nearSpeechChangeDb
 * compare these parts with an output over a sample range.
 */
#include "EchoScene.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace cobblewick {

EchoScene EchoScene::make(const std::vector<float> &farSpeech, const std::vector<float> &nearTalker,
                          const Settings &settings)
{
    EchoScene scene;
    const std::size_t n = farSpeech.size();
    // Milliseconds become samples: the default 60 ms gives 60 * 16000 / 1000 = 960 samples.
    const auto delay = std::size_t(settings.delayMs) * sampleRate / 1000;
    const auto nearStart = std::size_t(settings.nearSpeechStartMs) * sampleRate / 1000;

    scene.farEnd = farSpeech;
    scene.echo.assign(n, 0.0f);
    // Samples before the delay stay zero, and a delay of n or more leaves the echo silent.
    for (std::size_t i = delay; i < n; ++i)
        scene.echo[i] = settings.attenuation * farSpeech[i - delay];
    scene.nearSpeech.assign(n, 0.0f);
    // The near talker is cut at the far end's length n, so anything past it is dropped.
    for (std::size_t i = 0; i < nearTalker.size() && nearStart + i < n; ++i)
        scene.nearSpeech[nearStart + i] = nearTalker[i];

    std::mt19937 random(settings.seed);
    // The distribution needs a positive deviation, so 1.0 stands in when noise is off; it is then
    // never drawn.
    std::normal_distribution<float> noise(0.0f, settings.noiseRMS > 0 ? settings.noiseRMS : 1.0f);
    scene.nearEnd.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        scene.nearEnd[i] = scene.echo[i] + scene.nearSpeech[i] + (settings.noiseRMS > 0 ? noise(random) : 0.0f);
    return scene;
}

std::vector<float> EchoScene::readSpeech(const QString &wavPath)
{
    QFile file(wavPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return {};

    bool formatOk = false;
    qsizetype pos = 12;
    while (pos + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(pos, 4);
        const auto size = qsizetype(qFromLittleEndian<quint32>(bytes.constData() + pos + 4));
        const qsizetype body = pos + 8;
        // A chunk claiming more bytes than remain rejects the whole file rather than reading past
        // the buffer.
        if (size < 0 || size > bytes.size() - body)
            return {};
        if (id == "fmt " && size >= 16) {
            const char *f = bytes.constData() + body;
            // Per the WAV layout: format 1 (PCM), one channel, this sample rate, and 16 bits per
            // sample at offset 14.
            formatOk = qFromLittleEndian<quint16>(f) == 1 && qFromLittleEndian<quint16>(f + 2) == 1
                && qFromLittleEndian<quint32>(f + 4) == quint32(sampleRate) && qFromLittleEndian<quint16>(f + 14) == 16;
        } else if (id == "data") {
            if (!formatOk)
                return {};
            // An odd trailing byte is ignored: a size of 9 gives 4 samples.
            std::vector<float> samples(std::size_t(size / 2));
            for (std::size_t i = 0; i < samples.size(); ++i)
                samples[i] = float(qFromLittleEndian<qint16>(bytes.constData() + body + 2 * qsizetype(i))) / 32768.0f;
            return samples;
        }
        // Chunks are padded to even length, so an odd size of 9 with its body at 20 moves pos to
        // 30.
        pos = body + size + (size & 1);
    }
    return {};
}

double EchoScene::energyRatioDb(std::span<const float> a, std::span<const float> b, std::size_t from,
                                std::size_t to)
{
    double ea = 0, eb = 0;
    for (std::size_t i = from; i < to && i < a.size() && i < b.size(); ++i) {
        ea += double(a[i]) * a[i];
        eb += double(b[i]) * b[i];
    }
    if (eb <= 0)
        return std::numeric_limits<double>::infinity();
    // Flooring ea keeps a silent a finite: 1e-30 over eb = 1 gives -300 dB.
    return 10.0 * std::log10(std::max(ea, 1e-30) / eb);
}

double EchoScene::nearSpeechChangeDb(std::span<const float> output, std::size_t from, std::size_t to,
                                     std::size_t maxLag) const
{
    double speechEnergy = 0;
    for (std::size_t i = from; i < to && i < nearSpeech.size(); ++i)
        speechEnergy += double(nearSpeech[i]) * nearSpeech[i];
    if (speechEnergy <= 0)
        return 0;
    double best = 0;
    for (std::size_t lag = 0; lag <= maxLag; ++lag) {
        double projection = 0;
        // Output at i + lag is matched to near speech at i, so a canceller delaying by lag samples
        // still lines up.
        for (std::size_t i = from; i < to && i + lag < output.size() && i < nearSpeech.size(); ++i)
            projection += double(output[i + lag]) * nearSpeech[i];
        best = std::max(best, projection);
    }
    // The projection over the speech energy is the gain of the near talker; output at half the
    // speech gives 20 * log10(0.5) ≈ -6.02 dB, and the 1e-6 floor caps the result at -120 dB.
    return 20.0 * std::log10(std::max(best / speechEnergy, 1e-6));
}

} // namespace cobblewick
