#include "transcription/recognizer/PocketSphinxRecognizer.h"

#include "audio/Resampler.h"
#include "transcription/recognizer/RecognizerError.h"
#include "transcription/recognizer/SpeechRegions.h"
#include "transcription/recognizer/SteadyTones.h"

#include <pocketsphinx.h>

#include <QDir>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace cobblewick {
namespace {

constexpr double kSampleRate = 16000.0;
constexpr qsizetype kSamplesPerFrame = 160; // the engine's 100 frames per second
constexpr qsizetype kFrameLength = 410;     // its 25.625 ms analysis window
constexpr double kDoubtWeight = 0.4;        // share of the no-speech probability from word doubt
// Two findings of one phrase's sound that differ by no more than this are the same phrase:
// the chunking's level follows the whole window, so a growing window moves the edges of
// its phrases by a frame or two.
constexpr qint64 kSameSound = 10 * kSamplesPerFrame;
constexpr qsizetype kProbe = 64; // samples compared first when finding a window's place
constexpr int kMaxPlaces = 16; // places tried in full before a window counts as new
constexpr qsizetype kPartialToneSamples = 2 * 16000; // sound a guess's tone check reads
constexpr size_t kFeedBlock = 512; // samples handed to the engine at once while streaming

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

// A decoded phrase, on the speaker's own axis of samples.
struct PocketSphinxRecognizer::Decoded {
    qint64 start = 0;
    qint64 end = 0;
    QString text;
    float noSpeechProb = 0;
};

// One speaker's decoder and what it keeps of the speaker's earlier windows. Positions are
// sample counts on the speaker's own axis, which runs on across windows that continue
// each other.
struct PocketSphinxRecognizer::Track {
    ps_decoder_t *decoder = nullptr;
    std::vector<std::int16_t> last; // the previous window
    qint64 lastAt = 0; // the position of its first sample

    // The utterance left open for a phrase still growing.
    struct Open {
        qint64 begin = 0; // its first sample fed
        qint64 soundBegin = 0; // where the phrase's sound began
        qint64 fed = 0; // one past its last sample fed
    };
    std::optional<Open> open;

    // Phrases that had ended, decoded; nothing where the engine found no words.
    struct Ended {
        qint64 soundBegin = 0;
        qint64 soundEnd = 0;
        std::optional<Decoded> decoded;
    };
    std::vector<Ended> ended;
};

namespace {

bool near(qint64 a, qint64 b)
{
    return std::abs(a - b) <= kSameSound;
}

// The position of the first sample of `pcm` when it continues `last` (which began at
// `lastAt`): it holds the same samples from some point of `last` on, as a window does
// after its oldest samples were dropped and new ones added.
std::optional<qint64> continuation(const std::vector<std::int16_t> &last, qint64 lastAt,
                                   std::span<const std::int16_t> pcm)
{
    if (last.empty() || pcm.empty())
        return std::nullopt;
    // Places are found by the window's first change of value: a stretch of one value
    // (the digital silence of a gated microphone) would match almost anywhere.
    const auto change =
        size_t(std::find_if(pcm.begin(), pcm.end(), [&](std::int16_t s) { return s != pcm[0]; }) - pcm.begin());
    if (change == pcm.size())
        return std::memcmp(last.data(), pcm.data(), std::min(last.size(), pcm.size()) * sizeof(std::int16_t)) == 0
            ? std::optional<qint64>(lastAt)
            : std::nullopt;
    const size_t probe = std::min(pcm.size() - change, size_t(kProbe));
    int tried = 0;
    for (size_t k = 0; k + change + probe <= last.size(); ++k) {
        if (std::memcmp(last.data() + k + change, pcm.data() + change, probe * sizeof(std::int16_t)) != 0)
            continue;
        const size_t overlap = std::min(last.size() - k, pcm.size());
        if (std::memcmp(last.data() + k, pcm.data(), overlap * sizeof(std::int16_t)) == 0)
            return lastAt + qint64(k);
        if (++tried == kMaxPlaces)
            break;
    }
    return std::nullopt;
}

RecognizedSegment relative(const auto &decoded, qint64 at)
{
    const qint64 start = std::max(decoded.start, at);
    const qint64 end = std::max(decoded.end, start);
    return {float(double(start - at) / kSampleRate), float(double(end - at) / kSampleRate), decoded.text,
            decoded.noSpeechProb};
}

// The words the engine holds for the utterance so far or as ended, fillers left out, with
// the first and last frame of the words.
struct Words {
    QStringList words;
    int firstFrame = -1;
    int lastFrame = -1;
    double posteriorSum = 0;
    double logPosteriorSum = 0;
};

Words wordsOf(ps_decoder_t *decoder)
{
    Words w;
    logmath_t *logmath = ps_get_logmath(decoder);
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
        w.posteriorSum += std::exp(ln);
        w.logPosteriorSum += ln;
        if (w.firstFrame < 0)
            w.firstFrame = sf;
        w.lastFrame = ef;
        w.words.append(plainWord(word));
    }
    return w;
}

} // namespace

