// Where the meeting notes the coach typed are while the backend is slow, refuses or has a
// newer text: never sent over stored notes the screen has not read, sent on leaving and at
// the Stop only when changed, and held in memory and in an owner-only file of the account
// until the backend confirms them, sent again on a backoff, at the next sign-in and on a
// flush.

#include "NoteScreenHarness.h"
#include "app/EditJournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSignalSpy>

#include <sys/stat.h>

using namespace cobblewick;
using namespace cobblewick::testing;

namespace {

const QByteArray kNote = "GET /meetings/m-1/note";
const QByteArray kPatchNotes = "PATCH /notes/n-1";
const QByteArray kComplete = "POST /audio/upload-session/s-1/complete";
const QByteArray kMeetings = R"([{"id":"m-1","title":"Weekly"}])";
const EditOutbox::Key kNotesKey{EditOutbox::Kind::notes, QStringLiteral("n-1")};

HttpPeer::Reply noteWith(const QByteArray &state, const QByteArray &raw, const QByteArray &extra = {})
{
    return HttpPeer::Reply::json(
        200, noteJson(state, "\"raw_user_notes_markdown\":\"" + raw + '"' + (extra.isEmpty() ? "" : ',' + extra)));
}

HttpPeer::Reply refused()
{
    return HttpPeer::Reply::json(503, errorReply("down"));
}

// Records m-1 (upload session s-1, note n-1) through the model's fakes; forgets the log.
void startRecording(NoteScreenHarness &h)
{
    h.once("POST /audio/upload-session", HttpPeer::Reply::json(200, uploadSessionReply("s-1", "m-1", "n-1")));
    h.once("POST /transcription/deepgram-token", HttpPeer::Reply::json(200, R"({"token":"dg-1","expires_in":60})"));
    if (QCoro::waitFor(h.model->newNote(std::nullopt, QStringLiteral("Weekly"), std::nullopt)) != "m-1")
        qFatal("the recording did not start");
    h.forget();
}

// The reads of a stop's reload and the upload, with the note answered as given.
void scriptStop(NoteScreenHarness &h, const HttpPeer::Reply &note)
{
    h.on(kComplete, HttpPeer::Reply::json(200, "{}"));
    h.on("GET /meetings", HttpPeer::Reply::json(200, R"({"meetings":)" + kMeetings + '}'));
    h.on(kNote, note);
    h.on("GET /meetings/m-1/feedback", HttpPeer::Reply::json(404, errorReply("none")));
    h.on("GET /meetings/m-1/transcript", HttpPeer::Reply::json(200, segmentsJson()));
    h.on("GET /ai/chat/latest", HttpPeer::Reply::json(200, R"({"session":null})"));
}

// Every read of the meeting screen answers so.
void readsAnswer(NoteScreenHarness &h, const HttpPeer::Reply &reply)
{
    for (const QByteArray &route : {kNote, QByteArray("GET /meetings/m-1/feedback"),
                                    QByteArray("GET /meetings/m-1/transcript"), QByteArray("GET /ai/chat/latest")})
        h.on(route, reply);
}

int patches(const NoteScreenHarness &h)
{
    return int(h.requests().count(QString::fromUtf8(kPatchNotes)));
}

QString sentText(const NoteScreenHarness &h, int nth)
{
    return h.body(kPatchNotes, nth).value("raw_user_notes_markdown").toString();
}

mode_t fileMode(const QString &path)
{
    struct stat status { };
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 0777 : 0;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The text of each item in an edits file, by kind.
QHash<QString, QString> keptTexts(const QByteArray &bytes)
{
    QHash<QString, QString> texts;
    const EditJournal::Entries entries = EditJournal::read(bytes);
    for (auto entry = entries.cbegin(); entry != entries.cend(); ++entry)
        texts.insert(entry.key().kind, entry->text);
    return texts;
}

} // namespace

class TestNoteKeeping : public QObject {
    Q_OBJECT

    static QString keptFile(NoteScreenHarness &h, const QString &userId = QStringLiteral("u-1"))
    {
        return h.model->editOutbox().filePath(userId);
    }

    // The next start after a kill: the kept file as the kill left it, and the sign-in's replies.
    static bool startAfterKill(NoteScreenHarness &h, const QByteArray &kept)
    {
        h.drain();
        h.forget();
        h.startAgain();
        QFile file(keptFile(h));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(kept) != kept.size())
            return false;
        file.close();
        h.once("POST /auth/login", HttpPeer::Reply::json(200, authReply("tok-2")));
        h.on("GET /clients", HttpPeer::Reply::json(200, R"({"clients":[]})"));
        h.on("GET /templates", HttpPeer::Reply::json(200, R"({"templates":[]})"));
        return true;
    }

private slots:
    void reopenedRecordingReadsItsNotesFirst_data()
    {
        QTest::addColumn<bool>("readFails");
        QTest::newRow("read answered") << false;
        QTest::newRow("read failed") << true;
    }

