// Clients, meetings, reads, the assistant and the calendar.

#include "AppModelHarness.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace cobblewick;
using namespace cobblewick::testing;

namespace {

// Collects meeting ids in list order and keeps duplicates, so that deleteMeeting can check how a
// list with m-1 twice comes out after a removal.
QStringList ids(const QList<Meeting> &meetings)
{
    QStringList out;
    for (const Meeting &meeting : meetings)
        out << meeting.id;
    return out;
}

// Wraps comma-joined connection objects in a connections reply. An empty argument gives
// {"connections":[]}, which calendarRefreshFailures uses for a user with no calendar connection.
QByteArray connections(const QByteArray &items)
{
    return R"({"connections":[)" + items + "]}";
}

// Builds an events reply holding one event. The id is spliced in raw between quotes, so it must
// not contain a quote itself.
QByteArray eventsReply(const QByteArray &id)
{
    return R"({"events":[{"id":")" + id + R"("}]})";
}

// Every field of a client set, as a profile form sets them.
EditOutbox::Fields profile(const char *name, const char *email = "", const char *notes = "")
{
    // The email and notes keys are present even when their value is empty. updateClient shows that
    // an empty email goes out as JSON null rather than being left out.
    return {{EditOutbox::nameField, QString::fromUtf8(name)},
            {EditOutbox::emailField, QString::fromUtf8(email)},
            {EditOutbox::notesPrivateField, QString::fromUtf8(notes)}};
}

} // namespace

// Each slot builds its own AppModelHarness, so no state carries over between slots. once() queues
// a reply that is used a single time, in the order the replies were registered. on() sets a
// standing reply, and calling it again replaces that reply. In the tests, a queued once() reply is
// consumed before the standing reply for the same request.
class TestAppModelLists : public QObject {
    Q_OBJECT

private slots:
    // Three queued replies are served in order: two clients, then a 500, then an empty list. A
    // successful read replaces the list, a failed read keeps the previous list and sets
    // errorMessage, and an empty successful read clears the list.
    void loadsReplaceOrKeepTheirList()
    {
        AppModelHarness h;
        h.once("GET /clients", HttpPeer::Reply::json(200, "{\"clients\":[" + clientJson("c-2", "Bo") + ','
                                                              + clientJson("c-1", "Ann") + "]}"));
        h.once("GET /clients", HttpPeer::Reply::json(500, errorReply("down")));
        h.once("GET /clients", HttpPeer::Reply::json(200, R"({"clients":[]})"));
        QCoro::waitFor(h.model->loadClients());
        // c-1 would sort first by id or by name, yet c-2 leads, so the list is not re-sorted.
        QCOMPARE(h.model->clients().first().id, QStringLiteral("c-2")); // backend order
        QCoro::waitFor(h.model->loadClients());
        // The 500 left the two clients from the first load in place.
        QCOMPARE(h.model->clients().size(), 2);
        QCOMPARE(h.model->errorMessage(), QStringLiteral("Server error 500: down"));
        QCoro::waitFor(h.model->loadClients());
        // An empty successful reply is taken as the real answer and empties the list.
        QVERIFY(h.model->clients().isEmpty());
    }

