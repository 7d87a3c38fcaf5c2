/*
 * Drives the whole main window through MainWindowFixture, whose member h answers each HTTP request
 * from canned replies (once, on, hang), logs the requests in order, and carries the model, a clock
 * and fake capture and live transcript sources. Each test builds its own fixture, opens the
 * window, changes the sidebar selection or triggers named actions, and then checks the detail
 * column, the toolbar, banners and the requests sent. The only state shared between tests is a
 * second plain window, made once in initTestCase, that takes the focus when a test needs the
 * application's own window to lose it. Several tests also save screenshots of the states they
 * reach.
 */
#include "FileContents.h"
#include "MainWindowFixture.h"
#include "client/ClientDetailView.h"
#include "client/ClientsView.h"
#include "client/NewClientSheet.h"
#include "components/EmptyStateView.h"
#include "meeting/AskBar.h"
#include "meeting/CaptureNoticeBanner.h"
#include "meeting/PlainNoteTextEditor.h"
#include "meeting/UnsentTranscriptBanner.h"
#include "shell/DetailColumn.h"
#include "shell/NavigationStack.h"
#include "shell/RecordingBanner.h"
#include "shell/SettingsView.h"
#include "shell/SidebarAccountButton.h"
#include "shell/SidebarListModel.h"
#include "style/ElidedLabel.h"

#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>

using namespace cobblewick;
using namespace cobblewick::testing;
using namespace std::chrono_literals;

namespace {

// Two client records with ids c-1 and c-2 in that order; index 1 of the client list is therefore
// c-2, which both openClient(1) and the "push 1" step rely on.
const QList<QByteArray> twoClients = {clientJson("c-1", "Ada Lovelace", "ada@example.com"),
                                      clientJson("c-2", "Grace Hopper", "grace@example.com")};

// Flattens a menu into one string per action so a whole menu compares in one QCOMPARE; separators
// become "--" because their text is empty.
QStringList menuItems(QMenu *menu)
{
    QStringList out;
    // Action texts are taken as stored, with menu escapes kept, which is why the accountMenu data
    // expects a doubled ampersand.
    for (QAction *action : menu->actions())
        out << (action->isSeparator() ? QStringLiteral("--") : action->text());
    return out;
}

// Looks the action up by object name among all of the owner's descendants; it returns null when
// none has that name.
QAction *action(QWidget *owner, const char *name)
{
    return owner->findChild<QAction *>(QLatin1String(name));
}

// Null whenever the detail column shows something other than a NavigationStack, so
// QVERIFY(stack(view)) tells the client routes apart from Home, meeting and not-found screens.
NavigationStack *stack(MainView *view)
{
    return qobject_cast<NavigationStack *>(view->detail());
}

// A detail screen with one toolbar action that counts its leave steps.
class CountingScreen : public DetailScreen {
public:
    // The action is parented to the screen, so it is destroyed with it and the toolbar can no
    // longer show it once the screen is gone.
    explicit CountingScreen(const QString &actionText)
    {
        m_action = new QAction(actionText, this);
    }
    // DetailColumn puts these actions into the toolbar ahead of its anchor, so a screen showing
    // "Save" gives the order "Save", then "New Meeting".
    QList<QAction *> toolbarActions() const override { return {m_action}; }
    // Counts rather than records, so a test can tell a leave that ran once from one that ran twice
    // or not at all.
    void leave() override { ++leaves; }
    // Public so that the test reads it directly after each show, push or dismiss.
    int leaves = 0;

private:
    QAction *m_action;
};

} // namespace

// Every slot below builds its own fixture; only m_other outlives a test.
class MainViewTest : public QObject {
    Q_OBJECT

    // Another window of the application to move the focus to and from.
    std::unique_ptr<QWidget> m_other;

    // Activation comes back from the window system later, so QTRY_VERIFY keeps the event loop
    // running until the window reports that it is active.
    void activate(QWidget *window)
    {
        window->activateWindow();
        // Fails the test if the window system never activates the window within QTRY's timeout.
        QTRY_VERIFY(window->isActiveWindow());
    }
    // The application loses the focus and regains it in `window`.
    void reactivate(QWidget *window) { QVERIFY(viewtest::returnFromAnotherApplication(window)); }

private slots:
    // Runs once before the first test, so the settings, the style and the other window are set up
    // before any fixture opens a main window.
    void initTestCase()
    {
        // Called before any window exists, so no test reads or writes settings outside the name
        // given here.
        isolateSettings("tst_mainview");
        viewtest::installStyle();
        // Shown at a small fixed size, so it is a real window that activate() can move the focus
        // to.
        m_other = std::make_unique<QWidget>();
        m_other->resize(100, 100);
        m_other->show();
    }
    // Destroys the other window after the last test has run.
    void cleanupTestCase() { m_other.reset(); }

    // Checks a window opened with default replies: Home is selected and shown, there is no client
    // context, and the title is the application's bare name.
    void aFreshWindowLoadsInOrderAndShowsHome()
    {
        MainWindowFixture f;
        MainView *view = f.open();
        // The home page loads the calendar as it appears; the start-up loads follow in order.
        QCOMPARE(f.h.requests(), (QStringList{"GET /calendar/connections", "GET /clients", "GET /meetings",
                                              "GET /templates", "GET /calendar/connections"}));
        // Home is the starting selection without any setSelection call.
        QCOMPARE(view->selection(), SidebarItem::home());
        QVERIFY(qobject_cast<HomeDashboard *>(view->detail()));
        QCOMPARE(view->currentClientContextId(), std::nullopt);
        QCOMPARE(view->windowTitle(), QStringLiteral("Cobblewick"));
        // The sidebar list's current row must read "Home", so the list and the view's selection
        // agree from the start.
        auto *list = f.find<QListView>("sidebarList");
        QCOMPARE(list->currentIndex().data().toString(), QStringLiteral("Home"));

        auto *sidebar = f.find("sidebar");
        // It keeps its width until a drag moves it within 220-320 (tst_mainwindow_narrow).
        QCOMPARE(sidebar->minimumWidth(), 270);
        QCOMPARE(sidebar->maximumWidth(), 320);
        // The splitter's first pane starts at 270, equal to the sidebar's minimum width.
        QCOMPARE(f.find<QSplitter>("splitView")->sizes().first(), 270);
    }

    // A 500 for the client list, answered once, must not keep the meetings, templates and calendar
    // loads from being sent.
    void aFailedLoadDoesNotStopTheNext()
    {
        MainWindowFixture f;
        f.h.once("GET /clients", HttpPeer::Reply::json(500, errorReply("down")));
        f.open();
        // mid(1) skips the calendar request sent as Home appears; the rest must match the order of
        // a clean start-up.
        QCOMPARE(f.h.requests().mid(1), (QStringList{"GET /clients", "GET /meetings", "GET /templates",
                                                     "GET /calendar/connections"}));
    }

    // The rows probe the two-second gate on either side: 1990 ms is 10 ms short and loads nothing,
    // 2000 ms loads once, so the gate opens at two seconds exactly.
    void activationRefreshIsGatedByTwoSeconds_data()
    {
        QTest::addColumn<int>("afterMs");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("fromAnotherApplication"); // else from another window of this one
        QTest::addColumn<int>("loads");
        // 1990 ms after the last stamp: still inside the gate, so no load.
        QTest::newRow("1.99 s") << 1990 << true << true << 0;
        // Exactly 2000 ms: the first value that passes the gate.
        QTest::newRow("2.0 s") << 2000 << true << true << 1;
        QTest::newRow("a minute") << 60000 << true << true << 1;
        // Signed out, even a minute is not enough to load the calendar.
        QTest::newRow("signed out") << 60000 << false << true << 0;
        // Moving the focus between this application's own windows is no return from another
        // application, so no load however long it has been.
        QTest::newRow("a minute, from its own window") << 60000 << true << false << 0;
    }