    // The recording meeting opened again while its note read is held takes typing at once:
    // held, on disk within the keeping time, and sent only once the stored notes are read. A
    // failed read sends nothing, not even on leaving; an answered one leaves the typing in
    // the editor, held for the outbox to send or ask about.
    void reopenedRecordingReadsItsNotesFirst()
    {
        QFETCH(bool, readFails);
        NoteScreenHarness h;
        h.prepare(kMeetings);
        startRecording(h);
        h.on(kNote, HttpPeer::Reply::hang());
        h.on("GET /ai/chat/latest", HttpPeer::Reply::json(200, R"({"session":null})"));
        h.on(kPatchNotes, noteWith("recording", "x"));
        auto screen = h.open();
        auto keyed = screen->initialLoad();
        QVERIFY(screen->isRecording());
        QCOMPARE(screen->content(), NoteScreenModel::Content::editor);
        QVERIFY(screen->rawNotesEditable());
        screen->setRawNotes(QStringLiteral("SECOND thought."));
        h.screenClock->advance(NoteScreenModel::saveDebounce);
        QTRY_COMPARE(h.peer.heldCount(), 1);
        QCOMPARE(screen->rawNotes(), QStringLiteral("SECOND thought."));
        h.clock->advance(EditOutbox::keepWithin);
        QTRY_COMPARE(keptTexts(contents(keptFile(h))).value("notes"), QStringLiteral("SECOND thought."));

        QVERIFY(h.peer.answerHeld(readFails ? refused() : noteWith("recording", "FIRST paragraph.")));
        QCoro::waitFor(std::move(keyed));
        QCOMPARE(screen->content(), NoteScreenModel::Content::editor);
        QVERIFY(screen->rawNotesEditable());
        QCOMPARE(screen->unreachable(), readFails);
        QCOMPARE(screen->rawNotes(), QStringLiteral("SECOND thought."));
        QCOMPARE(h.model->editOutbox().held(kNotesKey, EditOutbox::textField), QStringLiteral("SECOND thought."));
        if (readFails) {
            screen->leave();
            h.drain();
            QCOMPARE(patches(h), 0);
        }
    }

    void typingDuringAnOutageIsKept_data()
    {
        QTest::addColumn<HttpPeer::Reply>("down");
        QTest::newRow("503") << refused();
        QTest::newRow("connection closed") << HttpPeer::Reply::close();
        QTest::newRow("hanging") << HttpPeer::Reply::hang();
    }

    // A meeting this run has read, opened again while every read fails or hangs, shows the
    // editor at once: every key is held as it is typed, on disk within the keeping time,
    // and sent once the reads come back, with no alert on the way.
    void typingDuringAnOutageIsKept()
    {
        QFETCH(HttpPeer::Reply, down);
        const bool hangs = down.mode == HttpPeer::Reply::Mode::Hang;
        NoteScreenHarness h;
        h.prepare(kMeetings);
        h.scriptReads("draft");
        h.on(kNote, HttpPeer::Reply::json(200, noteJson("draft")));
        {
            auto read = h.open();
            h.load(*read);
            read->leave();
        }
        readsAnswer(h, down);
        h.on(kPatchNotes, down);
        h.forget();

        auto screen = h.open();
        auto keyed = screen->initialLoad();
        QCOMPARE(screen->content(), NoteScreenModel::Content::editor);
        QVERIFY(screen->rawNotesEditable());
        QString typed;
        for (const QChar c : QStringLiteral("kept through the outage")) {
            typed += c;
            screen->setRawNotes(typed);
            QCOMPARE(h.model->editOutbox().held(kNotesKey, EditOutbox::textField), typed);
        }
        h.clock->advance(EditOutbox::keepWithin);
        QTRY_COMPARE(keptTexts(contents(keptFile(h))).value("notes"), typed);

        if (hangs) {
            QTRY_COMPARE(h.peer.heldCount(), 1);
            QVERIFY(!screen->unreachable());
        } else {
            QCoro::waitFor(std::move(keyed));
            QVERIFY(screen->unreachable());
            QCOMPARE(screen->rawNotes(), typed);
        }
        h.scriptReads("draft");
        h.on(kNote, HttpPeer::Reply::json(200, noteJson("draft")));
        h.on(kPatchNotes, noteWith("draft", "kept through the outage"));
        if (hangs) {
            QVERIFY(h.peer.answerHeld(HttpPeer::Reply::json(200, noteJson("draft"))));
            QCoro::waitFor(std::move(keyed));
        } else {
            h.screenClock->advance(ReadRetry::firstRetry);
            QTRY_VERIFY(!screen->unreachable());
        }
        QTRY_VERIFY(!screen->loading());
        QCOMPARE(screen->rawNotes(), typed);
        h.screenClock->advance(NoteScreenModel::saveDebounce);
        QTRY_VERIFY(!h.model->editOutbox().hasUnsaved());
        QCOMPARE(sentText(h, patches(h) - 1), typed);
        QCOMPARE(h.model->errorMessage(), std::nullopt);
        screen->leave();
        h.drain();
    }

    // The notes and title held for a meeting show while its reads fail, even with no list
    // read to name the meeting, and typing goes on from them, held for the same note.
    void heldTextShowsDuringAnOutage()
    {
        NoteScreenHarness h;
        h.prepare("[]");
        EditOutbox &outbox = h.model->editOutbox();
        outbox.edit(kNotesKey, EditOutbox::Fields{{EditOutbox::textField, QStringLiteral("held")}},
                    QStringLiteral("m-1"));
        outbox.edit({EditOutbox::Kind::title, QStringLiteral("m-1")},
                    EditOutbox::Fields{{EditOutbox::textField, QStringLiteral("Held title")}}, QStringLiteral("m-1"));
        readsAnswer(h, refused());
        auto screen = h.open();
        h.load(*screen);
        QVERIFY(screen->unreachable());
        QCOMPARE(screen->title(), QStringLiteral("Held title"));
        QCOMPARE(screen->content(), NoteScreenModel::Content::editor);
        QCOMPARE(screen->rawNotes(), QStringLiteral("held"));
        screen->setRawNotes(QStringLiteral("held, and more"));
        QCOMPARE(h.model->editOutbox().held(kNotesKey, EditOutbox::textField), QStringLiteral("held, and more"));
        QCOMPARE(h.model->errorMessage(), std::nullopt);
    }

