// The meeting screen's busy views beside bare Qt, in one run (median and maximum of 40
// single operations each; goal: under one 16 ms frame):
// - the live transcript panel over 5,000 lines, following live captions as the meeting
//   screen does: one more line appended before the caption that is not final, that
//   caption growing by a word, and a query that narrows the rows, each laid out; beside a
//   bare QListView over a QStringListModel (the whole list set again, the last string set,
//   a filter proxy) holding the same strings;
// - typing into a 50,000-character note through PlainNoteTextEditor with the screen's
//   round trip (told of the edit, the text read back once), beside a bare QTextEdit; caret
//   and undo history are checked after the run; and into a note that starts with 200,000
//   empty lines, asking after each keystroke whether the notes are blank as the meeting
//   screen does, beside a bare QTextEdit;
// - typing into a 1 MB note on the meeting screen (a scheduled meeting's editor), beside a
//   bare QTextEdit over the same text; the screen's text is checked after the run;
// - opening a meeting whose notes are about 900 kB in 20,000 lines (median of 9: from making
//   the screen to its first load's end, the peer's reads included, and its work settled),
//   the notes shown as read-only text, as enhanced Markdown and in the editor, beside a bare
//   read-only QTextEdit shown over the same text (goal: within twice the bare one);
// - with that meeting open, one step of resizing its window 20 px wider or back (from 1400
//   px, where its column is at its widest, and from 1000 px, where the column follows), laid
//   out and painted until Qt's layout steps end, the notes shown each of the three ways,
//   beside a bare read-only QTextEdit and a bare QPlainTextEdit over the same text resized
//   from 1400 px;
// - the whole meeting screen over a scheduled meeting whose stored notes are 1 MB with
//   Windows line breaks (backend on the HTTP peer): a keystroke into "Ask anything", beside
//   the same keystroke over a short note (goal: under 16 ms); then one 900-character
//   answer revealed from its arrival to the end of its last pause, three runs each over a
//   short note and over the long one, against the reveal's own pacing (goal: within 50 ms
//   of it) and beside the floor: the same reveal with no view, on the same timers.
#include "HttpPeer.h"
#include "Samples.h"
#include "api/GoogleAuth.h"
#include "app/AppModel.h"
#include "app/EngineCapture.h"
#include "app/LiveCaptions.h"
#include "meeting/AskChatController.h"
#include "meeting/LiveTranscriptPanel.h"
#include "meeting/NoteView.h"
#include "meeting/PlainNoteTextEditor.h"
#include "meeting/TranscriptChatModel.h"
#include "meeting/TranscriptChatPanel.h"
#include "style/AppStyle.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QListView>
#include <QPlainTextEdit>
#include <QSortFilterProxyModel>
#include <QStringListModel>
#include <QTextEdit>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

using namespace cobblewick;
using namespace cobblewick::bench;

namespace {

constexpr int lineCount = 5000;
constexpr int samples = 40;

QList<TranscriptSegmentDTO> lines(int count)
{
    static const QStringList words = {"week", "sleep", "plan", "goal", "morning", "team", "habit", "review"};
    QList<TranscriptSegmentDTO> out;
    for (int i = 0; i < count; ++i) {
        const bool coach = i % 2 == 0;
        out.append({coach ? QStringLiteral("mic") : QStringLiteral("system"),
                    coach ? QStringLiteral("coach") : QStringLiteral("client"), i * 2000LL, i * 2000LL + 1500,
                    QStringLiteral("Line %1 about the %2 and what comes next for the %3").arg(i).arg(words[i % 8], words[(i / 8) % 8]),
                    0.9});
    }
    return out;
}

QStringList texts(const QList<TranscriptSegmentDTO> &from)
{
    QStringList out;
    for (const TranscriptSegmentDTO &line : from)
        out << line.text;
    return out;
}

// Until nothing is left to do: the layout a change asks for runs in one round, the paint
// that layout asks for in the next.
void settle()
{
    for (int round = 0; round < 10; ++round) {
        if (!QCoreApplication::eventDispatcher()->processEvents(QEventLoop::AllEvents))
            return;
    }
}

// Until the event loop is idle, the text layout's steps on its timers included.
void settleFully()
{
    while (QCoreApplication::eventDispatcher()->processEvents(QEventLoop::AllEvents)) { }
}

void maxStatistic(benchmark::internal::Benchmark *b)
{
    b->Iterations(1)->Repetitions(samples)->ReportAggregatesOnly(true)->UseManualTime()->ComputeStatistics(
        "max", [](const std::vector<double> &v) { return *std::max_element(v.begin(), v.end()); });
}

template<class Work>
void timed(benchmark::State &state, Work work)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        work();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}

