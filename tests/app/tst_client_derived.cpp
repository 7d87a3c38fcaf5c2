// The client page's derived values: the stat texts, the client's upcoming events at a fixed
// now, the briefs, the folded meeting list and the memory items, and the row texts.

#include "ClientPageHarness.h"
#include "components/DateText.h"

using namespace cobblewick;
using namespace cobblewick::testing;

namespace {

// Checks the values the client page model derives from a summary reply and the calendar replies,
// with no view: the meeting count and last-session texts, which linked events count as upcoming
// and in what order, which sessions carry a brief, how the meeting list folds, how many memory
// items are kept, and the fallback texts of rows. The data-driven tests pair a _data table with a
// function that opens a page through ClientPageHarness and compares the page's getters with the
// table's expected columns. The helpers below build the JSON those replies carry.
const Client kAnn = makeClient("c-1", "Ann");

// An undefined summary leaves the summary_markdown key out, while a null or blank one is inserted
// as given, so a test can tell an absent brief from an empty one; the id is fixed and the state
// defaults to ready_for_review.
QJsonObject noteWith(const QJsonValue &summary, const QString &state = QStringLiteral("ready_for_review"))
{
    QJsonObject note{{"id", "n"}, {"state", state}};
    if (!summary.isUndefined())
        note.insert("summary_markdown", summary);
    return note;
}

// Ids run from m-1 to m-count, counting from one so they match the ids tests compare against; a
// count of zero gives an empty array.
QJsonArray sessions(int count)
{
    QJsonArray items;
    for (int i = 1; i <= count; ++i)
        items.append(sessionObject(QStringLiteral("m-%1").arg(i)));
    return items;
}

// Reduces summaries to their meeting ids in list order, so one QCOMPARE checks both which sessions
// came back and their order.
QStringList meetingIds(const QList<ClientSessionSummary> &items)
{
    QStringList ids;
    for (const ClientSessionSummary &item : items)
        ids << item.meeting.id;
    return ids;
}

} // namespace

class TestClientDerived : public QObject {
    Q_OBJECT

private slots:
    // Each row gives whether a summary is served, the count and last-session timestamp in it, and
    // the two expected texts: relative words for recent days (fractional seconds included), a full
    // date for older ones, a generic phrase for an unparsable string, and another for a missing
    // date.
    void statTexts_data()
    {
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<int>("count");
        QTest::addColumn<std::optional<QString>>("last");
        QTest::addColumn<QString>("countText");
        QTest::addColumn<QString>("lastText");
        // Not read: the page does not know, and says nothing.
        QTest::newRow("no summary") << false << 0 << std::optional<QString>() << QString() << QString();
        QTest::newRow("one, today") << true << 1 << std::optional<QString>("2025-06-10T08:00:00Z") << "1 meeting"
                                    << "Today";
        QTest::newRow("two, yesterday") << true << 2 << std::optional<QString>("2025-06-09T08:00:00.250Z")
                                        << "2 meetings" << "Yesterday";
        QTest::newRow("older") << true << 11 << std::optional<QString>("2025-05-01") << "11 meetings"
                               << "May 1, 2025";
        QTest::newRow("unreadable date") << true << 3 << std::optional<QString>("last week") << "3 meetings"
                                         << "Recent meeting";
        // A loaded summary with no date still shows its count, even zero, and says there was no
        // recent meeting, unlike the unloaded row where both texts are absent.
        QTest::newRow("no date") << true << 0 << std::optional<QString>() << "0 meetings" << "No recent meeting";
    }

    void statTexts()
    {
        QFETCH(bool, loaded);
        QFETCH(int, count);
        QFETCH(std::optional<QString>, last);
        QFETCH(QString, countText);
        QFETCH(QString, lastText);
        ClientPageHarness h;
        auto page = loaded ? h.openShown(kAnn, summaryReply(clientObject("c-1", "Ann"), count, {}, {}, last))
                           : h.open(kAnn);
        // Unloaded rows expect nullopt from both getters, not an empty string, so the expected
        // text is wrapped only when a summary was served.
        const auto shown = [loaded](const QString &text) { return loaded ? std::optional(text) : std::nullopt; };
        QCOMPARE(page->meetingCountText(), shown(countText));
        // A date comes isolated, so that a right-to-left locale's date reads as it writes it.
        const bool date = DateText::date(last).has_value();
        // Whether to wrap the expectation is decided by DateText parsing the raw timestamp: the
        // unreadable and missing rows compare their fallback text plain.
        QCOMPARE(page->lastSessionText(), shown(date ? DateText::isolated(lastText) : lastText));
    }