    void storedNotesShowDuringAnOutage_data()
    {
        QTest::addColumn<bool>("recording");
        QTest::newRow("recording") << true;
        QTest::newRow("draft") << false;
    }

    // Notes this run stored, typed into a meeting whose last read found none, are what the
    // meeting shows when it is opened again while the backend is down. Typing into the
    // recording goes on from them, and once the backend is back one save sends it all, over
    // no conflict.
    void storedNotesShowDuringAnOutage()
    {
        QFETCH(bool, recording);
        NoteScreenHarness h;
        h.prepare(kMeetings);
        if (recording)
            startRecording(h);
        h.servesSaved();
        readsAnswer(h, HttpPeer::Reply::json(404, errorReply("none")));
        h.on(kNote, noteWith("draft", ""));
        h.on(kPatchNotes, noteWith("draft", "Goals: sleep"));
        {
            auto first = h.open();
            h.load(*first);
            first->setRawNotes(QStringLiteral("Goals: sleep"));
            h.screenClock->advance(NoteScreenModel::saveDebounce);
            QTRY_VERIFY(!h.model->editOutbox().hasUnsaved());
            first->leave();
        }
        h.drain();
        QCOMPARE(patches(h), 1);

        h.down = true;
        h.forget();
        auto screen = h.open();
        h.load(*screen);
        QVERIFY(screen->unreachable());
        QCOMPARE(screen->rawNotes(), QStringLiteral("Goals: sleep"));
        QCOMPARE(screen->content(),
                 recording ? NoteScreenModel::Content::editor : NoteScreenModel::Content::rawNotesText);
        if (!recording)
            return;
        screen->setRawNotes(QStringLiteral("Goals: sleep, walk"));
        h.screenClock->advance(NoteScreenModel::saveDebounce);
        h.drain();
        QCOMPARE(patches(h), 0);

        h.down = false;
        h.on(kPatchNotes, noteWith("draft", "Goals: sleep, walk"));
        h.clock->advance(EditOutbox::lastRetry);
        QTRY_VERIFY(!h.model->editOutbox().hasUnsaved());
        QCOMPARE(patches(h), 1);
        QCOMPARE(sentText(h, 0), QStringLiteral("Goals: sleep, walk"));
        QVERIFY(h.model->editOutbox().conflicts().isEmpty());
        screen->leave();
        h.drain();
    }

    void typingBeforeTheNoteIsKnown_data()
    {
        QTest::addColumn<int>("after");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("outcome");
        enum { screen, leaving, kill };
        QTest::newRow("on the screen, no notes stored") << int(screen) << 200 << QByteArray() << "sent";
        QTest::newRow("after leaving, the same notes stored")
            << int(leaving) << 200 << QByteArray("typed blind") << "stored";
        QTest::newRow("after a kill, no notes stored") << int(kill) << 200 << QByteArray() << "sent";
        QTest::newRow("on the screen, other notes stored") << int(screen) << 200 << QByteArray("theirs") << "conflict";
        QTest::newRow("after a kill, other notes stored") << int(kill) << 200 << QByteArray("theirs") << "conflict";
        QTest::newRow("on the screen, no note") << int(screen) << 404 << QByteArray() << "set aside";
        QTest::newRow("after leaving, no note") << int(leaving) << 404 << QByteArray() << "set aside";
        QTest::newRow("after a kill, no note") << int(kill) << 404 << QByteArray() << "set aside";
    }

