#pragma once

#include "transcription/recognizer/SpeechRecognizer.h"
#include "transcription/recognizer/SpeechRegions.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

struct cmd_ln_s;
struct ps_decoder_s;

namespace cobblewick {

// The PocketSphinx decoder over one model folder (acoustic model "en-us", language model
// "en-us.lm.bin", dictionary "cmudict-en-us.dict"). Each speech region is decoded as one
// utterance; its words become one phrase, from its first word to the end of its sound.
//
// The engine adapts to what it hears (noise estimate, cepstral mean), so every speaker
// gets a decoder of its own: one speaker's text never depends on the other's audio. Each
// decoder is a full load of the model (about a second of CPU), so the speakers known
// ahead get theirs at creation; any other speaker's is loaded at its first recognition.
//
// A live caller offers each speaker's buffered audio again and again as it grows. So that
// a long phrase is not decoded from its start at every offer, a window that continues the
// speaker's previous one (a prefix dropped, samples added) reuses what was decoded of it:
// an ended phrase's words, and the utterance of a phrase still growing, which is kept
// open and fed only the samples added since.
class PocketSphinxRecognizer final : public SpeechRecognizer {
public:
    // What a recognition takes from the speaker's earlier windows: the normal way, or
    // nothing (every window decoded afresh, as a control for benchmarks).
    enum class Reuse { earlierWindows, nothing };

    // With a decoder for each of `speakers`. Empty when the folder does not hold a model the
    // engine can load (without speakers, that shows at the first recognition instead).
    static std::unique_ptr<PocketSphinxRecognizer> create(const QString &folder, const QStringList &speakers,
                                                          Reuse reuse = Reuse::earlierWindows);
    ~PocketSphinxRecognizer() override;

    PocketSphinxRecognizer(const PocketSphinxRecognizer &) = delete;
    PocketSphinxRecognizer &operator=(const PocketSphinxRecognizer &) = delete;

    QList<RecognitionResult> recognize(std::span<const float> samples16k, const DecodingOptions &options,
                                       const QString &speaker, WindowEnd end = WindowEnd::complete) override;

    // How many times the model was loaded: once for each speaker's decoder.
    int decodersLoaded() const;

    // How many samples the engine has been fed, over all speakers; a sample decoded twice
    // counts twice.
    qint64 samplesDecoded() const { return m_samplesDecoded; }

private:
    struct Track;
    struct Decoded;

    PocketSphinxRecognizer(cmd_ln_s *config, Reuse reuse);
    Track &trackFor(const QString &speaker);
    RecognitionResult decodeAfresh(Track &track, std::span<const std::int16_t> pcm, const DecodingOptions &options);
    RecognitionResult decodeReusing(Track &track, std::span<const std::int16_t> pcm, const DecodingOptions &options,
                                    WindowEnd end);
    std::optional<Decoded> decodeRegion(Track &track, std::span<const std::int16_t> pcm, qint64 at,
                                        const SpeechRegion &region, const DecodingOptions &options);
    void feed(Track &track, std::span<const std::int16_t> pcm, qint64 at, qint64 until);
    std::optional<Decoded> endUtterance(Track &track, std::span<const std::int16_t> pcm, qint64 at, qint64 soundBegin,
                                        qint64 soundEnd, const DecodingOptions &options);
    std::optional<Decoded> partial(Track &track, std::span<const std::int16_t> pcm, qint64 at,
                                   const SpeechRegion &region, const DecodingOptions &options);
    static void abandon(Track &track);
    static void forget(Track &track);
    // Where an ended utterance's phrase lies: from the engine's word frames when it was
    // decoded at once, else its sound's bounds (fed in blocks, the engine's frame numbers
    // do not count from the utterance's first sample).
    struct Bounds {
        qint64 begin = 0;
        qint64 soundBegin = 0;
        qint64 soundEnd = 0;
        std::optional<qsizetype> fedAtOnce;
    };
    std::optional<Decoded> segmentOf(Track &track, std::span<const std::int16_t> sound, const Bounds &bounds,
                                     const DecodingOptions &options);

    mutable std::mutex m_mutex; // the decoders are not reentrant
    cmd_ln_s *m_config;
    const Reuse m_reuse;
    std::map<QString, std::unique_ptr<Track>> m_tracks;
    std::atomic<qint64> m_samplesDecoded{0};
};

} // namespace cobblewick
