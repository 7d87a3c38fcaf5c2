#include "transcription/LiveTranscript.h"

#include "audio/AudioCaptureEngine.h"
#include "model/SpeakerLabel.h"
#include "platform/Logging.h"
#include "transcription/CaptionEchoSuppression.h"
#include "transcription/DeepgramMultichannelStream.h"
#include "transcription/Transcriber.h"

#include <QCoreApplication>
#include <QCoroFuture>

#include <algorithm>
#include <exception>
#include <utility>

namespace cobblewick {

using namespace CaptionEchoSuppression;

namespace {

// The captions of both speakers side by side: the non-empty texts, coach first.
QString joinCaptions(const QString &coach, const QString &client)
{
    if (coach.isEmpty() || client.isEmpty())
        return coach + client;
    return coach + QStringLiteral("  ") + client;
}

// The part of a window from `ms` on.
AudioWindow from(AudioWindow window, qint64 ms)
{
    const qint64 skip = std::min<qint64>((ms - window.startMs) * LiveTranscript::sampleRate / 1000,
                                         qint64(window.samples.size()));
    if (skip > 0) {
        window.samples.erase(window.samples.begin(), window.samples.begin() + skip);
        window.startMs += skip * 1000 / LiveTranscript::sampleRate;
    }
    return window;
}

} // namespace

LiveTranscript::LiveTranscript(DeepgramStreamOptions streamOptions, QObject *parent)
    : QObject(parent), m_streamOptions(std::move(streamOptions))
{
}

LiveTranscript::~LiveTranscript()
{
    cancelLoop();
    clearPCMCallbacks();
    if (m_stream)
        m_stream->close();
}

void LiveTranscript::startDeepgram(AudioCaptureEngine *capture, const QString &authorizationHeader, const QString &model)
{
    reset();
    m_mode = Mode::deepgram;
    m_capture = capture;
    setActive(true);
    setStatus(LiveStatus::connecting());

    // The stream reports on its own thread (and first on this one); each report becomes a
    // main-thread task of its own, dropped once this recording's captions have ended.
    const QPointer<LiveTranscript> self(this);
    const quint64 generation = m_generation;
    auto onResult = [self, generation](const DeepgramResult &result) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, generation, result] {
            if (self && self->m_generation == generation)
                self->handleDeepgram(result);
        }, Qt::QueuedConnection);
    };
    auto onStatus = [self, generation](const DeepgramStatus &status) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, generation, status] {
            if (self && self->m_generation == generation)
                self->handleStatus(status);
        }, Qt::QueuedConnection);
    };
    m_stream = std::make_shared<DeepgramMultichannelStream>(authorizationHeader, model, std::move(onResult),
                                                            std::move(onStatus), nullptr, std::nullopt,
                                                            m_streamOptions);
    if (m_capture) {
        m_capture->setBufferingEnabled(false);
        const std::weak_ptr<DeepgramMultichannelStream> stream = m_stream;
        m_capture->setOnCoachPCM([stream](const QByteArray &pcm) {
            if (const auto s = stream.lock())
                s->sendCoach(pcm);
        });
        m_capture->setOnClientPCM([stream](const QByteArray &pcm) {
            if (const auto s = stream.lock())
                s->sendClient(pcm);
        });
    }
    m_stream->start();
}

void LiveTranscript::start(AudioCaptureEngine *capture, std::shared_ptr<Transcriber> transcriber)
{
    reset();
    m_mode = Mode::local;
    m_capture = capture;
    m_transcriber = std::move(transcriber);
    setActive(true);
    setStatus(LiveStatus::live());
    m_loopRunning = true;
    runLocalPass(m_generation);
}

void LiveTranscript::markUnavailable(const QString &message)
{
    reset();
    m_mode = Mode::none;
    setActive(false);
    setStatus(LiveStatus::failed(message));
}