    // The requests column is the exact request sequence. Only a 201 is followed by a reload of the
    // client list.
    void createClient_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("requests");
        QTest::newRow("created") << 201 << QStringList{"POST /clients", "GET /clients"};
        QTest::newRow("refused") << 422 << QStringList{"POST /clients"};
    }

    void createClient()
    {
        QFETCH(int, status);
        QFETCH(QStringList, requests);
        AppModelHarness h;
        // The GET reply is queued in both rows, but the model asks for it only after a 201.
        h.once("POST /clients", HttpPeer::Reply::json(status, status == 201 ? "{\"client\":" + clientJson("c-1", " Ann ") + '}'
                                                                            : errorReply("bad")));
        h.once("GET /clients", HttpPeer::Reply::json(200, "{\"clients\":[" + clientJson("c-1", " Ann ") + "]}"));
        // busyChanged must fire exactly twice, on and then off, around the whole command including
        // its reload.
        QSignalSpy busy(h.model.get(), &AppModel::busyChanged);
        const AppModel::CommandEnd end = QCoro::waitFor(
            h.model->createClient(QStringLiteral(" Ann "), QStringLiteral("   "), QStringLiteral(" likes tea\n")));
        const bool created = end.done;
        QCOMPARE(created, status == 201);
        // A failure is the sheet's to tell, not the window's.
        QCOMPARE(end.failure, created ? std::nullopt : std::optional(QStringLiteral("Server error 422: bad")));
        QCOMPARE(h.model->errorMessage(), std::nullopt);
        QCOMPARE(h.requests(), requests);
        // The name keeps its spaces, the blank email key is absent, and the notes are trimmed to
        // "likes tea". Compare this with updateClient, which trims the name and sends an empty
        // email as null.
        QCOMPARE(h.body("POST /clients"), (QJsonObject{{"name", " Ann "}, {"notes_private", "likes tea"}}));
        // The list is filled only by the reload. After a 422 no load has run, so the list stays
        // empty.
        QCOMPARE(h.model->clients().size(), created ? 1 : 0);
        QCOMPARE(busy.count(), 2);
    }

    // answer is either "502" or "lost", where "lost" means the connection closes with no reply.
    // stored says whether the backend made the client on the first POST. readBackFails puts one
    // 503 before the list. annListedBefore adds an existing Ann with id c-0. signedInAgain logs
    // out and signs back in between the two Add attempts.
    void anUnclearCreateIsReadBackBeforeAnother_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("readBackFails");
        QTest::addColumn<bool>("annListedBefore");
        QTest::addColumn<bool>("signedInAgain");
        QTest::newRow("stored, 502, listed on the read back") << QByteArray("502") << true << false << false << false;
        QTest::newRow("stored, reply lost, listed on the read back")
            << QByteArray("lost") << true << false << false << false;
        QTest::newRow("stored, 502, the read back fails") << QByteArray("502") << true << true << false << false;
        QTest::newRow("stored, reply lost, the read back fails")
            << QByteArray("lost") << true << true << false << false;
        QTest::newRow("stored beside an Ann listed before") << QByteArray("502") << true << true << true << false;
        // Here the first POST made nothing, so the second Add has to post.
        QTest::newRow("not stored, 502") << QByteArray("502") << false << false << false << false;
        // The sign-in's own read of the list does not show it.
        QTest::newRow("stored, 502, the read back fails, signed in again")
            << QByteArray("502") << true << true << false << true;
        // The client was not made and the read back fails too, so only a second POST, made after
        // signing in again, creates it.
        QTest::newRow("not stored, reply lost, signed in again")
            << QByteArray("lost") << false << true << false << true;
    }

    // A create answered unclearly may have made the client: the list is read back and shows
    // it if it did, and Add again reads the list before it makes another, after signing in
    // again too. The backend ends with one new client however the answers went.
    void anUnclearCreateIsReadBackBeforeAnother()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, stored);
        QFETCH(bool, readBackFails);
        QFETCH(bool, annListedBefore);
        QFETCH(bool, signedInAgain);
        AppModelHarness h;
        // The user is signed in before the lists are served, so the signed-in state is in place
        // for the whole command.
        h.signIn();
        QByteArrayList listed;
        if (annListedBefore)
            listed << clientJson("c-0", "Ann");
        // Re-registers the standing GET /clients reply from the current contents of listed. The
        // fake backend's list therefore follows each stored POST, but only if this runs again
        // after every change.
        const auto serveList = [&] {
            h.on("GET /clients", HttpPeer::Reply::json(200, "{\"clients\":[" + listed.join(',') + "]}"));
        };
        serveList();
        // Loads the starting list, with or without c-0, before any create is attempted.
        QCoro::waitFor(h.model->loadClients());
        // The backend makes each client it stores, whatever it answers.
        int posts = 0;
        // Counts every POST to /clients. When stored is false, the first POST adds nothing. Every
        // other POST appends an Ann with id c-(size+1). For example, with c-0 already listed, the
        // stored POST adds c-2, and then the list is served again.
        connect(&h.peer, &HttpPeer::requestReceived, this, [&](const HttpPeer::Request &request) {
            if (request.method != "POST" || request.path() != "/clients" || (posts++ == 0 && !stored))
                return;
            listed << clientJson("c-" + QByteArray::number(listed.size() + 1), "Ann");
            serveList();
        });
        // Only the first POST gets the unclear answer. Every later POST gets a 201 carrying c-9,
        // so any second create succeeds.
        h.once("POST /clients",
               answer == "502" ? HttpPeer::Reply::json(502, errorReply("Bad gateway")) : HttpPeer::Reply::close());
        h.on("POST /clients", HttpPeer::Reply::json(201, "{\"client\":" + clientJson("c-9", "Ann") + '}'));
        // The queued 503 answers the read back before the standing list reply does.
        if (readBackFails)
            h.once("GET /clients", HttpPeer::Reply::json(503, errorReply("down")));

        const AppModel::CommandEnd first =
            QCoro::waitFor(h.model->createClient(QStringLiteral("Ann"), QString(), QString()));
        // The first Add reports done only when the client was made and the read back showed it. In
        // every other row it reports maybeDone and carries a failure.
        const bool listedOnReadBack = stored && !readBackFails;
        QCOMPARE(first.done, listedOnReadBack);
        QCOMPARE(first.maybeDone, !listedOnReadBack);
        QCOMPARE(first.failure.has_value(), !listedOnReadBack);
        // A lost reply has no fixed message, so only the 502 text is checked.
        if (answer == "502" && !listedOnReadBack)
            QCOMPARE(first.failure, QStringLiteral("Server error 502: Bad gateway"));
        QCOMPARE(h.model->errorMessage(), std::nullopt);
        // Logging out and signing in may change the served list, so serveList runs again and later
        // reads answer from listed.
        if (signedInAgain) {
            h.model->logout();
            h.signIn();
            serveList();
        }
        // The second Add uses " Ann" with a leading space. In every row that reaches it, the
        // second Add must end done, either by finding the stored client or by posting once more.
        if (!listedOnReadBack) {
            const AppModel::CommandEnd again =
                QCoro::waitFor(h.model->createClient(QStringLiteral(" Ann"), QString(), QString()));
            QVERIFY(again.done);
        }
        // A stored client is never posted twice. A client that was not stored takes exactly one
        // more POST.
        QCOMPARE(posts, stored ? 1 : 2);
        // Whatever the answers were, the backend holds exactly one new Ann, beside c-0 when c-0
        // was listed.
        QCOMPARE(listed.size(), annListedBefore ? 2 : 1);
        // The model's list ends up matching the backend's list, and no error reaches the window.
        QCOMPARE(h.model->clients().size(), listed.size());
        QCOMPARE(h.model->errorMessage(), std::nullopt);
    }

    // The standing list is c-1 Ann and then c-2 Bo. An update merges the reply into the list
    // without reloading it.
    void updateClient()
    {
        AppModelHarness h;
        h.on("GET /clients", HttpPeer::Reply::json(200, "{\"clients\":[" + clientJson("c-1", "Ann") + ','
                                                            + clientJson("c-2", "Bo") + "]}"));
        QCoro::waitFor(h.model->loadClients());
        h.once("PATCH /clients/c-2", HttpPeer::Reply::json(200, "{\"client\":" + clientJson("c-2", "Bob") + '}'));
        h.once("PATCH /clients/c-3", HttpPeer::Reply::json(200, "{\"client\":" + clientJson("c-3", "Cy") + '}'));
        h.once("PATCH /clients/c-4", HttpPeer::Reply::json(404, errorReply("gone")));

        // profile(" Bob\n", "", " n ") goes out as name "Bob", email null and notes "n". The
        // returned client carries the reply's name.
        const auto bob = QCoro::waitFor(h.model->updateClient(QStringLiteral("c-2"), profile(" Bob\n", "", " n ")));
        QCOMPARE(bob->name, QStringLiteral("Bob"));
        QCOMPARE(h.body("PATCH /clients/c-2"),
                 (QJsonObject{{"name", "Bob"}, {"email", QJsonValue::Null}, {"notes_private", "n"}}));
        // c-2 is replaced in place and keeps its position at index 1.
        QCOMPARE(h.model->clients()[1].name, QStringLiteral("Bob"));
        // clientName reads from the updated entry, not from the old one.
        QCOMPARE(h.model->clientName(QStringLiteral("c-2")), QStringLiteral("Bob"));

        // c-3 was not listed, so its reply is appended and the list grows to three.
        QVERIFY(QCoro::waitFor(h.model->updateClient(QStringLiteral("c-3"), profile("Cy"))));
        QCOMPARE(h.model->clients().size(), 3); // appended
        // A 404 gives nullopt and sets errorMessage. The list keeps its three entries.
        QCOMPARE(QCoro::waitFor(h.model->updateClient(QStringLiteral("c-4"), profile("D"))), std::nullopt);
        QCOMPARE(h.model->errorMessage(), QStringLiteral("Server error 404: gone"));
        QCOMPARE(h.model->clients().size(), 3);
        // Only the first load read the list. None of the updates triggered a reload.
        QCOMPARE(h.requests().count("GET /clients"), 1); // nothing reloaded
    }

    // Unlike deleteMeeting, a 404 on a client delete counts as a failure.
    void deleteClient_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("deleted") << 204;
        QTest::newRow("unknown to the backend") << 404;
    }

    void deleteClient()
    {
        QFETCH(int, status);
        AppModelHarness h;
        h.on("GET /clients", HttpPeer::Reply::json(200, "{\"clients\":[" + clientJson("c-1", "Ann") + "]}"));
        QCoro::waitFor(h.model->loadClients());
        h.once("DELETE /clients/c-1", status == 204 ? HttpPeer::Reply::empty(204) : HttpPeer::Reply::json(404, errorReply("gone")));
        // Drops the recorded load request, so that requests() shows only what the delete sent.
        h.peer.takeRequests();
        const bool deleted = QCoro::waitFor(h.model->deleteClient(h.model->clients().first()));
        QCOMPARE(deleted, status == 204);
        // Only a successful delete reloads the client list.
        QCOMPARE(h.requests(), deleted ? (QStringList{"DELETE /clients/c-1", "GET /clients"}) : QStringList{"DELETE /clients/c-1"});
        // The size stays at one in both rows. After a 204, the standing reply still lists c-1 and
        // the reload brings it back. After a 404, nothing was removed.
        QCOMPARE(h.model->clients().size(), 1);
        if (!deleted)
            QCOMPARE(h.model->errorMessage(), QStringLiteral("Server error 404: gone"));
    }

    // Each edit sends only its own key, then the edited meeting, then the reloaded list.
    void meetingEdits_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QJsonObject>("body");
        // Unlinking sends client_id as an explicit null rather than leaving the key out.
        QTest::newRow("unlink client") << "client-none" << QJsonObject{{"client_id", QJsonValue::Null}};
        QTest::newRow("link client") << "client" << QJsonObject{{"client_id", "c-1"}};
        // A blank title goes out untrimmed as "  ".
        QTest::newRow("blank title") << "title" << QJsonObject{{"title", "  "}};
        QTest::newRow("template") << "template" << QJsonObject{{"template_id", "t-1"}};
    }

    void meetingEdits()
    {
        QFETCH(QString, edit);
        QFETCH(QJsonObject, body);
        AppModelHarness h;
        // The first load shows m-1 and m-2 before any signals are recorded.
        h.once("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-1", "m-2"})));
        QCoro::waitFor(h.model->loadMeetings());
        // For each of m-2 and m-3, one PATCH reply and one reload holding only m-9 are queued, in
        // that order.
        for (const QByteArray id : {"m-2", "m-3"}) {
            h.once("PATCH /meetings/" + id, HttpPeer::Reply::json(200, R"({"meeting":)" + meetingJson(id, R"("title":"edited")") + '}'));
            h.once("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-9"})));
        }
        QList<QStringList> states;
        // The recorder is connected after the first load, so the states it collects come from the
        // edits only.
        connect(h.model.get(), &AppModel::meetingsChanged, this, [&] { states << ids(h.model->meetings()); });

        // m-2 is in the list and m-3 is not, so one edit exercises the in-place merge and the
        // other exercises the append.
        for (const QString id : {"m-2", "m-3"}) { // known, then not in the list
            std::optional<Meeting> returned;
            if (edit == "client-none")
                QCoro::waitFor(h.model->setMeetingClient(id, std::nullopt));
            else if (edit == "client")
                QCoro::waitFor(h.model->setMeetingClient(id, QStringLiteral("c-1")));
            else if (edit == "title")
                returned = QCoro::waitFor(h.model->setMeetingTitle(id, QStringLiteral("  ")));
            else
                QCoro::waitFor(h.model->setMeetingTemplate(id, QStringLiteral("t-1")));
            QCOMPARE(h.body("PATCH /meetings/" + id.toUtf8()), body);
            if (edit == "title")
                QCOMPARE(returned->id, id); // the edited meeting, not the reloaded list
        }
        // m-2 is merged in place, giving [m-1, m-2], and its reload gives [m-9]. m-3 is then
        // appended, giving [m-9, m-3], and its reload gives [m-9] again. That makes four changes
        // in all.
        QCOMPARE(states, (QList<QStringList>{{"m-1", "m-2"}, {"m-9"}, {"m-9", "m-3"}, {"m-9"}}));
        // busy is cleared after every edit, including the last one.
        QVERIFY(!h.model->busy());
    }

    void aFailedEditChangesNothing()
    {
        AppModelHarness h;
        h.once("PATCH /meetings/m-1", HttpPeer::Reply::json(500, errorReply("no")));
        QSignalSpy changed(h.model.get(), &AppModel::meetingsChanged);
        // A 500 on the edit gives nullopt, emits no meetingsChanged and sets errorMessage. No
        // reload follows.
        QCOMPARE(QCoro::waitFor(h.model->setMeetingTitle(QStringLiteral("m-1"), QStringLiteral("t"))), std::nullopt);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(h.model->errorMessage(), QStringLiteral("Server error 500: no"));
    }

    void aLateListKeepsNewerChanges_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("shown"); // ids, with the titles of those that have one
        // Each row of shown lists the meetings as "id title", or as the bare id when the meeting
        // has no title.
        QTest::newRow("title saved") << "title" << QStringList{"m-1 Weekly plan", "m-2"};
        // Removing m-2 sticks even though the stale list still contains it, and m-1 keeps its old
        // title.
        QTest::newRow("meeting deleted") << "delete" << QStringList{"m-1 Weekly"};
        // The newer list arrived first, so the stale list that comes after it is dropped entirely.
        QTest::newRow("newer list shown") << "list" << QStringList{"m-1 Renamed"};
    }

    // A list read that left before a later list, or before an edit's or a removal's answer
    // here, is answered last: the later state stays. The next list is taken whole.
    void aLateListKeepsNewerChanges()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, shown);
        AppModelHarness h;
        // In the old list, m-1 is titled "Weekly" and m-2 has no title.
        const QByteArray old = R"({"meetings":[{"id":"m-1","title":"Weekly"},{"id":"m-2"}]})";
        h.once("GET /meetings", HttpPeer::Reply::json(200, old));
        QCoro::waitFor(h.model->loadMeetings());
        // The peer holds this list read without answering it.
        h.once("GET /meetings", HttpPeer::Reply::hang());
        // The task is kept and not awaited, so the change below happens while this read is still
        // outstanding.
        auto late = h.model->loadMeetings();
        // Waits until the peer really holds the read, which proves it left before the change.
        QTRY_COMPARE(h.peer.heldCount(), 1);
        // The change's own reload fails, so only the change tells.
        if (change != "list")
            h.once("GET /meetings", HttpPeer::Reply::json(500, errorReply("reload")));
        if (change == "title") {
            h.once("PATCH /meetings/m-1",
                   HttpPeer::Reply::json(200, R"({"meeting":{"id":"m-1","title":"Weekly plan"}})"));
            QVERIFY(QCoro::waitFor(h.model->setMeetingTitle(QStringLiteral("m-1"), QStringLiteral("Weekly plan"))));
        } else if (change == "delete") {
            h.once("DELETE /meetings/m-2", HttpPeer::Reply::empty(204));
            QVERIFY(QCoro::waitFor(h.model->deleteMeeting(QStringLiteral("m-2"))));
        } else {
            h.once("GET /meetings", HttpPeer::Reply::json(200, R"({"meetings":[{"id":"m-1","title":"Renamed"}]})"));
            QCoro::waitFor(h.model->loadMeetings());
        }
        // Releases the held read with the old list only after the change has finished, so it is
        // the last answer to arrive.
        QVERIFY(h.peer.answerHeld(HttpPeer::Reply::json(200, old)));
        // The late task must be awaited so that the model handles the stale reply before the
        // check.
        QCoro::waitFor(std::move(late));
        const auto titled = [](const QList<Meeting> &meetings) {
            QStringList out;
            for (const Meeting &meeting : meetings)
                out << (meeting.title ? meeting.id + QLatin1Char(' ') + *meeting.title : meeting.id);
            return out;
        };
        QCOMPARE(titled(h.model->meetings()), shown);

        // The next list after the stale reply is taken whole, with none of the earlier changes
        // kept.
        h.once("GET /meetings", HttpPeer::Reply::json(200, R"({"meetings":[{"id":"m-3","title":"Fresh"}]})"));
        QCoro::waitFor(h.model->loadMeetings());
        QCOMPARE(titled(h.model->meetings()), QStringList{"m-3 Fresh"});
    }

    void deleteMeeting_data()
    {
        QTest::addColumn<int>("status");
        // Reload replies are queued only when reloadStatus is non-zero.
        QTest::addColumn<int>("reloadStatus"); // 0: no reload
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<QString>("message");
        // A 200 with an empty object counts as a delete, and its reload replaces the list with
        // m-9.
        QTest::newRow("deleted") << 200 << 200 << true << QStringList{"m-9"} << QString();
        // A 404 counts as already deleted. Both m-1 entries are removed locally and no reload is
        // requested.
        QTest::newRow("already gone") << 404 << 0 << true << QStringList{"m-2"} << QString();
        // A 500 leaves all three entries in place, including the duplicate m-1.
        QTest::newRow("server error") << 500 << 0 << false << QStringList{"m-1", "m-2", "m-1"}
                                      << "Server error 500: no";
        // A 204 removes the meeting locally. When its reload fails, the reduced list stays and no
        // message is shown.
        QTest::newRow("reload fails") << 204 << 500 << true << QStringList{"m-2"} << QString();
    }

    void deleteMeeting()
    {
        QFETCH(int, status);
        QFETCH(int, reloadStatus);
        QFETCH(bool, result);
        QFETCH(QStringList, left);
        QFETCH(QString, message);
        AppModelHarness h;
        // m-1 appears twice so the test can check that a removal drops every entry with that id.
        h.once("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-1", "m-2", "m-1"})));
        QCoro::waitFor(h.model->loadMeetings());
        // Forgets the load request, so that only a reload is counted at the GET check.
        h.peer.takeRequests();
        // Each status gets its own reply: 204 with an empty body, 200 with an empty object, or an
        // error reply.
        h.once("DELETE /meetings/m-1", status == 204   ? HttpPeer::Reply::empty(204)
                                        : status == 200 ? HttpPeer::Reply::json(200, "{}")
                                                        : HttpPeer::Reply::json(status, errorReply("no")));
        if (reloadStatus)
            h.once("GET /meetings", reloadStatus == 200 ? HttpPeer::Reply::json(200, meetingsReply({"m-9"}))
                                                        : HttpPeer::Reply::json(500, errorReply("reload")));
        QSignalSpy busy(h.model.get(), &AppModel::busyChanged);
        // busyChanged fires twice in every row, including the 500 and the failed reload.
        QCOMPARE(QCoro::waitFor(h.model->deleteMeeting(QStringLiteral("m-1"))), result);
        QCOMPARE(ids(h.model->meetings()), left);
        QCOMPARE(h.requests().count("GET /meetings"), reloadStatus ? 1 : 0);
        // A null QString in the data means no message is expected.
        QCOMPARE(h.model->errorMessage(), message.isNull() ? std::nullopt : std::optional(message));
        QCOMPARE(busy.count(), 2);
    }

    // Reads answer an empty result; only a failure other than 404 says so.
    void reads_data()
    {
        QTest::addColumn<QString>("read");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("failed");
        // Every read gets one 404 row and one 500 row.
        for (const char *read : {"note", "transcript", "feedback"}) {
            QTest::addRow("%s missing", read) << read << 404 << false;
            QTest::addRow("%s failing", read) << read << 500 << true;
        }
    }

    // A screen's read tells its failure to the screen, which shows it as a state: a missing
    // item is none, and neither reaches the alert.
    void reads()
    {
        QFETCH(QString, read);
        QFETCH(int, status);
        QFETCH(bool, failed);
        AppModelHarness h;
        // A standing error reply at the read's path answers every request the read makes.
        h.on("GET /meetings/m-1/" + read.toUtf8(), HttpPeer::Reply::json(status, errorReply("x")));
        if (read == "note") {
            // readNote returns both a value and a failed flag, so the screen can tell a missing
            // note from a broken read.
            const AppModel::NoteRead note = QCoro::waitFor(h.model->readNote(QStringLiteral("m-1")));
            QCOMPARE(note.value.has_value(), false);
            QCOMPARE(note.failed, failed);
        } else if (read == "transcript") {
            const auto transcript = QCoro::waitFor(h.model->transcript(QStringLiteral("m-1")));
            QVERIFY(transcript.value.isEmpty());
            QCOMPARE(transcript.failed, failed);
        } else {
            const auto feedback = QCoro::waitFor(h.model->feedback(QStringLiteral("m-1")));
            QCOMPARE(feedback.value.has_value(), false);
            QCOMPARE(feedback.failed, failed);
        }
        // In no row does the read's outcome reach errorMessage.
        QCOMPARE(h.model->errorMessage(), std::nullopt);
    }

    void readsPassValuesOn()
    {
        AppModelHarness h;
        h.once("GET /meetings/m-1/note", HttpPeer::Reply::json(200, noteReply("n-1")));
        h.once("GET /meetings/m-1/transcript",
               HttpPeer::Reply::json(200, R"({"segments":[{"id":"s1","start_ms":0,"end_ms":5,"text":"hi"}]})"));
        h.once("GET /meetings/m-1/feedback", HttpPeer::Reply::json(200, R"({"feedback":null})"));
        // note() gives the optional note directly, without a failed flag.
        QCOMPARE(QCoro::waitFor(h.model->note(QStringLiteral("m-1")))->id, QStringLiteral("n-1"));
        QCOMPARE(QCoro::waitFor(h.model->transcript(QStringLiteral("m-1"))).value.size(), 1);
        // A feedback of null gives no value and no error.
        QCOMPARE(QCoro::waitFor(h.model->feedback(QStringLiteral("m-1"))).value.has_value(), false);
        QCOMPARE(h.model->errorMessage(), std::nullopt);
    }

    void assistant()
    {
        AppModelHarness h;
        h.once("POST /notes/n-1/re-enhance", HttpPeer::Reply::json(200, noteReply("n-1")));
        h.once("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-1"})));
        // A null instruction and false send an empty body. The meetings list is reloaded
        // afterwards.
        QVERIFY(QCoro::waitFor(h.model->reEnhance(QStringLiteral("n-1"), std::nullopt, false)));
        QCOMPARE(h.body("POST /notes/n-1/re-enhance"), QJsonObject());
        QCOMPARE(h.model->meetings().size(), 1);

        h.once("POST /ai/chat", HttpPeer::Reply::json(200, R"({"session_id":"cs-1","answer":"a","citations":[],"insufficient_context":false})"));
        // The optional fourth argument is nullopt, and the body checked below carries no key for
        // it.
        const auto answer = QCoro::waitFor(h.model->ask(QStringLiteral("q"), QStringLiteral("meeting"),
                                                        QStringLiteral("m-1"), std::nullopt, QStringLiteral("ctx")));
        QCOMPARE(answer->sessionId, QStringLiteral("cs-1"));
        QCOMPARE(h.body("POST /ai/chat"),
                 (QJsonObject{{"scope", "meeting"}, {"scope_id", "m-1"}, {"question", "q"}, {"context", "ctx"}}));

        h.once("GET /ai/chat/latest", HttpPeer::Reply::json(200, R"({"session":null})"));
        // An empty scope id is left out of the query, so only scope=client is sent.
        QCOMPARE(QCoro::waitFor(h.model->latestChat(QStringLiteral("client"), QStringLiteral(""))).has_value(), false);
        QCOMPARE(h.requests().last(), QStringLiteral("GET /ai/chat/latest?scope=client"));

        h.once("POST /ai/generate-follow-up", HttpPeer::Reply::json(500, errorReply("no")));
        // A failed follow-up gives nullopt, sets errorMessage and clears busy.
        QCOMPARE(QCoro::waitFor(h.model->generateFollowUp(QStringLiteral("m-1"))).has_value(), false);
        QCOMPARE(h.model->errorMessage(), QStringLiteral("Server error 500: no"));
        QVERIFY(!h.model->busy());
    }

    // The connection the flags follow: the first "google" one, else the first one.
    void connectionChoice_data()
    {
        QTest::addColumn<QByteArray>("items");
        QTest::addColumn<QList<bool>>("flags"); // connected, needs reconnect, sync error
        // With no connections, all three flags are false and events are never requested.
        QTest::newRow("none") << QByteArray() << QList<bool>{false, false, false};
        // The outlook connection's error is ignored because a google connection later in the list
        // decides the flags.
        QTest::newRow("google second decides")
            << QByteArray(R"({"id":"1","provider":"outlook","sync_status":"error"},{"id":"2","provider":"google","sync_status":"ok"})")
            << QList<bool>{true, false, false};
        // With no google connection, the first connection decides the flags, whatever its
        // provider.
        QTest::newRow("other provider only")
            << QByteArray(R"({"id":"1","provider":"outlook","sync_status":"needs_reconnect"})") << QList<bool>{true, true, false};
        QTest::newRow("needs reconnect")
            << QByteArray(R"({"id":"1","provider":"google","sync_status":"needs_reconnect"})") << QList<bool>{true, true, false};
        QTest::newRow("error") << QByteArray(R"({"id":"1","provider":"google","sync_status":"error"})")
                               << QList<bool>{true, false, true};
        // A missing sync_status raises neither needs reconnect nor sync error.
        QTest::newRow("no status") << QByteArray(R"({"id":"1","provider":"google"})") << QList<bool>{true, false, false};
        // The match is case-sensitive, so the outlook connection with no status decides and no
        // sync error is shown.
        QTest::newRow("Google is not google")
            << QByteArray(R"({"id":"1","provider":"outlook"},{"id":"2","provider":"Google","sync_status":"error"})")
            << QList<bool>{true, false, false};
    }

    void connectionChoice()
    {
        QFETCH(QByteArray, items);
        QFETCH(QList<bool>, flags);
        AppModelHarness h;
        // A standing reply answers both connection reads in the connected rows.
        h.on("GET /calendar/connections", HttpPeer::Reply::json(200, connections(items)));
        h.once("GET /calendar/events", HttpPeer::Reply::json(200, eventsReply("e-1")));
        QCoro::waitFor(h.model->loadCalendar());
        QCOMPARE((QList<bool>{h.model->calendarConnected(), h.model->calendarNeedsReconnect(), h.model->calendarSyncError()}),
                 flags);
        // When connected, the model reads the connections, then the events, then the connections
        // once more. Otherwise it stops after the first read.
        QCOMPARE(h.requests(), flags[0] ? (QStringList{"GET /calendar/connections", "GET /calendar/events",
                                                       "GET /calendar/connections"})
                                        : QStringList{"GET /calendar/connections"});
        QCOMPARE(h.model->events().size(), flags[0] ? 1 : 0);
    }

    void calendarRefreshFailures()
    {
        AppModelHarness h;
        // The follow-up read of the connections, queued next after the events reply, returns a
        // 500.
        h.once("GET /calendar/connections", HttpPeer::Reply::json(200, connections(R"({"id":"1","provider":"google"})")));
        h.once("GET /calendar/events", HttpPeer::Reply::json(200, eventsReply("e-1")));
        h.once("GET /calendar/connections", HttpPeer::Reply::json(500, errorReply("second")));
        QCoro::waitFor(h.model->loadCalendar());
        QVERIFY(h.model->calendarConnected());
        QCOMPARE(h.model->errorMessage(), std::nullopt); // the second read fails silently

        // This time the first read of the connections fails. The message is shown, and the
        // connected flag and the event from the earlier load stay as they were.
        h.once("GET /calendar/connections", HttpPeer::Reply::json(500, errorReply("first")));
        QCoro::waitFor(h.model->loadCalendar());
        QCOMPARE(h.model->errorMessage(), QStringLiteral("Server error 500: first"));
        QVERIFY(h.model->calendarConnected());
        QCOMPARE(h.model->events().size(), 1); // kept

        // The connection is gone: its events go too.
        h.once("GET /calendar/connections", HttpPeer::Reply::json(200, connections({})));
        QCoro::waitFor(h.model->loadCalendar());
        QVERIFY(!h.model->calendarConnected());
        QVERIFY(h.model->events().isEmpty());
    }

    void connectCalendar_data()
    {
        QTest::addColumn<QByteArray>("clientID");
        QTest::addColumn<int>("statusRead");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QString>("message");
        // The request list includes POST /token, which comes before the connect call.
        QTest::newRow("connected, status read fails")
            << googleClientID.toUtf8() << 500
            << QStringList{"POST /token", "POST /calendar/connect/google", "GET /calendar/events", "GET /calendar/connections"}
            << QString();
        // A whitespace-only ID counts as not configured. statusRead 0 is queued but never
        // requested.
        QTest::newRow("not configured") << QByteArray(" \n") << 0 << QStringList{}
                                        << "Google Calendar is not configured for this build.";
    }

    void connectCalendar()
    {
        QFETCH(QByteArray, clientID);
        QFETCH(int, statusRead);
        QFETCH(QStringList, requests);
        QFETCH(QString, message);
        AppModelHarness h;
        // The row's client ID is placed in the environment before connectCalendar runs.
        qputenv("COBBLEWICK_GOOGLE_CLIENT_ID", clientID);
        h.once("POST /calendar/connect/google", HttpPeer::Reply::json(200, "{}"));
        h.once("GET /calendar/events", HttpPeer::Reply::json(200, eventsReply("e-1")));
        h.once("GET /calendar/connections", HttpPeer::Reply::json(statusRead, errorReply("x")));
        QSignalSpy busy(h.model.get(), &AppModel::busyChanged);
        QCoro::waitFor(h.model->connectCalendar());
        // busyChanged fires twice even when nothing is sent.
        QCOMPARE(busy.count(), 2);
        QCOMPARE(h.requests(), requests);
        // A connect that reaches the network opens exactly one entry in h.opened. A connect that
        // does not reach the network opens none.
        QCOMPARE(h.opened.size(), requests.isEmpty() ? 0 : 1);
        // A 500 on the status read still leaves the calendar connected, with no flags set and no
        // message.
        QCOMPARE(h.model->calendarConnected(), !requests.isEmpty());
        QVERIFY(!h.model->calendarNeedsReconnect() && !h.model->calendarSyncError());
        QCOMPARE(h.model->errorMessage(), message.isNull() ? std::nullopt : std::optional(message));
        if (!requests.isEmpty()) {
            // The scopes array holds only AppModel::calendarScope, and no id_token goes to the
            // backend.
            QCOMPARE(h.body("POST /calendar/connect/google").value("scopes").toArray(),
                     QJsonArray{AppModel::calendarScope});
            QVERIFY(!h.body("POST /calendar/connect/google").contains("id_token"));
        }
    }

    void linkEvent()
    {
        AppModelHarness h;
        h.once("PATCH /calendar/events/e-1/link-client", HttpPeer::Reply::json(200, "{}"));
        h.once("GET /calendar/events", HttpPeer::Reply::json(200, eventsReply("e-1")));
        h.once("PATCH /calendar/events/e-1/link-client", HttpPeer::Reply::json(500, errorReply("no")));
        QSignalSpy busy(h.model.get(), &AppModel::busyChanged);
        // A nullopt client sends an empty body, with no client_id key. Contrast this with
        // setMeetingClient, which sends client_id as null.
        QCoro::waitFor(h.model->linkEvent(QStringLiteral("e-1"), std::nullopt));
        QCOMPARE(h.body("PATCH /calendar/events/e-1/link-client"), QJsonObject());
        QCOMPARE(h.model->events().size(), 1);
        QCoro::waitFor(h.model->linkEvent(QStringLiteral("e-1"), QStringLiteral("c-1")));
        // Index 1 selects the second recorded body for the same request.
        QCOMPARE(h.body("PATCH /calendar/events/e-1/link-client", 1), (QJsonObject{{"client_id", "c-1"}}));
        // Only the successful link reloads the events. The 500 leaves them alone and sets
        // errorMessage.
        QCOMPARE(h.requests().count("GET /calendar/events"), 1);
        QCOMPARE(h.model->errorMessage(), QStringLiteral("Server error 500: no"));
        // Two commands, each turning busy on and then off, give four signals.
        QCOMPARE(busy.count(), 4);
    }

    void createSessionFromEvent()
    {
        AppModelHarness h;
        h.once("POST /calendar/events/e-1/create-meeting",
               HttpPeer::Reply::json(200, R"({"meeting":{"id":"m-5"},"note":{"id":"n-5","meeting_id":"m-5","state":"draft"}})"));
        h.once("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-5"})));
        // The meeting id is taken from the reply. The body sent is empty, meetings are reloaded
        // last, and recording does not start.
        QCOMPARE(QCoro::waitFor(h.model->createSessionFromEvent(QStringLiteral("e-1"))), QStringLiteral("m-5"));
        QCOMPARE(h.body("POST /calendar/events/e-1/create-meeting"), QJsonObject());
        QCOMPARE(h.requests().last(), QStringLiteral("GET /meetings"));
        QVERIFY(!h.model->isRecording());
        h.once("POST /calendar/events/e-2/create-meeting", HttpPeer::Reply::json(500, errorReply("no")));
        // A 500 gives nullopt and leaves busy cleared.
        QCOMPARE(QCoro::waitFor(h.model->createSessionFromEvent(QStringLiteral("e-2"))), std::nullopt);
        QVERIFY(!h.model->busy());
    }
};

// Runs the slots under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestAppModelLists)
#include "tst_appmodel_lists.moc"
