// The application's backend client calls every endpoint of the stand-in backend over HTTP,
// decodes every reply, and finds the state consistent from one call to the next.

#include "StandinFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <functional>

using namespace cobblewick;
using namespace std::chrono_literals;
using testing::outcomeOf;

// One endpoint call; yields a short text of what came back.
using Call = std::function<QCoro::Task<QString>(APIClient &)>;
// Exercises the backend client's methods against a seeded backend that the fixture starts fresh
// before each test function and each data row, and stops afterwards, so no test sees another's
// changes. The data-driven endpoint test pairs each Call with the exact text expected. A Call is a
// coroutine that makes one or more requests and folds the replies into a short text. The other
// tests chain calls and check that later reads reflect earlier writes. Processing after an upload
// runs on the fixture's virtual clock, so tests advance that clock by hand to cross the delay.
// Small helpers turn a task's outcome into text, unwrap its value, or abort the run on failure.
Q_DECLARE_METATYPE(Call)

namespace {

// Joins the id member of each record with commas, in the order the reply listed them. Order
// assertions can then compare a single string.
QString ids(const auto &records)
{
    QStringList out;
    for (const auto &r : records)
        out.append(r.id);
    return out.join(u',');
}

// Same job as ids, but ClientSessionSummary exposes its id through the id() method rather than a
// field, so the generic template cannot be used for it.
QString sessionIds(const QList<ClientSessionSummary> &sessions)
{
    QStringList out;
    for (const ClientSessionSummary &s : sessions)
        out.append(s.id());
    return out.join(u',');
}

// How a call ended, as a short text: its own text, or "HTTP <status>".
template<class T>
QString ended(QCoro::Task<T> task)
{
    // Only HTTP-kind API errors become "HTTP <status>". Any other failure falls through to the
    // outcome's own description, so a row expecting a status shows a readable mismatch instead of
    // matching by accident. A success prints "ok" whatever value it carried.
    const testing::Outcome o = outcomeOf(std::move(task));
    if (o.apiError && o.apiError->kind() == APIError::Kind::http)
        return u"HTTP "_qs + QString::number(o.apiError->statusCode());
    return o.succeeded() ? u"ok"_qs : o.describe();
}

// Runs the task to completion and returns its value. On failure, qFatal aborts the whole test
// process, not just one check, and it does so before the dereference. So *value is only read after
// a success.
template<class T>
T valueOf(QCoro::Task<T> task)
{
    std::optional<T> value;
    const testing::Outcome o = outcomeOf(std::move(task), &value);
    if (!o.succeeded())
        qFatal("call failed: %s", qPrintable(o.describe()));
    return *value;
}

// The void-task counterpart of valueOf: there is no value to return, only the demand that the call
// succeeded, with the same process-wide abort on failure.
void succeed(QCoro::Task<void> task)
{
    const testing::Outcome o = outcomeOf(std::move(task));
    if (!o.succeeded())
        qFatal("call failed: %s", qPrintable(o.describe()));
}

// A coach line gets the strings "mic" and "coach", a client line "system" and "client", and every
// line gets 0.9 as its last value. The times are in milliseconds, which the metric checks depend
// on.
TranscriptSegmentDTO line(bool coach, qint64 startMs, qint64 endMs, const QString &text)
{
    return {coach ? u"mic"_qs : u"system"_qs, coach ? u"coach"_qs : u"client"_qs, startMs, endMs, text, 0.9};
}

// A short session: two open questions, one closed, the coach cutting in once, and a
// next step taken on by the client.
QList<TranscriptSegmentDTO> session()
{
    // The third line starts at 18000 ms while the second runs until 20000 ms: that is the one
    // overlap. Coach speech totals 4000+3000+3500 = 10500 ms and client speech 15500+8500 = 24000
    // ms. These are the sums the talk-ratio checks use.
    return {line(true, 0, 4000, u"What would you like to focus on today?"_qs),
            line(false, 4500, 20000, u"The budget review is coming up and I keep putting off the numbers."_qs),
            line(true, 18000, 21000, u"Is that because of the deadline?"_qs),
            line(false, 21500, 30000, u"Partly. I will book two hours on Monday to go through the spreadsheet."_qs),
            line(true, 30500, 34000, u"How will you protect those two hours?"_qs)};
}

} // namespace

// Qt Test runs each private slot as a test, calling init before and cleanup after each one, and
// after each data row of endpoint. So every test starts from the seeded state, and ids that depend
// on creation order come out the same in every test.
class TestStandinEndpoints : public QObject {
    Q_OBJECT

private:
    // Gives the tests the API client (f.api), the backend (f.backend) and the virtual clock
    // (f.clock). start() must succeed before any of them is used.
    testing::StandinFixture f;
    // Shorthand used by every test; it relies on init having started the fixture.
    APIClient &api() { return *f.api; }

    // Looks the meeting up in the full meeting list on each call, so it always reflects the
    // backend's current state. A missing id aborts the run through qFatal, which never returns, so
    // no trailing return is needed.
    Meeting meetingById(const QString &id)
    {
        for (const Meeting &m : valueOf(api().listMeetings())) {
            if (m.id == id)
                return m;
        }
        qFatal("no meeting %s", qPrintable(id));
    }

private slots:
    // If start fails, QVERIFY marks the test failed in init, and Qt Test then skips that test's
    // body.
    void init() { QVERIFY(f.start()); }
    void cleanup() { f.stop(); }