    // A meeting never read, its reads failing, takes typing all the same: held for the
    // meeting at once and on disk within the keeping time. Once a read names its note, the
    // typing goes to it as text typed without the stored notes, whether the screen is still
    // there, left, or the run killed and started again: sent over no stored notes, counted
    // as stored where the note holds it, in conflict where it holds others. With no note
    // there, the typing is set aside and the coach told where.
    void typingBeforeTheNoteIsKnown()
    {
        QFETCH(int, after);
        QFETCH(int, status);
        QFETCH(QByteArray, stored);
        QFETCH(QString, outcome);
        enum { screen, leaving, kill };
        NoteScreenHarness h;
        h.prepare(kMeetings);
        readsAnswer(h, refused());
        auto page = h.open();
        h.load(*page);
        QVERIFY(page->rawNotesEditable());
        page->setRawNotes(QStringLiteral("typed blind"));
        QCOMPARE(page->rawNotes(), QStringLiteral("typed blind"));
        const QList<EditOutbox::Key> held{EditOutbox::Key{EditOutbox::Kind::unreadNotes, QStringLiteral("m-1")}};
        QCOMPARE(h.model->editOutbox().heldKeys(), held);
        h.clock->advance(EditOutbox::keepWithin);
        const QByteArray kept = contents(keptFile(h));
        QCOMPARE(keptTexts(kept), (QHash<QString, QString>{{"unreadNotes", "typed blind"}}));

        const auto answer = [&] {
            h.scriptReads("draft");
            h.on(kNote,
                 status == 404
                     ? HttpPeer::Reply::json(404, errorReply("none"))
                     : (stored.isEmpty() ? HttpPeer::Reply::json(200, noteJson("draft")) : noteWith("draft", stored)));
            h.on(kPatchNotes, noteWith("draft", "typed blind"));
            h.servesSaved();
        };
        if (after == leaving) {
            page->leave();
            page.reset();
            // The outbox reads on its own backoff.
            QTRY_VERIFY(h.model->editOutbox().sendFailure());
            h.forget();
            answer();
            h.clock->advance(EditOutbox::firstRetry);
        } else if (after == kill) {
            // Nothing more of this run: the next start finds what the kill left.
            page.reset();
            QVERIFY(startAfterKill(h, kept));
            h.on("GET /meetings", HttpPeer::Reply::json(200, R"({"meetings":)" + kMeetings + '}'));
            answer();
            QCoro::waitFor(h.model->login(QStringLiteral("coach@example.com"), QStringLiteral("pw")));
        } else {
            h.forget();
            answer();
            h.screenClock->advance(ReadRetry::firstRetry);
            QTRY_VERIFY(!page->unreachable());
            QCOMPARE(page->rawNotes(), QStringLiteral("typed blind"));
            h.screenClock->advance(NoteScreenModel::saveDebounce);
        }
        const EditOutbox &outbox = h.model->editOutbox();
        if (outcome == QLatin1String("conflict")) {
            QTRY_COMPARE(outbox.conflicts().size(), 1);
            const EditOutbox::Conflict conflict = outbox.conflicts().first();
            QCOMPARE(conflict.key, kNotesKey);
            QCOMPARE(conflict.owner, QStringLiteral("m-1"));
            QCOMPARE(conflict.mine.value(EditOutbox::textField), QStringLiteral("typed blind"));
            QCOMPARE(conflict.theirs.value(EditOutbox::textField), QString::fromUtf8(stored));
        } else {
            QTRY_VERIFY(!outbox.hasUnsaved());
        }
        if (outcome == QLatin1String("set aside")) {
            const QDir folder = QFileInfo(keptFile(h)).dir();
            const QStringList aside = folder.entryList({QStringLiteral("unsaved-unreadNotes-m-1-*")});
            QCOMPARE(aside.size(), 1);
            QCOMPARE(contents(folder.filePath(aside.first())), QByteArray("typed blind"));
            QTRY_VERIFY(
                h.model->errorMessage().value_or(QString()).contains(QStringLiteral("set aside as ") + aside.first()));
        }
        h.drain();
        QCOMPARE(patches(h), outcome == QLatin1String("sent") ? 1 : 0);
        if (patches(h) == 1)
            QCOMPARE(sentText(h, 0), QStringLiteral("typed blind"));
        if (page)
            page->leave();
        h.drain();
        QCOMPARE(patches(h), outcome == QLatin1String("sent") ? 1 : 0);
    }

    void leavingSendsOnlyWhatChanged_data()
    {
        QTest::addColumn<QByteArray>("meetings");
        QTest::addColumn<QByteArray>("state");
        QTest::addColumn<bool>("typed");
        QTest::addColumn<NoteScreenModel::Content>("content");
        const QByteArray scheduled = R"([{"id":"m-1","title":"Weekly","status":"scheduled"}])";
        QTest::newRow("completed, raw notes shown")
            << kMeetings << QByteArray("ready_for_review") << false << NoteScreenModel::Content::rawNotesText;
        QTest::newRow("scheduled, untouched")
            << scheduled << QByteArray("draft") << false << NoteScreenModel::Content::editor;
        QTest::newRow("scheduled, typed and saved")
            << scheduled << QByteArray("draft") << true << NoteScreenModel::Content::editor;
    }

    // Leaving a meeting whose notes were changed elsewhere since the screen read them, with
    // no edit here since its last save or read, sends nothing over the newer text.
    void leavingSendsOnlyWhatChanged()
    {
        QFETCH(QByteArray, meetings);
        QFETCH(QByteArray, state);
        QFETCH(bool, typed);
        QFETCH(NoteScreenModel::Content, content);
        NoteScreenHarness h;
        h.prepare(meetings);
        auto screen = h.openLoaded(state);
        QCOMPARE(screen->content(), content);
        h.on(kPatchNotes, noteWith(state, "stored notes, mine"));
        if (typed) {
            screen->setRawNotes(QStringLiteral("stored notes, mine"));
            h.screenClock->advance(NoteScreenModel::saveDebounce);
            QTRY_VERIFY(!h.model->editOutbox().hasUnsaved());
        }
        h.on(kNote, noteWith(state, "EDITED ON ANOTHER DEVICE - important prep"));
        screen->leave();
        h.drain();
        QCOMPARE(patches(h), typed ? 1 : 0);
    }

    // Stop within the save delay sends the typed notes once and counts them as saved: the
    // reload adopts a newer text, and leaving sends nothing. A Stop with nothing typed
    // sends no notes.
    void stopSavesOnlyChangedNotes_data()
    {
        QTest::addColumn<bool>("typed");
        QTest::newRow("typed within the save delay") << true;
        QTest::newRow("nothing typed") << false;
    }

    void stopSavesOnlyChangedNotes()
    {
        QFETCH(bool, typed);
        NoteScreenHarness h;
        h.prepare(kMeetings);
        startRecording(h);
        scriptStop(h, noteWith("recording", "stored"));
        auto screen = h.open();
        h.load(*screen);
        h.on(kPatchNotes, noteWith("recording", "stored, typed"));
        if (typed)
            screen->setRawNotes(QStringLiteral("stored, typed"));
        h.screenClock->advance(300ms);
        h.forget();
        h.on(kNote, noteWith("ready_for_review", "stored, typed, EDITED elsewhere"));
        // The save's own read comes before the edit made elsewhere.
        if (typed)
            h.once(kNote, noteWith("recording", "stored"));
        QCoro::waitFor(screen->stop());
        const QStringList first = typed ? QStringList{QString::fromUtf8(kNote), QString::fromUtf8(kPatchNotes)}
                                        : QStringList{QString::fromUtf8(kComplete)};
        QCOMPARE(h.requests().mid(0, first.size()), first);
        QCOMPARE(patches(h), typed ? 1 : 0);
        QCOMPARE(screen->rawNotes(), QStringLiteral("stored, typed, EDITED elsewhere"));
        h.screenClock->advance(NoteScreenModel::saveDebounce);
        screen->leave();
        h.drain();
        QCOMPARE(patches(h), typed ? 1 : 0);
        QVERIFY(!h.model->editOutbox().hasUnsaved());
    }