// --- The live panel ---------------------------------------------------------------------

// Live captions whose lines and caption the benchmark changes, as the engine would.
class Captions final : public LiveCaptions {
public:
    QList<TranscriptSegmentDTO> lines() const override { return m_lines; }
    QList<TranscriptSegmentDTO> interim() const override
    {
        if (m_tentative.isEmpty())
            return {};
        return {{QStringLiteral("mic"), QStringLiteral("coach"), 0, 0, m_tentative, 0}};
    }
    QString tentative() const override { return m_tentative; }
    LiveStatus status() const override { return LiveStatus::live(); }
    QList<TranscriptSegmentDTO> committedSegments() const override { return m_lines; }
    void startDeepgram(const QString &, const QString &) override { }
    void startLocal() override { }
    void markUnavailable(const QString &) override { }
    QCoro::Task<void> finish() override { co_return; }
    void stop() override { }

    void setLines(QList<TranscriptSegmentDTO> lines)
    {
        m_lines = std::move(lines);
        emit linesChanged();
    }
    void append(const TranscriptSegmentDTO &line)
    {
        m_lines.append(line);
        emit linesChanged();
    }
    void grow(const QString &word)
    {
        m_tentative += m_tentative.isEmpty() ? word : ' ' + word;
        emit tentativeChanged();
    }

private:
    QList<TranscriptSegmentDTO> m_lines;
    QString m_tentative;
};

// A live panel over `lineCount` lines and the caption "and then".
struct LivePanel {
    Captions captions;
    EngineCapture capture{std::make_unique<AudioCaptureEngine>()}; // never started
    LiveTranscriptPanel panel{captions, capture, {}};
    QList<TranscriptSegmentDTO> all = lines(lineCount + 1);
    int shown = lineCount;

    LivePanel()
    {
        panel.resize(560, 420);
        panel.show();
        captions.setLines(all.mid(0, shown));
        captions.grow(QStringLiteral("and then"));
        settle();
    }
};

void BM_LivePanelAppend(benchmark::State &state)
{
    LivePanel live;
    timed(state, [&] {
        live.captions.append(live.all.at(live.shown++));
        settle();
    });
}

void BM_LivePanelCaptionGrows(benchmark::State &state)
{
    LivePanel live;
    timed(state, [&] {
        live.captions.grow(QStringLiteral("word"));
        settle();
    });
}

void BM_BareListAppend(benchmark::State &state)
{
    QStringListModel model;
    QListView view;
    view.setModel(&model);
    view.setWordWrap(true);
    view.resize(560, 420);
    view.show();
    const QStringList all = texts(lines(lineCount + samples + 1));
    int shown = lineCount;
    model.setStringList(all.mid(0, shown));
    settle();
    timed(state, [&] {
        ++shown;
        model.setStringList(all.mid(0, shown));
        settle();
    });
}

void BM_BareListLastGrows(benchmark::State &state)
{
    QStringListModel model(texts(lines(lineCount)));
    QListView view;
    view.setModel(&model);
    view.setWordWrap(true);
    view.resize(560, 420);
    view.show();
    const QModelIndex last = model.index(model.rowCount() - 1);
    settle();
    timed(state, [&] {
        model.setData(last, last.data().toString() + QStringLiteral(" word"));
        settle();
    });
}

void BM_LivePanelFilter(benchmark::State &state)
{
    TranscriptChatPanel panel(QStringLiteral("Live transcript"), QStringLiteral("Listening for live captions."), {});
    panel.resize(560, 420);
    panel.show();
    panel.setRows(TranscriptChatModel::liveRows(lines(lineCount), QString()));
    settle();
    // Each sample is a fresh panel: the query narrows all rows to the matches.
    timed(state, [&] {
        panel.model()->setQuery(QStringLiteral("week"));
        settle();
    });
}

