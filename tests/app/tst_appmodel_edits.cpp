// What the coach typed and saved to the backend (a meeting's notes and title, a client's
// profile and private notes) through the one keeper of edits: one send per item at a time,
// held on disk and sent again until the backend takes it.

#include "AppModelHarness.h"
#include "FileContents.h"
#include "app/EditJournal.h"
#include "app/KeptFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

using namespace cobblewick;
using namespace cobblewick::testing;
using namespace std::chrono_literals;

namespace {

// One kind of edit as the model saves it, and as the backend answers a read of it.
struct EditRoute {
    QByteArray route;
    QString bodyKey;
    QCoro::Task<bool> (*save)(AppModel &model, QString text);
    HttpPeer::Reply stored;
    QByteArray readRoute;
    HttpPeer::Reply (*holding)(const QByteArray &text);
};

QCoro::Task<bool> saveNotes(AppModel &model, QString text)
{
    const bool stored = co_await model.saveRawNotes(QStringLiteral("m-1"), QStringLiteral("n-1"), text);
    co_return stored;
}

QCoro::Task<bool> saveTitle(AppModel &model, QString text)
{
    const std::optional<Meeting> meeting = co_await model.setMeetingTitle(QStringLiteral("m-1"), text);
    co_return meeting.has_value();
}

QCoro::Task<bool> saveClientNotes(AppModel &model, QString text)
{
    const EditOutbox::Fields edit{{EditOutbox::notesPrivateField, text}};
    const std::optional<Client> client = co_await model.updateClient(QStringLiteral("c-1"), edit);
    co_return client.has_value();
}

EditRoute editRoute(const QByteArray &kind)
{
    if (kind == "notes")
        return {"PATCH /notes/n-1",
                QStringLiteral("raw_user_notes_markdown"),
                saveNotes,
                HttpPeer::Reply::json(200, noteReply("n-1")),
                "GET /meetings/m-1/note",
                noteHolding};
    if (kind == "title")
        return {"PATCH /meetings/m-1",
                QStringLiteral("title"),
                saveTitle,
                HttpPeer::Reply::json(200, R"({"meeting":)" + meetingJson("m-1") + '}'),
                "GET /meetings",
                titleHolding};
    return {"PATCH /clients/c-1",
            QStringLiteral("notes_private"),
            saveClientNotes,
            HttpPeer::Reply::json(200, R"({"client":)" + clientJson("c-1", "Ann") + '}'),
            "GET /clients/c-1/summary",
            clientHolding};
}

// The item of an edit route and the field its text is in.
EditOutbox::Key editKey(const QByteArray &kind)
{
    if (kind == "notes")
        return {EditOutbox::Kind::notes, QStringLiteral("n-1")};
    if (kind == "title")
        return {EditOutbox::Kind::title, QStringLiteral("m-1")};
    return {EditOutbox::Kind::client, QStringLiteral("c-1")};
}

QString editField(const QByteArray &kind)
{
    return kind == "client" ? EditOutbox::notesPrivateField : EditOutbox::textField;
}

// Reads the item as the screens do (the note, the meetings list, the clients list), finding
// `text` in it.
void readAsScreensDo(AppModelHarness &h, const QByteArray &kind, const QByteArray &text)
{
    if (kind == "notes") {
        h.on("GET /meetings/m-1/note", noteHolding(text));
        QCoro::waitFor(h.model->note(QStringLiteral("m-1")));
    } else if (kind == "title") {
        h.on("GET /meetings", titleHolding(text));
        QCoro::waitFor(h.model->loadMeetings());
    } else {
        h.on(
            "GET /clients",
            HttpPeer::Reply::json(200, R"({"clients":[{"id":"c-1","name":"Ann","notes_private":")" + text + R"("}]})"));
        QCoro::waitFor(h.model->loadClients());
    }
}

// Meeting m-1 and client c-1 listed, each item read as empty.
void routeLists(AppModelHarness &h)
{
    h.on("GET /clients", HttpPeer::Reply::json(200, R"({"clients":[)" + clientJson("c-1", "Ann") + "]}"));
    h.on("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-1"})));
    h.on("GET /meetings/m-1/note", HttpPeer::Reply::json(200, noteReply("n-1")));
    h.on("GET /clients/c-1/summary", HttpPeer::Reply::json(200, clientSummaryReply(clientJson("c-1", "Ann"))));
}

// Signed in as u-1 with the lists loaded; what routeLists answered unless set already, and
// what a save stored since.
void signInWithLists(AppModelHarness &h, bool routed = false)
{
    if (!routed)
        routeLists(h);
    h.servesSaved();
    h.signIn();
    // The note as a screen reads it before the coach edits it.
    QCoro::waitFor(h.model->note(QStringLiteral("m-1")));
    QCoro::waitFor(h.model->loadClients());
    QCoro::waitFor(h.model->loadMeetings());
    h.peer.takeRequests();
    h.log->clear();
}

int sends(const AppModelHarness &h, const QByteArray &route)
{
    return int(h.requests().count(QString::fromUtf8(route)));
}

QString sentText(const AppModelHarness &h, const EditRoute &edit, int nth)
{
    return h.body(edit.route, nth).value(edit.bodyKey).toString();
}

// Appends each text sent to the route from now on to texts, through sign-ins that forget the
// requests so far.
void recordTexts(AppModelHarness &h, const EditRoute &edit, QStringList &texts)
{
    QObject::connect(&h.peer, &HttpPeer::requestReceived, &h.peer, [&texts, edit](const HttpPeer::Request &r) {
        if (r.method + ' ' + r.path() == edit.route)
            texts << QJsonDocument::fromJson(r.body).object().value(edit.bodyKey).toString();
    });
}

// Saves older with its send held by the backend, then newer, which waits for that send.
std::pair<QCoro::Task<bool>, QCoro::Task<bool>> saveBehindAHeldSend(AppModelHarness &h, const EditRoute &edit,
                                                                    const QString &older, const QString &newer)
{
    h.on(edit.route, HttpPeer::Reply::hang());
    auto first = edit.save(*h.model, older);
    if (!QTest::qWaitFor([&] { return h.peer.heldCount() == 1; }))
        qFatal("the first save was not sent");
    return {std::move(first), edit.save(*h.model, newer)};
}

