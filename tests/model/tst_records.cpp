/*
 * Checks that each model record and response envelope decodes from the backend's JSON and encodes
 * back under the same keys. The checks run under Qt Test. A table keyed by record name maps each
 * name to a function that decodes a byte body into that type and encodes it straight back, so
 * data-driven rows can name a record as plain text. roundTrip compares that result with the parsed
 * input, and failures catches the DecodingError and compares its message word for word. Shared
 * fixture byte arrays are spliced together with wrap and QByteArray::replace to build nested and
 * broken bodies. Other slots cover encoding from hand-built structs, optionals, non-finite
 * numbers, derived id() strings, Client equality and hashing, named constants and the dev token
 * payload.
 */
#include "model/AuthResponse.h"
#include "model/ChatResponse.h"
#include "model/DeepgramToken.h"
#include "model/DevToken.h"
#include "model/ResponseEnvelopes.h"
#include "model/SpeakerLabel.h"
#include "model/TranscriptSegmentDTO.h"
#include "model/UploadSession.h"
#include "model/User.h"

#include <QJsonDocument>
#include <QSet>
#include <QTest>

#include <cmath>
#include <limits>

#include <unordered_set>

using namespace cobblewick;

namespace {

using Reencode = QJsonObject (*)(const QByteArray &);

// Decodes the body as T and immediately encodes the typed value again. Any key that T does not
// model is dropped, and any member T writes is added, so comparing the result with the parsed
// input exposes both. A DecodingError thrown by decodeJson is not caught here; it reaches the
// caller, which is what decodeFailure relies on.
template<class T>
QJsonObject reencode(const QByteArray &body)
{
    return encodeJsonObject(decodeJson<T>(body));
}

// Every record and envelope the backend can send, by name.
const QHash<QString, Reencode> &coders()
{
    // Built once, on the first call, as a function-local static. A name missing from this table
    // makes coders().value(...) return a null function pointer, so both roundTrip and failures
    // check contains() before calling through it.
    static const QHash<QString, Reencode> table = {
        {"TranscriptSegmentDTO", &reencode<TranscriptSegmentDTO>},
        {"UploadSession", &reencode<UploadSession>},
        {"User", &reencode<User>},
        {"AuthResponse", &reencode<AuthResponse>},
        {"DeepgramToken", &reencode<DeepgramToken>},
        {"Client", &reencode<Client>},
        {"ClientSummaryNote", &reencode<ClientSummaryNote>},
        {"ClientSessionSummary", &reencode<ClientSessionSummary>},
        {"ClientMemory", &reencode<ClientMemory>},
        {"ClientSummary", &reencode<ClientSummary>},
        {"Meeting", &reencode<Meeting>},
        {"Note", &reencode<Note>},
        {"Segment", &reencode<Segment>},
        {"Commitment", &reencode<Commitment>},
        {"Template", &reencode<Template>},
        {"Artifact", &reencode<Artifact>},
        {"Citation", &reencode<Citation>},
        {"ChatResponse", &reencode<ChatResponse>},
        {"ChatHistoryMessage", &reencode<ChatHistoryMessage>},
        {"ChatSession", &reencode<ChatSession>},
        {"FeedbackStrength", &reencode<FeedbackStrength>},
        {"FeedbackImprovement", &reencode<FeedbackImprovement>},
        {"SessionMetrics", &reencode<SessionMetrics>},
        {"CoachFeedback", &reencode<CoachFeedback>},
        {"CalendarEvent", &reencode<CalendarEvent>},
        {"CalendarConnection", &reencode<CalendarConnection>},
        {"ClientsEnvelope", &reencode<ClientsEnvelope>},
        {"ClientEnvelope", &reencode<ClientEnvelope>},
        {"ClientSummaryEnvelope", &reencode<ClientSummaryEnvelope>},
        {"MeetingsEnvelope", &reencode<MeetingsEnvelope>},
        {"MeetingEnvelope", &reencode<MeetingEnvelope>},
        {"CreateMeetingEnvelope", &reencode<CreateMeetingEnvelope>},
        {"NoteEnvelope", &reencode<NoteEnvelope>},
        {"TranscriptEnvelope", &reencode<TranscriptEnvelope>},
        {"FeedbackEnvelope", &reencode<FeedbackEnvelope>},
        {"CommitmentsEnvelope", &reencode<CommitmentsEnvelope>},
        {"TemplatesEnvelope", &reencode<TemplatesEnvelope>},
        {"ArtifactEnvelope", &reencode<ArtifactEnvelope>},
        {"ArtifactsEnvelope", &reencode<ArtifactsEnvelope>},
        {"ChatSessionEnvelope", &reencode<ChatSessionEnvelope>},
        {"ConnectionsEnvelope", &reencode<ConnectionsEnvelope>},
        {"EventsEnvelope", &reencode<EventsEnvelope>},
    };
    return table;
}

// Parses fixture text into a QJsonObject for comparisons. A parse error means the fixture itself
// is broken, so qFatal stops the whole run instead of letting a comparison against an empty object
// mislead. A well-formed array passes this check and still yields an empty object from object().
QJsonObject object(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonObject o = QJsonDocument::fromJson(json, &error).object();
    if (error.error != QJsonParseError::NoError)
        qFatal("bad fixture: %s", json.constData());
    return o;
}

// Fixtures: a full object (every field, values named after their keys) and a minimal one.
const QByteArray fullMeeting = R"({"id":"id","title":"title","client_id":"client_id","status":"status",
    "capture_mode":"capture_mode","starts_at":"starts_at","template_id":"template_id","created_at":"created_at"})";
// The markdown fields hold short values rather than their key names, so the matching Note in
// membersMapToTheirKeys is built with "raw", "enhanced" and "summary". The state "processing"
// equals Note::stateProcessing.
const QByteArray fullNote = R"({"id":"id","meeting_id":"meeting_id","raw_user_notes_markdown":"raw",
    "enhanced_notes_markdown":"enhanced","summary_markdown":"summary","state":"processing"})";