void BM_BareListFilter(benchmark::State &state)
{
    QStringListModel model(texts(lines(lineCount)));
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    QListView view;
    view.setModel(&proxy);
    view.setWordWrap(true);
    view.resize(560, 420);
    view.show();
    settle();
    timed(state, [&] {
        proxy.setFilterFixedString(QStringLiteral("week"));
        settle();
    });
}

// --- Typing into a long note ------------------------------------------------------------

// Paragraphs of four sentences, as notes are typed.
QString typedNote(qsizetype size)
{
    QString text;
    for (int i = 0; text.size() < size; ++i)
        text += QStringLiteral("Client named the morning routine as the lever for the week.") + (i % 4 == 3 ? '\n' : ' ');
    text.truncate(size);
    return text;
}

QString longNote()
{
    return typedNote(50000);
}

void type(QWidget *target)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
}

// The editor shown at the benchmark's size over `note`, the caret at its end.
void openAtEnd(PlainNoteTextEditor &editor, const QString &note)
{
    editor.resize(900, 600);
    editor.show();
    editor.setText(note);
    editor.moveCursor(QTextCursor::End);
}

bool g_caretKept = true;
bool g_undoKept = true;

void BM_NoteEditorKeystroke(benchmark::State &state)
{
    PlainNoteTextEditor editor({});
    openAtEnd(editor, longNote());
    // The screen's round trip: it hears of each edit, reads the text when it saves, and
    // hands that value back.
    int edits = 0;
    QObject::connect(&editor, &PlainNoteTextEditor::edited, &editor, [&] { ++edits; });
    settle();
    timed(state, [&] {
        type(&editor);
        settle();
    });
    const QString screenText = editor.text();
    editor.setText(screenText);
    const int typed = int(state.iterations());
    g_caretKept = editor.textCursor().position() == 50000 + typed;
    g_undoKept = editor.document()->availableUndoSteps() >= 1 && screenText.size() == 50000 + typed && edits == typed;
}

// 200,000 empty lines, then a paragraph: whether the notes are blank is asked on every
// keystroke, as the meeting screen asks for its placeholder.
QString emptyLinesNote()
{
    return QString(200000, u'\n') + typedNote(2000);
}

bool g_blankTold = true;

void BM_NoteEditorKeystrokeAfterEmptyLines(benchmark::State &state)
{
    PlainNoteTextEditor editor({});
    openAtEnd(editor, emptyLinesNote());
    bool blank = true;
    QObject::connect(&editor, &PlainNoteTextEditor::edited, &editor, [&] { blank = editor.isBlank(); });
    settle();
    timed(state, [&] {
        type(&editor);
        settle();
    });
    g_blankTold = !blank;
}

void bareKeystroke(benchmark::State &state, const QString &note)
{
    QTextEdit editor;
    editor.setAcceptRichText(false);
    editor.resize(900, 600);
    editor.show();
    editor.setPlainText(note);
    editor.moveCursor(QTextCursor::End);
    settle();
    timed(state, [&] {
        type(&editor);
        settle();
    });
}

// --- The meeting screen over a long stored note ------------------------------------------

constexpr int answerLength = 900;

// About 1 MB of notes, paragraphs ending in CR LF as a Windows client stores them.
QString windowsNote(qsizetype size)
{
    QString text;
    for (int i = 0; text.size() < size; ++i)
        text +=
            QStringLiteral("Paragraph %1: the client named the morning routine as the lever for the week.\r\n").arg(i);
    return text;
}

// An answer as the assistant writes one: a sentence, then a list, in words that wrap.
QString answerText()
{
    QString text = QStringLiteral("Here is what you agreed on in this session:\n\n");
    for (int i = 1; text.size() < answerLength; ++i)
        text +=
            QStringLiteral("- **Step %1:** write a short note each morning about the routine and share it.\n").arg(i);
    text.truncate(answerLength);
    return text;
}