QCoro::Task<void> LiveTranscript::finish()
{
    const QPointer<LiveTranscript> self(this);
    const quint64 generation = m_generation;
    cancelLoop();
    // The speakers whose last audio was recognized again: their held-back captions are
    // replaced by what that recognition committed.
    QStringList recognized;
    switch (m_mode) {
    case Mode::local: {
        // The recording ends now: what the engine hears from here on (the capture may still
        // run while a pass ends) is not the meeting's.
        AudioWindow coach;
        AudioWindow client;
        if (m_capture) {
            coach = m_capture->coachWindow();
            client = m_capture->clientWindow();
        }
        // A pass in flight recognizes the same audio: let it commit first, so the flush
        // neither repeats its lines nor runs a second recognition beside it.
        if (m_passRunning) {
            auto settled = passSettled();
            co_await settled;
            if (!self || generation != m_generation)
                co_return;
        }
        if (m_capture && m_transcriber) {
            auto flush = flushLocal(std::move(coach), std::move(client), generation);
            recognized = co_await flush;
            if (!self)
                co_return;
        }
        break;
    }
    case Mode::deepgram: {
        clearPCMCallbacks();
        const auto stream = m_stream;
        if (stream)
            stream->finish();
        auto grace = sleep(finishGrace);
        co_await grace;
        if (!self)
            co_return;
        if (stream)
            stream->close();
        break;
    }
    case Mode::none:
        break;
    }
    // A caption the coach saw that nothing final replaced is kept as it was shown: dropping
    // it would lose words that a kill at the same moment keeps in the journal.
    if (generation == m_generation)
        commitInterim(recognized);
    setInterim({});
}

QList<TranscriptSegmentDTO> LiveTranscript::committedSegments() const
{
    QList<TranscriptSegmentDTO> sorted = m_lines;
    sortByStart(sorted);
    return sorted;
}

void LiveTranscript::stop()
{
    endCaptions();
    setActive(false);
    setInterim({});
    m_mode = Mode::none;
    setStatus(LiveStatus::idle());
}

void LiveTranscript::endCaptions()
{
    cancelLoop();
    m_passRunning = false;
    ++m_generation;
    // A finish() waiting for this recording's pass must not wait for it any longer.
    releasePassWaiters();
    // Cleared before the stream goes, so no capture thread is left holding it.
    clearPCMCallbacks();
    if (m_stream) {
        m_stream->close();
        m_stream.reset();
    }
}

void LiveTranscript::reset()
{
    endCaptions();
    if (!m_lines.isEmpty()) {
        m_lines.clear();
        emit linesChanged();
    }
    setInterim({});
    m_committedCoachMs = 0;
    m_committedClientMs = 0;
    m_coachInterim = {};
    m_clientInterim = {};
    setStatus(LiveStatus::idle());
}

void LiveTranscript::cancelLoop()
{
    m_loopRunning = false;
    m_nextPass.cancel();
}

void LiveTranscript::clearPCMCallbacks()
{
    if (!m_capture)
        return;
    m_capture->setOnCoachPCM({});
    m_capture->setOnClientPCM({});
}

void LiveTranscript::handleStatus(const DeepgramStatus &status)
{
    switch (status.kind()) {
    case DeepgramStatus::Kind::connecting:
        if (m_status.kind() == LiveStatus::Kind::idle)
            setStatus(LiveStatus::connecting());
        break;
    case DeepgramStatus::Kind::live:
        setStatus(LiveStatus::live());
        break;
    case DeepgramStatus::Kind::reconnecting:
        setStatus(LiveStatus::reconnecting());
        break;
    case DeepgramStatus::Kind::failed:
        setStatus(LiveStatus::failed(status.message()));
        break;
    }
}

void LiveTranscript::handleDeepgram(const DeepgramResult &result)
{
    setStatus(LiveStatus::live());
    const TranscriptSegmentDTO segment{result.channel, result.speaker,    result.startMs,
                                       result.endMs,   result.transcript, result.confidence};
    if (result.isFinal) {
        appendSegment(segment);
        if (result.speaker == SpeakerLabel::coach)
            m_coachInterim = {};
        else
            m_clientInterim = {};
    } else if (result.speaker == SpeakerLabel::coach) {
        m_coachInterim = isLikelyEchoText(result.transcript, m_clientInterim.text) ? TranscriptSegmentDTO{} : segment;
    } else {
        m_clientInterim = segment;
        if (isLikelyEchoText(m_coachInterim.text, result.transcript))
            m_coachInterim = {};
    }
    updateInterimFromCloud();
}

void LiveTranscript::scheduleLocalPass(quint64 generation, std::chrono::nanoseconds delay)
{
    m_nextPass = m_streamOptions.scheduler->schedule(this, delay, [this, generation] { runLocalPass(generation); });
}

