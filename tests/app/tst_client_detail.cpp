// The client page, offscreen: header, pills, sections and their folds, the Memory popover,
// the notes editor, the settings sheet with its removal, the meeting rows' Delete, the
// events' "Open" and the ask bar.

#include "AskFieldFocus.h"
#include "ClientPageHarness.h"
#include "LayoutCheck.h"
#include "ViewTest.h"
#include "WordOrder.h"
#include "client/ClientDetailView.h"
#include "client/ClientMemoryLine.h"
#include "client/ClientMemoryPopover.h"
#include "client/ClientMetricPill.h"
#include "client/ClientSessionButton.h"
#include "components/DateText.h"
#include "client/ClientSettingsSheet.h"
#include "client/ClientUpcomingEventRow.h"
#include "client/MeetingDateBadge.h"
#include "components/AskChatPanel.h"
#include "components/OverlayTransition.h"
#include "meeting/AskBar.h"
#include "meeting/PlainNoteTextEditor.h"
#include "meeting/ReadRetry.h"
#include "meeting/SchedulerPause.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QSignalSpy>

using namespace cobblewick;
using namespace cobblewick::testing;

namespace {

// Drives ClientDetailView offscreen against canned HTTP replies and asserts what it shows and what
// it sends: header texts and pills, the folding of briefs and meetings with their eased
// transitions, the unreachable state and its retries, the Memory popover, the notes editor's
// delayed save, the settings sheet's save and removal, row menus, opening an event and the ask bar
// with its chat overlay. Fixture builds the view against a full summary, waits for the first reads
// to end and calls the harness's forget before the test body runs. Its destructor closes the
// window, then waits for the model to go idle.
const QByteArray kSummary = "GET /clients/c-1/summary";
const QByteArray kPatch = "PATCH /clients/c-1";
// The padded email and the stored notes let tests check that the header trims the email while the
// settings sheet shows it as stored.
const Client kAnn = makeClient("c-1", "Ann", " ann@example.com ", "stored notes");

// The reply-side Ann, with the same padded email and notes as kAnn so a reload agrees with the
// client the view was opened with; the name varies for the rename and long-name tests.
QJsonObject ann(const QString &name = QStringLiteral("Ann"))
{
    return clientObject("c-1", name, {{"email", " ann@example.com "}, {"notes_private", "stored notes"}});
}

// A brief-bearing note; every field but the summary is fixed.
QJsonObject note(const QString &summary)
{
    return {{"id", "n"}, {"state", "ready_for_review"}, {"summary_markdown", summary}};
}

// A full summary: four meetings (two with briefs), twelve memory items.
QByteArray fullSummary()
{
    // The sessions cover the row fallbacks: m-1 is dated by its start, m-2 only by its creation,
    // m-3 has an unparsable start and no title, and m-4 has a note still processing with no
    // summary.
    QJsonArray sessions{
        sessionObject("m-1", {{"title", "Quarterly goals"}, {"starts_at", "2025-06-09T15:00:00Z"}},
                      note("**Goals** agreed:\n\n- hire a lead\n- ship the beta")),
        sessionObject("m-2", {{"title", "Check-in"}, {"created_at", "2025-06-02T10:00:00Z"}}, note("Short check-in.")),
        sessionObject("m-3", {{"starts_at", "not a date"}}),
        sessionObject("m-4", {{"title", "Kick-off"}, {"starts_at", "2025-05-20T09:00:00Z"}},
                      QJsonObject{{"id", "n4"}, {"state", "processing"}}),
    };
    // Only the first memory item is long, for wrapping in the popover; of these twelve the popover
    // is expected to show eight.
    QJsonArray memory;
    for (int i = 1; i <= 12; ++i)
        memory.append(memoryObject(QStringLiteral("k-%1").arg(i),
                                   i == 1 ? QStringLiteral("Prefers morning sessions and written agendas sent a day "
                                                           "ahead, with the week's numbers attached.")
                                          : QStringLiteral("Remembered fact %1").arg(i)));
    // The count 4 matches the four sessions, so the folded list shows three rows and offers Show
    // more; the last session time equals m-1's start, which the first test expects to read as
    // Yesterday.
    return summaryReply(ann(), 4, sessions, memory, QStringLiteral("2025-06-09T15:00:00Z"));
}

// A loaded ClientDetailView hosted in a 1000 by 1100 window, with a calendar of one connection and
// the given events array; the open callback logs open and the id, the context callback logs
// context and the id or none, and tests read the harness log to see what the view asked its host
// to do.
struct Fixture {
    explicit Fixture(const QByteArray &summary = fullSummary(), const QByteArray &events = "[]")
    {
        h.on(kSummary, HttpPeer::Reply::json(200, summary));
        h.on("GET /calendar/connections",
             HttpPeer::Reply::json(200, R"({"connections":[{"id":"k","provider":"google"}]})"));
        h.on("GET /calendar/events", HttpPeer::Reply::json(200, R"({"events":)" + events + '}'));
        view = new ClientDetailView(
            *h.model, kAnn, [log = h.log](const QString &id) { *log << "open " + id; },
            [log = h.log](const std::optional<QString> &id) { *log << "context " + id.value_or("none"); }, nullptr,
            h.pageClock);
        window = viewtest::host(view, {1000, 1100}, 0);
        // The body waits until the log holds two connection reads and the model is no longer busy,
        // then settles the layout, so tests start from a finished load.
        QTRY_COMPARE(h.log->count("GET /calendar/connections"), 2);
        QTRY_VERIFY(!h.model->busy());
        viewtest::settle();
        h.forget();
    }
    ~Fixture()
    {
        // The page's leaving save runs on; it ends before the model and the peer go.
        window.reset();
        // The wait is bounded at five seconds and its result ignored, so a save that does not end
        // cannot hang teardown.
        [[maybe_unused]] const bool saved = QTest::qWaitFor([this] { return !h.model->busy(); }, 5000);
    }