    // Expects loads GET /calendar/connections requests after the clock moves afterMs and the
    // window is activated in the way the row asks.
    void activationRefreshIsGatedByTwoSeconds()
    {
        QFETCH(int, afterMs);
        QFETCH(bool, signedIn);
        QFETCH(bool, fromAnotherApplication);
        QFETCH(int, loads);
        MainWindowFixture f;
        f.open();
        // The start-up stamped the calendar load; the first activation right after is gated.
        reactivate(f.window.get());
        // Lets the gated activation's events finish before the request log is cleared, so none of
        // them is counted below.
        viewtest::settle();
        // Empties the request log, so the counts below start from zero.
        f.h.peer.takeRequests();
        // Signs out before the clock moves, so the signed-out row tests the sign-in rule and not
        // the time.
        if (!signedIn)
            f.h.model->logout();
        // The gate measures time on the fixture's clock, which moves only here, so the row's
        // afterMs is exact regardless of how long the test itself takes.
        f.h.clock->advance(std::chrono::milliseconds(afterMs));
        // Leaving to another application and coming back is the only route that may refresh.
        if (fromAnotherApplication) {
            reactivate(f.window.get());
        } else {
            // The application stays active throughout; only which of its windows has the focus
            // changes.
            activate(m_other.get());
            activate(f.window.get());
        }
        // QTRY waits for the expected count to arrive; when no load is expected it passes at once.
        QTRY_COMPARE(f.h.requests().count(QStringLiteral("GET /calendar/connections")), loads);
        // Runs the event loop further so that a late extra load would still show.
        viewtest::settle();
        // The second comparison catches a load that arrives after QTRY was already satisfied,
        // which matters most for the rows that expect zero.
        QCOMPARE(f.h.requests().count(QStringLiteral("GET /calendar/connections")), loads);
    }

    // The gate is stamped as the load starts, not when it answers: a load still held by the server
    // blocks another one.
    void theStampIsSetBeforeTheLoad()
    {
        MainWindowFixture f;
        f.open();
        f.h.peer.takeRequests();
        // Five seconds is past the two-second gate, so the next activation loads.
        f.h.clock->advance(5s);
        // hang() holds the reply, so the load stays in flight until answerHeld releases it.
        f.h.once("GET /calendar/connections", HttpPeer::Reply::hang());
        reactivate(f.window.get());
        // One held request means the load has started and not yet been answered.
        QTRY_COMPARE(f.h.peer.heldCount(), 1);
        // A second activation while the load still waits is gated as well.
        reactivate(f.window.get());
        // Gives the second activation time to send a request, if it were going to.
        viewtest::settle();
        // Only the first, held load was sent: the stamp made when it started gated the second
        // activation.
        QCOMPARE(f.h.requests(), QStringList{"GET /calendar/connections"});
        // Releases the held load with an empty connections reply so the view can finish it.
        QVERIFY(f.h.peer.answerHeld(HttpPeer::Reply::json(200, connectionsReply(QByteArray()))));
        // Forced, the gate does not apply.
        QCoro::waitFor(f.view->refreshCalendar(true));
        // The forced refresh adds one request to the one already logged, for two in all.
        QCOMPARE(f.h.requests().size(), 2);
    }

    // Walks every kind of sidebar selection and checks the widget each puts in the detail column.
    void eachRouteShowsItsScreen()
    {
        MainWindowFixture f;
        f.setClients(twoClients);
        MainView *view = f.open();

        // The client list is the root of a navigation stack, not the detail widget itself.
        view->setSelection(SidebarItem::clients());
        QVERIFY(stack(view));
        QVERIFY(qobject_cast<ClientsView *>(stack(view)->root()));

        // A single client's page is likewise a stack root, loaded with the client whose id was
        // selected.
        view->setSelection(SidebarItem::client(QStringLiteral("c-1")));
        QVERIFY(stack(view));
        auto *page = qobject_cast<ClientDetailView *>(stack(view)->root());
        QVERIFY(page);
        QCOMPARE(page->client().id, QStringLiteral("c-1"));

        // A meeting is shown as a NoteView directly, with no stack around it.
        view->setSelection(SidebarItem::meeting(QStringLiteral("m-1")));
        auto *note = qobject_cast<NoteView *>(view->detail());
        QVERIFY(note);
        QCOMPARE(note->meetingId(), QStringLiteral("m-1"));
        // After a meeting route the sidebar list holds no selected row.
        QVERIFY(f.find<QListView>("sidebarList")->selectionModel()->selectedIndexes().isEmpty());

        // An id absent from the served clients gives an empty state named clientNotFound instead
        // of a page.
        view->setSelection(SidebarItem::client(QStringLiteral("c-404")));
        QCOMPARE(view->detail()->objectName(), QStringLiteral("clientNotFound"));
        QVERIFY(qobject_cast<EmptyStateView *>(view->detail()));
        // The empty state must contain at least one label, so it is never a blank column.
        QVERIFY(!view->detail()->findChildren<QLabel *>().isEmpty());

        // Home replaces whatever was shown before it.
        view->setSelection(SidebarItem::home());
        QVERIFY(qobject_cast<HomeDashboard *>(view->detail()));
    }

    // The meeting screen's ask field and its titled send button share the bar at every
    // width the window allows: the field keeps its whole placeholder, the button gives up
    // its text first, and neither runs past the other or out of the bar. A recording that
    // starts at the narrowest widens the pill; the window's minimum follows.
    void askBarSharesTheWidth_data()
    {
        // A width of 0 stands for the window's minimum size hint, which is only known once the
        // meeting screen is laid out.
        QTest::addColumn<int>("width"); // 0: the window's minimum
        QTest::addColumn<bool>("recording");
        // Two fixed widths above the minimum and two rows at the minimum itself.
        QTest::newRow("960") << 960 << false;
        QTest::newRow("800") << 800 << false;
        QTest::newRow("minimum") << 0 << false;
        QTest::newRow("minimum, then recording") << 0 << true;
    }

