#pragma once

#include "audio/AudioWindow.h"
#include "model/TranscriptSegmentDTO.h"
#include "transcription/DeepgramResult.h"
#include "transcription/DeepgramStatus.h"
#include "transcription/DeepgramStreamOptions.h"
#include "transcription/LiveStatus.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace cobblewick {

class AudioCaptureEngine;
class DeepgramMultichannelStream;
class Transcriber;

// The live captions of the recording in progress: committed lines of both speakers and
// the captions that are not final yet. Cloud mode streams both sides to the speech service
// and takes its final results as lines; local mode recognizes the capture engine's
// buffered windows every second on the device, holding back the last 1.5 s of each window.
// Coach lines that merely repeat the client are suppressed in both modes. Captions not
// final when the recording ends become lines as they were shown.
//
// A main-thread object; the stream's callbacks and recognitions come back to it there.
class LiveTranscript : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<cobblewick::TranscriptSegmentDTO> lines READ lines NOTIFY linesChanged)
    Q_PROPERTY(QString tentative READ tentative NOTIFY tentativeChanged)
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)
    Q_PROPERTY(cobblewick::LiveStatus status READ status NOTIFY statusChanged)

public:
    static constexpr int sampleRate = 16000;
    // From the start of one local pass to the next: the held-back caption, and so the
    // running transcript's journal, follows speech within about a second.
    static constexpr std::chrono::nanoseconds tickNanos{1000000000};
    static constexpr qint64 holdBackMs = 1500;
    static constexpr std::chrono::milliseconds finishGrace{1500};
    // A pass comes this long after a held-back line's hold-back ends, when that is before
    // the next regular pass (the audio reaches the buffer in blocks), and never sooner
    // than minPassGap after the last pass began.
    static constexpr std::chrono::milliseconds heldLineMargin{50};
    static constexpr std::chrono::milliseconds minPassGap{100};

    // streamOptions reach the cloud stream; their scheduler also times the local passes
    // and the wait for late cloud results.
    explicit LiveTranscript(DeepgramStreamOptions streamOptions = {}, QObject *parent = nullptr);
    ~LiveTranscript() override;

    // Committed lines of both speakers in ascending startMs order.
    QList<TranscriptSegmentDTO> lines() const { return m_lines; }
    // The captions not final yet, timed like lines: the coach's first, then the client's;
    // none when everything heard is committed. The next lines may replace them differently.
    QList<TranscriptSegmentDTO> interim() const { return m_interim; }
    // The interim captions' texts as one caption, the speakers two spaces apart.
    QString tentative() const;
    bool active() const { return m_active; }
    LiveStatus status() const { return m_status; }

    // Cloud captions: points both of the engine's PCM callbacks at a new two-channel
    // stream with this Authorization header value and model, and starts it.
    void startDeepgram(AudioCaptureEngine *capture, const QString &authorizationHeader, const QString &model);
    // From the start of one local pass to the next: tickNanos unless set (a benchmark
    // compares other cadences). Read as each pass ends.
    void setPassInterval(std::chrono::nanoseconds interval) { m_passInterval = interval; }
    // On-device captions over the engine's buffered windows; the first pass runs at once.
    void start(AudioCaptureEngine *capture, std::shared_ptr<Transcriber> transcriber);
    // No captions for this recording: the message becomes the failed status.
    void markUnavailable(const QString &message);
    // Completes the captions of the recording as it was at the call, so capture may stop
    // right after it: local mode recognizes what was left of both windows then (after a
    // pass in flight ends); cloud mode flushes the stream, takes results for 1.5 s more and
    // closes it. A caption still not final then (no final result came, or the last
    // recognition failed) is committed as shown. Never fails; lines, status and mode stay.
    QCoro::Task<void> finish();
    // A copy of lines sorted by startMs (stable).
    QList<TranscriptSegmentDTO> committedSegments() const;
    // Ends the captions; the lines stay readable until the next start.
    void stop();

signals:
    void linesChanged();
    // The interim captions changed, in text or in timing.
    void tentativeChanged(const QString &tentative);
    void activeChanged(bool active);
    void statusChanged(const cobblewick::LiveStatus &status);
    // A local pass of the current recording has ended.
    void localPassFinished();

private:
    enum class Mode { none, local, deepgram };

    // What one window's recognition commits: the speaker's new committed time, the time
    // before which buffered audio may go (0: keep all), the held-back segments and whether
    // the recognizer ran at all (false: it failed).
    struct Commit {
        qint64 committedMs = 0;
        qint64 dropMs = 0;
        QList<TranscriptSegmentDTO> tentative;
        bool recognized = true;
        // How long after the window was taken the first held-back segment's hold-back ends.
        std::optional<std::chrono::milliseconds> heldFor;
    };

    void reset();
    // Stops the loop, forgets work in flight, detaches from the engine and closes the stream.
    void endCaptions();
    void cancelLoop();
    void clearPCMCallbacks();
    void handleDeepgram(const DeepgramResult &result);
    void handleStatus(const DeepgramStatus &status);
    void scheduleLocalPass(quint64 generation, std::chrono::nanoseconds delay);
    void runLocalPass(quint64 generation);
    QCoro::Task<void> tick(quint64 generation);
    // Recognizes the rest of both windows, taken when the recording ended; gives the
    // speakers whose rest was recognized.
    QCoro::Task<QStringList> flushLocal(AudioWindow coachWindow, AudioWindow clientWindow, quint64 generation);
    // Empty when the recording changed while the window was recognized.
    QCoro::Task<std::optional<Commit>> commit(AudioWindow window, QString speaker, qint64 committedMs,
                                              bool finalize, quint64 generation);
    QCoro::Task<void> sleep(std::chrono::nanoseconds duration);
    // Ends when the pass in flight ends or the recording does (stop, restart), whichever
    // comes first.
    QCoro::Task<void> passSettled();
    void releasePassWaiters();
    // The interim captions of every speaker but these become lines.
    void commitInterim(const QStringList &recognizedSpeakers);
    void appendSegment(const TranscriptSegmentDTO &segment);

    void setActive(bool active);
    void setStatus(const LiveStatus &status);
    void setInterim(const QList<TranscriptSegmentDTO> &interim);
    void updateInterimFromCloud();

    const DeepgramStreamOptions m_streamOptions;

    QList<TranscriptSegmentDTO> m_lines;
    QList<TranscriptSegmentDTO> m_interim;
    bool m_active = false;
    LiveStatus m_status;

    Mode m_mode = Mode::none;
    QPointer<AudioCaptureEngine> m_capture;
    std::shared_ptr<Transcriber> m_transcriber;
    std::shared_ptr<DeepgramMultichannelStream> m_stream;
    qint64 m_committedCoachMs = 0;
    qint64 m_committedClientMs = 0;
    // The cloud's latest interim result per speaker; empty text: none.
    TranscriptSegmentDTO m_coachInterim;
    TranscriptSegmentDTO m_clientInterim;

    // Changes with every start and stop; work begun for an older recording is dropped.
    quint64 m_generation = 0;
    std::chrono::nanoseconds m_passInterval = tickNanos;
    // When the pass in flight found a held-back line's hold-back to end, on the scheduler.
    std::optional<std::chrono::nanoseconds> m_heldLineDue;
    bool m_loopRunning = false;
    bool m_passRunning = false;
    std::vector<std::shared_ptr<QPromise<void>>> m_passWaiters;
    ScheduledCall m_nextPass;
};

} // namespace cobblewick