    // Searches the view's children by object name and returns null when none matches, which tests
    // use to check that a fold has removed its widgets.
    template<class T = QWidget>
    T *find(const char *name) const { return view->findChild<T *>(QLatin1String(name)); }
    template<class T>
    QList<T *> all() const { return view->findChildren<T *>(); }
    // Returns null when no toolbar action has that object name.
    QAction *toolbarAction(const char *name) const
    {
        for (QAction *action : view->toolbarActions())
            if (action->objectName() == QLatin1String(name))
                return action;
        return nullptr;
    }

    ClientPageHarness h;
    ClientDetailView *view = nullptr;
    std::unique_ptr<QWidget> window;
};

// Two upcoming events for c-1: one with times and a meeting link, and one with only an id, which
// is undated and so sorts last.
const QByteArray kEvents = R"([{"id":"e-1","title":"Coaching call","linked_client_id":"c-1",)"
                           R"("starts_at":"2025-06-12T09:00:00Z","ends_at":"2025-06-12T10:00:00Z","meeting_url":"https://x"},)"
                           R"({"id":"e-2","linked_client_id":"c-1"}])";

} // namespace

class TestClientDetail : public QObject {
    Q_OBJECT

private slots:
    // Installs the shared style once, so the sizes compared below are measured under one style.
    void initTestCase() { viewtest::installStyle(); }

    void pageShowsTheSummary()
    {
        Fixture f(fullSummary(), kEvents);
        QCOMPARE(f.find<QLabel>("clientName")->text(), QStringLiteral("Ann"));
        QCOMPARE(f.find<QLabel>("clientEmail")->text(), QStringLiteral("ann@example.com"));
        // The count comes from the summary and the last session reads relative to now, wrapped by
        // DateText for direction as in the derived tests.
        QCOMPARE(f.find<ClientMetricPill>("meetingCountPill")->title(), QStringLiteral("4 meetings"));
        QCOMPARE(f.find<ClientMetricPill>("lastSessionPill")->title(), DateText::isolated(QStringLiteral("Yesterday")));
        // Both kEvents rows are upcoming, so the section shows with two rows.
        QVERIFY(f.find("upcomingSection")->isVisible());
        QCOMPARE(f.all<ClientUpcomingEventRow>().size(), 2);
        QCOMPARE(f.find<PlainNoteTextEditor>("clientNotesEditor")->text(), QStringLiteral("stored notes"));
        // The placeholder hides because the stored notes fill the editor.
        QVERIFY(!f.find("notesPlaceholder")->isVisible());

        // Briefs: the current one, the toggle, then the previous ones.
        auto *briefToggle = f.find<QPushButton>("briefToggle");
        QCOMPARE(briefToggle->text(), QStringLiteral("Show previous briefs"));
        // Previous briefs are built only when unfolded, so the container does not exist yet.
        QVERIFY(!f.find("previousBriefs"));
        // Meetings: three rows and "Show more".
        QCOMPARE(f.find("sessionList")->height(), 3 * 62);
        auto *more = f.find<QPushButton>("sessionsToggle");
        QCOMPARE(more->text(), QStringLiteral("Show more"));
        const QList<MeetingDateBadge *> badges = f.all<MeetingDateBadge>();
        QCOMPARE(badges.at(1)->dayText(), QStringLiteral("2")); // dated by its creation
        // m-3's unparsable start gives a placeholder day.
        QCOMPARE(badges.at(2)->dayText(), QStringLiteral("--"));
        viewtest::screenshot(f.window.get(), QStringLiteral("client-page"));

        // Unfolding eases the rows in over 0.16 s, on the real clock: only that it runs is
        // certain before the end.
        QTest::mouseClick(briefToggle, Qt::LeftButton);
        viewtest::settle();
        // Right after the click only the widget and a running animation are checked, since the
        // real clock has not finished the easing.
        QVERIFY(f.find("previousBriefs")->isVisible());
        QVERIFY(f.find("previousBriefs")->findChild<QVariantAnimation *>());
        QCOMPARE(f.find<QPushButton>("briefToggle")->text(), QStringLiteral("Hide previous briefs"));
        QTest::mouseClick(more, Qt::LeftButton);
        viewtest::settle();
        QVERIFY(f.find("sessionList")->findChild<QVariantAnimation *>());
        // Once finishTransitions has run, the final heights can be compared exactly.
        viewtest::finishTransitions(f.window.get());
        QVERIFY(f.find("previousBriefs")->height() > 0);
        QCOMPARE(f.find("sessionList")->height(), 4 * 62);
        QCOMPARE(f.find<QPushButton>("sessionsToggle")->text(), QStringLiteral("Show less"));
        viewtest::settle();
        QScrollBar *scroll = f.find<QScrollArea>("clientPageScroll")->verticalScrollBar();
        // Scrolled to the bottom so the screenshot shows the unfolded lists.
        scroll->setValue(scroll->maximum());
        viewtest::screenshot(f.window.get(), QStringLiteral("client-page-unfolded"));

        // Folding eases them out first; the rows go once it has ended.
        QTest::mouseClick(f.find<QPushButton>("briefToggle"), Qt::LeftButton);
        QTest::mouseClick(f.find<QPushButton>("sessionsToggle"), Qt::LeftButton);
        viewtest::settle();
        // While easing out, the previous briefs and all four rows still exist and the page still
        // reports both unfolded; the flags drop and the widgets go only once the transitions
        // finish.
        QVERIFY(f.find("previousBriefs"));
        QVERIFY(f.view->page().showPreviousBriefs() && f.view->page().showAllMeetings());
        QCOMPARE(f.find("sessionList")->findChildren<ClientSessionButton *>().size(), 4);
        viewtest::finishTransitions(f.window.get());
        QVERIFY(!f.find("previousBriefs"));
        QVERIFY(!f.view->page().showPreviousBriefs() && !f.view->page().showAllMeetings());
        // Back to three rows and Show more once the fold has ended.
        QCOMPARE(f.find("sessionList")->height(), 3 * 62);
        QCOMPARE(f.find<QPushButton>("sessionsToggle")->text(), QStringLiteral("Show more"));
    }