    // Every notes save refused: the text stays in view through the Stop's reload (over the
    // note's enhanced notes), is on disk owner-only, and goes out again on the backoff; once
    // the backend takes it, memory and file let it go and the note shows as it is.
    void refusedNotesAreKeptUntilTheBackendTakesThem()
    {
        NoteScreenHarness h;
        h.prepare(kMeetings);
        startRecording(h);
        scriptStop(h, noteWith("recording", ""));
        auto screen = h.open();
        h.load(*screen);
        h.on(kPatchNotes, refused());
        QSignalSpy unsaved(&h.model->editOutbox(), &EditOutbox::unsavedChanged);
        screen->setRawNotes(QStringLiteral("kept words"));
        h.screenClock->advance(NoteScreenModel::saveDebounce);
        QTRY_COMPARE(h.model->editOutbox().sendFailure(), QStringLiteral("Server error 503: down"));
        QCOMPARE(h.model->errorMessage(), std::nullopt);
        QVERIFY(h.model->editOutbox().hasUnsaved());
        QCOMPARE(unsaved.count(), 1);

        // The stop's own save fails too: still the held notes' state, not the stop's alert.
        h.on(kNote, noteWith("ready_for_review", "", "\"enhanced_notes_markdown\":\"Enhanced from the transcript\""));
        QCoro::waitFor(screen->stop());
        QVERIFY(!h.model->errorMessage().value_or(QString()).contains(QStringLiteral("The notes were not saved")));
        QCOMPARE(h.model->editOutbox().sendFailure(), QStringLiteral("Server error 503: down"));
        QVERIFY(!screen->isRecording());
        QCOMPARE(screen->content(), NoteScreenModel::Content::editor);
        QCOMPARE(screen->rawNotes(), QStringLiteral("kept words"));
        QCOMPARE(h.model->editOutbox().held(kNotesKey, EditOutbox::textField), QStringLiteral("kept words"));
        const QString file = keptFile(h);
        QCOMPARE(fileMode(file), mode_t(0600));
        QVERIFY(contents(file).contains("kept words"));
        QVERIFY(!file.contains(QLatin1String("u-1")));
        QCOMPARE(patches(h), 2);

        // The backend still refuses the first retry, then takes the second, twice as late.
        h.forget();
        QSignalSpy ended(&h.model->editOutbox(), &EditOutbox::sendsEnded);
        h.clock->advance(EditOutbox::firstRetry);
        QTRY_COMPARE(ended.count(), 1);
        QCOMPARE(patches(h), 1);
        h.on(kPatchNotes, noteWith("ready_for_review", "kept words"));
        h.clock->advance(2 * EditOutbox::firstRetry - 1ms);
        QCOMPARE(patches(h), 1);
        h.clock->advance(1ms);
        QTRY_VERIFY(!h.model->editOutbox().hasUnsaved());
        QCOMPARE(patches(h), 2);
        QCOMPARE(sentText(h, 1), QStringLiteral("kept words"));
        QVERIFY(EditJournal::read(contents(file)).isEmpty());
        QCOMPARE(unsaved.count(), 2);
        QCOMPARE(screen->content(), NoteScreenModel::Content::enhancedNotes);
        screen->leave();
        h.drain();
        QCOMPARE(patches(h), 2);
    }

    // Notes still refused when the application ends come back with the account's next
    // sign-in: a screen shows them over the backend's older copy, and they are sent at
    // once. Another account neither sees nor sends them.
    void keptNotesComeBackWithTheAccount()
    {
        NoteScreenHarness h;
        h.prepare(kMeetings);
        auto screen = h.openLoaded("draft");
        h.on(kPatchNotes, refused());
        screen->setRawNotes(QStringLiteral("kept words"));
        h.screenClock->advance(NoteScreenModel::saveDebounce);
        QTRY_VERIFY(h.model->editOutbox().sendFailure());
        screen->leave();
        screen.reset();
        h.drain();
        const QString file = keptFile(h);
        QVERIFY(QFile::exists(file));

        h.startAgain();
        h.once("POST /auth/login", HttpPeer::Reply::json(200, authReply("tok-2", "u-2")));
        h.on("GET /clients", HttpPeer::Reply::json(200, R"({"clients":[]})"));
        h.on("GET /meetings", HttpPeer::Reply::json(200, R"({"meetings":)" + kMeetings + '}'));
        h.on("GET /templates", HttpPeer::Reply::json(200, R"({"templates":[]})"));
        QCoro::waitFor(h.model->login(QStringLiteral("other@example.com"), QStringLiteral("pw")));
        QVERIFY(!h.model->editOutbox().hasUnsaved());
        h.model->logout();
        h.forget();

        h.on(kPatchNotes, HttpPeer::Reply::hang());
        h.once("POST /auth/login", HttpPeer::Reply::json(200, authReply("tok-3")));
        QCoro::waitFor(h.model->login(QStringLiteral("coach@example.com"), QStringLiteral("pw")));
        QVERIFY(h.model->editOutbox().hasUnsaved());
        QTRY_COMPARE(h.peer.heldCount(), 1);
        QCOMPARE(h.request(kPatchNotes)->header("Authorization"), QByteArray("Bearer tok-3"));
        QCOMPARE(sentText(h, 0), QStringLiteral("kept words"));
        h.scriptReads("draft");
        auto again = h.open();
        h.load(*again);
        QCOMPARE(again->rawNotes(), QStringLiteral("kept words"));

        QVERIFY(h.peer.answerHeld(noteWith("draft", "kept words")));
        QTRY_VERIFY(!h.model->editOutbox().hasUnsaved());
        QVERIFY(EditJournal::read(contents(file)).isEmpty());
        again->leave();
        h.drain();
        QCOMPARE(patches(h), 1);
    }

