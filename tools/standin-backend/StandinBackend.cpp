#include "StandinBackend.h"

#include "AskRules.h"
#include "SessionRules.h"
#include "StandinError.h"
#include "StandinSeed.h"
#include "StandinStateFile.h"

#include "model/AuthResponse.h"
#include "model/ClientSummary.h"
#include "model/JsonCoding.h"
#include "model/RequestBodies.h"
#include "model/ResponseEnvelopes.h"
#include "model/TranscriptSegmentDTO.h"
#include "model/UploadSession.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSet>
#include <QUrl>
#include <QtNumeric>

#include <algorithm>

namespace cobblewick {

namespace {

// recentSessionCount caps summary.recentSessions; briefSessionCount caps the session lines in the
// brief.
constexpr int recentSessionCount = 5;
constexpr int briefSessionCount = 3;

// Status 200 unless a handler passes 201 for something it created.
template<json::Record T>
StandinResponse reply(const T &record, int status = 200)
{
    return {status, encodeJson(record)};
}

StandinResponse emptyReply()
{
    return {200, QByteArrayLiteral("{}")};
}

// The start of a meeting for ordering: its planned start, else its creation.
QString meetingTime(const Meeting &m)
{
    // Times are compared as text. A meeting with neither time gets an empty string, which sorts
    // last in newestFirst.
    return m.startsAt.value_or(m.createdAt.value_or(QString()));
}

QList<Meeting> newestFirst(QList<Meeting> meetings)
{
    // Stable, so meetings with equal times keep the state's order.
    std::stable_sort(meetings.begin(), meetings.end(),
                     [](const Meeting &a, const Meeting &b) { return meetingTime(a) > meetingTime(b); });
    return meetings;
}

const QString &requireScope(const QString &scope)
{
    // Returns the same reference it was given, so callers can use the checked scope in place. Any
    // other value is a 400.
    if (scope != ChatSession::scopeMeeting && scope != ChatSession::scopeClient)
        throw StandinError::badRequest(QStringLiteral("The scope must be \"meeting\" or \"client\"."));
    return scope;
}

// The user a development sign-in token names, or nothing when it is not one.
std::optional<std::pair<QString, User>> devTokenUser(const QString &idToken)
{
    // The whole token must decode as base64url with no '.', so a dotted token such as a signed JWT
    // is refused. The payload needs non-empty string sub and email, a string name, and
    // email_verified exactly true.
    const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
        idToken.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || idToken.isEmpty() || idToken.contains(u'.'))
        return std::nullopt;
    const QJsonObject payload = QJsonDocument::fromJson(*decoded).object();
    const QJsonValue sub = payload.value(u"sub");
    const QJsonValue email = payload.value(u"email");
    const QJsonValue name = payload.value(u"name");
    if (!sub.isString() || sub.toString().isEmpty() || !email.isString() || email.toString().isEmpty() ||
        !name.isString() || payload.value(u"email_verified") != QJsonValue(true))
        return std::nullopt;
    // The user id is "usr-" plus the first 12 hex digits of the SHA-256 of sub, so the same sub
    // always maps to the same id.
    const QByteArray digest = QCryptographicHash::hash(sub.toString().toUtf8(), QCryptographicHash::Sha256);
    User user{QStringLiteral("usr-") + QString::fromLatin1(digest.toHex().left(12)), email.toString(),
              std::nullopt, std::nullopt};
    // An empty name leaves fullName unset instead of storing an empty string.
    if (!name.toString().isEmpty())
        user.fullName = name.toString();
    return std::pair{sub.toString(), user};
}

} // namespace

// Holds the request by reference, so a Call is only used inside the dispatch that built it.
struct StandinBackend::Call {
    const StandinRequest &request;
    QStringList ids;  // the path's identifiers, in order
    QString subject;  // who is signed in, empty on the sign-in routes

    template<json::Record T>
    T body() const
    {
        // An empty or whitespace-only body is a 400 before any decoding is tried.
        if (request.body.trimmed().isEmpty())
            throw StandinError::badRequest(QStringLiteral("This request needs a JSON body."));
        try {
            return decodeJson<T>(request.body);
        } catch (const DecodingError &e) {
            // A decoding failure also becomes a 400, carrying the decoder's own message.
            throw StandinError::badRequest(QStringLiteral("The request body does not read: ") +
                                           QString::fromUtf8(e.what()));
        }
    }
};

struct StandinBackend::Route {
    QByteArray method;
    // Path segments without slashes. Only "{}" matches a variable segment, and that segment must
    // be non-empty.
    QStringList pattern; // "{}" stands for one identifier
    Handler handler;
    bool needsSignIn = true;
};

QString StandinBackend::startMessage()
{
    return QStringLiteral(
        "Cobblewick stand-in backend: a practice of sample clients and meetings, kept on this computer (in memory, or "
        "in the "
        "data folder given). "
        "It writes notes, summaries, coach feedback and answers by simple rules from the transcript and your "
        "notes, not with the language model of a real backend. Sign-in: the development sign-in only. "
        "Live captions: on-device only (it has no speech-service tokens).");
}

