/*
 * Tests the home page's list rules and its dashboard widget. HomeLists functions are called
 * directly on event and meeting lists: which upcoming events remain and in what order, which
 * recent sessions show and how they sort, the fallback title, and the precedence of the calendar
 * card states. The Home helper builds a HomeDashboard on a MainWindowFixture loaded with clients,
 * meetings, a connection status and events, hosts it, and waits for the calendar read that showing
 * the page sends. init pins the date context before each test and cleanup resets it, so relative
 * times such as "a minute ago" stay fixed.
 */
#include "MainWindowFixture.h"
#include "components/CalendarEventRow.h"
#include "shell/HomeLists.h"
#include "shell/RecentSessionRow.h"
#include "style/Divider.h"
#include "components/EventMetaLabel.h"

#include <QLabel>
#include <QScrollBar>
#include <QPushButton>

using namespace cobblewick;
using namespace cobblewick::testing;

namespace {

// Builds an event whose title comes from its id. Start and end stay raw strings, so unreadable or
// date-only values reach HomeLists as they are.
CalendarEvent calendarEvent(const char *id, std::optional<QString> startsAt, std::optional<QString> endsAt = std::nullopt)
{
    CalendarEvent e;
    e.id = QString::fromLatin1(id);
    e.title = QStringLiteral("Event %1").arg(e.id);
    e.startsAt = std::move(startsAt);
    e.endsAt = std::move(endsAt);
    return e;
}

// Builds a meeting with an optional start, status and creation time. A start that is set but empty
// or unreadable stays distinct from an absent one.
Meeting meeting(const char *id, std::optional<QString> startsAt, std::optional<QString> status = std::nullopt,
                std::optional<QString> createdAt = std::nullopt)
{
    Meeting m;
    m.id = QString::fromLatin1(id);
    m.startsAt = std::move(startsAt);
    m.status = std::move(status);
    m.createdAt = std::move(createdAt);
    return m;
}

// Collects each item's id in list order, so filtering and ordering are compared as id lists.
template<class T>
QStringList ids(const QList<T> &items)
{
    QStringList out;
    for (const T &item : items)
        out << item.id;
    return out;
}

// The row names below put the pinned now at 12:00:00 UTC: at("11:59:30") is 30 s before it, and
// at("11:58:59") is 61 s before it.
QString at(const char *time) // today, 2025-03-05, UTC
{
    return QStringLiteral("2025-03-05T%1Z").arg(QLatin1String(time));
}

// The home page alone, with the two callbacks of the window recorded.
struct Home {
    // Its h member gives the model, the recorded requests and the peer that answers them, and
    // window keeps the hosted page alive.
    MainWindowFixture f;
    // The page under test, set in the constructor.
    HomeDashboard *page = nullptr;
    // Records each callback call as "note <id>" or "client <id>", in call order.
    QStringList opened;

    // The fixture is filled and loaded before the page is built, so the dashboard is created on a
    // loaded model.
    explicit Home(const QList<QByteArray> &meetings = {}, const QByteArray &status = QByteArray(),
                  const QList<QByteArray> &events = {}, const QByteArray &clientName = "Ada Lovelace")
    {
        f.setClients({clientJson("c-1", clientName, "ada@example.com")});
        f.setMeetings(meetings);
        f.setConnection(status);
        f.setEvents(events);
        f.load();
        page = new HomeDashboard(
            *f.h.model, [this](const QString &id) { opened << "note " + id; },
            [this](const QString &id) { opened << "client " + id; });
        // Requests from loading are dropped here, so the count below and later takeRequests calls
        // see only what hosting and the test itself send.
        f.h.peer.takeRequests();
        f.window = viewtest::host(page, {760, 640}, 0);
        // The show's read; under load a second one has been seen, which drain() lets end.
        QTRY_VERIFY(f.h.requests().count(QStringLiteral("GET /calendar/connections")) >= 1);
        f.h.drain();
        viewtest::settle();
    }
    template<typename T = QWidget>
    T *find(const char *name) const { return page->findChild<T *>(QLatin1String(name)); }
    // The card shows either a status message or the empty message. Returns whichever is found
    // first, or an empty string when neither exists, as when events are listed.
    QString cardMessage() const
    {
        auto *label = find<QLabel>("calendarStatusMessage");
        if (!label)
            label = find<QLabel>("upcomingEmptyMessage");
        return label ? label->text() : QString();
    }
};

} // namespace

class HomeTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        isolateSettings("tst_home");
        viewtest::installStyle();
    }
    // The pinned clock is what HomeLists and the page read. cleanup restores the context,
    // including the one aBareDateIsMidnightInTheUsersZone sets.
    void init() { pinDates(); }
    void cleanup() { DateText::resetContext(); }

    // An event whose end is more than a minute past drops out, and one exactly a minute past
    // stays. Without an end, an event that started 59 s ago stays. Survivors sort by start,
    // undated ones after dated ones, ties and undated ones in input order, and only the first five
    // are kept.
    void upcomingEvents_data()
    {
        QTest::addColumn<QList<CalendarEvent>>("events");
        QTest::addColumn<QStringList>("shown");

        QTest::newRow("ended 30 s ago stays, 61 s ago goes")
            << QList<CalendarEvent>{calendarEvent("recent", at("11:00:00"), at("11:59:30")),
                                    calendarEvent("gone", at("11:00:00"), at("11:58:59"))}
            << QStringList{"recent"};
        QTest::newRow("a minute ago exactly stays") << QList<CalendarEvent>{calendarEvent("edge", at("11:00:00"), at("11:59:00"))}
                                                    << QStringList{"edge"};
        // The end at 10:00 has passed even though the start at 13:00 is ahead, so the event is
        // dropped.
        QTest::newRow("the end decides over a future start")
            << QList<CalendarEvent>{calendarEvent("ended", at("13:00:00"), at("10:00:00"))} << QStringList{};
        QTest::newRow("no end, started 59 s ago") << QList<CalendarEvent>{calendarEvent("started", at("11:59:01"))}
                                                  << QStringList{"started"};
        QTest::newRow("no dates come after dated ones, in order")
            << QList<CalendarEvent>{calendarEvent("x", {}), calendarEvent("late", at("15:00:00")), calendarEvent("y", {}),
                                    calendarEvent("early", at("13:00:00"))}
            << QStringList{"early", "late", "x", "y"};
        // "odd" has an unreadable end and a start a day earlier. It is kept and sorts before
        // "later" by that start.
        QTest::newRow("an unreadable end keeps it, placed by its start")
            << QList<CalendarEvent>{calendarEvent("later", at("14:00:00")),
                                    calendarEvent("odd", QStringLiteral("2025-03-04T10:00:00Z"), QStringLiteral("soon"))}
            << QStringList{"odd", "later"};
        QTest::newRow("equal starts keep their order")
            << QList<CalendarEvent>{calendarEvent("b", at("14:00:00")), calendarEvent("a", at("14:00:00"))} << QStringList{"b", "a"};
        QTest::newRow("seven give the five earliest")
            << QList<CalendarEvent>{calendarEvent("7", at("19:00:00")), calendarEvent("1", at("13:00:00")), calendarEvent("6", at("18:00:00")),
                                    calendarEvent("2", at("14:00:00")), calendarEvent("5", at("17:00:00")), calendarEvent("3", at("15:00:00")),
                                    calendarEvent("4", at("16:00:00"))}
            << QStringList{"1", "2", "3", "4", "5"};
        // A bare date is midnight at the start of that day in the zone of the user.
        QTest::newRow("an end dated today goes, tomorrow stays")
            << QList<CalendarEvent>{calendarEvent("today", at("09:00:00"), QStringLiteral("2025-03-05")),
                                    calendarEvent("tomorrow", at("09:00:00"), QStringLiteral("2025-03-06"))}
            << QStringList{"tomorrow"};
    }

    void upcomingEvents()
    {
        QFETCH(QList<CalendarEvent>, events);
        QFETCH(QStringList, shown);
        QCOMPARE(ids(HomeLists::upcomingEvents(events)), shown);
    }

    void aBareDateIsMidnightInTheUsersZone()
    {
        // 06:00 UTC is 22:00 the day before in Los Angeles: an end dated that local day's
        // tomorrow (midnight there, 08:00 UTC) has not passed, though UTC midnight has.
        DateText::setContext(DateContext{QTimeZone("America/Los_Angeles"), QLocale(QStringLiteral("en_US")),
                                         [] { return QDateTime(QDate(2025, 3, 5), QTime(6, 0), Qt::UTC); }});
        // The first end is the local midnight that began the local day, already passed at 22:00
        // local, so only the second event remains.
        const QList<CalendarEvent> events{calendarEvent("yesterday", {}, QStringLiteral("2025-03-04")),
                                          calendarEvent("tomorrow", {}, QStringLiteral("2025-03-05"))};
        QCOMPARE(ids(HomeLists::upcomingEvents(events)), QStringList{"tomorrow"});
    }

    // A status equal to "scheduled" in any letter case hides a meeting. No status, other words,
    // and "scheduled " with a trailing space keep it. Meetings sort latest first by start, or by
    // creation time when the start is absent, and the first five are kept.
    void recentSessions_data()
    {
        QTest::addColumn<QList<Meeting>>("meetings");
        QTest::addColumn<QStringList>("shown");

        QTest::newRow("scheduled in any case goes; none or a spaced word stays")
            << QList<Meeting>{meeting("a", at("09:00:00"), QStringLiteral("Scheduled")),
                              meeting("b", at("08:00:00"), QStringLiteral("SCHEDULED")),
                              meeting("c", at("07:00:00")), meeting("d", at("06:00:00"), QStringLiteral("scheduled ")),
                              meeting("e", at("05:00:00"), QStringLiteral("completed"))}
            << QStringList{"c", "d", "e"};
        QTest::newRow("latest first, creation when no start")
            << QList<Meeting>{meeting("old", at("01:00:00")), meeting("created", {}, {}, at("03:00:00")),
                              meeting("new", at("05:00:00"))}
            << QStringList{"new", "created", "old"};
        // QString() sets the start to an empty value rather than leaving it absent, so the
        // creation time is not used in its place. Both unreadable starts follow the dated meeting
        // and keep their input order, even though "bad" has the later creation time.
        QTest::newRow("an unreadable start is not replaced and sorts last")
            << QList<Meeting>{meeting("odd", QString(), {}, at("10:00:00")), meeting("dated", at("01:00:00")),
                              meeting("bad", QStringLiteral("later"), {}, at("11:00:00"))}
            << QStringList{"dated", "odd", "bad"};
        QTest::newRow("equal keys keep their order")
            << QList<Meeting>{meeting("b", at("09:00:00")), meeting("a", at("09:00:00"))} << QStringList{"b", "a"};
        QTest::newRow("seven give the five latest")
            << QList<Meeting>{meeting("1", at("01:00:00")), meeting("7", at("07:00:00")), meeting("2", at("02:00:00")),
                              meeting("6", at("06:00:00")), meeting("3", at("03:00:00")), meeting("5", at("05:00:00")),
                              meeting("4", at("04:00:00"))}
            << QStringList{"7", "6", "5", "4", "3"};
    }

    void recentSessions()
    {
        QFETCH(QList<Meeting>, meetings);
        QFETCH(QStringList, shown);
        QCOMPARE(ids(HomeLists::recentSessions(meetings)), shown);
    }

    void recentTitle_data()
    {
        QTest::addColumn<std::optional<QString>>("title");
        QTest::addColumn<QString>("shown");
        // A missing or whitespace-only title shows as "Untitled Meeting". Otherwise only the ends
        // are trimmed.
        QTest::newRow("absent") << std::optional<QString>() << "Untitled Meeting";
        QTest::newRow("blank") << std::optional<QString>(QStringLiteral(" \n\t ")) << "Untitled Meeting";
        QTest::newRow("trimmed, inner spaces kept") << std::optional<QString>(QStringLiteral("\n Weekly  sync \n"))
                                                    << "Weekly  sync";
    }

    void recentTitle()
    {
        QFETCH(std::optional<QString>, title);
        QFETCH(QString, shown);
        Meeting m;
        m.title = title;
        QCOMPARE(HomeLists::recentTitle(m), shown);
    }

    // A sync error wins over every other flag, and a reconnect need wins over the connection
    // state. Only a connected calendar reaches the choice between events and noEvents, and a
    // calendar that is not connected shows notConnected even with events.
    void upcomingPrecedence_data()
    {
        QTest::addColumn<bool>("syncError");
        QTest::addColumn<bool>("needsReconnect");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("anyEvents");
        QTest::addColumn<HomeLists::Upcoming>("shown");
        using U = HomeLists::Upcoming;
        QTest::newRow("every flag") << true << true << true << true << U::syncError;
        QTest::newRow("sync error, not connected") << true << false << false << false << U::syncError;
        QTest::newRow("reconnect, not connected") << false << true << false << true << U::needsReconnect;
        QTest::newRow("not connected, events") << false << false << false << true << U::notConnected;
        QTest::newRow("connected, none left") << false << false << true << false << U::noEvents;
        QTest::newRow("connected, events") << false << false << true << true << U::events;
    }

    void upcomingPrecedence()
    {
        QFETCH(bool, syncError);
        QFETCH(bool, needsReconnect);
        QFETCH(bool, connected);
        QFETCH(bool, anyEvents);
        QFETCH(HomeLists::Upcoming, shown);
        QCOMPARE(HomeLists::upcoming(syncError, needsReconnect, connected, anyEvents), shown);
    }

    // Each status shows its own message and button. Clicking opens the browser when the calendar
    // is not connected or needs reconnecting, and rereads the connections after a sync error. With
    // status ok and no events there is no button, so the test stops after the message. Events in
    // the model give no rows while the card shows a problem.
    void theCardFollowsTheModel_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<bool>("events");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("click"); // the request a click sends first

        QTest::newRow("not connected") << QByteArray() << false << "Calendar is not connected."
                                       << "Connect Google Calendar" << "browser";
        QTest::newRow("needs reconnect") << QByteArray("needs_reconnect") << true
                                         << "Google Calendar needs reconnecting." << "Reconnect Google Calendar"
                                         << "browser";
        QTest::newRow("sync error") << QByteArray("error") << true << "Google Calendar could not sync."
                                    << "Retry Calendar Sync" << "GET /calendar/connections";
        QTest::newRow("no events") << QByteArray("ok") << false << "No upcoming events." << "" << "";
    }

    void theCardFollowsTheModel()
    {
        QFETCH(QByteArray, status);
        QFETCH(bool, events);
        QFETCH(QString, message);
        QFETCH(QString, button);
        QFETCH(QString, click);
        Home home({}, status,
                  events ? QList<QByteArray>{R"({"id":"e-1","starts_at":"2025-03-05T15:00:00Z"})"} : QList<QByteArray>{});
        QCOMPARE(home.cardMessage(), message);
        QVERIFY(home.page->findChildren<CalendarEventRow *>().isEmpty());
        auto *action = home.find<QPushButton>("calendarStatusButton");
        QCOMPARE(action ? action->text() : QString(), button);
        if (!action)
            return;
        QVERIFY(action->isEnabled());
        QVERIFY(!home.find("calendarCancelButton")->isVisible());
        // Requests are cleared so waitForRequest sees only what the click sends. browserAnswers is
        // false so the browser wait stays open while the busy state is checked.
        home.f.h.peer.takeRequests();
        home.f.h.browserAnswers = false;
        action->click();
        if (click == QLatin1String("browser")) {
            // While the browser is waited for, the card offers to stop waiting.
            QTRY_COMPARE(home.f.h.opened.size(), 1);
            QVERIFY(home.f.h.model->busy());
            QVERIFY(!action->isEnabled());
            auto *cancel = home.find<QPushButton>("calendarCancelButton");
            QTRY_VERIFY(cancel->isVisible());
            // Cancelling the wait ends busy, re-enables the button and hides the cancel button,
            // and leaves no error message.
            cancel->click();
            QTRY_VERIFY(!home.f.h.model->busy());
            QVERIFY(action->isEnabled());
            QVERIFY(!cancel->isVisible());
            QVERIFY(!home.f.h.model->errorMessage());
        } else {
            home.f.waitForRequest(click);
            QVERIFY(home.f.h.opened.isEmpty());
        }
    }

    void eventsListAtMostFive()
    {
        QList<QByteArray> events;
        // %1 is replaced by i in both the id and the hour digit, and %2 by 6 + i / 3 in the day
        // digit. Starts therefore grow with i and lie after the pinned day, so only e-0 to e-4
        // should become rows, with no status card since the connection is ok.
        for (int i = 0; i < 7; ++i)
            events << QStringLiteral("{\"id\":\"e-%1\",\"title\":\"Event\",\"starts_at\":\"2025-03-0%2T1%1:00:00Z\"}")
                          .arg(i)
                          .arg(6 + i / 3)
                          .toUtf8();
        Home home({}, "ok", events);
        const QList<CalendarEventRow *> rows = home.page->findChildren<CalendarEventRow *>();
        QCOMPARE(rows.size(), 5);
        QCOMPARE(rows.first()->event().id, QStringLiteral("e-0"));
        QVERIFY(!home.find("calendarStatusCard"));
    }

    // A delete whose reply hangs keeps the model busy: the card button is disabled while recent
    // rows stay enabled. The test waits until the peer holds the request, answers it with a 500,
    // and awaits the pending call before checking that the button is enabled again.
    void busyDisablesTheCardButtonOnly()
    {
        Home home({meetingJson("m-1", R"("title":"One")")});
        auto *action = home.find<QPushButton>("calendarStatusButton");
        home.f.h.once("DELETE /meetings/m-2", HttpPeer::Reply::hang());
        auto pending = home.f.h.model->deleteMeeting(QStringLiteral("m-2"));
        QVERIFY(home.f.h.model->busy());
        QVERIFY(!action->isEnabled());
        for (RecentSessionRow *row : home.page->findChildren<RecentSessionRow *>())
            QVERIFY(row->isEnabled());
        QTRY_COMPARE(home.f.h.peer.heldCount(), 1);
        QVERIFY(home.f.h.peer.answerHeld(HttpPeer::Reply::json(500, errorReply("no"))));
        QCoro::waitFor(std::move(pending));
        QVERIFY(action->isEnabled());
    }

    // Dividers sit only between shown rows: five rows out of seven give four, and one row gives
    // none.
    void recentRows_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("dividers");
        QTest::newRow("none") << 0 << 0;
        QTest::newRow("one") << 1 << 0;
        QTest::newRow("five of seven") << 7 << 4;
    }

    void recentRows()
    {
        QFETCH(int, count);
        QFETCH(int, dividers);
        QList<QByteArray> meetings;
        // Meeting i is created on day 1 + i, so the last one built is the newest and m-(count - 1)
        // heads the list. With seven meetings, m-6 comes first.
        for (int i = 0; i < count; ++i)
            meetings << meetingJson("m-" + QByteArray::number(i), R"("title":"Session","created_at":"2025-03-0)"
                                                                       + QByteArray::number(1 + i) + R"(T10:00:00Z")");
        Home home(meetings);
        const QList<RecentSessionRow *> rows = home.page->findChildren<RecentSessionRow *>();
        QCOMPARE(rows.size(), std::min(count, 5));
        QCOMPARE(home.find("recentSessionsSection")->findChildren<Divider *>().size(), dividers);
        QCOMPARE(bool(home.find("recentSessionsEmpty")), count == 0);
        if (count == 0) {
            QCOMPARE(home.find<QLabel>("recentSessionsEmpty")->text(), QStringLiteral("No recent sessions."));
            return;
        }
        QCOMPARE(rows.first()->meeting().id, QStringLiteral("m-%1").arg(count - 1));
    }

    // Rows come newest created first: m-1, m-2, m-3. The blank title falls back, " Intro " is
    // trimmed, a known client shows its name, a meeting with no client id shows "No client", and
    // an id with no matching client shows "Unknown client". The markup title stays literal because
    // the label uses plain text.
    void recentRowShowsTitleAndClientAndOpensTheNote()
    {
        Home home({meetingJson("m-1", R"("title":"  \n ","client_id":"c-1","created_at":"2025-03-03T10:00:00Z")"),
                   meetingJson("m-2", R"("title":" Intro ","created_at":"2025-03-02T10:00:00Z")"),
                   meetingJson("m-3", R"("title":"<b>Bold</b> & co","client_id":"c-9","created_at":"2025-03-01T10:00:00Z")")});
        const QList<RecentSessionRow *> rows = home.page->findChildren<RecentSessionRow *>();
        QCOMPARE(rows.size(), 3);
        const auto client = [](RecentSessionRow *row) {
            return row->findChild<EventMetaLabel *>(QStringLiteral("recentSessionClient"))->title();
        };
        QCOMPARE(rows[0]->title(), QStringLiteral("Untitled Meeting"));
        QCOMPARE(client(rows[0]), QStringLiteral("Ada Lovelace"));
        QCOMPARE(rows[1]->title(), QStringLiteral("Intro"));
        QCOMPARE(client(rows[1]), QStringLiteral("No client"));
        QCOMPARE(rows[2]->title(), QStringLiteral("<b>Bold</b> & co"));
        QCOMPARE(rows[2]->findChild<QLabel *>(QStringLiteral("recentSessionTitle"))->textFormat(), Qt::PlainText);
        QCOMPARE(client(rows[2]), QStringLiteral("Unknown client"));

        // Clicking a row calls the note callback with that row's meeting id.
        QTest::mouseClick(rows[1], Qt::LeftButton);
        QCOMPARE(home.opened, QStringList{"note m-2"});
    }

    // A title with a line break, a separator or a tab takes one line, as its spaced twin does.
    void recentRowsTakeOneLine_data()
    {
        QTest::addColumn<QByteArray>("title"); // as the backend's JSON spells it
        QTest::newRow("line feed") << QByteArray(R"(Weekly\nsync)");
        QTest::newRow("CR LF") << QByteArray(R"(Weekly\r\nsync)");
        QTest::newRow("carriage return") << QByteArray(R"(Weekly\rsync)");
        QTest::newRow("line separator") << QByteArray(R"(Weekly\u2028sync)");
        QTest::newRow("paragraph separator") << QByteArray(R"(Weekly\u2029sync)");
        QTest::newRow("tab") << QByteArray(R"(Weekly\tsync)");
    }

    void recentRowsTakeOneLine()
    {
        QFETCH(QByteArray, title);
        // The JSON escape becomes a line break, separator or tab in the title. The label shows it
        // as one space, and both the row and the label match the heights of the plain "Weekly
        // sync" row.
        Home home({meetingJson("m-1", R"("title":")" + title + R"(","created_at":"2025-03-03T10:00:00Z")"),
                   meetingJson("m-2", R"("title":"Weekly sync","created_at":"2025-03-02T10:00:00Z")")});
        const QList<RecentSessionRow *> rows = home.page->findChildren<RecentSessionRow *>();
        QCOMPARE(rows.size(), 2);
        const auto label = [](RecentSessionRow *row) {
            return row->findChild<QLabel *>(QStringLiteral("recentSessionTitle"));
        };
        QCOMPARE(label(rows[0])->text(), QStringLiteral("Weekly sync"));
        QCOMPARE(rows[0]->height(), rows[1]->height());
        QCOMPARE(label(rows[0])->height(), label(rows[1])->height());
    }

    // Names and titles from the backend are cut, never widen the page past its window.
    void longTextsStayInsideThePage()
    {
        // A 300-character word with no break points is used for the event title, the meeting title
        // and the client name. The page must gain no horizontal scroll range, and each of the two
        // rows must lie wholly inside the viewport.
        const QByteArray longWord(300, 'W');
        const QByteArray event = "{\"id\":\"e-1\",\"title\":\"" + longWord
                                 + "\",\"starts_at\":\"2025-03-06T10:00:00Z\",\"ends_at\":\"2025-03-06T11:00:00Z\","
                                   "\"linked_client_id\":\"c-1\"}";
        const QByteArray meeting =
            "\"title\":\"" + longWord + "\",\"client_id\":\"c-1\",\"created_at\":\"2025-03-03T10:00:00Z\"";
        Home home({meetingJson("m-1", meeting)}, "ok", {event}, "Ada " + longWord);
        QCOMPARE(home.page->horizontalScrollBar()->maximum(), 0);
        const QWidget *viewport = home.page->viewport();
        QList<QWidget *> rows;
        for (QWidget *row : home.page->findChildren<RecentSessionRow *>())
            rows << row;
        for (QWidget *row : home.page->findChildren<CalendarEventRow *>())
            rows << row;
        QCOMPARE(rows.size(), 2);
        for (QWidget *row : std::as_const(rows))
            QVERIFY(viewport->rect().contains(QRect(row->mapTo(viewport, QPoint(0, 0)), row->size())));
        viewtest::screenshot(home.f.window.get(), QStringLiteral("home-long-texts"));
    }

    // Hiding the page sends nothing. Showing it again sends the calendar connections read, and
    // that is the only request recorded.
    void theCalendarLoadsOnEveryShow()
    {
        Home home;
        home.f.h.peer.takeRequests();
        home.page->hide();
        viewtest::settle();
        QVERIFY(home.f.h.requests().isEmpty());
        home.page->show();
        home.f.waitForRequest(QStringLiteral("GET /calendar/connections"));
        QCOMPARE(home.f.h.requests(), QStringList{"GET /calendar/connections"});
    }
};


// QTEST_MAIN provides main to run the slots. The moc file is included because the Q_OBJECT class
// is declared in this source file.
QTEST_MAIN(HomeTest)
#include "tst_home.moc"