    // A fresh fixture per row means a row that creates records always gets the same ids. For
    // example, a fourth client is always cl-r1-4, whichever rows ran before.
    void endpoint_data()
    {
        QTest::addColumn<Call>("call");
        QTest::addColumn<QString>("result");

        // In these rows only the DevToken sign-ins succeed: password signup, password login and
        // the opaque id-token row all expect HTTP 401.
        const QString dev = DevToken::make(u"google-dana@example.com"_qs, u"dana@example.com"_qs, u"Dana"_qs);
        const QString devApple = DevToken::make(u"apple-dana@example.com"_qs, u"dana@example.com"_qs, u""_qs);

        QTest::newRow("signup") << Call([](APIClient &c) -> QCoro::Task<QString> {
            co_return ended(c.signup(u"a@b.c"_qs, u"pw"_qs, std::nullopt));
        }) << u"HTTP 401"_qs;
        QTest::newRow("login") << Call([](APIClient &c) -> QCoro::Task<QString> {
            co_return ended(c.login(u"a@b.c"_qs, u"pw"_qs));
        }) << u"HTTP 401"_qs;
        QTest::newRow("oauthGoogle dev token") << Call([dev](APIClient &c) -> QCoro::Task<QString> {
            const AuthResponse r = co_await c.oauthGoogle(dev);
            // Comparing the client's current token with the one in the reply also checks that
            // oauthGoogle stores the token for the calls that follow.
            co_return r.user.email + u'|' + r.user.fullName.value_or(u"-"_qs) + u'|' +
                (c.token() == r.token ? u"kept"_qs : u"not kept"_qs);
        }) << u"dana@example.com|Dana|kept"_qs;
        QTest::newRow("oauthGoogle real id token") << Call([](APIClient &c) -> QCoro::Task<QString> {
            co_return ended(c.oauthGoogle(u"eyJhbGciOiJSUzI1NiJ9.eyJzdWIiOiIxIn0.c2ln"_qs));
        }) << u"HTTP 401"_qs;
        QTest::newRow("oauthApple dev token") << Call([devApple](APIClient &c) -> QCoro::Task<QString> {
            const AuthResponse r = co_await c.oauthApple(devApple);
            co_return r.user.email + u'|' + r.user.fullName.value_or(u"-"_qs);
        }) << u"dana@example.com|-"_qs;
        // No sign-in happens in this row, so the fixture's client must already hold a token for
        // the seeded coach account.
        QTest::newRow("me") << Call([](APIClient &c) -> QCoro::Task<QString> {
            const User u = co_await c.me();
            co_return u.email + u'|' + u.fullName.value_or(u"-"_qs);
        }) << u"coach@example.com|Alex Coach"_qs;

        // The expected text lists cl-2's client first, ahead of cl-1's. This shows the list comes
        // back sorted by client name, not by id; deletedClientLeavesItsMeetings relies on the same
        // order.
        QTest::newRow("listClients") << Call([](APIClient &c) -> QCoro::Task<QString> {
            QStringList names;
            for (const Client &client : co_await c.listClients())
                names.append(client.name + u'<' + client.email.value_or(u"-"_qs) + u'>');
            co_return names.join(u',');
        }) << u"Daniel Reyes<daniel.reyes@example.com>,Maya Okafor<maya.okafor@example.com>,"
              "Priya Shah<priya.shah@example.com>"_qs;
        // The seed holds cl-1 to cl-3, so the first client created is the fourth, with r1 between
        // prefix and counter as in every new id this fixture makes. The omitted notes decode as
        // absent.
        QTest::newRow("createClient") << Call([](APIClient &c) -> QCoro::Task<QString> {
            const Client n = co_await c.createClient(u"Sam Patel"_qs, u"sam@example.com"_qs, std::nullopt);
            co_return n.id + u'|' + n.name + u'|' + n.email.value_or(u"-"_qs) + u'|' + n.notesPrivate.value_or(u"-"_qs);
        }) << u"cl-r1-4|Sam Patel|sam@example.com|-"_qs;
        // The email passed as std::nullopt comes back absent while the notes are replaced. For
        // updateClient, a null clears a field rather than leaving it as it was.
        QTest::newRow("updateClient") << Call([](APIClient &c) -> QCoro::Task<QString> {
            const Client n = co_await c.updateClient(u"cl-1"_qs, u"Maya O."_qs, std::nullopt, u"New notes"_qs);
            co_return n.name + u'|' + n.email.value_or(u"-"_qs) + u'|' + n.notesPrivate.value_or(u"-"_qs);
        }) << u"Maya O.|-|New notes"_qs;
        QTest::newRow("deleteClient") << Call([](APIClient &c) -> QCoro::Task<QString> {
            co_return ended(c.deleteClient(u"cl-3"_qs));
        }) << u"ok"_qs;
        // Recent sessions come latest first, mt-7, mt-4, mt-1, matching listMeetings' order. The
        // three counts are approved memory, proposed memory and open commitments (2/1/3).
        // lastSessionAt is the start of the newest of these sessions.
        QTest::newRow("clientSummary") << Call([](APIClient &c) -> QCoro::Task<QString> {
            const ClientSummary s = co_await c.clientSummary(u"cl-1"_qs);
            QStringList sessions;
            for (const ClientSessionSummary &r : s.recentSessions)
                sessions.append(r.id() + u':' + (r.note ? r.note->state : u"-"_qs));
            co_return s.client.name + u'|' + QString::number(s.sessionsCount) + u'|' + sessions.join(u',') + u'|' +
                QString::number(s.approvedMemory.size()) + u'/' + QString::number(s.proposedMemory.size()) + u'/' +
                QString::number(s.openCommitments.size()) + u'|' + s.lastSessionAt.value_or(u"-"_qs);
        }) << u"Maya Okafor|3|mt-7:ready_for_review,mt-4:ready_for_review,mt-1:ready_for_review|2/1/3|"
              "2026-02-25T10:00:00Z"_qs;
        // Commitments come back in ascending meeting order, while clientMeetings below lists the
        // same client's meetings latest first. The two expected texts pin both orders.
        QTest::newRow("clientCommitments") << Call([](APIClient &c) -> QCoro::Task<QString> {
            QStringList out;
            for (const Commitment &k : co_await c.clientCommitments(u"cl-2"_qs))
                out.append(k.meetingId.value_or(u"-"_qs) + u':' + k.status);
            co_return out.join(u',');
        }) << u"mt-2:open,mt-5:open,mt-8:open"_qs;
        QTest::newRow("clientMeetings") << Call([](APIClient &c) -> QCoro::Task<QString> {
            co_return ids(co_await c.clientMeetings(u"cl-2"_qs));
        }) << u"mt-8,mt-5,mt-2"_qs;

        QTest::newRow("listMeetings") << Call([](APIClient &c) -> QCoro::Task<QString> {
            co_return ids(co_await c.listMeetings());
        }) << u"mt-8,mt-7,mt-6,mt-5,mt-4,mt-3,mt-2,mt-1"_qs;
        // Only the first line of the enhanced markdown is compared. That header shows which
        // template shaped the notes without pinning the whole body.
        QTest::newRow("note") << Call([](APIClient &c) -> QCoro::Task<QString> {
            const Note n = co_await c.note(u"mt-1"_qs);
            co_return n.id + u'|' + n.state + u'|' + n.enhancedNotesMarkdown.value_or(u"-"_qs).section(u'\n', 0, 0);
        }) << u"nt-1|ready_for_review|# GROW session"_qs;
        // The seeded mt-1 transcript has eight segments. The row prints their count, the first
        // segment's speaker label and the last segment's end time in ms.
        QTest::newRow("transcript") << Call([](APIClient &c) -> QCoro::Task<QString> {
            const QList<Segment> lines = co_await c.transcript(u"mt-1"_qs);
            co_return QString::number(lines.size()) + u'|' + lines.first().speakerLabel.value_or(u"-"_qs) + u'|' +
                QString::number(lines.last().endMs);
        }) << u"8|coach|115000"_qs;
        // Printed as open/closed/interruptions/duration in ms, followed by the number of
        // improvement entries.
        QTest::newRow("feedback") << Call([](APIClient &c) -> QCoro::Task<QString> {
            const std::optional<CoachFeedback> fb = co_await c.feedback(u"mt-2"_qs);
            const SessionMetrics &m = fb->metricsJson;
            co_return QString::number(m.openQuestionsCount) + u'/' + QString::number(m.closedQuestionsCount) + u'/' +
                QString::number(m.possibleInterruptionsCount) + u'/' + QString::number(m.durationMs) + u'|' +
                QString::number(fb->improvementsJson.size());
        }) << u"1/2/1/125000|2"_qs;
        // generateFollowUp runs first so that the artifact list has something to return. The new
        // artifact is a follow-up email in draft status.
        QTest::newRow("artifacts") << Call([](APIClient &c) -> QCoro::Task<QString> {
            co_await c.generateFollowUp(u"mt-1"_qs);
            QStringList out;
            for (const Artifact &a : co_await c.artifacts(u"mt-1"_qs))
                out.append(a.type + u':' + a.status);
            co_return out.join(u',');
        }) << u"follow_up_email:draft"_qs;
        // Only title and template change. The client id, passed as std::nullopt, stays cl-1,
        // unlike updateClient, where a null clears the field.
        QTest::newRow("updateMeeting") << Call([](APIClient &c) -> QCoro::Task<QString> {
            const Meeting m = co_await c.updateMeeting(u"mt-1"_qs, std::nullopt, u"Reviews"_qs, u"tpl-checkin"_qs);
            co_return m.title.value_or(u"-"_qs) + u'|' + m.templateId.value_or(u"-"_qs) + u'|' +
                m.clientId.value_or(u"-"_qs);
        }) << u"Reviews|tpl-checkin|cl-1"_qs;
        QTest::newRow("deleteMeeting") << Call([](APIClient &c) -> QCoro::Task<QString> {
            co_return ended(c.deleteMeeting(u"mt-1"_qs));
        }) << u"ok"_qs;
        // A meeting made from an event starts as scheduled, and startRecording moves it to
        // recording. The row prints both states to pin that transition.
        QTest::newRow("startRecording") << Call([](APIClient &c) -> QCoro::Task<QString> {
            const Meeting m = co_await c.createMeetingFromEvent(u"ev-1"_qs);
            const Meeting started = co_await c.startRecording(m.id);
            co_return m.status.value_or(u"-"_qs) + u'>' + started.status.value_or(u"-"_qs);
        }) << u"scheduled>recording"_qs;
        QTest::newRow("updateNotes") << Call([](APIClient &c) -> QCoro::Task<QString> {
            const Note n = co_await c.updateNotes(u"nt-1"_qs, u"- One\n- Two"_qs);
            co_return n.meetingId + u'|' + n.rawUserNotesMarkdown.value_or(u"-"_qs);
        }) << u"mt-1|- One\n- Two"_qs;
        // reEnhance answers at once with the note back in processing. The regenerated content only
        // appears after the clock passes the delay, as reEnhanceRegenerates shows.
        QTest::newRow("reEnhance") << Call([](APIClient &c) -> QCoro::Task<QString> {
            co_return (co_await c.reEnhance(u"nt-1"_qs, u"tpl-checkin"_qs, true)).state;
        }) << u"processing"_qs;
        // The filters combine: 8 open commitments across the practice, mt-1's single commitment,
        // and none that is both done and from mt-1.
        QTest::newRow("commitments") << Call([](APIClient &c) -> QCoro::Task<QString> {
            const QList<Commitment> open = co_await c.commitments(u"open"_qs, std::nullopt);
            const QList<Commitment> ofMeeting = co_await c.commitments(std::nullopt, u"mt-1"_qs);
            const QList<Commitment> done = co_await c.commitments(u"done"_qs, u"mt-1"_qs);
            co_return QString::number(open.size()) + u'|' + ofMeeting.first().description + u'|' +
                QString::number(done.size());
        }) << u"8|I will ask Tom to lead the Thursday reviews for the next two sprints.|0"_qs;

        // This run's first upload session gets counter 1. The meeting and note take 9, following
        // the eight seeded meetings mt-1 to mt-8.
        QTest::newRow("createUploadSession") << Call([](APIClient &c) -> QCoro::Task<QString> {
            const UploadSession s = co_await c.createUploadSession(u"cl-1"_qs, u"New note"_qs, std::nullopt);
            co_return s.uploadSessionId + u'|' + s.meetingId + u'|' + s.noteId;
        }) << u"up-r1-1|mt-r1-9|nt-r1-9"_qs;
        QTest::newRow("addChunk") << Call([](APIClient &c) -> QCoro::Task<QString> {
            // An upload session created with every field absent still accepts a chunk.
            const UploadSession s = co_await c.createUploadSession(std::nullopt, std::nullopt, std::nullopt);
            co_return ended(c.addChunk(s.uploadSessionId, u"mic"_qs, 0));
        }) << u"ok"_qs;
        // Completing an upload starts processing at once. This row never advances the clock, so
        // the note is still processing when it is read.
        QTest::newRow("completeUpload") << Call([](APIClient &c) -> QCoro::Task<QString> {
            const UploadSession s = co_await c.createUploadSession(std::nullopt, std::nullopt, std::nullopt);
            co_await c.completeUpload(s.uploadSessionId, session());
            co_return (co_await c.note(s.meetingId)).state;
        }) << u"processing"_qs;
        // This backend answers this endpoint with 404, and the client reports it as an HTTP error
        // with that status.
        QTest::newRow("deepgramTemporaryToken") << Call([](APIClient &c) -> QCoro::Task<QString> {
            co_return ended(c.deepgramTemporaryToken());
        }) << u"HTTP 404"_qs;

        // The top citation prints as source type, source id and timestamp in ms, with -1 for a
        // missing timestamp. Three citations and a normal answer are expected.
        QTest::newRow("chat") << Call([](APIClient &c) -> QCoro::Task<QString> {
            const ChatResponse r = co_await c.chat(u"meeting"_qs, u"mt-1"_qs, u"Who could lead the reviews?"_qs,
                                                   std::nullopt, std::nullopt);
            const Citation &top = r.citations.first();
            co_return r.sessionId + u'|' + QString::number(r.citations.size()) + u'|' + top.sourceType + u':' +
                top.sourceId + u'@' + QString::number(top.timestampMs.value_or(-1)) + u'|' +
                (r.insufficientContext ? u"insufficient"_qs : u"answered"_qs);
        }) << u"chat-r1-1|3|transcript_segment:seg-6@75000|answered"_qs;
        // Before any chat, latestChat reports absent rather than an error. After one exchange, the
        // session holds two messages: the question and the answer.
        QTest::newRow("latestChat") << Call([](APIClient &c) -> QCoro::Task<QString> {
            const std::optional<ChatSession> none = co_await c.latestChat(u"meeting"_qs, u"mt-1"_qs);
            co_await c.chat(u"meeting"_qs, u"mt-1"_qs, u"Tom?"_qs, std::nullopt, std::nullopt);
            const std::optional<ChatSession> s = co_await c.latestChat(u"meeting"_qs, u"mt-1"_qs);
            co_return (none ? u"some"_qs : u"none"_qs) + u'|' + s->id + u'|' + QString::number(s->messages.size());
        }) << u"none|chat-r1-1|2"_qs;
        // The follow-up inherits the meeting's client, cl-1, and its first line greets that client
        // by first name.
        QTest::newRow("generateFollowUp") << Call([](APIClient &c) -> QCoro::Task<QString> {
            const Artifact a = co_await c.generateFollowUp(u"mt-1"_qs);
            co_return a.clientId.value_or(u"-"_qs) + u'|' + a.contentMarkdown.value_or(u"-"_qs).section(u'\n', 0, 0);
        }) << u"cl-1|Hi Maya,"_qs;
        QTest::newRow("templates") << Call([](APIClient &c) -> QCoro::Task<QString> {
            co_return ids(co_await c.templates());
        }) << u"tpl-grow,tpl-checkin"_qs;

        QTest::newRow("connectGoogleCalendar") << Call([](APIClient &c) -> QCoro::Task<QString> {
            co_return ended(c.connectGoogleCalendar(u"at"_qs, std::nullopt, std::nullopt,
                                                    {u"https://www.googleapis.com/auth/calendar.readonly"_qs}));
        }) << u"ok"_qs;
        // The seed carries one connection, already in synced status.
        QTest::newRow("calendarConnections") << Call([](APIClient &c) -> QCoro::Task<QString> {
            QStringList out;
            for (const CalendarConnection &k : co_await c.calendarConnections())
                out.append(k.id + u':' + k.provider + u':' + k.syncStatus.value_or(u"-"_qs));
            co_return out.join(u',');
        }) << u"cal-1:google:synced"_qs;
        // ev-3 has no linked client; calendarLinksClientsAndMakesMeetings later links it to cl-3.
        QTest::newRow("calendarEvents") << Call([](APIClient &c) -> QCoro::Task<QString> {
            QStringList out;
            for (const CalendarEvent &e : co_await c.calendarEvents())
                out.append(e.id + u'@' + e.startsAt.value_or(u"-"_qs) + u'>' + e.linkedClientId.value_or(u"-"_qs));
            co_return out.join(u',');
        }) << u"ev-1@2026-03-03T09:30:00Z>cl-1,ev-2@2026-03-04T15:00:00Z>cl-2,ev-3@2026-03-06T11:00:00Z>-"_qs;
        QTest::newRow("linkEventClient") << Call([](APIClient &c) -> QCoro::Task<QString> {
            co_return ended(c.linkEventClient(u"ev-3"_qs, u"cl-3"_qs));
        }) << u"ok"_qs;
        // The new meeting takes the next id, mt-r1-9, starts as scheduled, and copies the event's
        // linked client and start time.
        QTest::newRow("createMeetingFromEvent") << Call([](APIClient &c) -> QCoro::Task<QString> {
            const Meeting m = co_await c.createMeetingFromEvent(u"ev-2"_qs);
            co_return m.id + u'|' + m.status.value_or(u"-"_qs) + u'|' + m.clientId.value_or(u"-"_qs) + u'|' +
                m.startsAt.value_or(u"-"_qs);
        }) << u"mt-r1-9|scheduled|cl-2|2026-03-04T15:00:00Z"_qs;
    }

