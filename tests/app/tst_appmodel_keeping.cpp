// A running recording's transcript on disk as it grows: a kill loses seconds at most and the
// next sign-in of the account offers what was kept; a Stop writes before the captions finish;
// a write that fails is told and tried again; a kept file that does not read is set aside.

#include "FileContents.h"
#include "HelperProcess.h"
#include "UnsentScript.h"
#include "app/AccountLock.h"
#include "app/EditJournal.h"
#include "app/TranscriptJournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QSemaphore>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <optional>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>

using namespace cobblewick;
using namespace cobblewick::testing;
using namespace std::chrono_literals;

namespace {

QStringList texts(const QList<TranscriptSegmentDTO> &lines)
{
    QStringList out;
    for (const TranscriptSegmentDTO &l : lines)
        out << l.text;
    return out;
}

// The lines the journal at path holds; none when it does not read.
QStringList journalTexts(const QString &path)
{
    const auto read = TranscriptJournal::read(contents(path));
    return read ? texts(read->lines) : QStringList{"(no journal)"};
}

// The model's stopAndKeep(), with done set when it completes.
QCoro::Task<void> stopAndKeep(AppModel &model, bool &done)
{
    co_await model.stopAndKeep();
    done = true;
}

// Writes path in a helper process that is killed between making the temporary file and the
// rename, as by a crash or a power cut.
bool writeKilledBeforeItsRename(const QString &path)
{
    HelperProcess writer(QStringLiteral(WRITE_KILLED_PATH), {path});
    const int status = writer.wait();
    return writer.started() && WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ;
}

// A running journal of a meeting (m-0 unless told) with one line, as a first process of the
// account left it.
bool writeFirstProcessJournal(const QString &path, const QString &meetingId = QStringLiteral("m-0"))
{
    QFile running(path);
    return running.open(QIODevice::WriteOnly)
        && running.write(TranscriptJournal::record("session", encodeJsonObject(UploadSession{"s-0", meetingId, "n-0"}))
                         + TranscriptJournal::record("add", encodeJsonObject(line("coach", 100, "the first one's"))))
        > 0;
}

// The stopped file an earlier version left of m-1, holding "older".
bool writeEarlierStopped(const UnsentTranscriptStore &kept, const QString &userId)
{
    return QDir().mkpath(kept.folder())
        && kept.save(userId, {UploadSession{"s-1", "m-1", "n-1"}, {line("coach", 100, "older")}, false}) == std::nullopt
        && QFile::rename(kept.filePath(userId, QStringLiteral("m-1")), kept.legacyFilePath(userId));
}

// Another process holding the lock of u-1's files, until its input ends.
bool holdLockElsewhere(std::optional<HelperProcess> &holder, AppModelHarness &h)
{
    holder.emplace(QStringLiteral(HOLD_ACCOUNT_LOCK_PATH), QStringList{h.unsentFolder.path(), QStringLiteral("u-1")});
    return holder->started() && holder->readLine() == "held\n";
}

} // namespace

class TestAppModelKeeping : public QObject {
    Q_OBJECT