class NoComposer final : public MailComposer {
public:
    QCoro::Task<Result> compose(Draft) override { co_return Result::unavailable; }
};

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// How the meeting's notes show on its screen.
enum class Shown {
    editor, // a scheduled meeting: the editor over its stored notes
    rawText, // a processed meeting with raw notes alone: read-only text
    enhancedText // a processed meeting with enhanced notes: Markdown
};

// A meeting on the HTTP peer whose note holds `notes` as `shown` says, and the screen over
// it in a 1000 x 760 window once its first load has ended and its work has settled;
// openedMs is that time from the screen's making.
struct MeetingScreen {
    HttpPeer peer;
    GoogleAuth google{GoogleAuth::Options{}};
    std::unique_ptr<AppModel> model;
    std::unique_ptr<NoteView> view;
    double openedMs = 0;

    explicit MeetingScreen(const QString &notes, Shown shown = Shown::editor)
    {
        peer.listen();
        const bool scheduled = shown == Shown::editor;
        const QByteArray meetings = json({{"meetings",
                                           QJsonArray{QJsonObject{{"id", "m-1"},
                                                                  {"title", "Weekly"},
                                                                  {"status", scheduled ? "scheduled" : "completed"},
                                                                  {"starts_at", "2030-06-10T15:30:00Z"}}}}});
        QJsonObject noteFields{{"id", "n-1"},
                               {"meeting_id", "m-1"},
                               {"state", scheduled ? "draft" : "ready_for_review"},
                               {"raw_user_notes_markdown", notes}};
        if (shown == Shown::enhancedText)
            noteFields.insert("enhanced_notes_markdown", notes);
        const QByteArray note = json({{"note", noteFields}});
        const QByteArray answer = json({{"session_id", "chat-1"},
                                        {"answer", answerText()},
                                        {"citations", QJsonArray()},
                                        {"insufficient_context", false}});
        peer.setHandler([=](const HttpPeer::Request &request) {
            const QByteArray path = request.path();
            if (path == "/meetings")
                return HttpPeer::Reply::json(200, meetings);
            if (path == "/meetings/m-1/note")
                return HttpPeer::Reply::json(200, note);
            if (path == "/meetings/m-1/transcript")
                return HttpPeer::Reply::json(200, R"({"segments":[]})");
            if (path == "/ai/chat")
                return HttpPeer::Reply::json(200, answer);
            if (path == "/ai/chat/latest")
                return HttpPeer::Reply::json(200, R"({"session":null})");
            return HttpPeer::Reply::json(404, R"({"detail":"Not found"})");
        });
        model = std::make_unique<AppModel>(
            AppModel::Services{std::make_unique<APIClient>(peer.baseUrl()), google, RecordingSeam::landed()});
        QCoro::waitFor(model->loadMeetings());
        QElapsedTimer opening;
        opening.start();
        view = std::make_unique<NoteView>(*model, QStringLiteral("m-1"), std::make_shared<NoComposer>());
        view->resize(1000, 760);
        view->show();
        // The first load ends with the stored chat's read.
        waitUntil([this] { return !view->screen().loading() && peer.requests().size() >= 5; });
        settleFully();
        openedMs = double(opening.nsecsElapsed()) / 1e6;
    }
    ~MeetingScreen()
    {
        view.reset();
        // The leave step's saves.
        for (int i = 0; i < 50; ++i)
            settle();
    }

