// Feeds arbitrary bytes to every record and envelope decoder and to the untyped
// parser. Whatever decodes must encode and decode again to the same JSON.
#include "model/AuthResponse.h"
#include "model/ChatResponse.h"
#include "model/DeepgramToken.h"
#include "model/ResponseEnvelopes.h"
#include "model/TranscriptSegmentDTO.h"
#include "model/UploadSession.h"
#include "model/User.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

using namespace cobblewick;

namespace {

template<class T>
void check(const QByteArray &bytes)
{
    T value;
    try {
        value = decodeJson<T>(bytes);
    } catch (const DecodingError &) {
        return;
    }
    // A decoded record holds only finite numbers, so writing it cannot fail.
    const QByteArray written = encodeJson(value);
    if (encodeJson(decodeJson<T>(written)) != written)
        std::abort();
}

template<class... T>
void checkAll(const QByteArray &bytes)
{
    (check<T>(bytes), ...);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        parseJson(bytes);
    } catch (const DecodingError &) {
    }
    checkAll<TranscriptSegmentDTO, UploadSession, User, AuthResponse, DeepgramToken, Client, ClientSummaryNote,
             ClientSessionSummary, ClientMemory, ClientSummary, Meeting, Note, Segment, Commitment, Template,
             Artifact, Citation, ChatResponse, ChatHistoryMessage, ChatSession, FeedbackStrength,
             FeedbackImprovement, SessionMetrics, CoachFeedback, CalendarEvent, CalendarConnection, ClientsEnvelope,
             ClientEnvelope, ClientSummaryEnvelope, MeetingsEnvelope, MeetingEnvelope, CreateMeetingEnvelope,
             NoteEnvelope, TranscriptEnvelope, FeedbackEnvelope, CommitmentsEnvelope, TemplatesEnvelope,
             ArtifactEnvelope, ArtifactsEnvelope, ChatSessionEnvelope, ConnectionsEnvelope, EventsEnvelope>(bytes);
    return 0;
}
