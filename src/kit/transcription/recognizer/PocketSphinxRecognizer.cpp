#include "transcription/recognizer/PocketSphinxRecognizer.h"

#include "audio/Resampler.h"
#include "transcription/recognizer/RecognizerError.h"
#include "transcription/recognizer/SpeechRegions.h"
#include "transcription/recognizer/SteadyTones.h"

#include <pocketsphinx.h>

#include <QDir>
#include <QStringList>

#include <cmath>
#include <cstring>
#include <vector>

namespace cobblewick {
namespace {

constexpr double kSampleRate = 16000.0;
constexpr qsizetype kSamplesPerFrame = 160; // the engine's 100 frames per second
constexpr qsizetype kFrameLength = 410;     // its 25.625 ms analysis window
constexpr double kDoubtWeight = 0.4;        // share of the no-speech probability from word doubt

// Fillers ("<s>", "<sil>", "[NOISE]", ...) are not words of the caption.
bool isFiller(const char *word)
{
    return word[0] == '<' || word[0] == '[' || word[0] == '+';
}

// Alternative pronunciations are spelled "word(2)" in the dictionary.
QString plainWord(const char *word)
{
    QString w = QString::fromUtf8(word);
    if (const auto paren = w.indexOf(QLatin1Char('(')); paren > 0 && w.endsWith(QLatin1Char(')')))
        w.truncate(paren);
    return w;
}

} // namespace

std::unique_ptr<PocketSphinxRecognizer> PocketSphinxRecognizer::create(const QString &folder,
                                                                       const QStringList &speakers)
{
    const QDir dir(folder);
    const QByteArray hmm = QFile::encodeName(dir.filePath(QStringLiteral("en-us")));
    const QByteArray lm = QFile::encodeName(dir.filePath(QStringLiteral("en-us.lm.bin")));
    const QByteArray dict = QFile::encodeName(dir.filePath(QStringLiteral("cmudict-en-us.dict")));
    // The engine's own silence removal stays on: its batch normalisation reads noise or
    // the digital silence of a gated microphone badly. For speed (bench_recognizer): one
    // search pass over the best two Gaussians with at most 1500 active states a frame
    // runs about twice as fast as the engine's defaults with fewer word errors on every
    // set of the benchmark. Its chatter on stderr is of no use to the application.
    cmd_ln_t *config = cmd_ln_init(nullptr, ps_args(), TRUE,
                                   "-hmm", hmm.constData(),
                                   "-lm", lm.constData(),
                                   "-dict", dict.constData(),
                                   "-remove_silence", "yes",
                                   "-bestpath", "yes",
                                   "-fwdflat", "no",
                                   "-topn", "2",
                                   "-maxhmmpf", "1500",
                                   "-logfn", "/dev/null",
                                   nullptr);
    if (!config)
        return nullptr;
    std::unique_ptr<PocketSphinxRecognizer> recognizer(new PocketSphinxRecognizer(config));
    try {
        for (const QString &speaker : speakers)
            recognizer->decoderFor(speaker);
    } catch (const RecognizerError &) {
        return nullptr;
    }
    return recognizer;
}

PocketSphinxRecognizer::PocketSphinxRecognizer(cmd_ln_s *config)
    : m_config(config)
{
}

PocketSphinxRecognizer::~PocketSphinxRecognizer()
{
    for (auto &[speaker, decoder] : m_decoders)
        ps_free(decoder);
    cmd_ln_free_r(m_config);
}

ps_decoder_s *PocketSphinxRecognizer::decoderFor(const QString &speaker)
{
    if (const auto found = m_decoders.find(speaker); found != m_decoders.end())
        return found->second;
    ps_decoder_t *decoder = ps_init(m_config);
    if (!decoder)
        throw RecognizerError(QStringLiteral("The on-device recognizer could not be started for another speaker."));
    m_decoders.emplace(speaker, decoder);
    return decoder;
}

int PocketSphinxRecognizer::decodersLoaded() const
{
    std::lock_guard lock(m_mutex);
    return int(m_decoders.size());
}

QList<RecognitionResult> PocketSphinxRecognizer::recognize(std::span<const float> samples16k,
                                                           const DecodingOptions &options,
                                                           const QString &speaker)
{
    if (options.language != QLatin1String("en"))
        throw RecognizerError(QStringLiteral("The on-device model understands English only, not \"%1\".").arg(options.language));
    if (options.task != DecodingOptions::Task::Transcribe)
        throw RecognizerError(QStringLiteral("The on-device model cannot translate."));

    const QByteArray bytes = pcm16LE(samples16k);
    std::vector<std::int16_t> pcm(size_t(bytes.size()) / sizeof(std::int16_t));
    if (!pcm.empty())
        std::memcpy(pcm.data(), bytes.constData(), pcm.size() * sizeof(std::int16_t));

    const QList<SpeechRegion> regions = options.chunkByVoiceActivity
        ? speechRegions(pcm)
        : QList<SpeechRegion>{{0, qsizetype(pcm.size()), 0}};

    std::lock_guard lock(m_mutex);
    ps_decoder_t *decoder = decoderFor(speaker);
    RecognitionResult result;
    for (const auto &region : regions) {
        if (auto segment = decodeRegion(decoder, pcm, region, options))
            result.segments.append(*segment);
    }
    return {result};
}

std::optional<RecognizedSegment> PocketSphinxRecognizer::decodeRegion(ps_decoder_s *decoder,
                                                                      std::span<const std::int16_t> samples,
                                                                      const SpeechRegion &region,
                                                                      const DecodingOptions &options)
{
    const auto pcm = samples.subspan(size_t(region.begin), size_t(region.end - region.begin));
    if (pcm.size() < size_t(kSamplesPerFrame))
        return std::nullopt;
    if (ps_start_utt(decoder) < 0)
        throw RecognizerError(QStringLiteral("The on-device recognizer could not start an utterance."));
    const int processed = ps_process_raw(decoder, pcm.data(), pcm.size(), FALSE, TRUE);
    if (ps_end_utt(decoder) < 0 || processed < 0)
        throw RecognizerError(QStringLiteral("The on-device recognizer failed to decode audio."));

    // Frame numbers count only the frames the engine kept. A region holds no pause long
    // enough for it to cut inside, and less padding at the end than it keeps after
    // speech, so what it removed lies before the speech: shift by that much.
    const qsizetype analysed = pcm.size() < size_t(kFrameLength)
        ? 1
        : qsizetype(pcm.size() - kFrameLength) / kSamplesPerFrame + 1;
    const qsizetype removed = std::max<qsizetype>(0, analysed - ps_get_n_frames(decoder));

    logmath_t *logmath = ps_get_logmath(decoder);
    QStringList words;
    int firstFrame = -1;
    int lastFrame = -1;
    double posteriorSum = 0;
    double logPosteriorSum = 0;
    for (ps_seg_t *seg = ps_seg_iter(decoder); seg; seg = ps_seg_next(seg)) {
        const char *word = ps_seg_word(seg);
        if (isFiller(word))
            continue;
        int sf = 0;
        int ef = 0;
        ps_seg_frames(seg, &sf, &ef);
        int32 acoustic = 0, language = 0, backoff = 0;
        const int32 logPosterior = ps_seg_prob(seg, &acoustic, &language, &backoff);
        const double ln = std::min(0.0, logmath_log_to_ln(logmath, logPosterior));
        posteriorSum += std::exp(ln);
        logPosteriorSum += ln;
        if (firstFrame < 0)
            firstFrame = sf;
        lastFrame = ef;
        words.append(plainWord(word));
    }
    if (words.isEmpty())
        return std::nullopt;

    // No speech: held notes (music, ring tones) decode into confident-looking words, and
    // speech in noise into unlikely ones, so the word posteriors alone cannot tell them
    // apart. The steadiness of the sound decides; the posteriors add at most 0.4, so
    // they alone never drop a phrase.
    const auto n = double(words.size());
    const double tones = steadyToneShare(pcm);
    const double doubt = 1.0 - posteriorSum / n;
    const auto noSpeech = float(std::clamp(tones + (1.0 - tones) * kDoubtWeight * doubt, 0.0, 1.0));
    if (noSpeech > options.noSpeechThreshold && logPosteriorSum / n < options.logProbThreshold)
        return std::nullopt;

    RecognizedSegment segment;
    // The phrase lasts as long as its sound, also where the engine heard the end as noise
    // or silence (a mumbled last word, a trailing fricative): a phrase that ended before
    // it would leave that sound in the buffer, to come back alone as a wrong word on a
    // line of its own a pass later.
    const qsizetype wordsEnd = region.begin + (removed + lastFrame + 1) * kSamplesPerFrame;
    segment.start = float(double(region.begin + (removed + firstFrame) * kSamplesPerFrame) / kSampleRate);
    segment.end = float(double(std::max(wordsEnd, region.soundEnd)) / kSampleRate);
    segment.text = words.join(QLatin1Char(' '));
    segment.noSpeechProb = noSpeech;
    return segment;
}

} // namespace cobblewick