    // Now is 2025-06-10 12:00:00 UTC; events linked to c-1 unless said otherwise.
    void upcomingEvents_data()
    {
        QTest::addColumn<QByteArray>("events");
        QTest::addColumn<QStringList>("ids");
        // An event ending 30 s or exactly 60 s before now is kept, one ending 61 s before is
        // dropped; with no starts, a and b keep their reply order.
        QTest::newRow("ended 30 s, 60 s, 61 s ago")
            << QByteArray(R"([{"id":"a","linked_client_id":"c-1","ends_at":"2025-06-10T11:59:30Z"},)"
                          R"({"id":"b","linked_client_id":"c-1","ends_at":"2025-06-10T11:59:00Z"},)"
                          R"({"id":"c","linked_client_id":"c-1","ends_at":"2025-06-10T11:58:59Z"}])")
            << QStringList{"a", "b"};
        // An event with neither start nor end still counts as upcoming but sorts after the dated
        // one, though it comes first in the reply.
        QTest::newRow("no dates come last")
            << QByteArray(R"([{"id":"none","linked_client_id":"c-1"},)"
                          R"({"id":"dated","linked_client_id":"c-1","starts_at":"2025-06-11T09:00:00Z"}])")
            << QStringList{"dated", "none"};
        // An end that does not parse is expected not to rule the event out: odd started a week
        // before now, is kept, and sorts ahead of later by its earlier start.
        QTest::newRow("unparsable end keeps a past start")
            << QByteArray(R"([{"id":"later","linked_client_id":"c-1","starts_at":"2025-06-12T09:00:00Z"},)"
                          R"({"id":"odd","linked_client_id":"c-1","starts_at":"2025-06-03T09:00:00Z","ends_at":"soon"}])")
            << QStringList{"odd", "later"};
        // With no end the start decides: past began 120 s before now and is dropped, now began 30
        // s before and is kept.
        QTest::newRow("a start alone decides without an end")
            << QByteArray(R"([{"id":"past","linked_client_id":"c-1","starts_at":"2025-06-10T11:58:00Z"},)"
                          R"({"id":"now","linked_client_id":"c-1","starts_at":"2025-06-10T11:59:30Z"}])")
            << QStringList{"now"};
        // Linking compares ids exactly: another client's id, a missing link and an id differing
        // only in case are all left out.
        QTest::newRow("other client or none")
            << QByteArray(R"([{"id":"x","linked_client_id":"c-2","starts_at":"2025-06-12T09:00:00Z"},)"
                          R"({"id":"y","starts_at":"2025-06-12T09:00:00Z"},{"id":"z","linked_client_id":"C-1"}])")
            << QStringList{};
        // 2 and 1 start at the same instant, written with and without milliseconds, so they must
        // compare equal and keep their reply order, which needs a stable sort; 0 comes first by
        // its earlier day.
        QTest::newRow("equal starts keep their order")
            << QByteArray(R"([{"id":"2","linked_client_id":"c-1","starts_at":"2025-06-12T09:00:00Z"},)"
                          R"({"id":"1","linked_client_id":"c-1","starts_at":"2025-06-12T09:00:00.000Z"},)"
                          R"({"id":"0","linked_client_id":"c-1","starts_at":"2025-06-11T09:00:00Z"}])")
            << QStringList{"0", "2", "1"};
    }

    // The ids are compared in order, so each row checks both which events pass the filter and how
    // they are sorted.
    void upcomingEvents()
    {
        QFETCH(QByteArray, events);
        QFETCH(QStringList, ids);
        ClientPageHarness h;
        h.on("GET /calendar/connections",
             HttpPeer::Reply::json(200, R"({"connections":[{"id":"k","provider":"google"}]})"));
        // The row's array is spliced raw under the events key, so each data row must be valid
        // JSON.
        h.on("GET /calendar/events", HttpPeer::Reply::json(200, R"({"events":)" + events + '}'));
        auto page = h.openShown(kAnn, summaryReply(clientObject("c-1", "Ann")));
        QStringList got;
        for (const CalendarEvent &event : page->upcomingEventsForClient())
            got << event.id;
        QCOMPARE(got, ids);
    }

    // Four matching events are all upcoming; the page shows the first three.
    void fourEventsShowThree()
    {
        ClientPageHarness h;
        h.on("GET /calendar/connections",
             HttpPeer::Reply::json(200, R"({"connections":[{"id":"k","provider":"google"}]})"));
        h.on("GET /calendar/events",
             HttpPeer::Reply::json(200, R"({"events":[{"id":"1","linked_client_id":"c-1"},{"id":"2","linked_client_id":"c-1"},)"
                                        R"({"id":"3","linked_client_id":"c-1"},{"id":"4","linked_client_id":"c-1"}]})"));
        auto page = h.openShown(kAnn, summaryReply(clientObject("c-1", "Ann")));
        QCOMPARE(page->upcomingEventsForClient().size(), 4);
        // The model returns all four; the cap on what is shown lives in this static constant,
        // pinned here so a change to it shows up in this test.
        QCOMPARE(ClientPageModel::upcomingShown, 3);
    }

