// The meeting screen's saves: the debounced and immediate title and raw-notes saves, the
// title's adoption of the stored one, the client choice with its suggested title, and the
// template choice.

#include "NoteScreenHarness.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

using namespace cobblewick;
using namespace cobblewick::testing;

namespace {

const QByteArray kPatchMeeting = "PATCH /meetings/m-1";
const QByteArray kPatchNotes = "PATCH /notes/n-1";
const QByteArray kNote = "GET /meetings/m-1/note";
const QByteArray kMeetings = R"([{"id":"m-1","title":"Weekly","client_id":"c-0","starts_at":"2025-06-12T09:00:00Z"}])";
const QByteArray kClients = R"([{"id":"c-0","name":"Bo"},{"id":"c-1","name":"Ann"}])";

// The backend accepts edits: it answers a save of the meeting with this title and client,
// lists the meetings as prepared, and reads back what each save stored.
void acceptEdits(NoteScreenHarness &h, const QString &title = QStringLiteral("Weekly"),
                 const QString &clientId = QStringLiteral("c-0"), const QByteArray &listed = kMeetings)
{
    QJsonObject meeting{{"id", "m-1"}, {"title", title}};
    if (!clientId.isEmpty())
        meeting.insert("client_id", clientId);
    h.on(kPatchMeeting, HttpPeer::Reply::json(200, compact(QJsonObject{{"meeting", meeting}})));
    h.on("GET /meetings", HttpPeer::Reply::json(200, R"({"meetings":)" + listed + '}'));
    h.on(kPatchNotes, HttpPeer::Reply::json(200, noteJson("ready_for_review")));
    h.servesSaved();
}

} // namespace

class TestNoteSaves : public QObject {
    Q_OBJECT

private slots:
    // Keystrokes less than 700 ms apart send nothing; 700 ms after the last one the title
    // goes out once, trimmed, and the field loses its surrounding spaces.
    void steadyTypingSendsOneTrimmedTitle()
    {
        NoteScreenHarness h;
        h.prepare(kMeetings, kClients);
        auto screen = h.openLoaded();
        acceptEdits(h, "Weekly sync");
        for (const QString text : {" W", " Week", " Weekly s", " Weekly sync "}) {
            screen->setTitle(text);
            h.screenClock->advance(600ms);
        }
        QCOMPARE(h.peer.requests().size(), 0);
        h.screenClock->advance(100ms);
        QVERIFY(h.waitForRequests(3));
        QTRY_COMPARE(screen->lastPersistedTitle(), QStringLiteral("Weekly sync"));
        // The save's read of the title, the save, the reload.
        QCOMPARE(h.requests(), (QStringList{"GET /meetings", "PATCH /meetings/m-1", "GET /meetings"}));
        QCOMPARE(h.body(kPatchMeeting), (QJsonObject{{"title", "Weekly sync"}}));
        QCOMPARE(h.arrivals[1], 2400ms + 100ms);
        QCOMPARE(screen->title(), QStringLiteral("Weekly sync"));
    }

    void editsThatSendNothing_data()
    {
        QTest::addColumn<QStringList>("edits");
        QTest::newRow("blank") << QStringList{"  \n "};
        QTest::newRow("the stored title") << QStringList{"Weekly"};
        QTest::newRow("back to the stored title") << QStringList{"Other", "Weekly"};
        QTest::newRow("blank after a title") << QStringList{"Other", " "};
    }

    // No debounced save for a blank or unchanged title; a later edit that schedules nothing
    // still cancels the waiting save, and nothing stays held. Return, focus loss and leave
    // send a blank or unchanged title neither.
    void editsThatSendNothing()
    {
        QFETCH(QStringList, edits);
        NoteScreenHarness h;
        h.prepare(kMeetings, kClients);
        acceptEdits(h);
        auto screen = h.openLoaded();
        for (const QString &edit : edits) {
            screen->setTitle(edit);
            h.screenClock->advance(300ms);
        }
        h.screenClock->advance(1s);
        QCOMPARE(h.screenClock->pendingCount(), 0);
        screen->titleSubmitted();
        screen->titleFocusChanged(false);
        QVERIFY(!h.model->editOutbox().hasUnsaved());
        screen->leave();
        h.drain(); // nor are the untouched raw notes sent on leaving
        QCOMPARE(h.requests(), QStringList());
    }

