// Small values of the meeting screen: minutes and seconds, and the sheet panels' raw values.

#include "meeting/MinutesSeconds.h"
#include "meeting/NotePanel.h"

#include <QTest>

using namespace cobblewick;

class TestNoteValues : public QObject {
    Q_OBJECT

private slots:
    // The rows pin the text format. Seconds are whole and truncated, so 999 ms gives 0:00 and
    // 75500 ms gives 1:15. Minutes are never folded into hours, so 3600000 ms gives 60:00.
    // Negative input truncates toward zero in each part, so -75500 ms gives -1:-15, not a wrapped
    // value.
    void minutesAndSeconds_data()
    {
        QTest::addColumn<qint64>("milliseconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0:00";
        QTest::newRow("just under a second") << qint64(999) << "0:00";
        QTest::newRow("75.5 s") << qint64(75500) << "1:15";
        QTest::newRow("just under a minute") << qint64(59999) << "0:59";
        QTest::newRow("an hour, not folded") << qint64(3600000) << "60:00";
        // 6000000000 ms is past the int range, so only the first compare covers this row:
        // 6000000000 / 60000 = 100000 minutes with 0 seconds left.
        QTest::newRow("long") << qint64(6000000000) << "100000:00";
        QTest::newRow("negative truncates toward zero") << qint64(-75500) << "-1:-15";
        QTest::newRow("negative under ten seconds") << qint64(-5000) << "0:-5";
    }

    void minutesAndSeconds()
    {
        QFETCH(qint64, milliseconds);
        QFETCH(QString, text);
        QCOMPARE(minutesSeconds(milliseconds), text);
        // The same as the C format for values that fit it.
        if (milliseconds >= INT_MIN && milliseconds <= INT_MAX) {
            const int ms = int(milliseconds);
            QCOMPARE(minutesSeconds(milliseconds), QString::asprintf("%d:%02d", ms / 60000, (ms / 1000) % 60));
        }
    }

    // Raw values match exactly and by case. "Transcript", "feedback" and the empty string all map
    // to no panel.
    void panels_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<std::optional<NotePanel>>("panel");
        QTest::newRow("transcript") << "transcript" << std::optional(NotePanel::transcript);
        QTest::newRow("Coach Feedback") << "Coach Feedback" << std::optional(NotePanel::feedback);
        QTest::newRow("case differs") << "Transcript" << std::optional<NotePanel>();
        QTest::newRow("case name") << "feedback" << std::optional<NotePanel>();
        QTest::newRow("empty") << "" << std::optional<NotePanel>();
    }

    void panels()
    {
        QFETCH(QString, raw);
        QFETCH(std::optional<NotePanel>, panel);
        QCOMPARE(notePanelFromRawValue(raw), panel);
        // The round trip back to the raw value is checked only for rows that name a panel.
        if (panel)
            QCOMPARE(rawValue(*panel), raw);
    }
};

QTEST_GUILESS_MAIN(TestNoteValues)
#include "tst_note_values.moc"