    // No summary (a failed read): nothing is said of the client's meetings but that they
    // could not be read, with a way to read them again; no upcoming section.
    void pageWithoutASummary()
    {
        // A 200 reply without the summary's fields counts as unreadable, so the page is
        // unreachable though the request itself succeeded.
        Fixture f(QByteArray(R"({"nothing":1})"));
        QVERIFY(f.view->page().unreachable());
        // Both pills are hidden rather than showing a zero count or no recent meeting, as nothing
        // was read.
        for (const char *untrue : {"meetingCountPill", "lastSessionPill"})
            QVERIFY(!f.find(untrue)->isVisible());
        // The empty-state texts are not even created; only the unread text speaks for the
        // meetings.
        for (const char *untrue : {"noBriefText", "noMeetingsText"})
            QVERIFY(!f.find(untrue));
        QVERIFY(f.find("meetingsUnreadText")->isVisible());
        QVERIFY(f.find("unreachableBanner")->isVisible());
        QVERIFY(!f.find("upcomingSection")->isVisible());
        viewtest::screenshot(f.window.get(), QStringLiteral("client-page-unread"));
        // The Memory popover still opens and shows its empty label.
        f.view->toggleMemory();
        QVERIFY(f.view->memoryPopover()->findChild<QLabel *>("memoryEmpty"));
        f.view->memoryPopover()->close();

        // The coach need not wait for the retry: "Try Again" reads at once, and a read that
        // fails again says the same.
        auto *again = f.find<QPushButton>("meetingsReadAgainButton");
        QVERIFY(again && again->isVisible());
        // Summary reads are counted in the harness's request list, so each click must add exactly
        // one.
        const auto summaryReads = [&f] { return f.h.requests().count(QString::fromLatin1(kSummary)); };
        const qsizetype before = summaryReads();
        QTest::mouseClick(again, Qt::LeftButton);
        // The page clock's due work runs, then the test waits for the one new read.
        f.h.pageClock->runDue();
        QTRY_COMPARE(summaryReads(), before + 1);
        QTRY_VERIFY(!f.view->page().loading());
        viewtest::settle();
        // The same unreadable reply is still served, so the second read fails too and the page
        // stays unreachable.
        QVERIFY(f.view->page().unreachable());
        QVERIFY(f.find("meetingsUnreadText")->isVisible());
        QVERIFY(!f.find("meetingCountPill")->isVisible());

        // Read on the next try: what the summary says replaces the unknown.
        f.h.on(kSummary, HttpPeer::Reply::json(200, fullSummary()));
        QTest::mouseClick(f.find<QPushButton>("meetingsReadAgainButton"), Qt::LeftButton);
        f.h.pageClock->runDue();
        QTRY_VERIFY(!f.view->page().unreachable());
        viewtest::settle();
        QVERIFY(!f.find("meetingsUnreadText"));
        QVERIFY(!f.find("meetingsReadAgainButton"));
        QVERIFY(f.find("sessionList")->isVisible());
        QVERIFY(f.find("meetingCountPill")->isVisible());
        QCOMPARE(f.find<ClientMetricPill>("meetingCountPill")->title(), QStringLiteral("4 meetings"));
    }

    // An open popover shows the summary that arrives while it is open; the same summary
    // again leaves its lines as they are.
    // In a right-to-left locale the page's dates read as the locale writes them: the words of
    // the last session's date and of a brief's date keep on screen the order they have alone.
    void datesReadAsTheirLocaleWritesThem()
    {
        Fixture f;
        // Sets DateText's context to a right-to-left locale and its zone, with now taken from the
        // harness.
        DateText::setContext(DateContext{QTimeZone("Asia/Tehran"), QLocale(QStringLiteral("fa_IR")),
                                         [now = f.h.now] { return now; }});
        // 2025-05-01 is 11 Ordibehesht 1404.
        const QString date = QStringLiteral("۱۱ اردیبهشت ۱۴۰۴");
        // The session and the last date fall on the same day, so the pill and the brief show the
        // same date words.
        f.h.on(kSummary,
               HttpPeer::Reply::json(200, summaryReply(ann(), 1,
                                                       {sessionObject("m-1", {{"title", "Intake"},
                                                                              {"starts_at", "2025-05-01T08:00:00Z"}},
                                                                      note("Short intake."))},
                                                       {}, QStringLiteral("2025-05-01T08:00:00Z"))));
        // Reloads so the page's texts are made under the new context.
        QCoro::waitFor(f.view->page().load());
        viewtest::settle();
        auto *pill = f.find<ClientMetricPill>("lastSessionPill");
        auto *briefDate = f.find<QLabel>("briefDate");
        QVERIFY(briefDate);
        // The reference order is where the date's three words land when laid out alone with auto
        // direction; each shown text must place them the same way inside its longer string.
        const QList<int> alone = wordOrderOnScreen(date, 0, date, pill->font(), Qt::LayoutDirectionAuto);
        QCOMPARE(alone, (QList<int>{2, 1, 0})); // the day rightmost, the year leftmost
        for (const QString &shown : {pill->title(), briefDate->text()}) {
            const qsizetype at = shown.indexOf(date);
            QVERIFY2(at >= 0, qPrintable(shown));
            QCOMPARE(wordOrderOnScreen(shown, at, date, pill->font(), pill->layoutDirection()), alone);
        }
        viewtest::screenshot(f.window.get(), QStringLiteral("client-page-fa_IR"));
    }