    void anUntouchedTitleIsNotSent_data()
    {
        QTest::addColumn<QByteArray>("meetings");
        QTest::addColumn<QString>("shown");
        QTest::newRow("listed") << kMeetings << "Weekly";
        QTest::newRow("not listed: the placeholder") << QByteArray("[]") << "New note";
    }

    // A title goes only when the coach typed it: leaving, Return, focus loss and a flush
    // send nothing of a title never touched, not even the placeholder of a meeting the list
    // does not hold, which would rename it (or be refused, the meeting being gone).
    void anUntouchedTitleIsNotSent()
    {
        QFETCH(QByteArray, meetings);
        QFETCH(QString, shown);
        NoteScreenHarness h;
        h.prepare(meetings, kClients);
        acceptEdits(h);
        auto screen = h.openLoaded();
        QCOMPARE(screen->title(), shown);
        screen->titleFocusChanged(true);
        screen->titleSubmitted();
        screen->titleFocusChanged(false);
        QCoro::waitFor(h.model->editOutbox().flush());
        screen->leave();
        h.drain();
        QCOMPARE(h.requests().filter("PATCH"), QStringList());
        QVERIFY(!h.model->errorMessage());
    }

    // Two screens of one meeting (two windows) show one text: what one types the other
    // shows at once, so typing in the other goes on from it and stores nothing over it.
    void twoScreensOfOneMeetingShowOneText()
    {
        NoteScreenHarness h;
        h.prepare(kMeetings, kClients);
        auto first = h.openLoaded("draft");
        auto second = h.openLoaded("draft");
        acceptEdits(h, "Weekly one");
        first->rawNotesEdited([] { return QStringLiteral("stored notes W1MORE"); });
        QCOMPARE(second->rawNotes(), QStringLiteral("stored notes W1MORE"));
        h.screenClock->advance(NoteScreenModel::saveDebounce);
        QTRY_COMPARE(h.requests().count(QString::fromUtf8(kPatchNotes)), 1);
        QTRY_VERIFY(!h.model->editOutbox().hasUnsaved());
        QCOMPARE(second->rawNotes(), QStringLiteral("stored notes W1MORE"));

        second->setRawNotes(second->rawNotes() + QStringLiteral(" W2MORE"));
        QCOMPARE(first->rawNotes(), QStringLiteral("stored notes W1MORE W2MORE"));
        first->setTitle(QStringLiteral("Weekly one"));
        QCOMPARE(second->title(), QStringLiteral("Weekly one"));
        h.screenClock->advance(NoteScreenModel::saveDebounce);
        QTRY_VERIFY(!h.model->editOutbox().hasUnsaved());
        first->leave();
        second->leave();
        h.drain();
        QCOMPARE(h.requests().count(QString::fromUtf8(kPatchNotes)), 2);
        QCOMPARE(h.body(kPatchNotes, 1).value("raw_user_notes_markdown").toString(),
                 QStringLiteral("stored notes W1MORE W2MORE"));
        QCOMPARE(h.requests().count(QString::fromUtf8(kPatchMeeting)), 1);
    }

    // Typed in one window and taken back there, the title is the stored one again in the
    // other window too: typing there goes on from it.
    void aTitleTakenBackShowsInTheOtherWindow()
    {
        NoteScreenHarness h;
        h.prepare(kMeetings, kClients);
        auto first = h.openLoaded();
        auto second = h.openLoaded();
        acceptEdits(h, "Weekly 2");
        first->setTitle(QStringLiteral("Weekly!"));
        QCOMPARE(second->title(), QStringLiteral("Weekly!"));
        first->setTitle(QStringLiteral("Weekly"));
        QCOMPARE(second->title(), QStringLiteral("Weekly"));
        QVERIFY(!h.model->editOutbox().hasUnsaved());

        second->setTitle(second->title() + QStringLiteral(" 2"));
        QCOMPARE(first->title(), QStringLiteral("Weekly 2"));
        h.screenClock->advance(NoteScreenModel::saveDebounce);
        QTRY_VERIFY(!h.model->editOutbox().hasUnsaved());
        first->leave();
        second->leave();
        h.drain();
        QCOMPARE(h.requests().count(QString::fromUtf8(kPatchMeeting)), 1);
        QCOMPARE(h.body(kPatchMeeting), (QJsonObject{{"title", "Weekly 2"}}));
    }