StandinBackend::StandinBackend(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_startClock(m_options.scheduler->now())
{
    // Patterns are split skipping empty parts, so a leading or trailing '/' in a table entry makes
    // no difference.
    const auto route = [this](const char *method, const char *path, Handler handler, bool needsSignIn = true) {
        m_routes.push_back(
            {method, QString::fromLatin1(path).split(u'/', Qt::SkipEmptyParts), handler, needsSignIn});
    };
    using B = StandinBackend;
    route("POST", "auth/signup", &B::rejectPassword, false);
    route("POST", "auth/login", &B::rejectPassword, false);
    route("POST", "auth/oauth/google", &B::signInDev, false);
    route("POST", "auth/oauth/apple", &B::signInDev, false);
    route("GET", "me", &B::me);
    route("GET", "clients", &B::listClients);
    route("POST", "clients", &B::createClient);
    route("PATCH", "clients/{}", &B::updateClient);
    route("DELETE", "clients/{}", &B::deleteClient);
    route("GET", "clients/{}/summary", &B::clientSummary);
    route("GET", "clients/{}/commitments", &B::clientCommitments);
    route("GET", "clients/{}/meetings", &B::clientMeetings);
    route("GET", "meetings", &B::listMeetings);
    route("GET", "meetings/{}/note", &B::meetingNote);
    route("GET", "meetings/{}/transcript", &B::meetingTranscript);
    route("GET", "meetings/{}/feedback", &B::meetingFeedback);
    route("GET", "meetings/{}/artifacts", &B::meetingArtifacts);
    route("PATCH", "meetings/{}", &B::updateMeeting);
    route("DELETE", "meetings/{}", &B::deleteMeeting);
    route("POST", "meetings/{}/start-recording", &B::startRecording);
    route("PATCH", "notes/{}", &B::updateNotes);
    route("POST", "notes/{}/re-enhance", &B::reEnhance);
    route("GET", "commitments", &B::listCommitments);
    route("POST", "audio/upload-session", &B::createUploadSession);
    route("POST", "audio/upload-session/{}/chunks", &B::addChunk);
    route("POST", "audio/upload-session/{}/complete", &B::completeUpload);
    route("POST", "transcription/deepgram-token", &B::speechToken);
    route("POST", "ai/chat", &B::chat);
    route("GET", "ai/chat/latest", &B::latestChat);
    route("POST", "ai/generate-follow-up", &B::generateFollowUp);
    route("GET", "templates", &B::listTemplates);
    route("POST", "calendar/connect/google", &B::connectCalendar);
    route("GET", "calendar/connections", &B::calendarConnections);
    route("GET", "calendar/events", &B::calendarEvents);
    route("PATCH", "calendar/events/{}/link-client", &B::linkEventClient);
    route("POST", "calendar/events/{}/create-meeting", &B::createMeetingFromEvent);

    // Without a state file, the default Loaded has no state, and the backend starts seeded and in
    // memory only.
    StandinStateFile::Loaded loaded;
    if (!m_options.stateFile.isEmpty())
        loaded = StandinStateFile::load(m_options.stateFile);
    if (!loaded.problem.isEmpty())
        qWarning().noquote() << loaded.problem;
    // Saving needs both a path and a load that reports the file as writable. A read-only file is
    // still loaded.
    m_saving = !m_options.stateFile.isEmpty() && loaded.writable;
    if (loaded.state) {
        // A run's ids carry its tag: the saved run's tag and counts go on.
        m_state = std::move(*loaded.state);
        // Processing cut short by the restart runs again.
        for (auto note = m_state.notes.cbegin(); note != m_state.notes.cend(); ++note) {
            // A note whose meeting is gone is not restarted.
            const Meeting *meeting = m_state.meeting(note.key());
            if (note->state == Note::stateProcessing && meeting)
                startProcessing(note.key(), meeting->templateId);
        }
        // Returning here skips seeding and the new run tag, so the saved tag and id counts carry
        // on.
        return;
    }
    // A fresh state is seeded from the configured start time. An explicit runTag from the options
    // replaces the random base-36 one.
    StandinSeed::plant(m_state, m_options.startTime);
    // 64 random bits: two runs sharing a tag is about as unlikely as two random UUIDs clashing.
    m_state.runTag =
        m_options.runTag.isEmpty() ? QString::number(QRandomGenerator::system()->generate64(), 36) : m_options.runTag;
    // Writes the seeded state at once, so the file exists before the first request.
    saveState();
}

void StandinBackend::saveState()
{
    if (!m_saving)
        return;
    // A failed save is only logged; the request that caused it still succeeds.
    if (const std::optional<QString> failure = StandinStateFile::save(m_options.stateFile, m_state))
        qWarning().noquote()
            << QStringLiteral("The state could not be saved to %1: %2").arg(m_options.stateFile, *failure);
}

StandinBackend::~StandinBackend() = default;

StandinResponse StandinBackend::handle(const StandinRequest &request)
{
    try {
        // Saving happens only after dispatch returns, so a request that threw saves nothing.
        StandinResponse response = dispatch(request);
        // Reads change nothing; a refused request neither.
        if (request.method != "GET")
            saveState();
        return response;
    } catch (const StandinError &e) {
        return StandinResponse::error(e.status, e.message);
    } catch (const std::exception &e) {
        // Any other exception becomes a 500 carrying its what() text. Non-standard throws get a
        // fixed message.
        return StandinResponse::error(500, QStringLiteral("The stand-in backend failed: ") +
                                               QString::fromUtf8(e.what()));
    } catch (...) {
        return StandinResponse::error(500, QStringLiteral("The stand-in backend failed."));
    }
}

StandinResponse StandinBackend::dispatch(const StandinRequest &request)
{
    // The size check comes first, so an oversized body is refused with 413 before routing or
    // sign-in.
    if (request.body.size() > m_options.maxBodyBytes)
        throw StandinError(413, QStringLiteral("The request body is larger than ") +
                                    QString::number(m_options.maxBodyBytes) + QStringLiteral(" bytes."));
    if (!request.path.startsWith(u'/'))
        throw StandinError::notFound(QStringLiteral("No such endpoint."));
    // Empty segments are kept, so "/clients/" gives ["clients", ""]. That matches no route and
    // falls through to 404.
    QStringList segments = request.path.mid(1).split(u'/');
    for (QString &segment : segments)
        segment = QUrl::fromPercentEncoding(segment.toUtf8());

    bool pathKnown = false;
    for (const Route &route : m_routes) {
        if (route.pattern.size() != segments.size())
            continue;
        QStringList ids;
        bool matches = true;
        for (qsizetype i = 0; i < segments.size() && matches; ++i) {
            if (route.pattern.at(i) == u"{}")
                matches = !segments.at(i).isEmpty() && (ids.append(segments.at(i)), true);
            else
                matches = route.pattern.at(i) == segments.at(i);
        }
        if (!matches)
            continue;
        // The path shape matched. If no route also matches the method, the answer is 405 instead
        // of 404.
        pathKnown = true;
        if (route.method != request.method)
            continue;
        // The token is checked only once both path and method match. A bad token on a real
        // endpoint gives 401, and on an unknown one 404.
        const QString subject = route.needsSignIn ? signedInSubject(request) : QString();
        return (this->*route.handler)(Call{request, ids, subject});
    }
    if (pathKnown)
        throw StandinError(405, QStringLiteral("This endpoint does not take ") +
                                    QString::fromLatin1(request.method.left(16)) + u'.');
    throw StandinError::notFound(QStringLiteral("No such endpoint."));
}

QString StandinBackend::signedInSubject(const StandinRequest &request) const
{
    static const QByteArray scheme = QByteArrayLiteral("Bearer ");
    const QByteArray &header = request.authorization;
    // The "Bearer " prefix is matched exactly and case-sensitively. Anything else leaves the token
    // empty and ends in 401.
    const QString token = header.startsWith(scheme) ? QString::fromUtf8(header.mid(scheme.size())) : QString();
    const auto it = m_state.bearerTokens.constFind(token);
    if (token.isEmpty() || it == m_state.bearerTokens.constEnd())
        throw StandinError(401, QStringLiteral("Sign in first: this request carries no token this backend issued."));
    // The value stored with the token is the user's subject, which is the key into m_state.users.
    return *it;
}

QDateTime StandinBackend::wallNow() const
{
    // Elapsed time is read from the scheduler's clock, so a test scheduler controls what "now" is.
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(m_options.scheduler->now() -
                                                                               m_startClock);
    return m_options.startTime.addMSecs(elapsed.count());
}

QString StandinBackend::nowText() const
{
    // UTC in ISO form without milliseconds, for example "…T09:30:00Z".
    return wallNow().toUTC().toString(Qt::ISODate);
}

Meeting &StandinBackend::meetingOrThrow(const QString &id)
{
    // The returned reference points into m_state.meetings and is only good until that list is
    // changed.
    if (Meeting *m = m_state.meeting(id))
        return *m;
    throw StandinError::notFound(QStringLiteral("No meeting has this id."));
}

Client &StandinBackend::clientOrThrow(const QString &id)
{
    if (Client *c = m_state.client(id))
        return *c;
    throw StandinError::notFound(QStringLiteral("No client has this id."));
}

void StandinBackend::checkTemplate(const std::optional<QString> &templateId) const
{
    // Giving no template passes; only a template id that was given must exist.
    if (templateId && !m_state.findTemplate(*templateId))
        throw StandinError::notFound(QStringLiteral("No template has this id."));
}

QString StandinBackend::uploadMeetingOrThrow(const QString &sessionId)
{
    // An unknown session id falls back to itself, so a meeting id also works in place of an upload
    // session id. Either way the meeting and its note must both exist.
    const QString meetingId = m_state.uploadSessions.value(sessionId, sessionId);
    if (!m_state.meeting(meetingId) || !m_state.notes.contains(meetingId))
        throw StandinError::notFound(QStringLiteral("No upload session or meeting has this id."));
    return meetingId;
}

void StandinBackend::startProcessing(const QString &meetingId, const std::optional<QString> &templateId)
{
    // The note reads as processing at once, before the deferred work runs.
    m_state.notes[meetingId].state = Note::stateProcessing;
    // Each call bumps the meeting's run number. Only the callback holding the current number
    // applies its result, so re-enhancing twice finishes once, with the second template.
    const quint64 run = ++m_processingRuns[meetingId];
    m_options.scheduler->schedule(this, m_options.processingDelay, [this, meetingId, templateId, run] {
        // A later run, or the meeting's removal, makes this one moot.
        if (m_processingRuns.value(meetingId) == run) {
            m_state.finishProcessing(meetingId, templateId);
            saveState();
        }
    });
}

// Sign-in

StandinResponse StandinBackend::rejectPassword(const Call &)
{
    throw StandinError(401, QStringLiteral("The stand-in backend accepts only the development sign-in token."));
}

StandinResponse StandinBackend::signInDev(const Call &call)
{
    const std::optional<std::pair<QString, User>> identity = devTokenUser(call.body<IdTokenBody>().idToken);
    if (!identity)
        throw StandinError(401, QStringLiteral("The stand-in backend accepts only the development sign-in token."));
    const auto &[subject, user] = *identity;
    // Signing in again with the same subject replaces the stored user. Earlier tokens for that
    // subject stay valid.
    m_state.users.insert(subject, user);
    // Two random 64-bit values in unpadded hex, so the token's length can vary.
    QString token = QString::fromLatin1(
        QByteArray::number(QRandomGenerator::system()->generate64(), 16) +
        QByteArray::number(QRandomGenerator::system()->generate64(), 16));
    m_state.bearerTokens.insert(token, subject);
    return reply(AuthResponse{token, user});
}

StandinResponse StandinBackend::me(const Call &call)
{
    // An unknown subject gives a default-constructed User.
    return reply(UserEnvelope{m_state.users.value(call.subject)});
}

// Clients

StandinResponse StandinBackend::listClients(const Call &)
{
    QList<Client> clients = m_state.clients;
    // Ordered by locale-aware name comparison. The sort is stable, so equal names keep creation
    // order.
    std::stable_sort(clients.begin(), clients.end(),
                     [](const Client &a, const Client &b) { return a.name.localeAwareCompare(b.name) < 0; });
    return reply(ClientsEnvelope{clients});
}

StandinResponse StandinBackend::createClient(const Call &call)
{
    const CreateClientBody body = call.body<CreateClientBody>();
    // A whitespace-only name is refused, but the name is stored as sent, untrimmed.
    if (body.name.trimmed().isEmpty())
        throw StandinError::badRequest(QStringLiteral("A client needs a name."));
    Client client;
    client.id = m_state.newId(QStringLiteral("cl"));
    client.name = body.name;
    client.email = body.email;
    client.notesPrivate = body.notesPrivate;
    client.status = QStringLiteral("active");
    m_state.clients.append(client);
    return reply(ClientEnvelope{client}, 201);
}

StandinResponse StandinBackend::updateClient(const Call &call)
{
    Client &client = clientOrThrow(call.ids.at(0));
    const UpdateClientBody body = call.body<UpdateClientBody>();
    if (body.name.trimmed().isEmpty())
        throw StandinError::badRequest(QStringLiteral("A client needs a name."));
    client.name = body.name;
    client.email = body.email;
    client.notesPrivate = body.notesPrivate;
    return reply(ClientEnvelope{client});
}

StandinResponse StandinBackend::deleteClient(const Call &call)
{
    const QString id = clientOrThrow(call.ids.at(0)).id;
    // Deleting removes the client's memory, commitments and client-scoped chats.
    m_state.clients.removeIf([&](const Client &c) { return c.id == id; });
    m_state.memory.removeIf([&](const ClientMemory &k) { return k.clientId == id; });
    m_state.commitments.removeIf([&](const Commitment &k) { return k.clientId == id; });
    m_state.chats.removeIf(
        [&](const ChatSession &s) { return s.scopeType == ChatSession::scopeClient && s.scopeId == id; });
    // Meetings and events stay, without the client.
    for (Meeting &m : m_state.meetings) {
        if (m.clientId == id)
            m.clientId.reset();
    }
    for (CalendarEvent &e : m_state.events) {
        if (e.linkedClientId == id)
            e.linkedClientId.reset();
    }
    return emptyReply();
}

StandinResponse StandinBackend::clientSummary(const Call &call)
{
    const Client &client = clientOrThrow(call.ids.at(0));
    ClientSummary summary;
    summary.client = client;
    QList<Meeting> sessions;
    for (const Meeting &m : m_state.meetings) {
        // Scheduled meetings are left out, so sessionsCount counts only meetings that were
        // recorded or got further.
        if (m.clientId == client.id && m.status != Meeting::statusScheduled)
            sessions.append(m);
    }
    sessions = newestFirst(sessions);
    summary.sessionsCount = sessions.size();
    if (!sessions.isEmpty())
        summary.lastSessionAt = meetingTime(sessions.first());
    // Heads the brief with the bold name, then the role and company if set. For example:
    // "**Name**, Role at Company."
    QStringList brief{QStringLiteral("**") + client.name + QStringLiteral("**") +
                      (client.roleTitle ? QStringLiteral(", ") + *client.roleTitle : QString()) +
                      (client.company ? QStringLiteral(" at ") + *client.company : QString()) + u'.'};
    if (sessions.isEmpty())
        brief << QString() << QStringLiteral("No sessions yet.");
    else
        brief << QString() << QStringLiteral("Recent sessions:");
    for (qsizetype i = 0; i < sessions.size(); ++i) {
        const Meeting &m = sessions.at(i);
        // A meeting without a note gives a default Note here, so its fields read as empty.
        const Note note = m_state.notes.value(m.id);
        if (i < recentSessionCount)
            summary.recentSessions.append(
                {m, ClientSummaryNote{note.id, note.state, note.summaryMarkdown, note.enhancedNotesMarkdown,
                                      std::nullopt}});
        if (i < briefSessionCount)
            brief << QStringLiteral("- ") + meetingTime(m).left(10) + QStringLiteral(": ") +
                         note.summaryMarkdown.value_or(m.title.value_or(QStringLiteral("no summary yet")));
    }
    for (const ClientMemory &k : m_state.memory) {
        if (k.clientId == client.id)
            (k.status == u"approved" ? summary.approvedMemory : summary.proposedMemory).append(k);
    }
    for (const Commitment &k : m_state.commitments) {
        // Only commitments with status "open" are counted in the summary and brief.
        if (k.clientId == client.id && k.status == u"open")
            summary.openCommitments.append(k);
    }
    if (!summary.openCommitments.isEmpty())
        brief << QString() << QStringLiteral("Open next steps: ") + QString::number(summary.openCommitments.size()) +
                                  u'.';
    summary.briefMarkdown = brief.join(u'\n');
    return reply(ClientSummaryEnvelope{summary});
}

StandinResponse StandinBackend::clientCommitments(const Call &call)
{
    const QString id = clientOrThrow(call.ids.at(0)).id;
    CommitmentsEnvelope out;
    for (const Commitment &k : m_state.commitments) {
        if (k.clientId == id)
            out.commitments.append(k);
    }
    return reply(out);
}

StandinResponse StandinBackend::clientMeetings(const Call &call)
{
    const QString id = clientOrThrow(call.ids.at(0)).id;
    QList<Meeting> meetings;
    for (const Meeting &m : m_state.meetings) {
        if (m.clientId == id)
            meetings.append(m);
    }
    return reply(MeetingsEnvelope{newestFirst(meetings)});
}

// Meetings, notes and commitments

StandinResponse StandinBackend::listMeetings(const Call &)
{
    return reply(MeetingsEnvelope{newestFirst(m_state.meetings)});
}

StandinResponse StandinBackend::meetingNote(const Call &call)
{
    // Notes are keyed by meeting id, so the meeting check comes first and gives 404 for an unknown
    // meeting.
    return reply(NoteEnvelope{m_state.notes.value(meetingOrThrow(call.ids.at(0)).id)});
}

StandinResponse StandinBackend::meetingTranscript(const Call &call)
{
    return reply(TranscriptEnvelope{m_state.transcripts.value(meetingOrThrow(call.ids.at(0)).id)});
}

StandinResponse StandinBackend::meetingFeedback(const Call &call)
{
    const QString id = meetingOrThrow(call.ids.at(0)).id;
    FeedbackEnvelope out;
    // Feedback is set only when the meeting has some; otherwise the envelope's field stays empty.
    if (m_state.feedback.contains(id))
        out.feedback = m_state.feedback.value(id);
    return reply(out);
}

StandinResponse StandinBackend::meetingArtifacts(const Call &call)
{
    const QString id = meetingOrThrow(call.ids.at(0)).id;
    ArtifactsEnvelope out;
    for (const Artifact &a : m_state.artifacts) {
        if (a.meetingId == id)
            out.artifacts.append(a);
    }
    return reply(out);
}

StandinResponse StandinBackend::updateMeeting(const Call &call)
{
    Meeting &meeting = meetingOrThrow(call.ids.at(0));
    const UpdateMeetingBody body = call.body<UpdateMeetingBody>();
    // clientId has two levels: the outer optional says whether the field was sent, and the inner
    // one may be empty to unlink the client. Only a real id is checked.
    if (body.clientId && *body.clientId)
        clientOrThrow(**body.clientId);
    // Every check runs before any field changes, so a refused update leaves the meeting as it was.
    checkTemplate(body.templateId);
    if (body.clientId)
        meeting.clientId = *body.clientId;
    if (body.title)
        meeting.title = body.title;
    // The template can be changed but not cleared, because a missing templateId changes nothing.
    if (body.templateId)
        meeting.templateId = body.templateId;
    return reply(MeetingEnvelope{meeting});
}

StandinResponse StandinBackend::deleteMeeting(const Call &call)
{
    const QString id = meetingOrThrow(call.ids.at(0)).id;
    // Deleting cascades to the note, transcript, feedback, commitments, artifacts and
    // meeting-scoped chats.
    m_state.meetings.removeIf([&](const Meeting &m) { return m.id == id; });
    m_state.notes.remove(id);
    m_state.transcripts.remove(id);
    m_state.feedback.remove(id);
    m_state.commitments.removeIf([&](const Commitment &k) { return k.meetingId == id; });
    m_state.artifacts.removeIf([&](const Artifact &a) { return a.meetingId == id; });
    m_state.chats.removeIf(
        [&](const ChatSession &s) { return s.scopeType == ChatSession::scopeMeeting && s.scopeId == id; });
    m_state.uploadSessions.removeIf([&](const auto &entry) { return entry.value() == id; });
    // Dropping the event link lets createMeetingFromEvent make a new meeting for that event.
    m_state.eventMeetings.removeIf([&](const auto &entry) { return entry.value() == id; });
    // Removing the run counter cancels any pending processing for this meeting.
    m_processingRuns.remove(id);
    return emptyReply();
}

StandinResponse StandinBackend::startRecording(const Call &call)
{
    Meeting &meeting = meetingOrThrow(call.ids.at(0));
    // The meeting's current status is not checked; any meeting is switched to live recording.
    meeting.status = QStringLiteral("recording");
    meeting.captureMode = QStringLiteral("live");
    return reply(MeetingEnvelope{meeting});
}

StandinResponse StandinBackend::updateNotes(const Call &call)
{
    // Looked up by note id, not by meeting id, so an unknown note gives 404 before the body is
    // read.
    Note *note = m_state.noteById(call.ids.at(0));
    if (!note)
        throw StandinError::notFound(QStringLiteral("No note has this id."));
    note->rawUserNotesMarkdown = call.body<UpdateNotesBody>().rawUserNotesMarkdown;
    return reply(NoteEnvelope{*note});
}

StandinResponse StandinBackend::reEnhance(const Call &call)
{
    const Note *note = m_state.noteById(call.ids.at(0));
    if (!note)
        throw StandinError::notFound(QStringLiteral("No note has this id."));
    const ReEnhanceBody body = call.body<ReEnhanceBody>();
    checkTemplate(body.templateId);
    const QString meetingId = note->meetingId;
    // The body's template wins; otherwise the meeting's own template is used. meetingOrThrow runs
    // only on that path.
    startProcessing(meetingId, body.templateId ? body.templateId : meetingOrThrow(meetingId).templateId);
    // Read after startProcessing, so the returned note already shows the processing state.
    return reply(NoteEnvelope{m_state.notes.value(meetingId)});
}

StandinResponse StandinBackend::listCommitments(const Call &call)
{
    const QUrlQuery &query = call.request.query;
    // A missing query item means no filter on that field. A present but empty one matches only an
    // equal empty value.
    const std::optional<QString> status =
        query.hasQueryItem(QStringLiteral("status"))
            ? std::optional(query.queryItemValue(QStringLiteral("status"), QUrl::FullyDecoded))
            : std::nullopt;
    const std::optional<QString> meetingId =
        query.hasQueryItem(QStringLiteral("meeting_id"))
            ? std::optional(query.queryItemValue(QStringLiteral("meeting_id"), QUrl::FullyDecoded))
            : std::nullopt;
    CommitmentsEnvelope out;
    for (const Commitment &k : m_state.commitments) {
        if ((!status || k.status == *status) && (!meetingId || k.meetingId == *meetingId))
            out.commitments.append(k);
    }
    return reply(out);
}

// Recording

StandinResponse StandinBackend::createUploadSession(const Call &call)
{
    const CreateUploadSessionBody body = call.body<CreateUploadSessionBody>();
    // The client and template are checked before anything is created, so a refused request adds
    // nothing.
    if (body.clientId)
        clientOrThrow(*body.clientId);
    checkTemplate(body.templateId);
    const QString now = nowText();
    Meeting meeting;
    meeting.id = m_state.newId(QStringLiteral("mt"));
    meeting.title = body.title.value_or(QStringLiteral("New note"));
    meeting.clientId = body.clientId;
    meeting.status = QStringLiteral("recording");
    meeting.captureMode = QStringLiteral("live");
    meeting.startsAt = now;
    meeting.templateId = body.templateId;
    meeting.createdAt = now;
    // Every new meeting gets a draft note with the same meeting id, which uploadMeetingOrThrow and
    // chat rely on.
    const Note note{m_state.newId(QStringLiteral("nt")), meeting.id, std::nullopt, std::nullopt, std::nullopt,
                    QStringLiteral("draft")};
    const QString sessionId = m_state.newId(QStringLiteral("up"));
    m_state.meetings.append(meeting);
    m_state.notes.insert(meeting.id, note);
    m_state.uploadSessions.insert(sessionId, meeting.id);
    return reply(UploadSession{sessionId, meeting.id, note.id}, 201);
}

StandinResponse StandinBackend::addChunk(const Call &call)
{
    // The chunk is validated against the session and its fields, but nothing from it is stored.
    uploadMeetingOrThrow(call.ids.at(0));
    const AddChunkBody body = call.body<AddChunkBody>();
    if (body.channel.isEmpty() || body.sequenceNumber < 0)
        throw StandinError::badRequest(QStringLiteral("A chunk needs a channel and a sequence number from 0."));
    return emptyReply();
}

StandinResponse StandinBackend::completeUpload(const Call &call)
{
    const QString meetingId = uploadMeetingOrThrow(call.ids.at(0));
    const CompleteUploadBody body = call.body<CompleteUploadBody>();
    // The talk ratio sums the lines' lengths, so their total must be a count of milliseconds.
    qint64 speakingMs = 0;
    // Every line is checked before any state changes, so one bad line leaves the old transcript in
    // place. The error names the line's 0-based index.
    for (qsizetype i = 0; i < body.transcriptSeed.size(); ++i) {
        const TranscriptSegmentDTO &line = body.transcriptSeed.at(i);
        if (line.startMs < 0 || line.endMs < line.startMs)
            throw StandinError::badRequest(QStringLiteral("Transcript line ") + QString::number(i) +
                                           QStringLiteral(" ends before it starts."));
        // qAddOverflow reports a sum past the largest qint64 instead of wrapping. Each length is
        // already non-negative here, so only the running total can overflow.
        if (qAddOverflow(speakingMs, line.endMs - line.startMs, &speakingMs))
            throw StandinError::badRequest(QStringLiteral("The transcript's lines last longer than can be counted."));
    }
    QList<Segment> segments;
    for (const TranscriptSegmentDTO &line : body.transcriptSeed)
        segments.append({m_state.newId(QStringLiteral("seg")), line.speakerLabel, line.channel, line.startMs,
                         line.endMs, line.text});
    std::stable_sort(segments.begin(), segments.end(),
                     [](const Segment &a, const Segment &b) { return a.startMs < b.startMs; });
    // insert replaces any transcript the meeting already had.
    m_state.transcripts.insert(meetingId, segments);
    Meeting &meeting = meetingOrThrow(meetingId);
    meeting.status = QStringLiteral("processing");
    // The meeting reads as processing until the scheduled run calls finishProcessing.
    startProcessing(meetingId, meeting.templateId);
    return emptyReply();
}

StandinResponse StandinBackend::speechToken(const Call &)
{
    // Always 404, whatever the request carries.
    throw StandinError::notFound(QStringLiteral(
        "The stand-in backend issues no speech-service tokens; use on-device captions."));
}

// Ask chat, follow-up and templates

StandinResponse StandinBackend::chat(const Call &call)
{
    const ChatBody body = call.body<ChatBody>();
    const QString &scope = requireScope(body.scope);
    if (!body.scopeId || body.scopeId->isEmpty())
        throw StandinError::badRequest(QStringLiteral("A question needs the id of its meeting or client."));
    const QString &scopeId = *body.scopeId;

    QList<AskSource> sources;
    // Adds one source per transcript line, labelled Coach or Client plus the suffix, then one
    // source per note bullet of that meeting.
    const auto addMeeting = [&](const Meeting &m, const QString &suffix) {
        for (const Segment &s : m_state.transcripts.value(m.id))
            sources.append({QStringLiteral("transcript_segment"), s.id, s.text,
                            (SessionRules::isCoach(s) ? QStringLiteral("Coach") : QStringLiteral("Client")) + suffix,
                            m.id, s.startMs});
        const Note note = m_state.notes.value(m.id);
        for (const QString &line : SessionRules::noteBullets(note.rawUserNotesMarkdown.value_or(QString())))
            sources.append({QStringLiteral("note"), note.id, line, QStringLiteral("Coach's notes") + suffix, m.id,
                            std::nullopt});
    };
    QString where;
    if (scope == ChatSession::scopeMeeting) {
        addMeeting(meetingOrThrow(scopeId), QString());
        where = QStringLiteral("this meeting");
    } else {
        const Client &client = clientOrThrow(scopeId);
        // In client scope, the client's meetings are added newest first. The suffix ", Title
        // YYYY-MM-DD" tells their lines apart.
        for (const Meeting &m : newestFirst(m_state.meetings)) {
            if (m.clientId == client.id)
                addMeeting(m, QStringLiteral(", ") + m.title.value_or(QStringLiteral("meeting")) + u' ' +
                                  meetingTime(m).left(10));
        }
        // The client's private notes join as bullets with no meeting or timestamp.
        for (const QString &line : SessionRules::noteBullets(client.notesPrivate.value_or(QString())))
            sources.append({QStringLiteral("client_notes"), client.id, line, QStringLiteral("Private notes"),
                            std::nullopt, std::nullopt});
        where = client.name + QStringLiteral("'s sessions");
    }
    if (body.context) {
        QSet<QString> known;
        for (const AskSource &s : sources)
            known.insert(s.text.trimmed());
        const QStringList lines = SessionRules::noteBullets(*body.context);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (!known.contains(lines.at(i)))
                sources.append({QStringLiteral("context"), QStringLiteral("context-") + QString::number(i + 1),
                                lines.at(i), QStringLiteral("Live context"), std::nullopt, std::nullopt});
        }
    }

    qsizetype sessionIndex = -1;
    if (body.sessionId) {
        const auto it = std::find_if(m_state.chats.begin(), m_state.chats.end(), [&](const ChatSession &s) {
            // A given session must match the id, scope and scope id all at once; otherwise the
            // request is a 404.
            return s.id == *body.sessionId && s.scopeType == scope && s.scopeId == scopeId;
        });
        if (it == m_state.chats.end())
            throw StandinError::notFound(QStringLiteral("No chat session of this meeting or client has this id."));
        sessionIndex = it - m_state.chats.begin();
    }
    // The answer is worked out before any state changes.
    ChatResponse answer = AskRules::answer(body.question, sources, where);
    // An existing session is taken out and appended again, so the most recently used session is
    // always last. latestChat relies on this order.
    ChatSession session = sessionIndex >= 0 ? m_state.chats.takeAt(sessionIndex)
                                            : ChatSession{m_state.newId(QStringLiteral("chat")), scope, scopeId, {}};
    const QString now = nowText();
    // The question and the answer are stored in that order with the same timestamp.
    session.messages.append(
        {m_state.newId(QStringLiteral("msg")), QString(ChatHistoryMessage::roleUser), body.question, now});
    session.messages.append(
        {m_state.newId(QStringLiteral("msg")), QString(ChatHistoryMessage::roleAssistant), answer.answer, now});
    answer.sessionId = session.id;
    m_state.chats.append(session);
    return reply(answer);
}

