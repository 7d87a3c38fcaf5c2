#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace cobblewick {

// The decoding settings the transcriber passes with every recognition. The defaults are
// the transcriber's fixed values.
//
// How the PocketSphinx engine reads them:
//  - language: the installed model speaks US English; anything but "en" fails.
//  - task: only transcription exists; translate fails.
//  - chunkByVoiceActivity: the audio is cut at pauses and each speech region is decoded
//    as one utterance; off decodes the whole array as one utterance.
//  - noSpeechThreshold with logProbThreshold: a phrase is dropped as non-speech when its
//    no-speech probability is above the first and its mean log word posterior below the
//    second. That probability is the share of the phrase's sound held on one pitch like
//    a musical note, plus up to 0.4 of the words' doubt (1 - mean word posterior).
//  - withoutTimestamps, wordTimestamps: phrases are always timed from the engine's word
//    frames; the flags change nothing.
//  - skipSpecialTokens: the engine's fillers (silence, noise, sentence marks) never reach
//    the text, whatever the flag says; keeping them would put markup into captions.
//  - No meaning for a beam-search decoder without sampling or prompts: temperature and its
//    fallback, sampleLength, topK, the prefill switches, detectLanguage, compression-ratio
//    and first-token thresholds, initial timestamp, window seek, clip timestamps and
//    window clip time, prompt and prefix tokens, suppressBlank and suppressTokens, and the
//    worker count (one recognition runs at a time per loaded model).
struct DecodingOptions {
    enum class Task { Transcribe, Translate };

    bool verbose = false;
    Task task = Task::Transcribe;
    QString language = QStringLiteral("en");
    float temperature = 0.0f;
    float temperatureIncrementOnFallback = 0.2f;
    int temperatureFallbackCount = 5;
    int sampleLength = 224;
    int topK = 5;
    bool usePrefillPrompt = true;
    bool usePrefillCache = true;
    std::optional<bool> detectLanguage;
    bool skipSpecialTokens = false;
    bool withoutTimestamps = false;
    bool wordTimestamps = true;
    std::optional<float> maxInitialTimestamp;
    std::optional<int> maxWindowSeek;
    QList<float> clipTimestamps;
    float windowClipTime = 1.0f;
    QList<int> promptTokens;
    QList<int> prefixTokens;
    bool suppressBlank = false;
    QList<int> suppressTokens;
    float compressionRatioThreshold = 2.4f;
    float logProbThreshold = -1.0f;
    float firstTokenLogProbThreshold = -1.5f;
    float noSpeechThreshold = 0.6f;
    std::optional<int> concurrentWorkerCount;
    bool chunkByVoiceActivity = true;
};

} // namespace cobblewick