    // Every method of the client against the seeded practice; every reply decodes.
    void endpoint()
    {
        QFETCH(Call, call);
        QFETCH(QString, result);
        std::optional<QString> got;
        // The row's coroutine runs to completion here. QVERIFY2 returns from the test on failure,
        // so *got is only read after a success.
        const testing::Outcome o = outcomeOf(call(api()), &got);
        QVERIFY2(o.succeeded(), qPrintable(o.describe()));
        QCOMPARE(*got, result);
    }

    void createdClientIsListedAndSummarised()
    {
        const Client sam = valueOf(api().createClient(u"Sam Patel"_qs, u"sam@example.com"_qs, u"Met at a talk"_qs));
        QVERIFY(ids(valueOf(api().listClients())).split(u',').contains(sam.id));
        ClientSummary summary = valueOf(api().clientSummary(sam.id));
        QCOMPARE(summary.client.notesPrivate, u"Met at a talk"_qs);
        QCOMPARE(summary.sessionsCount, 0);

        // The upload session is bound to the new client, so its meeting carries that client before
        // any transcript exists.
        const UploadSession s = valueOf(api().createUploadSession(sam.id, u"First session"_qs, std::nullopt));
        QCOMPARE(meetingById(s.meetingId).clientId, sam.id);
        succeed(api().completeUpload(s.uploadSessionId, session()));
        // 3 s is the default processing delay, pinned exactly in uploadIsProcessedAfterTheDelay.
        // Only after it passes do the session count and the commitment from session() appear.
        f.clock->advance(3s);
        summary = valueOf(api().clientSummary(sam.id));
        QCOMPARE(summary.sessionsCount, 1);
        QCOMPARE(sessionIds(summary.recentSessions), s.meetingId);
        QCOMPARE(summary.recentSessions.first().note->state, u"ready_for_review"_qs);
        // One open commitment: the client's next step from the fourth line of session().
        QCOMPARE(summary.openCommitments.size(), 1);
        QVERIFY(summary.briefMarkdown->contains(u"Sam Patel"_qs));
        QCOMPARE(ids(valueOf(api().clientMeetings(sam.id))), s.meetingId);
    }