    // Every step of a load is an event of this thread, the peer's included: waiting for the
    // next event adds no latency of its own to the figures.
    template<class Done> static void waitUntil(Done done)
    {
        while (!done())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    QPlainTextEdit *askField() const { return view->findChild<QPlainTextEdit *>(QStringLiteral("askField")); }
    PlainNoteTextEditor *editor() const
    {
        return view->findChild<PlainNoteTextEditor *>(QStringLiteral("rawNotesEditor"));
    }
};

bool g_notesRewritten = false;

void askKeystroke(benchmark::State &state, const QString &rawNotes)
{
    MeetingScreen screen(rawNotes);
    QPlainTextEdit *field = screen.askField();
    field->setFocus();
    const QTextDocument *notes = screen.editor()->document();
    const int revision = notes->revision();
    timed(state, [&] {
        type(field);
        settle();
    });
    if (notes->revision() != revision)
        g_notesRewritten = true;
}

void BM_AskKeystrokeLongWindowsNote(benchmark::State &state)
{
    askKeystroke(state, windowsNote(1'000'000));
}
void BM_AskKeystrokeShortNote(benchmark::State &state)
{
    askKeystroke(state, QStringLiteral("Two lines.\r\nSecond."));
}

// Milliseconds from the answer's arrival to the end of its reveal, for each of `runs` answers.
std::vector<double> revealTimes(const QString &rawNotes, int runs)
{
    MeetingScreen screen(rawNotes);
    AskChatController &ask = screen.view->screen().askChat();
    QElapsedTimer sinceAnswer;
    QObject::connect(&ask, &AskChatController::askingChanged, &ask, [&] {
        if (!ask.asking())
            sinceAnswer.start();
    });
    std::vector<double> out;
    for (int run = 0; run < runs; ++run) {
        ask.setText(QStringLiteral("What did we agree?"));
        QCoro::waitFor(ask.askCurrentQuestion());
        out.push_back(double(sinceAnswer.nsecsElapsed()) / 1e6);
        if (ask.messages().last().text.size() != answerLength)
            std::printf("the answer was not revealed whole\n");
    }
    return out;
}

// The floor: the same reveal with nothing showing it, on the same event loop and timers.
std::vector<double> bareRevealTimes(int runs)
{
    MeetingScreen screen(QStringLiteral("x"));
    std::vector<double> out;
    for (int run = 0; run < runs; ++run) {
        auto ask = AskChatController::create(*screen.model, QStringLiteral("meeting"));
        QElapsedTimer timer;
        timer.start();
        QCoro::waitFor(ask->appendStreamingAssistantMessage(answerText()));
        out.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return out;
}

// --- Opening a meeting over long notes, and typing into them -------------------------------

// About 900 kB in 20,000 lines, as long enhanced notes read: headings, bullet items and
// paragraphs.
QString longNotes()
{
    QString text;
    for (int i = 0; i < 20000; ++i) {
        switch (i % 8) {
        case 0:
            text += QStringLiteral("## Part %1 of the session\n").arg(i / 8);
            break;
        case 1:
        case 2:
        case 3:
            text += QStringLiteral("- Item %1: the client named the morning routine as the lever.\n").arg(i);
            break;
        case 4:
        case 5:
            text += QStringLiteral("Line %1 of a paragraph about the week and what comes next for them.\n").arg(i);
            break;
        default:
            text += u'\n';
        }
    }
    return text;
}

void openStatistic(benchmark::internal::Benchmark *b)
{
    b->Iterations(1)->Repetitions(9)->ReportAggregatesOnly(true)->UseManualTime()->Unit(benchmark::kMillisecond);
}

// The peer: a read-only QTextEdit in the screen's font, shown over the same text in a window
// of the screen's size, until its layout has finished.
void BM_OpenBareReadOnlyTextEdit(benchmark::State &state)
{
    const QString notes = longNotes();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QTextEdit view;
        view.setReadOnly(true);
        view.document()->setDefaultFont(AppStyle::font(16));
        view.setPlainText(notes);
        view.resize(1000, 760);
        view.show();
        settleFully();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}

// From making the screen to its first load's end and its work settled; the load's reads
// from the peer included.
void openMeeting(benchmark::State &state, Shown shown)
{
    const QString notes = longNotes();
    for (auto _ : state) {
        MeetingScreen screen(notes, shown);
        state.SetIterationTime(screen.openedMs / 1e3);
    }
}

// One step of a window's resize, 20 px wider or back, timed until the event loop has been
// idle for `quiet`: Qt lays a long text out at a new width in steps on a timer after the
// resize, and those steps hold the window up as the resize itself does. The time is the
// mean to the end of the last step; max_ms its maximum; block_ms the longest single step.
// At 1400 px the meeting screen's column is at its widest already; at 1000 px it follows.
constexpr int resizeStep = 20;
constexpr int windowHeight = 760;
constexpr qint64 quiet = 100;

// Runs the event loop until it has been idle for `quiet`; gives the time to the end of its
// last work, and raises `longest` to its longest single round.
double untilIdle(double &longest)
{
    QElapsedTimer since;
    since.start();
    qint64 lastBusy = 0;
    while (since.nsecsElapsed() - lastBusy < quiet * 1000000) {
        const qint64 start = since.nsecsElapsed();
        if (QCoreApplication::eventDispatcher()->processEvents(QEventLoop::AllEvents)) {
            lastBusy = since.nsecsElapsed();
            longest = std::max(longest, double(lastBusy - start) / 1e6);
        }
    }
    return double(lastBusy) / 1e6;
}

void resizeSteps(benchmark::State &state, QWidget &window, int narrow)
{
    window.resize(narrow, windowHeight);
    double opening = 0;
    untilIdle(opening);
    double longest = 0;
    double slowest = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        window.resize(window.width() == narrow ? narrow + resizeStep : narrow, windowHeight);
        longest = std::max(longest, double(timer.nsecsElapsed()) / 1e6);
        const double ms = double(timer.nsecsElapsed()) / 1e6 + untilIdle(longest);
        slowest = std::max(slowest, ms);
        state.SetIterationTime(ms / 1e3);
    }
    state.counters["max_ms"] = slowest;
    state.counters["block_ms"] = longest;
}

// Steps one after another over one window, as a resize sweeps.
void resizeStatistic(benchmark::internal::Benchmark *b)
{
    b->Iterations(12)->UseManualTime()->Unit(benchmark::kMillisecond);
}

void resizeMeeting(benchmark::State &state, Shown shown, int narrow)
{
    MeetingScreen screen(longNotes(), shown);
    resizeSteps(state, *screen.view, narrow);
}

template<class Bare> void resizeBare(benchmark::State &state, int narrow)
{
    Bare view;
    view.setReadOnly(true);
    view.document()->setDefaultFont(AppStyle::font(16));
    view.setPlainText(longNotes());
    view.show();
    resizeSteps(state, view, narrow);
}

void bareTextEditResize(benchmark::State &state, int narrow)
{
    resizeBare<QTextEdit>(state, narrow);
}
void barePlainTextEditResize(benchmark::State &state, int narrow)
{
    resizeBare<QPlainTextEdit>(state, narrow);
}

bool g_typedKept = true;

void BM_MeetingNoteKeystroke1MB(benchmark::State &state)
{
    const QString notes = typedNote(1'000'000);
    MeetingScreen screen(notes);
    PlainNoteTextEditor *editor = screen.editor();
    editor->setFocus();
    editor->moveCursor(QTextCursor::End);
    settleFully();
    timed(state, [&] {
        type(editor);
        settle();
    });
    // Every keystroke is the screen's, and its caret stayed at the end.
    const qsizetype typed = qsizetype(state.iterations());
    g_typedKept = screen.view->screen().rawNotes() == notes + QString(typed, u'a')
        && editor->textCursor().position() == notes.size() + typed;
}

} // namespace