    void memoryPopoverFollowsTheSummary()
    {
        // A summary with no memory, so the popover opens on its empty label.
        Fixture f(summaryReply(ann()));
        f.view->toggleMemory();
        ClientMemoryPopover *popover = f.view->memoryPopover();
        QVERIFY(popover->findChild<QLabel *>("memoryEmpty"));

        const QByteArray two =
            summaryReply(ann(), 0, {}, {memoryObject("k-1", "Likes mornings"), memoryObject("k-2", "Runs")});
        // A reload with two items fills the same popover in place: the pointer stays equal and the
        // empty label goes.
        f.h.on(kSummary, HttpPeer::Reply::json(200, two));
        QCoro::waitFor(f.view->page().load());
        QCOMPARE(f.view->memoryPopover(), popover);
        QVERIFY(!popover->findChild<QLabel *>("memoryEmpty"));
        QList<ClientMemoryLine *> lines = popover->findChildren<ClientMemoryLine *>();
        QCOMPARE(lines.size(), 2);

        // The same summary again leaves the very same line widgets, compared by pointer.
        QCoro::waitFor(f.view->page().load());
        QCOMPARE(popover->findChildren<ClientMemoryLine *>(), lines);

        // With no memory the lines empty out; QTRY gives their removal time after the load has
        // returned.
        f.h.on(kSummary, HttpPeer::Reply::json(200, summaryReply(ann())));
        QCoro::waitFor(f.view->page().load());
        QTRY_VERIFY(popover->findChildren<ClientMemoryLine *>().isEmpty());
        QVERIFY(popover->findChild<QLabel *>("memoryEmpty"));
        popover->close();
    }

    // A summary that cannot be read puts the banner over the page, whole at the page's
    // narrowest, and leaves the notes editor taking keys; the next read that succeeds takes
    // the banner away.
    void anUnreachableServer()
    {
        Fixture f;
        QVERIFY(!f.find("unreachableBanner")->isVisible());
        // A 503 on reload shows the banner with ReadRetry's text while the model's error message
        // stays empty and the notes editor stays enabled.
        f.h.on(kSummary, HttpPeer::Reply::json(503, errorReply("down")));
        QCoro::waitFor(f.view->page().load());
        viewtest::settle();
        QVERIFY(f.find("unreachableBanner")->isVisible());
        QCOMPARE(f.find<QLabel>("unreachableText")->text(), ReadRetry::unreachableText);
        QVERIFY(f.find("clientNotesEditor")->isEnabled());
        QCOMPARE(f.h.model->errorMessage(), std::nullopt);
        // Shrunk to its minimum width, the window must report no layout faults with the banner up.
        f.window->resize(f.window->minimumSizeHint().width(), 1100);
        viewtest::settle();
        QCOMPARE(layoutFaults(f.window.get()), QStringList());
        viewtest::screenshot(f.window.get(), QStringLiteral("client-page-unreachable"));

        f.h.on(kSummary, HttpPeer::Reply::json(200, fullSummary()));
        // Advancing the page clock by the first retry interval lets a read happen, which now
        // succeeds and hides the banner.
        f.h.pageClock->advance(ReadRetry::firstRetry);
        QTRY_VERIFY(!f.find("unreachableBanner")->isVisible());
    }

    // At the narrowest the page allows, the ask field shows its whole placeholder beside
    // the send button.
    void askBarAtTheNarrowestPage()
    {
        Fixture f;
        f.window->resize(f.window->minimumSizeHint().width(), 700);
        viewtest::settle();
        // The view itself sits at its minimum width, so the checks below are on the narrowest
        // layout.
        QCOMPARE(f.view->width(), f.view->minimumSizeHint().width());
        auto *bar = f.find<AskBar>("askBar");
        QPlainTextEdit *field = bar->field();
        // The field is at least as wide as its placeholder's advance, its right edge lies left of
        // the send button, and the button lies wholly inside the bar.
        QVERIFY(field->width() >= field->fontMetrics().horizontalAdvance(field->placeholderText()));
        const QRect button(bar->sendButton()->mapTo(bar, QPoint(0, 0)), bar->sendButton()->size());
        QVERIFY(QRect(field->mapTo(bar, QPoint(0, 0)), field->size()).right() < button.left());
        QVERIFY(bar->rect().contains(button));
    }

    // The same rules as shownEmail, read here through the header label.
    void emailLine_data()
    {
        QTest::addColumn<QJsonValue>("email");
        QTest::addColumn<QString>("shown");
        QTest::newRow("absent") << QJsonValue() << QString();
        QTest::newRow("empty") << QJsonValue("") << QString();
        QTest::newRow("blank") << QJsonValue(" \n ") << QString();
        QTest::newRow("padded") << QJsonValue("  a@b.c ") << QStringLiteral("a@b.c");
    }

    void emailLine()
    {
        QFETCH(QJsonValue, email);
        QFETCH(QString, shown);
        QJsonObject client = clientObject("c-1", "Ann");
        // Absent rows insert no key, so the client JSON has no email at all.
        if (!email.isUndefined() && !email.isNull())
            client.insert("email", email);
        Fixture f(summaryReply(client));
        // The label hides when there is nothing to show, so its text is compared only when
        // visible.
        QCOMPARE(f.find("clientEmail")->isVisible(), !shown.isEmpty());
        if (!shown.isEmpty())
            QCOMPARE(f.find<QLabel>("clientEmail")->text(), shown);
    }