    // A restarted stand-in never gives a new record an id an earlier run gave another one:
    // a transcript kept for the earlier run's meeting must not land in this run's.
    void idsOfNewRecordsDifferAcrossRuns()
    {
        QStringList earlier;
        for (int i = 0; i < 2; ++i) {
            // Each pass builds and starts its own fixture, separate from f, and destroys it when
            // the pass ends. So the second pass is a true restart.
            testing::StandinFixture run;
            run.runTag.clear(); // a random tag, as the program has
            QVERIFY(run.start());
            const UploadSession s = valueOf(run.api->createUploadSession(u"cl-1"_qs, u"New note"_qs, std::nullopt));
            const QString client = valueOf(run.api->createClient(u"Sam Patel"_qs, std::nullopt, std::nullopt)).id;
            // The three ids one upload session makes, plus a created client's id.
            const QStringList made{s.uploadSessionId, s.meetingId, s.noteId, client};
            for (const QString &id : made) {
                QVERIFY2(!earlier.contains(id), qPrintable(id));
                // Nor one the seed gives a record of its own.
                QVERIFY2(id.count(u'-') == 2, qPrintable(id));
            }
            earlier += made;
        }
    }

    void deletedMeetingIsGone()
    {
        QCOMPARE(valueOf(api().commitments(std::nullopt, u"mt-1"_qs)).size(), 1);
        // Creates a chat session on mt-1. The latestChat 404 below must then come from the
        // deletion, since with no chat latestChat reports absent instead.
        valueOf(api().chat(u"meeting"_qs, u"mt-1"_qs, u"Tom?"_qs, std::nullopt, std::nullopt));
        succeed(api().deleteMeeting(u"mt-1"_qs));

        QVERIFY(!ids(valueOf(api().listMeetings())).split(u',').contains(u"mt-1"_qs));
        QCOMPARE(ended(api().note(u"mt-1"_qs)), u"HTTP 404"_qs);
        QCOMPARE(ended(api().transcript(u"mt-1"_qs)), u"HTTP 404"_qs);
        QCOMPARE(ended(api().feedback(u"mt-1"_qs)), u"HTTP 404"_qs);
        QCOMPARE(ended(api().latestChat(u"meeting"_qs, u"mt-1"_qs)), u"HTTP 404"_qs);
        // nt-1 is mt-1's note; the 404 shows the note went with the meeting.
        QCOMPARE(ended(api().updateNotes(u"nt-1"_qs, u"x"_qs)), u"HTTP 404"_qs);
        // Deleting the same meeting a second time is a 404, not a silent success.
        QCOMPARE(ended(api().deleteMeeting(u"mt-1"_qs)), u"HTTP 404"_qs);
        QCOMPARE(valueOf(api().commitments(std::nullopt, u"mt-1"_qs)).size(), 0);
        const ClientSummary maya = valueOf(api().clientSummary(u"cl-1"_qs));
        // mt-1 was one of cl-1's three sessions, so the count drops to 2 and the recent list keeps
        // mt-7 then mt-4.
        QCOMPARE(maya.sessionsCount, 2);
        QCOMPARE(sessionIds(maya.recentSessions), u"mt-7,mt-4"_qs);
    }

