/*
 * Qt Test suite for the transcript view. It covers how caption lines and stored segments become
 * chat rows, how TranscriptChatModel reports each change to a view, how TranscriptBubbleDelegate
 * lays out, caches and selects bubble text, and how the completed, plain and live panels behave on
 * screen. Data flows from segments or live lines through liveRows or completedRows, then filtered,
 * then into setRows or setLiveRows; the tests record the model's signals and compare them with
 * expected strings. Hosted puts each panel in a fixed-size window and counts close calls.
 * LiveFixture drives real TranscriptCaptions from a scripted speech service on a virtual clock,
 * flushing posted events after each message so that panels update before the next check.
 */
#include "DeepgramScriptedService.h"
#include "SpeechServicePeer.h"
#include "ViewTest.h"
#include "app/EngineCapture.h"
#include "app/TranscriptCaptions.h"
#include "components/EmptyStateView.h"
#include "meeting/CompletedTranscriptPanel.h"
#include "meeting/LiveTranscriptPanel.h"
#include "meeting/TranscriptBubbleDelegate.h"
#include "meeting/TranscriptChatModel.h"
#include "meeting/TranscriptListView.h"
#include "transcription/LiveTranscript.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStringListModel>
#include <QToolButton>

using namespace cobblewick;

// Registers the row list with Qt's meta-type system so that values of it can be held in a
// QVariant.
Q_DECLARE_METATYPE(QList<cobblewick::LiveCaptionRow>)

namespace {

// Builds a live line for the data tables. The first field is "mic" only for the exact speaker
// "coach"; every other speaker, including "channel2", gets "system". The line ends 900 ms after
// its start, so line("client", 1000, …) spans 1000–1900 unless the caller overwrites endMs.
TranscriptSegmentDTO line(const QString &speaker, qint64 start, const QString &text)
{
    return {speaker == QLatin1String("coach") ? QStringLiteral("mic") : QStringLiteral("system"), speaker, start,
            start + 900, text, 0.9};
}

// Builds a stored segment with no value in its third field and a 500 ms span. A std::nullopt
// speaker lets the tests check rows whose speaker is unknown.
Segment segment(const QString &id, std::optional<QString> speaker, qint64 start, const QString &text)
{
    return {id, std::move(speaker), std::nullopt, start, start + 500, text};
}

QStringList describe(const QList<LiveCaptionRow> &rows)
{
    QStringList out;
    for (const LiveCaptionRow &row : rows)
        out << row.speaker + '|' + row.text + (row.timeText ? '|' + *row.timeText : QString());
    return out;
}

// The model's changes as the view hears them: "+first-last" inserted, "-first-last"
// removed, "~first-last" changed.
void hear(TranscriptChatModel &model, QStringList &heard)
{
    // Formats one signal span; rows 2 to 3 inserted, for example, is recorded as "+2-3".
    const auto span = [](QChar kind, int first, int last) {
        return kind + QString::number(first) + '-' + QString::number(last);
    };
    // The model is the context object of each connection, so the lambdas are dropped together with
    // the model; `heard` is captured by reference and collects the signals in the order they are
    // emitted.
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model,
                     [&heard, span](const QModelIndex &, int first, int last) { heard << span('+', first, last); });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &model,
                     [&heard, span](const QModelIndex &, int first, int last) { heard << span('-', first, last); });
    // Only the first and last rows of the changed range are recorded; the roles that changed are
    // ignored.
    QObject::connect(&model, &QAbstractItemModel::dataChanged, &model,
                     [&heard, span](const QModelIndex &first, const QModelIndex &last) {
                         heard << span('~', first.row(), last.row());
                     });
}

// The rows the model shows, as "id:text".
QStringList shownRows(const TranscriptChatModel &model)
{
    // Reads the id through IdRole and the text through the display role, so the result reflects
    // what a view would be given.
    QStringList shown;
    for (int i = 0; i < model.rowCount(); ++i)
        shown << model.index(i).data(TranscriptChatModel::IdRole).toString() + ':' + model.index(i).data().toString();
    return shown;
}

// The panel's content stack holds either the list or an empty-state page. Returns "<list>" when
// the list is current, otherwise the text of the page's "emptyStateTitle" label; both children are
// looked up by object name and must exist.
QString shownTitle(TranscriptChatPanel *panel)
{
    auto *stack = panel->findChild<QStackedWidget *>(QStringLiteral("transcriptContent"));
    if (stack->currentWidget() == panel->list())
        return QStringLiteral("<list>");
    return stack->currentWidget()->findChild<QLabel *>(QStringLiteral("emptyStateTitle"))->text();
}

// A panel in a 560 × 420 window, as in the overlay.
template<class Panel>
struct Hosted {
    // Forwards the arguments to the panel's constructor and appends a close callback as the last
    // argument, so each panel type under test must take one there. The window is built from the
    // panel, so `panel` must be initialised first, which the member order below ensures.
    template<class... Args>
    explicit Hosted(Args &&...args)
        : panel(new Panel(std::forward<Args>(args)..., [this] { ++closes; }))
        , window(viewtest::host(panel, {560, 420}, 0))
    {
    }
    // Takes the window out of the unique_ptr and schedules it with deleteLater instead of deleting
    // it at once, so it is destroyed when the event loop next processes deferred deletes.
    ~Hosted() { window.release()->deleteLater(); }

    // The `template` keyword is required because the panel's type depends on the template
    // parameter; the lookup goes by object name and returns null if no such child exists.
    QLineEdit *field() const { return panel->template findChild<QLineEdit *>(QStringLiteral("transcriptSearchField")); }
    QWidget *find(const char *name) const { return panel->template findChild<QWidget *>(QLatin1String(name)); }

    // Counts calls of the close callback. It is declared before `panel` so it is already zero when
    // the panel, which holds the callback, is constructed.
    int closes = 0;
    Panel *panel;
    std::unique_ptr<QWidget> window;
};

// Real live captions over the scripted speech service, on virtual time and this thread.
struct LiveFixture {
    // One virtual clock is shared by the scripted service and the audio engine, so both run on the
    // same simulated time instead of real timers.
    std::shared_ptr<VirtualScheduler> clock = std::make_shared<VirtualScheduler>();
    DeepgramScriptedService service{clock};
    EngineCapture capture{std::make_unique<AudioCaptureEngine>(clock)};
    // Declared after `service` and `capture` because it reads the service's stream options and the
    // capture's engine; members are built in declaration order.
    TranscriptCaptions captions{std::make_unique<LiveTranscript>(service.streamOptions()), &capture.engine(), nullptr};

    // Opening the stream queues work on the event loop; flushing posted events ensures the
    // connection exists before send() reaches it through service.last().
    LiveFixture()
    {
        captions.startDeepgram(QStringLiteral("Token secret"), QStringLiteral("nova-3"));
        QCoreApplication::sendPostedEvents();
    }
    // channel 0 is the coach's microphone, 1 the client's side.
    void send(const QString &text, bool isFinal, double start, double duration, int channel)
    {
        // Delivers one scripted recognition result to the latest connection's message callback,
        // then flushes posted events so that captions and any panel watching them are up to date
        // when send returns. Start and duration are in seconds.
        service.last().callbacks.message(SpeechServicePeer::result(text, isFinal, start, duration, channel));
        QCoreApplication::sendPostedEvents();
    }
};

} // namespace