    static UnsentTranscriptStore store(AppModelHarness &h) { return UnsentTranscriptStore(h.unsentFolder.path()); }

private slots:
    // Lines reach the disk once per keep interval, not per caption; a caption taken back is
    // taken back on disk too; a kill (the model gone without a Stop) loses nothing kept, a
    // torn last record included, and only the same account is offered it.
    void aKilledRecordingComesBackAsUnsent()
    {
        AppModelHarness h;
        h.signIn();
        startRecording(h);
        const QString journal = store(h).journalPath(QStringLiteral("u-1"), QStringLiteral("m-1"));
        h.live->setLines(kLines);
        QVERIFY(!QFile::exists(journal));
        h.clock->advance(AppModel::keepInterval);
        QCOMPARE(journalTexts(journal), (QStringList{"what & why?", "I will call Ann", "noted \"weekly\""}));
        struct stat status { };
        QCOMPARE(::stat(QFile::encodeName(journal).constData(), &status), 0);
        QCOMPARE(status.st_mode & 0777, mode_t(0600));

        // The echo "what & why?" is taken back and a line comes, then another a moment later.
        const QList<TranscriptSegmentDTO> later{kLines.at(0), kLines.at(2), line("client", 3000, "see you")};
        h.live->setLines(later);
        h.clock->advance(1s);
        h.live->setLines(later + QList{line("coach", 3900, "bye")});
        QCOMPARE(journalTexts(journal).size(), 3);
        h.clock->advance(AppModel::keepInterval - 1s);
        QCOMPARE(journalTexts(journal), (QStringList{"I will call Ann", "noted \"weekly\"", "see you", "bye"}));

        // Killed mid-append: the torn record is dropped.
        QFile torn(journal);
        QVERIFY(torn.open(QIODevice::Append));
        torn.write(TranscriptJournal::record("add", encodeJsonObject(line("coach", 4000, "torn"))).chopped(9));
        torn.close();
        h.startAgain();
        signInAs(h, "u-2");
        QVERIFY(!h.model->transcriptInHand());
        h.model->logout();
        // Whatever its files say, the sign-in asks the backend first, which holds none of it.
        holdingNothing(h);
        h.signIn("tok-1", {"m-1"});
        QVERIFY(h.model->transcriptInHand() && !h.model->isCapturing());
        QCOMPARE(h.model->uploadFailure(QStringLiteral("m-1")), QString());
        QVERIFY(h.model->sessionOf(QStringLiteral("m-1")) && !h.model->isRecording());

        holdingNothing(h);
        h.once(kComplete, HttpPeer::Reply::json(200, "{}"));
        h.once("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-1"})));
        QCOMPARE(QCoro::waitFor(h.model->sendTranscriptAgain(QStringLiteral("m-1"))), QStringLiteral("m-1"));
        const QJsonArray sent = h.body(kComplete).value("transcript_seed").toArray();
        QCOMPARE(sent.size(), 4);
        QCOMPARE(sent.at(3).toObject().value("text"), QJsonValue("bye"));
        QVERIFY(!QFile::exists(journal));
        QVERIFY(!QFile::exists(store(h).filePath(QStringLiteral("u-1"), QStringLiteral("m-1"))));
    }

    // Stop, and the exit's keep: what was committed is on disk while the captions finish;
    // what they add comes with the stopped file, which replaces the journal.
    void theLinesAreOnDiskBeforeTheCaptionsFinish()
    {
        AppModelHarness h;
        h.signIn();
        startRecording(h);
        h.live->setLines(kLines);
        h.live->finishGate.closed = true;
        bool kept = false;
        auto keeping = stopAndKeep(*h.model, kept);
        const QString journal = store(h).journalPath(QStringLiteral("u-1"), QStringLiteral("m-1"));
        QCOMPARE(journalTexts(journal).size(), 3);
        QVERIFY(!kept);

        h.live->setLines(kLines + QList{line("client", 3000, "last words")});
        h.live->finishGate.open();
        QCoro::waitFor(std::move(keeping));
        QVERIFY(kept);
        QVERIFY(!QFile::exists(journal));
        const auto loaded = store(h).load(QStringLiteral("u-1"));
        QCOMPARE(loaded.entries.size(), 1);
        QCOMPARE(loaded.entries.constFirst().segments.size(), 4);
        QCOMPARE(loaded.entries.constFirst().segments.last().text, QStringLiteral("last words"));
    }

    // A keep that waits for a Stop under way ends once when a sign-out ends that Stop, though
    // the sign-out tells twice that the transcript changed.
    void aKeepWaitingForAStopEndsOnceAtASignOut()
    {
        AppModelHarness h;
        h.signIn();
        startRecording(h);
        h.live->finishGate.closed = true;
        auto stopping = h.model->stopAndKeep();
        bool kept = false;
        auto waiting = stopAndKeep(*h.model, kept);
        QVERIFY(!kept);

        h.model->logout();
        QCoro::waitFor(std::move(waiting));
        QVERIFY(kept);
        // The second emission's turn comes after the wait has ended.
        QCoreApplication::processEvents();
        h.live->finishGate.open();
        QCoro::waitFor(std::move(stopping));
        QVERIFY(!h.model->transcriptInHand());
    }

    // The caption not final yet is kept too, each change on disk within a keepInterval of
    // coming however often it changes (later ones do not put the keep off) and at once after a
    // quiet keepInterval, so a kill while nothing is committed yet offers the words at the
    // next sign-in.
    void theCaptionNotFinalYetIsOnDiskWithinAKeepInterval()
    {
        AppModelHarness h;
        h.signIn();
        startRecording(h);
        h.live->setLines({});
        const QString journal = store(h).journalPath(QStringLiteral("u-1"), QStringLiteral("m-1"));
        QStringList given;
        std::vector<Scheduler::Duration> givenAt;
        const auto give = [&](const QString &text) {
            given << text;
            givenAt.push_back(h.clock->now());
            h.live->setInterim({line("coach", 100, text)});
        };
        for (int i = 0; i < 16; ++i) {
            give(given.isEmpty() ? QStringLiteral("so") : given.last() + QStringLiteral(" and"));
            h.clock->advance(300ms);
            // What came a keepInterval ago or earlier is on disk, or what came after it.
            const auto due =
                std::count_if(givenAt.begin(), givenAt.end(),
                              [&](Scheduler::Duration at) { return at <= h.clock->now() - AppModel::keepInterval; })
                - 1;
            const QStringList onDisk = journalTexts(journal);
            if (due >= 0)
                QVERIFY2(onDisk.size() == 1 && given.indexOf(onDisk.first()) >= due,
                         qPrintable(QString::number(i) + ": " + onDisk.join('|')));
        }
        h.clock->advance(AppModel::keepInterval);
        QCOMPARE(journalTexts(journal), QStringList{given.last()});
        h.clock->advance(AppModel::keepInterval); // quiet since the last keep
        give(given.last() + QStringLiteral(" then"));
        h.clock->runDue();
        QCOMPARE(journalTexts(journal), QStringList{given.last()});

        const QStringList kept = journalTexts(journal);
        h.startAgain();
        h.signIn("tok-1", {"m-1"});
        QVERIFY(h.model->transcriptInHand());
        holdingNothing(h);
        h.once(kComplete, HttpPeer::Reply::json(200, "{}"));
        h.once("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-1"})));
        QCOMPARE(QCoro::waitFor(h.model->sendTranscriptAgain(QStringLiteral("m-1"))), QStringLiteral("m-1"));
        const QJsonArray sent = h.body(kComplete).value("transcript_seed").toArray();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(QStringList{sent.at(0).toObject().value("text").toString()}, kept);
    }

    // At Stop the caption not final yet is on disk while the captions finish; the line it
    // becomes takes its place in the stopped transcript, which holds the words once.
    void theCaptionNotFinalYetGivesWayToItsLineAtStop()
    {
        AppModelHarness h;
        h.signIn();
        startRecording(h);
        h.live->setInterim({line("client", 3000, "see you")});
        h.live->finishGate.closed = true;
        bool kept = false;
        auto keeping = stopAndKeep(*h.model, kept);
        const QString journal = store(h).journalPath(QStringLiteral("u-1"), QStringLiteral("m-1"));
        QCOMPARE(journalTexts(journal), (QStringList{"what & why?", "I will call Ann", "noted \"weekly\"", "see you"}));

        h.live->setLines(kLines + QList{line("client", 3000, "see you next week")});
        h.live->setInterim({});
        h.live->finishGate.open();
        QCoro::waitFor(std::move(keeping));
        QVERIFY(kept);
        const auto loaded = store(h).load(QStringLiteral("u-1"));
        QCOMPARE(loaded.entries.size(), 1);
        QCOMPARE(texts(loaded.entries.constFirst().segments),
                 (QStringList{"what & why?", "I will call Ann", "noted \"weekly\"", "see you next week"}));
    }

    // A sign-out, or the model's end, lets the account's lock go only after the writes asked
    // for before it: the next process of the account finds no file half written.
    void theLockOutlivesTheWritesBeforeItsEnd_data()
    {
        QTest::addColumn<bool>("signOut");
        QTest::newRow("sign-out") << true;
        QTest::newRow("model's end") << false;
    }

    void theLockOutlivesTheWritesBeforeItsEnd()
    {
        QFETCH(bool, signOut);
        AppModelHarness h;
        h.writer = std::make_shared<KeptWriter>();
        h.startAgain();
        h.signIn();
        QSemaphore writing;
        h.writer->post([&writing] { writing.acquire(); });
        if (signOut)
            h.model->logout();
        else
            h.model.reset();
        QVERIFY(!AccountLock::take(h.unsentFolder.path(), QStringLiteral("u-1")).lock);
        writing.release();
        QVERIFY(h.writer->waitUntilIdle(5s));
        QTRY_VERIFY(AccountLock::take(h.unsentFolder.path(), QStringLiteral("u-1")).lock);
    }

    // The same account signing in again before those writes are done takes its lock back:
    // it is not taken for another process, and its files are kept as before.
    void theSameAccountBackWhileTheWriterIsBusyKeepsItsFiles()
    {
        AppModelHarness h;
        h.writer = std::make_shared<KeptWriter>();
        h.startAgain();
        h.signIn();
        QSemaphore writing;
        h.writer->post([&writing] { writing.acquire(); });
        h.model->logout();
        h.once("POST /auth/login", HttpPeer::Reply::json(200, authReply("tok-2")));
        h.on("GET /clients", HttpPeer::Reply::json(200, R"({"clients":[]})"));
        h.on("GET /meetings", HttpPeer::Reply::json(200, R"({"meetings":[]})"));
        h.on("GET /templates", HttpPeer::Reply::json(200, R"({"templates":[]})"));
        auto signingIn = h.model->login(QStringLiteral("coach@example.com"), QStringLiteral("pw"));
        // The lock is decided as the reply comes in; the rest waits for the writer.
        QTRY_COMPARE(h.model->api().token(), QStringLiteral("tok-2"));
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        QVERIFY(h.model->errorMessage() != AppModel::secondProcessText);
        writing.release();
        QCoro::waitFor(std::move(signingIn));
        QVERIFY(h.model->isAuthenticated());
        QVERIFY(h.model->errorMessage() != AppModel::secondProcessText);

        h.on("PATCH /notes/n-1", HttpPeer::Reply::json(503, errorReply("no")));
        QVERIFY(!QCoro::waitFor(h.model->saveRawNotes(QStringLiteral("m-1"), QStringLiteral("n-1"), "words")));
        QVERIFY(h.writer->waitUntilIdle(5s));
        QCoreApplication::processEvents();
        QVERIFY(!h.model->editOutbox().editsKeepFailure());
        QVERIFY(contents(h.model->editOutbox().filePath(QStringLiteral("u-1"))).contains("words"));
        QVERIFY(!AccountLock::take(h.unsentFolder.path(), QStringLiteral("u-1")).lock);
        h.model->editOutbox().dropOwnedBy(QStringLiteral("m-1"));
        h.drain();
    }

    // A file where the data folder belongs: the coach is told at once, the write is tried
    // again, and once the folder can be made the transcript is kept and the failure goes.
    void aFailedWriteIsToldAndTriedAgain_data()
    {
        QTest::addColumn<bool>("stopped");
        QTest::newRow("running") << false;
        QTest::newRow("stopped") << true;
    }

    void aFailedWriteIsToldAndTriedAgain()
    {
        QFETCH(bool, stopped);
        AppModelHarness h;
        h.signIn();
        startRecording(h);
        const QString folder = h.unsentFolder.path();
        QVERIFY(replaceByFile(folder));

        h.live->setLines(kLines);
        // Not on disk at the end, it is sent instead; here the backend takes its time.
        std::optional<QCoro::Task<void>> keeping;
        if (stopped) {
            h.once(kComplete, HttpPeer::Reply::hang());
            keeping.emplace(h.model->stopAndKeep());
            QTRY_COMPARE(h.peer.heldCount(), 1);
        } else {
            h.clock->advance(AppModel::keepInterval);
        }
        QVERIFY(h.model->transcriptKeepFailure());
        QVERIFY(h.model->transcriptKeepFailure()->startsWith("The transcript could not be kept on this computer: "));
        QVERIFY(h.model->transcriptKeepFailure()->endsWith("It will be lost if Cobblewick quits before it is sent."));
        QCOMPARE(h.model->errorMessage(), h.model->transcriptKeepFailure());

        // Told once: the tries that fail again leave the alert alone.
        h.model->setErrorMessage(std::nullopt);
        h.clock->advance(AppModel::keepInterval);
        QVERIFY(h.model->transcriptKeepFailure());
        QCOMPARE(h.model->errorMessage(), std::nullopt);

        QVERIFY(QFile::remove(folder));
        h.clock->advance(AppModel::keepInterval);
        QCOMPARE(h.model->transcriptKeepFailure(), std::nullopt);
        const auto loaded = store(h).load(QStringLiteral("u-1"));
        QCOMPARE(loaded.entries.size(), 1);
        QCOMPARE(loaded.entries.constFirst().segments.size(), 3);
        QCOMPARE(QFile::exists(store(h).filePath(QStringLiteral("u-1"), QStringLiteral("m-1"))), stopped);
        if (keeping) {
            QVERIFY(h.peer.answerHeld(HttpPeer::Reply::json(200, "{}")));
            h.once("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-1"})));
            QCoro::waitFor(std::move(*keeping));
            QVERIFY(!h.model->transcriptInHand());
        }
    }

    // A kept file that does not read, or is too large to read, is set aside under a name of
    // its own and the coach is told once; nothing is offered from it.
    void anUnusableKeptFileIsSetAside_data()
    {
        QTest::addColumn<bool>("journal");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("told");
        QTest::newRow("stopped, corrupt") << false << QByteArray("{\"session\":") << qint64(0) << "could not be read";
        QTest::newRow("running, corrupt") << true << QByteArray("zzzz {}\n") << qint64(0) << "could not be read";
        QTest::newRow("stopped, oversized")
            << false << QByteArray() << KeptFile::maxSize + 1 << "is larger than 64 MiB and was not read";
        QTest::newRow("running, oversized")
            << true << QByteArray() << KeptFile::maxSize + 1 << "is larger than 64 MiB and was not read";
    }

    void anUnusableKeptFileIsSetAside()
    {
        QFETCH(bool, journal);
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, size);
        QFETCH(QString, told);
        AppModelHarness h;
        const QString path =
            journal ? store(h).journalPath(QStringLiteral("u-1"), QStringLiteral("m-1")) : store(h).filePath(QStringLiteral("u-1"), QStringLiteral("m-1"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        if (size > 0)
            QVERIFY(file.resize(size)); // sparse: nothing of it is read
        file.close();

        h.signIn();
        QVERIFY(!h.model->transcriptInHand());
        QVERIFY(h.model->errorMessage());
        QVERIFY2(h.model->errorMessage()->contains(told), qPrintable(*h.model->errorMessage()));
        QVERIFY(h.model->errorMessage()->contains("set aside as " + QFileInfo(path).fileName() + ".unreadable-"));
        QVERIFY(!QFile::exists(path));
        const QStringList aside = QDir(h.unsentFolder.path()).entryList({QFileInfo(path).fileName() + ".unreadable-*"});
        QCOMPARE(aside.size(), 1);

        h.model->setErrorMessage(std::nullopt);
        h.model->logout();
        h.signIn();
        QCOMPARE(h.model->errorMessage(), std::nullopt);
    }

    // The stopped file cannot be written at Stop (here a folder stands where it goes), and
    // the upload leaves: the mark that it may have arrived is on disk beside the journal, so
    // after a kill the next start asks the backend before offering it. Where not even the
    // mark can be made, the upload leaves all the same: sending never waits for the disk.
    void anUploadLeavesWithItsMarkOnDisk_data()
    {
        QTest::addColumn<bool>("markable");
        QTest::newRow("marked beside the journal") << true;
        QTest::newRow("no mark can be made") << false;
    }

    void anUploadLeavesWithItsMarkOnDisk()
    {
        QFETCH(bool, markable);
        AppModelHarness h;
        h.signIn();
        startRecording(h);
        h.clock->advance(AppModel::keepInterval);
        const UnsentTranscriptStore kept = store(h);
        const QString journal = kept.journalPath(QStringLiteral("u-1"), QStringLiteral("m-1"));
        QVERIFY(QFile::exists(journal));
        QVERIFY(QDir().mkpath(kept.filePath(QStringLiteral("u-1"), QStringLiteral("m-1")) + "/blocked"));
        const QString mark = kept.leavingMarkPath(QStringLiteral("u-1"), QStringLiteral("m-1"));
        if (!markable)
            QVERIFY(QFile::link(h.unsentFolder.path() + "/missing/mark", mark));

        h.once(kComplete, HttpPeer::Reply::hang());
        auto stop = h.model->stopAndProcess();
        QTRY_COMPARE(h.peer.heldCount(), 1);
        QVERIFY(h.model->transcriptKeepFailure());
        if (!markable) {
            QCOMPARE(journalTexts(journal).size(), 3);
            QVERIFY(h.peer.answerHeld(HttpPeer::Reply::json(200, "{}")));
            h.once("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-1"})));
            QCOMPARE(QCoro::waitFor(std::move(stop)), QStringLiteral("m-1"));
            QVERIFY(!QFile::exists(journal));
            QCOMPARE(h.model->transcriptKeepFailure(), std::nullopt);
            return;
        }
        QVERIFY(QFile::exists(mark));

        // Killed with the upload in flight; the backend took it.
        AppModelHarness next;
        QVERIFY(QFile::copy(journal, store(next).journalPath(QStringLiteral("u-1"), QStringLiteral("m-1"))));
        QVERIFY(QFile::copy(mark, store(next).leavingMarkPath(QStringLiteral("u-1"), QStringLiteral("m-1"))));
        next.once("GET /meetings/m-1/transcript", HttpPeer::Reply::json(200, transcriptOf(kLines)));
        next.signIn();
        QVERIFY(!next.model->transcriptInHand());
        QVERIFY(!QFile::exists(store(next).journalPath(QStringLiteral("u-1"), QStringLiteral("m-1"))));
        QVERIFY(!QFile::exists(store(next).leavingMarkPath(QStringLiteral("u-1"), QStringLiteral("m-1"))));

        QVERIFY(h.peer.answerHeld(HttpPeer::Reply::json(200, "{}")));
        h.once("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-1"})));
        QCOMPARE(QCoro::waitFor(std::move(stop)), QStringLiteral("m-1"));
    }

    // A recording in which nothing was said leaves nothing to offer after a restart.
    void aRecordingWithoutLinesKeepsNoFile()
    {
        AppModelHarness h;
        h.signIn();
        startRecording(h);
        h.live->setLines({});
        QCoro::waitFor(h.model->stopAndKeep());
        QCOMPARE(QDir(h.unsentFolder.path()).entryList({"unsent-*", "running-*", "leaving-*"}, QDir::Files),
                 QStringList());
        h.startAgain();
        h.signIn();
        QVERIFY(!h.model->transcriptInHand());
    }

    // Nothing can be written where the words are kept: the recording's screen says so for
    // as long as it lasts, and the end sends the transcript instead of losing it. A recording
    // without a line keeps no file, and is sent at the end too: its meeting would otherwise
    // stay recording on the backend.
    void anUnkeptRecordingIsSentAtTheEnd_data()
    {
        QTest::addColumn<bool>("lines");
        QTest::newRow("nothing can be written") << true;
        QTest::newRow("nothing was said") << false;
    }

    void anUnkeptRecordingIsSentAtTheEnd()
    {
        QFETCH(bool, lines);
        AppModelHarness h;
        h.signIn();
        startRecording(h);
        if (lines) {
            QVERIFY(replaceByFile(h.unsentFolder.path()));
            h.clock->advance(AppModel::keepInterval);
            QVERIFY(h.model->transcriptKeepFailure());
        } else {
            h.live->setLines({});
        }

        h.once(kComplete, HttpPeer::Reply::json(200, "{}"));
        h.once("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-1"})));
        QCoro::waitFor(h.model->stopAndKeep());
        QCOMPARE(h.requests().count(QString::fromUtf8(kComplete)), 1);
        QCOMPARE(h.body(kComplete).value("transcript_seed").toArray().size(), lines ? kLines.size() : 0);
        QVERIFY(!h.model->transcriptInHand());
        QCOMPARE(h.model->transcriptKeepFailure(), std::nullopt);
    }

    // The disk stops ending writes (a frozen file system; here a job of the writer that
    // waits), during the recording or as it stops: a write not ended within its bound counts
    // as not kept, as does any asked for behind it, and the words said since reach the
    // backend at Stop and at the way out, neither waiting for the disk any longer. A write
    // that ends after the upload tells nothing of a transcript no longer held.
    void aStuckDiskHoldsNoUpload_data()
    {
        QTest::addColumn<bool>("wayOut");
        QTest::addColumn<bool>("stuckBefore");
        QTest::newRow("Stop, stuck while recording") << false << true;
        QTest::newRow("Stop, stuck as it stops") << false << false;
        QTest::newRow("way out, stuck while recording") << true << true;
        QTest::newRow("way out, stuck as it stops") << true << false;
    }

    void aStuckDiskHoldsNoUpload()
    {
        QFETCH(bool, wayOut);
        QFETCH(bool, stuckBefore);
        AppModelHarness h;
        h.writer = std::make_shared<KeptWriter>();
        h.startAgain();
        h.signIn();
        startRecording(h);
        h.clock->runDue();
        QVERIFY(h.writer->waitUntilIdle(5s));
        QTRY_COMPARE(journalTexts(store(h).journalPath(QStringLiteral("u-1"), QStringLiteral("m-1"))).size(), 3);
        QSemaphore disk;
        h.writer->post([&disk] { disk.acquire(); });
        h.live->setLines(kLines + QList{line("client", 5000, "said after the stall")});
        if (stuckBefore) {
            h.clock->advance(AppModel::keepInterval);
            QCoreApplication::processEvents();
            QCOMPARE(h.model->transcriptKeepFailure(), std::nullopt);
            h.clock->advance(KeptWriter::keepBound);
            QVERIFY(h.model->transcriptKeeper().keepFailed(QStringLiteral("m-1")));
            QVERIFY(h.model->transcriptKeepFailure());
            QVERIFY(h.model->transcriptKeepFailure()->contains("the disk has not finished writing it"));
        }

        h.once(kComplete, HttpPeer::Reply::json(200, "{}"));
        h.once("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-1"})));
        std::optional<bool> kept;
        QObject context;
        std::optional<QCoro::Task<std::optional<QString>>> stop;
        if (wayOut)
            h.model->keepForEnd(AppModel::End::exit, &context, [&kept](bool k) { kept = k; });
        else
            stop.emplace(h.model->stopAndProcess());
        if (!stuckBefore) {
            // The Stop's own writes are the first stuck: the upload waits for their bound.
            QCoreApplication::processEvents();
            QCOMPARE(h.requests().count(QString::fromUtf8(kComplete)), 0);
            h.clock->advance(KeptWriter::keepBound);
            QVERIFY(h.model->transcriptKeepFailure());
        }
        QTRY_COMPARE(h.requests().count(QString::fromUtf8(kComplete)), 1);
        const QJsonArray sent = h.body(kComplete).value("transcript_seed").toArray();
        QCOMPARE(sent.size(), 4);
        QCOMPARE(sent.at(3).toObject().value("text"), QJsonValue("said after the stall"));
        if (stop) {
            QCOMPARE(QCoro::waitFor(std::move(*stop)), QStringLiteral("m-1"));
        } else {
            // Sent: the way out waits a bound more for the disk, then ends unkept.
            h.drain();
            QVERIFY(!h.model->transcriptInHand());
            QCOMPARE(kept, std::nullopt);
            h.clock->advance(KeptWriter::keepBound);
            QTRY_COMPARE(kept, std::optional(false));
        }
        QVERIFY(!h.model->transcriptInHand());
        QCOMPARE(h.model->transcriptKeepFailure(), std::nullopt);

        // The disk comes back; the writes asked for before the upload fail now (a file stands
        // where the folder is), after the transcript went: nothing is told.
        h.model->setErrorMessage(std::nullopt);
        QVERIFY(replaceByFile(h.unsentFolder.path()));
        disk.release();
        QVERIFY(h.writer->waitUntilIdle(5s));
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(h.model->transcriptKeepFailure(), std::nullopt);
        QCOMPARE(h.model->errorMessage(), std::nullopt);
        QVERIFY(QFile::remove(h.unsentFolder.path()));
    }

    // Typing whose keep the disk has not ended within its bound counts as not kept, and the
    // coach is told so before a sign-out lets go of it; the write's end takes that back.
    void aStuckDiskLeavesEditsUnkeptAsTold()
    {
        AppModelHarness h;
        h.writer = std::make_shared<KeptWriter>();
        h.startAgain();
        h.signIn();
        QSemaphore disk;
        h.writer->post([&disk] { disk.acquire(); });
        EditOutbox &outbox = h.model->editOutbox();
        outbox.edit({EditOutbox::Kind::notes, QStringLiteral("n-1")},
                    {{EditOutbox::textField, QStringLiteral("words")}}, QStringLiteral("m-1"));
        h.clock->advance(EditOutbox::keepWithin);
        QCoreApplication::processEvents();
        QCOMPARE(outbox.editsKeepFailure(), std::nullopt);
        h.clock->advance(KeptWriter::keepBound);
        QVERIFY(outbox.editsKeepFailure());
        QVERIFY(outbox.editsKeepFailure()->contains("the disk has not finished writing them"));

        disk.release();
        QVERIFY(h.writer->waitUntilIdle(5s));
        QTRY_COMPARE(outbox.editsKeepFailure(), std::nullopt);
        QVERIFY(contents(outbox.filePath(QStringLiteral("u-1"))).contains("words"));
        outbox.dropOwnedBy(QStringLiteral("m-1"));
        h.drain();
    }

    // The disk hangs as the coach signs out and in again, to the same account or another: the
    // sign-in waits for it no longer than the bound of a write, typing is held and told
    // unkept, and the transcript the account kept is offered once the disk comes back.
    void aStuckDiskHoldsNoSignIn_data()
    {
        QTest::addColumn<QByteArray>("account");
        QTest::newRow("the same account") << QByteArray("u-1");
        QTest::newRow("another account") << QByteArray("u-2");
    }

    void aStuckDiskHoldsNoSignIn()
    {
        QFETCH(QByteArray, account);
        AppModelHarness h;
        h.writer = std::make_shared<KeptWriter>();
        h.startAgain();
        h.signIn();
        startRecording(h);
        h.once(kComplete, HttpPeer::Reply::json(401, errorReply("token expired")));
        QCOMPARE(QCoro::waitFor(h.model->stopAndProcess()), std::nullopt);
        QVERIFY(h.writer->waitUntilIdle(5s));
        h.model->logout();
        QSemaphore disk;
        h.writer->post([&disk] { disk.acquire(); });

        h.once(kLogin, HttpPeer::Reply::json(200, authReply("tok-2", account, account + "@example.com")));
        h.once("GET /clients", HttpPeer::Reply::json(200, R"({"clients":[]})"));
        h.once("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-1"})));
        h.once("GET /templates", HttpPeer::Reply::json(200, R"({"templates":[]})"));
        bool signedIn = false;
        QCoro::connect(h.model->login(QString::fromUtf8(account), QStringLiteral("pw")), h.model.get(),
                       [&signedIn] { signedIn = true; });
        // The reply taken, the sign-in waits for the disk.
        QTRY_COMPARE(h.model->api().token(), std::optional<QString>(QStringLiteral("tok-2")));
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        QVERIFY(!h.model->isAuthenticated());
        h.clock->advance(KeptWriter::keepBound);
        QTRY_VERIFY(signedIn);
        QVERIFY(h.model->isAuthenticated());
        QVERIFY(!h.model->transcriptInHand());
        // A meeting is not recorded again before the transcripts kept of it are read.
        QVERIFY(!QCoro::waitFor(h.model->startExistingSession(QStringLiteral("m-1"), QStringLiteral("n-1"))));
        QCOMPARE(h.model->errorMessage(), AppModel::readingKeptText);

        EditOutbox &outbox = h.model->editOutbox();
        const EditOutbox::Key notes{EditOutbox::Kind::notes, QStringLiteral("n-1")};
        outbox.edit(notes, {{EditOutbox::textField, QStringLiteral("words")}}, QStringLiteral("m-1"));
        QCOMPARE(outbox.held(notes, EditOutbox::textField), QStringLiteral("words"));
        h.clock->advance(EditOutbox::keepWithin);
        h.clock->advance(KeptWriter::keepBound);
        QCoreApplication::processEvents();
        QVERIFY(outbox.editsKeepFailure());

        holdingNothing(h);
        h.once("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-1"})));
        disk.release();
        QVERIFY(h.writer->waitUntilIdle(5s));
        QTRY_COMPARE(outbox.editsKeepFailure(), std::nullopt);
        QVERIFY(contents(outbox.filePath(QString::fromUtf8(account))).contains("words"));
        QTRY_COMPARE(h.model->transcriptInHand(), account == "u-1");
        QVERIFY(h.model->isAuthenticated());
        if (account == "u-1") {
            // Read: the transcript kept of the meeting is what holds its recording back now.
            QVERIFY(!QCoro::waitFor(h.model->startExistingSession(QStringLiteral("m-1"), QStringLiteral("n-1"))));
            QVERIFY(h.model->errorMessage() != AppModel::readingKeptText);
        }
        outbox.dropOwnedBy(QStringLiteral("m-1"));
        h.drain();
    }

    // A keep the hung disk held back at a sign-out lands after the next sign-in read the file:
    // the coach's newer text stored since is not sent over by the older one, which is set
    // aside and told.
    void anOlderKeptTextNeverGoesOverOneStoredSince()
    {
        AppModelHarness h;
        h.writer = std::make_shared<KeptWriter>();
        h.startAgain();
        h.signIn();
        EditOutbox &outbox = h.model->editOutbox();
        const EditOutbox::Key notes{EditOutbox::Kind::notes, QStringLiteral("n-1")};
        QSemaphore disk;
        h.writer->post([&disk] { disk.acquire(); });
        outbox.edit(notes, {{EditOutbox::textField, QStringLiteral("older")}}, QStringLiteral("m-1"));
        h.clock->advance(EditOutbox::keepWithin);
        h.model->logout();

        h.once(kLogin, HttpPeer::Reply::json(200, authReply("tok-2")));
        h.once("GET /clients", HttpPeer::Reply::json(200, R"({"clients":[]})"));
        h.once("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-1"})));
        h.once("GET /templates", HttpPeer::Reply::json(200, R"({"templates":[]})"));
        bool signedIn = false;
        QCoro::connect(h.model->login(QStringLiteral("coach@example.com"), QStringLiteral("pw")), h.model.get(),
                       [&signedIn] { signedIn = true; });
        QTRY_COMPARE(h.model->api().token(), std::optional<QString>(QStringLiteral("tok-2")));
        h.clock->advance(KeptWriter::keepBound);
        QTRY_VERIFY(signedIn);

        h.on("PATCH /notes/n-1", HttpPeer::Reply::json(200, noteReply("n-1")));
        h.on("GET /meetings/m-1/note", HttpPeer::Reply::json(200, noteReply("n-1")));
        QVERIFY(QCoro::waitFor(h.model->saveRawNotes(QStringLiteral("m-1"), QStringLiteral("n-1"), "newer")));
        QCOMPARE(outbox.held(notes, EditOutbox::textField), std::nullopt);
        const int patches = int(h.requests().count("PATCH /notes/n-1"));

        holdingNothing(h);
        disk.release();
        QVERIFY(h.writer->waitUntilIdle(5s));
        QTRY_VERIFY(h.model->errorMessage() && h.model->errorMessage()->contains("set aside as"));
        QVERIFY(h.writer->waitUntilIdle(5s));
        QCoreApplication::processEvents();
        QCOMPARE(outbox.held(notes, EditOutbox::textField), std::nullopt);
        QCOMPARE(int(h.requests().count("PATCH /notes/n-1")), patches);
        outbox.dropOwnedBy(QStringLiteral("m-1"));
        h.drain();
    }

    // A write killed before its rename leaves its temporary file beside the account's files:
    // the account's next sign-in removes it, unless another process holds the account, whose
    // writes may be under way. Another account's are left alone.
    void aKilledWritesTemporaryFileGoesAtTheNextSignIn_data()
    {
        QTest::addColumn<bool>("heldElsewhere");
        QTest::newRow("this process holds the account") << false;
        QTest::newRow("another process holds it") << true;
    }

    void aKilledWritesTemporaryFileGoesAtTheNextSignIn()
    {
        QFETCH(bool, heldElsewhere);
        AppModelHarness h;
        const QString mine = store(h).filePath(QStringLiteral("u-1"), QStringLiteral("m-1"));
        const QString others = store(h).journalPath(QStringLiteral("u-2"), QStringLiteral("m-1"));
        QVERIFY(writeKilledBeforeItsRename(mine));
        QVERIFY(writeKilledBeforeItsRename(others));
        const auto temporaries = [](const QString &path) {
            return QDir(QFileInfo(path).path()).entryList({QFileInfo(path).fileName() + ".new-*"}, QDir::Files).size();
        };
        QCOMPARE(temporaries(mine), 1);
        std::optional<HelperProcess> holder;
        if (heldElsewhere)
            QVERIFY(holdLockElsewhere(holder, h));

        h.signIn();
        QCOMPARE(temporaries(mine), heldElsewhere ? 1 : 0);
        QCOMPARE(temporaries(others), 1);
        if (heldElsewhere) {
            holder->closeInput();
            QVERIFY(WIFEXITED(holder->wait()));
        }
    }

    // A second process of the same account: the first one's running journal is neither
    // offered, sent nor removed, and nothing of the second's is written over it; the second
    // says so, keeps saying its recording is not kept, and sends it at the end instead.
    void aSecondProcessKeepsNothingOfItsOwn()
    {
        AppModelHarness h;
        const QString journal = store(h).journalPath(QStringLiteral("u-1"), QStringLiteral("m-1"));
        QVERIFY(writeFirstProcessJournal(journal));
        const QByteArray first = contents(journal);
        std::optional<HelperProcess> holder;
        QVERIFY(holdLockElsewhere(holder, h));

        h.signIn();
        QCOMPARE(h.model->errorMessage(), AppModel::secondProcessText);
        QVERIFY(!h.model->transcriptInHand());
        startRecording(h);
        h.clock->advance(AppModel::keepInterval);
        QVERIFY(h.model->transcriptKeepFailure());
        QVERIFY(h.model->editOutbox().editsKeepFailure());
        h.once(kComplete, HttpPeer::Reply::json(200, "{}"));
        h.once("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-1"})));
        QCoro::waitFor(h.model->stopAndKeep());
        QCOMPARE(h.requests().count(QString::fromUtf8(kComplete)), 1);
        QCOMPARE(contents(journal), first);
        QCOMPARE(QDir(h.unsentFolder.path()).entryList(QDir::Files).size(), 2); // the journal and the lock

        // The first process ends: the account's next sign-in offers its journal.
        holder->closeInput();
        QVERIFY(WIFEXITED(holder->wait()));
        h.model->logout();
        h.signIn("tok-1", {"m-0"});
        QVERIFY(h.model->transcriptInHand());
        QVERIFY(h.model->sessionOf(QStringLiteral("m-0")) && !h.model->isRecording());
    }

    // Once the first process of the account ends, the second takes its files over: it keeps
    // its own edits there from then on, and offers and sends what the first one left. Where
    // both held a text of the same item, the coach's text here stays and the other one is
    // set aside, also when the screen's keystroke was not read yet.
    void aSecondProcessTakesTheFilesOverOnceTheFirstEnds_data()
    {
        QTest::addColumn<bool>("unread");
        QTest::newRow("a failed save") << false;
        QTest::newRow("a keystroke not read yet") << true;
    }
    void aSecondProcessTakesTheFilesOverOnceTheFirstEnds()
    {
        QFETCH(bool, unread);
        AppModelHarness h;
        const QString journal = store(h).journalPath(QStringLiteral("u-1"), QStringLiteral("m-1"));
        QVERIFY(writeFirstProcessJournal(journal));
        const QString edits = h.model->editOutbox().filePath(QStringLiteral("u-1"));
        const QByteArray firstEdits =
            R"({"edits":[{"kind":"notes","id":"n-1","owner":"m-1","field":"text","text":"first's n-1"},)"
            R"({"kind":"notes","id":"n-9","owner":"m-9","field":"text","text":"first's n-9"}]})";
        QVERIFY(!KeptFile::write(edits, firstEdits));
        std::optional<HelperProcess> holder;
        QVERIFY(holdLockElsewhere(holder, h));

        h.signIn();
        QCOMPARE(h.model->errorMessage(), AppModel::secondProcessText);
        h.on("PATCH /notes/n-1", HttpPeer::Reply::json(503, errorReply("no")));
        if (!unread) {
            QVERIFY(
                !QCoro::waitFor(h.model->saveRawNotes(QStringLiteral("m-1"), QStringLiteral("n-1"), "second's n-1")));
        }
        h.clock->advance(AppModel::lockRecheck);
        QCoreApplication::processEvents();
        QVERIFY(h.model->editOutbox().editsKeepFailure());
        QCOMPARE(contents(edits), firstEdits);

        holder->closeInput();
        QVERIFY(WIFEXITED(holder->wait()));
        // Typed less than a keep's wait before the files are taken over.
        h.clock->advance(AppModel::lockRecheck - EditOutbox::keepWithin / 2);
        if (unread) {
            h.model->editOutbox().edit(
                {EditOutbox::Kind::notes, QStringLiteral("n-1")},
                [] {
                    return EditOutbox::Fields{{EditOutbox::textField, QStringLiteral("second's n-1")}};
                },
                QStringLiteral("m-1"));
        }
        h.clock->advance(EditOutbox::keepWithin / 2);
        QTRY_VERIFY(!h.model->editOutbox().editsKeepFailure());
        QVERIFY(h.model->errorMessage());
        QVERIFY2(h.model->errorMessage()->startsWith(AppModel::tookOverText), qPrintable(*h.model->errorMessage()));
        const EditOutbox &outbox = h.model->editOutbox();
        QCOMPARE(outbox.held({EditOutbox::Kind::notes, QStringLiteral("n-1")}, EditOutbox::textField),
                 QStringLiteral("second's n-1"));
        QCOMPARE(outbox.held({EditOutbox::Kind::notes, QStringLiteral("n-9")}, EditOutbox::textField),
                 QStringLiteral("first's n-9"));
        QVERIFY(contents(edits).contains("second's n-1") && contents(edits).contains("first's n-9"));
        const QStringList aside = setAsideNames(h.unsentFolder.path());
        QCOMPARE(aside.size(), 1);
        QCOMPARE(contents(QDir(h.unsentFolder.path()).filePath(aside.first())), QByteArray("first's n-1"));
        QVERIFY(h.model->errorMessage()->contains(aside.first()));
        QTRY_VERIFY(h.model->transcriptInHand());
        QVERIFY(h.model->sessionOf(QStringLiteral("m-0")) && !h.model->isRecording());
        QVERIFY(!AccountLock::take(h.unsentFolder.path(), QStringLiteral("u-1")).lock);
        h.model->editOutbox().dropOwnedBy(QStringLiteral("m-1"));
        h.model->editOutbox().dropOwnedBy(QStringLiteral("m-9"));
        h.drain();
    }

    // A recording of a meeting begun while the take-over still reads the other process's
    // files would write its journal over that process's transcript of the meeting: it is
    // refused until the read has ended, and then the kept transcript is in its way.
    void aMeetingStartsOnlyOnceTheTakeOverHasReadItsFiles()
    {
        AppModelHarness h;
        QVERIFY(writeFirstProcessJournal(store(h).journalPath(QStringLiteral("u-1"), QStringLiteral("m-0"))));
        QVERIFY(
            QFile(store(h).leavingMarkPath(QStringLiteral("u-1"), QStringLiteral("m-0"))).open(QIODevice::WriteOnly));
        std::optional<HelperProcess> holder;
        QVERIFY(holdLockElsewhere(holder, h));
        h.signIn();
        holder->closeInput();
        QVERIFY(WIFEXITED(holder->wait()));
        h.once("GET /meetings/m-0/transcript", HttpPeer::Reply::hang());
        h.clock->advance(AppModel::lockRecheck);
        QTRY_COMPARE(h.peer.heldCount(), 1);

        QVERIFY(!QCoro::waitFor(h.model->startExistingSession(QStringLiteral("m-0"), QStringLiteral("n-0"))));
        // Below the take-over notice, which stays until dismissed.
        QVERIFY(h.model->errorMessage()->endsWith(AppModel::readingTakenOverText));
        QVERIFY(!h.requests().contains("POST /meetings/m-0/start-recording"));

        h.once("GET /meetings/m-0/note", HttpPeer::Reply::json(404, errorReply("no note")));
        QVERIFY(h.peer.answerHeld(HttpPeer::Reply::json(200, R"({"segments":[]})")));
        QTRY_VERIFY(h.model->transcriptInHand());
        QVERIFY(!QCoro::waitFor(h.model->startExistingSession(QStringLiteral("m-0"), QStringLiteral("n-0"))));
        QVERIFY(h.model->errorMessage()->endsWith(AppModel::meetingUnsentText));
        QCOMPARE(h.model->keptTranscript(QStringLiteral("m-0")).size(), 1);
    }

    // A Stop whose file cannot be written keeps its journal, and the next recording, of
    // another meeting, keeps a journal of its own beside it: the next sign-in offers both,
    // each to be sent on its own.
    void eachMeetingKeepsItsOwnFiles()
    {
        AppModelHarness h;
        h.signIn();
        startRecording(h);
        h.clock->advance(AppModel::keepInterval);
        const QString firstJournal = store(h).journalPath(QStringLiteral("u-1"), QStringLiteral("m-1"));
        const QStringList firstLines = journalTexts(firstJournal);
        QCOMPARE(firstLines.size(), 3);
        // The stopped file's place is taken: its write fails.
        QVERIFY(QDir().mkpath(store(h).filePath(QStringLiteral("u-1"), QStringLiteral("m-1")) + "/blocked"));
        h.once(kComplete, HttpPeer::Reply::hang());
        auto first = h.model->stopAndProcess();
        QTRY_COMPARE(h.peer.heldCount(), 1);
        QVERIFY(h.model->transcriptKeepFailure());
        QVERIFY(!h.model->isRecording());

        h.once("POST /audio/upload-session", HttpPeer::Reply::json(200, uploadSessionReply("s-2", "m-2", "n-2")));
        h.once("POST /transcription/deepgram-token", HttpPeer::Reply::json(200, R"({"token":"dg-2","expires_in":60})"));
        QCOMPARE(QCoro::waitFor(h.model->newNote(std::nullopt, QStringLiteral("Second"), std::nullopt)),
                 QStringLiteral("m-2"));
        h.live->setLines({line("client", 500, "second meeting")});
        h.clock->advance(AppModel::keepInterval);
        h.drain();
        QCOMPARE(journalTexts(store(h).journalPath(QStringLiteral("u-1"), QStringLiteral("m-2"))),
                 QStringList{"second meeting"});
        QCOMPARE(journalTexts(firstJournal), firstLines);

        // The first one's upload fails without telling whether it arrived: the backend, asked
        // now and again at the next sign-in, holds none of it.
        h.on("GET /meetings/m-1/transcript", HttpPeer::Reply::json(200, transcriptOf({})));
        h.on("GET /meetings/m-1/note", HttpPeer::Reply::json(200, noteReply("n-1")));
        QVERIFY(h.peer.answerHeld(HttpPeer::Reply::json(503, errorReply("busy"))));
        QCOMPARE(QCoro::waitFor(std::move(first)), std::nullopt);
        QVERIFY(h.model->uploadFailure(QStringLiteral("m-1")));

        h.startAgain();
        h.signIn("tok-1", {"m-1", "m-2"});
        QCOMPARE(texts(h.model->keptTranscript(QStringLiteral("m-1"))), firstLines);
        QCOMPARE(texts(h.model->keptTranscript(QStringLiteral("m-2"))), QStringList{"second meeting"});
        h.once("GET /meetings/m-2/transcript", HttpPeer::Reply::json(200, transcriptOf({})));
        h.once("GET /meetings/m-2/note", HttpPeer::Reply::json(200, noteReply("n-2")));
        h.once("POST /audio/upload-session/s-2/complete", HttpPeer::Reply::json(200, "{}"));
        h.on("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-1", "m-2"})));
        QCOMPARE(QCoro::waitFor(h.model->sendTranscriptAgain(QStringLiteral("m-2"))), QStringLiteral("m-2"));
        QCOMPARE(h.requests().count(QString::fromUtf8(kComplete)), 0);
        QCOMPARE(texts(h.model->keptTranscript(QStringLiteral("m-1"))), firstLines);
        QVERIFY(h.model->transcriptInHand());
    }

    // The files of a version that kept one transcript an account are still read, and take
    // their meeting's names.
    void anEarlierVersionsFilesAreRead()
    {
        AppModelHarness h;
        const UnsentTranscriptStore kept = store(h);
        const QString userId = QStringLiteral("u-1");
        QVERIFY(QDir().mkpath(h.unsentFolder.path()));
        QVERIFY(writeFirstProcessJournal(kept.legacyJournalPath(userId)));
        const UnsentTranscriptStore::Entry stopped{UploadSession{"s-1", "m-1", "n-1"}, kLines, false};
        QVERIFY(kept.save(userId, stopped) == std::nullopt);
        QVERIFY(QFile::rename(kept.filePath(userId, QStringLiteral("m-1")), kept.legacyFilePath(userId)));
        QVERIFY(QFile(kept.legacyLeavingMarkPath(userId)).open(QIODevice::WriteOnly));

        const UnsentTranscriptStore::Loaded loaded = kept.load(userId);
        QCOMPARE(loaded.problem, std::nullopt);
        QCOMPARE(loaded.entries.size(), 2);
        QCOMPARE(loaded.entries.at(0).session.meetingId, QStringLiteral("m-1"));
        QCOMPARE(texts(loaded.entries.at(0).segments), texts(kLines));
        QVERIFY(loaded.entries.at(0).mayHaveArrived);
        QCOMPARE(loaded.entries.at(1).session.meetingId, QStringLiteral("m-0"));
        QVERIFY(!loaded.entries.at(1).mayHaveArrived);
        for (const QString &legacy :
             {kept.legacyFilePath(userId), kept.legacyJournalPath(userId), kept.legacyLeavingMarkPath(userId)})
            QVERIFY(!QFile::exists(legacy));
        QVERIFY(QFile::exists(kept.filePath(userId, QStringLiteral("m-1"))));
        QVERIFY(QFile::exists(kept.leavingMarkPath(userId, QStringLiteral("m-1"))));
        QVERIFY(QFile::exists(kept.journalPath(userId, QStringLiteral("m-0"))));
    }

    // An earlier version's stopped file of a meeting whose journal this version left (killed
    // recording it) is set aside and told, never renamed over the journal's place: the load
    // would take the journal for the one that Stop replaced and remove it unread.
    void anEarlierVersionsStoppedFileBesideItsMeetingsJournalIsSetAside()
    {
        AppModelHarness h;
        const UnsentTranscriptStore kept = store(h);
        const QString userId = QStringLiteral("u-1");
        QVERIFY(writeEarlierStopped(kept, userId));
        const QByteArray oldStopped = contents(kept.legacyFilePath(userId));
        QVERIFY(writeFirstProcessJournal(kept.journalPath(userId, QStringLiteral("m-1")), QStringLiteral("m-1")));

        const UnsentTranscriptStore::Loaded loaded = kept.load(userId);
        QCOMPARE(loaded.entries.size(), 1);
        QCOMPARE(texts(loaded.entries.at(0).segments), QStringList{"the first one's"});
        QVERIFY(!QFile::exists(kept.legacyFilePath(userId)));
        const QStringList aside =
            QDir(h.unsentFolder.path())
                .entryList({QFileInfo(kept.legacyFilePath(userId)).fileName() + ".unreadable-*"}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QVERIFY(loaded.problem && loaded.problem->contains("set aside as " + aside.first()));
        QCOMPARE(contents(h.unsentFolder.filePath(aside.first())), oldStopped);
    }

    // An earlier version run again on the folder leaves its one file of a kind beside the
    // meeting's own, newer one: the old file is set aside under a name of its own, with the
    // mark that went with it, and the coach is told once; it is never removed unread. Its
    // journal is beside the newer journal of its meeting, or beside its meeting's newer
    // stopped file, which a journal under the meeting's name would be taken as replaced by.
    void anEarlierVersionsFileBesideItsMeetingsOwnIsSetAside_data()
    {
        QTest::addColumn<QString>("journalOf");
        QTest::newRow("beside its meeting's journal") << "m-0";
        QTest::newRow("beside its meeting's stopped file") << "m-1";
    }

    void anEarlierVersionsFileBesideItsMeetingsOwnIsSetAside()
    {
        QFETCH(QString, journalOf);
        AppModelHarness h;
        const UnsentTranscriptStore kept = store(h);
        const QString userId = QStringLiteral("u-1");
        QVERIFY(writeEarlierStopped(kept, userId));
        QVERIFY(QFile(kept.legacyLeavingMarkPath(userId)).open(QIODevice::WriteOnly));
        QVERIFY(writeFirstProcessJournal(kept.legacyJournalPath(userId), journalOf));
        const QByteArray oldStopped = contents(kept.legacyFilePath(userId));
        const QByteArray oldJournal = contents(kept.legacyJournalPath(userId));
        QVERIFY(kept.save(userId, {UploadSession{"s-1", "m-1", "n-1"}, kLines, false}) == std::nullopt);
        const bool besideJournal = journalOf == QLatin1String("m-0");
        if (besideJournal)
            QVERIFY(writeFirstProcessJournal(kept.journalPath(userId, QStringLiteral("m-0"))));

        const UnsentTranscriptStore::Loaded loaded = kept.load(userId);
        QCOMPARE(loaded.entries.size(), besideJournal ? 2 : 1);
        QCOMPARE(texts(loaded.entries.at(0).segments), texts(kLines));
        QVERIFY(!loaded.entries.at(0).mayHaveArrived);
        if (besideJournal)
            QCOMPARE(loaded.entries.at(1).session.meetingId, QStringLiteral("m-0"));
        QVERIFY(loaded.problem);
        for (const QString &legacy :
             {kept.legacyFilePath(userId), kept.legacyJournalPath(userId), kept.legacyLeavingMarkPath(userId)}) {
            QVERIFY(!QFile::exists(legacy));
            const QStringList aside =
                QDir(h.unsentFolder.path()).entryList({QFileInfo(legacy).fileName() + ".unreadable-*"}, QDir::Files);
            QCOMPARE(aside.size(), 1);
            if (legacy != kept.legacyLeavingMarkPath(userId))
                QVERIFY2(loaded.problem->contains("set aside as " + aside.first()), qPrintable(*loaded.problem));
            QCOMPARE(contents(h.unsentFolder.filePath(aside.first())),
                     legacy == kept.legacyFilePath(userId)          ? oldStopped
                         : legacy == kept.legacyJournalPath(userId) ? oldJournal
                                                                    : QByteArray());
        }
        QVERIFY(!QFile::exists(kept.leavingMarkPath(userId, QStringLiteral("m-1"))));
        QCOMPARE(kept.load(userId).problem, std::nullopt);
    }

    // A byte damaged in a running transcript's journal, then in the edits file: at the sign-in
    // the lines that check are offered, and the window tells where the damaged words were set
    // aside, once.
    void aDamagedRecordIsToldInTheWindow()
    {
        AppModelHarness h;
        const QString journal = store(h).journalPath(QStringLiteral("u-1"), QStringLiteral("m-0"));
        QVERIFY(writeFirstProcessJournal(journal));
        QFile running(journal);
        QVERIFY(running.open(QIODevice::Append));
        QVERIFY(running.write(TranscriptJournal::record("add", encodeJsonObject(line("client", 900, "a busy week")))
                              + TranscriptJournal::record("add", encodeJsonObject(line("coach", 1900, "see you"))))
                > 0);
        running.close();
        QByteArray bytes = contents(journal);
        bytes[bytes.indexOf("busy")] = 'B';
        QVERIFY(running.open(QIODevice::WriteOnly) && running.write(bytes) == bytes.size());
        running.close();

        h.signIn("tok-1", {"m-0"});
        QCOMPARE(texts(h.model->keptTranscript(QStringLiteral("m-0"))), (QStringList{"the first one's", "see you"}));
        QVERIFY(h.model->errorMessage());
        const QStringList aside = QDir(h.unsentFolder.path()).entryList({"damaged-transcript-*.txt"}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QVERIFY2(h.model->errorMessage()->contains(aside.first()), qPrintable(*h.model->errorMessage()));
        QVERIFY(contents(h.unsentFolder.filePath(aside.first())).contains("\na Busy week\n"));

        h.model->setErrorMessage(std::nullopt);
        h.model->logout();
        h.signIn("tok-1", {"m-0"});
        QCOMPARE(h.model->errorMessage(), std::nullopt);
        QCOMPARE(texts(h.model->keptTranscript(QStringLiteral("m-0"))), (QStringList{"the first one's", "see you"}));

        // The edits file's last keep damaged: told the same way.
        h.model->logout();
        const QString edits = h.model->editOutbox().filePath(QStringLiteral("u-1"));
        EditJournal journalOfEdits(edits);
        const EditJournal::Where title{QStringLiteral("title"), QStringLiteral("m-0"), QStringLiteral("text")};
        for (const char *typed : {"Weekly", "Weekly review"})
            QCOMPARE(journalOfEdits.keep({{title, EditJournal::Entry{QStringLiteral("m-0"), typed, std::nullopt, {}}}}),
                     std::nullopt);
        bytes = contents(edits);
        bytes[bytes.lastIndexOf("review")] = 'R';
        QFile damaged(edits);
        QVERIFY(damaged.open(QIODevice::WriteOnly) && damaged.write(bytes) == bytes.size());
        damaged.close();
        h.signIn("tok-1", {"m-0"});
        const QStringList editsAside = QDir(h.unsentFolder.path()).entryList({"damaged-edits-*.txt"}, QDir::Files);
        QCOMPARE(editsAside.size(), 1);
        QVERIFY2(h.model->errorMessage() && h.model->errorMessage()->contains(editsAside.first()),
                 qPrintable(h.model->errorMessage().value_or("(nothing told)")));
        QVERIFY(contents(h.unsentFolder.filePath(editsAside.first())).contains("\nWeekly Review\n"));
    }

    // A refused transcript is written under a name no other file has, even one another
    // process takes between the look and the write (here a link to nothing, which looks free):
    // the next count of the name is taken, and the file there is left as it is.
    void aRefusedTranscriptNeverReplacesAFileThere()
    {
        AppModelHarness h;
        const UnsentTranscriptStore kept = store(h);
        const QString userId = QStringLiteral("u-1");
        QVERIFY(QDir().mkpath(h.unsentFolder.path()));
        // This second's name and the next one's, should the clock turn meanwhile.
        QStringList taken;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (const QDateTime &at : {now, now.addSecs(1)}) {
            taken << KeptFile::accountPath(kept.folder(), userId, u"refused-transcript-",
                                           u'-' + at.toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"))
                                               + QStringLiteral(".txt"));
            QVERIFY(QFile::link(h.unsentFolder.filePath("elsewhere"), taken.last()));
        }
        const UnsentTranscriptStore::Entry entry{UploadSession{"s-1", "m-1", "n-1"}, kLines, false};
        const UnsentTranscriptStore::SetAside first = kept.setAsideRefused(userId, entry, QStringLiteral("first"));
        const UnsentTranscriptStore::SetAside second = kept.setAsideRefused(userId, entry, QStringLiteral("second"));
        QVERIFY(first.path && second.path && *first.path != *second.path);
        QVERIFY(!taken.contains(*first.path) && !taken.contains(*second.path));
        QVERIFY(contents(*first.path).startsWith("first\n") && contents(*second.path).startsWith("second\n"));
        for (const QString &link : std::as_const(taken))
            QVERIFY(QFileInfo(link).isSymLink() && !QFileInfo::exists(link));
    }
};

QTEST_GUILESS_MAIN(TestAppModelKeeping)
#include "tst_appmodel_keeping.moc"
