#pragma once

#include "model/TranscriptSegmentDTO.h"
#include "transcription/LiveStatus.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

namespace cobblewick {

// The live captions of the recording in progress, as the application model drives them and
// the meeting screen reads them. The capture engine they listen to is bound when they are
// made. Main thread.
class LiveCaptions : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<cobblewick::TranscriptSegmentDTO> lines READ lines NOTIFY linesChanged)
    Q_PROPERTY(QString tentative READ tentative NOTIFY tentativeChanged)
    Q_PROPERTY(cobblewick::LiveStatus status READ status NOTIFY statusChanged)

public:
    using QObject::QObject;

    // Committed lines in ascending startMs order.
    virtual QList<TranscriptSegmentDTO> lines() const = 0;
    // The captions not final yet, timed like lines, the coach's first; none when everything
    // heard is committed. Committed lines may later replace them, not necessarily alike.
    virtual QList<TranscriptSegmentDTO> interim() const = 0;
    // The interim captions' texts as the one caption shown; empty when there are none.
    virtual QString tentative() const = 0;
    virtual LiveStatus status() const = 0;
    // A copy of lines sorted by startMs (stable).
    virtual QList<TranscriptSegmentDTO> committedSegments() const = 0;

    // Cloud captions with this Authorization header value and model.
    virtual void startDeepgram(const QString &authorizationHeader, const QString &model) = 0;
    // On-device captions over the engine's buffered windows.
    virtual void startLocal() = 0;
    // No captions for this recording; the message becomes the failed status.
    virtual void markUnavailable(const QString &message) = 0;
    // Completes the captions of what was heard until the call (last windows recognized or the
    // stream flushed), so capture may stop right after it; never fails.
    virtual QCoro::Task<void> finish() = 0;
    // Ends the captions; the lines stay.
    virtual void stop() = 0;

signals:
    void linesChanged();
    // interim() changed, in text or in timing; tentative() with it.
    void tentativeChanged();
    void statusChanged();
};

} // namespace cobblewick