    void patchesPersist()
    {
        valueOf(api().updateClient(u"cl-2"_qs, u"Dan Reyes"_qs, u"dan@example.com"_qs, std::nullopt));
        Client dan = valueOf(api().clientSummary(u"cl-2"_qs)).client;
        QCOMPARE(dan.name, u"Dan Reyes"_qs);
        QCOMPARE(dan.email, u"dan@example.com"_qs);
        QCOMPARE(dan.notesPrivate, std::nullopt); // null clears it
        QCOMPARE(dan.company, u"Northwind Logistics"_qs);

        valueOf(api().updateMeeting(u"mt-2"_qs, std::nullopt, u"Director role"_qs, std::nullopt));
        // The explicit std::optional<QString> wrapper sets the client, while the std::nullopt
        // title leaves the title as the previous call set it.
        valueOf(api().updateMeeting(u"mt-2"_qs, std::optional<QString>(u"cl-3"_qs), std::nullopt, std::nullopt));
        Meeting m = meetingById(u"mt-2"_qs);
        QCOMPARE(m.title, u"Director role"_qs);
        QCOMPARE(m.clientId, u"cl-3"_qs);
        QCOMPARE(m.templateId, u"tpl-grow"_qs);
        // An engaged but empty std::optional<QString> clears the client, unlike std::nullopt,
        // which leaves it alone. The two checks below require exactly this: client gone, title
        // kept.
        valueOf(api().updateMeeting(u"mt-2"_qs, std::optional<QString>(), std::nullopt, std::nullopt));
        QCOMPARE(meetingById(u"mt-2"_qs).clientId, std::nullopt);
        QCOMPARE(meetingById(u"mt-2"_qs).title, u"Director role"_qs);

        valueOf(api().updateNotes(u"nt-2"_qs, u"Rewritten notes"_qs));
        QCOMPARE(valueOf(api().note(u"mt-2"_qs)).rawUserNotesMarkdown, u"Rewritten notes"_qs);
    }