StandinResponse StandinBackend::latestChat(const Call &call)
{
    const QUrlQuery &query = call.request.query;
    if (!query.hasQueryItem(QStringLiteral("scope")))
        throw StandinError::badRequest(QStringLiteral("Say which scope: ?scope=meeting or ?scope=client."));
    // The scope parameter is required and checked; scope_id is optional.
    const QString scope = requireScope(query.queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded));
    const std::optional<QString> scopeId =
        query.hasQueryItem(QStringLiteral("scope_id"))
            ? std::optional(query.queryItemValue(QStringLiteral("scope_id"), QUrl::FullyDecoded))
            : std::nullopt;
    // A given scope_id must name an existing meeting or client of that scope, or the request is a
    // 404.
    if (scopeId && scope == ChatSession::scopeMeeting)
        meetingOrThrow(*scopeId);
    else if (scopeId)
        clientOrThrow(*scopeId);
    ChatSessionEnvelope out;
    // Scans from the end, so the first match is the most recently used session of this scope.
    for (auto it = m_state.chats.crbegin(); it != m_state.chats.crend(); ++it) {
        if (it->scopeType == scope && it->scopeId == scopeId) {
            out.session = *it;
            break;
        }
    }
    return reply(out);
}

StandinResponse StandinBackend::generateFollowUp(const Call &call)
{
    // Each call adds a new draft artifact; earlier follow-ups are kept.
    const Meeting &meeting = meetingOrThrow(call.body<GenerateFollowUpBody>().meetingId);
    const Note note = m_state.notes.value(meeting.id);
    // A meeting without a client, or whose client is gone, gives an empty name, and the e-mail
    // then greets "Hello,".
    const Client *client = meeting.clientId ? m_state.client(*meeting.clientId) : nullptr;
    QStringList nextSteps;
    for (const Commitment &k : m_state.commitments) {
        if (k.meetingId == meeting.id)
            nextSteps.append(k.description);
    }
    // The coach name comes from the signed-in user's fullName, and falls back to "Your coach" when
    // it is empty.
    const User coach = m_state.users.value(call.subject);
    Artifact artifact;
    artifact.id = m_state.newId(QStringLiteral("art"));
    artifact.meetingId = meeting.id;
    artifact.noteId = note.id;
    artifact.clientId = meeting.clientId;
    artifact.type = QStringLiteral("follow_up_email");
    artifact.title = QStringLiteral("Follow-up: ") + meeting.title.value_or(QStringLiteral("our session"));
    artifact.contentMarkdown = SessionRules::followUpEmail(
        client ? client->name : QString(), coach.fullName.value_or(QString()),
        SessionRules::noteBullets(note.rawUserNotesMarkdown.value_or(QString())), nextSteps);
    artifact.status = QStringLiteral("draft");
    m_state.artifacts.append(artifact);
    return reply(ArtifactEnvelope{artifact});
}

