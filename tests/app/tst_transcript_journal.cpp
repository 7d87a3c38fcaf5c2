// The running transcript's journal with the captions not final yet: each keep appends what
// changed of them as one record that stands for the ones before; what is read back after a
// kill holds the last of them that no committed line replaced, and a torn tail or a file of
// lines alone reads as the lines before it.

#include "FileContents.h"
#include "app/KeptWriter.h"
#include "app/TranscriptJournal.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

using namespace cobblewick;
using namespace cobblewick::testing;

namespace {

const UploadSession kSession{QStringLiteral("s-1"), QStringLiteral("m-1"), QStringLiteral("n-1")};

TranscriptSegmentDTO caption(const char *speaker, qint64 startMs, qint64 endMs, const char *text)
{
    const QString label = QString::fromLatin1(speaker);
    return TranscriptSegmentDTO{label == QLatin1String("coach") ? QStringLiteral("mic") : QStringLiteral("system"),
                                label,
                                startMs,
                                endMs,
                                QString::fromUtf8(text),
                                0.5};
}

// The lines read back, as "speaker text"; "(no journal)" when the first record does not check.
QStringList readBack(const QByteArray &bytes)
{
    const auto read = TranscriptJournal::read(bytes);
    if (!read)
        return {QStringLiteral("(no journal)")};
    QStringList out;
    for (const TranscriptSegmentDTO &l : read->lines)
        out << l.speakerLabel + ' ' + l.text;
    return out;
}

QByteArray added(const TranscriptSegmentDTO &line)
{
    return TranscriptJournal::record("add", encodeJsonObject(line));
}

QByteArray interimOf(const QList<TranscriptSegmentDTO> &captions)
{
    QJsonArray lines;
    for (const TranscriptSegmentDTO &c : captions)
        lines.append(encodeJsonObject(c));
    return TranscriptJournal::record("interim", lines);
}

const QByteArray kStart = TranscriptJournal::record("session", encodeJsonObject(kSession));
const TranscriptSegmentDTO kCoachSoFar = caption("coach", 1000, 1800, "so how");
const TranscriptSegmentDTO kCoachFinal = caption("coach", 1000, 2600, "so how are you");
const TranscriptSegmentDTO kClientSoFar = caption("client", 2700, 3300, "fine I");

} // namespace

class TestTranscriptJournal : public QObject {
    Q_OBJECT

private slots:
    // Keep after keep, as a recording's captions come: an interim caption alone starts the
    // file; one that changes appends one record and one that does not appends nothing; the
    // line it became and the empty interim record come in one append.
    void theInterimCaptionsAreKeptAndSuperseded()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("running.journal"));
        KeptWriter writer(true);
        TranscriptJournal journal(path, kSession, writer);
        const auto keep = [&](const QList<TranscriptSegmentDTO> &lines, const QList<TranscriptSegmentDTO> &interim) {
            return QCoro::waitFor(journal.keep(lines, interim));
        };
        const auto records = [&] { return contents(path).count('\n'); };

        QCOMPARE(keep({}, {}), std::nullopt);
        QVERIFY(!QFile::exists(path));
        QCOMPARE(keep({}, {kCoachSoFar}), std::nullopt);
        QCOMPARE(contents(path), kStart + interimOf({kCoachSoFar}));
        QCOMPARE(readBack(contents(path)), QStringList{"coach so how"});

        const TranscriptSegmentDTO grown = caption("coach", 1000, 2200, "so how are");
        QCOMPARE(keep({}, {grown}), std::nullopt);
        QCOMPARE(records(), 3);
        QCOMPARE(keep({}, {grown}), std::nullopt);
        QCOMPARE(records(), 3);
        QCOMPARE(readBack(contents(path)), QStringList{"coach so how are"});

        QCOMPARE(keep({kCoachFinal}, {}), std::nullopt);
        QVERIFY(contents(path).endsWith(added(kCoachFinal) + interimOf({})));
        QCOMPARE(readBack(contents(path)), QStringList{"coach so how are you"});

        QCOMPARE(keep({kCoachFinal}, {kClientSoFar}), std::nullopt);
        QCOMPARE(records(), 6);
        QCOMPARE(readBack(contents(path)), (QStringList{"coach so how are you", "client fine I"}));
    }

    // What a kill leaves, read back: the last interim record stands for those before it; a
    // torn record ends the file where it starts; an interim caption a committed line of the
    // same speaker over the same time replaced is not read twice; a file of lines alone, as
    // written before interim records, reads as it did.
    void whatIsReadBack_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        const TranscriptSegmentDTO earlier = caption("client", 200, 900, "hello");
        const QByteArray torn = interimOf({kCoachSoFar, kClientSoFar}).chopped(7);

        QTest::newRow("lines alone") << kStart + added(earlier) + added(kCoachFinal)
                + TranscriptJournal::record("remove", encodeJsonObject(earlier))
                                     << QStringList{"coach so how are you"};
        QTest::newRow("the last interim record stands")
            << kStart + added(earlier) + interimOf({kCoachSoFar}) + interimOf({kCoachSoFar, kClientSoFar})
            << QStringList{"client hello", "coach so how", "client fine I"};
        QTest::newRow("an empty interim record takes them back")
            << kStart + added(earlier) + interimOf({kCoachSoFar}) + interimOf({}) << QStringList{"client hello"};
        QTest::newRow("a torn interim record leaves the one before")
            << kStart + added(earlier) + interimOf({kCoachSoFar}) + torn << QStringList{"client hello", "coach so how"};
        QTest::newRow("a line whose keep was torn before its interim record")
            << kStart + interimOf({kCoachSoFar, kClientSoFar}) + added(kCoachFinal) + interimOf({}).chopped(3)
            << QStringList{"coach so how are you", "client fine I"};
        QTest::newRow("the other speaker's line over the same time replaces nothing")
            << kStart + interimOf({kCoachSoFar}) + added(caption("client", 1200, 1600, "mm"))
            << QStringList{"coach so how", "client mm"};
        QTest::newRow("interim captions alone") << kStart + interimOf({kClientSoFar}) << QStringList{"client fine I"};
    }

    void whatIsReadBack()
    {
        QFETCH(QByteArray, bytes);
        QTEST(readBack(bytes), "lines");
    }
};

QTEST_GUILESS_MAIN(TestTranscriptJournal)
#include "tst_transcript_journal.moc"
