#pragma once

// A meeting screen over the application model of AppModelHarness: dates pinned to en_US in
// UTC, a mail composer that records its drafts, and the virtual time of every request.

#include "AppModelHarness.h"
#include "components/DateText.h"
#include "meeting/MailComposer.h"
#include "meeting/NoteScreenModel.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <chrono>

namespace cobblewick::testing {

using namespace std::chrono_literals;

class RecordedComposer final : public MailComposer {
public:
    QList<Draft> drafts;
    Result result = Result::opened;

    QCoro::Task<Result> compose(Draft draft) override
    {
        drafts << draft;
        co_return result;
    }
};

// Reply bodies of the meeting screen's reads.
inline QByteArray chatReply()
{
    return R"({"session":{"id":"chat-1","scope_type":"meeting","scope_id":"m-1","messages":[)"
           R"({"id":"h-1","role":"user","content":"Q"},{"id":"h-2","role":"assistant","content":"A"}]}})";
}

inline QByteArray noteJson(const QByteArray &state, const QByteArray &extra = {})
{
    return R"({"note":{"id":"n-1","meeting_id":"m-1","state":)" + ('"' + state + '"')
         + (extra.isEmpty() ? QByteArray() : ',' + extra) + "}}";
}

template<class J>
QByteArray compact(const J &value)
{
    return QJsonDocument(value).toJson(QJsonDocument::Compact);
}

inline QByteArray segmentsJson(const QByteArray &items = {})
{
    return R"({"segments":[)" + items + "]}";
}

inline QByteArray feedbackJson()
{
    return R"({"feedback":{"strengths_json":[],"improvements_json":[],"metrics_json":{"coach_talk_ratio":0.5,)"
           R"("client_talk_ratio":0.5,"open_questions_count":1,"closed_questions_count":2,)"
           R"("possible_interruptions_count":0,"coach_words":10,"client_words":10,"duration_ms":60000}}})";
}

inline QByteArray meetingReply(const QByteArray &id, const QByteArray &extra = {})
{
    return R"({"meeting":)" + meetingJson(id, extra) + '}';
}

class NoteScreenHarness : public AppModelHarness {
public:
    NoteScreenHarness() { setUp(); }
    explicit NoteScreenHarness(const SeamMaker &makeSeam) : AppModelHarness(makeSeam) { setUp(); }
    ~NoteScreenHarness()
    {
        // Saves and reads a test left on their way finish first: each request holds a
        // deadline on the model's clock while it runs. So does a retry of notes the
        // backend refused, which the test has no use for any more.
        model->editOutbox().close();
        if (!QTest::qWaitFor([&] { return clock->pendingCount() == 0; }, 2000))
            qWarning("a request of the test is still on its way");
        DateText::resetContext();
    }

    std::shared_ptr<RecordedComposer> composer = std::make_shared<RecordedComposer>();
    // The screen's own clock (debounces, poll, reveal), apart from the model's, so that
    // its pending calls are the screen's alone.
    std::shared_ptr<VirtualScheduler> screenClock = std::make_shared<VirtualScheduler>();
    // Screen time at which each request reached the peer, in order.
    QList<Scheduler::Duration> arrivals;

    // Signs in, then loads this meetings list and clients into the model; forgets the log.
    void prepare(const QByteArray &meetings, const QByteArray &clients = "[]")
    {
        signIn();
        once("GET /meetings", HttpPeer::Reply::json(200, R"({"meetings":)" + meetings + '}'));
        once("GET /clients", HttpPeer::Reply::json(200, R"({"clients":)" + clients + '}'));
        QCoro::waitFor(model->loadMeetings());
        QCoro::waitFor(model->loadClients());
        forget();
    }

    std::shared_ptr<NoteScreenModel> open(const QString &meetingId = QStringLiteral("m-1"))
    {
        return NoteScreenModel::create(*model, meetingId, composer, screenClock);
    }

    // Runs a screen's first load to its end over replies that need no clock.
    void load(NoteScreenModel &screen) { QCoro::waitFor(screen.initialLoad()); }

    void forget()
    {
        peer.takeRequests();
        log->clear();
        arrivals.clear();
    }

    // Standing replies for every read of a screen: the note in this state with stored raw
    // notes, feedback, one transcript segment and a stored chat of two messages.
    void scriptReads(const QByteArray &noteState)
    {
        on("GET /meetings/m-1/note", HttpPeer::Reply::json(200, noteJson(noteState, R"("raw_user_notes_markdown":"stored notes")")));
        on("GET /meetings/m-1/feedback", HttpPeer::Reply::json(200, feedbackJson()));
        on("GET /meetings/m-1/transcript",
           HttpPeer::Reply::json(200, segmentsJson(R"({"id":"s-1","speaker_label":"coach","start_ms":0,)"
                                                   R"("end_ms":900,"text":"Hi"})")));
        on("GET /ai/chat/latest", HttpPeer::Reply::json(200, chatReply()));
    }

    // Opens m-1 over scriptReads(noteState) and runs its first load; forgets the log.
    std::shared_ptr<NoteScreenModel> openLoaded(const QByteArray &noteState = "ready_for_review")
    {
        scriptReads(noteState);
        auto screen = open();
        load(*screen);
        forget();
        return screen;
    }

    // Waits (real I/O) until the peer has seen n requests.
    bool waitForRequests(qsizetype n)
    {
        return QTest::qWaitFor([&] { return peer.requests().size() >= n; }, 5000);
    }

    // Waits until exactly `pending` calls of the screen wait.
    bool waitForPending(int pending)
    {
        return QTest::qWaitFor([&] { return screenClock->pendingCount() == pending; }, 5000);
    }

private:
    void setUp()
    {
        DateText::setContext(DateContext{QTimeZone::utc(), QLocale(QStringLiteral("en_US")),
                                         [] { return QDateTime(QDate(2025, 6, 10), QTime(12, 0), QTimeZone::utc()); }});
        QObject::connect(&peer, &HttpPeer::requestReceived, &peer,
                         [this](const HttpPeer::Request &) { arrivals << screenClock->now(); });
    }
};

} // namespace cobblewick::testing
