#pragma once

#include "transcription/recognizer/DecodingOptions.h"

#include <QList>
#include <QString>

#include <span>

namespace cobblewick {

// One timed phrase of a recognition; times in seconds from the first sample.
struct RecognizedSegment {
    float start = 0;
    float end = 0;
    QString text;
    float noSpeechProb = 0; // 0 to 1
};

struct RecognitionResult {
    QList<RecognizedSegment> segments;
};

// Whether a speaker's next window may extend this one: the same first sample, the same
// samples, more after them. Its last phrase may then still be growing.
enum class WindowEnd { complete, mayGrow };

// A loaded recognizer. recognize() blocks; callers run it off the main thread and never
// run two recognitions of one recognizer at once.
class SpeechRecognizer {
public:
    virtual ~SpeechRecognizer() = default;

    // 16 kHz mono samples in, timed phrases out. What the engine learns from the audio
    // (levels, noise) is kept per speaker, so the text of one speaker's windows depends
    // on that speaker's audio alone. A window that may grow can end in a phrase not
    // finished yet: its words are the engine's guess so far. Throws RecognizerError.
    virtual QList<RecognitionResult> recognize(std::span<const float> samples16k, const DecodingOptions &options,
                                               const QString &speaker, WindowEnd end = WindowEnd::complete) = 0;
};

} // namespace cobblewick