    void immediateSaves_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::newRow("Return") << "return";
        QTest::newRow("focus loss") << "focus";
        QTest::newRow("leave") << "leave";
    }

    // Return, losing focus and leaving send the title at once and cancel the waiting save;
    // gaining focus does nothing.
    void immediateSaves()
    {
        QFETCH(QString, trigger);
        NoteScreenHarness h;
        h.prepare(kMeetings, kClients);
        auto screen = h.openLoaded();
        acceptEdits(h, "Mine");
        screen->setTitle(QStringLiteral("Mine "));
        h.screenClock->advance(200ms);
        screen->titleFocusChanged(true);
        QCOMPARE(h.peer.requests().size(), 0);
        if (trigger == "return")
            screen->titleSubmitted();
        else if (trigger == "focus")
            screen->titleFocusChanged(false);
        else
            screen->leave();
        QVERIFY(h.waitForRequests(1));
        QCOMPARE(h.screenClock->pendingCount(), 0);
        QTRY_COMPARE(screen->lastPersistedTitle(), QStringLiteral("Mine"));
        h.screenClock->advance(1s);
        QCOMPARE(h.requests().count(QStringLiteral("PATCH /meetings/m-1")), 1);
        QCOMPARE(h.body(kPatchMeeting), (QJsonObject{{"title", "Mine"}}));
        QCOMPARE(h.arrivals[0], 200ms);
    }

    void writeBack_data()
    {
        QTest::addColumn<QString>("typedMeanwhile");
        QTest::addColumn<QString>("field");
        QTest::newRow("nothing typed: trimmed") << QString() << "Mine";
        QTest::newRow("only spaces added") << " Mine  " << "Mine";
        QTest::newRow("typing kept") << " Mine and more" << " Mine and more";
    }

    // A save writes the field back only while it still holds the sent title.
    void writeBack()
    {
        QFETCH(QString, typedMeanwhile);
        QFETCH(QString, field);
        NoteScreenHarness h;
        h.prepare(kMeetings, kClients);
        auto screen = h.openLoaded();
        acceptEdits(h, "Mine");
        h.on(kPatchMeeting, HttpPeer::Reply::hang());
        screen->setTitle(QStringLiteral(" Mine "));
        screen->titleSubmitted();
        QVERIFY(h.waitForRequests(2)); // its read, then the save
        if (!typedMeanwhile.isNull())
            screen->setTitle(typedMeanwhile);
        QVERIFY(h.peer.answerHeld(HttpPeer::Reply::json(200, meetingReply("m-1", R"("title":"Mine")"))));
        QTRY_COMPARE(screen->lastPersistedTitle(), QStringLiteral("Mine"));
        QCOMPARE(screen->title(), field);
    }

    // Raw notes go out 700 ms after every edit, also when the text is what the backend has.
    void rawNotesOnEveryDebouncedEdit()
    {
        NoteScreenHarness h;
        h.prepare(kMeetings, kClients);
        auto screen = h.openLoaded();
        acceptEdits(h);
        int sent = 0;
        for (const QString text : {"stored notes!", "stored notes"}) {
            screen->setRawNotes(text);
            h.screenClock->advance(699ms);
            screen->setRawNotes(text + QLatin1Char(' '));
            screen->setRawNotes(text);
            h.screenClock->advance(700ms);
            sent += 2; // a read of the note, then the save
            QVERIFY(h.waitForRequests(sent));
        }
        QCOMPARE(
            h.requests(),
            (QStringList{QString::fromUtf8(kNote), "PATCH /notes/n-1", QString::fromUtf8(kNote), "PATCH /notes/n-1"}));
        QCOMPARE(h.body(kPatchNotes, 0), (QJsonObject{{"raw_user_notes_markdown", "stored notes!"}}));
        QCOMPARE(h.body(kPatchNotes, 1), (QJsonObject{{"raw_user_notes_markdown", "stored notes"}}));
        QCOMPARE(h.arrivals, (QList<Scheduler::Duration>{1399ms, 1399ms, 2798ms, 2798ms}));
        // Typing into the editor keeps the editor: the stored notes decide the branch.
        QCOMPARE(screen->content(), NoteScreenModel::Content::rawNotesText);
    }

    // Leaving less than 700 ms after typing sends the title and the notes once each, at
    // once; both finish after the view has let the screen go.
    void leavingSavesEachOnceAfterTheViewIsGone()
    {
        NoteScreenHarness h;
        h.prepare(kMeetings, kClients);
        auto screen = h.openLoaded();
        acceptEdits(h, "Mine");
        screen->setTitle(QStringLiteral("Mine"));
        screen->setRawNotes(QStringLiteral("typed"));
        h.screenClock->advance(500ms);
        QSignalSpy persisted(screen.get(), &NoteScreenModel::lastPersistedTitleChanged);
        std::weak_ptr<NoteScreenModel> weak = screen;
        screen->leave();
        screen.reset();
        QVERIFY(!weak.expired());
        QVERIFY(QTest::qWaitFor([&] { return weak.expired(); }));
        QCOMPARE(persisted.count(), 1);
        h.screenClock->advance(2s);
        // Each save after its own read; the title's reload after its save.
        const QStringList requests = h.requests();
        QCOMPARE(requests.size(), 5);
        QVERIFY(requests.indexOf("GET /meetings") < requests.indexOf("PATCH /meetings/m-1"));
        QVERIFY(requests.indexOf("PATCH /meetings/m-1") < requests.lastIndexOf("GET /meetings"));
        QVERIFY(requests.indexOf(QString::fromUtf8(kNote)) < requests.indexOf("PATCH /notes/n-1"));
        QCOMPARE(requests.count("PATCH /notes/n-1"), 1);
        QCOMPARE(h.body(kPatchMeeting), (QJsonObject{{"title", "Mine"}}));
        QCOMPARE(h.body(kPatchNotes), (QJsonObject{{"raw_user_notes_markdown", "typed"}}));
        QCOMPARE(h.arrivals, QList<Scheduler::Duration>(5, 500ms));
    }

    // A reload adopts the backend's raw notes only while no typed text waits to be stored.
    void reloadKeepsUnsavedTyping()
    {
        NoteScreenHarness h;
        h.prepare(kMeetings, kClients);
        auto screen = h.openLoaded();
        h.on(kPatchNotes, HttpPeer::Reply::json(500, errorReply("down")));
        screen->setRawNotes(QStringLiteral("typed"));
        QCoro::waitFor(screen->load(false, false));
        QCOMPARE(screen->rawNotes(), QStringLiteral("typed"));
        h.screenClock->advance(700ms); // the save fails: still unsaved
        QVERIFY(h.waitForRequests(4));
        QTest::qWait(50);
        QCoro::waitFor(screen->load(false, false));
        QCOMPARE(screen->rawNotes(), QStringLiteral("typed"));

        h.on(kPatchNotes, HttpPeer::Reply::json(200, noteJson("ready_for_review")));
        QCoro::waitFor(screen->saveRawNotesNow());
        h.on("GET /meetings/m-1/note", HttpPeer::Reply::json(200, noteJson("ready_for_review", R"("raw_user_notes_markdown":"from elsewhere")")));
        QCoro::waitFor(screen->load(false, false));
        QCOMPARE(screen->rawNotes(), QStringLiteral("from elsewhere"));
    }

    void aLateNoteReadKeepsWhatWasTyped_data()
    {
        QTest::addColumn<bool>("poll"); // else a reload
        QTest::addColumn<bool>("readAnsweredFirst");
        QTest::newRow("poll answered after the save") << true << false;
        QTest::newRow("poll answered before the save") << true << true;
        QTest::newRow("reload answered after the save") << false << false;
        QTest::newRow("reload answered before the save") << false << true;
    }

    // A note read that left before the notes' save was answered never takes back what was
    // typed, whichever reply comes first: the field (so the editor's text and caret) stays,
    // and the next save carries everything typed. A read that leaves later is taken.
    void aLateNoteReadKeepsWhatWasTyped()
    {
        QFETCH(bool, poll);
        QFETCH(bool, readAnsweredFirst);
        NoteScreenHarness h;
        h.prepare(kMeetings, kClients);
        const QByteArray state = poll ? "processing" : "ready_for_review";
        const auto note = [&](const QByteArray &raw) {
            return HttpPeer::Reply::json(200, noteJson(state, "\"raw_user_notes_markdown\":\"" + raw + '"'));
        };
        h.scriptReads(state);
        h.on(kNote, note(""));
        auto screen = h.open();
        std::optional<QCoro::Task<void>> keyed;
        std::optional<QCoro::Task<void>> reload;
        if (poll) {
            keyed = screen->initialLoad();
            QVERIFY(h.waitForPending(1));
        } else {
            h.load(*screen);
        }
        acceptEdits(h);
        // The screen's read waits; the save's own read finds what is stored.
        h.on(kNote, note(""));
        h.on(kPatchNotes, HttpPeer::Reply::hang());
        h.forget();
        const auto sendRead = [&] {
            h.once(kNote, HttpPeer::Reply::hang());
            if (poll)
                h.screenClock->advance(NoteScreenModel::pollInterval);
            else
                reload = screen->load(false, false);
        };
        const QString typed = QStringLiteral("agreed: weekly call");
        if (readAnsweredFirst)
            sendRead();
        QTRY_COMPARE(h.peer.heldCount(), readAnsweredFirst ? 1 : 0);
        screen->setRawNotes(typed);
        // A reload holds the debounce back: the save is the immediate one.
        if (reload)
            screen->saveRawNotesNow();
        h.screenClock->advance(NoteScreenModel::saveDebounce);
        QTRY_COMPARE(h.peer.heldCount(), readAnsweredFirst ? 2 : 1);
        if (!readAnsweredFirst)
            sendRead();
        QTRY_COMPARE(h.peer.heldCount(), 2);

        QSignalSpy notesWritten(screen.get(), &NoteScreenModel::rawNotesChanged);
        QVERIFY(h.answerHeld(readAnsweredFirst ? note("") : note(typed.toUtf8())));
        QTRY_COMPARE(h.clock->pendingCount(), 1);
        QVERIFY(h.answerHeld(readAnsweredFirst ? note(typed.toUtf8()) : note("")));
        QTRY_COMPARE(h.clock->pendingCount(), 0);
        if (reload)
            QCoro::waitFor(std::move(*reload));
        QCOMPARE(screen->rawNotes(), typed);
        QCOMPARE(notesWritten.count(), 0);

        h.on(kPatchNotes, note(typed.toUtf8() + "\\nnext"));
        screen->setRawNotes(typed + QStringLiteral("\nnext"));
        h.screenClock->advance(NoteScreenModel::saveDebounce);
        QTRY_VERIFY(h.request(kPatchNotes, 1));
        QCOMPARE(h.body(kPatchNotes, 1), (QJsonObject{{"raw_user_notes_markdown", typed + QStringLiteral("\nnext")}}));
        QTRY_COMPARE(h.clock->pendingCount(), 0);

        h.on(kNote,
             HttpPeer::Reply::json(200, noteJson("ready_for_review", R"("raw_user_notes_markdown":"from elsewhere")")));
        if (poll) {
            h.screenClock->advance(NoteScreenModel::pollInterval);
            QCoro::waitFor(std::move(*keyed));
        } else {
            QCoro::waitFor(screen->load(false, false));
        }
        QCOMPARE(screen->rawNotes(), QStringLiteral("from elsewhere"));
    }

    void aLateListReadKeepsTheSavedTitle_data()
    {
        QTest::addColumn<bool>("readAnsweredFirst");
        QTest::newRow("list answered after the save") << false;
        QTest::newRow("list answered before the save") << true;
    }

    // A meeting list read that left before the title's save, answered before or after it,
    // neither brings the older title back into the field nor into the meeting.
    void aLateListReadKeepsTheSavedTitle()
    {
        QFETCH(bool, readAnsweredFirst);
        NoteScreenHarness h;
        h.prepare(kMeetings, kClients);
        auto screen = h.openLoaded();
        const QString plan = QStringLiteral("Weekly plan");
        const QByteArray planMeeting = R"({"id":"m-1","title":"Weekly plan","client_id":"c-0"})";
        const HttpPeer::Reply older = HttpPeer::Reply::json(200, R"({"meetings":)" + kMeetings + '}');
        h.once("GET /meetings", HttpPeer::Reply::hang());
        h.on("GET /meetings", older);
        h.servesSaved();
        const HttpPeer::Reply saved = HttpPeer::Reply::json(200, R"({"meeting":)" + planMeeting + '}');
        h.on(kPatchMeeting, readAnsweredFirst ? HttpPeer::Reply::hang() : saved);
        // The window reads the list, as on activation.
        auto late = h.model->loadMeetings();
        QTRY_COMPARE(h.peer.heldCount(), 1);
        screen->titleFocusChanged(true);
        screen->setTitle(plan);
        screen->titleSubmitted();
        if (readAnsweredFirst) {
            QTRY_COMPARE(h.peer.heldCount(), 2);
            QVERIFY(h.peer.answerHeld(older));
            QCoro::waitFor(std::move(late));
            screen->seedFromMeeting(true, true);
            QCOMPARE(screen->title(), plan);
            QVERIFY(h.answerHeld(saved));
        }
        QTRY_COMPARE(screen->lastPersistedTitle(), plan);
        if (!readAnsweredFirst) {
            QVERIFY(h.peer.answerHeld(older));
            QCoro::waitFor(std::move(late));
        }
        screen->seedFromMeeting(true, true);
        QCOMPARE(screen->title(), plan);
        QCOMPARE(screen->lastPersistedTitle(), plan);
        QCOMPARE(h.model->meetings().first().title, plan);
        QCOMPARE(h.requests().count("PATCH /meetings/m-1"), 1);
    }

    void placeholders_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("placeholder");
        QTest::newRow("empty") << "" << true;
        QTest::newRow("blanks") << " \n\t" << true;
        QTest::newRow("New note") << "New note" << true;
        QTest::newRow("NEW NOTE padded") << "  NEW NOTE \n" << true;
        QTest::newRow("untitled note") << "Untitled note" << true;
        QTest::newRow("untitled session") << "UNTITLED Session" << true;
        QTest::newRow("session") << "session" << true;
        QTest::newRow("bare untitled") << "Untitled" << false;
        QTest::newRow("session 1") << "Session 1" << false;
        QTest::newRow("new  note") << "new  note" << false;
    }

    void placeholders()
    {
        QFETCH(QString, title);
        QFETCH(bool, placeholder);
        QCOMPARE(NoteScreenModel::shouldAutoGenerateTitle(title), placeholder);
    }

    void syncFromMeeting_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("result");
        QTest::newRow("empty field") << "" << "Backend";
        QTest::newRow("last stored, padded") << " Weekly \n" << "Backend";
        QTest::newRow("placeholder") << " new NOTE" << "Backend";
        QTest::newRow("bare untitled is the coach's") << "untitled" << "untitled";
        QTest::newRow("the coach's own") << "Mine" << "Mine";
    }

    // Seeding puts the stored title into a field that holds nothing of the coach's own;
    // the last stored title always moves.
    void syncFromMeeting()
    {
        QFETCH(QString, field);
        QFETCH(QString, result);
        NoteScreenHarness h;
        h.prepare(kMeetings, kClients);
        auto screen = h.openLoaded();
        screen->setTitle(field);
        screen->syncTitleFromMeeting(QStringLiteral("Backend"));
        QCOMPARE(screen->title(), result);
        QCOMPARE(screen->lastPersistedTitle(), QStringLiteral("Backend"));
    }

    // While the coach types into the focused field, a seed leaves what is typed (here, a
    // field cleared to type anew); once the field is left, the stored title fills it again.
    void seedingSparesTheTitleBeingTyped()
    {
        NoteScreenHarness h;
        h.prepare(kMeetings, kClients);
        auto screen = h.openLoaded();
        screen->titleFocusChanged(true);
        screen->setTitle(QString());
        screen->syncTitleFromMeeting(QStringLiteral("Backend"));
        QCOMPARE(screen->title(), QString());
        QCOMPARE(screen->lastPersistedTitle(), QStringLiteral("Backend"));
        screen->titleFocusChanged(false);
        screen->syncTitleFromMeeting(QStringLiteral("Backend"));
        QCOMPARE(screen->title(), QStringLiteral("Backend"));
        QTest::qWait(50);
        QCOMPARE(h.peer.requests().size(), 0);
    }

    void clientChoice_data()
    {
        QTest::addColumn<QByteArray>("storedTitle");
        QTest::addColumn<QString>("client");     // empty: the no-client entry
        QTest::addColumn<QString>("title");      // the field at once
        QTest::addColumn<QJsonObject>("clientBody");
        QTest::addColumn<bool>("titleSent");
        QTest::newRow("untitled session in capitals") << QByteArray("UNTITLED SESSION") << "c-1" << "Ann - Jun 12"
                                                      << QJsonObject{{"client_id", "c-1"}} << true;
        QTest::newRow("no stored title") << QByteArray() << "c-1" << "Ann - Jun 12"
                                         << QJsonObject{{"client_id", "c-1"}} << true;
        QTest::newRow("bare untitled stays") << QByteArray("untitled") << "c-1" << "untitled"
                                             << QJsonObject{{"client_id", "c-1"}} << false;
        QTest::newRow("no client") << QByteArray("New note") << QString() << "New note"
                                   << QJsonObject{{"client_id", QJsonValue::Null}} << false;
        QTest::newRow("unknown client") << QByteArray("New note") << "c-404" << "New note"
                                        << QJsonObject{{"client_id", "c-404"}} << false;
    }

    // A client choice shows at once, suggests a title for a placeholder title, and sends the
    // client before the title.
    void clientChoice()
    {
        QFETCH(QByteArray, storedTitle);
        QFETCH(QString, client);
        QFETCH(QString, title);
        QFETCH(QJsonObject, clientBody);
        QFETCH(bool, titleSent);
        NoteScreenHarness h;
        QJsonObject meeting{{"id", "m-1"}, {"client_id", "c-0"}, {"starts_at", "2025-06-12T09:00:00Z"}};
        if (!storedTitle.isNull())
            meeting.insert("title", QString::fromUtf8(storedTitle));
        h.prepare(compact(QJsonArray{meeting}), kClients);
        auto screen = h.openLoaded();
        acceptEdits(h, title, client, compact(QJsonArray{meeting}));
        const std::optional<QString> choice = client.isEmpty() ? std::nullopt : std::optional(client);
        screen->setClient(choice);
        QCOMPARE(screen->clientId(), choice);
        QCOMPARE(screen->effectiveClientId(), choice);
        QCOMPARE(screen->title(), title);
        if (titleSent)
            QCOMPARE(screen->lastPersistedTitle(), title);
        // The client's save and the reload, then the title's read, save and reload.
        QStringList expected{"PATCH /meetings/m-1", "GET /meetings"};
        if (titleSent)
            expected << "GET /meetings"
                     << "PATCH /meetings/m-1"
                     << "GET /meetings";
        QVERIFY(h.waitForRequests(expected.size()));
        QTest::qWait(50);
        QCOMPARE(h.requests(), expected);
        QCOMPARE(h.body(kPatchMeeting, 0), clientBody);
        if (titleSent)
            QCOMPARE(h.body(kPatchMeeting, 1), (QJsonObject{{"title", title}}));
        QCOMPARE(screen->clientId(), choice);
        QCOMPARE(screen->selectedClient().has_value(), client == "c-1");
    }

    // Both updates fail: the last stored title goes back, so the suggestion is sent again
    // later, and the chip follows the record's client again.
    void failedClientChoiceRestoresAndReseeds()
    {
        NoteScreenHarness h;
        const QByteArray listed =
            R"([{"id":"m-1","title":"New note","client_id":"c-0","starts_at":"2025-06-12T09:00:00Z"}])";
        h.prepare(listed, kClients);
        auto screen = h.openLoaded();
        h.on("GET /meetings", HttpPeer::Reply::json(200, R"({"meetings":)" + listed + '}'));
        h.on(kPatchMeeting, HttpPeer::Reply::json(500, errorReply("down")));
        screen->setClient(QStringLiteral("c-1"));
        QCOMPARE(screen->title(), QStringLiteral("Ann - Jun 12"));
        QVERIFY(h.waitForRequests(2));
        QTRY_COMPARE(screen->lastPersistedTitle(), QStringLiteral("New note"));
        QCOMPARE(screen->clientId(), QStringLiteral("c-0"));
        QCOMPARE(screen->title(), QStringLiteral("Ann - Jun 12"));
        QCOMPARE(h.model->errorMessage(), QStringLiteral("Server error 500: down"));

        // Return now sends the suggestion, once a read finds the title as the edit began from.
        acceptEdits(h, "Ann - Jun 12");
        h.once("GET /meetings", HttpPeer::Reply::json(200, R"({"meetings":[{"id":"m-1","title":"New note"}]})"));
        QCoro::waitFor(screen->saveTitleNow());
        QCOMPARE(h.body(kPatchMeeting, 2), (QJsonObject{{"title", "Ann - Jun 12"}}));
    }

    // The answer to an older choice does not reseed the chip over a newer choice.
    void newerChoiceIsNotReseeded()
    {
        NoteScreenHarness h;
        h.prepare(kMeetings, kClients);
        auto screen = h.openLoaded();
        h.on(kPatchMeeting, HttpPeer::Reply::hang());
        screen->setClient(QStringLiteral("c-1"));
        QVERIFY(h.waitForRequests(1));
        h.on(kPatchMeeting, HttpPeer::Reply::json(200, meetingReply("m-1", R"("client_id":"c-2")")));
        h.on("GET /meetings", HttpPeer::Reply::json(200, R"({"meetings":[{"id":"m-1","client_id":"c-2"}]})"));
        screen->setClient(QStringLiteral("c-2"));
        QVERIFY(h.waitForRequests(3));
        QVERIFY(h.peer.answerHeld(HttpPeer::Reply::json(500, errorReply("down"))));
        QTRY_VERIFY(h.model->errorMessage().has_value());
        QTest::qWait(50);
        QCOMPARE(screen->clientId(), QStringLiteral("c-2"));
    }

    // A template on a processed meeting: the banner, the re-enhancement, the reload keeping
    // the screen's choices, then the poll until the note is ready.
    void templateReEnhancesReloadsAndPolls()
    {
        NoteScreenHarness h;
        h.prepare(kMeetings, kClients);
        auto screen = h.openLoaded();
        acceptEdits(h, "Weekly", "c-1");
        screen->setClient(QStringLiteral("c-1"));
        QVERIFY(h.waitForRequests(2));
        QTest::qWait(50);
        h.forget();
        h.on("POST /notes/n-1/re-enhance", HttpPeer::Reply::json(200, noteJson("processing")));
        h.on("GET /meetings/m-1/note", HttpPeer::Reply::json(200, noteJson("processing")));
        h.on("GET /meetings", HttpPeer::Reply::json(200, R"({"meetings":[{"id":"m-1","title":"Weekly","client_id":"c-0","template_id":"t-0"}]})"));

        screen->setTemplate(QStringLiteral("t-2"));
        QCOMPARE(screen->templateId(), QStringLiteral("t-2"));
        QCOMPARE(screen->processingMessage(), NoteScreenModel::templateProcessingText);
        QVERIFY(screen->loading());
        QVERIFY(h.waitForPending(1));
        QCOMPARE(screen->visibleProcessingMessage(), NoteScreenModel::templateProcessingText);
        QCOMPARE(screen->recordingStatusText(), QStringLiteral("Enhancing"));
        QCOMPARE(h.requests(), (QStringList{"POST /notes/n-1/re-enhance", "GET /meetings", "GET /meetings/m-1/note",
                                            "GET /meetings/m-1/feedback", "GET /meetings/m-1/transcript"}));
        QCOMPARE(h.body("POST /notes/n-1/re-enhance"), (QJsonObject{{"template_id", "t-2"}}));
        QCOMPARE(screen->templateId(), QStringLiteral("t-2"));
        QCOMPARE(screen->clientId(), QStringLiteral("c-1"));
        QVERIFY(!screen->loading());

        h.on("GET /meetings/m-1/note", HttpPeer::Reply::json(200, noteJson("ready_for_review")));
        h.screenClock->advance(NoteScreenModel::pollInterval);
        QTRY_COMPARE(screen->processingMessage(), std::nullopt);
        QVERIFY(h.waitForRequests(9));
        QCOMPARE(h.requests().mid(5), (QStringList{"GET /meetings/m-1/note", "GET /meetings",
                                                   "GET /meetings/m-1/feedback", "GET /meetings/m-1/transcript"}));
        QCOMPARE(screen->templateId(), QStringLiteral("t-2"));
        QCOMPARE(screen->clientId(), QStringLiteral("c-1"));
        QCOMPARE(screen->templateChipTitle(), QStringLiteral("Template"));
    }

    // Before the note has been read, a template choice changes the chip and sends nothing.
    void templateBeforeTheNote()
    {
        NoteScreenHarness h;
        h.prepare(kMeetings, kClients);
        h.on("GET /templates", HttpPeer::Reply::json(200, R"({"templates":[{"id":"t-2","name":"GROW"}]})"));
        QCoro::waitFor(h.model->loadTemplates());
        h.forget();
        auto screen = h.open();
        screen->setTemplate(QStringLiteral("t-2"));
        QCOMPARE(screen->templateChipTitle(), QStringLiteral("GROW"));
        QTest::qWait(50);
        QCOMPARE(h.peer.requests().size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestNoteSaves)
#include "tst_note_saves.moc"
