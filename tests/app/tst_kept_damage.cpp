// A bad byte in the keeper's files, read back by a restarted process: every record that
// checks is held, a record that does not is told, with its words in a readable file, and a
// tail torn by a kill is dropped silently. What is on disk is read as bytes.

#include "FileContents.h"
#include "VirtualScheduler.h"
#include "app/EditJournal.h"
#include "app/EditOutbox.h"
#include "app/KeptWriter.h"
#include "app/TranscriptJournal.h"
#include "app/UnsentTranscriptStore.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace cobblewick;
using namespace cobblewick::testing;

namespace {

const QString kUser = QStringLiteral("u-1");
const EditOutbox::Key kNote{EditOutbox::Kind::notes, QStringLiteral("n-1")};
const EditOutbox::Key kTitle{EditOutbox::Kind::title, QStringLiteral("m-1")};
const QString kNone = QStringLiteral("(none)");

// Three keeps of an account's edits, a record each: the note's later ones are changes made
// from the text before, the title's a whole text.
const QString kGoals = QStringLiteral("Goals for the quarter: run a marathon, read twelve books.");
const QString kObstacles = kGoals + QStringLiteral(" Obstacles: travel.");
const QString kNext = kObstacles + QStringLiteral(" Next: book the coach.");

EditJournal::Entries edits(const QString &note, const QString &title)
{
    const QString meeting = QStringLiteral("m-1");
    return {{EditJournal::Where{QStringLiteral("notes"), QStringLiteral("n-1"), QStringLiteral("text")},
             EditJournal::Entry{meeting, note, std::nullopt, {}}},
            {EditJournal::Where{QStringLiteral("title"), meeting, QStringLiteral("text")},
             EditJournal::Entry{meeting, title, std::nullopt, {}}}};
}

QByteArray editsFile(const QString &path)
{
    EditJournal journal(path);
    for (const EditJournal::Entries &entries :
         {edits(kGoals, QStringLiteral("Weekly")), edits(kObstacles, QStringLiteral("Weekly review")),
          edits(kNext, QStringLiteral("Weekly review"))}) {
        if (journal.keep(entries))
            return {};
    }
    return contents(path);
}

// A recording's journal: its session, then a line added by each keep.
const QStringList kLines{QStringLiteral("hello there coach"), QStringLiteral("fine thanks, busy week"),
                         QStringLiteral("see you next time")};

QByteArray transcriptFile(const QString &path)
{
    KeptWriter writer(true);
    TranscriptJournal journal(path, UploadSession{QStringLiteral("s-1"), QStringLiteral("m-1"), {}}, writer);
    QList<TranscriptSegmentDTO> lines;
    for (int i = 0; i < kLines.size(); ++i) {
        lines << TranscriptSegmentDTO{
            QStringLiteral("mic"), QStringLiteral("coach"), 1000 * i, 1000 * i + 800, kLines.at(i), 0.9};
        if (QCoro::waitFor(journal.keep(lines)))
            return {};
    }
    return contents(path);
}

// The backend is down: what a restart holds stays held.
QCoro::Task<EditOutbox::Sent> sendWhileDown(EditOutbox::Key, EditOutbox::Fields)
{
    co_return EditOutbox::Sent{false, false, false, QStringLiteral("down")};
}

QCoro::Task<EditOutbox::Read> readWhileDown(EditOutbox::Key, QString)
{
    EditOutbox::Read unknown;
    unknown.unknown = true;
    co_return unknown;
}

// Where the bad byte is, in the file's records (0 is the first).
enum class Harm {
    wordByte, // a letter of a word in the record changes case
    checksum, // a digit of its checksum changes
    lineFeed, // its line feed becomes another byte
    lineFeedPut, // a letter of a word becomes a line feed
    torn, // the file is cut `amount` bytes short
    grownWithZeros, // the last record in zeros: the file grew, its data never came
};

// The start and end (its line feed) of each record.
QList<std::pair<qsizetype, qsizetype>> lines(const QByteArray &bytes)
{
    QList<std::pair<qsizetype, qsizetype>> found;
    for (qsizetype from = 0, end; (end = bytes.indexOf('\n', from)) >= 0; from = end + 1)
        found.append({from, end});
    return found;
}

QByteArray harmed(QByteArray bytes, Harm harm, int record, const QString &word, int amount)
{
    const auto [from, end] = lines(bytes).at(record);
    const qsizetype at = bytes.indexOf(word.toUtf8(), from);
    switch (harm) {
    case Harm::wordByte:
        bytes[at] = char(bytes.at(at) ^ 0x20);
        break;
    case Harm::checksum:
        bytes[from + 1] = bytes.at(from + 1) == '0' ? '1' : '0';
        break;
    case Harm::lineFeed:
        bytes[end] = 'x';
        break;
    case Harm::lineFeedPut:
        bytes[at + 2] = '\n';
        break;
    case Harm::torn:
        bytes.chop(amount);
        break;
    case Harm::grownWithZeros:
        bytes.replace(from, end + 1 - from, QByteArray(end + 1 - from + amount, '\0'));
        break;
    }
    return bytes;
}

// The readable files the coach was told of: their text, with no JSON or checksum in it.
QString toldFile(const QString &folder, const QString &told)
{
    const QStringList names = QDir(folder).entryList({QStringLiteral("damaged-*.txt")}, QDir::Files);
    if (names.isEmpty())
        return QString();
    if (names.size() > 1 || !told.contains(names.first()))
        return QStringLiteral("(not told: %1)").arg(names.join(u' '));
    return QString::fromUtf8(contents(QDir(folder).filePath(names.first())));
}

// Small files for flipping each of their bits: a note kept, then a title added; a
// recording's session, then a line. What the coach typed, by record.
const QString kPlan = QStringLiteral("Goals: \"run\": a marathon, twice");
const QString kTitled = QStringLiteral("Weekly review");
const QString kSaid = QStringLiteral("hello \"there\": coach");

QByteArray smallEditsFile(const QString &path)
{
    const QString meeting = QStringLiteral("m-1");
    const EditJournal::Where note{QStringLiteral("notes"), QStringLiteral("n-1"), QStringLiteral("text")};
    const EditJournal::Where title{QStringLiteral("title"), meeting, QStringLiteral("text")};
    EditJournal::Entries entries{{note, EditJournal::Entry{meeting, kPlan, QStringLiteral("Old aim"), {}}}};
    EditJournal journal(path);
    if (journal.keep(entries))
        return {};
    entries.insert(title, EditJournal::Entry{meeting, kTitled, QStringLiteral("Old title"), {}});
    return journal.keep(entries) ? QByteArray() : contents(path);
}

QByteArray smallTranscriptFile(const QString &path)
{
    KeptWriter writer(true);
    TranscriptJournal journal(path, UploadSession{QStringLiteral("s-1"), QStringLiteral("m-1"), {}}, writer);
    const TranscriptSegmentDTO line{QStringLiteral("mic"), QStringLiteral("coach"), 1000, 1800, kSaid, 0.9};
    return QCoro::waitFor(journal.keep({line})) ? QByteArray() : contents(path);
}

// The words (runs of letters) of text.
QStringList lettersOf(const QString &text)
{
    QStringList words;
    for (const QString &part : text.split(QRegularExpression(QStringLiteral("[^\\p{L}]+")), Qt::SkipEmptyParts))
        words << part;
    return words;
}

// What a restart makes of a file: what it holds, whether it tells of damage, and the words
// it sets aside for the coach.
struct Reading {
    QStringList held;
    bool told = false;
    QString readable;
};

Reading editsReading(const QByteArray &bytes)
{
    const EditJournal::Recovered recovered = EditJournal::recover(bytes);
    Reading reading{{}, recovered.unused.records > 0, recovered.unused.words.join(u'\n')};
    for (const EditJournal::Entry &entry : recovered.entries)
        reading.held << entry.text;
    return reading;
}

Reading transcriptReading(const QByteArray &bytes)
{
    const std::optional<TranscriptJournal::Contents> read = TranscriptJournal::read(bytes);
    if (!read)
        return Reading{{}, true, TranscriptJournal::wordsOf(bytes)};
    Reading reading{{}, read->unused.records > 0, read->unused.words.join(u'\n')};
    for (const TranscriptSegmentDTO &line : read->lines)
        reading.held << line.text;
    return reading;
}

} // namespace