    void typingWhileTheScreenLoads_data()
    {
        QTest::addColumn<bool>("killed");
        QTest::newRow("the screen loads") << false;
        QTest::newRow("killed while it loads") << true;
    }

    // Typing into the title and the read note while the feedback read hangs is held at
    // once (the questions see it) and on disk within the keep interval. Once the screen has
    // loaded it sends both; a kill instead leaves them on disk for the next start, which
    // reads before it sends them.
    void typingWhileTheScreenLoads()
    {
        QFETCH(bool, killed);
        NoteScreenHarness h;
        h.prepare(kMeetings);
        h.scriptReads("draft");
        h.on("GET /meetings/m-1/feedback", HttpPeer::Reply::hang());
        h.on(kPatchNotes, noteWith("draft", "stored notes, typed while loading"));
        h.on("PATCH /meetings/m-1", HttpPeer::Reply::json(200, R"({"meeting":{"id":"m-1","title":"Weekly mine"}})"));
        h.on("GET /meetings", HttpPeer::Reply::json(200, R"({"meetings":)" + kMeetings + '}'));
        auto screen = h.open();
        auto load = screen->initialLoad();
        QTRY_VERIFY(screen->rawNotesEditable());
        QTRY_COMPARE(h.peer.heldCount(), 1);
        screen->setTitle(QStringLiteral("Weekly mine"));
        screen->rawNotesEdited([] { return QStringLiteral("stored notes, typed while loading"); });
        QVERIFY(screen->loading());
        QVERIFY(h.model->editOutbox().hasUnsaved());
        h.clock->advance(EditOutbox::keepWithin);
        const QByteArray kept = contents(keptFile(h));
        QCOMPARE(keptTexts(kept),
                 (QHash<QString, QString>{{"notes", "stored notes, typed while loading"}, {"title", "Weekly mine"}}));
        h.screenClock->advance(NoteScreenModel::saveDebounce);
        QCOMPARE(patches(h), 0);

        QVERIFY(h.peer.answerHeld(HttpPeer::Reply::json(404, errorReply("none"))));
        QCoro::waitFor(std::move(load));
        // The coach's own title survives the seeding.
        QCOMPARE(screen->title(), QStringLiteral("Weekly mine"));
        if (killed) {
            // Nothing more of this run: the next start finds what the kill left.
            screen.reset();
            QVERIFY(startAfterKill(h, kept));
            QCoro::waitFor(h.model->login(QStringLiteral("coach@example.com"), QStringLiteral("pw")));
            QTRY_VERIFY(!h.model->editOutbox().hasUnsaved());
            const QStringList requests = h.requests();
            QVERIFY(requests.contains(QString::fromUtf8(kNote)));
            QVERIFY(requests.indexOf(QString::fromUtf8(kNote)) < requests.indexOf(QString::fromUtf8(kPatchNotes)));
            h.drain();
        } else {
            h.forget();
            h.screenClock->advance(NoteScreenModel::saveDebounce);
            QTRY_VERIFY(!h.model->editOutbox().hasUnsaved());
            screen->leave();
            h.drain();
        }
        QCOMPARE(patches(h), 1);
        QCOMPARE(sentText(h, 0), QStringLiteral("stored notes, typed while loading"));
        QCOMPARE(h.requests().count(QStringLiteral("PATCH /meetings/m-1")), 1);
        QCOMPARE(h.body("PATCH /meetings/m-1").value("title").toString(), QStringLiteral("Weekly mine"));
    }

    // 25 s of typing without a pause: every keystroke is on disk within the keep interval
    // all along, written (and the editor's text read) once per interval at most, with another
    // meeting's screen open beside; nothing is sent until the coach pauses.
    void typingWithoutAPauseIsOnDiskAllAlong()
    {
        NoteScreenHarness h;
        h.prepare(kMeetings);
        auto screen = h.openLoaded("draft");
        const auto beside = h.open(QStringLiteral("m-2"));
        h.on(kPatchNotes, noteWith("draft", "x"));
        constexpr auto keystroke = 100ms;
        constexpr int keystrokes = 250;
        QString typed = QStringLiteral("stored notes ");
        // The length typed at each keystroke's time.
        QList<std::pair<Scheduler::Duration, qsizetype>> typing;
        int reads = 0;
        int writes = 0;
        QByteArray onDisk;
        for (int key = 0; key < keystrokes; ++key) {
            typed += QLatin1Char('a' + key % 26);
            typing << std::pair(h.clock->now(), typed.size());
            screen->rawNotesEdited([&reads, text = typed] {
                ++reads;
                return text;
            });
            h.screenClock->advance(keystroke);
            h.clock->advance(keystroke);
            const QByteArray now = contents(keptFile(h));
            writes += now != onDisk;
            onDisk = now;
            const qsizetype kept = keptTexts(onDisk).value("notes").size();
            for (const auto &[at, length] : std::as_const(typing)) {
                if (at + EditOutbox::keepWithin <= h.clock->now())
                    QVERIFY2(kept >= length, qPrintable(QStringLiteral("keystroke %1").arg(key)));
            }
        }
        QCOMPARE(patches(h), 0);
        const int intervals = int(keystrokes * keystroke / EditOutbox::keepWithin);
        QVERIFY2(writes <= intervals + 1, qPrintable(QString::number(writes)));
        QVERIFY2(reads <= writes + 1, qPrintable(QString::number(reads)));
        h.screenClock->advance(NoteScreenModel::saveDebounce);
        QTRY_COMPARE(patches(h), 1);
        QCOMPARE(sentText(h, 0), typed);
        screen->leave();
        h.drain();
    }