std::unique_ptr<PocketSphinxRecognizer> PocketSphinxRecognizer::create(const QString &folder,
                                                                       const QStringList &speakers, Reuse reuse)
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
    std::unique_ptr<PocketSphinxRecognizer> recognizer(new PocketSphinxRecognizer(config, reuse));
    try {
        for (const QString &speaker : speakers)
            recognizer->trackFor(speaker);
    } catch (const RecognizerError &) {
        return nullptr;
    }
    return recognizer;
}

PocketSphinxRecognizer::PocketSphinxRecognizer(cmd_ln_s *config, Reuse reuse)
    : m_config(config)
    , m_reuse(reuse)
{
}

PocketSphinxRecognizer::~PocketSphinxRecognizer()
{
    for (auto &[speaker, track] : m_tracks)
        ps_free(track->decoder);
    cmd_ln_free_r(m_config);
}

PocketSphinxRecognizer::Track &PocketSphinxRecognizer::trackFor(const QString &speaker)
{
    if (const auto found = m_tracks.find(speaker); found != m_tracks.end())
        return *found->second;
    ps_decoder_t *decoder = ps_init(m_config);
    if (!decoder)
        throw RecognizerError(QStringLiteral("The on-device recognizer could not be started for another speaker."));
    auto track = std::make_unique<Track>();
    track->decoder = decoder;
    return *m_tracks.emplace(speaker, std::move(track)).first->second;
}

int PocketSphinxRecognizer::decodersLoaded() const
{
    std::lock_guard lock(m_mutex);
    return int(m_tracks.size());
}

QList<RecognitionResult> PocketSphinxRecognizer::recognize(std::span<const float> samples16k,
                                                           const DecodingOptions &options, const QString &speaker,
                                                           WindowEnd end)
{
    if (options.language != QLatin1String("en"))
        throw RecognizerError(QStringLiteral("The on-device model understands English only, not \"%1\".").arg(options.language));
    if (options.task != DecodingOptions::Task::Transcribe)
        throw RecognizerError(QStringLiteral("The on-device model cannot translate."));

    const QByteArray bytes = pcm16LE(samples16k);
    std::vector<std::int16_t> pcm(size_t(bytes.size()) / sizeof(std::int16_t));
    if (!pcm.empty())
        std::memcpy(pcm.data(), bytes.constData(), pcm.size() * sizeof(std::int16_t));

    std::lock_guard lock(m_mutex);
    Track &track = trackFor(speaker);
    try {
        if (m_reuse == Reuse::nothing || !options.chunkByVoiceActivity)
            return {decodeAfresh(track, pcm, options)};
        return {decodeReusing(track, pcm, options, end)};
    } catch (...) {
        // What the track held may be half updated: the next window starts afresh.
        forget(track);
        throw;
    }
}

RecognitionResult PocketSphinxRecognizer::decodeAfresh(Track &track, std::span<const std::int16_t> pcm,
                                                       const DecodingOptions &options)
{
    forget(track);
    // Unchunked, nothing bounds the sound: the words alone place the phrase.
    const auto n = qsizetype(pcm.size());
    const QList<SpeechRegion> regions =
        options.chunkByVoiceActivity ? speechRegions(pcm) : QList<SpeechRegion>{{0, n, 0, n}};
    RecognitionResult result;
    for (const auto &region : regions) {
        if (auto decoded = decodeRegion(track, pcm, 0, region, options))
            result.segments.append(relative(*decoded, 0));
    }
    return result;
}