HttpPeer::Reply refused(int status = 503)
{
    return HttpPeer::Reply::json(status, errorReply("no"));
}

// Signed in, with a save of the text that failed and that is held: refused with a 503, or
// (unreachable) not reaching the backend, whose connections are refused from then on.
void failASave(AppModelHarness &h, const EditRoute &edit, const QString &text, bool unreachable = false)
{
    signInWithLists(h);
    if (unreachable)
        h.peer.pause();
    else
        h.on(edit.route, refused());
    QVERIFY(!QCoro::waitFor(edit.save(*h.model, text)));
    QVERIFY(h.model->editOutbox().hasUnsaved());
}

} // namespace

class TestAppModelEdits : public QObject {
    Q_OBJECT

private slots:
    void kinds_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::newRow("meeting notes") << QByteArray("notes");
        QTest::newRow("meeting title") << QByteArray("title");
        QTest::newRow("client notes") << QByteArray("client");
    }

    // A newer text typed while the save of an older one waits for its reply does not leave
    // beside it, where the backend could apply the two in either order: it goes once the
    // older one's reply is in, and is the last text the backend stores.
    void oneSendPerItemAtATime_data() { kinds_data(); }
    void oneSendPerItemAtATime()
    {
        QFETCH(QByteArray, kind);
        const EditRoute edit = editRoute(kind);
        AppModelHarness h;
        signInWithLists(h);
        auto [first, second] = saveBehindAHeldSend(h, edit, QStringLiteral("A"), QStringLiteral("A B"));
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(sends(h, edit.route), 1);
        QVERIFY(h.model->editOutbox().hasUnsaved());

        h.on(edit.route, edit.stored);
        QVERIFY(h.answerHeld(edit.stored));
        QVERIFY(QCoro::waitFor(std::move(first)));
        QVERIFY(QCoro::waitFor(std::move(second)));
        QCOMPARE(sends(h, edit.route), 2);
        QCOMPARE(h.body(edit.route, 0).value(edit.bodyKey).toString(), QStringLiteral("A"));
        QCOMPARE(h.body(edit.route, 1).value(edit.bodyKey).toString(), QStringLiteral("A B"));
        QVERIFY(!h.model->editOutbox().hasUnsaved());
        // What the backend stored stays in the file only as what the next edit starts from.
        QVERIFY(EditJournal::read(contents(h.model->editOutbox().filePath(QStringLiteral("u-1")))).isEmpty());
    }

    // A save the backend fails is held on disk (owner-only), counted as unsaved, sent again
    // on the backoff and let go once the backend takes it; the next sign-in sends what an
    // earlier run left. Its failure is the outbox's state while it waits, never an alert.
    void failedSavesAreKeptAndSentAgain_data() { kinds_data(); }
    void failedSavesAreKeptAndSentAgain()
    {
        QFETCH(QByteArray, kind);
        const EditRoute edit = editRoute(kind);
        AppModelHarness h;
        failASave(h, edit, QStringLiteral("typed words"));
        QCOMPARE(h.model->errorMessage(), std::nullopt);
        QCOMPARE(h.model->editOutbox().sendFailure(), QStringLiteral("Server error 503: no"));
        const QString file = h.model->editOutbox().filePath(QStringLiteral("u-1"));
        QCOMPARE(fileMode(file), mode_t(0600));
        QVERIFY(contents(file).contains("typed words"));
        // Sent again on the backoff, once a read finds the item as the edit began from.
        h.peer.takeRequests();
        QSignalSpy ended(&h.model->editOutbox(), &EditOutbox::sendsEnded);
        h.clock->advance(EditOutbox::firstRetry);
        // Its reply in before the model goes, or its call would be left waiting.
        QTRY_COMPARE(ended.count(), 1);
        QCOMPARE(sends(h, edit.route), 1);
        QCOMPARE(sentText(h, edit, 0), QStringLiteral("typed words"));
        QVERIFY(h.model->editOutbox().hasUnsaved());
        QCOMPARE(h.model->editOutbox().sendFailure(), QStringLiteral("Server error 503: no"));
        QCOMPARE(h.model->errorMessage(), std::nullopt);

        h.startAgain();
        QStringList texts;
        recordTexts(h, edit, texts);
        h.on(edit.route, edit.stored);
        signInWithLists(h);
        QTRY_VERIFY(!h.model->editOutbox().hasUnsaved());
        QCOMPARE(texts, QStringList{QStringLiteral("typed words")});
        QVERIFY(EditJournal::read(contents(file)).isEmpty());
        QCOMPARE(h.model->editOutbox().sendFailure(), std::nullopt);
    }

    // Another call answered after the backend could not be reached: a held save goes at once
    // rather than after the rest of its backoff. (A 503 is an answer: it may come from a
    // backend partly up, and the backoff holds.)
    void aHeldSaveGoesOnceTheBackendAnswers_data() { kinds_data(); }
    void aHeldSaveGoesOnceTheBackendAnswers()
    {
        QFETCH(QByteArray, kind);
        const EditRoute edit = editRoute(kind);
        AppModelHarness h;
        failASave(h, edit, QStringLiteral("typed words"), true);
        QVERIFY(h.peer.resume());
        h.peer.takeRequests();
        h.on(edit.route, edit.stored);
        h.on("GET /templates", HttpPeer::Reply::json(200, R"({"templates":[]})"));
        QSignalSpy ended(&h.model->editOutbox(), &EditOutbox::sendsEnded);
        QCoro::waitFor(h.model->loadTemplates());
        h.clock->advance(std::chrono::milliseconds(0));
        QTRY_COMPARE(ended.count(), 1);
        QCOMPARE(sends(h, edit.route), 1);
        QCOMPARE(sentText(h, edit, 0), QStringLiteral("typed words"));
        QVERIFY(!h.model->editOutbox().hasUnsaved());
    }

    void everySaveReadsFirst_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("backend");
        for (const QByteArray kind : {"notes", "title", "client"}) {
            for (const QByteArray before : {"read", "save"}) {
                for (const QByteArray backend : {"unchanged", "changed elsewhere", "read fails"})
                    QTest::addRow("%s, begun from the last %s, %s", kind.constData(), before.constData(),
                                  backend.constData())
                        << kind << before << backend;
            }
            QTest::addRow("%s, a read since found the same", kind.constData())
                << kind << QByteArray("read the same") << QByteArray("unchanged");
            QTest::addRow("%s, a read since found another text", kind.constData())
                << kind << QByteArray("read theirs") << QByteArray("changed elsewhere");
        }
    }

    // A page read the item (or saved it) and stays open while another device writes it, then
    // the coach types on: the save reads the item first, once, and sends only when the backend
    // still holds what the edit began from. A text stored elsewhere meanwhile is a conflict
    // showing both, never overwritten; a read that fails sends nothing blind: the text stays
    // held and goes on the backoff after a read that finds the item unchanged.
    void everySaveReadsFirst()
    {
        QFETCH(QByteArray, kind);
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, backend);
        const EditRoute edit = editRoute(kind);
        AppModelHarness h;
        signInWithLists(h);
        h.on(edit.route, edit.stored);
        QByteArray began;
        if (before == "save") {
            QVERIFY(QCoro::waitFor(edit.save(*h.model, QStringLiteral("older"))));
            began = "older";
        }
        if (before.startsWith("read ")) {
            h.model->editOutbox().edit(editKey(kind), EditOutbox::Fields{{editField(kind), QStringLiteral("mine")}},
                                       QStringLiteral("m-1"));
            readAsScreensDo(h, kind, before == "read theirs" ? "theirs" : "");
        }
        h.on(edit.readRoute,
             backend == "read fails"              ? refused()
                 : backend == "changed elsewhere" ? edit.holding("theirs")
                                                  : edit.holding(began));
        h.drain();
        h.peer.takeRequests();
        const bool conflict = backend == "changed elsewhere";
        const bool sent = backend == "unchanged";
        QCOMPARE(QCoro::waitFor(edit.save(*h.model, QStringLiteral("mine"))), sent);
        // A title saved reloads the meetings after its send.
        const auto untilSent = [&] {
            const QStringList requests = h.requests();
            return requests.mid(0, requests.indexOf(QString::fromUtf8(edit.route)) + 1);
        };
        const QStringList reads = {QString::fromUtf8(edit.readRoute)};
        const QStringList readAndSent = reads + QStringList{QString::fromUtf8(edit.route)};
        QCOMPARE(sent ? untilSent() : h.requests(), sent ? readAndSent : reads);
        if (sent)
            QCOMPARE(sentText(h, edit, 0), QStringLiteral("mine"));
        const QList<EditOutbox::Conflict> conflicts = h.model->editOutbox().conflicts();
        QCOMPARE(conflicts.size(), conflict ? 1 : 0);
        if (conflict) {
            QCOMPARE(conflicts.first().mine.first(), QStringLiteral("mine"));
            QCOMPARE(conflicts.first().theirs.first(), QStringLiteral("theirs"));
        }
        QCOMPARE(h.model->editOutbox().hasUnsaved(), !sent);
        if (backend != "read fails")
            return;
        QCOMPARE(h.model->editOutbox().sendFailure(), QStringLiteral("Server error 503: no"));
        h.on(edit.readRoute, edit.holding(began));
        QSignalSpy ended(&h.model->editOutbox(), &EditOutbox::sendsEnded);
        h.clock->advance(EditOutbox::firstRetry);
        QTRY_COMPARE(ended.count(), 1);
        QCOMPARE(untilSent(), reads + readAndSent);
        QCOMPARE(sentText(h, edit, 0), QStringLiteral("mine"));
        QVERIFY(!h.model->editOutbox().hasUnsaved());
    }

    void anEditOfAnItemNeverRead_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<bool>("readByAScreen");
        QTest::addColumn<QByteArray>("backend");
        for (const QByteArray kind : {"notes", "title", "client"}) {
            for (const bool screen : {true, false}) {
                const char *by = screen ? "read by a screen" : "read by the save";
                QTest::addRow("%s, %s, empty", kind.constData(), by) << kind << screen << QByteArray();
                QTest::addRow("%s, %s, the same", kind.constData(), by) << kind << screen << QByteArray("mine");
                QTest::addRow("%s, %s, another text", kind.constData(), by) << kind << screen << QByteArray("theirs");
            }
        }
    }

    // Typed before the item was ever read, an edit began from nothing known: the first read
    // finding another text that is not empty makes it a conflict, the coach sees both, and
    // nothing is sent over that text.
    void anEditOfAnItemNeverRead()
    {
        QFETCH(QByteArray, kind);
        QFETCH(bool, readByAScreen);
        QFETCH(QByteArray, backend);
        const EditRoute edit = editRoute(kind);
        const EditOutbox::Key key = editKey(kind);
        AppModelHarness h;
        routeLists(h);
        h.signIn();
        EditOutbox &outbox = h.model->editOutbox();
        outbox.edit(key, EditOutbox::Fields{{editField(kind), QStringLiteral("mine")}}, QStringLiteral("m-1"));
        QVERIFY(outbox.hasUnsaved());
        const bool conflict = backend == "theirs";
        if (readByAScreen) {
            QSignalSpy conflicts(&outbox, &EditOutbox::conflictsChanged);
            readAsScreensDo(h, kind, backend);
            QCOMPARE(outbox.conflicts().size(), conflict ? 1 : 0);
            QCOMPARE(conflicts.isEmpty(), !conflict);
            // Found there, it is no longer held.
            QCOMPARE(outbox.hasUnsaved(), backend != "mine");
        }
        h.on(edit.readRoute, edit.holding(backend));
        h.on(edit.route, edit.stored);
        if (outbox.hasUnsaved())
            QCoro::waitFor(edit.save(*h.model, QStringLiteral("mine")));
        h.drain();
        // The same text there is stored already.
        QCOMPARE(sends(h, edit.route), backend.isEmpty() ? 1 : 0);
        QCOMPARE(outbox.hasUnsaved(), conflict);
        QCOMPARE(outbox.conflicts().size(), conflict ? 1 : 0);
        if (conflict) {
            QCOMPARE(outbox.conflicts().first().mine.first(), QStringLiteral("mine"));
            QCOMPARE(outbox.conflicts().first().theirs.first(), QStringLiteral("theirs"));
        }
    }

    // Held text whose item the backend changed elsewhere meanwhile replaces nothing, in this
    // run or the next: the coach sees both and chooses. Theirs kept, the coach's own text is
    // set aside in a file; theirs dropped, the coach's is sent once the item still reads so.
    void heldTextMeetsAnEditMadeElsewhere_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<bool>("keepMine");
        QTest::addColumn<QByteArray>("setAside");
        for (const QByteArray kind : {"notes", "title", "client"}) {
            const QByteArray aside = kind == "client" ? "Private notes:\nmine" : "mine";
            QTest::addRow("%s, mine kept", kind.constData()) << kind << true << QByteArray();
            QTest::addRow("%s, theirs kept", kind.constData()) << kind << false << aside;
        }
    }
    void heldTextMeetsAnEditMadeElsewhere()
    {
        QFETCH(QByteArray, kind);
        QFETCH(bool, keepMine);
        QFETCH(QByteArray, setAside);
        const EditRoute edit = editRoute(kind);
        AppModelHarness h;
        signInWithLists(h);
        h.on(edit.route, refused());
        QVERIFY(!QCoro::waitFor(edit.save(*h.model, QStringLiteral("mine"))));
        h.on(edit.readRoute, edit.holding("theirs"));
        h.peer.takeRequests();
        QSignalSpy conflicts(&h.model->editOutbox(), &EditOutbox::conflictsChanged);
        h.clock->advance(EditOutbox::firstRetry);
        QTRY_COMPARE(h.model->editOutbox().conflicts().size(), 1);
        QVERIFY(!conflicts.isEmpty());
        QCOMPARE(sends(h, edit.route), 0);

        // The next run finds the same, from what its file says the edit started from.
        h.startAgain();
        routeLists(h);
        h.on(edit.readRoute, edit.holding("theirs"));
        // Before the sign-in's own list.
        h.once(edit.readRoute, edit.holding("theirs"));
        h.on(edit.route, edit.stored);
        signInWithLists(h, true);
        QTRY_COMPARE(h.model->editOutbox().conflicts().size(), 1);
        const EditOutbox::Conflict conflict = h.model->editOutbox().conflicts().constFirst();
        QCOMPARE(conflict.mine.size(), 1);
        QCOMPARE(conflict.mine.first(), QStringLiteral("mine"));
        QCOMPARE(conflict.theirs.first(), QStringLiteral("theirs"));
        h.clock->advance(EditOutbox::lastRetry);
        QCoreApplication::processEvents();
        QCOMPARE(sends(h, edit.route), 0);
        QVERIFY(h.model->editOutbox().hasUnsaved());

        if (keepMine) {
            h.model->editOutbox().keepMine(conflict.key);
            QTRY_VERIFY(!h.model->editOutbox().hasUnsaved());
            QCOMPARE(sends(h, edit.route), 1);
            QCOMPARE(sentText(h, edit, 0), QStringLiteral("mine"));
        } else {
            QSignalSpy replaced(&h.model->editOutbox(), &EditOutbox::replaced);
            const std::optional<QString> told = QCoro::waitFor(h.model->editOutbox().keepTheirs(conflict.key));
            QVERIFY(!h.model->editOutbox().hasUnsaved());
            QCOMPARE(replaced.size(), 1);
            const QStringList files = setAsideNames(h.unsentFolder.path());
            QCOMPARE(files.size(), 1);
            QCOMPARE(contents(QDir(h.unsentFolder.path()).filePath(files.first())), setAside);
            QVERIFY(told && told->contains(files.first()));
            QCoreApplication::processEvents();
            QCOMPARE(sends(h, edit.route), 0);
        }
        QVERIFY(h.model->editOutbox().conflicts().isEmpty());
    }

    // A save whose reply was lost but which the backend applied is found there on the read
    // before the retry: it is not sent again, nor taken for a change made elsewhere.
    void aFailedSaveThatArrivedIsNotSentAgain_data() { kinds_data(); }
    void aFailedSaveThatArrivedIsNotSentAgain()
    {
        QFETCH(QByteArray, kind);
        const EditRoute edit = editRoute(kind);
        AppModelHarness h;
        signInWithLists(h);
        h.on(edit.route, refused(502));
        QVERIFY(!QCoro::waitFor(edit.save(*h.model, QStringLiteral("mine"))));
        h.on(edit.readRoute, edit.holding("mine"));
        h.peer.takeRequests();
        h.clock->advance(EditOutbox::firstRetry);
        QTRY_VERIFY(!h.model->editOutbox().hasUnsaved());
        QCOMPARE(sends(h, edit.route), 0);
        QVERIFY(h.model->editOutbox().conflicts().isEmpty());
    }

    void aTextStoredButAnsweredUnclearlyStaysTheCoachs_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("between");
        for (const QByteArray kind : {"notes", "title", "client"}) {
            for (const QByteArray answer : {"502", "lost"}) {
                for (const QByteArray between : {"nothing", "a read", "a restart"})
                    QTest::addRow("%s, %s, then %s", kind.constData(), answer.constData(), between.constData())
                        << kind << answer << between;
            }
        }
    }

    // The backend stores a save and answers 502, or the connection closes before the reply:
    // the save went once, the text stays the coach's on every screen, through a read of the
    // item and a restart, and the next edit finds it there as the coach's own: no conflict,
    // and the edit goes.
    void aTextStoredButAnsweredUnclearlyStaysTheCoachs()
    {
        QFETCH(QByteArray, kind);
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, between);
        const EditRoute edit = editRoute(kind);
        const EditOutbox::Key key = editKey(kind);
        const QString field = editField(kind);
        AppModelHarness h;
        signInWithLists(h);
        // The backend takes every text sent, whatever it answers.
        connect(&h.peer, &HttpPeer::requestReceived, this, [&](const HttpPeer::Request &r) {
            if (r.method + ' ' + r.path() == edit.route)
                h.on(edit.readRoute, edit.holding(QJsonDocument::fromJson(r.body)[edit.bodyKey].toString().toUtf8()));
        });
        h.on(edit.route, answer == "502" ? refused(502) : HttpPeer::Reply::close());
        QVERIFY(!QCoro::waitFor(edit.save(*h.model, QStringLiteral("mine"))));
        QCOMPARE(sends(h, edit.route), 1);
        QCOMPARE(h.model->editOutbox().shown(key, field), QStringLiteral("mine"));
        QVERIFY(h.model->editOutbox().hasUnsaved());
        if (between == "a read") {
            readAsScreensDo(h, kind, "mine");
        } else if (between == "a restart") {
            h.startAgain();
            routeLists(h);
            // Before the sign-in's own list.
            h.once(edit.readRoute, edit.holding("mine"));
            h.on(edit.readRoute, edit.holding("mine"));
            h.on("GET /clients",
                 HttpPeer::Reply::json(200, R"({"clients":[{"id":"c-1","name":"Ann","notes_private":"mine"}]})"));
            signInWithLists(h, true);
            QTRY_VERIFY(!h.model->editOutbox().hasUnsaved());
            QCOMPARE(sends(h, edit.route), 0);
        }
        QCOMPARE(h.model->editOutbox().shown(key, field), QStringLiteral("mine"));

        h.on(edit.route, edit.stored);
        h.peer.takeRequests();
        QStringList texts;
        recordTexts(h, edit, texts);
        QVERIFY(QCoro::waitFor(edit.save(*h.model, QStringLiteral("mine, more"))));
        QVERIFY(h.model->editOutbox().conflicts().isEmpty());
        QCOMPARE(texts, QStringList{QStringLiteral("mine, more")});
        QVERIFY(!h.model->editOutbox().hasUnsaved());
    }

    // A title stored and answered 502 is found on the backend by the retry's read: the
    // meeting shows it from then on, though no list read since succeeded, so a screen seeded
    // from the meeting shows the coach's title, not the one before.
    void aTitleFoundStoredIsTheMeetingsTitle()
    {
        const EditRoute edit = editRoute("title");
        AppModelHarness h;
        signInWithLists(h);
        h.on(edit.route, refused(502));
        QVERIFY(!QCoro::waitFor(edit.save(*h.model, QStringLiteral("mine"))));
        QCOMPARE(h.model->meetings().first().title, std::nullopt);
        h.once(edit.readRoute, edit.holding("mine"));
        h.on(edit.readRoute, refused(502));
        h.peer.takeRequests();
        h.clock->advance(EditOutbox::firstRetry);
        QTRY_VERIFY(!h.model->editOutbox().hasUnsaved());
        h.drain();
        QCOMPARE(sends(h, edit.route), 0);
        QCOMPARE(h.model->meetings().first().title, QStringLiteral("mine"));
    }

    // A newer text typed while an older one was sent replaces what that one stored, not what
    // the edit began from: the backend holding the coach's own older text after the newer
    // one failed is no change made elsewhere.
    void anOlderTextStoredIsNoChangeElsewhere_data() { kinds_data(); }
    void anOlderTextStoredIsNoChangeElsewhere()
    {
        QFETCH(QByteArray, kind);
        const EditRoute edit = editRoute(kind);
        AppModelHarness h;
        signInWithLists(h);
        auto [first, second] =
            saveBehindAHeldSend(h, edit, QStringLiteral("first part"), QStringLiteral("first part second part"));
        h.on(edit.route, refused());
        QVERIFY(h.answerHeld(edit.stored));
        QVERIFY(QCoro::waitFor(std::move(first)));
        QVERIFY(!QCoro::waitFor(std::move(second)));

        h.on(edit.readRoute, edit.holding("first part"));
        h.on(edit.route, edit.stored);
        h.peer.takeRequests();
        h.clock->advance(EditOutbox::firstRetry);
        QTRY_VERIFY(!h.model->editOutbox().hasUnsaved());
        QVERIFY(h.model->editOutbox().conflicts().isEmpty());
        QCOMPARE(sends(h, edit.route), 1);
        QCOMPARE(sentText(h, edit, 0), QStringLiteral("first part second part"));
    }

    // A read the backend answered before a save stored, whose reply comes after the save's,
    // shows the text before it: typing taken back to that text is the coach's, held and sent,
    // not let go as if the backend held it.
    void aReadOlderThanTheLastStoreLetsNothingGo_data() { kinds_data(); }
    void aReadOlderThanTheLastStoreLetsNothingGo()
    {
        QFETCH(QByteArray, kind);
        const EditRoute edit = editRoute(kind);
        const EditOutbox::Key key = editKey(kind);
        AppModelHarness h;
        signInWithLists(h);
        h.on(edit.route, edit.stored);
        QVERIFY(QCoro::waitFor(edit.save(*h.model, QStringLiteral("stored text"))));
        readAsScreensDo(h, kind, "older");
        h.on(edit.readRoute, edit.holding("stored text"));
        h.peer.takeRequests();

        EditOutbox &outbox = h.model->editOutbox();
        outbox.edit(key, EditOutbox::Fields{{editField(kind), QStringLiteral("older")}},
                    kind == "client" ? QStringLiteral("c-1") : QStringLiteral("m-1"));
        QCOMPARE(outbox.held(key, editField(kind)), std::optional(QStringLiteral("older")));
        QVERIFY(QCoro::waitFor(edit.save(*h.model, QStringLiteral("older"))));
        QCOMPARE(sends(h, edit.route), 1);
        QCOMPARE(sentText(h, edit, 0), QStringLiteral("older"));
        QVERIFY(!outbox.hasUnsaved());
    }

    // A text whose reply was lost when the coach signed out is the coach's own at the next
    // start too: found on the backend, the newer held text goes over it.
    void aTextWhoseReplyWasLostIsTheCoachsOwnAfterARestart_data() { kinds_data(); }
    void aTextWhoseReplyWasLostIsTheCoachsOwnAfterARestart()
    {
        QFETCH(QByteArray, kind);
        const EditRoute edit = editRoute(kind);
        AppModelHarness h;
        signInWithLists(h);
        auto [first, second] = saveBehindAHeldSend(h, edit, QStringLiteral("A"), QStringLiteral("A B"));
        h.model->logout();
        // The backend took it; the reply reaches a sign-in that is gone.
        QVERIFY(h.peer.answerHeld(refused(502)));
        QCoro::waitFor(std::move(first));
        QCoro::waitFor(std::move(second));

        h.startAgain();
        routeLists(h);
        h.on(edit.readRoute, edit.holding("A"));
        h.once(edit.readRoute, edit.holding("A"));
        h.on(edit.route, edit.stored);
        QStringList texts;
        recordTexts(h, edit, texts);
        signInWithLists(h, true);
        QTRY_VERIFY(!h.model->editOutbox().hasUnsaved());
        QVERIFY(h.model->editOutbox().conflicts().isEmpty());
        QCOMPARE(texts, QStringList{QStringLiteral("A B")});
    }

    // Client fields go trimmed: a held text with a trailing line break or space is the one
    // the backend holds trimmed, and what a stored text replaced is compared trimmed too.
    void clientTextsAreComparedAsTheBackendStoresThem_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("held");
        QTest::addColumn<QByteArray>("backend");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("a 502 that applied")
            << QString() << 502 << QStringLiteral("words \n") << QByteArray("words") << QStringList();
        QTest::newRow("a 503 after a stored save") << QStringLiteral("one\n") << 503 << QStringLiteral("two ")
                                                   << QByteArray("one") << QStringList{QStringLiteral("two")};
    }
    void clientTextsAreComparedAsTheBackendStoresThem()
    {
        QFETCH(QString, stored);
        QFETCH(int, failure);
        QFETCH(QString, held);
        QFETCH(QByteArray, backend);
        QFETCH(QStringList, sent);
        const EditRoute edit = editRoute("client");
        AppModelHarness h;
        signInWithLists(h);
        if (!stored.isEmpty()) {
            h.on(edit.route, edit.stored);
            QVERIFY(QCoro::waitFor(edit.save(*h.model, stored)));
        }
        h.on(edit.route, refused(failure));
        QVERIFY(!QCoro::waitFor(edit.save(*h.model, held)));
        h.on(edit.readRoute, edit.holding(backend));
        h.on(edit.route, edit.stored);
        h.peer.takeRequests();
        QStringList texts;
        recordTexts(h, edit, texts);
        h.clock->advance(EditOutbox::firstRetry);
        QTRY_VERIFY(!h.model->editOutbox().hasUnsaved());
        QVERIFY(h.model->editOutbox().conflicts().isEmpty());
        QCOMPARE(texts, sent);
    }

    // Each text set aside gets a file of its own: a later one never replaces an earlier one
    // the coach was told of.
    void setAsideTextsNeverReplaceEachOther()
    {
        const EditRoute edit = editRoute("notes");
        AppModelHarness h;
        signInWithLists(h);
        const EditOutbox::Key key{EditOutbox::Kind::notes, QStringLiteral("n-1")};
        QStringList told;
        for (const QString &mine : {QStringLiteral("mine 1"), QStringLiteral("mine 2")}) {
            h.on(edit.route, refused());
            QVERIFY(!QCoro::waitFor(edit.save(*h.model, mine)));
            h.on(edit.readRoute, edit.holding("theirs " + mine.toUtf8()));
            h.clock->advance(EditOutbox::lastRetry);
            QTRY_COMPARE(h.model->editOutbox().conflicts().size(), 1);
            const std::optional<QString> text = QCoro::waitFor(h.model->editOutbox().keepTheirs(key));
            QVERIFY(text);
            told << *text;
        }
        h.on(edit.route, refused(404));
        QVERIFY(!QCoro::waitFor(edit.save(*h.model, QStringLiteral("mine 3"))));
        told << h.model->errorMessage().value_or(QString());

        const QStringList files = setAsideNames(h.unsentFolder.path());
        QCOMPARE(files.size(), 3);
        QStringList texts;
        for (const QString &file : files)
            texts << QString::fromUtf8(contents(QDir(h.unsentFolder.path()).filePath(file)));
        texts.sort();
        QCOMPARE(texts, (QStringList{QStringLiteral("mine 1"), QStringLiteral("mine 2"), QStringLiteral("mine 3")}));
        for (int i = 0; i < 3; ++i) {
            const QString name =
                setAsideNames(h.unsentFolder.path()).filter(QStringLiteral("unsaved-notes-n-1-")).at(i);
            QVERIFY2(told.join(QLatin1Char('\n')).contains(name), qPrintable(name));
        }
    }

    // Notes typed for a meeting before its note was known, found to differ from notes of that
    // note held already: neither replaces the other; the meeting's are set aside, the coach
    // told where.
    void typingForAMeetingMeetsHeldNotesOfItsNote()
    {
        AppModelHarness h;
        signInWithLists(h);
        h.on("PATCH /notes/n-1", refused());
        h.on("GET /meetings/m-1/note", refused());
        QVERIFY(!QCoro::waitFor(h.model->saveRawNotes(QStringLiteral("m-1"), QStringLiteral("n-1"), "for the note")));
        QVERIFY(!QCoro::waitFor(h.model->saveRawNotes(QStringLiteral("m-1"), std::nullopt, "for the meeting")));
        QCOMPARE(h.model->editOutbox().heldKeys().size(), 2);

        h.on("GET /meetings/m-1/note", HttpPeer::Reply::json(200, noteReply("n-1")));
        QVERIFY(QCoro::waitFor(h.model->readNote(QStringLiteral("m-1"))).value);
        const QList<EditOutbox::Key> held{editKey("notes")};
        QTRY_COMPARE(h.model->editOutbox().heldKeys(), held);
        QCOMPARE(h.model->editOutbox().held(held.first(), EditOutbox::textField), QStringLiteral("for the note"));
        const QStringList files = setAsideNames(h.unsentFolder.path());
        QCOMPARE(files.size(), 1);
        QVERIFY(files.first().startsWith(QStringLiteral("unsaved-unreadNotes-m-1-")));
        QCOMPARE(contents(QDir(h.unsentFolder.path()).filePath(files.first())), QByteArray("for the meeting"));
        QTRY_VERIFY(h.model->errorMessage().value_or(QString()).contains(files.first()));
    }

    // Notes typed for a meeting before its note was known, then typed into the note itself
    // back to what it holds, which is let go unsent: the meeting's older text is not sent over
    // the coach's newer one once the note is read, but set aside, the coach told where.
    void typingForAMeetingIsOlderThanTypingIntoItsNote()
    {
        AppModelHarness h;
        signInWithLists(h);
        h.on("GET /meetings/m-1/note", refused());
        QVERIFY(!QCoro::waitFor(h.model->saveRawNotes(QStringLiteral("m-1"), std::nullopt, "typed blind")));
        h.on("GET /meetings/m-1/note", HttpPeer::Reply::json(200, noteReply("n-1")));
        QVERIFY(QCoro::waitFor(h.model->saveRawNotes(QStringLiteral("m-1"), QStringLiteral("n-1"), QString())));
        const QList<EditOutbox::Key> held{EditOutbox::Key{EditOutbox::Kind::unreadNotes, QStringLiteral("m-1")}};
        QCOMPARE(h.model->editOutbox().heldKeys(), held);

        QVERIFY(QCoro::waitFor(h.model->readNote(QStringLiteral("m-1"))).value);
        QTRY_COMPARE(h.model->editOutbox().heldKeys(), QList<EditOutbox::Key>());
        QCOMPARE(sends(h, "PATCH /notes/n-1"), 0);
        const QStringList files = setAsideNames(h.unsentFolder.path());
        QCOMPARE(files.size(), 1);
        QVERIFY(files.first().startsWith(QStringLiteral("unsaved-unreadNotes-m-1-")));
        QCOMPARE(contents(QDir(h.unsentFolder.path()).filePath(files.first())), QByteArray("typed blind"));
        QTRY_VERIFY(h.model->errorMessage().value_or(QString()).contains(files.first()));
    }

    // A client's retry sends the fields the coach set and takes the others from the newest
    // record known: a name changed elsewhere meanwhile is not reverted.
    void aClientRetryKeepsFieldsChangedElsewhere()
    {
        AppModelHarness h;
        signInWithLists(h);
        h.on("PATCH /clients/c-1", refused());
        const EditOutbox::Fields edit{{EditOutbox::notesPrivateField, QStringLiteral("private words")}};
        QCOMPARE(QCoro::waitFor(h.model->updateClient(QStringLiteral("c-1"), edit)), std::nullopt);
        QCOMPARE(h.body("PATCH /clients/c-1"),
                 (QJsonObject{{"name", "Ann"}, {"email", QJsonValue::Null}, {"notes_private", "private words"}}));

        h.on("GET /clients", HttpPeer::Reply::json(200, R"({"clients":[)" + clientJson("c-1", "Annie") + "]}"));
        QCoro::waitFor(h.model->loadClients());
        h.on("GET /clients/c-1/summary", HttpPeer::Reply::json(200, clientSummaryReply(clientJson("c-1", "Annie"))));
        h.peer.takeRequests();
        h.on("PATCH /clients/c-1", HttpPeer::Reply::json(200, R"({"client":)" + clientJson("c-1", "Annie") + '}'));
        h.clock->advance(EditOutbox::firstRetry);
        QTRY_VERIFY(!h.model->editOutbox().hasUnsaved());
        QCOMPARE(h.body("PATCH /clients/c-1"),
                 (QJsonObject{{"name", "Annie"}, {"email", QJsonValue::Null}, {"notes_private", "private words"}}));
    }

    void refusalsForGood_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("setAside");
        QTest::newRow("notes of a deleted note") << QByteArray("notes") << 404 << QByteArray("typed words");
        QTest::newRow("notes refused as invalid") << QByteArray("notes") << 400 << QByteArray("typed words");
        QTest::newRow("title of a meeting gone") << QByteArray("title") << 410 << QByteArray("typed words");
        QTest::newRow("client notes refused")
            << QByteArray("client") << 422 << QByteArray("Private notes:\ntyped words");
    }

    // A refusal the backend will never change its mind on ends the retries: the text is set
    // aside in a plain owner-only file of the data folder, the coach is told once where, and
    // nothing counts as kept to be sent again. Refused on a retry, with no caller to report
    // it, the keeper tells it itself.
    void refusalsForGood()
    {
        QFETCH(QByteArray, kind);
        QFETCH(int, status);
        QFETCH(QByteArray, setAside);
        const EditRoute edit = editRoute(kind);
        AppModelHarness h;
        signInWithLists(h);
        h.on(edit.route, refused());
        QVERIFY(!QCoro::waitFor(edit.save(*h.model, QStringLiteral("typed words"))));
        h.model->setErrorMessage(std::nullopt);
        h.on(edit.route, refused(status));
        h.clock->advance(EditOutbox::firstRetry);
        QTRY_VERIFY(!h.model->editOutbox().hasUnsaved());
        const QStringList files = QDir(h.unsentFolder.path()).entryList({QStringLiteral("unsaved-*.txt")});
        QCOMPARE(files.size(), 1);
        const QString path = QDir(h.unsentFolder.path()).filePath(files.first());
        QCOMPARE(contents(path), setAside);
        QCOMPARE(fileMode(path), mode_t(0600));
        QVERIFY(h.model->errorMessage());
        QVERIFY(h.model->errorMessage()->contains(files.first()));
        QCOMPARE(h.model->editOutbox().sendFailure(), std::nullopt); // nothing waits for a retry
        QVERIFY(!QFile::exists(h.model->editOutbox().filePath(QStringLiteral("u-1"))));
        h.peer.takeRequests();
        h.clock->advance(EditOutbox::lastRetry);
        QCoreApplication::processEvents();
        QCOMPARE(sends(h, edit.route), 0);
    }

    // A meeting deleted here takes its held notes and title with it.
    void deletingAMeetingDropsItsEdits()
    {
        AppModelHarness h;
        signInWithLists(h);
        h.on("PATCH /notes/n-1", refused());
        h.on("PATCH /meetings/m-1", refused());
        QVERIFY(!QCoro::waitFor(h.model->saveRawNotes(QStringLiteral("m-1"), QStringLiteral("n-1"), "notes")));
        QVERIFY(!QCoro::waitFor(h.model->setMeetingTitle(QStringLiteral("m-1"), QStringLiteral("title"))));
        QVERIFY(h.model->editOutbox().hasUnsaved());
        h.on("DELETE /meetings/m-1", HttpPeer::Reply::json(200, "{}"));
        QVERIFY(QCoro::waitFor(h.model->deleteMeeting(QStringLiteral("m-1"))));
        QVERIFY(!h.model->editOutbox().hasUnsaved());
        QVERIFY(!QFile::exists(h.model->editOutbox().filePath(QStringLiteral("u-1"))));
    }

    // A save hanging through a sign-out and a sign-in of the same account keeps the new
    // sign-in's send of the item until it has ended, which a read then tells: one send of an
    // item in flight at a time, whichever sign-in made it.
    void aNewSignInWaitsForAnOldSend_data()
    {
        QTest::addColumn<bool>("applied");
        QTest::newRow("the old send applied") << true;
        QTest::newRow("the old send failed") << false;
    }
    void aNewSignInWaitsForAnOldSend()
    {
        QFETCH(bool, applied);
        const EditRoute edit = editRoute("notes");
        AppModelHarness h;
        signInWithLists(h);
        h.on(edit.route, HttpPeer::Reply::hang());
        auto hanging = edit.save(*h.model, QStringLiteral("words"));
        QTRY_COMPARE(h.peer.heldCount(), 1);
        h.model->logout();
        h.on(edit.readRoute, edit.holding(applied ? "words" : ""));
        h.on(edit.route, edit.stored);
        h.signIn("tok-2");
        // The screen saves the same text again.
        auto again = edit.save(*h.model, QStringLiteral("words"));
        h.clock->advance(EditOutbox::earlierSendWait / 2);
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(sends(h, edit.route), 0);
        QCOMPARE(h.peer.heldCount(), 1);

        QVERIFY(h.peer.answerHeld(applied ? edit.stored : refused()));
        QVERIFY(!QCoro::waitFor(std::move(hanging)));
        QCOMPARE(QCoro::waitFor(std::move(again)), true);
        QVERIFY(!h.model->editOutbox().hasUnsaved());
        QCOMPARE(sends(h, edit.route), applied ? 0 : 1);
        QVERIFY(h.model->editOutbox().conflicts().isEmpty());
    }

    // The notes file of earlier versions is read at the sign-in and moved to the new file.
    // Its notes name no meeting and no text they started from: the note is found among the
    // meetings' and sent only over nothing.
    void anOldNotesFileIsMoved_data()
    {
        QTest::addColumn<QByteArray>("backend");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("over an empty note") << QByteArray() << QStringList{QStringLiteral("old words")};
        QTest::newRow("over newer notes") << QByteArray("newer words") << QStringList();
    }
    void anOldNotesFileIsMoved()
    {
        QFETCH(QByteArray, backend);
        QFETCH(QStringList, sent);
        AppModelHarness h;
        const QString old = KeptFile::accountPath(h.unsentFolder.path(), QStringLiteral("u-1"), u"notes-", u".json");
        QVERIFY(!KeptFile::write(old, R"({"notes":[{"noteId":"n-1","text":"old words"}]})"));
        const EditRoute edit = editRoute("notes");
        h.once("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-0", "m-1"})));
        h.on("GET /meetings/m-0/note", HttpPeer::Reply::json(404, errorReply("none")));
        h.on(edit.readRoute, edit.holding(backend));
        QStringList texts;
        recordTexts(h, edit, texts);
        h.on(edit.route, edit.stored);
        h.signIn();
        const EditOutbox::Key key{EditOutbox::Kind::notes, QStringLiteral("n-1")};
        QVERIFY(!QFile::exists(old));
        if (sent.isEmpty()) {
            QTRY_COMPARE(h.model->editOutbox().conflicts().size(), 1);
            QCOMPARE(h.model->editOutbox().conflicts().constFirst().owner, QStringLiteral("m-1"));
            QCOMPARE(h.model->editOutbox().held(key, EditOutbox::textField), QStringLiteral("old words"));
            QVERIFY(contents(h.model->editOutbox().filePath(QStringLiteral("u-1"))).contains("old words"));
        } else {
            QTRY_VERIFY(!h.model->editOutbox().hasUnsaved());
        }
        QCOMPARE(texts, sent);
    }

    // An old notes file a kill left beside the new one is never read again, even once the
    // new one is gone: it goes at the next sign-in.
    void anOldNotesFileLeftBesideTheNewOneIsNeverRead()
    {
        AppModelHarness h;
        const QString old = KeptFile::accountPath(h.unsentFolder.path(), QStringLiteral("u-1"), u"notes-", u".json");
        QVERIFY(!KeptFile::write(old, R"({"notes":[{"noteId":"n-1","text":"old words"}]})"));
        const QString file = h.model->editOutbox().filePath(QStringLiteral("u-1"));
        QVERIFY(!KeptFile::write(file, R"({"edits":[]})"));
        QStringList texts;
        recordTexts(h, editRoute("notes"), texts);
        h.signIn();
        QVERIFY(!h.model->editOutbox().hasUnsaved());
        QVERIFY(!QFile::exists(old));
        QVERIFY(!QFile::exists(file));
        h.model->logout();
        h.signIn();
        QVERIFY(!h.model->editOutbox().hasUnsaved());
        h.drain();
        QCOMPARE(texts, QStringList());
    }
};

QTEST_GUILESS_MAIN(TestAppModelEdits)
#include "tst_appmodel_edits.moc"
