#pragma once

#include <QString>

#include <cstdint>
#include <span>
#include <vector>

namespace cobblewick {

// A synthetic echo scene at 16 kHz: the far end plays, the microphone hears it
// delayed and attenuated, optionally with a near talker and noise. The parts
// are kept apart so the quality of a canceller can be measured against them.
struct EchoScene
{
    static constexpr int sampleRate = 16000;
    static constexpr std::size_t blockSize = 1600;

    struct Settings
    {
        int delayMs = 60;
        float attenuation = 0.5f;
        float noiseRMS = 0.0f;
        int nearSpeechStartMs = 0; // used only when near speech is given
        std::uint32_t seed = 1;
    };

    std::vector<float> farEnd;
    std::vector<float> echo;       // what the microphone hears of the far end
    std::vector<float> nearSpeech; // the near talker alone (zeros when silent)
    std::vector<float> nearEnd;    // echo + near speech + noise: the microphone

    static EchoScene make(const std::vector<float> &farSpeech, const std::vector<float> &nearTalker,
                          const Settings &settings);

    // Samples of a 16 kHz mono 16-bit PCM WAV file; empty when it is anything else.
    static std::vector<float> readSpeech(const QString &wavPath);

    // Energy ratio of a to b over [from, to) in dB; +inf when b is silent there.
    static double energyRatioDb(std::span<const float> a, std::span<const float> b, std::size_t from,
                                std::size_t to);

    // Level in dB of the part of output that is the near talker, found by projecting
    // output onto the near speech over [from, to). Cancellers may delay their output
    // by a few milliseconds, so the best lag up to maxLag samples is taken.
    double nearSpeechChangeDb(std::span<const float> output, std::size_t from, std::size_t to,
                              std::size_t maxLag = 256) const;
};

} // namespace cobblewick
