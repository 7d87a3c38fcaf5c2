#include "shell/RecordingMark.h"

#include "app/AppModel.h"
#include "meeting/CaptureNotice.h"

namespace cobblewick {

RecordingMark RecordingMark::of(const AppModel &model)
{
    const std::optional<UploadSession> &session = model.activeSession();
    if (!session)
        return {};
    if (const std::optional<QString> failure = model.uploadFailure(); failure && model.transcriptInHand())
        return {Kind::unsent, session->meetingId, *failure};
    if (const std::optional<QString> notice = captureNoticeText(model.capture()))
        return {Kind::notCaptured, session->meetingId, *notice};
    if (const std::optional<QString> &notKept = model.transcriptKeepFailure())
        return {Kind::notKept, session->meetingId, *notKept};
    return {Kind::recording, session->meetingId, {}};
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
    return {};
}

} // namespace cobblewick