void LiveTranscript::runLocalPass(quint64 generation)
{
    if (generation != m_generation || !m_loopRunning)
        return;
    if (!m_active || !m_capture || !m_capture->isCapturing() || !m_transcriber) {
        m_loopRunning = false;
        return;
    }
    m_passRunning = true;
    const auto began = m_streamOptions.scheduler->now();
    QCoro::connect(tick(generation), this, [this, generation, began] {
        // A pass of an ended recording must not release a finish() waiting for this one's.
        if (generation != m_generation)
            return;
        m_passRunning = false;
        // Passes begin an interval apart, so the recognition's own time does not space the
        // captions out further; a pass longer than that is followed at once. A line held
        // back until its hold-back ends is committed by a pass then, not up to an interval
        // later: the recognizer reads only what is new, so that pass costs little.
        if (m_loopRunning) {
            const auto now = m_streamOptions.scheduler->now();
            auto next = began + m_passInterval;
            if (m_heldLineDue)
                next = std::min(next, std::max(*m_heldLineDue + heldLineMargin, began + minPassGap));
            scheduleLocalPass(generation, std::max(std::chrono::nanoseconds::zero(), next - now));
        }
        releasePassWaiters();
        emit localPassFinished();
    });
}

QCoro::Task<void> LiveTranscript::tick(quint64 generation)
{
    const QPointer<LiveTranscript> self(this);
    m_heldLineDue.reset();
    const auto holdBackEnds = [this](std::chrono::nanoseconds takenAt, const Commit &commit) {
        if (commit.heldFor)
            m_heldLineDue =
                std::min(m_heldLineDue.value_or(std::chrono::nanoseconds::max()), takenAt + *commit.heldFor);
    };
    const auto coachTakenAt = m_streamOptions.scheduler->now();
    auto coachCommit = commit(m_capture->coachWindow(), SpeakerLabel::coach, m_committedCoachMs, false, generation);
    const auto coach = co_await coachCommit;
    if (!self || !coach || !m_capture)
        co_return;
    m_committedCoachMs = coach->committedMs;
    if (coach->dropMs > 0)
        m_capture->dropCoach(coach->dropMs);
    holdBackEnds(coachTakenAt, *coach);

    const auto clientTakenAt = m_streamOptions.scheduler->now();
    auto clientCommit = commit(m_capture->clientWindow(), SpeakerLabel::client, m_committedClientMs, false, generation);
    const auto client = co_await clientCommit;
    if (!self || !client || !m_capture)
        co_return;
    m_committedClientMs = client->committedMs;
    if (client->dropMs > 0)
        m_capture->dropClient(client->dropMs);
    holdBackEnds(clientTakenAt, *client);

    setInterim(coach->tentative + client->tentative);
}

QCoro::Task<QStringList> LiveTranscript::flushLocal(AudioWindow coachWindow, AudioWindow clientWindow,
                                                    quint64 generation)
{
    const QPointer<LiveTranscript> self(this);
    QStringList recognized;
    // What a pass committed since the windows were taken is not recognized again.
    auto coachCommit = commit(from(std::move(coachWindow), m_committedCoachMs), SpeakerLabel::coach,
                              m_committedCoachMs, true, generation);
    const auto coach = co_await coachCommit;
    if (!self || !coach)
        co_return recognized;
    m_committedCoachMs = coach->committedMs;
    if (coach->recognized)
        recognized << SpeakerLabel::coach;
    auto clientCommit = commit(from(std::move(clientWindow), m_committedClientMs), SpeakerLabel::client,
                               m_committedClientMs, true, generation);
    const auto client = co_await clientCommit;
    if (!self || !client)
        co_return recognized;
    m_committedClientMs = client->committedMs;
    if (client->recognized)
        recognized << SpeakerLabel::client;
    co_return recognized;
}

