#pragma once

// An AppModel over the real backend client and the real Google sign-in, both talking to one
// local HTTP peer, with the recording fakes. Every request the peer receives joins the fakes'
// call log as "METHOD target", so one list shows the order of everything the model did.

#include "HttpPeer.h"
#include "RecordingFakes.h"
#include "VirtualScheduler.h"
#include "api/GoogleAuth.h"
#include "app/AppModel.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>

#include <deque>
#include <functional>
#include <memory>

namespace cobblewick::testing {

inline const QString googleClientID = QStringLiteral("1234-abcd.apps.googleusercontent.com");

class AppModelHarness {
public:
    using SeamMaker = std::function<RecordingSeam(CallLog, std::shared_ptr<VirtualScheduler>)>;

    // The fakes below, sharing the log.
    static RecordingSeam fakeSeam(CallLog log, std::shared_ptr<VirtualScheduler> clock);

    // The model records through the fakes below.
    AppModelHarness();
    // The model records through makeSeam's objects; the fake pointers stay null unless
    // they are fakes.
    explicit AppModelHarness(const SeamMaker &makeSeam);
    ~AppModelHarness();

    CallLog log = std::make_shared<QStringList>();
    std::shared_ptr<VirtualScheduler> clock = std::make_shared<VirtualScheduler>();
    // Where the model keeps unsent transcripts; it outlives startAgain().
    QTemporaryDir unsentFolder;
    // Writes the kept files of the next model made; inlined unless a test wants the thread.
    std::shared_ptr<KeptWriter> writer = std::make_shared<KeptWriter>(true);
    HttpPeer peer;
    std::unique_ptr<GoogleAuth> google;
    FakeCapture *capture = nullptr;
    FakeCaptions *live = nullptr;
    FakeWarmUp *warmUp = nullptr;
    std::unique_ptr<AppModel> model;

    // The fake browser: the authorization URLs it was asked to open, and whether it comes
    // back with a code (false: it stays open until cancelled).
    QList<QUrl> opened;
    bool browserAnswers = true;

    // Replies by "METHOD /path" (no query): a queued one first, else the standing one, else
    // a 500 saying nothing was scripted.
    void on(const QByteArray &route, const HttpPeer::Reply &reply) { m_standing.insert(route, reply); }
    void once(const QByteArray &route, const HttpPeer::Reply &reply) { m_queued[route].push_back(reply); }

    // While set, the backend is down: every request, scripted or not, gets a 503 or a closed
    // connection, by turns.
    bool down = false;
    // While set, the backend hangs: it takes every request and never answers it (answerHeld()
    // answers the oldest still open).
    bool hung = false;
    // Like a backend, from the next save on the reads of a saved item (a meeting's note, the
    // meetings list, a client's summary) answer it as they did (or as the save's successful
    // reply gives it), with the fields sent: every save reads its item first.
    void servesSaved() { m_servesSaved = true; }
    // Answers the oldest request held by a hang() reply (HttpPeer::answerHeld()): a save
    // answered with a success here stores its text as above.
    bool answerHeld(const HttpPeer::Reply &reply);

    // The log entries of the peer only ("METHOD target").
    QStringList requests() const;
    // The JSON body of the nth request to route (0-based); empty when there is none.
    QJsonObject body(const QByteArray &route, int nth = 0) const;
    const HttpPeer::Request *request(const QByteArray &route, int nth = 0) const;

    // Lets work that screens started without awaiting it (loads as they show) run to its
    // end, so no call is left waiting when the model goes: the peer answers at once, so the
    // model is done once neither the peer nor the model has had anything new for a while.
    void drain();
    // The same for any model: done once neither `activity` (a count of requests, say) nor the
    // model has had anything new for a while.
    static void waitForQuiet(AppModel &model, const std::function<qsizetype()> &activity);

    // The application's next start: a new model over new fakes (made as the first were), the
    // same peer, sign-in and folder of unsent transcripts. Signed out.
    void startAgain();

    // Signs in through login with a token and user, the backend listing these meetings, and
    // forgets the log so far.
    void signIn(const QByteArray &token = "tok-1", const QList<QByteArray> &listed = {});

private:
    SeamMaker m_makeSeam;
    QHash<QByteArray, HttpPeer::Reply> m_standing;
    QHash<QByteArray, std::deque<HttpPeer::Reply>> m_queued;
    int m_downReplies = 0;
    bool m_servesSaved = false;
    std::deque<HttpPeer::Request> m_held;
    // The read of a save's item now answers what it stored.
    void saved(const HttpPeer::Request &request, const HttpPeer::Reply &reply);
};

// Canned reply bodies.
QByteArray authReply(const QByteArray &token, const QByteArray &userId = "u-1",
                     const QByteArray &email = "coach@example.com");
QByteArray meetingJson(const QByteArray &id, const QByteArray &extra = {});
QByteArray meetingsReply(const QList<QByteArray> &ids);
QByteArray clientJson(const QByteArray &id, const QByteArray &name);
QByteArray uploadSessionReply(const QByteArray &session, const QByteArray &meeting, const QByteArray &note);
QByteArray noteReply(const QByteArray &id);
// A client summary's reply around one client's JSON, with nothing else in it.
QByteArray clientSummaryReply(const QByteArray &client);
QByteArray errorReply(const QByteArray &message);
// Reads of note n-1 of meeting m-1, of the meetings with m-1 alone, and of client c-1 Ann,
// whose notes or title hold `text`.
HttpPeer::Reply noteHolding(const QByteArray &text);
HttpPeer::Reply titleHolding(const QByteArray &text);
HttpPeer::Reply clientHolding(const QByteArray &text);

} // namespace cobblewick::testing