BENCHMARK(BM_BareListAppend)->Apply(maxStatistic);
BENCHMARK(BM_LivePanelAppend)->Apply(maxStatistic);
BENCHMARK(BM_BareListLastGrows)->Apply(maxStatistic);
BENCHMARK(BM_LivePanelCaptionGrows)->Apply(maxStatistic);
BENCHMARK(BM_BareListFilter)->Apply(maxStatistic);
BENCHMARK(BM_LivePanelFilter)->Apply(maxStatistic);
BENCHMARK_CAPTURE(bareKeystroke, 50k, longNote())->Apply(maxStatistic);
BENCHMARK(BM_NoteEditorKeystroke)->Apply(maxStatistic);
BENCHMARK_CAPTURE(bareKeystroke, emptyLines, emptyLinesNote())->Apply(maxStatistic);
BENCHMARK(BM_NoteEditorKeystrokeAfterEmptyLines)->Apply(maxStatistic);
BENCHMARK_CAPTURE(bareKeystroke, 1MB, typedNote(1'000'000))->Apply(maxStatistic);
BENCHMARK(BM_MeetingNoteKeystroke1MB)->Apply(maxStatistic);
BENCHMARK(BM_OpenBareReadOnlyTextEdit)->Apply(openStatistic);
BENCHMARK_CAPTURE(openMeeting, rawText, Shown::rawText)->Apply(openStatistic);
BENCHMARK_CAPTURE(openMeeting, enhancedMarkdown, Shown::enhancedText)->Apply(openStatistic);
BENCHMARK_CAPTURE(openMeeting, editor, Shown::editor)->Apply(openStatistic);
BENCHMARK_CAPTURE(bareTextEditResize, 1400, 1400)->Apply(resizeStatistic);
BENCHMARK_CAPTURE(barePlainTextEditResize, 1400, 1400)->Apply(resizeStatistic);
BENCHMARK_CAPTURE(resizeMeeting, editor1400, Shown::editor, 1400)->Apply(resizeStatistic);
BENCHMARK_CAPTURE(resizeMeeting, rawText1400, Shown::rawText, 1400)->Apply(resizeStatistic);
BENCHMARK_CAPTURE(resizeMeeting, enhancedMarkdown1400, Shown::enhancedText, 1400)->Apply(resizeStatistic);
BENCHMARK_CAPTURE(resizeMeeting, editor1000, Shown::editor, 1000)->Apply(resizeStatistic);
BENCHMARK_CAPTURE(resizeMeeting, rawText1000, Shown::rawText, 1000)->Apply(resizeStatistic);
BENCHMARK_CAPTURE(resizeMeeting, enhancedMarkdown1000, Shown::enhancedText, 1000)->Apply(resizeStatistic);
BENCHMARK(BM_AskKeystrokeShortNote)->Apply(maxStatistic);
BENCHMARK(BM_AskKeystrokeLongWindowsNote)->Apply(maxStatistic);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppStyle::install();
    AppStyle::apply(ColorScheme::Light);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nGoal: each median and maximum under 16 ms (one frame); one keystroke per sample;\n");
    std::printf("the panel lays a changed list out whole, from the heights it keeps per text.\n");
    std::printf("After typing: caret %s, undo history and the screen's text %s.\n", g_caretKept ? "kept" : "MOVED",
                g_undoKept ? "kept" : "LOST");
    std::printf("Typing after 200,000 empty lines: the notes %s.\n",
                g_blankTold ? "told as not blank" : "TOLD AS BLANK");
    std::printf("Typing into the 1 MB note on the meeting screen: %s.\n",
                g_typedKept ? "every keystroke kept, caret at the end" : "KEYSTROKES LOST or caret moved");
    std::printf("Opening a meeting over about 900 kB of notes (20,000 lines): goal within twice the bare\n"
                "read-only QTextEdit showing the same text.\n");
    std::printf("One step of a resize (20 px wider or back) with those notes shown: the mean and max_ms from\n"
                "the resize to the end of the layout's last step; block_ms: the longest single step.\n");
    std::printf("Typing into \"Ask anything\": the notes' editor %s.\n",
                g_notesRewritten ? "was REWRITTEN" : "kept its document");

    // The reveal's own pacing: one step at once, then a pause after every step.
    const int steps =
        (answerLength + AskChatController::revealStep(answerLength) - 1) / AskChatController::revealStep(answerLength);
    const double pacing = double(steps * AskChatController::revealPause.count());
    std::printf("\nOne %d-character answer revealed on the meeting screen, %d steps, pacing %.0f ms "
                "(goal: within 50 ms of it):\n",
                answerLength, steps, pacing);
    const auto print = [pacing](const char *name, const std::vector<double> &runs) {
        std::printf("  %-28s median %7.1f ms (%+6.1f over pacing)  max %7.1f ms (%+6.1f)\n", name, median(runs),
                    median(runs) - pacing, maximum(runs), maximum(runs) - pacing);
    };
    print("floor: no view", bareRevealTimes(3));
    print("screen over a short note", revealTimes(QStringLiteral("Two lines.\r\nSecond."), 3));
    print("screen over 1 MB of CR LF", revealTimes(windowsNote(1'000'000), 3));
    return 0;
}
