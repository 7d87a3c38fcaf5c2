/*
 * Test code sets the public fields to choose what the engine would report, and the setters emit
 * the same change signals as the real objects. The awaiting calls, captions' finish and the
 * warm-up, each pass through a Gate. A test can close that gate to hold the call partway and open
 * it to let the call run on.
 */
#pragma once

#include <functional>

// Fakes of the recording seam that write every call into one ordered log, which the
// backend peer's requests join (see AppModelHarness).

#include "app/CaptureControl.h"
#include "app/LiveCaptions.h"
#include "app/RecognizerWarmUp.h"
#include "transcription/recognizer/RecognizerError.h"

#include <QCoro/QCoroSignal>
#include <QStringList>

#include <algorithm>
#include <memory>
#include <thread>

namespace cobblewick::testing {

using CallLog = std::shared_ptr<QStringList>;

// Holds an awaiting fake until the test opens it.
class Gate : public QObject {
    Q_OBJECT
public:
    // While true, pass() suspends until open(); set it before the awaited call reaches pass(),
    // since a call already past the check is not held.
    bool closed = false;
    QCoro::Task<void> pass()
    {
        if (closed)
            co_await qCoro(this, &Gate::opened);
    }
    // Clears closed before emitting, so a pass() started after opening does not wait, and every
    // pass() waiting now resumes on this one signal.
    void open()
    {
        closed = false;
        emit opened();
    }
signals:
    void opened();
};

class FakeCapture final : public CaptureControl {
public:
    explicit FakeCapture(CallLog log) : m_log(std::move(log)) {}

    bool capturing = false;
    bool buffering = true;
    // What the engine would tell: set by the test.
    bool captured = true;
    // What micFailure and systemFailure return; change them through setFailures so failuresChanged
    // fires.
    std::optional<QString> mic;
    std::optional<QString> system;

    // Both sides' failures at once, told as the engine tells them.
    void setFailures(std::optional<QString> micReason, std::optional<QString> systemReason)
    {
        mic = std::move(micReason);
        system = std::move(systemReason);
        emit failuresChanged();
    }

    void setBufferingEnabled(bool enabled) override
    {
        buffering = enabled;
        *m_log << (enabled ? QStringLiteral("capture.buffering on") : QStringLiteral("capture.buffering off"));
    }
    void clearPCMCallbacks() override { *m_log << QStringLiteral("capture.clearPCM"); }
    void start() override
    {
        capturing = true;
        *m_log << QStringLiteral("capture.start");
    }
    void stop() override
    {
        capturing = false;
        *m_log << QStringLiteral("capture.stop");
        // Stopping clears any reported failures, and emits failuresChanged only when one was set.
        if (mic || system)
            setFailures(std::nullopt, std::nullopt);
    }
    std::optional<QString> micFailure() const override { return mic; }
    std::optional<QString> systemFailure() const override { return system; }
    bool hasCaptured() const override { return captured; }

private:
    CallLog m_log;
};

class FakeCaptions final : public LiveCaptions {
public:
    explicit FakeCaptions(CallLog log) : m_log(std::move(log)) {}

    Gate finishGate;

    void setLines(QList<TranscriptSegmentDTO> lines)
    {
        m_lines = std::move(lines);
        emit linesChanged();
    }

    // The captions not final yet, as the engine's interim results would set them.
    void setInterim(QList<TranscriptSegmentDTO> interim)
    {
        m_interim = std::move(interim);
        emit tentativeChanged();
    }

    QList<TranscriptSegmentDTO> lines() const override { return m_lines; }
    QList<TranscriptSegmentDTO> interim() const override { return m_interim; }
    // The interim texts joined by two spaces, e.g. "Hi" and "there" give "Hi  there"; no interim
    // gives an empty string.
    QString tentative() const override
    {
        QStringList texts;
        for (const TranscriptSegmentDTO &segment : m_interim)
            texts << segment.text;
        return texts.join(QStringLiteral("  "));
    }
    LiveStatus status() const override { return m_status; }
    QList<TranscriptSegmentDTO> committedSegments() const override
    {
        auto sorted = m_lines;
        // The stable sort keeps lines with equal startMs in the order setLines gave them; starts
        // 900, 100, 2400 come back as 100, 900, 2400.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const auto &a, const auto &b) { return a.startMs < b.startMs; });
        return sorted;
    }
    // The cloud start leaves the status at connecting, where startLocal goes straight to live;
    // nothing in this fake moves it on from connecting.
    void startDeepgram(const QString &authorizationHeader, const QString &model) override
    {
        *m_log << QStringLiteral("live.startDeepgram [%1] %2").arg(authorizationHeader, model);
        setStatus(LiveStatus::connecting());
    }
    void startLocal() override
    {
        *m_log << QStringLiteral("live.start");
        setStatus(LiveStatus::live());
    }
    void markUnavailable(const QString &message) override
    {
        *m_log << QStringLiteral("live.markUnavailable ") + message;
        setStatus(LiveStatus::failed(message));
    }
    // Called as the captions finish, before the gate: a recogniser commits there what it
    // has not yet.
    std::function<void()> finishing;

    // The log line and finishing both come before the gate, so a test holding finishGate already
    // sees them while finish stays suspended.
    QCoro::Task<void> finish() override
    {
        *m_log << QStringLiteral("live.finish");
        if (finishing)
            finishing();
        co_await finishGate.pass();
    }
    void stop() override
    {
        *m_log << QStringLiteral("live.stop");
        setStatus(LiveStatus::idle());
    }

private:
    void setStatus(const LiveStatus &status)
    {
        m_status = status;
        emit statusChanged();
    }

    CallLog m_log;
    QList<TranscriptSegmentDTO> m_lines;
    QList<TranscriptSegmentDTO> m_interim;
    LiveStatus m_status;
};

class FakeWarmUp final : public RecognizerWarmUp {
public:
    explicit FakeWarmUp(CallLog log) : m_log(std::move(log)) {}

    Gate gate;
    // Reported from a thread of their own, as the fetch does.
    QList<double> progress{0.25, 1.0};
    bool fails = false;

    QCoro::Task<void> warmUp(std::function<void(double)> onProgress) override
    {
        *m_log << QStringLiteral("transcriber.warmUp");
        co_await gate.pass();
        // A failing warm-up throws only once the gate opens, with no progress reported.
        if (fails)
            throw RecognizerError(QStringLiteral("The speech model could not be loaded."));
        // The list is copied before the thread starts, and the thread is joined before warmUp goes
        // on, so every onProgress call ends before the task completes.
        const QList<double> values = progress;
        std::thread([&] {
            for (double value : values)
                onProgress(value);
        }).join();
    }

private:
    CallLog m_log;
};

} // namespace cobblewick::testing
