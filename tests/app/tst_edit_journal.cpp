// The typed edits' file as an append-only record: every keystroke comes back after a kill,
// a keep torn by a crash reads as the text before it, the record is written anew without
// losing anything, the file of the version before still reads, a full disk keeps the last
// good copy, and what a keep writes follows the typing, not the length of the note.

#include "FileContents.h"
#include "FileSizeLimit.h"
#include "VirtualScheduler.h"
#include "app/EditJournal.h"
#include "app/EditOutbox.h"
#include "app/KeptWriter.h"
#include "model/JsonCoding.h"

#include <QCoro/QCoroTask>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <future>

using namespace cobblewick;
using namespace cobblewick::testing;

namespace {

const QString kUser = QStringLiteral("u-1");
const QString kMeeting = QStringLiteral("m-1");
const EditOutbox::Key kNote{EditOutbox::Kind::notes, QStringLiteral("n-1")};
const EditOutbox::Key kTitle{EditOutbox::Kind::title, kMeeting};
const EditOutbox::Key kClient{EditOutbox::Kind::client, QStringLiteral("c-1")};

const EditOutbox::Sent kDown{false, false, false, QStringLiteral("down")};
const EditOutbox::Sent kStored{true, false, false, std::nullopt};

// A note of about `size` characters.
QString noteOf(qsizetype size)
{
    QString text;
    for (int line = 1; text.size() < size; ++line)
        text += QStringLiteral("Line %1 of the coach's notes: goals, obstacles, next steps.\n").arg(line);
    return text;
}

EditOutbox::Fields textFields(const QString &text)
{
    return EditOutbox::Fields{{EditOutbox::textField, text}};
}

// An account's outbox over the files in folder; the backend answers every send alike, and
// a read cannot tell what it holds.
struct Typing {
    Typing(const QString &folder, KeptWriter &writer, EditOutbox::Sent answer = kDown)
        : outbox(
            folder, clock, writer,
            [answer](EditOutbox::Key, EditOutbox::Fields) -> QCoro::Task<EditOutbox::Sent> { co_return answer; },
            [](EditOutbox::Key, QString) -> QCoro::Task<EditOutbox::Read> {
                EditOutbox::Read read;
                read.unknown = true;
                co_return read;
            })
    {
        outbox.open(kUser);
    }

    // The note's text is now text, read when it is kept, as the editor hands it.
    void type(const QString &text)
    {
        outbox.edit(
            kNote, [text] { return std::optional(textFields(text)); }, kMeeting);
    }
    void waitForTheKeep() { clock->advance(EditOutbox::keepWithin); }
    QString file() const { return outbox.filePath(kUser); }

    const std::shared_ptr<VirtualScheduler> clock = std::make_shared<VirtualScheduler>();
    EditOutbox outbox;
};

EditJournal::Entries entriesOf(const QString &text, std::optional<QString> base = std::nullopt, QStringList tried = {})
{
    return EditJournal::Entries{
        {EditJournal::Where{QStringLiteral("notes"), QStringLiteral("n-1"), QStringLiteral("text")},
         EditJournal::Entry{kMeeting, text, std::move(base), std::move(tried)}}};
}

// A row per size of note.
void noteSizes(std::initializer_list<qsizetype> sizes)
{
    QTest::addColumn<qsizetype>("size");
    for (const qsizetype size : sizes)
        QTest::newRow(qPrintable(QStringLiteral("%1 kB").arg(size / 1000))) << size;
}

QString keptText(const QByteArray &bytes)
{
    const EditJournal::Entries entries = EditJournal::read(bytes);
    return entries.isEmpty() ? QStringLiteral("(nothing)") : entries.first().text;
}

} // namespace

class TestEditJournal : public QObject {
    Q_OBJECT

private slots:
    void aKillLosesNoKeptKeystroke_data() { noteSizes({2'000, 200'000}); }