// Each private slot is one test function, run by QTest in declaration order; a slot named with
// "_data" supplies the table rows for the slot of the same name.
class TranscriptTest : public QObject {
    Q_OBJECT

private slots:
    // Points the PulseAudio environment variables at paths that do not exist, so audio capture
    // created by the live tests cannot connect to a real sound server. It also installs the test
    // style used for the geometry and screenshot checks.
    void initTestCase()
    {
        qputenv("PULSE_SERVER", "unix:/nonexistent/cobblewick-test");
        qputenv("PULSE_RUNTIME_PATH", "/nonexistent/cobblewick-test");
        viewtest::installStyle();
    }

    void liveRows_data()
    {
        QTest::addColumn<QList<TranscriptSegmentDTO>>("lines");
        QTest::addColumn<QString>("tentative");
        QTest::addColumn<QStringList>("rows");
        // An empty tentative caption adds no row, but a tentative made only of spaces still does:
        // only emptiness, not blankness, suppresses the "Live" row.
        QTest::newRow("nothing") << QList<TranscriptSegmentDTO>{} << "" << QStringList{};
        QTest::newRow("tentative only") << QList<TranscriptSegmentDTO>{} << "so I was" << QStringList{"Live|so I was"};
        QTest::newRow("tentative of spaces") << QList<TranscriptSegmentDTO>{} << "   " << QStringList{"Live|   "};
        // Only "coach" maps to "Coach"; "client" and an unknown channel such as "channel2" both
        // show as "Client".
        QTest::newRow("speakers") << QList<TranscriptSegmentDTO>{line("coach", 0, "Hi"), line("client", 900, "Hello"),
                                                                  line("channel2", 1800, "Also here")}
                                  << "" << QStringList{"Coach|Hi", "Client|Hello", "Client|Also here"};
        // Ids that repeat are kept, one row each.
        QTest::newRow("repeated ids") << QList<TranscriptSegmentDTO>{line("coach", 0, "One"), line("coach", 0, "Two")}
                                      << "and" << QStringList{"Coach|One", "Coach|Two", "Live|and"};
    }

    void liveRows()
    {
        QFETCH(QList<TranscriptSegmentDTO>, lines);
        QFETCH(QString, tentative);
        // Builds rows from the lines plus the tentative text. The checks below rely on the
        // tentative row coming last with the fixed id "tentative", and on the first row reusing
        // the first line's id().
        const QList<LiveCaptionRow> rows = TranscriptChatModel::liveRows(lines, tentative);
        QTEST(describe(rows), "rows");
        // Live rows never carry a time, unlike completed rows.
        for (const LiveCaptionRow &row : rows)
            QVERIFY(!row.timeText);
        if (!tentative.isEmpty())
            QCOMPARE(rows.last().id, QStringLiteral("tentative"));
        if (!lines.isEmpty())
            QCOMPARE(rows.first().id, lines.first().id());

        // The model shows every row, repeated ids included.
        TranscriptChatModel model;
        // setRows keeps duplicate ids, so the two "Coach" rows with one id both count.
        model.setRows(rows);
        QCOMPARE(model.rowCount(), rows.size());
    }

    void completedRows()
    {
        // Worked times: 61500 ms shows as "1:01" and 3600000 ms as "60:00", so minutes are not
        // carried into hours, and 999 ms truncates to "0:00". The speaker match is exact: "Coach"
        // with a capital and a missing speaker both become "Client".
        const QList<LiveCaptionRow> rows = TranscriptChatModel::completedRows(
            {segment("s-1", QStringLiteral("coach"), 0, "Welcome"), segment("s-2", std::nullopt, 61500, "Thanks"),
             segment("s-3", QStringLiteral("client"), 3600000, "Later"), segment("s-4", QStringLiteral("Coach"), 999, "Case")});
        QCOMPARE(describe(rows), (QStringList{"Coach|Welcome|0:00", "Client|Thanks|1:01", "Client|Later|60:00",
                                              "Client|Case|0:00"}));
        QCOMPARE(rows[1].id, QStringLiteral("s-2"));
    }

