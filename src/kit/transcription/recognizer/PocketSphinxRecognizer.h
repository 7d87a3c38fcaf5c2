#pragma once

#include "transcription/recognizer/SpeechRecognizer.h"
#include "transcription/recognizer/SpeechRegions.h"

#include <QString>
#include <QStringList>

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
class PocketSphinxRecognizer final : public SpeechRecognizer {
public:
    // With a decoder for each of `speakers`. Empty when the folder does not hold a model the
    // engine can load (without speakers, that shows at the first recognition instead).
    static std::unique_ptr<PocketSphinxRecognizer> create(const QString &folder, const QStringList &speakers);
    ~PocketSphinxRecognizer() override;

    PocketSphinxRecognizer(const PocketSphinxRecognizer &) = delete;
    PocketSphinxRecognizer &operator=(const PocketSphinxRecognizer &) = delete;

    QList<RecognitionResult> recognize(std::span<const float> samples16k, const DecodingOptions &options,
                                       const QString &speaker) override;

    // How many times the model was loaded: once for each speaker's decoder.
    int decodersLoaded() const;

private:
    explicit PocketSphinxRecognizer(cmd_ln_s *config);
    ps_decoder_s *decoderFor(const QString &speaker);
    static std::optional<RecognizedSegment> decodeRegion(ps_decoder_s *decoder, std::span<const std::int16_t> pcm,
                                                         const SpeechRegion &region, const DecodingOptions &options);

    mutable std::mutex m_mutex; // the decoders are not reentrant
    cmd_ln_s *m_config;
    std::map<QString, ps_decoder_s *> m_decoders;
};

} // namespace cobblewick
