#pragma once

#include "transcription/recognizer/SpeechRecognizer.h"

#include <QString>

#include <map>
#include <memory>
#include <mutex>

struct cmd_ln_s;
struct ps_decoder_s;

namespace cobblewick {

// The PocketSphinx decoder over one model folder (acoustic model "en-us", language model
// "en-us.lm.bin", dictionary "cmudict-en-us.dict"). Each speech region is decoded as one
// utterance; its words become one timed phrase.
//
// The engine adapts to what it hears (noise estimate, cepstral mean), so every speaker
// gets a decoder of its own: one speaker's text never depends on the other's audio.
class PocketSphinxRecognizer final : public SpeechRecognizer {
public:
    // Empty when the folder does not hold a model the engine can load.
    static std::unique_ptr<PocketSphinxRecognizer> create(const QString &folder);
    ~PocketSphinxRecognizer() override;

    PocketSphinxRecognizer(const PocketSphinxRecognizer &) = delete;
    PocketSphinxRecognizer &operator=(const PocketSphinxRecognizer &) = delete;

    QList<RecognitionResult> recognize(std::span<const float> samples16k, const DecodingOptions &options,
                                       const QString &speaker) override;

private:
    PocketSphinxRecognizer(cmd_ln_s *config, ps_decoder_s *decoder);
    ps_decoder_s *decoderFor(const QString &speaker);
    static std::optional<RecognizedSegment> decodeRegion(ps_decoder_s *decoder, std::span<const std::int16_t> pcm,
                                                         qsizetype offset, const DecodingOptions &options);

    std::mutex m_mutex; // the decoders are not reentrant
    cmd_ln_s *m_config;
    ps_decoder_s *m_spare; // loaded by create(), handed to the first speaker
    std::map<QString, ps_decoder_s *> m_decoders;
};

} // namespace cobblewick
