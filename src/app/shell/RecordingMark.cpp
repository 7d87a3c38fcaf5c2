/*
 * Builds the marks for the active session and for stopped sessions from the model's transcript
 * keeper, and maps each kind to the symbol name that the banner shows.
 */
#include "shell/RecordingMark.h"

#include "app/AppModel.h"
#include "meeting/CaptureNotice.h"

namespace cobblewick {

QList<RecordingMark> RecordingMark::all(const AppModel &model)
{
    QList<RecordingMark> marks;
    const TranscriptKeeper &keeper = model.transcriptKeeper();
    // For the active session, an uncaptured side comes before a failed keep, which comes before a
    // plain running recording; exactly one mark is added for it.
    if (const std::optional<UploadSession> &session = model.activeSession()) {
        if (const std::optional<QString> notice = captureNoticeText(model.capture()))
            marks.append({Kind::notCaptured, session->meetingId, *notice});
        else if (keeper.keepFailed(session->meetingId) && keeper.keepFailure())
            marks.append({Kind::notKept, session->meetingId, *keeper.keepFailure()});
        else
            marks.append({Kind::recording, session->meetingId, {}});
    }
    // A first upload under way is the meeting screen's to tell; trouble is everyone's.
    for (const TranscriptKeeper::Stopped &kept : keeper.stopped()) {
        // A stopped session gives a mark only on an upload failure or a failed keep; a stopped
        // session with neither adds nothing.
        if (kept.failure)
            marks.append({Kind::unsent, kept.session.meetingId, *kept.failure});
        else if (keeper.keepFailed(kept.session.meetingId) && keeper.keepFailure())
            marks.append({Kind::notKept, kept.session.meetingId, *keeper.keepFailure()});
    }
    return marks;
}

QString RecordingMark::symbol(Kind kind)
{
    switch (kind) {
    case Kind::none:
        break;
    case Kind::recording:
        return QStringLiteral("waveform");
    case Kind::notCaptured:
    case Kind::notKept:
    case Kind::unsent:
        return QStringLiteral("exclamationmark.triangle");
    }
    // Kind none falls out of the switch and gets an empty name.
    return {};
}

} // namespace cobblewick