    // Among the five sessions, a blank-after-trim summary, a null summary and a missing note give
    // no brief, so only m-2 and m-5 count as recent summaries, in session order; briefMarkdown
    // drops the trailing newline of m-2's brief.
    void briefsSessionsAndMemory()
    {
        ClientPageHarness h;
        QJsonArray items{sessionObject("m-1", {}, noteWith("  \n ")), sessionObject("m-2", {}, noteWith("# Latest\n")),
                         sessionObject("m-3"), sessionObject("m-4", {}, noteWith(QJsonValue::Null)),
                         sessionObject("m-5", {}, noteWith("Older"))};
        QJsonArray memory;
        for (int i = 1; i <= 12; ++i)
            memory.append(memoryObject(QStringLiteral("k-%1").arg(i), QStringLiteral("fact %1").arg(i)));
        auto page = h.openShown(kAnn, summaryReply(clientObject("c-1", "Ann"), 5, items, memory));
        QCOMPARE(meetingIds(page->recentSummaryItems()), (QStringList{"m-2", "m-5"}));
        QCOMPARE(ClientPageModel::briefMarkdown(page->recentSummaryItems().first()), QStringLiteral("# Latest"));
        // Folded, three sessions show whatever their brief, and hasMoreSessions reports the other
        // two; showing all lifts the cap to all five.
        QCOMPARE(meetingIds(page->visibleSessions()), (QStringList{"m-1", "m-2", "m-3"}));
        QVERIFY(page->hasMoreSessions());
        page->setShowAllMeetings(true);
        QCOMPARE(page->visibleSessions().size(), 5);
        // Of the twelve memory items served only eight are kept, and the last kept is fact 8, so
        // the first eight in reply order stay.
        QCOMPARE(page->memoryItems().size(), 8);
        QCOMPARE(page->memoryItems().last().content, QStringLiteral("fact 8"));
    }

    // The fold cap is three: none and exactly three show every session with nothing more, four
    // shows three and reports more.
    void foldedSessions_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("folded");
        QTest::addColumn<bool>("more");
        QTest::newRow("none") << 0 << 0 << false;
        QTest::newRow("three") << 3 << 3 << false;
        QTest::newRow("four") << 4 << 3 << true;
    }

    void foldedSessions()
    {
        QFETCH(int, count);
        QFETCH(int, folded);
        QFETCH(bool, more);
        ClientPageHarness h;
        // count is used both as the reported total and as the number of session objects; these
        // sessions carry no note, so no recent summary appears.
        auto page = h.openShown(kAnn, summaryReply(clientObject("c-1", "Ann"), count, sessions(count)));
        QCOMPARE(page->visibleSessions().size(), folded);
        QCOMPARE(page->hasMoreSessions(), more);
        QVERIFY(page->recentSummaryItems().isEmpty());
    }

    // A default Meeting gets the placeholder title but an explicitly empty title is shown empty,
    // so the fallback applies only to an absent title; the date prefers startsAt over createdAt
    // and returns either string unparsed, even a garbled one.
    void rowTexts()
    {
        Meeting meeting;
        QCOMPARE(ClientPageModel::meetingTitle(meeting), QStringLiteral("Untitled Meeting"));
        meeting.title = QString();
        QCOMPARE(ClientPageModel::meetingTitle(meeting), QString());
        meeting.createdAt = QStringLiteral("2025-06-01");
        QCOMPARE(ClientPageModel::meetingDate(meeting), QStringLiteral("2025-06-01"));
        meeting.startsAt = QStringLiteral("garbled");
        QCOMPARE(ClientPageModel::meetingDate(meeting), QStringLiteral("garbled"));

        // A summary with no note has an empty status line; the note state ready_for_review is
        // shown as ready for review.
        ClientSessionSummary item;
        QCOMPARE(ClientPageModel::statusLine(item), QString());
        item.note = ClientSummaryNote{};
        item.note->state = QStringLiteral("ready_for_review");
        QCOMPARE(ClientPageModel::statusLine(item), QStringLiteral("ready for review"));

        // A default event falls back to a placeholder title and the all-day text; any meeting URL,
        // even whitespace, counts as video.
        CalendarEvent event;
        QCOMPARE(ClientPageModel::eventTitle(event), QStringLiteral("Untitled Event"));
        QCOMPARE(ClientPageModel::eventTimeText(event), QStringLiteral("All day"));
        QVERIFY(!ClientPageModel::hasVideo(event));
        event.meetingUrl = QStringLiteral("  ");
        QVERIFY(ClientPageModel::hasVideo(event));

        // shownEmail hides a missing, empty or whitespace-only address and trims a padded one.
        for (const auto &[email, shown] : {std::pair<std::optional<QString>, std::optional<QString>>{std::nullopt, std::nullopt},
                                          {QString(), std::nullopt},
                                          {QStringLiteral(" \n"), std::nullopt},
                                          {QStringLiteral(" a@b.c "), QStringLiteral("a@b.c")}})
            QCOMPARE(ClientPageModel::shownEmail(makeClient("c", "n", email)), shown);
    }
};

// Built on QCoreApplication, unlike the view tests, which use QTEST_MAIN.
QTEST_GUILESS_MAIN(TestClientDerived)
#include "tst_client_derived.moc"