Q_DECLARE_METATYPE(Harm)

class TestKeptDamage : public QObject {
    Q_OBJECT

private slots:
    // One bit flipped anywhere in a record: a record that does not check is told, and every
    // word typed into it, but the one the bit is in, is among the words set aside; one that
    // is not told holds what it held.
    void aFlippedBitLosesNoWord_data()
    {
        QTest::addColumn<bool>("edits"); // else a recording's journal
        QTest::addColumn<QStringList>("typed"); // by record
        QTest::newRow("edits") << true << QStringList{kPlan, kTitled};
        QTest::newRow("journal") << false << QStringList{QString(), kSaid};
    }

    void aFlippedBitLosesNoWord()
    {
        QFETCH(bool, edits);
        QFETCH(QStringList, typed);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("kept"));
        const QByteArray written = edits ? smallEditsFile(path) : smallTranscriptFile(path);
        const auto reading = edits ? editsReading : transcriptReading;
        const Reading whole = reading(written);
        QVERIFY(!whole.told);
        QCOMPARE(whole.held, edits ? (QStringList{kPlan, kTitled}) : QStringList{kSaid});
        const QList<std::pair<qsizetype, qsizetype>> records = lines(written);
        QCOMPARE(records.size(), typed.size());

        QStringList lost;
        for (qsizetype record = 0; record < records.size(); ++record) {
            const auto [from, end] = records.at(record);
            for (qsizetype at = from; at <= end; ++at) {
                // The word the bit is in changes: the others are to be found as they were.
                qsizetype first = at;
                qsizetype last = at;
                while (first > from && QChar(written.at(first - 1)).isLetter())
                    --first;
                while (last <= end && QChar(written.at(last)).isLetter())
                    ++last;
                const QString hit = QString::fromLatin1(written.sliced(first, last - first));
                for (int bit = 0; bit < 8; ++bit) {
                    QByteArray bytes = written;
                    bytes[at] = char(bytes.at(at) ^ (1 << bit));
                    const Reading read = reading(bytes);
                    if (!read.told) {
                        if (read.held != whole.held)
                            lost << QStringLiteral("byte %1, bit %2: held %3")
                                        .arg(at)
                                        .arg(bit)
                                        .arg(read.held.join(u'|'));
                        continue;
                    }
                    for (const QString &word : lettersOf(typed.at(record))) {
                        if (word != hit && !read.readable.contains(word))
                            lost << QStringLiteral("byte %1 (%2), bit %3: %4 not in %5")
                                        .arg(at)
                                        .arg(QString::fromLatin1(written.sliced(at, 1)))
                                        .arg(bit)
                                        .arg(word, QString(read.readable).replace(u'\n', u'|'));
                    }
                }
            }
        }
        QVERIFY2(lost.isEmpty(), qPrintable(QString::fromLatin1(written) + lost.join(u'\n')));
    }

    void whatARestartHolds_data()
    {
        QTest::addColumn<bool>("edits"); // else the running transcript's journal
        QTest::addColumn<Harm>("harm");
        QTest::addColumn<int>("record");
        QTest::addColumn<QString>("word"); // where the byte is; of the readable file, as changed
        QTest::addColumn<int>("amount");
        QTest::addColumn<QStringList>("held"); // edits: the note and the title; else the lines
        QTest::addColumn<bool>("told");
        QTest::addColumn<QStringList>("setAside"); // each in the readable file told of

        const QString weekly = QStringLiteral("Weekly");
        const QString review = QStringLiteral("Weekly review");
        const auto edit = [](const char *name, Harm harm, int record, const char *word, int amount) -> QTestData & {
            return QTest::newRow((QByteArray("edits, ") + name).constData())
                << true << harm << record << QString::fromUtf8(word) << amount;
        };
        edit("last record, a byte of its words", Harm::wordByte, 2, "coach", 0)
            << QStringList{kObstacles, review} << true << QStringList{" Next: book the Coach."};
        edit("last record, its checksum", Harm::checksum, 2, "", 0)
            << QStringList{kObstacles, review} << true << QStringList{" Next: book the coach."};
        edit("last record, its line feed", Harm::lineFeed, 2, "", 0)
            << QStringList{kNext, review} << false << QStringList{};
        edit("last record, a line feed in it", Harm::lineFeedPut, 2, "coach", 0)
            << QStringList{kObstacles, review} << true << QStringList{"Next: book the co", "ch."};
        // The note's change after it is made from the text the damage hides: set aside too.
        edit("middle record, a byte of its words", Harm::wordByte, 1, "travel", 0)
            << QStringList{kGoals, weekly} << true
            << QStringList{" Obstacles: Travel.", "Weekly review", " Next: book the coach."};
        edit("middle record, its line feed", Harm::lineFeed, 1, "", 0)
            << QStringList{kNext, review} << false << QStringList{};
        edit("first record, a byte of its words", Harm::wordByte, 0, "marathon", 0)
            << QStringList{kNone, kNone} << true
            << QStringList{"Goals for the quarter: run a Marathon, read twelve books.", "Weekly", " Obstacles: travel.",
                           "Weekly review", " Next: book the coach."};
        edit("torn: only its line feed", Harm::torn, 2, "", 1) << QStringList{kNext, review} << false << QStringList{};
        edit("torn: a byte more", Harm::torn, 2, "", 2) << QStringList{kObstacles, review} << false << QStringList{};
        edit("torn: about half of it", Harm::torn, 2, "", 60)
            << QStringList{kObstacles, review} << false << QStringList{};
        edit("torn: zeros in its place", Harm::grownWithZeros, 2, "", 0)
            << QStringList{kObstacles, review} << false << QStringList{};
        edit("torn: zeros in its place and past it", Harm::grownWithZeros, 2, "", 4000)
            << QStringList{kObstacles, review} << false << QStringList{};

        const auto journal = [](const char *name, Harm harm, int record, const char *word, int amount) -> QTestData & {
            return QTest::newRow((QByteArray("journal, ") + name).constData())
                << false << harm << record << QString::fromUtf8(word) << amount;
        };
        journal("last record, a byte of its words", Harm::wordByte, 3, "see", 0)
            << kLines.first(2) << true << QStringList{"See you next time"};
        journal("last record, its checksum", Harm::checksum, 3, "", 0)
            << kLines.first(2) << true << QStringList{"see you next time"};
        journal("last record, its line feed", Harm::lineFeed, 3, "", 0) << kLines << false << QStringList{};
        journal("middle record, a byte of its words", Harm::wordByte, 2, "busy", 0)
            << QStringList{kLines.at(0), kLines.at(2)} << true << QStringList{"fine thanks, Busy week"};
        journal("middle record, a line feed in it", Harm::lineFeedPut, 2, "busy", 0)
            << QStringList{kLines.at(0), kLines.at(2)} << true << QStringList{"fine thanks, bu", "y week"};
        journal("middle record, its checksum", Harm::checksum, 1, "", 0)
            << kLines.sliced(1) << true << QStringList{"hello there coach"};
        // Without its session nothing can be offered: every word goes to the readable file.
        journal("first record, its checksum", Harm::checksum, 0, "", 0) << QStringList{} << true << kLines;
        journal("torn: only its line feed", Harm::torn, 3, "", 1) << kLines << false << QStringList{};
        journal("torn: half of it", Harm::torn, 3, "", 60) << kLines.first(2) << false << QStringList{};
        journal("torn: zeros in its place and past it", Harm::grownWithZeros, 3, "", 4000)
            << kLines.first(2) << false << QStringList{};
    }

    void whatARestartHolds()
    {
        QFETCH(bool, edits);
        QFETCH(Harm, harm);
        QFETCH(int, record);
        QFETCH(QString, word);
        QFETCH(int, amount);
        QFETCH(QStringList, held);
        QFETCH(bool, told);
        QFETCH(QStringList, setAside);
        QTemporaryDir dir;
        KeptWriter writer(true);
        const auto clock = std::make_shared<VirtualScheduler>();
        const UnsentTranscriptStore store(dir.path());
        EditOutbox outbox(dir.path(), clock, writer, sendWhileDown, readWhileDown);
        const QString path = edits ? outbox.filePath(kUser) : store.journalPath(kUser, QStringLiteral("m-1"));
        const QByteArray written = edits ? editsFile(path) : transcriptFile(path);
        QCOMPARE(lines(written).size(), edits ? 3 : 4);
        const QByteArray bytes = harmed(written, harm, record, word, amount);
        QVERIFY(bytes != written);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size());
        file.close();

        QStringList heldNow;
        QString toldText;
        const auto restart = [&] {
            heldNow.clear();
            toldText.clear();
            if (edits) {
                const QMetaObject::Connection telling =
                    connect(&outbox, &EditOutbox::told, this, [&](const QString &text) { toldText += text; });
                outbox.open(kUser);
                disconnect(telling);
                for (const EditOutbox::Key &key : {kNote, kTitle})
                    heldNow << outbox.held(key, EditOutbox::textField).value_or(kNone);
                outbox.close();
            } else {
                const UnsentTranscriptStore::Loaded loaded = store.load(kUser);
                for (const UnsentTranscriptStore::Entry &entry : loaded.entries) {
                    for (const TranscriptSegmentDTO &line : entry.segments)
                        heldNow << line.text;
                }
                toldText = loaded.problem.value_or(QString());
            }
        };
        restart();
        QCOMPARE(heldNow, held);
        QVERIFY2(toldText.isEmpty() != told, qPrintable(toldText));
        const QString aside = toldFile(dir.path(), toldText);
        QCOMPARE(aside.isEmpty(), setAside.isEmpty());
        for (const QString &words : std::as_const(setAside))
            QVERIFY2(aside.contains(words), qPrintable(aside));
        // Words alone: no record's framing, nor the ids of what they belong to.
        for (const char *framing : {"{", "\"", "m-1", "n-1", "s-1", "\nmic\n", "\ncoach\n"})
            QVERIFY2(!aside.contains(QLatin1String(framing)), qPrintable(aside));
        if (told) {
            // The file as it was stays beside, never overwritten.
            const QStringList raw = QDir(dir.path()).entryList({QFileInfo(path).fileName() + ".unreadable-*"});
            if (!raw.isEmpty())
                QCOMPARE(contents(dir.filePath(raw.first())), bytes);
        }

        // Told once: what the first restart held is all a second one holds.
        restart();
        QCOMPARE(heldNow, held);
        QCOMPARE(toldText, QString());
    }
};

QTEST_GUILESS_MAIN(TestKeptDamage)
#include "tst_kept_damage.moc"