    // Upload -> processing -> ready after the delay, on virtual time.
    void uploadIsProcessedAfterTheDelay()
    {
        const UploadSession s = valueOf(api().createUploadSession(u"cl-2"_qs, u"New note"_qs, std::nullopt));
        QCOMPARE(valueOf(api().note(s.meetingId)).state, u"draft"_qs);
        // The second bullet uses '*'. The enhanced notes must list it with '-', so bullet markers
        // are normalised.
        valueOf(api().updateNotes(s.noteId, u"- Budget worries\n* Protect focus time"_qs));
        succeed(api().completeUpload(s.uploadSessionId, session()));

        Note note = valueOf(api().note(s.meetingId));
        QCOMPARE(note.state, u"processing"_qs);
        // Before the delay there are no enhanced notes and no feedback, yet all five transcript
        // segments are already readable.
        QCOMPARE(note.enhancedNotesMarkdown, std::nullopt);
        QCOMPARE(valueOf(api().feedback(s.meetingId)), std::nullopt);
        QCOMPARE(valueOf(api().transcript(s.meetingId)).size(), 5);

        // Stopping 1 ms short still reads processing, and the next millisecond makes it ready.
        // Together they pin the default delay at exactly 3000 ms.
        f.clock->advance(2999ms);
        QCOMPARE(valueOf(api().note(s.meetingId)).state, u"processing"_qs);
        f.clock->advance(1ms);
        note = valueOf(api().note(s.meetingId));
        QCOMPARE(note.state, u"ready_for_review"_qs);
        const QString enhanced = note.enhancedNotesMarkdown.value_or(QString());
        QVERIFY2(enhanced.contains(u"- Budget worries\n- Protect focus time"_qs), qPrintable(enhanced));
        // (0:04) is the client line's 4500 ms start shown as minutes and whole seconds.
        QVERIFY2(enhanced.contains(u"> \"The budget review is coming up and I keep putting off the numbers.\" (0:04)"_qs),
                 qPrintable(enhanced));
        QVERIFY2(enhanced.contains(u"## Next steps\n- I will book two hours on Monday to go through the spreadsheet."_qs),
                 qPrintable(enhanced));
        // 0:34 comes from 34000 ms, the span from the first start at 0 to the last end at 34000.
        QVERIFY(note.summaryMarkdown->startsWith(u"A session of 0:34 with Daniel Reyes."_qs));

        const CoachFeedback fb = *valueOf(api().feedback(s.meetingId));
        const SessionMetrics &m = fb.metricsJson;
        // The coach's lines give two open questions and one closed. The coach starts at 18000 ms
        // while the client speaks until 20000 ms, giving one interruption. Coach words are 8+6+7 =
        // 21 and client words 13+13 = 26.
        QCOMPARE(m.openQuestionsCount, 2);
        QCOMPARE(m.closedQuestionsCount, 1);
        QCOMPARE(m.possibleInterruptionsCount, 1);
        QCOMPARE(m.coachWords, 21);
        QCOMPARE(m.clientWords, 26);
        QCOMPARE(m.durationMs, 34000);
        QCOMPARE(m.coachTalkRatio, 10500.0 / 34500.0); // by speaking time
        // Both ratios divide by 34500 ms of summed speaking time. That is longer than the 34000 ms
        // duration because the 2000 ms overlap counts for both speakers. The two ratios therefore
        // add up to one.
        QCOMPARE(m.clientTalkRatio, 24000.0 / 34500.0);
        // Finishing processing also marks the meeting completed.
        QCOMPARE(meetingById(s.meetingId).status, u"completed"_qs);
    }