QCoro::Task<std::optional<LiveTranscript::Commit>> LiveTranscript::commit(AudioWindow window, QString speaker,
                                                                         qint64 committedMs, bool finalize,
                                                                         quint64 generation)
{
    const QPointer<LiveTranscript> self(this);
    const auto n = qint64(window.samples.size());
    if ((n < sampleRate && !finalize) || n == 0)
        co_return Commit{committedMs, 0, {}};

    QList<TranscriptSegmentDTO> segments;
    bool recognized = true;
    // The same audio is offered again at the next pass.
    try {
        const auto transcriber = m_transcriber;
        // Until the last pass, the next window of this speaker continues this one.
        auto recognition = transcriber->transcribe(std::move(window.samples), speaker,
                                                   finalize ? WindowEnd::complete : WindowEnd::mayGrow);
        segments = co_await recognition;
    } catch (const std::exception &error) {
        recognized = false;
        qCWarning(lcTranscription, "%s recognition failed: %s", qUtf8Printable(speaker), error.what());
    } catch (...) {
        recognized = false;
        qCWarning(lcTranscription, "%s recognition failed: unknown error", qUtf8Printable(speaker));
    }
    if (!self || generation != m_generation)
        co_return std::nullopt;
    if (!recognized)
        co_return Commit{committedMs, 0, {}, false};

    const qint64 windowEnd = window.startMs + n * 1000 / sampleRate;
    const qint64 cutoff = finalize ? windowEnd : windowEnd - holdBackMs;
    Commit result{committedMs, 0, {}};
    bool any = false;
    std::optional<qint64> firstTentativeStart;
    for (const auto &segment : segments) {
        const qint64 start = window.startMs + segment.startMs;
        qint64 end = window.startMs + segment.endMs;
        if (start < committedMs)
            continue; // an earlier pass committed it
        // The last pass holds nothing back: a segment running past the audio ends with it.
        if (finalize)
            end = std::max(start, std::min(end, windowEnd));
        if (end > cutoff) {
            result.tentative.append({segment.channel, speaker, start, end, segment.text, segment.confidence});
            if (!firstTentativeStart)
                firstTentativeStart = start;
            const std::chrono::milliseconds heldFor(end - cutoff);
            result.heldFor = std::min(result.heldFor.value_or(heldFor), heldFor);
            continue;
        }
        appendSegment({segment.channel, speaker, start, end, segment.text, segment.confidence});
        result.committedMs = std::max(result.committedMs, end);
        any = true;
    }
    if (any) {
        result.dropMs = result.committedMs;
    } else if (!finalize) {
        // Nothing said before the hold-back: that audio can go, or a long silence on one
        // side would grow its buffer and every later recognition without bound.
        const qint64 letGo = std::min(cutoff, firstTentativeStart.value_or(cutoff));
        if (letGo > window.startMs)
            result.dropMs = letGo;
    }
    co_return result;
}

QCoro::Task<void> LiveTranscript::sleep(std::chrono::nanoseconds duration)
{
    // A promise the scheduler fulfils; if this object goes first, the promise is dropped
    // unfulfilled, which also ends the wait.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    const QFuture<void> done = promise->future();
    m_streamOptions.scheduler->schedule(this, duration, [promise] { promise->finish(); });
    co_await done;
}

QCoro::Task<void> LiveTranscript::passSettled()
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    const QFuture<void> done = promise->future();
    m_passWaiters.push_back(std::move(promise));
    co_await done;
}

void LiveTranscript::releasePassWaiters()
{
    for (const auto &promise : std::exchange(m_passWaiters, {}))
        promise->finish();
}

void LiveTranscript::commitInterim(const QStringList &recognizedSpeakers)
{
    for (const TranscriptSegmentDTO &segment : std::as_const(m_interim)) {
        if (!recognizedSpeakers.contains(segment.speakerLabel))
            appendSegment(segment);
    }
}

void LiveTranscript::appendSegment(const TranscriptSegmentDTO &segment)
{
    if (appendSegmentWithEchoSuppression(m_lines, segment, m_clientInterim.text))
        emit linesChanged();
}

void LiveTranscript::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    emit activeChanged(active);
}

void LiveTranscript::setStatus(const LiveStatus &status)
{
    if (m_status == status)
        return;
    m_status = status;
    emit statusChanged(status);
}

QString LiveTranscript::tentative() const
{
    QStringList coach;
    QStringList client;
    for (const TranscriptSegmentDTO &segment : m_interim)
        (segment.speakerLabel == SpeakerLabel::coach ? coach : client) << segment.text;
    return joinCaptions(coach.join(QLatin1Char(' ')), client.join(QLatin1Char(' ')));
}

void LiveTranscript::setInterim(const QList<TranscriptSegmentDTO> &interim)
{
    if (m_interim == interim)
        return;
    m_interim = interim;
    emit tentativeChanged(tentative());
}

void LiveTranscript::updateInterimFromCloud()
{
    QList<TranscriptSegmentDTO> interim;
    for (const TranscriptSegmentDTO &segment : {m_coachInterim, m_clientInterim}) {
        if (!segment.text.isEmpty())
            interim.append(segment);
    }
    setInterim(interim);
}

} // namespace cobblewick