RecognitionResult PocketSphinxRecognizer::decodeReusing(Track &track, std::span<const std::int16_t> pcm,
                                                        const DecodingOptions &options, WindowEnd end)
{
    const auto found = continuation(track.last, track.lastAt, pcm);
    if (!found)
        forget(track);
    // A window that continues nothing gets positions of its own, past anything kept.
    const qint64 at = found.value_or(track.lastAt + qint64(track.last.size()) + 1);
    std::erase_if(track.ended, [at](const Track::Ended &e) { return e.soundEnd <= at; });

    const QList<SpeechRegion> regions = speechRegions(pcm);
    const qint64 windowEnd = at + qint64(pcm.size());
    RecognitionResult result;
    bool openFollowed = false;
    for (qsizetype i = 0; i < regions.size(); ++i) {
        const SpeechRegion &region = regions[i];
        const qint64 soundBegin = at + region.soundBegin;
        const qint64 soundEnd = at + region.soundEnd;
        const bool continuesOpen = track.open && near(track.open->soundBegin, soundBegin) && track.open->fed >= at
            && track.open->fed <= windowEnd;

        if (end == WindowEnd::mayGrow && i == regions.size() - 1 && mayGrow(region, qsizetype(pcm.size()))) {
            if (!continuesOpen) {
                abandon(track);
                if (ps_start_utt(track.decoder) < 0)
                    throw RecognizerError(QStringLiteral("The on-device recognizer could not start an utterance."));
                track.open = Track::Open{at + region.begin, soundBegin, at + region.begin};
            }
            feed(track, pcm, at, windowEnd);
            openFollowed = true;
            if (auto guess = partial(track, pcm, at, region, options))
                result.segments.append(relative(*guess, at));
            continue;
        }

        const auto known = std::find_if(track.ended.begin(), track.ended.end(), [&](const Track::Ended &e) {
            return near(e.soundBegin, soundBegin) && near(e.soundEnd, soundEnd);
        });
        std::optional<Decoded> decoded;
        if (known != track.ended.end()) {
            decoded = known->decoded;
        } else {
            // An utterance fed past the phrase's end holds more than the phrase (the
            // chunking now splits what it heard as one).
            if (continuesOpen && track.open->fed <= at + region.end + kSameSound) {
                feed(track, pcm, at, at + region.end);
                decoded = endUtterance(track, pcm, at, soundBegin, soundEnd, options);
            } else {
                decoded = decodeRegion(track, pcm, at, region, options);
            }
            track.ended.push_back({soundBegin, soundEnd, decoded});
        }
        if (decoded)
            result.segments.append(relative(*decoded, at));
    }
    // The phrase it followed was dropped, or ended without the engine being asked.
    if (!openFollowed)
        abandon(track);
    track.last.assign(pcm.begin(), pcm.end());
    track.lastAt = at;
    return result;
}

std::optional<PocketSphinxRecognizer::Decoded> PocketSphinxRecognizer::decodeRegion(
    Track &track, std::span<const std::int16_t> samples, qint64 at, const SpeechRegion &region,
    const DecodingOptions &options)
{
    abandon(track);
    const auto pcm = samples.subspan(size_t(region.begin), size_t(region.end - region.begin));
    if (pcm.size() < size_t(kSamplesPerFrame))
        return std::nullopt;
    if (ps_start_utt(track.decoder) < 0)
        throw RecognizerError(QStringLiteral("The on-device recognizer could not start an utterance."));
    const int processed = ps_process_raw(track.decoder, pcm.data(), pcm.size(), FALSE, TRUE);
    m_samplesDecoded += qint64(pcm.size());
    if (ps_end_utt(track.decoder) < 0 || processed < 0)
        throw RecognizerError(QStringLiteral("The on-device recognizer failed to decode audio."));
    return segmentOf(track, pcm,
                     {at + region.begin, at + region.soundBegin, at + region.soundEnd, qsizetype(pcm.size())}, options);
}

void PocketSphinxRecognizer::feed(Track &track, std::span<const std::int16_t> pcm, qint64 at, qint64 until)
{
    if (until <= track.open->fed)
        return;
    // In blocks of the size its own live decoder reads: a large block at once overruns
    // the engine's feature buffer.
    for (auto from = size_t(track.open->fed - at); from < size_t(until - at);) {
        const size_t count = std::min(kFeedBlock, size_t(until - at) - from);
        if (ps_process_raw(track.decoder, pcm.data() + from, count, FALSE, FALSE) < 0)
            throw RecognizerError(QStringLiteral("The on-device recognizer failed to decode audio."));
        m_samplesDecoded += qint64(count);
        from += count;
        track.open->fed = at + qint64(from);
    }
}