    void processingDelayIsSettable()
    {
        // Set before the upload. Advancing 9 s then 1 s pins the new 10 s delay.
        f.backend->setProcessingDelay(10s);
        const UploadSession s = valueOf(api().createUploadSession(std::nullopt, std::nullopt, std::nullopt));
        // An empty transcript still completes processing. It yields the no-transcript summary and
        // feedback without a practice goal.
        succeed(api().completeUpload(s.uploadSessionId, {}));
        f.clock->advance(9s);
        QCOMPARE(valueOf(api().note(s.meetingId)).state, u"processing"_qs);
        f.clock->advance(1s);
        const Note note = valueOf(api().note(s.meetingId));
        QCOMPARE(note.state, u"ready_for_review"_qs);
        QCOMPARE(note.summaryMarkdown, u"No transcript was recorded for this session with the client."_qs);
        QCOMPARE(valueOf(api().feedback(s.meetingId))->practiceGoal, std::nullopt);
    }

    void reEnhanceRegenerates()
    {
        // Before regeneration, mt-5's notes use a plain session header, not the GROW one.
        QVERIFY(valueOf(api().note(u"mt-5"_qs)).enhancedNotesMarkdown->startsWith(u"# Session notes\n"_qs));
        valueOf(api().updateNotes(u"nt-5"_qs, u"Applying for the role"_qs));
        QCOMPARE(valueOf(api().reEnhance(u"nt-5"_qs, u"tpl-grow"_qs, false)).state, u"processing"_qs);
        f.clock->advance(3s);
        const Note note = valueOf(api().note(u"mt-5"_qs));
        QCOMPARE(note.state, u"ready_for_review"_qs);
        // The regenerated notes follow the template passed to reEnhance and open with the coach's
        // notes just written.
        QVERIFY(note.enhancedNotesMarkdown->startsWith(u"# GROW session\n\n## Coach's notes\n- Applying for the role\n"_qs));
        // The template choice itself is the meeting's, set apart from the regeneration.
        QCOMPARE(meetingById(u"mt-5"_qs).templateId, std::nullopt);
        // Regeneration keeps the meeting's single commitment rather than adding another.
        QCOMPARE(valueOf(api().commitments(std::nullopt, u"mt-5"_qs)).size(), 1);
    }

    void meetingDeletedWhileProcessingStaysGone()
    {
        const UploadSession s = valueOf(api().createUploadSession(u"cl-1"_qs, std::nullopt, std::nullopt));
        succeed(api().completeUpload(s.uploadSessionId, session()));
        // The meeting is deleted before the 3 s delay elapses. When processing finishes, it must
        // not bring back the meeting, its note or its commitment, and cl-1 keeps its three seeded
        // sessions.
        succeed(api().deleteMeeting(s.meetingId));
        f.clock->advance(3s);
        QCOMPARE(ended(api().note(s.meetingId)), u"HTTP 404"_qs);
        QCOMPARE(valueOf(api().clientSummary(u"cl-1"_qs)).sessionsCount, 3);
        QCOMPARE(valueOf(api().commitments(std::nullopt, s.meetingId)).size(), 0);
    }

