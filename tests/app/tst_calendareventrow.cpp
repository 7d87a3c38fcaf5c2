/*
 * Tests CalendarEventRow, a row built from the app model and a CalendarEvent, with one callback
 * taking a meeting id for notes and one taking a client id to open. Fixture fixes DateText's zone,
 * locale and clock, signs in through AppModelHarness, loads clients from a canned GET /clients
 * reply and drops the recorded requests. Each test therefore starts with a known client list and
 * no requests. Tests script HTTP replies on the harness (once, on, or hang followed by answerHeld)
 * and check labels, menu entries, enabled states, callbacks and the requests sent. The fixture
 * deletes the row's window before it resets the date context.
 */
#include "AppModelHarness.h"
#include "ViewTest.h"
#include "client/MeetingDateBadge.h"
#include "components/CalendarEventRow.h"
#include "components/EventDateBadge.h"
#include "components/DateText.h"
#include "components/EventActionIcon.h"
#include "components/EventMetaLabel.h"
#include "style/ElidedButton.h"
#include "style/ElidedLabel.h"
#include "style/PlainText.h"

#include <QJsonDocument>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>

using namespace cobblewick;
using namespace cobblewick::testing;

namespace {

// The id ev/1 appears percent-encoded as ev%2F1 in request paths; the times give 9:30 AM to 10:15
// AM in the UTC context.
CalendarEvent makeEvent(std::optional<QString> title = QStringLiteral("Weekly session"))
{
    CalendarEvent e;
    e.id = QStringLiteral("ev/1");
    e.title = std::move(title);
    e.startsAt = QStringLiteral("2025-03-04T09:30:00Z");
    e.endsAt = QStringLiteral("2025-03-04T10:15:00Z");
    return e;
}

struct Fixture {
    // Each entry is one client's JSON, joined with commas into the clients array. For example, two
    // fragments give {"clients":[a,b]} and none gives an empty array.
    explicit Fixture(const QList<QByteArray> &clients = {})
    {
        // A fixed zone, locale and clock make formatted times and month names the same on every
        // machine.
        DateText::setContext(DateContext{QTimeZone("UTC"), QLocale(QStringLiteral("en_US")),
                                         [] { return QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC); }});
        h.signIn();
        h.once("GET /clients", HttpPeer::Reply::json(200, R"({"clients":[)" + clients.join(',') + "]}"));
        QCoro::waitFor(h.model->loadClients());
        // Dropping the setup's requests lets tests count only their own; menuItemsLinkTheEvent
        // expects exactly 2 after one link.
        h.peer.takeRequests();
    }
    ~Fixture()
    {
        // The window goes first, while the date context it was built with is still set.
        window.reset();
        DateText::resetContext();
    }

    CalendarEventRow *show(const CalendarEvent &e)
    {
        // The callbacks record into notes and clients, which tests compare after clicks.
        row = new CalendarEventRow(
            *h.model, e, [this](const QString &id) { notes << id; }, [this](const QString &id) { clients << id; });
        window = viewtest::host(row, {620, 110});
        return row;
    }
    template<typename T = QWidget>
    T *find(const char *name) const { return row->findChild<T *>(QLatin1String(name)); }
    ElidedButton *menuButton() const { return find<ElidedButton>("eventClientMenu"); }
    // Lists menu texts in order, with each separator shown as "--".
    QStringList menuItems() const
    {
        QStringList out;
        for (QAction *a : menuButton()->menu()->actions())
            out << (a->isSeparator() ? QStringLiteral("--") : a->text());
        return out;
    }
    // Matches the action's text exactly, so names with & must be given with the doubled &&; null
    // when no action matches.
    QAction *item(const QString &text) const
    {
        for (QAction *a : menuButton()->menu()->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }

    AppModelHarness h;
    CalendarEventRow *row = nullptr;
    std::unique_ptr<QWidget> window;
    QStringList notes;
    QStringList clients;
};

} // namespace

class CalendarEventRowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { viewtest::installStyle(); }

    // Every month's name shows whole inside the badge, in locales without short month names too.
    void everyMonthFitsTheBadge_data()
    {
        QTest::addColumn<QString>("locale");
        for (const char *locale : {"C", "de_DE", "fa_IR", "ar_EG", "ru_RU"})
            QTest::newRow(locale) << QString::fromLatin1(locale);
    }

    void everyMonthFitsTheBadge()
    {
        QFETCH(QString, locale);
        DateText::setContext(DateContext{QTimeZone::utc(), QLocale(locale),
                                         [] { return QDateTime(QDate(2026, 1, 1), QTime(12, 0), QTimeZone::utc()); }});
        // The guard resets the date context even when a failing QCOMPARE returns early.
        const auto restore = qScopeGuard([] { DateText::resetContext(); });
        // Checks both the default badge size and the meeting badge size.
        for (const QSize size : {EventDateBadge::Look{}.size, MeetingDateBadge::meetingLook.size}) {
            EventDateBadge badge(std::nullopt, EventDateBadge::Look{size});
            auto *month = badge.findChild<QLabel *>(QStringLiteral("eventBadgeMonth"));
            // Days 1, 31, …, 361 after 1 January 2026 fall in each of the twelve months, since the
            // step of 30 never skips one.
            for (int day = 1; day < 365; day += 30) {
                const QDate date = QDate(2026, 1, 1).addDays(day);
                badge.setDateString(date.toString(Qt::ISODate));
                const QString name = DateText::month(date.toString(Qt::ISODate));
                QCOMPARE(month->text(), name);
                // The month label must equal DateText::month and fit in the badge width.
                QVERIFY2(QFontMetrics(month->font()).horizontalAdvance(name) <= size.width(), qPrintable(name));
            }
        }
    }

    void showsTitleTimeAndVideo_data()
    {
        QTest::addColumn<std::optional<QString>>("title");
        QTest::addColumn<std::optional<QString>>("startsAt");
        QTest::addColumn<std::optional<QString>>("endsAt");
        QTest::addColumn<std::optional<QString>>("meetingUrl");
        QTest::addColumn<QString>("shownTitle");
        QTest::addColumn<QString>("shownTime");
        QTest::addColumn<bool>("video");

        const std::optional<QString> none;
        const std::optional<QString> start = QStringLiteral("2025-03-04T09:30:00Z");
        const std::optional<QString> end = QStringLiteral("2025-03-04T10:15:00Z");
        QTest::newRow("both times, link") << std::optional<QString>("Intake") << start << end
                                          << std::optional<QString>("https://meet.example/x") << "Intake"
                                          << "9:30 AM-10:15 AM" << true;
        // Without a title the placeholder shows; a start with no end shows a single time.
        QTest::newRow("no title") << none << start << none << none << "Untitled Event" << "9:30 AM" << false;
        // An empty title stays empty with no placeholder; no start gives "All day"; an empty link
        // hides the video label.
        QTest::newRow("empty title, empty link") << std::optional<QString>("") << none << none
                                                 << std::optional<QString>("") << "" << "All day" << false;
        // Markup in the title shows literally; a start without a zone suffix and an end of "soon"
        // fall back to "All day".
        QTest::newRow("unreadable times") << std::optional<QString>("<b>Plan</b>")
                                          << std::optional<QString>("2025-03-04T09:30:00") << std::optional<QString>("soon")
                                          << none << "<b>Plan</b>" << "All day" << false;
    }

    void showsTitleTimeAndVideo()
    {
        QFETCH(std::optional<QString>, title);
        QFETCH(std::optional<QString>, startsAt);
        QFETCH(std::optional<QString>, endsAt);
        QFETCH(std::optional<QString>, meetingUrl);
        QFETCH(QString, shownTitle);
        QFETCH(QString, shownTime);
        QFETCH(bool, video);
        Fixture f;
        CalendarEvent e = makeEvent(title);
        e.startsAt = startsAt;
        e.endsAt = endsAt;
        e.meetingUrl = meetingUrl;
        f.show(e);
        auto *titleLabel = f.find<QLabel>("eventTitle");
        QCOMPARE(titleLabel->text(), shownTitle);
        QCOMPARE(titleLabel->textFormat(), Qt::PlainText);
        // Turns U+202F into a space and removes DateText's isolate marks, so the expected times
        // can be plain ASCII.
        const auto plain = [](QString s) {
            return s.replace(QChar(0x202f), u' ')
                .remove(DateText::firstStrongIsolate)
                .remove(DateText::popDirectionalIsolate);
        };
        const std::optional<QString> start = QStringLiteral("2025-03-04T09:30:00Z");
        QCOMPARE(plain(f.find<EventMetaLabel>("eventTime")->title()), shownTime);
        QCOMPARE(f.find<EventMetaLabel>("eventVideo")->isVisible(), video);
        QCOMPARE(f.find<EventMetaLabel>("eventVideo")->title(), QStringLiteral("Video"));
        // The badge shows 4 and Mar only when the start equals the readable UTC start; otherwise
        // it shows "--" and an empty month.
        QCOMPARE(f.find<QLabel>("eventBadgeDay")->text(), startsAt == start ? QStringLiteral("4") : QStringLiteral("--"));
        QCOMPARE(f.find<QLabel>("eventBadgeMonth")->text(), startsAt == start ? QStringLiteral("Mar") : QString());
    }

    void menuListsNoClientThenEveryClient()
    {
        Fixture f({clientJson("c-1", "Smith & Jones"), clientJson("c-2", "Ada")});
        f.show(makeEvent());
        QCOMPARE(f.menuButton()->text(), QStringLiteral("Assign client"));
        // The & is doubled so the menu shows it instead of taking it as a mnemonic.
        QCOMPARE(f.menuItems(), (QStringList{"No Client", "--", "Smith && Jones", "Ada"}));

        CalendarEvent linked = makeEvent();
        linked.linkedClientId = QStringLiteral("c-1");
        f.row->setEvent(linked);
        QCOMPARE(f.menuButton()->text(), QStringLiteral("Smith && Jones"));
        linked.linkedClientId = QStringLiteral("c-gone");
        f.row->setEvent(linked);
        // A linked id with no loaded client shows "Unknown client".
        QCOMPARE(f.menuButton()->text(), QStringLiteral("Unknown client"));

        Fixture empty;
        empty.show(makeEvent());
        // With no clients loaded the menu holds only "No Client", without a separator.
        QCOMPARE(empty.menuItems(), QStringList{"No Client"});
    }

    // Line breaks and tabs from the backend show as spaces: the title keeps one line, and no
    // menu item grows a shortcut column.
    void backendTextsShowOnOneLine_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        QTest::newRow("line feed, tab") << "Weekly\nsync"
                                        << "Smith\tJones";
        QTest::newRow("CR LF, separators") << "Weekly\r\nsync" << QStringLiteral("Smith\u2028Jones\u2029");
    }

    void backendTextsShowOnOneLine()
    {
        QFETCH(QString, title);
        QFETCH(QString, name);
        // QJsonDocument builds the client JSON so the tab and separator characters are escaped
        // correctly.
        Fixture f({QJsonDocument(QJsonObject{{"id", "c-1"}, {"name", name}}).toJson(QJsonDocument::Compact)});
        CalendarEvent e = makeEvent(title);
        e.linkedClientId = QStringLiteral("c-1");
        f.show(e);
        auto *titleLabel = f.find<QLabel>("eventTitle");
        QCOMPARE(titleLabel->text(), QStringLiteral("Weekly sync"));
        QLabel spaced(QStringLiteral("Weekly sync"));
        spaced.setFont(titleLabel->font());
        // The title must be as tall as a one-line label in the same font.
        QCOMPARE(titleLabel->sizeHint().height(), spaced.sizeHint().height());
        const QString shownName = PlainText::oneLine(name);
        QCOMPARE(f.menuButton()->text(), shownName);
        QCOMPARE(f.menuItems(), (QStringList{"No Client", "--", shownName}));
        QMenu plain;
        plain.addAction(QStringLiteral("No Client"));
        plain.addSeparator();
        plain.addAction(shownName);
        QCOMPARE(f.menuButton()->menu()->sizeHint(), plain.sizeHint());
    }

    // The menu button shows its whole text beside its symbol and arrow when the row has
    // room; a narrow row cuts the text first, and the button never runs into its
    // neighbours.
    void menuButtonGivesWayToItsNeighbours_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("whole");
        // Widths of 620, 470 and 700 with the names shown; only the first row expects the name
        // uncut.
        QTest::newRow("room") << 620 << QByteArray("Alexandra Montgomery-Smythe") << true;
        QTest::newRow("narrow") << 470 << QByteArray("Alexandra Montgomery-Smythe") << false;
        QTest::newRow("a very long name") << 700 << QByteArray("Ada " + QByteArray(300, 'W')) << false;
    }

    void menuButtonGivesWayToItsNeighbours()
    {
        QFETCH(int, width);
        QFETCH(QByteArray, name);
        QFETCH(bool, whole);
        Fixture f({clientJson("c-1", name)});
        CalendarEvent e = makeEvent(QStringLiteral("Leadership coaching: quarterly goals"));
        e.linkedClientId = QStringLiteral("c-1");
        f.show(e);
        f.window->resize(width, 110);
        viewtest::settle();
        ElidedButton *button = f.menuButton();
        // The button's shown text equals its full text only when the row has room.
        QCOMPARE(button->shownText() == button->text(), whole);
        // However much is cut, some text stays.
        QVERIFY(!button->shownText().isEmpty());
        const auto rect = [&f](QWidget *w) { return QRect(w->mapTo(f.row, QPoint(0, 0)), w->size()); };
        // Title, menu button and open-client icon must sit left to right without touching, and the
        // meeting icon stays inside the row.
        QVERIFY(rect(f.find("eventTitle")).right() < rect(button).left());
        QVERIFY(rect(button).right() < rect(f.find("eventOpenClient")).left());
        QVERIFY(f.row->rect().contains(rect(f.find("eventOpenMeeting"))));
        // The event's own time is never what gives way to the client's name.
        auto *time = f.find("eventTime")->findChild<ElidedLabel *>(QStringLiteral("eventMetaTitle"));
        QCOMPARE(time->shownText(), time->text());
    }

    void tooltipsAndEnabledStates_data()
    {
        QTest::addColumn<bool>("linked");
        QTest::addColumn<bool>("busy");

        // Every pairing of a linked or unlinked event with an idle or busy model.
        QTest::newRow("unlinked, idle") << false << false;
        QTest::newRow("unlinked, busy") << false << true;
        QTest::newRow("linked, idle") << true << false;
        QTest::newRow("linked, busy") << true << true;
    }

    void tooltipsAndEnabledStates()
    {
        QFETCH(bool, linked);
        QFETCH(bool, busy);
        Fixture f({clientJson("c-1", "Ada")});
        CalendarEvent e = makeEvent();
        if (linked)
            e.linkedClientId = QStringLiteral("c-1");
        f.show(e);
        auto *openClient = f.find<EventActionIcon>("eventOpenClient");
        auto *meeting = f.find<EventActionIcon>("eventOpenMeeting");
        QCOMPARE(openClient->toolTip(), linked ? QStringLiteral("Open client") : QStringLiteral("Assign a client first"));
        QCOMPARE(meeting->toolTip(), QStringLiteral("Open meeting notes"));

        // A link that the backend holds keeps the model busy.
        f.h.once("PATCH /calendar/events/ev%2F1/link-client", HttpPeer::Reply::hang());
        std::optional<QCoro::Task<void>> pending;
        if (busy) {
            // The pending task is kept in the optional so it stays alive until it is awaited
            // below.
            pending.emplace(f.h.model->linkEvent(QStringLiteral("ev/1"), QStringLiteral("c-1")));
            QVERIFY(f.h.model->busy());
        }
        // Busy disables the menu, the open-client icon and the meeting icon; open-client also
        // needs a linked client.
        QCOMPARE(f.menuButton()->isEnabled(), !busy);
        QCOMPARE(openClient->isEnabled(), linked && !busy);
        QCOMPARE(meeting->isEnabled(), !busy);

        if (pending) {
            QVERIFY(f.h.peer.waitForRequests(1));
            // The reload reply is queued before the held PATCH is answered, because the test
            // expects the link to be followed by GET /calendar/events.
            f.h.once("GET /calendar/events", HttpPeer::Reply::json(200, R"({"events":[]})"));
            QVERIFY(f.h.peer.answerHeld(HttpPeer::Reply::json(200, "{}")));
            QCoro::waitFor(std::move(*pending));
            QVERIFY(!f.h.model->busy());
            QCOMPARE(f.menuButton()->isEnabled(), true);
            QCOMPARE(openClient->isEnabled(), linked);
        }
    }

    void openClientOpensTheLinkedIdAsItIs()
    {
        Fixture f;
        CalendarEvent e = makeEvent();
        e.linkedClientId = QStringLiteral("c-missing");
        f.show(e);
        QTest::mouseClick(f.find("eventOpenClient"), Qt::LeftButton);
        // The linked id is passed on as it is, though no client with it is loaded.
        QCOMPARE(f.clients, QStringList{"c-missing"});
        // Outside the circle, in the frame's corner, is no click.
        QTest::mouseClick(f.find("eventOpenClient"), Qt::LeftButton, {}, QPoint(1, 1));
        QCOMPARE(f.clients.size(), 1);
    }

    void menuItemsLinkTheEvent()
    {
        Fixture f({clientJson("c-1", "Smith & Jones")});
        f.show(makeEvent());
        f.h.on("PATCH /calendar/events/ev%2F1/link-client", HttpPeer::Reply::json(200, "{}"));
        f.h.on("GET /calendar/events", HttpPeer::Reply::json(200, R"({"events":[]})"));

        f.item(QStringLiteral("Smith && Jones"))->trigger();
        // One PATCH plus the reload that follows it.
        QTRY_COMPARE(f.h.requests().size(), 2);
        QCOMPARE(f.h.body("PATCH /calendar/events/ev%2F1/link-client").value(QStringLiteral("client_id")).toString(),
                 QStringLiteral("c-1"));
        QTRY_VERIFY(!f.h.model->busy());

        f.item(QStringLiteral("No Client"))->trigger();
        QTRY_COMPARE(f.h.requests().size(), 4);
        // The second PATCH body must carry no client_id or a null one.
        const QJsonObject unlink = f.h.body("PATCH /calendar/events/ev%2F1/link-client", 1);
        QVERIFY(!unlink.contains(QStringLiteral("client_id")) || unlink.value(QStringLiteral("client_id")).isNull());
        QCOMPARE(f.h.requests().last(), QStringLiteral("GET /calendar/events"));
        f.h.drain(); // the reload ends before the model goes
    }

    void anOpenMenuSurvivesABusyChange()
    {
        Fixture f({clientJson("c-1", "Ada")});
        f.show(makeEvent());
        QMenu *menu = f.menuButton()->menu();
        // Opens the menu below the button before the model turns busy.
        menu->popup(f.menuButton()->mapToGlobal(QPoint(0, f.menuButton()->height())));
        QVERIFY(menu->isVisible());
        f.h.once("GET /clients", HttpPeer::Reply::hang());
        f.h.once("POST /calendar/events/ev%2F1/create-meeting", HttpPeer::Reply::hang());
        // The held create-meeting request keeps the model busy while the menu stays open and the
        // button is disabled.
        auto pending = f.h.model->createSessionFromEvent(QStringLiteral("ev/1"));
        QVERIFY(f.h.model->busy());
        QVERIFY(menu->isVisible());
        QVERIFY(!f.menuButton()->isEnabled());
        QVERIFY(f.h.peer.waitForRequests(1));
        // Failing the held request ends the creation with no result and enables the button again.
        QVERIFY(f.h.peer.answerHeld(HttpPeer::Reply::json(500, errorReply("no"))));
        QCOMPARE(QCoro::waitFor(std::move(pending)), std::nullopt);
        QVERIFY(f.menuButton()->isEnabled());
        menu->hide();
    }

    void meetingButtonOpensTheNoteOnlyAfterACreation()
    {
        Fixture f;
        f.show(makeEvent());
        f.h.once("POST /calendar/events/ev%2F1/create-meeting", HttpPeer::Reply::json(500, errorReply("full")));
        // A failed creation sets the model's error message and opens no notes.
        QTest::mouseClick(f.find("eventOpenMeeting"), Qt::LeftButton);
        QTRY_VERIFY(!f.h.model->busy());
        QCOMPARE(f.h.model->errorMessage(), QStringLiteral("Server error 500: full"));
        QVERIFY(f.notes.isEmpty());

        f.h.once("POST /calendar/events/ev%2F1/create-meeting",
                 HttpPeer::Reply::json(200, R"({"meeting":)" + meetingJson("m-7") + R"(,"note":{"id":"n-7",)"
                                                R"("meeting_id":"m-7","state":"draft"}})"));
        // After a successful creation the meetings reload is answered, and the notes callback must
        // get the new meeting id.
        f.h.once("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-7"})));
        QTest::mouseClick(f.find("eventOpenMeeting"), Qt::LeftButton);
        QTRY_COMPARE(f.notes, QStringList{"m-7"});
        // The notes open only after the meetings list is reloaded.
        QCOMPARE(f.h.requests().last(), QStringLiteral("GET /meetings"));
    }

    void theCreationOutlivesItsRow()
    {
        Fixture f;
        f.show(makeEvent());
        f.h.once("POST /calendar/events/ev%2F1/create-meeting", HttpPeer::Reply::hang());
        QTest::mouseClick(f.find("eventOpenMeeting"), Qt::LeftButton);
        QVERIFY(f.h.peer.waitForRequests(1));
        // Deleting the window while the creation is held must not stop its result from reaching
        // the notes callback, which captures the fixture and not the row.
        f.window.reset(); // the event list reloaded: the row is gone
        f.h.once("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-8"})));
        QVERIFY(f.h.peer.answerHeld(HttpPeer::Reply::json(
            200, R"({"meeting":)" + meetingJson("m-8") + R"(,"note":{"id":"n-8","meeting_id":"m-8","state":"draft"}})")));
        QTRY_COMPARE(f.notes, QStringList{"m-8"});
    }

    void screenshots()
    {
        Fixture f({clientJson("c-1", "Smith & Jones")});
        QWidget list;
        list.setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(&list);
        layout->setContentsMargins(24, 24, 24, 24);
        layout->setSpacing(10);
        // One event with a long title, a linked client and a link; one with no title, a date-only
        // start and no end.
        CalendarEvent first = makeEvent(QStringLiteral("Leadership coaching: quarterly goals and delegation"));
        first.linkedClientId = QStringLiteral("c-1");
        first.meetingUrl = QStringLiteral("https://meet.example/abc");
        CalendarEvent second = makeEvent(std::nullopt);
        second.id = QStringLiteral("ev-2");
        second.startsAt = QStringLiteral("2025-03-12");
        second.endsAt.reset();
        auto noop = [](const QString &) {};
        layout->addWidget(new CalendarEventRow(*f.h.model, first, noop, noop));
        layout->addWidget(new CalendarEventRow(*f.h.model, second, noop, noop));
        list.resize(620, 200);
        list.show();
        viewtest::settle();
        viewtest::screenshot(&list, QStringLiteral("event-rows"));
    }
};

QTEST_MAIN(CalendarEventRowTest)
#include "tst_calendareventrow.moc"