std::optional<PocketSphinxRecognizer::Decoded> PocketSphinxRecognizer::endUtterance(Track &track,
                                                                                    std::span<const std::int16_t> pcm,
                                                                                    qint64 at, qint64 soundBegin,
                                                                                    qint64 soundEnd,
                                                                                    const DecodingOptions &options)
{
    const Track::Open open = *std::exchange(track.open, std::nullopt);
    if (ps_end_utt(track.decoder) < 0)
        throw RecognizerError(QStringLiteral("The on-device recognizer failed to decode audio."));
    // Its first samples may have left the window; only quiet context lay there.
    const auto from = size_t(std::max(open.begin, at) - at);
    const auto sound = pcm.subspan(from, size_t(open.fed - at) - from);
    return segmentOf(track, sound, {open.begin, std::min(open.soundBegin, soundBegin), soundEnd, std::nullopt},
                     options);
}

std::optional<PocketSphinxRecognizer::Decoded> PocketSphinxRecognizer::partial(Track &track,
                                                                               std::span<const std::int16_t> pcm,
                                                                               qint64 at, const SpeechRegion &region,
                                                                               const DecodingOptions &options)
{
    const Words w = wordsOf(track.decoder);
    if (w.words.isEmpty())
        return std::nullopt;
    // Held notes decode into words too; the doubt of the words is known only once the
    // utterance ends, so the guess is judged by the steadiness of its latest sound alone.
    const auto from = std::max(size_t(region.begin), pcm.size() - std::min(pcm.size(), size_t(kPartialToneSamples)));
    const double tones = steadyToneShare(pcm.subspan(from));
    if (tones > options.noSpeechThreshold)
        return std::nullopt;
    // From the start of its sound: a caller that lets go of the audio before a guess
    // keeps all of the phrase.
    return Decoded{at + region.soundBegin, at + region.soundEnd, w.words.join(QLatin1Char(' ')), float(tones)};
}

void PocketSphinxRecognizer::abandon(Track &track)
{
    if (track.open) {
        ps_end_utt(track.decoder);
        track.open.reset();
    }
}

void PocketSphinxRecognizer::forget(Track &track)
{
    abandon(track);
    track.last.clear();
    track.ended.clear();
}

std::optional<PocketSphinxRecognizer::Decoded> PocketSphinxRecognizer::segmentOf(Track &track,
                                                                                 std::span<const std::int16_t> sound,
                                                                                 const Bounds &bounds,
                                                                                 const DecodingOptions &options)
{
    const Words w = wordsOf(track.decoder);
    if (w.words.isEmpty())
        return std::nullopt;

    // No speech: held notes (music, ring tones) decode into confident-looking words, and
    // speech in noise into unlikely ones, so the word posteriors alone cannot tell them
    // apart. The steadiness of the sound decides; the posteriors add at most 0.4, so
    // they alone never drop a phrase.
    const auto n = double(w.words.size());
    const double tones = steadyToneShare(sound);
    const double doubt = 1.0 - w.posteriorSum / n;
    const auto noSpeech = float(std::clamp(tones + (1.0 - tones) * kDoubtWeight * doubt, 0.0, 1.0));
    if (noSpeech > options.noSpeechThreshold && w.logPosteriorSum / n < options.logProbThreshold)
        return std::nullopt;

    Decoded decoded{bounds.soundBegin, bounds.soundEnd, w.words.join(QLatin1Char(' ')), noSpeech};
    if (bounds.fedAtOnce) {
        // Frame numbers count only the frames the engine kept. What it removed lies
        // mostly before the speech: shift by that much. Its silence is not the chunking's,
        // though: where it cut a pause inside, the words would seem to begin late, and a
        // caller that lets go of the audio before them would lose speech. They begin no
        // later than the sound.
        const qsizetype fed = *bounds.fedAtOnce;
        const qsizetype analysed = fed < kFrameLength ? 1 : (fed - kFrameLength) / kSamplesPerFrame + 1;
        const qsizetype removed = std::max<qsizetype>(0, analysed - ps_get_n_frames(track.decoder));
        decoded.start = std::min(bounds.begin + (removed + w.firstFrame) * kSamplesPerFrame, bounds.soundBegin);
        // The phrase lasts as long as its sound, also where the engine heard the end as
        // noise or silence (a mumbled last word, a trailing fricative): a phrase that ended
        // before it would leave that sound in the buffer, to come back alone as a wrong
        // word on a line of its own a pass later.
        // Nor do they end after the audio.
        decoded.end = std::min(std::max(bounds.begin + (removed + w.lastFrame + 1) * kSamplesPerFrame, bounds.soundEnd),
                               bounds.begin + fed);
    }
    return decoded;
}

} // namespace cobblewick