    void chatSessionsAreKeptPerScope()
    {
        const ChatResponse first =
            valueOf(api().chat(u"meeting"_qs, u"mt-1"_qs, u"What did she say about Tom leading reviews?"_qs, std::nullopt,
                               u"Coach notes: Tom to lead reviews"_qs));
        QVERIFY(!first.insufficientContext);
        // Every citation of the first answer must contain the word the test searches for, which
        // both the question and the extra notes mention.
        for (const Citation &c : first.citations)
            QVERIFY2(c.snippet.contains(u"Tom"_qs), qPrintable(c.snippet));
        QCOMPARE(first.citations.first().meetingId, u"mt-1"_qs);
        QVERIFY(first.answer.contains(first.citations.first().snippet));

        const ChatResponse again =
            valueOf(api().chat(u"meeting"_qs, u"mt-1"_qs, u"Anything about giraffes?"_qs, first.sessionId, std::nullopt));
        QCOMPARE(again.sessionId, first.sessionId);
        QVERIFY(again.insufficientContext);
        QVERIFY(again.citations.isEmpty());

        const ChatResponse client =
            valueOf(api().chat(u"client"_qs, u"cl-1"_qs, u"roadmap mornings"_qs, std::nullopt, std::nullopt));
        QVERIFY(client.sessionId != first.sessionId);
        QCOMPARE(client.citations.first().meetingId, u"mt-7"_qs);

        const ChatSession meetingChat = *valueOf(api().latestChat(u"meeting"_qs, u"mt-1"_qs));
        QCOMPARE(meetingChat.id, first.sessionId);
        QStringList roles;
        for (const ChatHistoryMessage &m : meetingChat.messages)
            roles.append(m.role + u':' + m.content.left(8));
        // The meeting session holds four messages, alternating user and assistant in the order
        // sent. The first eight characters identify each one.
        QCOMPARE(roles.join(u','), u"user:What did,assistant:These li,user:Anything,assistant:I found "_qs);
        QCOMPARE(valueOf(api().latestChat(u"client"_qs, u"cl-1"_qs))->id, client.sessionId);
        // mt-4 has had no chat, so latestChat reports absent rather than an error.
        QCOMPARE(valueOf(api().latestChat(u"meeting"_qs, u"mt-4"_qs)), std::nullopt);
        // A session goes on only in its own scope.
        QCOMPARE(ended(api().chat(u"meeting"_qs, u"mt-4"_qs, u"Tom?"_qs, first.sessionId, std::nullopt)),
                 u"HTTP 404"_qs);
    }

    void followUpIsAddressedToTheClient()
    {
        const Artifact a = valueOf(api().generateFollowUp(u"mt-1"_qs));
        QCOMPARE(a.title, u"Follow-up: Delegation and design reviews"_qs);
        QCOMPARE(a.noteId, u"nt-1"_qs);
        // The whole body is compared: greeting by the client's first name, the covered points, the
        // meeting's commitment under what the client said they would do, and a signature with the
        // coach's name from the me row.
        QCOMPARE(*a.contentMarkdown,
                 u"Hi Maya,\n\nThank you for our session today.\n\nWhat we covered:\n- Bottleneck on design reviews\n"
                 "- Tom could lead Thursday reviews\n- Success = no late pull-ins, releases on time\n\n"
                 "What you said you would do next:\n- I will ask Tom to lead the Thursday reviews for the next two "
                 "sprints.\n\nLooking forward to our next conversation.\n\nBest wishes,\nAlex Coach\n"_qs);
    }

    void calendarLinksClientsAndMakesMeetings()
    {
        succeed(api().linkEventClient(u"ev-3"_qs, u"cl-3"_qs));
        QCOMPARE(valueOf(api().calendarEvents()).last().linkedClientId, u"cl-3"_qs);
        const Meeting m = valueOf(api().createMeetingFromEvent(u"ev-3"_qs));
        QCOMPARE(m.clientId, u"cl-3"_qs);
        QCOMPARE(m.title, u"Intro call: Sam Patel"_qs);
        // Making a meeting from the same event again returns that meeting instead of creating a
        // second one.
        QCOMPARE(valueOf(api().createMeetingFromEvent(u"ev-3"_qs)).id, m.id);
        QCOMPARE(valueOf(api().listMeetings()).first().id, m.id); // the latest start
        QCOMPARE(valueOf(api().clientSummary(u"cl-3"_qs)).sessionsCount, 2); // scheduled ones are not sessions

        // Recording a scheduled meeting: its own id is the upload session.
        QCOMPARE(valueOf(api().startRecording(m.id)).status, u"recording"_qs);
        // The default 3 s delay passes, and only then does the processed recording count as a
        // session, taking cl-3 from 2 to 3.
        succeed(api().completeUpload(m.id, session()));
        f.clock->advance(3s);
        QCOMPARE(valueOf(api().note(m.id)).state, u"ready_for_review"_qs);
        QCOMPARE(valueOf(api().clientSummary(u"cl-3"_qs)).sessionsCount, 3);

        // Passing std::nullopt removes the event's client link again.
        succeed(api().linkEventClient(u"ev-3"_qs, std::nullopt));
        QCOMPARE(valueOf(api().calendarEvents()).last().linkedClientId, std::nullopt);
    }

    void deletedClientLeavesItsMeetings()
    {
        succeed(api().deleteClient(u"cl-1"_qs));
        // Only cl-2 and cl-3 remain, still in name order.
        QCOMPARE(ids(valueOf(api().listClients())), u"cl-2,cl-3"_qs);
        QCOMPARE(ended(api().clientSummary(u"cl-1"_qs)), u"HTTP 404"_qs);
        // The client's meetings survive but lose their client link, and so does the calendar event
        // that was linked to it.
        QCOMPARE(meetingById(u"mt-1"_qs).clientId, std::nullopt);
        QCOMPARE(valueOf(api().calendarEvents()).first().linkedClientId, std::nullopt);
        // Open commitments drop from 8 to 5, three fewer, matching the three open ones cl-1's
        // summary reported.
        QCOMPARE(valueOf(api().commitments(u"open"_qs, std::nullopt)).size(), 5);
        // A new upload can no longer be bound to the deleted client.
        QCOMPARE(ended(api().createUploadSession(u"cl-1"_qs, std::nullopt, std::nullopt)), u"HTTP 404"_qs);
    }
};

// Runs the tests without a GUI application object. The moc include below supplies the meta-object
// code for the Q_OBJECT class defined in this source file.
QTEST_GUILESS_MAIN(TestStandinEndpoints)
#include "tst_standin_endpoints.moc"