// One distinct string per Client member, in the order the aggregate initialiser at the client row
// of membersMapToTheirKeys lists them. That lets this fixture serve both as round-trip input and
// as the expected encoding.
const QByteArray fullClient = R"({"id":"id","name":"name","email":"email","company":"company",
    "role_title":"role_title","coaching_type":"coaching_type","status":"status","timezone":"timezone",
    "notes_private":"notes_private"})";
// Each value equals its key, so if two members were swapped the encoded object would differ from
// this text.
const QByteArray fullCommitment = R"({"id":"id","description":"description","owner_type":"owner_type",
    "due_date":"due_date","status":"status","client_id":"client_id","meeting_id":"meeting_id"})";
// 1234 and 0.75 give the integer and floating members values that differ from each other and from
// zero, so a swap between them would show up.
const QByteArray fullMemory = R"({"id":"id","client_id":"client_id","memory_type":"memory_type","content":"content",
    "source_meeting_id":"source_meeting_id","source_timestamp_ms":1234,"confidence":0.75,"status":"status"})";
// Every number is distinct: 0.25 and 0.75, then 1 through 6. A swapped pair of metrics therefore
// lands under the wrong key and fails the comparison. valuesArriveAsSent replaces the single
// "0.25" here, so that text must occur only once.
const QByteArray fullMetrics = R"({"coach_talk_ratio":0.25,"client_talk_ratio":0.75,"open_questions_count":1,
    "closed_questions_count":2,"possible_interruptions_count":3,"coach_words":4,"client_words":5,"duration_ms":6})";
// The timestamp 10 is also the value the strength row in membersMapToTheirKeys passes as its last
// member.
const QByteArray fullStrength = R"({"competency":"c","observation":"o","evidence":"e","timestamp_ms":10})";
// Its timestamp of 11 differs from the strength's 10, so the two fixtures cannot stand in for each
// other.
const QByteArray fullImprovement = R"({"competency":"c","observation":"o","why_it_matters":"w",
    "suggested_alternative":"s","timestamp_ms":11})";
// Spliced from the strength, improvement and metrics fixtures, so any change to those fixtures
// also changes every feedback row.
const QByteArray fullFeedback = "{\"strengths_json\":[" + fullStrength + "],\"improvements_json\":[" + fullImprovement
    + "],\"metrics_json\":" + fullMetrics + ",\"practice_goal\":\"goal\"}";
// Only the metrics are filled; practice_goal is absent, so it must be optional for the round trip
// to pass. The failure rows call replace on the exact substrings "\"strengths_json\":[]" and
// "\"improvements_json\":[]". Adding spaces here would make those replacements silently do
// nothing.
const QByteArray minimalFeedback = "{\"strengths_json\":[],\"improvements_json\":[],\"metrics_json\":" + fullMetrics + "}";
// The second message has no created_at, so the round trip passes only if that member is optional
// and not written back when absent.
const QByteArray fullSession = R"({"id":"id","scope_type":"meeting","scope_id":"scope_id","messages":[
    {"id":"m1","role":"user","content":"q","created_at":"created_at"},{"id":"m2","role":"assistant","content":"a"}]})";
// Each value equals its key, covering all seven CalendarEvent members, including the optional
// linked_client_id.
const QByteArray fullEvent = R"({"id":"id","title":"title","location":"location","starts_at":"starts_at",
    "ends_at":"ends_at","meeting_url":"meeting_url","linked_client_id":"linked_client_id"})";
// Both kinds of recent session are covered. The first has a meeting and a note; the second has
// only a meeting with id "m2" and no note. valuesArriveAsSent relies on these, expecting
// sessionsCount 3, two recent sessions, a missing second note and a second id() of "m2".
const QByteArray fullSummary = "{\"client\":" + fullClient + ",\"sessions_count\":3,\"last_session_at\":\"l\","
    "\"brief_markdown\":\"b\",\"recent_sessions\":[{\"meeting\":" + fullMeeting + ",\"note\":{\"id\":\"n\","
    "\"state\":\"ready_for_review\",\"summary_markdown\":\"s\",\"enhanced_notes_markdown\":\"e\",\"updated_at\":\"u\"}},"
    "{\"meeting\":{\"id\":\"m2\"}}],\"approved_memory\":[" + fullMemory + "],\"proposed_memory\":[],"
    "\"open_commitments\":[" + fullCommitment + "]}";
// The client name is an empty string, which counts as present; the failure rows show that missing
// or null names are rejected. Later replace calls look for "\"sessions_count\":0" and
// "\"recent_sessions\":[]" in exactly this spelling.
const QByteArray minimalSummary = R"({"client":{"id":"c","name":""},"sessions_count":0,"recent_sessions":[],
    "approved_memory":[],"proposed_memory":[],"open_commitments":[]})";

// Builds {"key":content} by plain concatenation. Nothing is escaped and content is inserted as is,
// so content must already be valid JSON text. For example, wrap("clients", "[]") gives
// {"clients":[]}.
QByteArray wrap(const char *key, const QByteArray &content)
{
    return "{\"" + QByteArray(key) + "\":" + content + "}";
}