    void undoWhileSavesFail_data()
    {
        QTest::addColumn<QByteArray>("backend"); // the title the backend holds after the failures
        QTest::newRow("the failed save did not apply") << QByteArray("Bravo target");
        QTest::newRow("a failed save applied") << QByteArray("Bravo NEW");
    }

    // A title changed and changed back while saves fail: the held text follows the field,
    // so the backend ends with the field's text, never the text removed.
    void undoWhileSavesFail()
    {
        QFETCH(QByteArray, backend);
        const QByteArray listed = R"([{"id":"m-1","title":"Bravo target"}])";
        NoteScreenHarness h;
        h.prepare(listed);
        auto screen = h.openLoaded("draft");
        h.on("GET /meetings", HttpPeer::Reply::json(200, R"({"meetings":)" + listed + '}'));
        h.on("PATCH /meetings/m-1", refused());
        screen->setTitle(QStringLiteral("Bravo NEW"));
        screen->titleSubmitted();
        QTRY_COMPARE(h.requests().count(QStringLiteral("PATCH /meetings/m-1")), 1);
        QTRY_VERIFY(h.model->editOutbox().sendFailure()); // the retry is due once the failure is in
        screen->setTitle(QStringLiteral("Bravo target"));
        screen->titleSubmitted();
        const EditOutbox::Key key{EditOutbox::Kind::title, QStringLiteral("m-1")};
        QCOMPARE(h.model->editOutbox().held(key, EditOutbox::textField), QStringLiteral("Bravo target"));

        h.forget();
        h.on("GET /meetings",
             HttpPeer::Reply::json(200, R"({"meetings":[{"id":"m-1","title":")" + backend + R"("}]})"));
        h.on("PATCH /meetings/m-1", HttpPeer::Reply::json(200, R"({"meeting":{"id":"m-1","title":"Bravo target"}})"));
        h.clock->advance(EditOutbox::firstRetry);
        QTRY_VERIFY(!h.model->editOutbox().hasUnsaved());
        const bool sent = backend != "Bravo target";
        QCOMPARE(h.requests().count(QStringLiteral("PATCH /meetings/m-1")), sent ? 1 : 0);
        if (sent)
            QCOMPARE(h.body("PATCH /meetings/m-1").value("title").toString(), QStringLiteral("Bravo target"));
        QCOMPARE(screen->title(), QStringLiteral("Bravo target"));
        screen->leave();
        h.drain();
    }

    // A title changed back while the save of the change is on its way: that save's text
    // is stored, then the field's text goes after it.
    void undoWhileASaveIsOnItsWay()
    {
        NoteScreenHarness h;
        h.prepare(R"([{"id":"m-1","title":"Bravo target"}])");
        auto screen = h.openLoaded("draft");
        h.on("PATCH /meetings/m-1", HttpPeer::Reply::hang());
        h.on("GET /meetings", HttpPeer::Reply::json(200, R"({"meetings":[{"id":"m-1","title":"Bravo target"}]})"));
        h.servesSaved();
        screen->setTitle(QStringLiteral("Bravo NEW"));
        screen->titleSubmitted();
        QTRY_COMPARE(h.peer.heldCount(), 1);
        screen->setTitle(QStringLiteral("Bravo target"));
        screen->titleSubmitted();
        QVERIFY(h.model->editOutbox().hasUnsaved());

        h.on("PATCH /meetings/m-1", HttpPeer::Reply::json(200, R"({"meeting":{"id":"m-1","title":"Bravo target"}})"));
        QVERIFY(h.answerHeld(HttpPeer::Reply::json(200, R"({"meeting":{"id":"m-1","title":"Bravo NEW"}})")));
        QTRY_COMPARE(screen->lastPersistedTitle(), QStringLiteral("Bravo NEW"));
        QVERIFY(h.model->editOutbox().hasUnsaved());
        h.clock->advance(EditOutbox::firstRetry);
        QTRY_VERIFY(!h.model->editOutbox().hasUnsaved());
        QCOMPARE(h.requests().count(QStringLiteral("PATCH /meetings/m-1")), 2);
        QCOMPARE(h.body("PATCH /meetings/m-1", 1).value("title").toString(), QStringLiteral("Bravo target"));
        QCOMPARE(screen->title(), QStringLiteral("Bravo target"));
        screen->leave();
        h.drain();
    }