    // Typing anywhere in the note (at its end, its start, its middle, removing, pairs of
    // UTF-16 units), a failed save and its retries, another item dropped: the outbox dropped
    // without a close, what it held is all held again from the record, which only grew.
    void aKillLosesNoKeptKeystroke()
    {
        QFETCH(qsizetype, size);
        QTemporaryDir dir;
        KeptWriter writer(true);
        QString text = noteOf(size);
        QByteArray first;
        {
            Typing t(dir.path(), writer);
            t.outbox.seen(kNote, textFields(text));
            t.outbox.edit(kTitle, textFields(QStringLiteral("Weekly")), kMeeting);
            t.outbox.edit(kClient, EditOutbox::Fields{{EditOutbox::nameField, QStringLiteral("Ann")}},
                          QStringLiteral("c-1"));
            text.prepend(QStringLiteral("Goals: "));
            t.type(text);
            t.waitForTheKeep();
            first = contents(t.file());
            QVERIFY(!first.isEmpty());
            // A keep after the typing in one place, as 0.5 s of typing goes.
            for (int key = 0; key < 91; ++key) {
                switch (key % 7) {
                case 0:
                case 1:
                case 2:
                    text += QLatin1Char('a' + key % 26);
                    break;
                case 3:
                    text.insert(text.size() / 3, QStringLiteral("é"));
                    break;
                case 4:
                    text.insert(10, QStringLiteral("🙂"));
                    break;
                case 5: // one pair for another: the same first unit
                    text.replace(10, 2, QStringLiteral("🙃"));
                    break;
                case 6:
                    text.remove(text.size() / 2, 3);
                    break;
                }
                t.type(text);
                if (key == 30)
                    QVERIFY(!QCoro::waitFor(t.outbox.save(kNote, textFields(text), kMeeting)).stored);
                if (key == 60)
                    t.outbox.dropOwnedBy(QStringLiteral("c-1"));
                if (key % 7 != 0 && key % 7 != 1 && key % 7 != 4)
                    t.waitForTheKeep();
            }
            t.waitForTheKeep();
            QVERIFY(contents(t.file()).startsWith(first));
        }
        Typing again(dir.path(), writer);
        QCOMPARE(again.outbox.held(kNote, EditOutbox::textField), text);
        QCOMPARE(again.outbox.held(kTitle, EditOutbox::textField), QStringLiteral("Weekly"));
        QCOMPARE(again.outbox.held(kClient, EditOutbox::nameField), std::nullopt);
    }