    // One or two lines, never more: a long name wraps, a longer one ends the second line
    // with "…", a word wider than the page breaks where the line ends; line breaks are
    // spaces. No line runs past the page.
    void longNamesTakeTwoLinesAtMost_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("cut");
        QTest::newRow("short") << "Ann" << 1 << false;
        // CR, LF and the tab all become spaces, so the name stays on one line.
        QTest::newRow("line breaks") << "Ann\r\nLee\tSmith" << 1 << false;
        QTest::newRow("two lines of words") << QStringLiteral("Annabel Lee ").repeated(5).trimmed() << 2 << false;
        // Forty repeats overflow two lines, so the second ends with an ellipsis.
        QTest::newRow("many words") << QStringLiteral("Annabel Lee ").repeated(40) << 2 << true;
        // One 300-character word has no break point, so it breaks where the line ends and is cut
        // on the second line.
        QTest::newRow("one 300-character word") << QString(300, u'W') << 2 << true;
    }

    void longNamesTakeTwoLinesAtMost()
    {
        QFETCH(QString, name);
        QFETCH(int, lines);
        QFETCH(bool, cut);
        Fixture f(summaryReply(ann(name)));
        auto *label = f.find<QLabel>("clientName");
        const QStringList shown = label->text().split(u'\n');
        QCOMPARE(shown.size(), lines);
        QCOMPARE(shown.last().endsWith(QChar(0x2026)), cut);
        // Plain text keeps characters in a name from being read as markup.
        QCOMPARE(label->textFormat(), Qt::PlainText);
        const QFontMetrics metrics(label->font());
        QWidget *page = f.find("clientPageContent");
        const QRect onPage(label->mapTo(page, QPoint(0, 0)), label->size());
        // The label starts 48 pixels into the content and ends before a 48-pixel right margin;
        // every line fits the label's width, and the height stays under one line more than is
        // shown.
        QCOMPARE(onPage.left(), 48);
        QVERIFY(onPage.right() < page->width() - 48);
        for (const QString &line : shown)
            QVERIFY2(metrics.horizontalAdvance(line) <= label->width(), qPrintable(line));
        QVERIFY(label->height() < (lines + 1) * metrics.lineSpacing());
        if (QTest::currentDataTag() == QLatin1String("one 300-character word"))
            viewtest::screenshot(f.window.get(), QStringLiteral("client-page-long-name"));
    }

    // The pill opens a popup-flagged popover, 380 wide, showing eight of the twelve items
    // fullSummary serves.
    void memoryPopoverShowsEight()
    {
        Fixture f;
        QTest::mouseClick(f.find<ClientMetricPill>("memoryPill"), Qt::LeftButton);
        ClientMemoryPopover *popover = f.view->memoryPopover();
        QVERIFY(popover && popover->isVisible());
        QVERIFY(popover->windowFlags() & Qt::Popup);
        QCOMPARE(popover->findChildren<ClientMemoryLine *>().size(), 8);
        QCOMPARE(popover->width(), 380);
        viewtest::screenshot(popover, QStringLiteral("client-memory-popover"));
        popover->close();
    }

    // Typing in the editor is the page's notes; the placeholder shows for blank notes only.
    void notesEditor()
    {
        Fixture f;
        auto *editor = f.find<PlainNoteTextEditor>("clientNotesEditor");
        editor->selectAll();
        // Clearing the editor empties the page's notes and brings the placeholder back.
        QTest::keyClick(editor, Qt::Key_Backspace);
        QCOMPARE(f.view->page().coachNotes(), QString());
        QVERIFY(f.find("notesPlaceholder")->isVisible());
        // Spaces alone still count as blank for the placeholder, yet the page keeps them verbatim
        // in its notes.
        QTest::keyClicks(editor, QStringLiteral("  "));
        QVERIFY(f.find("notesPlaceholder")->isVisible());
        QTest::keyClicks(editor, QStringLiteral("New"));
        QVERIFY(!f.find("notesPlaceholder")->isVisible());
        QCOMPARE(f.view->page().coachNotes(), QStringLiteral("  New"));
        f.h.on(kPatch, HttpPeer::Reply::json(200, clientReply(ann())));
        // Advancing the page clock by 900 ms lets the save run.
        f.h.pageClock->advance(900ms);
        QVERIFY(f.h.waitForRequests(2)); // the save's read of the client, then the save
        // The saved notes are trimmed, unlike the page's own copy.
        QCOMPARE(f.h.body(kPatch).value("notes_private"), QJsonValue("New"));
    }

    // The sheet is filled from the page's client; Save waits for a name and for its own
    // run; a failure keeps the sheet and its text; a success closes it.
    void settingsSheetSave()
    {
        Fixture f;
        QAction *settings = f.toolbarAction("clientSettingsAction");
        QCOMPARE(settings->text(), QStringLiteral("Client Settings"));
        QVERIFY(!settings->icon().isNull());
        settings->trigger();
        ClientSettingsSheet *sheet = f.view->settingsSheet();
        QVERIFY(sheet && sheet->isVisible());
        // Window-modal, so the page beneath takes no input while the sheet is open.
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        QCOMPARE(sheet->nameField()->text(), QStringLiteral("Ann"));
        // The email field shows the stored padding; only the header trims it.
        QCOMPARE(sheet->emailField()->text(), QStringLiteral(" ann@example.com "));
        viewtest::screenshot(sheet, QStringLiteral("client-settings-sheet"));
        sheet->nameField()->setText(QStringLiteral(" "));
        // A blank name disables Save.
        QVERIFY(!sheet->saveButton()->isEnabled());
        sheet->nameField()->setText(QStringLiteral(" Annie "));
        sheet->emailField()->setText(QString());

        // The failing save disables Save and Remove while it runs, enables them again after, and
        // leaves the sheet and its typed text in place.
        f.h.on(kPatch, HttpPeer::Reply::json(500, errorReply("nope")));
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        QVERIFY(!sheet->saveButton()->isEnabled());
        QVERIFY(!sheet->removeButton()->isEnabled());
        QTRY_VERIFY(sheet->saveButton()->isEnabled());
        QVERIFY(sheet->isVisible());
        QCOMPARE(sheet->nameField()->text(), QStringLiteral(" Annie "));
        // Held and sent again: told by the window's banner, not by an alert over the sheet.
        QCOMPARE(f.h.model->errorMessage(), std::nullopt);
        QCOMPARE(f.h.model->editOutbox().sendFailure(), QStringLiteral("Server error 500: nope"));
        // The body trims the name, sends the cleared email as null and carries the stored notes
        // unchanged.
        QCOMPARE(f.h.body(kPatch), (QJsonObject{{"name", "Annie"}, {"email", QJsonValue::Null},
                                              {"notes_private", "stored notes"}}));

        f.h.on(kPatch, HttpPeer::Reply::json(200, clientReply(ann("Annie"))));
        f.h.on(kSummary, HttpPeer::Reply::json(200, summaryReply(ann("Annie"))));
        // QPointer goes null once the sheet is deleted, which is how the test sees a successful
        // save close it.
        QPointer<ClientSettingsSheet> closing = sheet;
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!closing);
        QCOMPARE(f.find<QLabel>("clientName")->text(), QStringLiteral("Annie"));
        // Shown again, the sheet fills from the renamed client.
        f.view->showSettings();
        QCOMPARE(f.view->settingsSheet()->nameField()->text(), QStringLiteral("Annie"));
        f.view->settingsSheet()->reject();
    }

    // The sheet hands on the texts as typed, once per Save while one runs, and fills its
    // fields anew each time it is shown.
    void settingsSheetPassesTheTextsAsTyped()
    {
        QList<QStringList> saves;
        bool answer = false;
        VirtualScheduler clock;
        QObject context;
        // A standalone sheet whose save callback records its arguments, waits 1 ms on a virtual
        // clock and returns answer, so the test decides when a save ends and whether it succeeds;
        // the remove callback always returns false.
        ClientSettingsSheet sheet(
            makeClient("c-1", " Ann & Co ", std::nullopt),
            [&](QString name, QString email) -> QCoro::Task<bool> {
                saves << QStringList{name, email};
                co_await SchedulerPause{clock, &context, 1ms};
                co_return answer;
            },
            [] () -> QCoro::Task<bool> { co_return false; });
        sheet.show();
        QCOMPARE(sheet.nameField()->text(), QStringLiteral(" Ann & Co "));
        QCOMPARE(sheet.emailField()->text(), QString());
        sheet.emailField()->setText(QStringLiteral("  "));
        // The second click lands while the first save is pending, so only one save is recorded,
        // with both texts untrimmed.
        QTest::mouseClick(sheet.saveButton(), Qt::LeftButton);
        QTest::mouseClick(sheet.saveButton(), Qt::LeftButton);
        QCOMPARE(saves, (QList<QStringList>{{" Ann & Co ", "  "}}));
        QVERIFY(sheet.saving() && !sheet.saveButton()->isEnabled());
        // Advancing the virtual clock ends the save; false leaves the sheet open with its text.
        clock.advance(1ms);
        QVERIFY(!sheet.saving());
        QVERIFY(sheet.isVisible()); // not saved: the sheet and its texts stay
        QCOMPARE(sheet.emailField()->text(), QStringLiteral("  "));
        // Hiding and showing refills the fields from the client, dropping the typed spaces.
        sheet.hide();
        sheet.show();
        QCOMPARE(sheet.emailField()->text(), QString());
        // With answer true the save succeeds and the sheet hides.
        answer = true;
        QTest::mouseClick(sheet.saveButton(), Qt::LeftButton);
        clock.advance(1ms);
        QVERIFY(!sheet.isVisible());
        QCOMPARE(saves.size(), 2);
    }

    // Another client for the same page: the page is kept and shows the new client.
    void anotherClientKeepsThePage()
    {
        Fixture f;
        ClientPageModel *page = &f.view->page();
        f.h.on("GET /clients/c-2/summary", HttpPeer::Reply::json(200, summaryReply(clientObject("c-2", "Bo"), 1)));
        // setClient returns the reload's task; the header changes at once while the pills stay
        // hidden until the task ends.
        auto restarted = f.view->setClient(makeClient("c-2", "Bo"));
        QCOMPARE(f.find<QLabel>("clientName")->text(), QStringLiteral("Bo"));
        QVERIFY(!f.find("meetingCountPill")->isVisible()); // not read yet
        QCoro::waitFor(restarted);
        viewtest::settle();
        // The reply reports one meeting yet lists none, and the test expects the no-meetings text
        // rather than any of Ann's rows.
        QVERIFY(f.find("noMeetingsText")->isVisible()); // none of Ann's meetings
        QCOMPARE(f.find<ClientMetricPill>("meetingCountPill")->title(), QStringLiteral("1 meeting"));
        // The same page model object is reused for the new client.
        QCOMPARE(&f.view->page(), page);
        // The context callback reported the new client first.
        QCOMPARE(f.h.log->first(), QStringLiteral("context c-2"));
    }

    // The confirmation is plain text; "Cancel" removes nothing; a refused removal keeps the
    // sheet and the page; a confirmed one closes the sheet and asks the host to close the page.
    void settingsSheetRemoval()
    {
        Fixture f;
        QSignalSpy dismissed(f.view, &ClientDetailView::dismissRequested);
        // Notes are left typed and unsaved here; the end of the test checks that leaving sends
        // nothing for them.
        f.view->page().setCoachNotes(QStringLiteral("typed"));
        f.view->showSettings();
        ClientSettingsSheet *sheet = f.view->settingsSheet();
        QTest::mouseClick(sheet->removeButton(), Qt::LeftButton);
        QMessageBox *box = sheet->confirmation();
        QVERIFY(box && box->isVisible());
        // Plain text keeps the client's name from being read as markup.
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QCOMPARE(box->text(), QStringLiteral("Remove Ann?"));
        QCOMPARE(box->informativeText(), ClientSettingsSheet::removeMessage);
        viewtest::screenshot(box, QStringLiteral("client-remove-confirmation"));
        QTest::mouseClick(box->findChild<QPushButton *>("cancelRemoveButton"), Qt::LeftButton);
        QTRY_VERIFY(!sheet->confirmation());
        // Cancel sends no request at all.
        QVERIFY(f.h.peer.requests().isEmpty());

        // Unlike a failed save, a failed delete sets the model's error message; the buttons come
        // back, the sheet stays and the page is not dismissed.
        f.h.on("DELETE /clients/c-1", HttpPeer::Reply::json(500, errorReply("kept")));
        sheet->confirmRemoval();
        QTest::mouseClick(sheet->confirmation()->findChild<QPushButton *>("confirmRemoveButton"), Qt::LeftButton);
        QVERIFY(!sheet->saveButton()->isEnabled());
        QTRY_VERIFY(f.h.model->errorMessage().has_value());
        QTRY_VERIFY(sheet->removeButton()->isEnabled());
        QVERIFY(sheet->isVisible());
        QCOMPARE(dismissed.count(), 0);

        // A 204 delete followed by a client list read: the sheet is deleted and dismissRequested
        // fires once.
        f.h.on("DELETE /clients/c-1", HttpPeer::Reply::empty(204));
        f.h.on("GET /clients", HttpPeer::Reply::json(200, R"({"clients":[]})"));
        QPointer<ClientSettingsSheet> closing = sheet;
        sheet->confirmRemoval();
        QTest::mouseClick(sheet->confirmation()->findChild<QPushButton *>("confirmRemoveButton"), Qt::LeftButton);
        QTRY_VERIFY(!closing);
        QCOMPARE(dismissed.count(), 1);
        // After forget, leave and two seconds on the page clock no request goes out, so the typed
        // notes are not saved for the removed client.
        f.h.forget();
        f.view->leave();
        f.h.pageClock->advance(2s);
        QCoreApplication::processEvents();
        QVERIFY(f.h.peer.requests().isEmpty()); // no save after the removal
    }

    // The meeting being recorded offers Delete disabled; the others delete and reload.
    void deleteFromTheRowMenu()
    {
        Fixture f;
        f.h.on("POST /meetings/m-2/start-recording", HttpPeer::Reply::json(200, R"({"meeting":{"id":"m-2"}})"));
        f.h.on("POST /transcription/deepgram-token", HttpPeer::Reply::json(200, R"({"token":"dg","expires_in":60})"));
        f.h.on("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-2"})));
        // Starting a recording on m-2 makes it the meeting being recorded; its row is the second.
        QVERIFY(QCoro::waitFor(f.h.model->startExistingSession(QStringLiteral("m-2"), QStringLiteral("n-2"))));
        f.h.forget();
        const QList<ClientSessionButton *> rows = f.all<ClientSessionButton>();
        // The menu from contextMenu is held in a unique_ptr, so the test deletes it.
        std::unique_ptr<QMenu> recording(rows.at(1)->contextMenu(nullptr));
        QCOMPARE(recording->actions().first()->text(), QStringLiteral("Delete"));
        QVERIFY(!recording->actions().first()->isEnabled());
        std::unique_ptr<QMenu> other(rows.at(0)->contextMenu(nullptr));
        QVERIFY(other->actions().first()->isEnabled());
        f.h.on("DELETE /meetings/m-1", HttpPeer::Reply::empty(204));
        // Triggering Delete on m-1 sends the delete first and then reads the client summary again;
        // the wait for loading to end keeps that reload from outliving the test.
        other->actions().first()->trigger();
        QTRY_VERIFY(f.h.log->contains("GET /clients/c-1/summary"));
        QTRY_VERIFY(!f.view->page().loading()); // the reload ends before the test does
        QCOMPARE(f.h.requests().first(), QStringLiteral("DELETE /meetings/m-1"));
        // A click opens the note.
        QTest::mouseClick(f.all<ClientSessionButton>().at(2), Qt::LeftButton);
        QVERIFY(f.h.log->contains("open m-3"));
    }

    // "Open" twice: one meeting, one note opened; the button waits meanwhile.
    void openEventOnce()
    {
        Fixture f(fullSummary(), kEvents);
        // The create-meeting request is held unanswered, so the second click lands while it is
        // pending; the button is disabled and no second request is sent.
        f.h.on("POST /calendar/events/e-1/create-meeting", HttpPeer::Reply::hang());
        f.h.on("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-7"})));
        QPushButton *open = f.all<ClientUpcomingEventRow>().first()->openButton();
        QTest::mouseClick(open, Qt::LeftButton);
        QVERIFY(!open->isEnabled());
        QTest::mouseClick(open, Qt::LeftButton);
        QVERIFY(f.h.waitForRequests(1));
        // Answering the held request opens the new meeting through the callback and enables the
        // button again; exactly one request was made.
        QVERIFY(f.h.peer.answerHeld(HttpPeer::Reply::json(
            200, R"({"meeting":{"id":"m-7"},"note":{"id":"n-7","meeting_id":"m-7","state":"draft"}})")));
        QTRY_VERIFY(f.h.log->contains("open m-7"));
        QTRY_VERIFY(open->isEnabled());
        QCOMPARE(f.h.requests().count("POST /calendar/events/e-1/create-meeting"), 1);
    }

    // Send waits for a question and for the pending answer; the panel is titled by the client.
    void askBar()
    {
        Fixture f;
        auto *bar = f.find<AskBar>("askBar");
        // Send stays disabled for an empty or whitespace-only question.
        QVERIFY(!bar->sendButton()->isEnabled());
        bar->field()->setPlainText(QStringLiteral("  \n"));
        QVERIFY(!bar->sendButton()->isEnabled());
        bar->field()->setPlainText(QStringLiteral("What did we agree?"));
        QVERIFY(bar->sendButton()->isEnabled());
        // The chat reply is held, so Send stays disabled, the field is cleared and the panel shows
        // while the answer is pending.
        f.h.on("POST /ai/chat", HttpPeer::Reply::hang());
        QTest::mouseClick(bar->sendButton(), Qt::LeftButton);
        QVERIFY(!bar->sendButton()->isEnabled());
        QCOMPARE(bar->text(), QString());
        QVERIFY(f.view->askPanel() && f.view->askPanel()->isVisible());
        QVERIFY(f.h.waitForRequests(1));
        // The request is scoped to the client by its id and carries no context key.
        QCOMPARE(f.h.body("POST /ai/chat").value("scope"), QJsonValue("client"));
        QCOMPARE(f.h.body("POST /ai/chat").value("scope_id"), QJsonValue("c-1"));
        QVERIFY(!f.h.body("POST /ai/chat").contains("context"));
        QVERIFY(f.h.peer.answerHeld(HttpPeer::Reply::json(200, R"({"session_id":"s-1","answer":"To **hire** a lead.","citations":[],"insufficient_context":false})")));
        QTRY_VERIFY(!f.view->page().askChat().asking());
        // One second on the page clock passes before the question and answer are counted in both
        // the controller and the panel.
        f.h.pageClock->advance(1s);
        QCOMPARE(f.view->page().askChat().messages().size(), 2);
        QCOMPARE(f.view->askPanel()->messages().size(), 2);
        viewtest::screenshot(f.window.get(), QStringLiteral("client-page-ask"));

        // Closed, a click in the field brings the exchange back with its entrance.
        f.view->askPanel()->findChild<QAbstractButton *>(QStringLiteral("popupClose"))->click();
        // askOverlay holds the panel: a click in the field sets showChat and starts a transition
        // with the holder still hidden; finishing it shows the holder and removes the transition.
        QWidget *holder = f.find("askOverlay");
        QVERIFY(!holder->isVisible());
        QTest::mouseClick(bar->field()->viewport(), Qt::LeftButton);
        QVERIFY(f.view->page().askChat().showChat());
        QVERIFY(OverlayTransition::of(holder) && !holder->isVisible());
        viewtest::finishTransitions(f.window.get());
        QVERIFY(holder->isVisible() && !OverlayTransition::of(holder));
        // Closing while it comes in drops the entrance and leaves the overlay hidden.
        f.view->askPanel()->findChild<QAbstractButton *>(QStringLiteral("popupClose"))->click();
        QTest::mouseClick(bar->field()->viewport(), Qt::LeftButton);
        QVERIFY(OverlayTransition::of(holder));
        // Setting showChat false mid-entrance drops the transition at once, and the holder stays
        // hidden after the transitions are finished.
        f.view->page().askChat().setShowChat(false);
        QVERIFY(!OverlayTransition::of(holder));
        viewtest::finishTransitions(f.window.get());
        QVERIFY(!holder->isVisible());
    }

    // Closed with its ×, the panel stays closed while the focus only comes back to the
    // field (a menu dismissed, a dialog closed); a click or typing in the field opens it.
    void aClosedAskPanelOpensOnlyForTheCoach()
    {
        Fixture f;
        AskChatController &chat = f.view->page().askChat();
        auto *bar = f.find<AskBar>("askBar");
        // The chat reply comes at once, so typing and Return complete one exchange.
        f.h.on("POST /ai/chat",
               HttpPeer::Reply::json(
                   200, R"({"session_id":"s-1","answer":"Yes.","citations":[],"insufficient_context":false})"));
        QTest::mouseClick(bar->field()->viewport(), Qt::LeftButton);
        QTest::keyClicks(bar->field(), QStringLiteral("What did we agree?"));
        QTest::keyClick(bar->field(), Qt::Key_Return);
        QTRY_VERIFY(!chat.asking());
        f.h.pageClock->advance(1s);
        QCOMPARE(chat.messages().size(), 2);
        // The field still has focus after the answer, so the panel is closed with the focus in the
        // field.
        QVERIFY(bar->field()->hasFocus());
        f.view->askPanel()->findChild<QAbstractButton *>(QStringLiteral("popupClose"))->click();
        QVERIFY(!chat.showChat());

        // The test stops if the helper recorded a failure, as the steps below assume it left the
        // panel open.
        focusComesBackThenTheCoachTypes(f.window.get(), bar, chat);
        if (QTest::currentTestFailed())
            return;
        viewtest::finishTransitions(f.window.get());
        f.view->askPanel()->findChild<QAbstractButton *>(QStringLiteral("popupClose"))->click();
        QVERIFY(!chat.showChat());
        // A click in the field reopens a panel closed with its ×.
        QTest::mouseClick(bar->field()->viewport(), Qt::LeftButton);
        QVERIFY(chat.showChat());
    }
};

// A full QApplication, as these tests build widgets.
QTEST_MAIN(TestClientDetail)
#include "tst_client_detail.moc"