    void filter_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("texts");
        // An empty or whitespace-only query keeps every row, the tentative row included.
        QTest::newRow("empty") << "" << QStringList{"Sleep was better", "I slept late", "Tell me more", "sleep"};
        QTest::newRow("white space") << " \n\t" << QStringList{"Sleep was better", "I slept late", "Tell me more", "sleep"};
        // Matching ignores case ("SLEEP" finds "Sleep" and "sleep") and is a substring match, so
        // "slept" matches only the second row and not "sleep".
        QTest::newRow("capitals") << "SLEEP" << QStringList{"Sleep was better", "sleep"};
        QTest::newRow("trimmed") << "  slept \n" << QStringList{"I slept late"};
        QTest::newRow("speaker is not searched") << "Coach" << QStringList{};
        // Only the text field is searched: a speaker name or a time string finds nothing even
        // though every row carries one.
        QTest::newRow("time is not searched") << "0:05" << QStringList{};
        QTest::newRow("the live row is searched") << "sleep" << QStringList{"Sleep was better", "sleep"};
    }

    void filter()
    {
        QFETCH(QString, query);
        // The rows are built directly with times set, to show that the time text is not matched
        // either.
        const QList<LiveCaptionRow> rows = {{"a", "Coach", "Sleep was better", QStringLiteral("0:05")},
                                            {"b", "Client", "I slept late", QStringLiteral("0:06")},
                                            {"c", "Coach", "Tell me more", QStringLiteral("0:07")},
                                            {"tentative", "Live", "sleep", std::nullopt}};
        QStringList texts;
        for (const LiveCaptionRow &row : TranscriptChatModel::filtered(rows, query))
            texts << row.text;
        QTEST(texts, "texts");
    }

    // Each change reaches the view as the rows it inserts, removes and changes, matched by
    // id in order; never as a reset, which would lose the reader's place.
    void changesReachTheViewAsTheyAre_data()
    {
        // Each row gives the rows before and after one setRows call and the signals the view must
        // hear, in emission order.
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QStringList>("heard");
        // Rows are written "id:text".
        QTest::newRow("nothing changes") << QStringList{"a:1", "b:2"} << QStringList{"a:1", "b:2"} << QStringList{};
        QTest::newRow("first rows") << QStringList{} << QStringList{"a:1", "b:2"} << QStringList{"+0-1"};
        QTest::newRow("a line at the end") << QStringList{"a:1"} << QStringList{"a:1", "b:2"} << QStringList{"+1-1"};
        QTest::newRow("a line before the tentative row")
            << QStringList{"a:1", "b:2", "tentative:so"} << QStringList{"a:1", "b:2", "c:3", "tentative:so"}
            << QStringList{"+2-2"};
        QTest::newRow("a line sorted in")
            << QStringList{"a:1", "c:3", "d:4"} << QStringList{"a:1", "b:2", "c:3", "d:4"} << QStringList{"+1-1"};
        QTest::newRow("an echo taken away")
            << QStringList{"a:1", "b:2", "c:3"} << QStringList{"a:1", "c:3"} << QStringList{"-1-1"};
        // Same id with new text is a change in place (dataChanged), not a remove and insert.
        QTest::newRow("the tentative row grows")
            << QStringList{"a:1", "tentative:so"} << QStringList{"a:1", "tentative:so I was"} << QStringList{"~1-1"};
        // The id changes from "tentative" to "b", so this is a new row: it is inserted at 1 first,
        // which pushes the old tentative row to 2, where it is then removed.
        QTest::newRow("the tentative row becomes a line")
            << QStringList{"a:1", "tentative:so"} << QStringList{"a:1", "b:so I was"} << QStringList{"+1-1", "-2-2"};
        // Removals are reported one at a time, each index counted after the earlier removals:
        // removing "a" at 0 leaves b,c,d,e; "c" is then at 1, leaving b,d,e; "e" is then at 2.
        QTest::newRow("a search narrows") << QStringList{"a:1", "b:2", "c:3", "d:4", "e:5"} << QStringList{"b:2", "d:4"}
                                          << QStringList{"-0-0", "-1-1", "-2-2"};
        // Insertions are reported at their final positions, from the top down: "a" at 0, "c" at 2,
        // "e" at 4.
        QTest::newRow("a search widens") << QStringList{"b:2", "d:4"} << QStringList{"a:1", "b:2", "c:3", "d:4", "e:5"}
                                         << QStringList{"+0-0", "+2-2", "+4-4"};
        // With a repeated id, the first "a" goes and the second, whose text matches the new row,
        // stays.
        QTest::newRow("repeated ids") << QStringList{"a:One", "a:Two"} << QStringList{"a:Two"} << QStringList{"-0-0"};
        // A moved row is reported as a removal and a re-insertion, never as a move signal: "a"
        // leaves row 0 and comes back at row 1 behind "b".
        QTest::newRow("rows change places")
            << QStringList{"a:1", "b:2", "c:3"} << QStringList{"b:2", "a:1", "c:3"} << QStringList{"-0-0", "+1-1"};
        // Nothing is kept: "c" is inserted at 0 first, then the old rows, now at 1–2, are removed
        // in one span.
        QTest::newRow("a new recording") << QStringList{"a:1", "b:2"} << QStringList{"c:3"}
                                         << QStringList{"+0-0", "-1-2"};
        // Adjacent rows whose text changed are merged into one dataChanged span.
        QTest::newRow("neighbours change") << QStringList{"a:1", "b:2", "c:3", "d:4"}
                                           << QStringList{"a:1", "b:two", "c:three", "d:4"} << QStringList{"~1-2"};
    }

    void changesReachTheViewAsTheyAre()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        const auto rows = [](const QStringList &entries) {
            QList<LiveCaptionRow> out;
            for (const QString &entry : entries)
                out.append({entry.section(':', 0, 0), QStringLiteral("Client"), entry.section(':', 1), std::nullopt});
            return out;
        };
        TranscriptChatModel model;
        // The tester checks every signal and count of the model for consistency and reports
        // breaches as QTest failures.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setRows(rows(before));
        QStringList heard;
        // Listening starts only after the first setRows, so just the second change is recorded.
        hear(model, heard);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.setRows(rows(after));
        QTEST(heard, "heard");
        QCOMPARE(reset.count(), 0);
        // The model ends up showing exactly the "after" rows, id and text.
        QCOMPARE(shownRows(model), after);
    }

    // Live lines handed in again after a change: the rows are those a whole rebuild gives,
    // and the view hears the changed lines alone; under a query, the rows that match.
    void liveChangesReachTheViewAsTheyAre_data()
    {
        // Same scheme as above, but the model is fed live lines and a tentative caption through
        // setLiveRows, under an optional query.
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("heard");
        // Lines are written "speaker@start:text" or "speaker@start-end:text" (900 ms long
        // unless told), the tentative caption as "?text".
        const QStringList ab = {"coach@0:How was it?", "client@1000:Good"};
        QTest::newRow("nothing changes") << ab + QStringList{"?and"} << ab + QStringList{"?and"} << "" << QStringList{};
        // From empty, the expected order is one row inserted at 0, then two rows inserted at 0–1
        // ahead of it.
        QTest::newRow("first lines") << QStringList{} << ab + QStringList{"?and"} << "" << QStringList{"+0-0", "+0-1"};
        QTest::newRow("a line at the end") << ab << ab + QStringList{"coach@2000:Why?"} << "" << QStringList{"+2-2"};
        QTest::newRow("a line before the tentative row")
            << ab + QStringList{"?and"} << ab + QStringList{"coach@2000:Why?", "?and"} << "" << QStringList{"+2-2"};
        QTest::newRow("the tentative row comes") << ab << ab + QStringList{"?and"} << "" << QStringList{"+2-2"};
        QTest::newRow("the tentative row grows")
            << ab + QStringList{"?and"} << ab + QStringList{"?and then"} << "" << QStringList{"~2-2"};
        // Unlike the setRows case above, here the tentative row is removed before the new line is
        // inserted at the same place.
        QTest::newRow("the tentative row becomes a line")
            << ab + QStringList{"?and then"} << ab + QStringList{"coach@2000:And then?"} << ""
            << QStringList{"-2-2", "+2-2"};
        // The new client line starts at 2000 ms, before the coach line at 3000 ms, so it is
        // inserted at row 2, ahead of the last row.
        QTest::newRow("a line sorted in before the last")
            << ab + QStringList{"coach@3000:Why?"} << ab + QStringList{"client@2000:Late", "coach@3000:Why?"} << ""
            << QStringList{"+2-2"};
        // Dropping the coach's 500 ms line removes only row 1; the rows around it stay untouched.
        QTest::newRow("an echo taken away")
            << QStringList{"coach@0:Hi", "coach@500:Good", "client@1000:Good", "?so"}
            << QStringList{"coach@0:Hi", "client@1000:Good", "?so"} << "" << QStringList{"-1-1"};
        QTest::newRow("a line's text changes")
            << ab + QStringList{"?and"} << QStringList{"coach@0:How was it?", "client@1000:Good, thanks", "?and"} << ""
            << QStringList{"~1-1"};
        // Only the end time moves, from 1900 to 1500, yet the expected signals treat the row as
        // new: it is inserted at 1, and the old row, pushed to 2, is removed.
        QTest::newRow("a line's end changes")
            << ab << QStringList{"coach@0:How was it?", "client@1000-1500:Good"} << "" << QStringList{"+1-1", "-2-2"};
        // An empty hand-over clears everything: the tentative row at 2 goes first, then both lines
        // in one span.
        QTest::newRow("a new recording") << ab + QStringList{"?and"} << QStringList{} << ""
                                         << QStringList{"-2-2", "-0-1"};
        // With the query "good" only the "Good" line is shown at row 0, so the new matching line
        // appears at shown row 1; the tentative "and" stays hidden.
        QTest::newRow("a line that matches the query")
            << ab + QStringList{"?and"} << ab + QStringList{"coach@2000:Good to hear", "?and"} << "good"
            << QStringList{"+1-1"};
        // A line that does not match changes the stored rows but nothing the view shows, so no
        // signal at all.
        QTest::newRow("a line that does not match the query")
            << ab + QStringList{"?and"} << ab + QStringList{"coach@2000:Why?", "?and"} << "good" << QStringList{};
        // The tentative row is hidden while it reads "so" and appears at shown row 1 once its text
        // contains "good".
        QTest::newRow("the tentative row grows into a match")
            << ab + QStringList{"?so"} << ab + QStringList{"?so good"} << "good" << QStringList{"+1-1"};
    }

    void liveChangesReachTheViewAsTheyAre()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(QString, query);
        // Parses the table notation. "?text" sets the tentative caption (the last one wins);
        // otherwise "client@1000-1500:Good" gives times "1000-1500", start 1000 and endMs 1500,
        // while without "-" the end stays at start + 900 from line().
        const auto live = [](const QStringList &entries) {
            std::pair<QList<TranscriptSegmentDTO>, QString> out;
            for (const QString &entry : entries) {
                if (entry.startsWith('?')) {
                    out.second = entry.mid(1);
                    continue;
                }
                const QString times = entry.section('@', 1).section(':', 0, 0);
                const qint64 start = times.section('-', 0, 0).toLongLong();
                TranscriptSegmentDTO said = line(entry.section('@', 0, 0), start, entry.section(':', 1));
                if (times.contains('-'))
                    said.endMs = times.section('-', 1).toLongLong();
                out.first.append(said);
            }
            return out;
        };
        const auto [beforeLines, beforeTentative] = live(before);
        const auto [afterLines, afterTentative] = live(after);
        // The reference result: a full rebuild of the live rows followed by the same query filter
        // the model applies.
        const auto rebuilt = [&](const QList<TranscriptSegmentDTO> &lines, const QString &tentative) {
            QStringList out;
            for (const LiveCaptionRow &row :
                 TranscriptChatModel::filtered(TranscriptChatModel::liveRows(lines, tentative), query))
                out << row.id + ':' + row.text;
            return out;
        };

        TranscriptChatModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The query is set before any lines so the first setLiveRows is already filtered.
        model.setQuery(query);
        model.setLiveRows(beforeLines, beforeTentative);
        QStringList heard;
        hear(model, heard);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.setLiveRows(afterLines, afterTentative);
        QTEST(heard, "heard");
        QCOMPARE(reset.count(), 0);
        // rows() returns the whole unfiltered row list, while shownRows reads the filtered rows
        // the view sees; both must match a fresh rebuild.
        QCOMPARE(model.rows(), TranscriptChatModel::liveRows(afterLines, afterTentative));
        QCOMPARE(shownRows(model), rebuilt(afterLines, afterTentative));

        // The same lines again change nothing; the lines kept are those handed in.
        heard.clear();
        // Handing in identical lines a second time must emit nothing.
        model.setLiveRows(afterLines, afterTentative);
        QCOMPARE(heard, QStringList{});
        // Going back to the earlier lines shows that the model keeps the lines it was given, not a
        // copy of the first ones it saw.
        model.setLiveRows(beforeLines, beforeTentative);
        QCOMPARE(shownRows(model), rebuilt(beforeLines, beforeTentative));

        // Rows of another kind give way to the live rows whole.
        model.setRows({{QStringLiteral("s-1"), QStringLiteral("Coach"), QStringLiteral("Good day"), std::nullopt}});
        model.setLiveRows(afterLines, afterTentative);
        QCOMPARE(model.rows(), TranscriptChatModel::liveRows(afterLines, afterTentative));
        QCOMPARE(shownRows(model), rebuilt(afterLines, afterTentative));
    }

    void emptyStates_data()
    {
        QTest::addColumn<bool>("rows");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("shown");
        // Without any rows the query never matters: the "not available" message wins over "No
        // matches".
        QTest::newRow("no rows") << false << "" << "No transcript is available yet.";
        QTest::newRow("no rows with a query") << false << "zebra" << "No transcript is available yet.";
        QTest::newRow("no match") << true << "zebra" << "No matches";
        QTest::newRow("a match") << true << "welcome" << "<list>";
    }

    void emptyStates()
    {
        QFETCH(bool, rows);
        QFETCH(QString, query);
        // The segment list is forwarded to the panel constructor, with Hosted appending the close
        // callback.
        Hosted<CompletedTranscriptPanel> h(rows ? QList<Segment>{segment("s-1", QStringLiteral("coach"), 0, "Welcome")}
                                                : QList<Segment>{});
        // The search bar must be open for the field's text to act as a query.
        h.panel->toggleSearch();
        h.field()->setText(query);
        QTEST(shownTitle(h.panel), "shown");
    }

    void searchOpensFocusedAndClosesEmpty()
    {
        Hosted<CompletedTranscriptPanel> h(QList<Segment>{segment("s-1", QStringLiteral("coach"), 0, "Welcome"),
                                                          segment("s-2", QStringLiteral("client"), 900, "Thanks")});
        // The window must be active for the focus checks below to pass.
        h.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(h.window.get()));
        QWidget *toggle = h.find("transcriptSearchToggle");
        QCOMPARE(toggle->toolTip(), QStringLiteral("Search transcript"));
        QVERIFY(!h.find("transcriptSearchArea")->isVisible());
        static_cast<QAbstractButton *>(toggle)->click();
        // The bar unfolds from nothing over 0.16 s.
        QVERIFY(h.find("transcriptSearchArea")->isVisible());
        // At the start of the transition the area is visible but clamped to zero height.
        QCOMPARE(h.find("transcriptSearchArea")->maximumHeight(), 0);
        viewtest::finishTransitions(h.panel);
        QCOMPARE(h.find("transcriptSearchArea")->height(), h.find("transcriptSearchArea")->sizeHint().height());
        // While the bar is open the toggle is hidden and the bar's own hide button takes its
        // place.
        QVERIFY(!toggle->isVisible());
        QCOMPARE(h.find("transcriptSearchHide")->toolTip(), QStringLiteral("Hide search"));
        // QTRY_VERIFY polls because focus is handed over through the event loop, not at once.
        QTRY_VERIFY(h.field()->hasFocus());
        QCOMPARE(h.field()->placeholderText(), QStringLiteral("Search transcript"));

        // The clear button shows only with text; it empties the query and leaves the bar open.
        auto *clear = h.panel->findChild<QToolButton *>(QStringLiteral("transcriptSearchClear"));
        QVERIFY(!clear->isVisible());
        QTest::keyClicks(h.field(), QStringLiteral("than"));
        // "than" matches only "Thanks", leaving one of the two rows.
        QCOMPARE(h.panel->model()->rowCount(), 1);
        QVERIFY(clear->isVisible());
        QCOMPARE(clear->toolTip(), QStringLiteral("Clear search"));
        clear->click();
        QCOMPARE(h.field()->text(), QString());
        QVERIFY(h.panel->searchExpanded());
        QCOMPARE(h.panel->model()->rowCount(), 2);

        // Escape closes and empties; reopening starts empty with all rows.
        QTest::keyClicks(h.field(), QStringLiteral("wel"));
        // Escape both empties the query and closes the bar; the row count returning to 2 shows the
        // filter was dropped too.
        QTest::keyClick(h.field(), Qt::Key_Escape);
        QVERIFY(!h.panel->searchExpanded());
        // The bar folds away over 0.16 s.
        auto *area = h.find("transcriptSearchArea");
        // Right after closing, the area stays visible until its fold-away transition ends.
        QVERIFY(area->isVisible());
        viewtest::finishTransitions(h.panel);
        QVERIFY(!area->isVisible());
        QCOMPARE(h.panel->model()->rowCount(), 2);
        h.panel->toggleSearch();
        QCOMPARE(h.field()->text(), QString());
        // The toggle closes the same way.
        QTest::keyClicks(h.field(), QStringLiteral("wel"));
        // The hide button clears the query just as Escape does.
        static_cast<QAbstractButton *>(h.find("transcriptSearchHide"))->click();
        QCOMPARE(h.panel->searchText(), QString());
        QCOMPARE(h.panel->model()->rowCount(), 2);

        // The panel's close button runs the callback Hosted passed in, exactly once.
        h.panel->findChild<QAbstractButton *>(QStringLiteral("popupClose"))->click();
        QCOMPARE(h.closes, 1);
    }

    void bubbles()
    {
        Hosted<CompletedTranscriptPanel> h(QList<Segment>{
            segment("s-1", QStringLiteral("coach"), 0, QStringLiteral("A coach line long enough to wrap over more than one line of the bubble, as coaches do.")),
            segment("s-2", QStringLiteral("client"), 61500, QStringLiteral("Short."))});
        viewtest::settle();
        // The rows' own rectangles in the list, against which the bubble rectangles are placed.
        const QRect row0 = h.panel->list()->visualRect(h.panel->model()->index(0));
        const QRect row1 = h.panel->list()->visualRect(h.panel->model()->index(1));
        // The boolean picks the side: true places the bubble as the coach's, at the right; false
        // as the client's, at the left.
        const QRect coach = TranscriptBubbleDelegate::bubbleRect(row0, h.panel->model()->index(0).data().toString(), true);
        const QRect client = TranscriptBubbleDelegate::bubbleRect(row1, QStringLiteral("Short."), false);
        // Each bubble is capped in width, keeps at least sideSpace free on the side away from its
        // speaker, and sits listPadding in from the row edge on its own side.
        QVERIFY(coach.width() <= TranscriptBubbleDelegate::maxBubbleWidth);
        QVERIFY(coach.left() - row0.left() >= TranscriptBubbleDelegate::sideSpace);
        QVERIFY(row1.right() - client.right() >= TranscriptBubbleDelegate::sideSpace);
        QCOMPARE(coach.right(), row0.right() - TranscriptBubbleDelegate::listPadding);
        QCOMPARE(client.left(), row1.left() + TranscriptBubbleDelegate::listPadding);
        QVERIFY(coach.height() > client.height()); // the long line wraps

        // Fills and strokes depend only on the speaker string and palette: the coach gets accent
        // tints (0.18 fill, 0.3 stroke), the client the Midlight colour, and the live row the Base
        // colour with the separator as stroke.
        const QPalette palette = AppStyle::palette(ColorScheme::Light);
        QCOMPARE(TranscriptBubbleDelegate::bubbleFill(QStringLiteral("Coach"), palette), AppStyle::accent(palette, 0.18));
        QCOMPARE(TranscriptBubbleDelegate::bubbleFill(QStringLiteral("Client"), palette), palette.color(QPalette::Midlight));
        QCOMPARE(TranscriptBubbleDelegate::bubbleFill(QStringLiteral("Live"), palette), palette.color(QPalette::Base));
        QCOMPARE(TranscriptBubbleDelegate::bubbleStroke(QStringLiteral("Coach"), palette), AppStyle::accent(palette, 0.3));
        QCOMPARE(TranscriptBubbleDelegate::bubbleStroke(QStringLiteral("Live"), palette), AppStyle::separator(palette));
    }

    // Heights are kept per text, width and font: a wider application font lays the rows out
    // anew, and the texts of a caption that grows step by step are not all kept.
    void bubbleHeightsFollowTheFontAndStayBounded()
    {
        Hosted<CompletedTranscriptPanel> h(QList<Segment>{segment(
            "s-1", QStringLiteral("coach"), 0,
            QStringLiteral("A coach line long enough to wrap over more than one line of the bubble, as coaches do."))});
        viewtest::settle();
        TranscriptListView *list = h.panel->list();
        const QModelIndex row = h.panel->model()->index(0);
        const int before = list->visualRect(row).height();
        const QFont saved = QApplication::font();
        QFont wide = saved;
        // Doubling the letter spacing widens every glyph run, so the same text wraps onto more
        // lines and the row must grow.
        wide.setLetterSpacing(QFont::PercentageSpacing, 200);
        QApplication::setFont(wide);
        viewtest::settle();
        const int after = list->visualRect(row).height();
        // After restoring the font the row must return to its first height, which it cannot do if
        // a height measured under the wide font were reused.
        QApplication::setFont(saved);
        viewtest::settle();
        QVERIFY2(after > before, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));
        QCOMPARE(list->visualRect(row).height(), before);

        TranscriptBubbleDelegate delegate;
        QStringList steps;
        // Feeds 2 × maxCachedTexts + 100 distinct texts, more than the cache may hold, each "and
        // then N" standing for one step of a growing caption.
        for (qsizetype i = 0; i < 2 * TranscriptBubbleDelegate::maxCachedTexts + 100; ++i)
            steps << QStringLiteral("and then %1").arg(i);
        QStringListModel model(steps);
        QStyleOptionViewItem option;
        // A fixed 560 px option width so each sizeHint call measures at the same width.
        option.rect = QRect(0, 0, 560, 40);
        for (int i = 0; i < model.rowCount(); ++i)
            delegate.sizeHint(option, model.index(i));
        // The cache must stay bounded at twice maxCachedTexts yet not be emptied entirely.
        QVERIFY(delegate.cachedTexts() <= 2 * TranscriptBubbleDelegate::maxCachedTexts);
        QVERIFY(delegate.cachedTexts() > 0);
    }

    // A list of 1,500 rows scrolled to its middle: whatever comes, goes or changes, the first
    // row the reader saw that is still there stays where it was.
    void theReadersPlaceIsKept_data()
    {
        QTest::addColumn<QString>("change");
        // The row index of the change is taken relative to the first row seen.
        QTest::addColumn<int>("at"); // relative to the first row seen; 9999 is the last row
        QTest::newRow("a line before the last row") << "insert" << 9999;
        QTest::newRow("a line above") << "insert" << -3;
        QTest::newRow("a line at the top") << "insert" << -999;
        QTest::newRow("an echo above taken away") << "remove" << -2;
        QTest::newRow("an echo below taken away") << "remove" << 2;
        QTest::newRow("the first row seen taken away") << "remove" << 0;
        QTest::newRow("a row above grows") << "grow" << -1;
        QTest::newRow("the first row seen grows") << "grow" << 0;
    }

    void theReadersPlaceIsKept()
    {
        QFETCH(QString, change);
        QFETCH(int, at);
        QList<LiveCaptionRow> rows;
        // Speakers alternate, and every third row (i % 3 == 0) carries a longer text that takes
        // two lines, so rows differ in height.
        for (int i = 0; i < 1500; ++i)
            rows.append({QStringLiteral("r%1").arg(i), i % 2 ? QStringLiteral("Client") : QStringLiteral("Coach"),
                         i % 3 ? QStringLiteral("Line %1.").arg(i)
                               : QStringLiteral("Line %1, long enough to take a second line in its bubble.").arg(i),
                         std::nullopt});
        // A plain chat panel with a title and a placeholder, fed rows directly through setRows.
        Hosted<TranscriptChatPanel> h(QStringLiteral("Live transcript"),
                                      QStringLiteral("Listening for live captions."));
        h.panel->setRows(rows);
        viewtest::settle();
        TranscriptListView *list = h.panel->list();
        QScrollBar *bar = list->verticalScrollBar();
        // Scrolling to the middle places the reader far from both ends, so changes above and below
        // can be tested.
        bar->setValue(bar->maximum() / 2);
        viewtest::settle();
        // The rows seen, as id and top edge.
        const auto seen = [list] {
            QList<std::pair<QString, int>> out;
            for (QModelIndex row = list->indexAt({0, 0});
                 row.isValid() && list->visualRect(row).top() < list->viewport()->height();
                 row = row.siblingAtRow(row.row() + 1))
                out.append({row.data(TranscriptChatModel::IdRole).toString(), list->visualRect(row).top()});
            return out;
        };
        const auto before = seen();
        QVERIFY(before.size() > 2);
        const auto firstSeen = std::find_if(rows.cbegin(), rows.cend(),
                                            [&](const LiveCaptionRow &r) { return r.id == before.first().first; });
        // Worked: if the first row seen is r700, "at" -3 gives row 697, while -999 clamps to 0
        // through std::max; 9999 gives 1499, so the insert lands just before the last row.
        const int row = at == 9999 ? int(rows.size() - 1) : std::max(0, int(firstSeen - rows.cbegin()) + at);
        if (change == QLatin1String("insert"))
            rows.insert(row,
                        {QStringLiteral("new"), QStringLiteral("Client"), QStringLiteral("A line that came late."),
                         std::nullopt});
        else if (change == QLatin1String("remove"))
            rows.removeAt(row);
        else
            rows[row].text += QStringLiteral("\nAnd a second line.\nAnd a third.");
        h.panel->setRows(rows);
        viewtest::settle();

        const auto after = seen();
        // The first row the reader saw that still exists after the change; when the first seen row
        // itself was removed, this is the next one seen.
        const auto kept = std::find_if(before.begin(), before.end(), [&](const auto &place) {
            return std::any_of(rows.begin(), rows.end(), [&](const LiveCaptionRow &r) { return r.id == place.first; });
        });
        QVERIFY(kept != before.end());
        const auto now =
            std::find_if(after.begin(), after.end(), [&](const auto &place) { return place.first == kept->first; });
        QVERIFY2(now != after.end(), qPrintable(kept->first));
        // That row's top edge must be at the same pixel as before the change.
        QCOMPARE(now->second, kept->second);
        // A grown row is laid out at its new height.
        if (change == QLatin1String("grow")) {
            const QModelIndex grown = h.panel->model()->index(row);
            QStyleOptionViewItem option;
            option.rect = list->visualRect(grown);
            // The grown row's height in the list must equal the delegate's fresh size hint, so no
            // stale cached height is used.
            QCOMPARE(option.rect.height(), list->itemDelegate()->sizeHint(option, grown).height());
        }
    }

    void lineBreaksShow_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        QTest::newRow("none") << "line one" << 1;
        QTest::newRow("LF") << "line one\nline two" << 2;
        QTest::newRow("CR LF") << "line one\r\nline two" << 2;
        QTest::newRow("CR") << "line one\rline two" << 2;
        QTest::newRow("U+2028") << QStringLiteral("line one\u2028line two") << 2;
        QTest::newRow("U+2029") << QStringLiteral("line one\u2029line two") << 2;
        // CR LF twice yields an empty middle line, hence three lines.
        QTest::newRow("an empty line between") << "line one\r\n\r\nline two" << 3;
    }

    void lineBreaksShow()
    {
        QFETCH(QString, text);
        QFETCH(int, lines);
        // Every kind of break, CR, LF, CR LF and U+2029, is turned into the Unicode line
        // separator, and none of the originals remains.
        const QString shown = TranscriptBubbleDelegate::shownText(text);
        QCOMPARE(shown.split(QChar(QChar::LineSeparator)).size(), lines);
        QVERIFY(!shown.contains(u'\n') && !shown.contains(u'\r') && !shown.contains(QChar(QChar::ParagraphSeparator)));

        // Each line takes its own line of the bubble, 3 px apart, and the bubble is as wide as
        // its widest line.
        const QRect row(0, 0, 560, 100);
        const QRect one = TranscriptBubbleDelegate::bubbleRect(row, QStringLiteral("line one"), false);
        const QRect bubble = TranscriptBubbleDelegate::bubbleRect(row, text, false);
        // Each extra line adds one font line height plus 3 px of spacing; the check allows one
        // pixel of rounding per extra line.
        const qreal grown = (lines - 1) * (QFontMetricsF(AppStyle::font(14)).height() + 3);
        QVERIFY2(qAbs(bubble.height() - one.height() - grown) <= lines - 1,
                 qPrintable(QString::number(bubble.height())));
        const int two = TranscriptBubbleDelegate::bubbleRect(row, QStringLiteral("line two"), false).width();
        // A multi-line bubble is as wide as the wider of "line one" and "line two" measured alone.
        QCOMPARE(bubble.width(), lines == 1 ? one.width() : std::max(one.width(), two));

        // The list's rows grow by as much.
        Hosted<CompletedTranscriptPanel> h(QList<Segment>{segment("s-1", QStringLiteral("client"), 0, "line one"),
                                                          segment("s-2", QStringLiteral("client"), 0, text)});
        viewtest::settle();
        const auto rowHeight = [&](int i) { return h.panel->list()->visualRect(h.panel->model()->index(i)).height(); };
        // The list row grows by exactly the growth of its bubble.
        QCOMPARE(rowHeight(1) - rowHeight(0), bubble.height() - one.height());
    }

    // A bubble's text is selected with the mouse (or the menu) and copied with the keyboard
    // or the menu; line breaks copy as "\n".
    void bubbleTextIsSelectedAndCopied_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("gesture");
        // A from or to point is given as a (column, line) pair in the shown text.
        QTest::addColumn<QPoint>("from"); // (column, line) in the shown text; line -1: past the bubble's end
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<QString>("selected");
        // Columns 8–12 of "Welcome back. How was the week?" cover "back"; dragging in either
        // direction selects the same text.
        QTest::newRow("a drag within a line") << 0 << "drag" << QPoint(8, 0) << QPoint(12, 0) << "back";
        QTest::newRow("a drag backwards") << 0 << "drag" << QPoint(12, 0) << QPoint(8, 0) << "back";
        // Row 1 is shown as "line one" and "line two"; from column 5 of the first line to column 4
        // of the second selects "one", the break, and "line", and the break copies as "\n".
        QTest::newRow("a drag over a line break") << 1 << "drag" << QPoint(5, 0) << QPoint(4, 1) << "one\nline";
        QTest::newRow("a drag past the end") << 1 << "drag" << QPoint(0, 0) << QPoint(0, -1) << "line one\nline two";
        // Column 19 falls inside "was" (w at 18, a at 19, s at 20), so a double click selects that
        // word.
        QTest::newRow("a double click") << 0 << "double" << QPoint(19, 0) << QPoint() << "was";
        QTest::newRow("select all") << 1 << "all" << QPoint(2, 1) << QPoint() << "line one\nline two";
        // A press and release at the same point selects nothing, and the copy steps below then
        // leave the clipboard unchanged.
        QTest::newRow("a click") << 0 << "drag" << QPoint(8, 0) << QPoint(8, 0) << "";
    }

    void bubbleTextIsSelectedAndCopied()
    {
        QFETCH(int, row);
        QFETCH(QString, gesture);
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        QFETCH(QString, selected);
        Hosted<CompletedTranscriptPanel> h(QList<Segment>{
            segment("s-1", QStringLiteral("coach"), 0, QStringLiteral("Welcome back. How was the week?")),
            segment("s-2", QStringLiteral("client"), 900, QStringLiteral("line one\r\nline two"))});
        h.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(h.window.get()));
        viewtest::settle();
        TranscriptListView *list = h.panel->list();
        QWidget *viewport = list->viewport();
        const QModelIndex index = h.panel->model()->index(row);
        // The point before a column of a line of the row's shown text.
        const auto point = [&](QPoint at) {
            const QString text = index.data().toString();
            const QRect bubble = TranscriptBubbleDelegate::bubbleRect(
                list->visualRect(index), text, index.data(TranscriptChatModel::IsCoachRole).toBool());
            if (at.y() < 0)
                return bubble.bottomRight() + QPoint(20, 20);
            const QFont font = AppStyle::font(14);
            const QString line =
                TranscriptBubbleDelegate::shownText(text).split(QChar(QChar::LineSeparator)).value(at.y());
            const int height = QFontMetrics(font).height();
            // The text sits 14 px in from the bubble's left edge and 10 px down from its top.
            return QPoint(bubble.left() + 14 + qRound(QFontMetricsF(font).horizontalAdvance(line.left(at.x()))),
                          bubble.top() + 10 + at.y() * (height + 3) + height / 2);
        };

        // A known clipboard value lets the test see whether a copy with an empty selection left
        // the clipboard alone.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        if (gesture == QLatin1String("drag")) {
            QTest::mousePress(viewport, Qt::LeftButton, {}, point(from));
            // The move event is built by hand so that it carries the held left button in its
            // buttons state, which drag selection relies on.
            QMouseEvent move(QEvent::MouseMove, point(to), viewport->mapToGlobal(point(to)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &move);
            QTest::mouseRelease(viewport, Qt::LeftButton, {}, point(to));
        } else if (gesture == QLatin1String("double")) {
            QTest::mouseDClick(viewport, Qt::LeftButton, {}, point(from));
        } else {
            // contextMenu returns a new menu which the unique_ptr deletes; here it is used only to
            // trigger "Select all" at the pressed point's bubble.
            std::unique_ptr<QMenu> menu(list->contextMenu(point(from), nullptr));
            menu->findChild<QAction *>(QStringLiteral("transcriptSelectAllAction"))->trigger();
        }
        QCOMPARE(list->selectedText(), selected);
        if (gesture != QLatin1String("all"))
            QVERIFY(list->hasFocus()); // a click gives the list the keyboard, for the copy keys

        // The standard copy shortcut copies the selection only when there is one.
        QTest::keySequence(list, QKeySequence::Copy);
        QCOMPARE(QGuiApplication::clipboard()->text(), selected.isEmpty() ? QStringLiteral("before") : selected);

        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        std::unique_ptr<QMenu> menu(list->contextMenu(point(from), nullptr));
        auto *copy = menu->findChild<QAction *>(QStringLiteral("transcriptCopyAction"));
        QCOMPARE(copy->text(), QStringLiteral("Copy"));
        // The menu's Copy action is enabled exactly when something is selected.
        QCOMPARE(copy->isEnabled(), !selected.isEmpty());
        copy->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), selected.isEmpty() ? QStringLiteral("before") : selected);
        // Away from the bubbles there is no menu.
        QVERIFY(!list->contextMenu(QPoint(1, 1), nullptr));

        // A screenshot is taken only for the line-break drag row, to record how a selection across
        // lines looks.
        if (QTest::currentDataTag() == QLatin1String("a drag over a line break"))
            viewtest::screenshot(h.window.get(), QStringLiteral("transcript-selection"));
    }

    void liveFollowsARealLiveTranscript()
    {
        LiveFixture live;
        // The live panel watches the fixture's captions and capture, so every send below updates
        // it directly.
        Hosted<LiveTranscriptPanel> h(live.captions, live.capture);
        // Before any caption arrives, the panel shows its listening placeholder.
        QCOMPARE(shownTitle(h.panel), QStringLiteral("Listening for live captions."));

        // A non-final result becomes the "Live" row; the final results that follow replace it,
        // channel 0 showing as Coach and channel 1 as Client.
        live.send(QStringLiteral("how did the week"), false, 0.0, 1.0, 0);
        QCOMPARE(describe(h.panel->model()->rows()), QStringList{"Live|how did the week"});
        live.send(QStringLiteral("How did the week go?"), true, 0.0, 1.5, 0);
        live.send(QStringLiteral("It went well overall, thank you"), true, 2.0, 2.0, 1);
        QCOMPARE(describe(h.panel->model()->rows()),
                 (QStringList{"Coach|How did the week go?", "Client|It went well overall, thank you"}));
        QCOMPARE(h.panel->model()->rowCount(), 2);

        // A reader at the end follows the lines as they arrive; one who scrolled up keeps the
        // place.
        for (int i = 0; i < 30; ++i)
            live.send(i % 2 ? QStringLiteral("Maybe a shorter list, number %1.").arg(i)
                            : QStringLiteral("What would help with item %1?").arg(i),
                      true, 5.0 + i, 0.8, i % 2);
        viewtest::settle();
        QScrollBar *bar = h.panel->list()->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        // The list is still at the bottom, having followed the new lines.
        QCOMPARE(bar->value(), bar->maximum());
        bar->setValue(bar->maximum() / 2);
        const int place = bar->value();
        live.send(QStringLiteral("One more"), true, 40.0, 0.8, 1);
        viewtest::settle();
        // After the reader scrolled to the middle, a new line does not move the scroll position.
        QCOMPARE(bar->value(), place);
        viewtest::screenshot(h.window.get(), QStringLiteral("transcript-live"));

        // A client line that the microphone heard as well takes the coach's echo away: the
        // lines shrink and the panel follows.
        const qsizetype before = live.captions.lines().size();
        // The coach's microphone hears this sentence at 50 s and adds a line; the same words at
        // the same time on channel 1 replace it, so the count rises by one only and the last row
        // is the client's.
        live.send(QStringLiteral("we should plan the next steps together"), true, 50.0, 2.0, 0);
        QCOMPARE(live.captions.lines().size(), before + 1);
        live.send(QStringLiteral("we should plan the next steps together"), true, 50.0, 2.0, 1);
        QCOMPARE(describe(h.panel->model()->rows()),
                 describe(TranscriptChatModel::liveRows(live.captions.lines(), live.captions.tentative())));
        QCOMPARE(h.panel->model()->rows().last().speaker, QStringLiteral("Client"));
        QCOMPARE(h.panel->model()->rowCount(), int(before + 1));

        // A new recording without captions starts over with the failed placeholder.
        live.captions.markUnavailable(QStringLiteral("gone"));
        QCOMPARE(h.panel->placeholder(), QStringLiteral("Live captions are unavailable. Recording continues."));
        QCOMPARE(describe(h.panel->model()->rows()),
                 describe(TranscriptChatModel::liveRows(live.captions.lines(), live.captions.tentative())));
    }

    // The caption being recognised grows word by word at the end of the list: a reader at the
    // end sees its last line whole at every step; a reader who scrolled up keeps the place.
    void aGrowingCaptionShowsWhole()
    {
        LiveFixture live;
        Hosted<LiveTranscriptPanel> h(live.captions, live.capture);
        for (int i = 0; i < 12; ++i)
            live.send(QStringLiteral("What would help with item %1?").arg(i), true, i, 0.8, i % 2);
        TranscriptListView *list = h.panel->list();
        QScrollBar *bar = list->verticalScrollBar();
        const auto lastRowShowsWhole = [&] {
            const QRect last = list->visualRect(h.panel->model()->index(h.panel->model()->rowCount() - 1));
            return last.top() >= 0 && last.bottom() < list->viewport()->height();
        };
        QStringList words;
        // Forty non-final results, each with one more word and a longer duration, so the last row
        // keeps growing; after each step the row must fit in the viewport and the bar stay at its
        // maximum.
        for (int i = 0; i < 40; ++i) {
            words << QStringLiteral("word%1").arg(i);
            live.send(words.join(u' '), false, 20.0, 1.0 + i, 1);
            viewtest::settle();
            QVERIFY2(lastRowShowsWhole(), qPrintable(QString::number(i)));
            QCOMPARE(bar->value(), bar->maximum());
        }
        QVERIFY(bar->maximum() > 0);
        viewtest::screenshot(h.window.get(), QStringLiteral("transcript-live-growing"));

        // Scrolled to the middle, the same first row must stay at the same pixel while the caption
        // below keeps growing.
        bar->setValue(bar->maximum() / 2);
        viewtest::settle();
        const QModelIndex firstSeen = list->indexAt({0, 0});
        const int top = list->visualRect(firstSeen).top();
        for (int i = 40; i < 60; ++i) {
            words << QStringLiteral("word%1").arg(i);
            live.send(words.join(u' '), false, 20.0, 1.0 + i, 1);
            viewtest::settle();
            QCOMPARE(list->indexAt({0, 0}), firstSeen);
            QCOMPARE(list->visualRect(firstSeen).top(), top);
        }
        // The reader was not pulled back to the end by the growing caption.
        QVERIFY(bar->value() < bar->maximum());
    }

    // Once the recording is stopped, a caption not final yet is shown as the line it ends as,
    // not as one still being recognised.
    void aStoppedRecordingsCaptionsAreLines()
    {
        LiveFixture live;
        Hosted<LiveTranscriptPanel> h(live.captions, live.capture);
        live.send(QStringLiteral("How did the week go?"), true, 0.0, 1.5, 0);
        live.send(QStringLiteral("it went"), false, 2.0, 1.0, 1);
        // Before stopping, the non-final channel-1 result is the "Live" row.
        QCOMPARE(describe(h.panel->model()->rows()), (QStringList{"Coach|How did the week go?", "Live|it went"}));
        // While stopped, that caption shows as a Client line; clearing the flag turns it back into
        // the Live row.
        h.panel->setStopped(true);
        QCOMPARE(describe(h.panel->model()->rows()), (QStringList{"Coach|How did the week go?", "Client|it went"}));
        h.panel->setStopped(false);
        QCOMPARE(describe(h.panel->model()->rows()), (QStringList{"Coach|How did the week go?", "Live|it went"}));
    }

    void failedCaptionsShowTheirPlaceholder()
    {
        LiveFixture live;
        // The captions fail before the panel exists, so the panel must show the failed placeholder
        // from its very first state.
        live.captions.markUnavailable(QStringLiteral("no key"));
        Hosted<LiveTranscriptPanel> h(live.captions, live.capture);
        QCOMPARE(shownTitle(h.panel), QStringLiteral("Live captions are unavailable. Recording continues."));
        viewtest::screenshot(h.window.get(), QStringLiteral("transcript-live-failed"));
    }

    void screenshots()
    {
        QList<Segment> segments;
        const QStringList texts = {"Welcome back. How has the week been since we last spoke?",
                                   "Honestly, up and down. The mornings were hard.",
                                   "What made the mornings hard?",
                                   "I kept checking e-mail before anything else, and then the day was gone.",
                                   "What would a better first hour look like for you?"};
        // Five segments 7.3 s apart with alternating speakers, starting with the coach.
        for (int i = 0; i < texts.size(); ++i)
            segments << segment(QStringLiteral("s-%1").arg(i), i % 2 ? QStringLiteral("client") : QStringLiteral("coach"),
                                i * 7300, texts[i]);
        Hosted<CompletedTranscriptPanel> h(segments);
        viewtest::screenshot(h.window.get(), QStringLiteral("transcript-completed"));
        h.panel->toggleSearch();
        // The search bar is fully open before the query is typed, so the screenshot shows the
        // settled bar.
        viewtest::finishTransitions(h.panel); // the bar unfolded
        h.field()->setText(QStringLiteral("morning"));
        viewtest::screenshot(h.window.get(), QStringLiteral("transcript-search"));
        h.field()->setText(QStringLiteral("zebra"));
        viewtest::screenshot(h.window.get(), QStringLiteral("transcript-no-matches"));
        // A panel with no segments, for the empty-state screenshot.
        Hosted<CompletedTranscriptPanel> empty(QList<Segment>{});
        viewtest::screenshot(empty.window.get(), QStringLiteral("transcript-empty"));
    }
};

// Generates main(): it creates the application object and runs every test slot of TranscriptTest.
QTEST_MAIN(TranscriptTest)
#include "tst_transcript.moc"