StandinResponse StandinBackend::listTemplates(const Call &)
{
    return reply(TemplatesEnvelope{m_state.templates});
}

// Calendar

StandinResponse StandinBackend::connectCalendar(const Call &call)
{
    // The body is decoded only to check that it reads; its content is not used.
    call.body<ConnectGoogleCalendarBody>();
    // There is at most one google connection: connecting again only marks it synced.
    const auto google = std::find_if(m_state.connections.begin(), m_state.connections.end(),
                                     [](const CalendarConnection &c) { return c.provider == u"google"; });
    if (google == m_state.connections.end())
        m_state.connections.append({m_state.newId(QStringLiteral("cal")), QStringLiteral("google"),
                                    QStringLiteral("synced")});
    else
        google->syncStatus = QStringLiteral("synced");
    return emptyReply();
}

StandinResponse StandinBackend::calendarConnections(const Call &)
{
    return reply(ConnectionsEnvelope{m_state.connections});
}

StandinResponse StandinBackend::calendarEvents(const Call &)
{
    QList<CalendarEvent> events = m_state.events;
    // Ordered by start time as text. An event with no start sorts first, because the empty string
    // compares lowest.
    std::stable_sort(events.begin(), events.end(), [](const CalendarEvent &a, const CalendarEvent &b) {
        return a.startsAt.value_or(QString()) < b.startsAt.value_or(QString());
    });
    return reply(EventsEnvelope{events});
}

