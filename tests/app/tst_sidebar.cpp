/*
 * Tests the sidebar at three levels: the pure row builders meetingRows and filteredMeetingRows,
 * the SidebarListModel that caches and filters those rows and carries recording marks, and
 * MainView's selection, focus and deletion, driven through MainWindowFixture. init pins the date
 * context so "Today" and "Yesterday" follow the fixed day noted below, and cleanup resets it after
 * every test. The helpers build Meeting and Client values with only the given fields set, and they
 * reduce row lists to ids for comparison.
 */
#include "MainWindowFixture.h"
#include "meeting/PlainNoteTextEditor.h"
#include "meeting/UnsentTranscriptBanner.h"
#include "shell/NavigationStack.h"
#include "shell/SidebarListModel.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QSignalSpy>

using namespace cobblewick;
using namespace cobblewick::testing;

namespace {

// Fields left as std::nullopt stay absent, which differs from an empty string; the "empty title"
// row depends on this difference.
Meeting meeting(const char *id, std::optional<QString> title = std::nullopt, std::optional<QString> startsAt = std::nullopt,
                std::optional<QString> createdAt = std::nullopt, std::optional<QString> clientId = std::nullopt)
{
    Meeting m;
    m.id = QString::fromLatin1(id);
    m.title = std::move(title);
    m.startsAt = std::move(startsAt);
    m.createdAt = std::move(createdAt);
    m.clientId = std::move(clientId);
    return m;
}

Client client(const char *id, const char *name)
{
    Client c;
    c.id = QString::fromLatin1(id);
    c.name = QString::fromUtf8(name);
    return c;
}

// Reduces rows to their ids in order, so each comparison checks both membership and sort order.
QStringList ids(const QList<SidebarMeeting> &rows)
{
    QStringList out;
    for (const SidebarMeeting &row : rows)
        out << row.id;
    return out;
}

// Today is 2025-03-05 (UTC).
const QList<Meeting> searchable = {
    meeting("weekly", QStringLiteral("Weekly Sync"), QStringLiteral("2025-03-05T09:00:00Z"), {}, QStringLiteral("c-1")),
    meeting("intro", QStringLiteral("Intro call"), QStringLiteral("2025-03-04T09:00:00Z")),
    meeting("older", QStringLiteral("Review"), QStringLiteral("2025-02-20T09:00:00Z"), {}, QStringLiteral("c-gone")),
};
// Only c-1 is known, so "older", with client c-gone, reads "No client".
const QList<Client> searchableClients = {client("c-1", "Ada Lovelace")};

} // namespace

class SidebarTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        isolateSettings("tst_sidebar");
        viewtest::installStyle();
    }
    // Pinned for each test, so the relative day words and the fixed dates in the rows agree.
    void init() { pinDates(); }
    void cleanup() { DateText::resetContext(); }

    void rowsAreNewestFirstByKeyText_data()
    {
        QTest::addColumn<QList<Meeting>>("meetings");
        QTest::addColumn<QStringList>("order");

        // The key is the start text, else the creation text, else nothing, and rows with no key
        // come last.
        QTest::newRow("start, else creation, else last")
            << QList<Meeting>{meeting("none"), meeting("created", {}, {}, QStringLiteral("2025-03-04T08:00:00Z")),
                              meeting("started", {}, QStringLiteral("2025-03-05T10:00:00Z"))}
            << QStringList{"started", "created", "none"};
        // Equal keys keep the model's order, so the sort is stable.
        QTest::newRow("equal keys keep the model's order")
            << QList<Meeting>{meeting("b", {}, QStringLiteral("2025-03-01")), meeting("a", {}, QStringLiteral("2025-03-01")),
                              meeting("c", {}, {}, QStringLiteral("2025-03-01"))}
            << QStringList{"b", "a", "c"};
        // "2025-03-04" is a prefix of the timed key, so it compares smaller and, with newest
        // first, comes after the timed row.
        QTest::newRow("a prefix is smaller")
            << QList<Meeting>{meeting("day", {}, QStringLiteral("2025-03-04")),
                              meeting("timed", {}, QStringLiteral("2025-03-04T09:00:00Z"))}
            << QStringList{"timed", "day"};
        // A start time is used even when the creation time is later, so "a", with its January
        // start, sorts below "b".
        QTest::newRow("start wins over a later creation")
            << QList<Meeting>{meeting("a", {}, QStringLiteral("2025-01-01T00:00:00Z"), QStringLiteral("2025-09-01T00:00:00Z")),
                              meeting("b", {}, {}, QStringLiteral("2025-02-01T00:00:00Z"))}
            << QStringList{"b", "a"};
        // Composed and decomposed forms of one key are equal after NFC; a character beyond
        // the BMP sorts after U+FFFD by code point (not by UTF-16 unit).
        QTest::newRow("NFC and code points")
            << QList<Meeting>{meeting("decomposed", {}, QStringLiteral("e\u0301")), meeting("composed", {}, QStringLiteral("\u00e9")),
                              meeting("astral", {}, QString::fromUcs4(U"\U0001F600")),
                              meeting("replacement", {}, QStringLiteral("\uFFFD"))}
            << QStringList{"astral", "replacement", "decomposed", "composed"};
    }

    void rowsAreNewestFirstByKeyText()
    {
        QFETCH(QList<Meeting>, meetings);
        QFETCH(QStringList, order);
        QCOMPARE(ids(meetingRows(meetings, {})), order);
    }

    void rowTitlesAndSubtitles_data()
    {
        QTest::addColumn<Meeting>("meeting");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");

        // The date is isolated inside the subtitle, so it reads as its locale writes it.
        const QString today = QStringLiteral("2025-03-05T08:00:00Z");
        // A missing title reads "Untitled Meeting", and a missing client reads "No client". The
        // subtitle is client, " - ", then the date between isolate marks.
        QTest::newRow("no title, no client, today") << meeting("m", {}, today) << "Untitled Meeting"
                                                    << "No client - \u2068Today\u2069";
        // An empty title counts as missing, but a title of spaces is shown as it stands (next
        // row).
        QTest::newRow("empty title") << meeting("m", QString(), today) << "Untitled Meeting"
                                     << "No client - \u2068Today\u2069";
        QTest::newRow("spaces kept") << meeting("m", QStringLiteral("   "), today) << "   "
                                     << "No client - \u2068Today\u2069";
        QTest::newRow("known client, yesterday")
            << meeting("m", QStringLiteral("A"), QStringLiteral("2025-03-04T08:00:00Z"), {}, QStringLiteral("c-1"))
            << "A"
            << "Ada Lovelace - \u2068Yesterday\u2069";
        // A client id with no match reads "No client", and a date older than yesterday uses the
        // medium form.
        QTest::newRow("unknown client, medium date")
            << meeting("m", QStringLiteral("A"), QStringLiteral("2025-02-20T08:00:00Z"), {}, QStringLiteral("c-9"))
            << "A"
            << "No client - \u2068Feb 20, 2025\u2069";
        // With no date the subtitle is the client name alone, with no separator.
        QTest::newRow("no date") << meeting("m", QStringLiteral("A"), {}, {}, QStringLiteral("c-1")) << "A" << "Ada Lovelace";
        // With no start, the creation date supplies the day.
        QTest::newRow("created date") << meeting("m", QStringLiteral("A"), {}, today) << "A"
                                      << "No client - \u2068Today\u2069";
        // An unreadable start is not replaced by the creation date.
        QTest::newRow("unreadable start") << meeting("m", QStringLiteral("A"), QStringLiteral("soon"), today) << "A"
                                          << "No client";
    }

    void rowTitlesAndSubtitles()
    {
        QFETCH(Meeting, meeting);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        // The first client of a duplicated id names it.
        const QList<SidebarMeeting> rows =
            meetingRows({meeting}, {client("c-1", "Ada Lovelace"), client("c-1", "Someone else")});
        // Each input meeting gives exactly one row, even with duplicated client ids.
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].title, title);
        QCOMPARE(rows[0].subtitle, subtitle);
    }

    void searchMatchesWhatRowsShow_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("found");

        // Empty and whitespace-only searches keep every row in sorted order.
        QTest::newRow("empty") << QString() << QStringList{"weekly", "intro", "older"};
        QTest::newRow("only spaces") << QStringLiteral("   ") << QStringList{"weekly", "intro", "older"};
        // The search is trimmed at both ends and matched without regard to case.
        QTest::newRow("trimmed and any case") << QStringLiteral("  WEEKLY \n") << QStringList{"weekly"};
        // "today" matches the day word the subtitle shows, not the stored timestamp.
        QTest::newRow("today") << QStringLiteral("today") << QStringList{"weekly"};
        QTest::newRow("yesterday") << QStringLiteral("Yesterday") << QStringList{"intro"};
        QTest::newRow("no client, also for an unknown id") << QStringLiteral("no client") << QStringList{"intro", "older"};
        QTest::newRow("client name") << QStringLiteral("lovelace") << QStringList{"weekly"};
        // "sync ada" matches across the end of the title and the start of the subtitle, so the two
        // are searched as one text joined by a space.
        QTest::newRow("across title and subtitle") << QStringLiteral("sync ada") << QStringList{"weekly"};
        // The isolate marks around the date do not block a match that runs from " - " into "Feb".
        QTest::newRow("separator") << QStringLiteral("client - feb") << QStringList{"older"};
        // Inner runs of spaces are not collapsed, so a doubled space finds nothing.
        QTest::newRow("inner spaces count") << QStringLiteral("weekly  sync") << QStringList{};
        QTest::newRow("nothing") << QStringLiteral("zebra") << QStringList{};
    }

    void searchMatchesWhatRowsShow()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, found);
        const QList<SidebarMeeting> rows = meetingRows(searchable, searchableClients);
        QCOMPARE(ids(filteredMeetingRows(rows, search)), found);

        // The list model filters its cached rows the same way.
        SidebarListModel model;
        model.setMeetings(searchable, searchableClients);
        model.setSearch(search);
        // The model must return the same ids as the pure filter for every row of the table.
        QCOMPARE(ids(model.filteredRows()), found);
    }

    void searchLowercasesFullUnicode()
    {
        // Lowercasing covers letters outside ASCII, such as Ä and Σ.
        const QList<SidebarMeeting> rows = meetingRows({meeting("m", QStringLiteral("STRASSE ÄRGER Σ"))}, {});
        QCOMPARE(ids(filteredMeetingRows(rows, QStringLiteral("ärger σ"))), QStringList{"m"});
        QCOMPARE(ids(filteredMeetingRows(rows, QStringLiteral("Strasse"))), QStringList{"m"});
    }

    void emptyLineFollowsTheRawSearchText_data()
    {
        QTest::addColumn<bool>("anyMeetings");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("line");
        QTest::newRow("no meetings") << false << QString() << "No meetings";
        // The placeholder follows the raw search text: spaces count as searching, so they show "No
        // results" even though they would filter nothing.
        QTest::newRow("no meetings, spaces searched") << false << QStringLiteral("  ") << "No results";
        QTest::newRow("nothing found") << true << QStringLiteral("zebra") << "No results";
    }

    void emptyLineFollowsTheRawSearchText()
    {
        QFETCH(bool, anyMeetings);
        QFETCH(QString, search);
        QFETCH(QString, line);
        SidebarListModel model;
        model.setMeetings(anyMeetings ? searchable : QList<Meeting>{}, {});
        model.setSearch(search);
        // With no rows shown, a single placeholder row follows the fixed rows, so the count is
        // firstMeetingRow + 1.
        QCOMPARE(model.rowCount(), SidebarListModel::firstMeetingRow + 1);
        const QModelIndex empty = model.index(SidebarListModel::firstMeetingRow);
        QCOMPARE(empty.data().toString(), line);
        QVERIFY(!(model.flags(empty) & Qt::ItemIsSelectable));
        // The placeholder is not selectable and maps to no sidebar item.
        QVERIFY(!model.itemAt(empty.row()));
        QCOMPARE(model.index(0).data().toString(), QStringLiteral("Home"));
        QCOMPARE(model.index(1).data().toString(), QStringLiteral("Clients"));
        QCOMPARE(model.index(2).data().toString(), QStringLiteral("Meetings"));
        // The "Meetings" header is a label only and cannot be selected.
        QVERIFY(!(model.flags(model.index(2)) & Qt::ItemIsSelectable));
    }

    // The recording meeting's row carries the mark in its symbol and tooltip; a new mark
    // tells only the rows it leaves and reaches, so the list keeps its place and selection.
    void theRecordingMarksItsRowOnly()
    {
        SidebarListModel model;
        model.setMeetings(searchable, searchableClients);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        // Maps a meeting id to its current index through rowOf, so it follows any search filter in
        // force.
        const auto at = [&model](const char *id) {
            return model.index(model.rowOf(SidebarItem::meeting(QString::fromLatin1(id))));
        };
        // Collects the row of each dataChanged emission since the last call, then clears the spy.
        const auto changedRows = [&changed] {
            QList<int> rows;
            for (const QList<QVariant> &args : std::as_const(changed))
                rows << args.at(0).toModelIndex().row();
            changed.clear();
            return rows;
        };
        const auto kind = [](const QModelIndex &index) {
            return RecordingMark::Kind(index.data(SidebarListModel::MarkRole).toInt());
        };

        model.setMarks({{RecordingMark::Kind::recording, QStringLiteral("intro"), {}}});
        // Only intro's row is reported; the rest of the list is untouched.
        QCOMPARE(changedRows(), QList<int>{at("intro").row()});
        QCOMPARE(kind(at("intro")), RecordingMark::Kind::recording);
        QCOMPARE(at("intro").data(SidebarListModel::SymbolRole).toString(), QStringLiteral("waveform"));
        // A marked row's tooltip is its title, a line break, then the mark's text.
        QCOMPARE(at("intro").data(Qt::ToolTipRole).toString(), QStringLiteral("Intro call\nRecording"));
        QCOMPARE(kind(at("weekly")), RecordingMark::Kind::none);
        QCOMPARE(at("weekly").data(SidebarListModel::SymbolRole).toString(), QStringLiteral("calendar"));
        QCOMPARE(at("weekly").data(Qt::ToolTipRole).toString(), QStringLiteral("Weekly Sync"));

        model.setMarks({{RecordingMark::Kind::recording, QStringLiteral("intro"), {}}});
        // Setting the same marks again emits nothing.
        QVERIFY(changedRows().isEmpty());

        const QString notice = QStringLiteral("Microphone not captured: no microphone was found.");
        model.setMarks({{RecordingMark::Kind::notCaptured, QStringLiteral("intro"), notice}});
        QCOMPARE(changedRows(), QList<int>{at("intro").row()});
        QCOMPARE(at("intro").data(SidebarListModel::SymbolRole).toString(), QStringLiteral("exclamationmark.triangle"));
        QCOMPARE(at("intro").data(Qt::ToolTipRole).toString(), "Intro call\n" + notice);

        model.setMarks({{RecordingMark::Kind::unsent, QStringLiteral("weekly"), QStringLiteral("Server error 500")}});
        // Moving the mark reports both rows, the one it leaves first and then the one it reaches.
        // intro comes first here even though weekly sorts above it.
        QCOMPARE(changedRows(), (QList<int>{at("intro").row(), at("weekly").row()}));
        QCOMPARE(kind(at("intro")), RecordingMark::Kind::none);
        // An unsent mark's tooltip uses the banner's title text, not the mark's own message.
        QCOMPARE(at("weekly").data(Qt::ToolTipRole).toString(), "Weekly Sync\n" + UnsentTranscriptBanner::titleText);
        QCOMPARE(reset.count(), 0);

        // A row the search hides has nothing to tell; shown again, it keeps its mark.
        model.setSearch(QStringLiteral("intro"));
        // Cleared after setSearch, so only the emissions of setMarks are counted.
        changed.clear();
        model.setMarks({{RecordingMark::Kind::recording, QStringLiteral("weekly"), {}}});
        QVERIFY(changedRows().isEmpty());
        model.setSearch({});
        QCOMPARE(kind(at("weekly")), RecordingMark::Kind::recording);

        // A recording beside a transcript of another meeting that waits: both rows marked.
        changed.clear();
        model.setMarks({{RecordingMark::Kind::recording, QStringLiteral("weekly"), {}},
                        {RecordingMark::Kind::unsent, QStringLiteral("intro"), {}}});
        // weekly was already recording, so only intro changes.
        QCOMPARE(changedRows(), QList<int>{at("intro").row()});
        QCOMPARE(kind(at("weekly")), RecordingMark::Kind::recording);
        QCOMPARE(kind(at("intro")), RecordingMark::Kind::unsent);
    }

    void typingKeepsTheSelection()
    {
        MainWindowFixture f;
        f.setMeetings({meetingJson("weekly", R"("title":"Weekly Sync","starts_at":"2025-03-05T09:00:00Z")"),
                       meetingJson("intro", R"("title":"Intro call","starts_at":"2025-03-04T09:00:00Z")")});
        MainView *view = f.open();
        auto *list = f.find<QListView>("sidebarList");
        auto *search = f.find<QLineEdit>("sidebarSearch");
        QCOMPARE(search->placeholderText(), QStringLiteral("Search Meetings"));

        // A click on a meeting row selects it.
        const QModelIndex intro = list->model()->index(SidebarListModel::firstMeetingRow + 1, 0);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(intro).center());
        QCOMPARE(view->selection(), SidebarItem::meeting(QStringLiteral("intro")));

        // The search narrows and widens around intro, yet the route, the current index and the
        // selection all stay on intro.
        for (const char *text : {"i", "in", "intro", "intr"}) {
            search->setText(QLatin1String(text));
            QCOMPARE(view->selection(), SidebarItem::meeting(QStringLiteral("intro")));
            QCOMPARE(list->currentIndex().data(SidebarListModel::IdRole).toString(), QStringLiteral("intro"));
            QVERIFY(list->selectionModel()->isSelected(list->currentIndex()));
        }
        // Filtered out, the route stays; back in view, the row is selected again.
        search->setText(QStringLiteral("weekly"));
        QCOMPARE(view->selection(), SidebarItem::meeting(QStringLiteral("intro")));
        // The hidden row leaves nothing selected in the list, while the view's selection stays on
        // intro.
        QVERIFY(list->selectionModel()->selectedIndexes().isEmpty());
        search->clear();
        QCOMPARE(list->currentIndex().data(SidebarListModel::IdRole).toString(), QStringLiteral("intro"));
        // The detail still shows intro's notes, so filtering never changed the route.
        QVERIFY(qobject_cast<NoteView *>(view->detail()));
    }

    // A meeting opened from the list by a click or Return takes the typing in its notes once
    // they show; the arrow keys move through the list and keep the focus in it, and so does a
    // click on "Clients".
    void openingFromTheListHandsOverTheTyping_data()
    {
        QTest::addColumn<QString>("clicked"); // the row clicked first
        QTest::addColumn<QList<int>>("keys"); // then typed in the list
        QTest::addColumn<bool>("notesTakeTyping");
        // End then Up lands on the next-to-last row. With two meetings sorted newest first, that
        // is Weekly, m-1.
        const QList<int> toWeekly{Qt::Key_End, Qt::Key_Up};
        QTest::newRow("click") << "m-1" << QList<int>{} << true;
        QTest::newRow("arrows") << "home" << toWeekly << false;
        QTest::newRow("arrows, Return") << "home" << (toWeekly + QList<int>{Qt::Key_Return}) << true;
        // Page Down then Up reaches the same row, and Enter acts like Return.
        QTest::newRow("Page Down, Up, Enter")
            << "home" << QList<int>{Qt::Key_PageDown, Qt::Key_Up, Qt::Key_Enter} << true;
        QTest::newRow("Clients clicked") << "clients" << QList<int>{} << false;
    }

    void openingFromTheListHandsOverTheTyping()
    {
        QFETCH(QString, clicked);
        QFETCH(QList<int>, keys);
        QFETCH(bool, notesTakeTyping);
        MainWindowFixture f;
        serveWeeklyAndAnn(f);
        f.setMeetings({meetingJson("m-1", R"("title":"Weekly","starts_at":"2025-03-05T09:00:00Z")"),
                       meetingJson("m-2", R"("title":"Intro","starts_at":"2025-03-04T09:00:00Z")")});
        for (const char *read : {"note", "feedback", "transcript"})
            f.h.on(QByteArray("GET /meetings/m-2/") + read, HttpPeer::Reply::json(404, errorReply("none")));
        // Weekly's notes are still loading when it opens.
        f.h.once("GET /meetings/m-1/note", HttpPeer::Reply::hang());
        MainView *view = f.open();
        auto *list = f.find<QListView>("sidebarList");

        // Home is row 0 and Clients row 1. "m-1" clicks the first meeting row, which is Weekly as
        // the newest.
        const int row = clicked == u"home" ? 0 : clicked == u"clients" ? 1 : SidebarListModel::firstMeetingRow;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(row, 0)).center());
        for (int key : keys)
            QTest::keyClick(list, Qt::Key(key));
        // Clicking Clients opens a NavigationStack, and the focus stays in the list.
        if (clicked == u"clients") {
            QVERIFY(qobject_cast<NavigationStack *>(view->detail()));
            QCOMPARE(QApplication::focusWidget(), list);
            return;
        }
        QCOMPARE(view->selection(), SidebarItem::meeting(QStringLiteral("m-1")));
        f.waitForRequest(QStringLiteral("GET /meetings/m-1/note"));
        // Answers the held note read with an empty note, so the editor can become enabled.
        QVERIFY(f.h.peer.answerHeld(noteHolding("")));
        PlainNoteTextEditor *editor = nullptr;
        QTRY_VERIFY((editor = f.find<PlainNoteTextEditor>("rawNotesEditor")) && editor->isEnabled());
        f.h.drain();
        viewtest::settle();
        // The editor takes the focus only after a click or Return; arrow moves alone leave it in
        // the list.
        QCOMPARE(QApplication::focusWidget(), notesTakeTyping ? static_cast<QWidget *>(editor) : list);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("w"));
        QCOMPARE(editor->toPlainText(), notesTakeTyping ? QStringLiteral("w") : QString());
        // Typing in the list never lands in the search field, whichever widget has the focus.
        QCOMPARE(f.find<QLineEdit>("sidebarSearch")->text(), QString());
    }

    // A long title with a tab or a line break paints as its spaced twin, cut at the same place.
    void rowsShowOneLine()
    {
        MainWindowFixture f;
        const QByteArray rest = " review of the quarter with a title far too long for the sidebar";
        f.setMeetings(
            {meetingJson("m-1", R"("title":"Quarterly\t)" + rest + R"(","starts_at":"2025-03-05T09:00:00Z")"),
             meetingJson("m-2", R"("title":"Quarterly )" + rest + R"(","starts_at":"2025-03-05T09:00:00Z")"),
             meetingJson("m-3", R"("title":"Quarterly\n)" + rest + R"(","starts_at":"2025-03-05T09:00:00Z")")});
        f.open();
        auto *list = f.find<QListView>("sidebarList");
        // Grabs the painted pixels of meeting row i, so the comparisons cover both the text and
        // where it is cut.
        const auto row = [list](int i) {
            const QModelIndex index = list->model()->index(SidebarListModel::firstMeetingRow + i, 0);
            return list->viewport()->grab(list->visualRect(index)).toImage();
        };
        QCOMPARE(row(0), row(1));
        QCOMPARE(row(2), row(1));
    }

    void deletingTheSelectedMeetingGoesHomeFirst()
    {
        MainWindowFixture f;
        f.setMeetings({meetingJson("m-1", R"("title":"One")"), meetingJson("m-2", R"("title":"Two")")});
        MainView *view = f.open();
        view->setSelection(SidebarItem::meeting(QStringLiteral("m-1")));
        // Clears the earlier requests, so the checks below see only the ones sent from here on.
        f.h.peer.takeRequests();

        // The delete hangs, so the test can look at the view between the trigger and the reply.
        f.h.once("DELETE /meetings/m-1", HttpPeer::Reply::hang());
        f.setMeetings({meetingJson("m-2", R"("title":"Two")")});
        std::unique_ptr<QMenu> menu(view->meetingMenu(QStringLiteral("m-1"), nullptr));
        QAction *remove = menu->findChild<QAction *>(QStringLiteral("deleteMeetingAction"));
        QCOMPARE(remove->text(), QStringLiteral("Delete"));
        QVERIFY(remove->isEnabled());
        remove->trigger();
        // Home before the request has even reached the backend.
        QCOMPARE(view->selection(), SidebarItem::home());
        QVERIFY(qobject_cast<HomeDashboard *>(view->detail()));
        // Going home happens during trigger itself; the request is sent only afterwards.
        QVERIFY(!f.h.requests().contains(QStringLiteral("DELETE /meetings/m-1")));
        f.waitForRequest(QStringLiteral("DELETE /meetings/m-1"));
        QVERIFY(f.h.peer.answerHeld(HttpPeer::Reply::empty(204)));
        // The row goes away only after the held delete is answered.
        QTRY_COMPARE(ids(view->filteredMeetingRows()), QStringList{"m-2"});
        QTRY_VERIFY(!f.h.model->busy());
    }

    void deletingAnotherMeetingKeepsTheSelection()
    {
        MainWindowFixture f;
        f.setMeetings({meetingJson("m-1"), meetingJson("m-2")});
        MainView *view = f.open();
        view->setSelection(SidebarItem::meeting(QStringLiteral("m-1")));
        f.h.once("DELETE /meetings/m-2", HttpPeer::Reply::empty(204));
        f.setMeetings({meetingJson("m-1")});
        // Runs the delete coroutine to completion before the checks.
        QCoro::waitFor(view->deleteMeeting(QStringLiteral("m-2")));
        QCOMPARE(view->selection(), SidebarItem::meeting(QStringLiteral("m-1")));
        QCOMPARE(ids(view->filteredMeetingRows()), QStringList{"m-1"});
    }

    void aFailedDeleteKeepsTheRow()
    {
        MainWindowFixture f;
        f.setMeetings({meetingJson("m-1"), meetingJson("m-2")});
        MainView *view = f.open();
        view->setSelection(SidebarItem::meeting(QStringLiteral("m-1")));
        f.h.once("DELETE /meetings/m-1", HttpPeer::Reply::json(500, errorReply("Meeting is locked")));
        QCoro::waitFor(view->deleteMeeting(QStringLiteral("m-1")));
        // Even when the delete fails, the view has moved home. The row stays, and the model's
        // error carries the server's message.
        QCOMPARE(view->selection(), SidebarItem::home());
        QCOMPARE(ids(view->filteredMeetingRows()), (QStringList{"m-1", "m-2"}));
        QVERIFY(f.h.model->errorMessage());
        QVERIFY(f.h.model->errorMessage()->contains(QStringLiteral("Meeting is locked")));
    }

    // The recorded meeting's greyed Delete says why when pointed at.
    void theRecordedMeetingCannotBeDeleted()
    {
        MainWindowFixture f;
        f.setMeetings({meetingJson("m-1"), meetingJson("m-rec")});
        MainView *view = f.open();
        // Builds the meeting's context menu and reports whether Delete is enabled. The tooltip is
        // passed out only when the menu shows tooltips, so it is what a user would actually see.
        const auto deleteEnabled = [view](const char *id, QString *tip = nullptr) {
            std::unique_ptr<QMenu> menu(view->meetingMenu(QLatin1String(id), nullptr));
            QAction *remove = menu->findChild<QAction *>(QStringLiteral("deleteMeetingAction"));
            if (tip) {
                *tip = remove->toolTip();
                if (!menu->toolTipsVisible())
                    tip->clear();
            }
            return remove->isEnabled();
        };
        QVERIFY(deleteEnabled("m-1"));
        // With no recording, every meeting can be deleted.
        QVERIFY(deleteEnabled("m-rec"));

        f.startRecording("m-rec");
        QVERIFY(f.h.model->isRecording());
        QVERIFY(deleteEnabled("m-1"));
        QString tip;
        QVERIFY(!deleteEnabled("m-rec", &tip));
        // Only the meeting being recorded loses Delete, and its tooltip gives
        // AppModel::meetingRecordingText as the reason.
        QCOMPARE(tip, AppModel::meetingRecordingText);
    }

    void noBareDeleteKey()
    {
        MainWindowFixture f;
        f.setMeetings({meetingJson("m-1")});
        MainView *view = f.open();
        view->setSelection(SidebarItem::meeting(QStringLiteral("m-1")));
        auto *list = f.find<QListView>("sidebarList");
        list->setFocus();
        f.h.peer.takeRequests();
        // Neither Delete nor Backspace in the list may delete the selected meeting.
        QTest::keyClick(list, Qt::Key_Delete);
        QTest::keyClick(list, Qt::Key_Backspace);
        viewtest::settle();
        // The opened meeting screen may still be reading; nothing is deleted.
        for (const auto &request : f.h.peer.requests())
            QVERIFY(request.method != "DELETE");
        // The selection stays on m-1 after both key presses.
        QCOMPARE(view->selection(), SidebarItem::meeting(QStringLiteral("m-1")));
    }
};

QTEST_MAIN(SidebarTest)
#include "tst_sidebar.moc"
