// The files that keep the coach's words on a full disk: a write that fails tells why and
// leaves the file it would have replaced as it was, and nothing beside it; the running
// transcript keeps the lines it had and catches up once there is room again.
//
// A limit on the size of this process's files stands in for the full disk: a write past it
// stops short and the next one fails (EFBIG), as it does with ENOSPC.

#include "FileContents.h"
#include "FileSizeLimit.h"
#include "app/KeptFile.h"
#include "app/KeptWriter.h"
#include "app/TranscriptJournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <sys/stat.h>

using namespace cobblewick;
using namespace cobblewick::testing;

namespace {

TranscriptSegmentDTO line(qint64 startMs, const QString &text)
{
    return TranscriptSegmentDTO{QStringLiteral("mic"), QStringLiteral("coach"), startMs, startMs + 700, text, 0.75};
}

QStringList journalTexts(const QString &path)
{
    const auto read = TranscriptJournal::read(contents(path));
    if (!read)
        return {QStringLiteral("(no journal)")};
    QStringList texts;
    for (const TranscriptSegmentDTO &l : read->lines)
        texts << l.text;
    return texts;
}

const QString kTooLarge = qt_error_string(EFBIG);
const QString kWritten = QStringLiteral("(written)");

// What a write told, readable in a failed comparison.
QString told(const KeptFile::Failure &failure)
{
    return failure.value_or(kWritten);
}

} // namespace

class TestKeptFile : public QObject {
    Q_OBJECT

private slots:
    // The folder is made when needed; what is written is owner-only, whatever the file it
    // replaces allowed.
    void aFailedWriteLeavesTheFileAsItWas_data()
    {
        QTest::addColumn<QByteArray>("before"); // empty: no file
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QString>("failure");

        const QByteArray good = R"({"notes":[{"noteId":"n-1","text":"kept"}]})";
        QTest::newRow("first write, no room at all") << QByteArray() << qint64(0) << kTooLarge;
        QTest::newRow("first write, stops short") << QByteArray() << qint64(100) << kTooLarge;
        QTest::newRow("over a good file, stops short") << good << qint64(100) << kTooLarge;
        QTest::newRow("over a good file, just fits") << good << qint64(4096) << kWritten;
        QTest::newRow("first write, just fits") << QByteArray() << qint64(4096) << kWritten;
    }

    void aFailedWriteLeavesTheFileAsItWas()
    {
        QFETCH(QByteArray, before);
        QFETCH(qint64, limit);
        QFETCH(QString, failure);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("kept"));
        const QString path = folder + QStringLiteral("/notes.json");
        if (!before.isEmpty()) {
            QVERIFY(QDir().mkpath(folder));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(before), before.size());
            file.close();
            QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        }
        const QByteArray bytes(4096, 'w');

        KeptFile::Failure failed;
        {
            FileSizeLimit full(limit);
            failed = KeptFile::write(path, bytes);
        }
        QCOMPARE(told(failed), failure);
        const QByteArray after = failed ? before : bytes;
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                 after.isEmpty() ? QStringList() : QStringList{QStringLiteral("notes.json")});
        QCOMPARE(contents(path), after);
        if (!failed)
            QCOMPARE(fileMode(path), mode_t(0600));
        // The folder lists its names to the user alone, however it was made.
        QCOMPARE(fileMode(folder), mode_t(0700));
    }

    // The last step fails too: a folder where the file belongs.
    void aFailedRenameIsTold()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("notes.json"));
        QVERIFY(QDir().mkpath(path + QStringLiteral("/inside")));
        QCOMPARE(told(KeptFile::write(path, "{}")), qt_error_string(EISDIR));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // A file set aside from the same path within one second takes a name of its own: neither
    // replaces the other, nor is left where it was.
    void aFileSetAsideAgainKeepsTheFirst()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("running.journal"));
        QStringList asides;
        for (const QByteArray &bytes : {QByteArray("first"), QByteArray("second")}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
            f.close();
            const std::optional<QString> aside = KeptFile::setAside(path);
            QVERIFY(aside);
            asides << *aside;
        }
        QVERIFY(!QFile::exists(path));
        QVERIFY(asides.at(0) != asides.at(1));
        QCOMPARE(contents(asides.at(0)), QByteArray("first"));
        QCOMPARE(contents(asides.at(1)), QByteArray("second"));
    }

    // The words of a record as a person reads them, damaged or not: no keys, checksums,
    // numbers or names; escapes undone; a quote the damage broke loses no word.
    void theWordsOfARecord_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("words");
        QTest::newRow("strings, escapes undone")
            << KeptFile::record("{\"keep\":[{\"id\":\"n-1\",\"text\":{\"at\":3,\"cut\":0,"
                                "\"put\":\"said \\\"caf\\u00e9\\\"\\nthen\"}}]}")
            << QStringLiteral("said \"caf\u00e9\"\nthen");
        QTest::newRow("names and values that are no words")
            << KeptFile::record("{\"add\":{\"id\":\"x\",\"ok\":true,\"n\":null,\"ms\":12.5,\"text\":\"hello\"}}")
            << QStringLiteral("hello");
        QTest::newRow("an opening quote damaged")
            << QByteArray("0a1b {\"id\":\"x\",\"text\":%hello there\"}") << QStringLiteral("%hello there");
        QTest::newRow("a quote put in a string")
            << QByteArray("0a1b {\"text\":\"hello th\"re\"}") << QStringLiteral("hello th\nre");
        QTest::newRow("a key's colon damaged")
            << QByteArray("0a1b {\"id\":\"m-1\",\"text\"*\"Goals: run\"}") << QStringLiteral("text\nGoals: run");
        QTest::newRow("two lines of one record")
            << QByteArray("0a1b {\"text\":\"hello th\nre\"}\n") << QStringLiteral("hello th\nre");
    }

    void theWordsOfARecord()
    {
        QFETCH(QByteArray, bytes);
        using namespace Qt::Literals::StringLiterals;
        QTEST(KeptFile::readableWords(bytes, {"id"_L1}), "words");
    }

    // The append that stops short leaves a torn record; the whole file written anew at the
    // next keep fails too, and the lines kept before are still read from what is there.
    void aRunningTranscriptKeepsItsLinesWhileTheDiskIsFull()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("running.journal"));
        KeptWriter writer(true);
        TranscriptJournal journal(path, UploadSession{QStringLiteral("s-1"), QStringLiteral("m-1"), {}}, writer);
        QList<TranscriptSegmentDTO> lines{line(100, QStringLiteral("first")), line(900, QStringLiteral("second"))};
        QCOMPARE(told(QCoro::waitFor(journal.keep(lines))), kWritten);
        const qint64 kept = QFileInfo(path).size();

        lines << line(2400, QString(300, u'x'));
        std::optional<FileSizeLimit> full(std::in_place, kept + 50);
        QCOMPARE(told(QCoro::waitFor(journal.keep(lines))), kTooLarge);
        QCOMPARE(QFileInfo(path).size(), kept + 50);
        QCOMPARE(told(QCoro::waitFor(journal.keep(lines))), kTooLarge);
        QCOMPARE(QFileInfo(path).size(), kept + 50);
        QCOMPARE(journalTexts(path), (QStringList{"first", "second"}));

        full.reset();
        QCOMPARE(told(QCoro::waitFor(journal.keep(lines))), kWritten);
        QCOMPARE(journalTexts(path), (QStringList{"first", "second", QString(300, u'x')}));
        QCOMPARE(fileMode(path), mode_t(0600));
    }
};

QTEST_GUILESS_MAIN(TestKeptFile)
#include "tst_kept_file.moc"