StandinResponse StandinBackend::linkEventClient(const Call &call)
{
    CalendarEvent *event = m_state.event(call.ids.at(0));
    if (!event)
        throw StandinError::notFound(QStringLiteral("No calendar event has this id."));
    const LinkEventClientBody body = call.body<LinkEventClientBody>();
    // Leaving clientId out unlinks the event; a given id must name an existing client.
    if (body.clientId)
        clientOrThrow(*body.clientId);
    event->linkedClientId = body.clientId;
    return emptyReply();
}

StandinResponse StandinBackend::createMeetingFromEvent(const Call &call)
{
    const CalendarEvent *event = m_state.event(call.ids.at(0));
    if (!event)
        throw StandinError::notFound(QStringLiteral("No calendar event has this id."));
    // One meeting per event: asking again opens the same one.
    if (const Meeting *made = m_state.meeting(m_state.eventMeetings.value(event->id)))
        return reply(CreateMeetingEnvelope{*made, m_state.notes.value(made->id)});
    Meeting meeting;
    meeting.id = m_state.newId(QStringLiteral("mt"));
    meeting.title = event->title.value_or(QStringLiteral("Meeting"));
    meeting.clientId = event->linkedClientId;
    // A meeting made from an event starts as scheduled, so clientSummary does not count it as a
    // session.
    meeting.status = QString(Meeting::statusScheduled);
    meeting.startsAt = event->startsAt;
    meeting.createdAt = nowText();
    const Note note{m_state.newId(QStringLiteral("nt")), meeting.id, std::nullopt, std::nullopt, std::nullopt,
                    QStringLiteral("draft")};
    m_state.meetings.append(meeting);
    m_state.notes.insert(meeting.id, note);
    m_state.eventMeetings.insert(event->id, meeting.id);
    return reply(CreateMeetingEnvelope{meeting, note}, 201);
}

} // namespace cobblewick