    void aKeepWritesWhatWasTyped_data() { noteSizes({2'000, 1'000'000}); }

    // 100 keystrokes kept 20 times into a note held with its base: the record grows by what
    // was typed and its names, whatever the length of the note.
    void aKeepWritesWhatWasTyped()
    {
        QFETCH(qsizetype, size);
        QTemporaryDir dir;
        KeptWriter writer(true);
        Typing t(dir.path(), writer);
        QString text = noteOf(size);
        t.outbox.seen(kNote, textFields(text));
        text.insert(size / 2, QStringLiteral("Started here. "));
        t.type(text);
        t.waitForTheKeep();
        const qint64 whole = QFileInfo(t.file()).size();
        QVERIFY(whole > size);
        QVERIFY(whole < 2 * size); // the base as a change of the text
        for (int key = 0; key < 100; ++key) {
            text.insert(size / 2 + 14 + key, QLatin1Char('a' + key % 26));
            t.type(text);
            if (key % 5 == 4)
                t.waitForTheKeep();
        }
        const qint64 grown = QFileInfo(t.file()).size() - whole;
        QVERIFY2(grown < 20 * 150, qPrintable(QString::number(grown)));
        QCOMPARE(keptText(contents(t.file())), text);
    }

    void aConfirmedSaveDoesNotCopyTheNoteAnew_data() { noteSizes({2'000, 1'000'000}); }

    // Typing, a pause in which the backend confirms the save, typing again, five times:
    // after the first keep the file grows by what was typed, never by the note anew; a kill
    // anywhere (a keep torn half way included) finds the text of the last keep, or nothing
    // held once the backend holds it all, and a sign-in after it holds the last text typed.
    void aConfirmedSaveDoesNotCopyTheNoteAnew()
    {
        QFETCH(qsizetype, size);
        QTemporaryDir dir;
        KeptWriter writer(true);
        QString text = noteOf(size);
        qint64 whole = 0;
        {
            Typing t(dir.path(), writer, kStored);
            t.outbox.seen(kNote, textFields(text));
            // Each keep: the file holds text, and torn half way it holds the text before.
            QString before = QStringLiteral("(nothing)");
            const auto kept = [&](const QString &now) {
                const QByteArray bytes = contents(t.file());
                QCOMPARE(keptText(bytes), now);
                // A whole write is atomic: only an append can be torn.
                const qint64 last = bytes.size() - bytes.chopped(1).lastIndexOf('\n') - 1;
                if (bytes.count('\n') > 1)
                    QCOMPARE(keptText(bytes.chopped(last / 2)), before);
                before = now;
            };
            text.insert(size / 2, QStringLiteral("Started here. "));
            t.type(text);
            t.waitForTheKeep();
            kept(text);
            whole = QFileInfo(t.file()).size();
            for (int pause = 0; pause < 5; ++pause) {
                for (int key = 0; key < 10; ++key) {
                    text.insert(size / 2 + 14, QLatin1Char('a' + key));
                    t.type(text);
                    if (key % 5 == 4) {
                        t.waitForTheKeep();
                        kept(text);
                    }
                }
                QVERIFY(QCoro::waitFor(t.outbox.save(kNote, textFields(text), kMeeting)).stored);
                QVERIFY(!t.outbox.hasUnsaved());
                kept(QStringLiteral("(nothing)"));
            }
            text.insert(size / 2 + 14, QStringLiteral("last"));
            t.type(text);
            t.waitForTheKeep();
            kept(text);
            const qint64 grown = QFileInfo(t.file()).size() - whole;
            QVERIFY2(grown < 16 * 250, qPrintable(QString::number(grown)));
        }
        Typing again(dir.path(), writer);
        QCOMPARE(again.outbox.held(kNote, EditOutbox::textField), text);
    }

    // Once nothing is held, the texts the backend stored leave the file when it is written
    // anew (at the sign-out); texts dropped for another reason go with the last one held.
    void storedTextsLeaveTheFileWithTheLastHeld()
    {
        QTemporaryDir dir;
        KeptWriter writer(true);
        {
            Typing t(dir.path(), writer, kStored);
            t.type(QStringLiteral("stored"));
            t.waitForTheKeep();
            QVERIFY(QCoro::waitFor(t.outbox.save(kNote, textFields(QStringLiteral("stored")), kMeeting)).stored);
            QVERIFY(QFileInfo::exists(t.file()));
            t.outbox.close();
            QVERIFY(!QFileInfo::exists(t.file()));
        }
        Typing t(dir.path(), writer);
        t.outbox.edit(kTitle, textFields(QStringLiteral("Weekly")), kMeeting);
        t.waitForTheKeep();
        t.outbox.dropOwnedBy(kMeeting);
        QVERIFY(!QFileInfo::exists(t.file()));
    }

    // Signed out and in again while the writer still has the last keep to write: the file
    // is read after it, neither held nor written anew as the copy before it.
    void aSignInAgainReadsTheFileAfterTheQueuedKeep()
    {
        QTemporaryDir dir;
        KeptWriter writer;
        Typing t(dir.path(), writer);
        t.type(QStringLiteral("first"));
        t.waitForTheKeep();
        QCoro::waitFor(writer.idle());
        std::promise<void> stuck;
        writer.post([gate = stuck.get_future().share()] { gate.wait(); });
        t.type(QStringLiteral("first and second"));
        t.waitForTheKeep();
        t.outbox.close();
        t.outbox.open(kUser);
        stuck.set_value();
        QTRY_COMPARE(t.outbox.held(kNote, EditOutbox::textField), QStringLiteral("first and second"));
        QCoro::waitFor(writer.idle());
        QCOMPARE(keptText(contents(t.file())), QStringLiteral("first and second"));
    }

    void aTornKeepReadsAsTheTextBefore_data()
    {
        QTest::addColumn<int>("tear");
        QTest::addColumn<QString>("expected");
        QTest::newRow("its line feed missing: whole") << 0 << QStringLiteral("third");
        QTest::newRow("half of it") << 1 << QStringLiteral("second");
        QTest::newRow("zeros in its place") << 2 << QStringLiteral("second");
        QTest::newRow("zeros past it") << 3 << QStringLiteral("third");
    }

    void aTornKeepReadsAsTheTextBefore()
    {
        QFETCH(int, tear);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("edits"));
        EditJournal journal(path);
        QCOMPARE(journal.keep(entriesOf(QStringLiteral("first"), QString())), std::nullopt);
        QCOMPARE(journal.keep(entriesOf(QStringLiteral("second"), QString())), std::nullopt);
        const qint64 before = QFileInfo(path).size();
        QCOMPARE(journal.keep(entriesOf(QStringLiteral("third"), QString())), std::nullopt);
        QByteArray bytes = contents(path);
        const qsizetype last = bytes.size() - before;
        switch (tear) {
        case 0:
            bytes.chop(1);
            break;
        case 1:
            bytes.chop(last / 2);
            break;
        case 2: // the file grew, its data never reached the disk
            bytes.replace(before, last, QByteArray(last, '\0'));
            break;
        case 3:
            bytes += QByteArray(4096, '\0');
            break;
        }
        QCOMPARE(keptText(bytes), expected);
    }

    void aRecordThatCannotBeTornDoesNotRead_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray whole =
            KeptFile::record(R"({"edits":[{"kind":"notes","id":"n-1","field":"text","owner":"m-1","text":"first"}]})");
        const QByteArray keep =
            KeptFile::record(R"({"keep":[{"kind":"notes","id":"n-1","field":"text","text":"second"}]})");
        QByteArray broken = keep;
        broken[10] = 'X';
        QTest::newRow("the first record torn") << whole.chopped(3);
        QTest::newRow("a keep before the last") << whole + broken + keep;
        QTest::newRow("a change past its text")
            << whole
                + KeptFile::record(
                    R"({"keep":[{"kind":"notes","id":"n-1","field":"text","text":{"at":3,"cut":9,"put":""}}]})");
        QTest::newRow("a drop of nothing")
            << whole + KeptFile::record(R"({"keep":[{"kind":"notes","id":"n-2","field":"text","drop":true}]})");
    }

    // Neither a crash nor this process's writes leave these: the file is set aside.
    void aRecordThatCannotBeTornDoesNotRead()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY_THROWS_EXCEPTION(DecodingError, EditJournal::read(bytes));
    }

    // Past its bound the record is written anew as one, base and sent texts with it; a
    // compaction at the end does the same.
    void writtenAnewItKeepsEverything()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("edits"));
        EditJournal journal(path);
        QString text = noteOf(2'000);
        const QString base = text;
        qint64 largest = 0;
        bool shrank = false;
        for (int paste = 0; paste < 200 && !shrank; ++paste) {
            text.insert(paste * 7, noteOf(300));
            const EditJournal::Entries entries = entriesOf(text, base, {text.left(text.size() - 40)});
            QCOMPARE(journal.keep(entries), std::nullopt);
            const qint64 size = QFileInfo(path).size();
            shrank = size < largest;
            largest = std::max(largest, size);
            const EditJournal::Entries read = EditJournal::read(contents(path));
            QCOMPARE(read.first(), entries.first());
        }
        QVERIFY(shrank);
        QCOMPARE(contents(path).count('\n'), 1);

        text += QStringLiteral("one more");
        QCOMPARE(journal.keep(entriesOf(text, base)), std::nullopt);
        QCOMPARE(contents(path).count('\n'), 2);
        QCOMPARE(journal.compact(), std::nullopt);
        QCOMPARE(contents(path).count('\n'), 1);
        QCOMPARE(EditJournal::read(contents(path)), entriesOf(text, base));
    }

    // The whole-file JSON of the version before is held again, and written as a record.
    void theFileOfTheVersionBeforeReads()
    {
        QTemporaryDir dir;
        KeptWriter writer(true);
        const QString file = Typing(dir.path(), writer).file();
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(
            R"({"edits":[{"kind":"notes","id":"n-1","owner":"m-1","field":"text","text":"old words",)"
            R"("base":"","tried":["old"]},{"kind":"title","id":"m-1","owner":"m-1","field":"text","text":"Old title"}]})");
        old.close();
        Typing t(dir.path(), writer);
        QCOMPARE(t.outbox.held(kNote, EditOutbox::textField), QStringLiteral("old words"));
        QCOMPARE(t.outbox.held(kTitle, EditOutbox::textField), QStringLiteral("Old title"));
        const QByteArray now = contents(file);
        QVERIFY(!now.startsWith('{'));
        const EditJournal::Entries entries = EditJournal::read(now);
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.first().base, QString());
        QVERIFY(entries.first().tried.contains(QStringLiteral("old")));
    }

    // An append and then a whole write that do not fit: both told, and the file still reads
    // as the last keep that was written; once there is room the edits are kept and the
    // failure is cleared.
    void aFullDiskKeepsTheLastGoodCopy()
    {
        QTemporaryDir dir;
        KeptWriter writer(true);
        Typing t(dir.path(), writer);
        const QString good = noteOf(2'000);
        t.type(good);
        t.waitForTheKeep();
        QCOMPARE(t.outbox.editsKeepFailure(), std::nullopt);
        const qint64 kept = QFileInfo(t.file()).size();
        std::optional<FileSizeLimit> full(std::in_place, kept + 50);
        t.type(good + QString(300, u'x'));
        t.waitForTheKeep();
        QVERIFY(t.outbox.editsKeepFailure());
        QCOMPARE(QFileInfo(t.file()).size(), kept + 50);
        QCOMPARE(keptText(contents(t.file())), good);
        t.type(good + QString(400, u'x'));
        t.waitForTheKeep();
        QVERIFY(t.outbox.editsKeepFailure());
        QCOMPARE(keptText(contents(t.file())), good);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1);

        // Kept again once there is room, before the next keystroke.
        full.reset();
        t.waitForTheKeep();
        QCOMPARE(t.outbox.editsKeepFailure(), std::nullopt);
        QCOMPARE(keptText(contents(t.file())), good + QString(400, u'x'));
        t.type(good + QString(500, u'x'));
        t.waitForTheKeep();
        QCOMPARE(t.outbox.editsKeepFailure(), std::nullopt);
        QCOMPARE(keptText(contents(t.file())), good + QString(500, u'x'));
    }

    // The set-aside file is written on the writer's thread; what was typed meanwhile is not
    // let go with the refused text, but held.
    void typedWhileARefusedTextIsSetAside()
    {
        QTemporaryDir dir;
        KeptWriter writer;
        std::promise<void> opened;
        writer.post([gate = opened.get_future().share()] { gate.wait(); });
        Typing t(dir.path(), writer, EditOutbox::Sent{false, false, true, QStringLiteral("gone")});
        auto saving = t.outbox.save(kNote, textFields(QStringLiteral("first")), kMeeting);
        t.outbox.edit(kNote, textFields(QStringLiteral("first and more")), kMeeting);
        QCOMPARE(setAsideNames(dir.path()), QStringList());
        opened.set_value();
        const EditOutbox::Sent sent = QCoro::waitFor(std::move(saving));
        QVERIFY(sent.refused);
        const QStringList aside = setAsideNames(dir.path());
        QCOMPARE(aside.size(), 1);
        QVERIFY2(sent.failure->contains(aside.first()), qPrintable(*sent.failure));
        QCOMPARE(contents(dir.filePath(aside.first())), QByteArray("first"));
        QCOMPARE(t.outbox.held(kNote, EditOutbox::textField), QStringLiteral("first and more"));
    }
};

QTEST_GUILESS_MAIN(TestEditJournal)
#include "tst_edit_journal.moc"
