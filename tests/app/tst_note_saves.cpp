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
const QByteArray kMeetings = R"([{"id":"m-1","title":"Weekly","client_id":"c-0","starts_at":"2025-06-12T09:00:00Z"}])";
const QByteArray kClients = R"([{"id":"c-0","name":"Bo"},{"id":"c-1","name":"Ann"}])";

// The backend accepts edits: it answers the meeting with the sent title and lists it.
void acceptEdits(NoteScreenHarness &h, const QString &title = QStringLiteral("Weekly"),
                 const QString &clientId = QStringLiteral("c-0"))
{
    QJsonObject meeting{{"id", "m-1"}, {"title", title}};
    if (!clientId.isEmpty())
        meeting.insert("client_id", clientId);
    h.on(kPatchMeeting, HttpPeer::Reply::json(200, compact(QJsonObject{{"meeting", meeting}})));
    h.on("GET /meetings", HttpPeer::Reply::json(200, compact(QJsonObject{{"meetings", QJsonArray{meeting}}})));
    h.on(kPatchNotes, HttpPeer::Reply::json(200, noteJson("ready_for_review")));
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
        QVERIFY(h.waitForRequests(2));
        QTRY_COMPARE(screen->lastPersistedTitle(), QStringLiteral("Weekly sync"));
        QCOMPARE(h.requests(), (QStringList{"PATCH /meetings/m-1", "GET /meetings"}));
        QCOMPARE(h.body(kPatchMeeting), (QJsonObject{{"title", "Weekly sync"}}));
        QCOMPARE(h.arrivals[0], 2400ms + 100ms);
        QCOMPARE(screen->title(), QStringLiteral("Weekly sync"));
    }

    void editsThatSendNothing_data()
    {
        QTest::addColumn<QStringList>("edits");
        QTest::addColumn<bool>("whileLoading");
        QTest::newRow("blank") << QStringList{"  \n "} << false;
        QTest::newRow("the stored title") << QStringList{"Weekly"} << false;
        QTest::newRow("while loading") << QStringList{"Mine"} << true;
        QTest::newRow("back to the stored title") << QStringList{"Other", "Weekly"} << false;
        QTest::newRow("blank after a title") << QStringList{"Other", " "} << false;
    }

    // No debounced save for a blank or unchanged title or while loading; a later edit
    // that schedules nothing still cancels the waiting save. Return, focus loss and leave
    // send a blank or unchanged title neither.
    void editsThatSendNothing()
    {
        QFETCH(QStringList, edits);
        QFETCH(bool, whileLoading);
        NoteScreenHarness h;
        h.prepare(kMeetings, kClients);
        acceptEdits(h);
        std::shared_ptr<NoteScreenModel> screen;
        if (whileLoading) {
            h.scriptReads("ready_for_review");
            h.on("GET /meetings/m-1/note", HttpPeer::Reply::hang());
            screen = h.open();
            auto load = screen->initialLoad();
            QVERIFY(h.waitForRequests(1));
            for (const QString &edit : edits)
                screen->setTitle(edit);
            h.screenClock->advance(1s);
            QCOMPARE(h.screenClock->pendingCount(), 0);
            QVERIFY(h.peer.answerHeld(HttpPeer::Reply::json(200, noteJson("ready_for_review"))));
            QCoro::waitFor(std::move(load));
            // The coach's own title survives the seeding.
            QCOMPARE(screen->title(), QStringLiteral("Mine"));
            QCOMPARE(h.requests().filter("PATCH").size(), 0);
            return;
        }
        screen = h.openLoaded();
        for (const QString &edit : edits) {
            screen->setTitle(edit);
            h.screenClock->advance(300ms);
        }
        h.screenClock->advance(1s);
        QCOMPARE(h.screenClock->pendingCount(), 0);
        screen->titleSubmitted();
        screen->titleFocusChanged(false);
        screen->leave();
        QVERIFY(h.waitForRequests(1)); // the leave's raw-notes save
        QTest::qWait(50);
        QCOMPARE(h.requests(), QStringList{"PATCH /notes/n-1"});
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
        QVERIFY(h.waitForRequests(1));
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
            QVERIFY(h.waitForRequests(++sent));
        }
        QCOMPARE(h.requests(), (QStringList{"PATCH /notes/n-1", "PATCH /notes/n-1"}));
        QCOMPARE(h.body(kPatchNotes, 0), (QJsonObject{{"raw_user_notes_markdown", "stored notes!"}}));
        QCOMPARE(h.body(kPatchNotes, 1), (QJsonObject{{"raw_user_notes_markdown", "stored notes"}}));
        QCOMPARE(h.arrivals, (QList<Scheduler::Duration>{1399ms, 2798ms}));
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
        QCOMPARE(h.requests(), (QStringList{"PATCH /meetings/m-1", "PATCH /notes/n-1", "GET /meetings"}));
        QCOMPARE(h.body(kPatchMeeting), (QJsonObject{{"title", "Mine"}}));
        QCOMPARE(h.body(kPatchNotes), (QJsonObject{{"raw_user_notes_markdown", "typed"}}));
        QCOMPARE(h.arrivals, (QList<Scheduler::Duration>{500ms, 500ms, 500ms}));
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
        acceptEdits(h, title, client);
        const std::optional<QString> choice = client.isEmpty() ? std::nullopt : std::optional(client);
        screen->setClient(choice);
        QCOMPARE(screen->clientId(), choice);
        QCOMPARE(screen->effectiveClientId(), choice);
        QCOMPARE(screen->title(), title);
        if (titleSent)
            QCOMPARE(screen->lastPersistedTitle(), title);
        QStringList expected{"PATCH /meetings/m-1", "GET /meetings"};
        if (titleSent)
            expected << expected;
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
        h.prepare(R"([{"id":"m-1","title":"New note","client_id":"c-0","starts_at":"2025-06-12T09:00:00Z"}])", kClients);
        auto screen = h.openLoaded();
        h.on(kPatchMeeting, HttpPeer::Reply::json(500, errorReply("down")));
        screen->setClient(QStringLiteral("c-1"));
        QCOMPARE(screen->title(), QStringLiteral("Ann - Jun 12"));
        QVERIFY(h.waitForRequests(2));
        QTRY_COMPARE(screen->lastPersistedTitle(), QStringLiteral("New note"));
        QCOMPARE(screen->clientId(), QStringLiteral("c-0"));
        QCOMPARE(screen->title(), QStringLiteral("Ann - Jun 12"));
        QCOMPARE(h.model->errorMessage(), QStringLiteral("Server error 500: down"));

        // Return now sends the suggestion.
        acceptEdits(h, "Ann - Jun 12");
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