    // A kept file that does not read is set aside at the sign-in, not overwritten, and the
    // coach told where.
    void anUnreadableFileIsSetAside()
    {
        NoteScreenHarness h;
        const QString file = keptFile(h);
        QVERIFY(QDir().mkpath(h.unsentFolder.path()));
        QFile broken(file);
        QVERIFY(broken.open(QIODevice::WriteOnly) && broken.write("{\"notes\":[{") > 0);
        broken.close();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("the kept edits do not read: .*; set aside"));
        h.signIn();
        QVERIFY(!h.model->editOutbox().hasUnsaved());
        QVERIFY(!QFile::exists(file));
        const QStringList setAside = QFileInfo(file).dir().entryList({QFileInfo(file).fileName() + QStringLiteral(".unreadable*")});
        QCOMPARE(setAside.size(), 1);
        QCOMPARE(contents(QFileInfo(file).dir().filePath(setAside.first())), QByteArray("{\"notes\":[{"));
        QVERIFY(h.model->errorMessage()->contains(QStringLiteral("set aside as ") + setAside.first()));
    }

    // Notes changed elsewhere while the screen's waited to be saved: the coach keeps the other
    // version, which the open screen then shows; nothing it typed goes over it, now or when
    // the screen is left.
    void keepingTheOtherVersionReplacesTheScreensNotes()
    {
        NoteScreenHarness h;
        h.prepare(kMeetings);
        auto screen = h.openLoaded();
        h.on(kPatchNotes, refused());
        screen->setRawNotes(QStringLiteral("mine"));
        h.screenClock->advance(NoteScreenModel::saveDebounce);
        QTRY_COMPARE(h.model->editOutbox().sendFailure(), QStringLiteral("Server error 503: down"));
        h.on(kNote, noteWith("ready_for_review", "theirs"));
        h.clock->advance(EditOutbox::firstRetry);
        QTRY_COMPARE(h.model->editOutbox().conflicts().size(), 1);
        QCOMPARE(screen->rawNotes(), QStringLiteral("mine"));

        QVERIFY(QCoro::waitFor(h.model->editOutbox().keepTheirs(kNotesKey)));
        QCOMPARE(screen->rawNotes(), QStringLiteral("theirs"));
        h.forget();
        screen->leave();
        screen.reset();
        h.drain();
        QCOMPARE(patches(h), 0);
        QVERIFY(!h.model->editOutbox().hasUnsaved());
    }

    // A title the backend failed to store is held like the notes: the screen opened again
    // shows it over the listed title, and it goes out again on the backoff.
    void aFailedTitleIsKept()
    {
        NoteScreenHarness h;
        h.prepare(kMeetings);
        auto screen = h.openLoaded("draft");
        h.on("PATCH /meetings/m-1", refused());
        screen->setTitle(QStringLiteral("Typed title"));
        screen->titleSubmitted();
        QTRY_VERIFY(h.model->editOutbox().hasUnsaved());
        screen->leave();
        screen.reset();
        h.drain();

        auto again = h.openLoaded("draft");
        QCOMPARE(again->title(), QStringLiteral("Typed title"));
        // Read before the retry: the title is as the edit began from.
        h.on("GET /meetings", HttpPeer::Reply::json(200, R"({"meetings":)" + kMeetings + '}'));
        h.on("PATCH /meetings/m-1", HttpPeer::Reply::json(200, R"({"meeting":{"id":"m-1","title":"Typed title"}})"));
        h.clock->advance(EditOutbox::firstRetry);
        QTRY_VERIFY(!h.model->editOutbox().hasUnsaved());
        QCOMPARE(h.body("PATCH /meetings/m-1").value("title").toString(), QStringLiteral("Typed title"));
        again->leave();
        h.drain();
        QCOMPARE(h.requests().count(QStringLiteral("PATCH /meetings/m-1")), 1);
    }

    // flush(): the waiting save is handed over and on disk before the task first waits,
    // then sent; the task ends with the send.
    void flushSendsTheWaitingSave()
    {
        NoteScreenHarness h;
        h.prepare(kMeetings);
        auto screen = h.openLoaded("draft");
        h.on(kPatchNotes, HttpPeer::Reply::hang());
        screen->setRawNotes(QStringLiteral("typed just before the end"));
        h.screenClock->advance(300ms);
        auto flushing = h.model->editOutbox().flush();
        QVERIFY(!flushing.isReady());
        QVERIFY(contents(keptFile(h)).contains("typed just before the end"));
        QCOMPARE(h.screenClock->pendingCount(), 0);
        QTRY_COMPARE(h.peer.heldCount(), 1);
        QCOMPARE(sentText(h, 0), QStringLiteral("typed just before the end"));
        QVERIFY(h.peer.answerHeld(noteWith("draft", "typed just before the end")));
        QCoro::waitFor(std::move(flushing));
        QVERIFY(!h.model->editOutbox().hasUnsaved());
        QVERIFY(!QFile::exists(keptFile(h)));
        screen->leave();
        h.drain();
        QCOMPARE(patches(h), 1);
    }

    // Held notes that cannot be written are told at once; the next write that works clears it.
    void aFileThatCannotBeWrittenIsTold()
    {
        NoteScreenHarness h;
        h.prepare(kMeetings);
        auto screen = h.openLoaded("draft");
        const QString file = keptFile(h);
        QVERIFY(QDir().mkpath(file)); // a folder where the file belongs
        QSignalSpy told(&h.model->editOutbox(), &EditOutbox::editsKeepFailureChanged);
        h.on(kPatchNotes, HttpPeer::Reply::hang());
        screen->setRawNotes(QStringLiteral("typed"));
        auto saving = screen->saveRawNotesNow();
        QVERIFY(h.model->editOutbox().editsKeepFailure());
        QCOMPARE(told.count(), 1);
        QVERIFY(QDir(file).removeRecursively());
        QTRY_COMPARE(h.peer.heldCount(), 1);
        QVERIFY(h.peer.answerHeld(noteWith("draft", "typed")));
        QCoro::waitFor(std::move(saving));
        QVERIFY(!h.model->editOutbox().hasUnsaved());
        QCOMPARE(h.model->editOutbox().editsKeepFailure(), std::nullopt);
        QCOMPARE(told.count(), 2);
    }
};

QTEST_GUILESS_MAIN(TestNoteKeeping)
#include "tst_note_keeping.moc"