    // Each row loads the meeting screen at 960 by 680, resizes it to the row's width, optionally
    // starts a recording, then checks that the ask bar's field and button and the header chips all
    // fit.
    void askBarSharesTheWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, recording);
        MainWindowFixture f;
        f.setMeetings({meetingJson("m-1", R"("title":"Weekly")")});
        f.h.on("GET /meetings/m-1/note", HttpPeer::Reply::json(200, noteReply("n-1")));
        f.h.on("GET /meetings/m-1/feedback", HttpPeer::Reply::json(404, errorReply("none")));
        f.h.on("GET /meetings/m-1/transcript", HttpPeer::Reply::json(200, R"({"segments":[]})"));
        f.h.on("GET /ai/chat/latest", HttpPeer::Reply::json(200, R"({"session":null})"));
        // The replies served above let the meeting screen load its note, empty feedback, an empty
        // transcript and no chat session, so every part of the screen is present.
        MainView *view = f.open({960, 680});
        view->setSelection(SidebarItem::meeting(QStringLiteral("m-1")));
        // Waits for the model's loads to end before measuring anything.
        QTRY_VERIFY(!f.h.model->busy());
        // Answers whatever is still pending so that no late reply changes the layout during the
        // checks.
        f.h.drain();
        viewtest::settle();
        // At 800 the window may refuse to shrink that far; the comparison below allows for this.
        f.window->resize(width ? width : f.window->minimumSizeHint().width(), 680);
        viewtest::settle();
        // The window can never be narrower than its minimum: for example, at 800 with a minimum of
        // 850 the width stays 850.
        QCOMPARE(f.window->width(), std::max(width, f.window->minimumSizeHint().width()));
        // Starting a recording at the narrowest width must widen the window, so its minimum grows
        // with the wider pill.
        if (recording) {
            const int before = f.window->width();
            f.startRecording("m-1");
            viewtest::settle();
            // Strictly wider than before the recording started.
            QVERIFY(f.window->width() > before);
        }

        auto *bar = f.find<AskBar>("askBar");
        QPushButton *send = bar->sendButton();
        // The send button's title depends on whether a recording runs, which also changes how much
        // width it needs.
        QCOMPARE(send->text(),
                 recording ? QStringLiteral("List recent todos") : QStringLiteral("Write follow-up email"));
        QPlainTextEdit *field = bar->field();
        // The field is wider than its placeholder's advance in its own font, so the whole
        // placeholder shows.
        QVERIFY(field->width() > field->fontMetrics().horizontalAdvance(field->placeholderText()));
        // The button's rectangle in the bar's coordinates, used for both checks that follow.
        const QRect button(send->mapTo(bar, QPoint(0, 0)), send->size());
        // The field's right edge lies strictly left of the button's left edge, so they never
        // overlap.
        QVERIFY(QRect(field->mapTo(bar, QPoint(0, 0)), field->size()).right() < button.left());
        // The button also stays wholly inside the bar.
        QVERIFY(bar->rect().contains(button));
        QWidget *detail = view->detail();
        // The bar in turn lies wholly inside the detail column.
        QVERIFY(detail->rect().contains(QRect(bar->mapTo(detail, QPoint(0, 0)), bar->size())));
        // The header's chips give way too: none runs past the screen's visible part.
        const QWidget *viewport = f.find<QScrollArea>("noteScroll")->viewport();
        // Each chip is looked up by object name and mapped into the scroll area's viewport before
        // the containment check.
        for (const char *chip : {"dateChip", "clientChip", "templateChip"}) {
            auto *widget = f.find(chip);
            QVERIFY2(viewport->rect().contains(QRect(widget->mapTo(viewport, QPoint(0, 0)), widget->size())), chip);
        }
        // The screenshot is saved only for the rows at the minimum width.
        if (width == 0)
            viewtest::screenshot(f.window.get(), QStringLiteral("main-meeting-narrowest"));
    }

    // A client route that finds no client turns into that client's page as soon as the client list
    // loads, with no new selection.
    void clientNotFoundGivesWayOnceTheClientsLoad()
    {
        MainWindowFixture f;
        MainView *view = f.open();
        view->setSelection(SidebarItem::client(QStringLiteral("c-2")));
        QCOMPARE(view->detail()->objectName(), QStringLiteral("clientNotFound"));
        // Clients are served only after the first load has already failed to find c-2.
        f.setClients(twoClients);
        // Reloading the client list is the only change; the view must react to it on its own.
        QCoro::waitFor(f.h.model->loadClients());
        // The not-found screen has been replaced by a navigation stack.
        QVERIFY(stack(view));
        QCOMPARE(qobject_cast<ClientDetailView *>(stack(view)->root())->client().id, QStringLiteral("c-2"));
    }

    // The note screen belongs to one meeting: selecting that meeting again keeps it, and another
    // meeting gets a new one.
    void noteScreensAreKeyedByMeeting()
    {
        MainWindowFixture f;
        MainView *view = f.open();
        view->setSelection(SidebarItem::meeting(QStringLiteral("m-1")));
        QPointer<QWidget> first = view->detail();
        // Selecting the same meeting again keeps the same widget, with its state.
        view->setSelection(SidebarItem::meeting(QStringLiteral("m-1")));
        QCOMPARE(view->detail(), first.data());
        // A different meeting id builds a fresh NoteView.
        view->setSelection(SidebarItem::meeting(QStringLiteral("m-2")));
        QVERIFY(view->detail() != first.data());
        QCOMPARE(qobject_cast<NoteView *>(view->detail())->meetingId(), QStringLiteral("m-2"));
        // The old screen may be deleted later, so QTRY waits until the guarded pointer has become
        // null.
        QTRY_VERIFY(!first); // the previous screen and its state are gone
    }

    // Switching to another client keeps the same page widget and hands it the new client, and the
    // client context follows.
    void anotherClientIsHandedToThePageShown()
    {
        MainWindowFixture f;
        f.setClients(twoClients);
        MainView *view = f.open();
        view->setSelection(SidebarItem::client(QStringLiteral("c-1")));
        QWidget *page = stack(view)->root();
        QCOMPARE(view->currentClientContextId(), QStringLiteral("c-1"));
        view->setSelection(SidebarItem::client(QStringLiteral("c-2")));
        // Same root widget as before: the page was updated, not rebuilt.
        QCOMPARE(stack(view)->root(), page);
        QCOMPARE(static_cast<ClientDetailView *>(page)->client().id, QStringLiteral("c-2"));
        QCOMPARE(view->currentClientContextId(), QStringLiteral("c-2"));
    }

    // Pages opened from the client list are pushed onto its stack; opening a meeting from such a
    // page goes through the window's selection, and reselecting the list drops the pushed page.
    void theClientListOpensPagesInItsStack()
    {
        MainWindowFixture f;
        f.setClients(twoClients);
        f.setMeetings({meetingJson("m-7", R"("title":"Review with Grace","client_id":"c-2")")});
        MainView *view = f.open();
        view->setSelection(SidebarItem::clients());
        viewtest::settle();
        auto *list = qobject_cast<ClientsView *>(stack(view)->root());
        QCOMPARE(view->currentClientContextId(), std::nullopt);

        // Row 1 is c-2, the second of twoClients.
        list->openClient(1);
        QCOMPARE(stack(view)->depth(), 2);
        auto *page = qobject_cast<ClientDetailView *>(stack(view)->top());
        QCOMPARE(page->client().id, QStringLiteral("c-2"));
        // The context reaches c-2 only after the push has been handled, so QTRY waits for it.
        QTRY_COMPARE(view->currentClientContextId(), QStringLiteral("c-2"));
        // A push inside the stack leaves the sidebar selection on the client list.
        QCOMPARE(view->selection(), SidebarItem::clients());

        // A meeting opened from the page goes through the window's selection.
        page->page().openNote(QStringLiteral("m-7"));
        // Opening a meeting clears the client context, even though the meeting belongs to c-2.
        QCOMPARE(view->selection(), SidebarItem::meeting(QStringLiteral("m-7")));
        QCOMPARE(view->currentClientContextId(), std::nullopt);

        // Back in the client list, the pushed page is gone.
        view->setSelection(SidebarItem::clients());
        // Reselecting the list brings the stack back to its root alone.
        QCOMPARE(stack(view)->depth(), 1);
    }

    // Each row is a comma-separated list of steps ending with the client a new meeting would be
    // filed under, or empty for none.
    void newMeetingClient_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("client");
        // Home alone gives no client.
        QTest::newRow("home") << "home" << "";
        QTest::newRow("home after a client page") << "client c-1, home" << "";
        QTest::newRow("client page from home") << "client c-1" << "c-1";
        QTest::newRow("page pushed in the client list") << "clients, push 1" << "c-2";
        // The pushed c-2 page is popped again, and the bare list chooses no client.
        QTest::newRow("client list without a page") << "clients, push 1, pop" << "";
        QTest::newRow("meeting") << "client c-1, meeting m-1" << "";
        // A client that is not found gives no client either.
        QTest::newRow("missing client") << "client c-404" << "";
    }

    // Replays the row's steps on a fresh window, then asks which client a new meeting would take.
    void newMeetingClient()
    {
        QFETCH(QString, steps);
        QFETCH(QString, client);
        MainWindowFixture f;
        f.setClients(twoClients);
        MainView *view = f.open();
        // Steps are split on ", " and each step on a space, giving a verb and at most one
        // argument.
        for (const QString &step : steps.split(QStringLiteral(", "))) {
            // words[1] is read only by the verbs that take an argument, so single-word steps never
            // index past the end.
            const QStringList words = step.split(QLatin1Char(' '));
            // A verb none of these branches knows is skipped.
            if (words[0] == QLatin1String("home"))
                view->setSelection(SidebarItem::home());
            else if (words[0] == QLatin1String("clients"))
                view->setSelection(SidebarItem::clients());
            else if (words[0] == QLatin1String("client"))
                view->setSelection(SidebarItem::client(words[1]));
            else if (words[0] == QLatin1String("meeting"))
                view->setSelection(SidebarItem::meeting(words[1]));
            else if (words[0] == QLatin1String("push"))
                qobject_cast<ClientsView *>(stack(view)->root())->openClient(words[1].toInt());
            else if (words[0] == QLatin1String("pop"))
                stack(view)->pop();
        }
        // An empty optional compares as an empty id, matching the rows that expect no client.
        const std::optional<Client> chosen = view->newMeetingClient();
        // Compares the chosen client's id with the row's client, empty when none was chosen.
        QCOMPARE(chosen ? chosen->id : QString(), client);
    }

    // New Meeting on c-2's page creates the meeting for c-2, reloads the meeting list after the
    // creation, and opens the new meeting.
    void newMeetingCreatesAndOpensTheMeeting()
    {
        MainWindowFixture f;
        f.setClients(twoClients);
        MainView *view = f.open();
        view->setSelection(SidebarItem::client(QStringLiteral("c-2")));
        // Drops the start-up requests, so the order checks see only what New Meeting sends.
        f.h.peer.takeRequests();
        // The creation answers with meeting id m-new, which the window must then open.
        f.h.once("POST /audio/upload-session", HttpPeer::Reply::json(200, uploadSessionReply("s-1", "m-new", "n-1")));
        // Served before the trigger, so the reload after the creation already finds m-new.
        f.setMeetings({meetingJson("m-new", R"("title":"New note","client_id":"c-2")")});
        // Triggers the same action the toolbar shows.
        action(view, "newMeetingAction")->trigger();
        QTRY_COMPARE(view->selection(), SidebarItem::meeting(QStringLiteral("m-new")));
        QCOMPARE(qobject_cast<NoteView *>(view->detail())->meetingId(), QStringLiteral("m-new"));
        const QStringList requests = f.h.requests();
        // The meeting list reloads after the creation; the client page and the opened meeting
        // screen read their own.
        const qsizetype created = requests.indexOf(QStringLiteral("POST /audio/upload-session"));
        // The creation request must be in the log.
        QVERIFY(created >= 0);
        // A GET /meetings is searched for only from the creation onward, so one sent earlier does
        // not count.
        QVERIFY(requests.indexOf(QStringLiteral("GET /meetings"), created) > created);
        // The request body carries the client of the page that was shown and the default title.
        const QJsonObject body = f.h.body("POST /audio/upload-session");
        QCOMPARE(body.value(QStringLiteral("client_id")).toString(), QStringLiteral("c-2"));
        QCOMPARE(body.value(QStringLiteral("title")).toString(), QStringLiteral("New note"));
        // No template was picked, so no template_id key is sent.
        QVERIFY(!body.contains(QStringLiteral("template_id")));
    }

    // Typing right after New Meeting goes into the new meeting's notes, and still does after
    // its live transcript is shown and hidden: none of it reaches the sidebar's search.
    void newMeetingsNotesTakeTheTyping()
    {
        // The window is activated first so the keys below reach a focused widget in it.
        MainWindowFixture f;
        MainView *view = f.open();
        // Waits until this window is the active one.
        activate(f.window.get());
        f.h.once("POST /audio/upload-session", HttpPeer::Reply::json(200, uploadSessionReply("s-1", "m-new", "n-1")));
        f.setMeetings({meetingJson("m-new", R"("title":"New note")")});
        // Clicks the sidebar button, the route a user takes, rather than triggering the action.
        QTest::mouseClick(f.find("newMeetingButton"), Qt::LeftButton);
        QTRY_COMPARE(view->selection(), SidebarItem::meeting(QStringLiteral("m-new")));
        // Lets the new screen settle before reading which widget has the focus.
        viewtest::settle();
        // The notes editor of the meeting just opened.
        auto *notes = f.find<PlainNoteTextEditor>("rawNotesEditor");
        // Keys go where the application's focus is, as the window delivers them.
        const auto type = [](const QString &keys) { QTest::keyClicks(nullptr, keys); };
        // The first word is typed straight after the meeting opens, with no click into the editor.
        type(QStringLiteral("Goals"));
        QCOMPARE(notes->text(), QStringLiteral("Goals"));

        // The toolbar that holds the transcript toggle.
        auto *toolbar = f.find<QToolBar>("mainToolbar");
        // The toggle is clicked through the toolbar's own widget for the action, as a user would
        // click it.
        QWidget *toggle = toolbar->widgetForAction(action(view, "noteToggleTranscriptAction"));
        // Showing the overlay must leave the keyboard focus on the notes.
        QTest::mouseClick(toggle, Qt::LeftButton);
        // Waits for the transcript overlay to appear.
        QTRY_VERIFY(f.find("transcriptOverlay"));
        type(QStringLiteral(" and"));
        QTest::mouseClick(toggle, Qt::LeftButton);
        // Hiding the overlay must hand the focus back to the notes as well.
        QTRY_VERIFY(!f.find("transcriptOverlay"));
        type(QStringLiteral(" steps"));
        QCOMPARE(notes->text(), QStringLiteral("Goals and steps"));
        // The notes editor still holds the focus at the end.
        QVERIFY(notes->hasFocus());
        // The sidebar search received none of the typing.
        QVERIFY(f.find<QLineEdit>("sidebarSearch")->text().isEmpty());
    }

    // Ctrl+V with a clipboard that offers no format, as one does just after the program that
    // filled it has gone, in every editor of every screen: the application lives on, and
    // nothing is pasted.
    void noEditorEndsTheApplicationOnAnEmptyClipboard()
    {
        // The fixture fills a meeting, a client and the client list, so every screen below has
        // editors.
        MainWindowFixture f;
        // Serves the meeting and client that the screens below open.
        serveWeeklyAndAnn(f);
        MainView *view = f.open();
        QStringList pastedInto;
        // Pastes into every visible, writable editor under root and records its object name.
        const auto pasteIntoEveryEditor = [&pastedInto](QWidget *root) {
            // All descendants, not only direct children.
            for (QWidget *editor : root->findChildren<QWidget *>()) {
                // Reads the editor's text, whatever its type; stays empty for anything that is no
                // writable text editor.
                std::function<QString()> text;
                // Each branch checks both the type and that the editor is writable; read-only
                // editors are left out.
                if (auto *line = qobject_cast<QLineEdit *>(editor); line && !line->isReadOnly())
                    text = [line] { return line->text(); };
                else if (auto *rich = qobject_cast<QTextEdit *>(editor); rich && !rich->isReadOnly())
                    text = [rich] { return rich->toPlainText(); };
                else if (auto *plain = qobject_cast<QPlainTextEdit *>(editor); plain && !plain->isReadOnly())
                    text = [plain] { return plain->toPlainText(); };
                // Hidden editors are skipped, so each call only reaches what the current screen
                // shows.
                if (!text || !editor->isVisible())
                    continue;
                // A fresh MIME data object with no formats is set before every paste, so no text
                // pasted earlier can reach this editor; the clipboard takes ownership of it.
                QGuiApplication::clipboard()->setMimeData(new QMimeData);
                // The text just before the paste, to compare with the text after.
                const QString before = text();
                // Ctrl+V is sent straight to the editor.
                QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
                // Nothing was pasted: the text is unchanged.
                QCOMPARE(text(), before);
                // Names are recorded only after the paste succeeded without change.
                pastedInto << editor->objectName();
            }
        };
        // Home first, with the sidebar search among its editors.
        pasteIntoEveryEditor(f.window.get());
        // Then the meeting screen, with its title, notes and ask field.
        view->setSelection(SidebarItem::meeting(QStringLiteral("m-1")));
        // Waits until the notes editor is shown, since the screen loads its parts after the
        // selection.
        QTRY_VERIFY(f.find("rawNotesEditor") && f.find("rawNotesEditor")->isVisible());
        pasteIntoEveryEditor(f.window.get());
        view->setSelection(SidebarItem::client(QStringLiteral("c-1")));
        QTRY_VERIFY(qobject_cast<ClientDetailView *>(stack(view)->root()));
        // The client page's editors appear only after its layout settles.
        viewtest::settle();
        pasteIntoEveryEditor(f.window.get());
        view->setSelection(SidebarItem::clients());
        auto *clients = qobject_cast<ClientsView *>(stack(view)->root());
        QVERIFY(clients);
        // The new client sheet is a separate widget, so it is searched on its own below.
        clients->showNewClientSheet();
        // Waits until the sheet exists and is visible.
        QTRY_VERIFY(clients->newClientSheet() && clients->newClientSheet()->isVisible());
        pasteIntoEveryEditor(clients->newClientSheet());
        // Every one of these editors must have been reached, so one that is no longer found on its
        // screen fails here by name.
        for (const char *name : {"sidebarSearch", "noteTitleField", "rawNotesEditor", "askField", "clientNotesEditor",
                                 "nameField", "emailField", "notesField"})
            QVERIFY2(pastedInto.contains(QLatin1String(name)), name);
    }

    // A creation that fails sends no reload, opens no meeting and leaves the shown meeting
    // selected, with the error reported on the model.
    void aFailedNewMeetingChangesNothing()
    {
        MainWindowFixture f;
        MainView *view = f.open();
        view->setSelection(SidebarItem::meeting(QStringLiteral("m-1")));
        f.h.peer.takeRequests();
        // The creation is answered once with a 500.
        f.h.once("POST /audio/upload-session", HttpPeer::Reply::json(500, errorReply("no")));
        // Awaited directly, so every consequence has happened by the next line.
        QCoro::waitFor(view->newMeeting());
        // Only the creation: no reload, and no other meeting opened.
        const QStringList window = f.h.requests().filter(QRegularExpression(QStringLiteral("^(POST|GET) /(audio|meetings$)")));
        // The filter keeps only audio requests and exact GET /meetings requests; the creation must
        // be the only one.
        QCOMPARE(window, QStringList{"POST /audio/upload-session"});
        QCOMPARE(view->selection(), SidebarItem::meeting(QStringLiteral("m-1")));
        // The model carries an error message for the failed creation.
        QVERIFY(f.h.model->errorMessage());
    }

    // A second recording cannot start beside a running one: the action is greyed and says
    // why, until the recording stops (its transcript then waits without blocking one).
    void newMeetingIsGreyedWhileARecordingRuns()
    {
        // A meeting is served so that a recording can start for it.
        MainWindowFixture f;
        f.setMeetings({meetingJson("m-rec")});
        MainView *view = f.open();
        QAction *newMeeting = action(view, "newMeetingAction");
        // Before the recording, the tooltip is the plain action name.
        QCOMPARE(newMeeting->toolTip(), QStringLiteral("New Meeting"));
        // Starts a recording of m-rec.
        f.startRecording("m-rec");
        QVERIFY(!newMeeting->isEnabled());
        QVERIFY(!f.find("newMeetingButton")->isEnabled());
        QCOMPARE(newMeeting->toolTip(), QStringLiteral("A meeting is being recorded. Stop it to start a new one."));
        QCOMPARE(f.find("newMeetingButton")->toolTip(), newMeeting->toolTip());

        // The upload's completion fails, but stopping must still end the recording.
        f.h.once("POST /audio/upload-session/m-rec/complete", HttpPeer::Reply::json(500, errorReply("down")));
        // Stops the recording and tries to send it.
        QCoro::waitFor(f.h.model->stopAndProcess());
        QVERIFY(!f.h.model->isRecording());
        // The failed upload leaves the action enabled again with its plain tooltip.
        QVERIFY(newMeeting->isEnabled());
        QCOMPARE(newMeeting->toolTip(), QStringLiteral("New Meeting"));
        // Answers the rest of the requests the stop left pending.
        f.h.drain();
    }

    // While the model is busy with any request, here a meeting's deletion, New Meeting is off; it
    // comes back when that request ends, even when the request failed.
    void newMeetingIsDisabledExactlyWhileBusy()
    {
        MainWindowFixture f;
        f.setMeetings({meetingJson("m-1")});
        MainView *view = f.open();
        QAction *newMeeting = action(view, "newMeetingAction");
        QCOMPARE(newMeeting->text(), QStringLiteral("New Meeting"));
        QVERIFY(newMeeting->isEnabled());
        QVERIFY(f.find<QToolBar>("mainToolbar")->actions().contains(newMeeting));
        // hang() holds the deletion so that the model stays busy for as long as the test needs.
        f.h.once("DELETE /meetings/m-1", HttpPeer::Reply::hang());
        // Not awaited yet, so the busy state can be observed while it runs.
        auto pending = f.h.model->deleteMeeting(QStringLiteral("m-1"));
        // Busy as soon as the deletion is asked for.
        QVERIFY(f.h.model->busy());
        QVERIFY(!newMeeting->isEnabled());
        QVERIFY(!f.find("newMeetingButton")->isEnabled());
        // The deletion has reached the server and is held there.
        QTRY_COMPARE(f.h.peer.heldCount(), 1);
        // Released as a failure, to show that the state clears on failure too.
        QVERIFY(f.h.peer.answerHeld(HttpPeer::Reply::json(500, errorReply("no"))));
        // Awaits the deletion's end.
        QCoro::waitFor(std::move(pending));
        QVERIFY(!f.h.model->busy());
        // Enabled again once busy is false.
        QVERIFY(newMeeting->isEnabled());
    }

    // Each row gives the account's full name as a raw JSON value, with the subtitle, whether it
    // shows, and the menu expected.
    void accountMenu_data()
    {
        QTest::addColumn<QByteArray>("fullName");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<bool>("subtitleShown");
        QTest::addColumn<QStringList>("items");
        // The items that follow the first, disabled item in every row.
        const QStringList rest{"--", "Settings...", "Sign Out"};
        // A full name becomes the subtitle and the menu's first item.
        QTest::newRow("full name") << QByteArray("\"Ada Lovelace\"") << "Ada Lovelace" << true
                                   << QStringList{"Ada Lovelace"} + rest;
        // A null full name falls back to the account's email address.
        QTest::newRow("no full name") << QByteArray("null") << "coach@example.com" << true
                                      << QStringList{"coach@example.com"} + rest;
        // An empty full name gives an empty subtitle, and its label is hidden.
        QTest::newRow("empty full name") << QByteArray("\"\"") << "" << false << QStringList{""} + rest;
        // The menu text doubles the ampersand so that it shows as itself rather than marking a
        // shortcut key.
        QTest::newRow("ampersand") << QByteArray("\"Tom & Jerry\"") << "Tom & Jerry" << true
                                   << QStringList{"Tom && Jerry"} + rest;
        // Too long for the sidebar: the subtitle keeps both ends; the menu shows no tab.
        QTest::newRow("long, with a tab") << QByteArray(R"("Alexandra Montgomery-Smythe\tof Hazelwood Hall")")
                                          << "Alexandra Montgomery-Smythe\tof Hazelwood Hall" << true
                                          << QStringList{"Alexandra Montgomery-Smythe of Hazelwood Hall"} + rest;
    }

    // Opens a window for an account with the row's full name and checks the sidebar account button
    // and its menu.
    void accountMenu()
    {
        QFETCH(QByteArray, fullName);
        QFETCH(QString, subtitle);
        QFETCH(bool, subtitleShown);
        QFETCH(QStringList, items);
        // The fixture is built with the row's raw JSON value for the full name.
        MainWindowFixture f(fullName);
        MainView *view = f.open();
        // The view's user label equals the subtitle.
        QCOMPARE(view->userLabel(), std::optional(subtitle));
        auto *button = f.find<SidebarAccountButton>("accountButton");
        QCOMPARE(button->findChild<QLabel *>(QStringLiteral("accountTitle"))->text(), QStringLiteral("Coach"));
        QCOMPARE(button->subtitle(), subtitle);
        auto *subtitleLabel = button->findChild<ElidedLabel *>(QStringLiteral("accountSubtitle"));
        // The subtitle label is hidden only for the empty name.
        QCOMPARE(subtitleLabel->isVisible(), subtitleShown);
        const QString shown = subtitleLabel->shownText();
        // An elided subtitle contains the ellipsis character U+2026.
        const bool cut = shown.contains(QChar(0x2026));
        // Only the long row is cut.
        QCOMPARE(cut, QTest::currentDataTag() == QLatin1String("long, with a tab"));
        if (cut) {
            // Cut in the middle: both the start and the end of the name stay.
            QVERIFY(shown.startsWith(QStringLiteral("Alex")));
            QVERIFY(shown.endsWith(QStringLiteral("Hall")));
        }
        // The tab of the long name shows as a space in the menu.
        QCOMPARE(menuItems(button->menu()), items);
        // The first item, the name, is a disabled heading.
        QVERIFY(!button->menu()->actions().first()->isEnabled());
    }

    // Settings opens as a window-modal sheet of at least 520 by 460, and its Done button closes
    // it.
    void settingsSheetOpensAndCloses()
    {
        MainWindowFixture f;
        MainView *view = f.open();
        action(view, "settingsAction")->trigger();
        // The view's own pointer to the open sheet.
        QDialog *sheet = view->settingsSheet();
        QVERIFY(sheet);
        QVERIFY(sheet->isVisible());
        // Window-modal, it blocks only this window.
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        QVERIFY(sheet->width() >= 520 && sheet->height() >= 460);
        // The minimum size is exactly 520 by 460.
        QCOMPARE(sheet->minimumSize(), QSize(520, 460));
        QVERIFY(sheet->findChild<SettingsView *>());
        auto *done = sheet->findChild<QPushButton *>(QStringLiteral("settingsDoneButton"));
        QCOMPARE(done->text(), QStringLiteral("Done"));
        // Closing the sheet through Done.
        done->click();
        // The sheet goes after the click's events are handled, so QTRY waits for the view's
        // pointer to become null.
        QTRY_VERIFY(!view->settingsSheet());
    }

    // The question names what becomes of the transcript: kept for the account either way.
    void signOutAsksOnlyWhileATranscriptIsUnsent_data()
    {
        // Whether the recording was stopped with a failed upload before signing out.
        QTest::addColumn<bool>("uploadFailed");
        QTest::addColumn<QString>("detail");
        // While still recording, the question says that the recording stops and its transcript is
        // kept.
        QTest::newRow("recording") << false
                                   << "A meeting is being recorded. If you sign out now, the recording stops and its "
                                      "transcript is kept for this account, to be offered again when you next sign "
                                      "in with it.";
        // After a failed upload, the question says the transcript has not been sent and is kept.
        QTest::newRow("upload failed") << true
                                       << "The transcript of the meeting you recorded has not been sent yet. It is "
                                          "kept for this account and offered again when you next sign in with it.";
    }

    // With an unsent transcript, signing out asks first; cancelling keeps everything, and
    // confirming signs out while keeping the transcript for the same account.
    void signOutAsksOnlyWhileATranscriptIsUnsent()
    {
        QFETCH(bool, uploadFailed);
        QFETCH(QString, detail);
        MainWindowFixture f;
        f.setMeetings({meetingJson("m-rec")});
        MainView *view = f.open();
        // A recording for m-rec starts, so there is a transcript to lose.
        f.startRecording("m-rec");
        // One live line gives the recording a transcript.
        f.h.live->setLines({TranscriptSegmentDTO{"mic", "coach", 0, 500, "said", 0.9}});
        // Stopping with a failed completion turns the recording into a kept, unsent transcript.
        if (uploadFailed) {
            f.h.once("POST /audio/upload-session/m-rec/complete", HttpPeer::Reply::json(500, errorReply("down")));
            QCoro::waitFor(f.h.model->stopAndProcess());
            QVERIFY(f.h.model->uploadFailure(QStringLiteral("m-rec")));
        }

        // Asks to sign out.
        action(view, "signOutAction")->trigger();
        auto *box = view->findChild<QMessageBox *>(QStringLiteral("signOutConfirmation"));
        QVERIFY(box);
        QCOMPARE(box->informativeText(), detail);
        // Cancelling leaves the account signed in with its transcript.
        box->findChild<QPushButton *>(QStringLiteral("cancelSignOutButton"))->click();
        viewtest::settle();
        // Still signed in after the cancel.
        QVERIFY(f.h.model->isAuthenticated());
        QVERIFY(f.h.model->transcriptInHand());

        // A second request shows a new question.
        action(view, "signOutAction")->trigger();
        // Waits for the new confirmation box to appear.
        QTRY_VERIFY((box = view->findChild<QMessageBox *>(QStringLiteral("signOutConfirmation"))));
        box->findChild<QPushButton *>(QStringLiteral("confirmSignOutButton"))->click();
        // Confirming signs out, after the events that follow the click.
        QTRY_VERIFY(!f.h.model->isAuthenticated());
        // Once signed out, the transcript is no longer in hand.
        QVERIFY(!f.h.model->transcriptInHand());
        // The same account finds the transcript again.
        f.h.signIn("tok-1", {"m-rec"});
        // Signing in again with the same account brings the transcript back.
        QVERIFY(f.h.model->transcriptInHand());
        // It is brought back without starting any capture.
        QVERIFY(!f.h.model->isCapturing());
    }

    // With no recording and no unsent transcript there is no question, and signing out goes
    // straight through.
    void signOutWithoutATranscriptIsImmediate()
    {
        MainWindowFixture f;
        MainView *view = f.open();
        action(view, "signOutAction")->trigger();
        // No message box of any kind appeared.
        QVERIFY(!view->findChild<QMessageBox *>());
        QTRY_VERIFY(!f.h.model->isAuthenticated());
    }

    // DetailColumn shows each screen's toolbar actions before the anchor and asks a screen to
    // leave once it is replaced; inside a NavigationStack only the top page's actions show.
    void detailScreensShowTheirActionsAndLeave()
    {
        // A bare toolbar and column, with no main window around them.
        QToolBar toolbar;
        QAction *anchor = toolbar.addAction(QStringLiteral("New Meeting"));
        // The column adds each screen's actions ahead of the anchor.
        DetailColumn column(&toolbar, anchor);
        auto *first = new CountingScreen(QStringLiteral("Save"));
        // The column takes ownership of the screen it shows.
        column.show(first);
        // The screen's "Save" comes before the anchor.
        QCOMPARE(toolbarTexts(&toolbar), (QStringList{"Save", "New Meeting"}));
        QPointer<CountingScreen> gone = first;
        // A plain label has no toolbar actions, so only the anchor remains after the replacement.
        column.show(new QLabel(QStringLiteral("plain")));
        // The replaced screen left exactly once.
        QCOMPARE(first->leaves, 1);
        QCOMPARE(toolbarTexts(&toolbar), QStringList{"New Meeting"});
        // The replaced screen is deleted later, so the guard becomes null only after the event
        // loop runs.
        QTRY_VERIFY(!gone);

        // Inside a navigation stack, the top page's actions show; a page leaves as it goes.
        auto *rootPage = new CountingScreen(QStringLiteral("Add"));
        // The stack starts with its root page.
        auto *stackScreen = new NavigationStack(rootPage);
        column.show(stackScreen);
        QCOMPARE(toolbarTexts(&toolbar), (QStringList{"Add", "New Meeting"}));
        auto *pushed = new CountingScreen(QStringLiteral("Edit"));
        // A pushed page's actions take the root's place in the toolbar.
        stackScreen->push(pushed);
        // A page finds the stack it was pushed into.
        QCOMPARE(NavigationStack::of(pushed), stackScreen);
        QCOMPARE(toolbarTexts(&toolbar), (QStringList{"Edit", "New Meeting"}));
        // Dismissing a pushed page calls its leave once and restores the root's actions.
        stackScreen->dismiss(pushed);
        QCOMPARE(pushed->leaves, 1);
        QCOMPARE(toolbarTexts(&toolbar), (QStringList{"Add", "New Meeting"}));
        // Dismissing the root is refused, so it does not leave either.
        stackScreen->dismiss(rootPage); // the root stays
        QCOMPARE(stackScreen->depth(), 1);
        QCOMPARE(rootPage->leaves, 0);
        // The column's own leave is passed on to the root page.
        column.leave();
        QCOMPARE(rootPage->leaves, 1);
    }

    // Wherever the coach is, a running recording shows: its meeting's row carries the mark,
    // and every other screen a banner that opens the meeting. A side not captured turns both
    // into a warning that says what is missing, with no change to the window's least width.
    void theRecordingAndItsCaptureShowOnEveryScreen()
    {
        // A client, a recorded meeting and a second meeting, served for the screens visited below.
        MainWindowFixture f;
        f.setClients(twoClients);
        f.setMeetings({meetingJson("m-rec", R"("title":"Weekly Sync","client_id":"c-1")"),
                       meetingJson("m-2", R"("title":"Intro call")")});
        // These replies let the meeting screen load when the banner opens it.
        f.h.on("GET /meetings/m-rec/note", HttpPeer::Reply::json(200, noteReply("n-1")));
        f.h.on("GET /meetings/m-rec/feedback", HttpPeer::Reply::json(404, errorReply("none")));
        f.h.on("GET /meetings/m-rec/transcript", HttpPeer::Reply::json(200, R"({"segments":[]})"));
        f.h.on("GET /ai/chat/latest", HttpPeer::Reply::json(200, R"({"session":null})"));
        // Wide enough that the banner's text is not squeezed until the minimum width is tested
        // below.
        MainView *view = f.open({1100, 720});
        auto *banner = f.find<RecordingBanner>("recordingBanner");
        auto *title = f.find<QLabel>("recordingBannerTitle");
        auto *list = f.find<QListView>("sidebarList");
        // m-rec must be the first meeting row, since row() reads that row alone.
        QCOMPARE(list->model()->index(SidebarListModel::firstMeetingRow, 0).data(SidebarListModel::IdRole).toString(),
                 QStringLiteral("m-rec"));
        // Returns the first meeting row's mark kind and symbol name as a pair, so each state
        // compares in one line.
        const auto row = [list] {
            const QModelIndex index = list->model()->index(SidebarListModel::firstMeetingRow, 0);
            return std::pair(RecordingMark::Kind(index.data(SidebarListModel::MarkRole).toInt()),
                             index.data(SidebarListModel::SymbolRole).toString());
        };
        // No recording yet, so no banner.
        QVERIFY(banner->isHidden());
        QCOMPARE(row(), std::pair(RecordingMark::Kind::none, QStringLiteral("calendar")));

        // Starts a recording of m-rec.
        f.startRecording("m-rec");
        viewtest::settle();
        QVERIFY(banner->isVisible());
        QCOMPARE(title->text(), QStringLiteral("Weekly Sync is being recorded."));
        QCOMPARE(row(), std::pair(RecordingMark::Kind::recording, QStringLiteral("waveform")));
        viewtest::screenshot(f.window.get(), QStringLiteral("main-home-recording"));

        // Capture fails on both sides with the same reason.
        const QString unreachable = QStringLiteral("the sound server cannot be reached");
        // The first argument is the microphone side, the second the computer audio side.
        f.h.capture->setFailures(unreachable, unreachable);
        // With both sides failing, the title says nothing is captured and gives the reason.
        const QString nothing = QStringLiteral("Nothing is being captured: the sound server cannot be reached.");
        const auto detail = f.find<QLabel>("recordingBannerDetail");
        // A screen to visit, and the screenshot name to save there, null for none.
        struct Screen {
            SidebarItem item;
            const char *screenshot;
        };
        // Home, a client page, the client list and another meeting each show the same warning.
        for (const Screen &screen :
             {Screen{SidebarItem::home(), "main-home-not-captured"},
              Screen{SidebarItem::client(QStringLiteral("c-1")), "main-client-not-captured"},
              Screen{SidebarItem::clients(), nullptr}, Screen{SidebarItem::meeting(QStringLiteral("m-2")), nullptr}}) {
            view->setSelection(screen.item);
            viewtest::settle();
            QVERIFY(banner->isVisible());
            QCOMPARE(title->text(), nothing);
            // The title is set as plain text.
            QCOMPARE(title->textFormat(), Qt::PlainText);
            // The detail names the recorded meeting, followed by the capture banner's fixed
            // explanation.
            QCOMPARE(detail->text(), "Weekly Sync is being recorded. " + CaptureNoticeBanner::detailText);
            QVERIFY(detail->isVisible());
            QCOMPARE(row(), std::pair(RecordingMark::Kind::notCaptured, QStringLiteral("exclamationmark.triangle")));
            const QModelIndex marked = list->model()->index(SidebarListModel::firstMeetingRow, 0);
            // The row's tooltip puts the meeting title and the warning on two lines.
            QCOMPARE(marked.data(Qt::ToolTipRole).toString(), "Weekly Sync\n" + nothing);
            // Within its margins the banner fits the narrowest detail column: it widens no screen.
            QVERIFY(banner->minimumSizeHint().width() + 40 <= DetailColumn::minimumWidth);
            // Only two of the four screens are saved as screenshots.
            if (screen.screenshot)
                viewtest::screenshot(f.window.get(), QLatin1String(screen.screenshot));
        }
        // Back on Home for the narrowest-width checks.
        view->setSelection(SidebarItem::home());
        viewtest::settle();
        // Resizes the window to its minimum size hint.
        f.window->resize(f.window->minimumSizeHint().width(), 680);
        viewtest::settle();
        // The warning did not raise the window's minimum.
        QCOMPARE(f.window->width(), f.window->minimumSizeHint().width());
        // The detail column begins below the banner's bottom edge.
        QVERIFY(view->detail()->mapTo(f.window.get(), QPoint(0, 0)).y()
                >= banner->mapTo(f.window.get(), QPoint(0, banner->height())).y());
        // The title, the detail and the open button each fit within the banner at this width.
        for (QWidget *part : std::initializer_list<QWidget *>{title, detail, banner->openButton()})
            QVERIFY(banner->rect().contains(QRect(part->mapTo(banner, QPoint(0, 0)), part->size())));
        // The narrowest Home screen with the warning.
        viewtest::screenshot(f.window.get(), QStringLiteral("main-home-not-captured-narrowest"));

        // One side back: the warning names the other.
        f.h.capture->setFailures(std::nullopt, unreachable);
        // With the microphone back, the warning names only the computer audio.
        QCOMPARE(title->text(), QStringLiteral("Computer audio not captured: the sound server cannot be reached."));

        // The button opens the meeting, whose own screen tells it all: no banner there.
        banner->openButton()->click();
        // The open button selects the recorded meeting.
        QCOMPARE(view->selection(), SidebarItem::meeting(QStringLiteral("m-rec")));
        QVERIFY(banner->isHidden());
        QTRY_VERIFY(!f.h.model->busy());
        // Capture recovers on both sides.
        f.h.capture->setFailures(std::nullopt, std::nullopt);
        // The mark goes back to the plain recording mark.
        QCOMPARE(row(), std::pair(RecordingMark::Kind::recording, QStringLiteral("waveform")));
        view->setSelection(SidebarItem::home());
        QVERIFY(banner->isVisible());
        QCOMPARE(title->text(), QStringLiteral("Weekly Sync is being recorded."));
        // With nothing failing, only the title shows; the detail is hidden.
        QVERIFY(detail->isHidden());
    }

    // A running recording whose words cannot be written to disk warns from every other
    // screen, and its row carries the warning with the reason.
    void aRecordingThatCannotBeKeptWarnsFromHome()
    {
        // The meeting's title is what the banner and tooltip name.
        MainWindowFixture f;
        f.setMeetings({meetingJson("m-rec", R"("title":"Weekly Sync")")});
        f.open({1100, 720});
        f.startRecording("m-rec");
        // The unsent folder is replaced by a file, and the keep below must then fail.
        QVERIFY(replaceByFile(f.h.unsentFolder.path()));
        f.h.live->setLines({TranscriptSegmentDTO{"mic", "coach", 0, 500, "said", 0.9}});
        // Keeps the live line right away, without waiting.
        f.h.model->keepNow();
        // The reason the keep failed, which the banner and the row must show as it is.
        const std::optional<QString> failure = f.h.model->transcriptKeepFailure();
        QVERIFY(failure);
        // The model's error message is cleared, so what shows below comes from the keep failure.
        f.h.model->setErrorMessage(std::nullopt);
        viewtest::settle();

        // The banner shows on Home.
        QVERIFY(f.find<RecordingBanner>("recordingBanner")->isVisible());
        QCOMPARE(f.find<QLabel>("recordingBannerTitle")->text(),
                 QStringLiteral("The transcript of Weekly Sync cannot be kept on this computer."));
        QCOMPARE(f.find<QLabel>("recordingBannerDetail")->text(), *failure);
        const QModelIndex row = f.find<QListView>("sidebarList")->model()->index(SidebarListModel::firstMeetingRow, 0);
        // The row carries the not-kept mark.
        QCOMPARE(RecordingMark::Kind(row.data(SidebarListModel::MarkRole).toInt()), RecordingMark::Kind::notKept);
        QCOMPARE(row.data(SidebarListModel::SymbolRole).toString(), QStringLiteral("exclamationmark.triangle"));
        // The row's tooltip gives the title and the failure on two lines.
        QCOMPARE(row.data(Qt::ToolTipRole).toString(), "Weekly Sync\n" + *failure);
        viewtest::screenshot(f.window.get(), QStringLiteral("main-home-not-kept"));
    }

    // A kept transcript whose upload failed is found from Home: the banner names the meeting
    // and the failure and opens the meeting, where the transcript can be sent again.
    void anUnsentTranscriptIsFoundFromHome()
    {
        // The recorded meeting and the replies its screen needs when the banner opens it.
        MainWindowFixture f;
        f.setMeetings({meetingJson("m-rec", R"("title":"Weekly Sync")")});
        // Lets the meeting screen load when the banner opens it.
        f.h.on("GET /meetings/m-rec/note", HttpPeer::Reply::json(200, noteReply("n-1")));
        f.h.on("GET /meetings/m-rec/feedback", HttpPeer::Reply::json(404, errorReply("none")));
        f.h.on("GET /meetings/m-rec/transcript", HttpPeer::Reply::json(200, R"({"segments":[]})"));
        f.h.on("GET /ai/chat/latest", HttpPeer::Reply::json(200, R"({"session":null})"));
        MainView *view = f.open({1100, 720});
        f.startRecording("m-rec");
        // The completion fails once, so the transcript stays unsent.
        f.h.once("POST /audio/upload-session/m-rec/complete", HttpPeer::Reply::json(500, errorReply("down")));
        QCoro::waitFor(f.h.model->stopAndProcess());
        // The transcript is kept and its failure is recorded for m-rec.
        QVERIFY(f.h.model->transcriptInHand() && f.h.model->uploadFailure(QStringLiteral("m-rec")));
        viewtest::settle();

        // Stopping leaves the selection on Home.
        QCOMPARE(view->selection(), SidebarItem::home());
        auto *banner = f.find<RecordingBanner>("recordingBanner");
        QVERIFY(banner->isVisible());
        // Named with the day and time it was recorded: two of one title differ.
        const QString recorded = QStringLiteral(" (\u2068Today\u2069, \u206812:00\u202FPM\u2069)");
        // The title quotes the meeting and the day and time it was recorded.
        QCOMPARE(f.find<QLabel>("recordingBannerTitle")->text(),
                 "The transcript of Weekly Sync" + recorded + " has not been sent.");
        // The detail is the recorded upload failure itself.
        QCOMPARE(f.find<QLabel>("recordingBannerDetail")->text(), *f.h.model->uploadFailure(QStringLiteral("m-rec")));
        const QModelIndex row = f.find<QListView>("sidebarList")->model()->index(SidebarListModel::firstMeetingRow, 0);
        QCOMPARE(RecordingMark::Kind(row.data(SidebarListModel::MarkRole).toInt()), RecordingMark::Kind::unsent);
        // The row's tooltip uses the unsent banner's title text instead of the failure.
        QCOMPARE(row.data(Qt::ToolTipRole).toString(), "Weekly Sync\n" + UnsentTranscriptBanner::titleText);
        viewtest::screenshot(f.window.get(), QStringLiteral("main-home-transcript-unsent"));

        // The open button takes the coach to the meeting.
        banner->openButton()->click();
        QCOMPARE(view->selection(), SidebarItem::meeting(QStringLiteral("m-rec")));
        QVERIFY(banner->isHidden());
        QTRY_VERIFY(!f.h.model->busy());
        viewtest::settle();
        // There the meeting's own unsent transcript banner shows.
        QTRY_VERIFY(f.find<UnsentTranscriptBanner>("unsentTranscriptBanner")->isVisible());

        // Another meeting records meanwhile, and its upload fails too: each waits on its own,
        // and the banner tells of the other one here, and of both at Home.
        f.h.on("GET /meetings/m-two/transcript", HttpPeer::Reply::json(200, R"({"segments":[]})"));
        // m-two is not among the served meetings, so its title falls back to "Untitled Meeting".
        f.h.on("GET /meetings/m-two/note", HttpPeer::Reply::json(200, noteReply("n-2")));
        // The second recording starts while the first transcript still waits.
        f.startRecording("m-two");
        f.h.once("POST /audio/upload-session/m-two/complete", HttpPeer::Reply::json(500, errorReply("down too")));
        QCoro::waitFor(f.h.model->stopAndProcess());
        // Both failures are held, each for its own meeting.
        QVERIFY(f.h.model->uploadFailure(QStringLiteral("m-rec")) && f.h.model->uploadFailure(QStringLiteral("m-two")));
        viewtest::settle();
        QVERIFY(banner->isVisible());
        // On m-rec's screen, the window banner names the other meeting, m-two.
        QCOMPARE(f.find<QLabel>("recordingBannerTitle")->text(),
                 "The transcript of Untitled Meeting" + recorded + " has not been sent.");
        // Back on Home.
        view->setSelection(SidebarItem::home());
        viewtest::settle();
        QCOMPARE(f.find<QLabel>("recordingBannerTitle")->text(),
                 "The transcript of Weekly Sync" + recorded + " has not been sent.");
        // At Home the banner names the first meeting, and the detail adds a count of the other
        // unsent transcripts, here 1.
        QCOMPARE(f.find<QLabel>("recordingBannerDetail")->text(),
                 QStringLiteral("Server error 500: down\n1 more transcript has not been sent."));
        viewtest::screenshot(f.window.get(), QStringLiteral("main-home-two-transcripts-unsent"));
    }

    // Saves Home in each calendar state, then a full sidebar and a search with no match; it checks
    // nothing beyond what the fixture itself checks.
    void screenshots()
    {
        // The calendar state a Home screenshot is taken in.
        struct Shot {
            const char *name;
            // A null status serves the calendar as not connected.
            QByteArray status; // calendar sync status; null: not connected
            bool events;
        };
        // The meetings cover a title, a long title, no title with a client that is not served
        // (c-9), and a scheduled status.
        const QList<QByteArray> meetings = {
            meetingJson("m-1", R"("title":"Weekly Sync","client_id":"c-1","starts_at":"2025-03-05T09:00:00Z")"),
            meetingJson("m-2", R"("title":"Intro call","starts_at":"2025-03-04T15:30:00Z")"),
            meetingJson("m-3", R"("title":"Quarterly review with a title far too long for the sidebar","client_id":"c-2","starts_at":"2025-02-20T10:00:00Z")"),
            meetingJson("m-4", R"("client_id":"c-9","created_at":"2025-02-18T10:00:00Z")"),
            meetingJson("m-5", R"("title":"Planning","client_id":"c-2","starts_at":"2025-02-11T10:00:00Z")"),
            meetingJson("m-6", R"("title":"Goals","client_id":"c-1","starts_at":"2025-02-04T10:00:00Z","status":"scheduled")"),
        };
        // Two calendar events, the first linked to client c-1.
        const QList<QByteArray> events = {
            R"({"id":"e-1","title":"Session with Ada","starts_at":"2025-03-05T15:00:00Z","ends_at":"2025-03-05T16:00:00Z","meeting_url":"https://meet.example/abc","linked_client_id":"c-1"})",
            R"({"id":"e-2","title":"Discovery call","starts_at":"2025-03-06T09:30:00Z","ends_at":"2025-03-06T10:00:00Z"})",
        };
        // Five states: not connected, needs reconnect, sync error, connected with no events, and
        // connected with events.
        for (const Shot &shot : {Shot{"main-home-not-connected", QByteArray(), false},
                                 Shot{"main-home-needs-reconnect", "needs_reconnect", false},
                                 Shot{"main-home-sync-error", "error", false}, Shot{"main-home-no-events", "ok", false},
                                 Shot{"main-home-events", "ok", true}}) {
            // A fresh fixture for each shot, so no state carries over.
            MainWindowFixture f("\"Ada's Coach\"");
            f.setClients(twoClients);
            f.setMeetings(meetings);
            f.setConnection(shot.status);
            f.setEvents(shot.events ? events : QList<QByteArray>{});
            f.open({1100, 720});
            viewtest::screenshot(f.window.get(), QLatin1String(shot.name));
        }

        // One more window for the sidebar shots.
        MainWindowFixture f("\"Ada's Coach\"");
        f.setClients(twoClients);
        // Thirty more meetings are added to the six above, so the sidebar overflows.
        QList<QByteArray> many = meetings;
        // The day is 10 + i % 18: i = 10 gives day 20, i = 18 gives day 10, so the days run from
        // 10 to 27 and always take two digits.
        for (int i = 10; i < 40; ++i)
            many << meetingJson("m-" + QByteArray::number(i),
                                R"("title":"Session )" + QByteArray::number(i) + R"(","client_id":"c-2","starts_at":"2025-01-)"
                                    + QByteArray::number(10 + i % 18) + R"(T10:00:00Z")");
        f.setMeetings(many);
        MainView *view = f.open({1100, 720});
        view->setSelection(SidebarItem::meeting(QStringLiteral("m-2")));
        viewtest::screenshot(f.window.get(), QStringLiteral("main-sidebar-full"));
        // A search that matches nothing.
        f.find<QLineEdit>("sidebarSearch")->setText(QStringLiteral("zebra"));
        // A missing client, shown next to the empty search.
        view->setSelection(SidebarItem::client(QStringLiteral("c-404")));
        viewtest::screenshot(f.window.get(), QStringLiteral("main-no-results-client-not-found"));
    }
};

// QTEST_MAIN, unlike the GUI-less tests, creates the application object the windows need.
QTEST_MAIN(MainViewTest)
#include "tst_mainview.moc"