// Returns the DecodingError message, or an empty string if decoding succeeds. When a body that
// should fail is accepted, the comparison then shows an empty actual value against the expected
// message. Exceptions of any other type pass straight through to the test framework.
QString decodeFailure(const QString &record, const QByteArray &body)
{
    try {
        coders().value(record)(body);
    } catch (const DecodingError &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// Decodes the URL-safe base64 alphabet, which matches the devToken check that the token holds no
// '+' or '/'.
QByteArray base64UrlDecode(const QString &text)
{
    return QByteArray::fromBase64(text.toLatin1(), QByteArray::Base64UrlEncoding);
}

} // namespace

// Qt Test runs each private slot as a test function. A slot named X_data declares columns and
// rows, and the slot X then runs once per row, reading that row's values with QFETCH under the
// same column names.
class RecordsTest : public QObject {
    Q_OBJECT

private slots:
    // Whatever arrives decodes into the members and is written back under the same keys.
    void roundTrip_data()
    {
        // These column names and types must match the QFETCH calls in roundTrip; a mismatch is
        // reported as a test failure.
        QTest::addColumn<QString>("record");
        QTest::addColumn<QByteArray>("body");
        // Every TranscriptSegmentDTO key is present, because the failure rows show that confidence
        // is required.
        QTest::newRow("line") << "TranscriptSegmentDTO"
                              << QByteArray(R"({"channel":"mic","speaker_label":"coach","start_ms":250,
                                 "end_ms":900,"text":"hello","confidence":0.5})");
        QTest::newRow("upload session") << "UploadSession"
                                        << QByteArray(R"({"upload_session_id":"u","meeting_id":"m","note_id":"n"})");
        QTest::newRow("user full") << "User"
                                   << QByteArray(R"({"id":"u","email":"e","full_name":"f","timezone":"t"})");
        // full_name and timezone are absent. The round trip passes only if they decode as empty
        // and are not written back.
        QTest::newRow("user minimal") << "User" << QByteArray(R"({"id":"u","email":"e"})");
        QTest::newRow("auth") << "AuthResponse" << QByteArray(R"({"token":"t","user":{"id":"u","email":"e"}})");
        QTest::newRow("speech token") << "DeepgramToken" << QByteArray(R"({"token":"t","expires_in":60,"model":"m"})");
        QTest::newRow("speech token minimal") << "DeepgramToken" << QByteArray(R"({"token":"t","expires_in":60})");
        QTest::newRow("client full") << "Client" << fullClient;
        // An empty name is a present value and is kept; a null or missing name fails in failures.
        QTest::newRow("client minimal") << "Client" << QByteArray(R"({"id":"c","name":""})");
        QTest::newRow("memory full") << "ClientMemory" << fullMemory;
        QTest::newRow("summary full") << "ClientSummary" << fullSummary;
        QTest::newRow("summary minimal") << "ClientSummary" << minimalSummary;
        QTest::newRow("meeting full") << "Meeting" << fullMeeting;
        // Apart from id, every Meeting key is optional. The same shape shows up in the meetings
        // list, the summary's second session and the meeting-and-note encoding.
        QTest::newRow("meeting only id") << "Meeting" << QByteArray(R"({"id":"m"})");
        QTest::newRow("note full") << "Note" << fullNote;
        // The state is required but may be empty; the failures rows show that a missing or null
        // state is rejected.
        QTest::newRow("note minimal") << "Note" << QByteArray(R"({"id":"n","meeting_id":"m","state":""})");
        QTest::newRow("segment full")
            << "Segment" << QByteArray(R"({"id":"s","speaker_label":"coach","source_audio_channel":"mic",
                                       "start_ms":1500,"end_ms":2000,"text":"t"})");
        // Zero times and empty text are written back as present values. The speaker label and
        // source channel are optional and left out.
        QTest::newRow("segment minimal") << "Segment" << QByteArray(R"({"id":"s","start_ms":0,"end_ms":0,"text":""})");
        QTest::newRow("commitment full") << "Commitment" << fullCommitment;
        QTest::newRow("template full")
            << "Template" << QByteArray(R"({"id":"t","name":"n","description":"d","category":"c"})");
        QTest::newRow("template minimal") << "Template" << QByteArray(R"({"id":"t","name":"n"})");
        QTest::newRow("artifact full")
            << "Artifact" << QByteArray(R"({"id":"a","meeting_id":"m","note_id":"n","client_id":"c","type":"follow_up",
                                        "title":"t","content_markdown":"Hi","status":"ready"})");
        // type and status are given even in the minimal form, which suggests Artifact needs them
        // alongside id.
        QTest::newRow("artifact minimal") << "Artifact" << QByteArray(R"({"id":"a","type":"x","status":"s"})");
        // The second citation has no meeting_id or timestamp_ms, so both must be optional on
        // Citation. insufficient_context is false, a present value that must still be written.
        QTest::newRow("chat response")
            << "ChatResponse" << QByteArray(R"({"session_id":"s","answer":"a","insufficient_context":false,
                                            "citations":[{"source_type":"t","source_id":"i","snippet":"x",
                                            "meeting_id":"m","timestamp_ms":5},{"source_type":"t","source_id":"j","snippet":""}]})");
        QTest::newRow("chat session full") << "ChatSession" << fullSession;
        QTest::newRow("feedback full") << "CoachFeedback" << fullFeedback;
        QTest::newRow("feedback minimal") << "CoachFeedback" << minimalFeedback;
        QTest::newRow("event full") << "CalendarEvent" << fullEvent;
        QTest::newRow("event only id") << "CalendarEvent" << QByteArray(R"({"id":"e"})");
        QTest::newRow("connection") << "CalendarConnection"
                                    << QByteArray(R"({"id":"c","provider":"google","sync_status":"error"})");
        QTest::newRow("clients") << "ClientsEnvelope" << wrap("clients", "[" + fullClient + "]");
        // An empty list is a valid value for the required clients key and round-trips as [].
        QTest::newRow("clients empty") << "ClientsEnvelope" << wrap("clients", "[]");
        QTest::newRow("client") << "ClientEnvelope" << wrap("client", fullClient);
        QTest::newRow("summary") << "ClientSummaryEnvelope" << wrap("summary", fullSummary);
        // The second meeting has only an id, so optional members inside list elements are covered
        // too.
        QTest::newRow("meetings") << "MeetingsEnvelope" << wrap("meetings", "[" + fullMeeting + ",{\"id\":\"2\"}]");
        QTest::newRow("meeting") << "MeetingEnvelope" << wrap("meeting", fullMeeting);
        // Built by hand because this envelope has two top-level keys and wrap only produces one.
        QTest::newRow("meeting and note")
            << "CreateMeetingEnvelope" << "{\"meeting\":" + fullMeeting + ",\"note\":" + fullNote + "}";
        QTest::newRow("note") << "NoteEnvelope" << wrap("note", fullNote);
        QTest::newRow("transcript")
            << "TranscriptEnvelope" << wrap("segments", R"([{"id":"s","start_ms":1,"end_ms":2,"text":"t"}])");
        QTest::newRow("feedback") << "FeedbackEnvelope" << wrap("feedback", fullFeedback);
        // An empty object is accepted and written back as {}, so the feedback member is optional.
        // The row "invalid feedback is not absent" shows that a present but broken value is not
        // treated the same way.
        QTest::newRow("no feedback") << "FeedbackEnvelope" << QByteArray("{}");
        QTest::newRow("commitments") << "CommitmentsEnvelope" << wrap("commitments", "[" + fullCommitment + "]");
        QTest::newRow("templates") << "TemplatesEnvelope" << wrap("templates", R"([{"id":"t","name":"n"}])");
        QTest::newRow("artifact") << "ArtifactEnvelope" << wrap("artifact", R"({"id":"a","type":"x","status":"s"})");
        QTest::newRow("artifacts") << "ArtifactsEnvelope" << wrap("artifacts", "[]");
        QTest::newRow("session") << "ChatSessionEnvelope" << wrap("session", fullSession);
        // As with feedback, a missing session decodes as empty and encodes to an empty object.
        QTest::newRow("no session") << "ChatSessionEnvelope" << QByteArray("{}");
        QTest::newRow("connections")
            << "ConnectionsEnvelope" << wrap("connections", R"([{"id":"c","provider":"google"}])");
        QTest::newRow("events") << "EventsEnvelope" << wrap("events", "[" + fullEvent + R"(,{"id":"2"}])");
    }
    // QJsonObject equality ignores key order and formatting in the fixture text, so only keys and
    // values matter.
    void roundTrip()
    {
        QFETCH(QString, record);
        QFETCH(QByteArray, body);
        // If the record is missing from the table, the failure message names it instead of calling
        // through a null pointer.
        QVERIFY2(coders().contains(record), qPrintable(record));
        QCOMPARE(coders().value(record)(body), object(body));
    }

    // Members land in the right keys (a round trip alone would not notice two swapped fields).
    void membersMapToTheirKeys_data()
    {
        QTest::addColumn<QJsonObject>("encoded");
        QTest::addColumn<QByteArray>("expected");
        // Aggregate initialisation follows member declaration order. The expected JSON therefore
        // pins which key each position must land in, which a round trip cannot do.
        QTest::newRow("line") << encodeJsonObject(TranscriptSegmentDTO{"mic", "coach", 250, 900, "hello", 0.5})
                              << QByteArray(R"({"channel":"mic","speaker_label":"coach","start_ms":250,"end_ms":900,
                                               "text":"hello","confidence":0.5})");
        QTest::newRow("upload session") << encodeJsonObject(UploadSession{"u", "m", "n"})
                                        << QByteArray(R"({"upload_session_id":"u","meeting_id":"m","note_id":"n"})");
        QTest::newRow("user") << encodeJsonObject(User{"u", "e", "f", "t"})
                              << QByteArray(R"({"id":"u","email":"e","full_name":"f","timezone":"t"})");
        QTest::newRow("speech token") << encodeJsonObject(DeepgramToken{"t", 60, "m"})
                                      << QByteArray(R"({"token":"t","expires_in":60,"model":"m"})");
        // Reuses fullClient as the expected output, so the initialiser order must match the value
        // each key carries in that fixture.
        QTest::newRow("client") << encodeJsonObject(Client{"id", "name", "email", "company", "role_title",
                                                           "coaching_type", "status", "timezone", "notes_private"})
                                << fullClient;
        QTest::newRow("memory") << encodeJsonObject(ClientMemory{"id", "client_id", "memory_type", "content",
                                                                 "source_meeting_id", 1234, 0.75, "status"})
                                << fullMemory;
        // "s" and "sm" are different, so state and summary_markdown cannot be swapped without
        // being noticed.
        QTest::newRow("summary note") << encodeJsonObject(ClientSummaryNote{"n", "s", "sm", "e", "u"})
                                      << QByteArray(R"({"id":"n","state":"s","summary_markdown":"sm",
                                                       "enhanced_notes_markdown":"e","updated_at":"u"})");
        QTest::newRow("meeting") << encodeJsonObject(Meeting{"id", "title", "client_id", "status", "capture_mode",
                                                             "starts_at", "template_id", "created_at"})
                                 << fullMeeting;
        QTest::newRow("note") << encodeJsonObject(Note{"id", "meeting_id", "raw", "enhanced", "summary", "processing"})
                              << fullNote;
        // Here the times are 1 and 2, unlike the round-trip row, so start_ms and end_ms cannot be
        // confused.
        QTest::newRow("segment") << encodeJsonObject(Segment{"s", "coach", "mic", 1, 2, "t"})
                                 << QByteArray(R"({"id":"s","speaker_label":"coach","source_audio_channel":"mic",
                                                  "start_ms":1,"end_ms":2,"text":"t"})");
        QTest::newRow("commitment") << encodeJsonObject(Commitment{"id", "description", "owner_type", "due_date",
                                                                   "status", "client_id", "meeting_id"})
                                    << fullCommitment;
        QTest::newRow("template") << encodeJsonObject(Template{"t", "n", "d", "c"})
                                  << QByteArray(R"({"id":"t","name":"n","description":"d","category":"c"})");
        QTest::newRow("artifact") << encodeJsonObject(Artifact{"a", "m", "n", "c", "type", "title", "content", "status"})
                                  << QByteArray(R"({"id":"a","meeting_id":"m","note_id":"n","client_id":"c",
                                                   "type":"type","title":"title","content_markdown":"content",
                                                   "status":"status"})");
        QTest::newRow("citation") << encodeJsonObject(Citation{"t", "i", "x", "m", 5})
                                  << QByteArray(R"({"source_type":"t","source_id":"i","snippet":"x","meeting_id":"m",
                                                   "timestamp_ms":5})");
        // The members are in the order session id, answer, citations, flag. The empty citations
        // list is still written as [] because the key is required, and true confirms the flag is
        // written as a boolean.
        QTest::newRow("chat response") << encodeJsonObject(ChatResponse{"s", "a", {}, true})
                                       << QByteArray(R"({"session_id":"s","answer":"a","citations":[],
                                                        "insufficient_context":true})");
        QTest::newRow("chat message") << encodeJsonObject(ChatHistoryMessage{"i", "user", "c", "t"})
                                      << QByteArray(R"({"id":"i","role":"user","content":"c","created_at":"t"})");
        // An empty message list is written as [] rather than omitted, matching the failure row
        // that requires messages.
        QTest::newRow("chat session") << encodeJsonObject(ChatSession{"i", "client", "c", {}})
                                      << QByteArray(R"({"id":"i","scope_type":"client","scope_id":"c","messages":[]})");
        QTest::newRow("strength") << encodeJsonObject(FeedbackStrength{"c", "o", "e", 10}) << fullStrength;
        QTest::newRow("improvement") << encodeJsonObject(FeedbackImprovement{"c", "o", "w", "s", 11}) << fullImprovement;
        // Positional values here must line up with the distinct numbers in fullMetrics. For
        // example, the sixth value, 6, must come out as duration_ms.
        QTest::newRow("metrics") << encodeJsonObject(SessionMetrics{0.25, 0.75, 1, 2, 3, 4, 5, 6}) << fullMetrics;
        QTest::newRow("event") << encodeJsonObject(CalendarEvent{"id", "title", "location", "starts_at", "ends_at",
                                                                 "meeting_url", "linked_client_id"})
                               << fullEvent;
        QTest::newRow("connection") << encodeJsonObject(CalendarConnection{"c", "google", "needs_reconnect"})
                                    << QByteArray(R"({"id":"c","provider":"google","sync_status":"needs_reconnect"})");
        // Every member initialised with {} is an empty optional and is omitted. The nested meeting
        // therefore encodes as {"id":"m"}, and the note keeps only id, meeting_id and the required
        // state.
        QTest::newRow("meeting and note")
            << encodeJsonObject(CreateMeetingEnvelope{Meeting{"m", {}, {}, {}, {}, {}, {}, {}}, Note{"n", "m", {}, {}, {}, "processing"}})
            << QByteArray(R"({"meeting":{"id":"m"},"note":{"id":"n","meeting_id":"m","state":"processing"}})");
    }
    void membersMapToTheirKeys()
    {
        QFETCH(QJsonObject, encoded);
        QFETCH(QByteArray, expected);
        QCOMPARE(encoded, object(expected));
    }

    // Each message column holds the exact error text. Paths read "top level" for the root, dotted
    // JSON key names for nested objects and [n] for array elements. A missing key and a null value
    // produce different wording.
    void failures_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("upload session without note id")
            << "UploadSession" << QByteArray(R"({"upload_session_id":"u","meeting_id":"m"})")
            << R"(missing required key "note_id" at top level)";
        // A null value gets its own message, separate from a missing key, even though neither is
        // accepted.
        QTest::newRow("upload session with null note id")
            << "UploadSession" << QByteArray(R"({"upload_session_id":"u","meeting_id":"m","note_id":null})")
            << R"(null for required key "note_id" at top level)";
        QTest::newRow("line without confidence")
            << "TranscriptSegmentDTO" << QByteArray(R"({"channel":"mic","speaker_label":"coach","start_ms":1,
                                                    "end_ms":2,"text":"t"})")
            << R"(missing required key "confidence" at top level)";
        QTest::newRow("user without email") << "User" << QByteArray(R"({"id":"u"})")
                                            << R"(missing required key "email" at top level)";
        // The path names the nested key "user", not "top level", because the failure happens
        // inside the nested object.
        QTest::newRow("auth whose user lacks id")
            << "AuthResponse" << QByteArray(R"({"token":"t","user":{"email":"e"}})")
            << R"(missing required key "id" at user)";
        // A type mismatch names the expected type, the path and the type actually found. A string
        // holding digits is not converted to a number.
        QTest::newRow("speech token lifetime as text")
            << "DeepgramToken" << QByteArray(R"({"token":"t","expires_in":"60"})")
            << "expected integer at expires_in, found string";
        QTest::newRow("client without name") << "Client" << QByteArray(R"({"id":"c"})")
                                             << R"(missing required key "name" at top level)";
        QTest::newRow("client with null name") << "Client" << QByteArray(R"({"id":"c","name":null})")
                                               << R"(null for required key "name" at top level)";
        QTest::newRow("summary without open commitments")
            << "ClientSummary" << QByteArray(R"({"client":{"id":"c","name":""},"sessions_count":0,
                                             "recent_sessions":[],"approved_memory":[],"proposed_memory":[]})")
            << R"(missing required key "open_commitments" at top level)";
        // QByteArray(minimalSummary) makes a copy because replace changes its object in place and
        // the fixture is const. The count changes from 0 to the string "3".
        QTest::newRow("summary count as text")
            << "ClientSummary" << QByteArray(minimalSummary).replace("\"sessions_count\":0", "\"sessions_count\":\"3\"")
            << "expected integer at sessions_count, found string";
        // The path goes through the envelope key, the array index and the member:
        // summary.recent_sessions[0].meeting.
        QTest::newRow("session whose meeting lacks id")
            << "ClientSummaryEnvelope"
            << wrap("summary", QByteArray(minimalSummary).replace("\"recent_sessions\":[]",
                                                                  "\"recent_sessions\":[{\"meeting\":{\"title\":\"t\"}}]"))
            << R"(missing required key "id" at summary.recent_sessions[0].meeting)";
        QTest::newRow("note without state") << "Note" << QByteArray(R"({"id":"n","meeting_id":"m"})")
                                            << R"(missing required key "state" at top level)";
        QTest::newRow("note with null state") << "Note" << QByteArray(R"({"id":"n","meeting_id":"m","state":null})")
                                              << R"(null for required key "state" at top level)";
        QTest::newRow("segment start as text")
            << "Segment" << QByteArray(R"({"id":"s","start_ms":"1500","end_ms":2,"text":"t"})")
            << "expected integer at start_ms, found string";
        QTest::newRow("template without name") << "Template" << QByteArray(R"({"id":"t"})")
                                               << R"(missing required key "name" at top level)";
        QTest::newRow("chat without citations")
            << "ChatResponse" << QByteArray(R"({"session_id":"s","answer":"a","insufficient_context":false})")
            << R"(missing required key "citations" at top level)";
        QTest::newRow("chat with null insufficient context")
            << "ChatResponse" << QByteArray(R"({"session_id":"s","answer":"a","citations":[],"insufficient_context":null})")
            << R"(null for required key "insufficient_context" at top level)";
        QTest::newRow("stored chat without messages")
            << "ChatSession" << QByteArray(R"({"id":"s","scope_type":"meeting"})")
            << R"(missing required key "messages" at top level)";
        QTest::newRow("feedback strengths as text")
            << "CoachFeedback" << QByteArray(minimalFeedback).replace("\"strengths_json\":[]", "\"strengths_json\":\"[]\"")
            << "expected array at strengths_json, found string";
        QTest::newRow("feedback without metrics")
            << "CoachFeedback" << QByteArray(R"({"strengths_json":[],"improvements_json":[]})")
            << R"(missing required key "metrics_json" at top level)";
        // The path uses the JSON key improvements_json and the element index, not the C++ member
        // name.
        QTest::newRow("improvement without suggested alternative")
            << "CoachFeedback"
            << QByteArray(minimalFeedback)
                   .replace("\"improvements_json\":[]",
                            R"("improvements_json":[{"competency":"c","observation":"o","why_it_matters":"w"}])")
            << R"(missing required key "suggested_alternative" at improvements_json[0])";
        // The first element is valid, so the reported index 1 shows that each element is checked
        // and the failing one named.
        QTest::newRow("event list with an event without id")
            << "EventsEnvelope" << wrap("events", R"([{"id":"1"},{"title":"t"}])")
            << R"(missing required key "id" at events[1])";
        // For a number, the found value is printed too, as "number 7".
        QTest::newRow("event title of wrong type")
            << "CalendarEvent" << QByteArray(R"({"id":"e","title":7})") << "expected string at title, found number 7";
        QTest::newRow("connection without provider")
            << "CalendarConnection" << QByteArray(R"({"id":"c"})") << R"(missing required key "provider" at top level)";
        QTest::newRow("empty object for clients")
            << "ClientsEnvelope" << QByteArray("{}") << R"(missing required key "clients" at top level)";
        QTest::newRow("null clients")
            << "ClientsEnvelope" << QByteArray(R"({"clients":null})") << R"(null for required key "clients" at top level)";
        // The top level must be an object; a bare array of otherwise valid clients is rejected
        // outright.
        QTest::newRow("bare array of clients")
            << "ClientsEnvelope" << QByteArray(R"([{"id":"c","name":"n"}])") << "expected object at top level, found array";
        // A present but invalid optional fails the whole body rather than being read as absent.
        QTest::newRow("invalid feedback is not absent")
            << "FeedbackEnvelope" << wrap("feedback", R"({"strengths_json":[],"improvements_json":[]})")
            << R"(missing required key "metrics_json" at feedback)";
        QTest::newRow("meeting from event without note")
            << "CreateMeetingEnvelope" << QByteArray(R"({"meeting":{"id":"m"}})")
            << R"(missing required key "note" at top level)";
        // Three valid meetings come before the bad one, and the whole list still fails. No partial
        // result comes back; the error names meetings[3].id.
        QTest::newRow("one bad meeting fails the list")
            << "MeetingsEnvelope" << wrap("meetings", R"([{"id":"1"},{"id":"2"},{"id":"3"},{"id":4}])")
            << "expected string at meetings[3].id, found number 4";
        QTest::newRow("session without scope type")
            << "ChatSessionEnvelope" << wrap("session", R"({"id":"s","messages":[]})")
            << R"(missing required key "scope_type" at session)";
    }
    void failures()
    {
        QFETCH(QString, record);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QVERIFY2(coders().contains(record), qPrintable(record));
        QCOMPARE(decodeFailure(record, body), message);
    }

    // Both a null and a missing optional decode to an empty value. Encoding then leaves that key
    // out entirely and never writes a null.
    void optionalsMissingOrNullAreAbsentAndNeverWritten()
    {
        const auto client = decodeJson<Client>(QByteArray(R"({"id":"c","name":"n","role_title":null})"));
        QVERIFY(!client.roleTitle);
        QVERIFY(!client.company);
        QCOMPARE(encodeJsonObject(client), object(R"({"id":"c","name":"n"})"));

        const auto user = decodeJson<User>(QByteArray(R"({"id":"u","email":"e","full_name":null,"timezone":null})"));
        QVERIFY(!user.fullName && !user.timezone);
        QVERIFY(!encodeJson(user).contains("full_name"));

        // An explicit null for an envelope's optional member leaves it empty, just as a missing
        // key does.
        QVERIFY(!decodeJson<FeedbackEnvelope>(QByteArray(R"({"feedback":null})")).feedback);
        QVERIFY(!decodeJson<ChatSessionEnvelope>(QByteArray(R"({"session":null})")).session);
        QVERIFY(!decodeJson<CalendarEvent>(QByteArray(R"({"id":"e","linked_client_id":null})")).linkedClientId);
        QVERIFY(!decodeJson<Note>(QByteArray(R"({"id":"n","meeting_id":"m","state":"s","raw_user_notes_markdown":null})"))
                     .rawUserNotesMarkdown);
        // Here the optional is missing rather than null, and the result is the same empty value.
        QVERIFY(!decodeJson<Segment>(QByteArray(R"({"id":"s","start_ms":1,"end_ms":2,"text":"t"})")).speakerLabel);
        const auto strength = decodeJson<FeedbackStrength>(
            QByteArray(R"({"competency":"c","observation":"o","evidence":"e","timestamp_ms":null})"));
        QVERIFY(!strength.timestampMs);
        QVERIFY(!encodeJson(strength).contains("timestamp_ms"));
    }

    // Extra keys such as next_page are ignored, and string values are stored as sent, so
    // "scheduled" equals Meeting::statusScheduled.
    void valuesArriveAsSent()
    {
        const auto meetings = decodeJson<MeetingsEnvelope>(
            QByteArray(R"({"meetings":[{"id":"a","status":"scheduled"}],"next_page":"ignored"})"));
        QCOMPARE(meetings.meetings.size(), 1);
        QCOMPARE(meetings.meetings[0].status, QString(Meeting::statusScheduled));

        // An integer 1 for confidence is accepted into the floating member as 1.0. A missing
        // source_timestamp_ms stays empty.
        const auto memory = decodeJson<ClientMemory>(QByteArray(R"({"id":"i","client_id":"c","memory_type":"t",
            "content":"x","status":"s","confidence":1})"));
        QCOMPARE(memory.confidence, 1.0);
        QVERIFY(!memory.sourceTimestampMs);

        // Replacing "0.25" with "1" changes only coach_talk_ratio. Integer text is read as the
        // double 1.0, and duration_ms stays 6.
        const auto metrics = decodeJson<SessionMetrics>(QByteArray(fullMetrics).replace("0.25", "1"));
        QCOMPARE(metrics.coachTalkRatio, 1.0);
        QCOMPARE(metrics.durationMs, 6);

        // The two recentSessions entries come from the summary fixture; the second has no note,
        // and its id() reads through to its meeting's id "m2".
        const auto summary = decodeJson<ClientSummary>(fullSummary);
        QCOMPARE(summary.sessionsCount, 3);
        QCOMPARE(summary.recentSessions.size(), 2);
        QVERIFY(!summary.recentSessions[1].note);
        QCOMPARE(summary.recentSessions[1].id(), QStringLiteral("m2"));
        QCOMPARE(summary.openCommitments[0].ownerType, QStringLiteral("owner_type"));

        const auto chat = decodeJson<ChatResponse>(QByteArray(R"({"session_id":"s","answer":"a","citations":[],
            "insufficient_context":false})"));
        QVERIFY(chat.citations.isEmpty());
        QVERIFY(!chat.insufficientContext);
    }

    // Zero times, empty text and zero confidence are all still written, so a segment always
    // encodes to exactly six keys and a zero confidence is not dropped.
    void encodedLineAlwaysHasSixMembers()
    {
        const QJsonObject line = encodeJsonObject(TranscriptSegmentDTO{"system", "client", 0, 0, "", 0});
        QCOMPARE(line.size(), 6);
        QCOMPARE(line.value(QLatin1String("confidence")).toDouble(), 0.0);
    }

    // A non-finite number fails the whole body, and the error names where it sits.
    void nonFiniteNumbersNameTheirPlace()
    {
        // A local record that declares its fields through jsonFields() as a tuple of json::field
        // entries. The field is named "transcriptSeed", yet the expected error path reads
        // transcript_seed, so the key is written in snake case derived from that name.
        struct Upload {
            QList<TranscriptSegmentDTO> transcriptSeed;
            static constexpr auto jsonFields() { return std::tuple(json::field("transcriptSeed", &Upload::transcriptSeed)); }
        };
        // Only the second element carries NaN, so the error path has to include the index [1] and
        // the member confidence.
        const Upload upload{{TranscriptSegmentDTO{"mic", "coach", 0, 1, "a", 0.9},
                             TranscriptSegmentDTO{"system", "client", 1, 2, "b", std::nan("")}}};
        try {
            encodeJson(upload);
            // Reached only if encoding returns normally; the test requires an EncodingError.
            QFAIL("encoded");
        } catch (const EncodingError &e) {
            QCOMPARE(QString::fromUtf8(e.what()),
                     QStringLiteral("cannot write the non-finite number nan as JSON at transcript_seed[1].confidence"));
        }

        // The feedback is decoded from valid text first, then one metric is set to infinity. The
        // error path then runs through the nested metrics_json object.
        CoachFeedback feedback = decodeJson<CoachFeedback>(minimalFeedback);
        feedback.metricsJson.clientTalkRatio = std::numeric_limits<double>::infinity();
        try {
            encodeJson(feedback);
            QFAIL("encoded");
        } catch (const EncodingError &e) {
            QCOMPARE(QString::fromUtf8(e.what()),
                     QStringLiteral("cannot write the non-finite number inf as JSON at metrics_json.client_talk_ratio"));
        }
    }

    // A segment id is speaker label, start and end joined by '-'. Text, channel and confidence
    // play no part. For example, coach, 250 and 900 give "coach-250-900", and a start of -5 gives
    // "coach--5-900".
    void identities()
    {
        QCOMPARE((TranscriptSegmentDTO{"mic", "coach", 250, 900, "a", 1}.id()), QStringLiteral("coach-250-900"));
        QCOMPARE((TranscriptSegmentDTO{"system", "client", 0, 0, "", 0}.id()), QStringLiteral("client-0-0"));
        QCOMPARE((TranscriptSegmentDTO{"mic", "coach", 250, 900, "other", 0}.id()),
                 (TranscriptSegmentDTO{"mic", "coach", 250, 900, "a", 1}.id()));
        QCOMPARE((TranscriptSegmentDTO{"mic", "coach", -5, 900, "", 0}.id()), QStringLiteral("coach--5-900"));

        // A strength id is competency followed by observation, with no separator: "Listening" and
        // "Paused" give "ListeningPaused".
        QCOMPARE((FeedbackStrength{"Listening", "Paused", "e", {}}.id()), QStringLiteral("ListeningPaused"));
        // Because there is no separator, an improvement with "ab" and "c" gives "abc", the same as
        // a strength with "a" and "bc".
        QCOMPARE((FeedbackImprovement{"ab", "c", "w", "s", {}}.id()), (FeedbackStrength{"a", "bc", "e", {}}.id()));
    }

    // A citation id is source type, source id and then the first eight characters of the snippet,
    // counted as user-perceived characters. For "abcdefghijk" that gives "ti" plus "abcdefgh". An
    // e followed by a combining accent counts as one character, and so does a family emoji joined
    // by zero-width joiners, which therefore keeps only "abcdefg" after it.
    void citationIdentity_data()
    {
        QTest::addColumn<QString>("snippet");
        QTest::addColumn<QString>("expected");
        // The adjacent string literals "ti" "abcdefgh" are joined by the compiler into one
        // literal.
        QTest::newRow("long snippet") << "abcdefghijk" << "ti" "abcdefgh";
        QTest::newRow("short snippet") << "abc" << "ti" "abc";
        // An empty snippet leaves the id as the source type and source id alone.
        QTest::newRow("empty snippet") << "" << "ti";
        QTest::newRow("combining mark counts with its letter")
            << QString::fromUtf8("e\u0301bcdefghij") << QString::fromUtf8("tie\u0301bcdefgh");
        QTest::newRow("composed emoji counts once")
            << QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467abcdefghi")
            << QString::fromUtf8("ti\U0001F468\u200D\U0001F469\u200D\U0001F467abcdefg");
    }
    void citationIdentity()
    {
        QFETCH(QString, snippet);
        QFETCH(QString, expected);
        QCOMPARE((Citation{"t", "i", snippet, {}, {}}.id()), expected);
    }

    // Clients with the same id are equal and hash the same under both qHash and std::hash, even
    // when every other member differs. Both set types therefore keep two of the three clients.
    void clientsAreEqualByIdAlone()
    {
        const Client a{"1", "Ann", "a@x", {}, {}, {}, {}, {}, {}};
        const Client renamed{"1", "Anna", {}, "Co", {}, {}, {}, {}, "notes"};
        const Client other{"2", "Ann", "a@x", {}, {}, {}, {}, {}, {}};
        QVERIFY(a == renamed);
        QVERIFY(!(a == other));
        QCOMPARE(qHash(a), qHash(renamed));
        QCOMPARE(std::hash<Client>{}(a), std::hash<Client>{}(renamed));
        QCOMPARE((QSet<Client>{a, renamed, other}.size()), 2);
        QCOMPARE((std::unordered_set<Client>{a, renamed, other}.size()), size_t(2));
    }

    void knownValues()
    {
        // These constants must match the backend's lowercase strings exactly, since decoded values
        // are compared against them.
        QCOMPARE(QString(Note::stateProcessing), QStringLiteral("processing"));
        QCOMPARE(QString(Note::stateReadyForReview), QStringLiteral("ready_for_review"));
        QCOMPARE(QString(Meeting::statusScheduled), QStringLiteral("scheduled"));
        QCOMPARE(QString(SpeakerLabel::coach), QStringLiteral("coach"));
        QCOMPARE(QString(SpeakerLabel::client), QStringLiteral("client"));
        QCOMPARE(QString(SpeakerLabel::micChannel), QStringLiteral("mic"));
        QCOMPARE(QString(SpeakerLabel::systemChannel), QStringLiteral("system"));
        // Channels other than mic and system are labelled "channel" followed by their number, so 2
        // gives "channel2".
        QCOMPARE(SpeakerLabel::forOtherChannel(2), QStringLiteral("channel2"));
        QCOMPARE(QString(ChatHistoryMessage::roleUser), QStringLiteral("user"));
        QCOMPARE(QString(ChatHistoryMessage::roleAssistant), QStringLiteral("assistant"));
        QCOMPARE(QString(ChatSession::scopeMeeting), QStringLiteral("meeting"));
        QCOMPARE(QString(ChatSession::scopeClient), QStringLiteral("client"));
        QCOMPARE(QString(CalendarConnection::providerGoogle), QStringLiteral("google"));
        QCOMPARE(QString(CalendarConnection::syncStatusNeedsReconnect), QStringLiteral("needs_reconnect"));
        QCOMPARE(QString(CalendarConnection::syncStatusError), QStringLiteral("error"));
        // The comparison is case-sensitive, so a provider spelled with a capital letter does not
        // match providerGoogle.
        QVERIFY(QStringLiteral("Google") != CalendarConnection::providerGoogle);
    }

    // Rows cover empty strings, plain ASCII, and non-ASCII or punctuation input whose encoded
    // bytes would need the URL-safe alphabet.
    void devToken_data()
    {
        QTest::addColumn<QString>("sub");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("name");
        // Even with every input empty, the token must not be empty, because the JSON payload still
        // has its keys.
        QTest::newRow("empty texts") << "" << "" << "";
        QTest::newRow("plain") << "google-ann@example.com" << "ann@example.com" << "Ann";
        // Bytes that give "+" and "/" in standard base64.
        QTest::newRow("url alphabet needed") << "\?\?>>" << "\u00ff\u00fe" << "~~~";
    }
    // The token must be a single URL-safe base64 segment with no padding and no '.'. Its decoded
    // payload must be a JSON object with exactly four keys: sub, email and name echoing the
    // inputs, plus email_verified set to true.
    void devToken()
    {
        QFETCH(QString, sub);
        QFETCH(QString, email);
        QFETCH(QString, name);
        const QString token = DevToken::make(sub, email, name);
        QVERIFY(!token.isEmpty());
        QVERIFY(!token.contains(u'+') && !token.contains(u'/') && !token.contains(u'=') && !token.contains(u'.'));
        // object() aborts the run if the decoded token is not valid JSON.
        const QJsonObject payload = object(base64UrlDecode(token));
        QCOMPARE(payload.size(), 4);
        QCOMPARE(payload.value(QLatin1String("sub")).toString(), sub);
        QCOMPARE(payload.value(QLatin1String("email")).toString(), email);
        QCOMPARE(payload.value(QLatin1String("name")).toString(), name);
        QCOMPARE(payload.value(QLatin1String("email_verified")), QJsonValue(true));
    }
};

// Generates main() without a GUI application object. The .moc include is needed because this
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(RecordsTest)
#include "tst_records.moc"
