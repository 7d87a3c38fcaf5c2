// The client list, offscreen: rows in the model's order with their e-mail line, the avatar
// letter, "No Clients", a reload on every showing, and the new-client sheet.

#include "ClientPageHarness.h"
#include "ViewTest.h"
#include "client/ClientAvatar.h"
#include "client/ClientDetailView.h"
#include "client/ClientListDelegate.h"
#include "client/ClientListModel.h"
#include "client/ClientsView.h"
#include "client/NewClientSheet.h"
#include "components/EmptyStateView.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>

using namespace cobblewick;
using namespace cobblewick::testing;

namespace {

// The key is compared whole against recorded requests and reply entries, so clientReads counts
// only list reads; for example "GET /clients/c-1/summary" is not counted.
const QByteArray kClients = "GET /clients";

// Puts the array under a "clients" key in one compact JSON body, the shape every list read in
// these tests is answered with.
QByteArray clientsReply(const QJsonArray &clients)
{
    return compactJson(QJsonObject{{"clients", clients}});
}

// The list as the window's navigation would hold it: pages pushed over it, popped back.
struct Fixture {
    // The list reply is registered before the view exists or the window is shown, so whatever read
    // the first showing makes finds it waiting.
    explicit Fixture(const QJsonArray &clients)
    {
        h.on(kClients, HttpPeer::Reply::json(200, clientsReply(clients)));
        stack = new QStackedWidget;
        view = new ClientsView(*h.model, {}, {});
        stack->addWidget(view);
        // Stands in for the window's navigation: each page the list opens is added and made
        // current, which hides the list until back() makes it current again.
        QObject::connect(view, &ClientsView::pageOpened, stack, [this](ClientDetailView *page) {
            stack->addWidget(page);
            stack->setCurrentWidget(page);
        });
        window = viewtest::host(stack, {720, 520}, 0);
    }
    // The body runs before any member is destroyed, so resetting the window here and then waiting
    // keeps h, with its model and peer, alive until the page's save ends.
    ~Fixture()
    {
        // The page's leaving save runs on; it ends before the model and the peer go.
        window.reset();
        // The result is ignored: after 5 s destruction goes on whether or not the model went idle.
        [[maybe_unused]] const bool saved = QTest::qWaitFor([this] { return !h.model->busy(); }, 5000);
    }

    // Only call this while a client page is current; otherwise page is null and leave()
    // dereferences it.
    void back()
    {
        auto *page = qobject_cast<ClientDetailView *>(stack->currentWidget());
        // leave() comes before the switch so the page starts its leaving save while still shown;
        // making the view current afterwards is the showing that triggers a fresh read.
        page->leave();
        stack->setCurrentWidget(view);
        // The page is removed and deleted, so after each back the stack holds only the list.
        stack->removeWidget(page);
        delete page;
    }

    int clientReads() const { return int(h.requests().count(QString::fromUtf8(kClients))); }
    // Null unless the view offers exactly one toolbar action, so a change in the action count
    // stops the test at its first use rather than triggering some other action.
    QAction *addClient() const
    {
        const QList<QAction *> actions = view->toolbarActions();
        return actions.size() == 1 ? actions.first() : nullptr;
    }

    // h is declared first and so destroyed last, after the window and the widgets it holds.
    ClientPageHarness h;
    QStackedWidget *stack = nullptr;
    ClientsView *view = nullptr;
    std::unique_ptr<QWidget> window;
};

} // namespace

class TestClientList : public QObject {
    Q_OBJECT

private slots:
    // Installed once for the whole run, so every layout size and screenshot below uses the same
    // style.
    void initTestCase() { viewtest::installStyle(); }

    // Letters may be longer than one code unit: "ß" upper-cases to "SS", an accent stays with its
    // letter, and a two-symbol flag stays whole; blank or empty names give an empty letter.
    void avatarLetter_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("letter");
        QTest::newRow("plain") << "ann" << "A";
        QTest::newRow("leading spaces") << "  \n bo" << "B";
        QTest::newRow("only spaces") << "   " << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("sharp s") << QString::fromUtf8("ßen") << "SS";
        QTest::newRow("combining mark") << QString::fromUtf8("e\u0301va") << QString::fromUtf8("E\u0301");
        QTest::newRow("flag") << QString::fromUtf8("\U0001F1E9\U0001F1EA team") << QString::fromUtf8("\U0001F1E9\U0001F1EA");
    }

    void avatarLetter()
    {
        QFETCH(QString, name);
        QFETCH(QString, letter);
        QCOMPARE(ClientAvatar::letter(name), letter);
    }

    // Rows keep the model's order; the e-mail line shows only a non-blank address, trimmed;
    // the name is shown as stored.
    void rowsInModelOrder()
    {
        // c-2 comes first although its id sorts after c-1, so the expected order is the reply's,
        // not one sorted by id or name; only the first three rows are checked, and the long fourth
        // row is there for the screenshot.
        Fixture f({clientObject("c-2", "  Zed", {{"email", " z@example.com "}}),
                   clientObject("c-1", "Ann", {{"email", " \n"}}), clientObject("c-3", "Bo & Co"),
                   clientObject("c-4", "A client whose name is far too long to fit in one row of this list at all",
                                {{"email", "a.very.long.address.that.does.not.fit@example.com"}})});
        QTRY_COMPARE(f.view->list()->model()->rowCount(), 4);
        const QAbstractItemModel *rows = f.view->list()->model();
        QStringList names;
        QVariantList emails;
        for (int row = 0; row < rows->rowCount(); ++row) {
            names << rows->index(row, 0).data().toString();
            emails << rows->index(row, 0).data(ClientListModel::EmailRole);
        }
        QCOMPARE(names.first(3), (QStringList{"  Zed", "Ann", "Bo & Co"}));
        QCOMPARE(emails.first(3), (QVariantList{QStringLiteral("z@example.com"), QVariant(), QVariant()}));
        QVERIFY(f.view->list()->isVisible());
        // The list and the "noClients" state are shown one at a time.
        QVERIFY(!f.view->findChild<EmptyStateView *>(QStringLiteral("noClients"))->isVisible());
        viewtest::screenshot(f.window.get(), QStringLiteral("client-list"));
    }

    void emptyListShowsNoClients()
    {
        Fixture f({});
        // Waits on the read rather than on rows, since an empty reply never raises rowCount.
        QTRY_COMPARE(f.clientReads(), 1);
        QVERIFY(f.view->findChild<EmptyStateView *>(QStringLiteral("noClients"))->isVisible());
        QVERIFY(!f.view->list()->isVisible());
        // The add action has its text and an icon even when there are no clients.
        QCOMPARE(f.addClient()->text(), QStringLiteral("Add Client"));
        QVERIFY(!f.addClient()->icon().isNull());
        viewtest::screenshot(f.window.get(), QStringLiteral("client-list-empty"));
    }

    // The heading scrolls away with the rows, one page; the last row ends 80 px above the
    // page's end.
    void theListScrollsWithItsHeading()
    {
        QJsonArray clients;
        // Thirty rows are more than the 720x520 window shows, which the outer scroll bar check
        // confirms.
        for (int i = 0; i < 30; ++i)
            clients.append(clientObject(QStringLiteral("c-%1").arg(i), QStringLiteral("Client %1").arg(i)));
        Fixture f(clients);
        QTRY_COMPARE(f.view->list()->model()->rowCount(), 30);
        viewtest::settle();
        QListView *list = f.view->list();
        // The list itself never scrolls: it is as tall as its rows, and scrolling happens in the
        // outer scroll area.
        QCOMPARE(list->verticalScrollBar()->maximum(), 0);
        // A visual rect includes the gap below the row; trimming rowGap gives the painted row,
        // whose gap then ends exactly on the list's last pixel.
        const QRect lastRow =
            list->visualRect(list->model()->index(29, 0)).adjusted(0, 0, 0, -ClientListDelegate::rowGap);
        QCOMPARE(lastRow.bottom() + ClientListDelegate::rowGap, list->rect().bottom());

        QScrollArea *scroll = f.view->scrollArea();
        QWidget *page = scroll->widget();
        QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
        // bottomLeft is the row's last pixel row, hence the -1: page height minus that y minus one
        // is the free space below the row, expected to be 80 px.
        QCOMPARE(page->height() - list->mapTo(page, lastRow.bottomLeft()).y() - 1, 80);
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        auto *heading = f.view->findChild<QLabel *>(QStringLiteral("clientsHeading"));
        // At the maximum scroll the heading's bottom edge lies above the viewport's top, so the
        // heading has scrolled out with the rows.
        QVERIFY(heading->mapTo(scroll->viewport(), QPoint(0, heading->height())).y() < 0);
        viewtest::screenshot(f.window.get(), QStringLiteral("client-list-scrolled"));
    }

    // Names and addresses with line breaks and tabs paint as the same text with spaces,
    // cut at the same place.
    void rowsShowOneLine()
    {
        // The two names differ only by a tab against a space after "Ann", and the addresses by a
        // line break against a space, so equal row images mean breaks and tabs paint as spaces
        // before the row is cut.
        const QString rest = QStringLiteral(" Lee, whose name is far too long to fit in one row of this list at all");
        Fixture f({clientObject("c-1", "Ann\t" + rest, {{"email", "ann@\nexample.com"}}),
                   clientObject("c-2", "Ann " + rest, {{"email", "ann@ example.com"}})});
        QTRY_COMPARE(f.view->list()->model()->rowCount(), 2);
        viewtest::settle();
        QListView *list = f.view->list();
        const auto row = [list](int i) {
            return list->viewport()->grab(list->visualRect(list->model()->index(i, 0))).toImage();
        };
        QCOMPARE(row(0), row(1));
    }

    // Shown, then back from a client page: the clients are read again.
    void readsTheClientsOnEveryShowing()
    {
        Fixture f({clientObject("c-1", "Ann")});
        QTRY_COMPARE(f.view->list()->model()->rowCount(), 1);
        QCOMPARE(f.clientReads(), 1);
        // Registered before the click, so the page's summary load finds its reply.
        f.h.on("GET /clients/c-1/summary", HttpPeer::Reply::json(200, summaryReply(clientObject("c-1", "Ann"))));
        QTest::mouseClick(f.view->list()->viewport(), Qt::LeftButton, {},
                          f.view->list()->visualRect(f.view->list()->model()->index(0, 0)).center());
        QVERIFY(qobject_cast<ClientDetailView *>(f.stack->currentWidget()));
        // Waits until the page's calendar connections request appears in the log before going
        // back.
        QTRY_VERIFY(f.h.log->contains("GET /calendar/connections"));
        f.back();
        // The second read comes from the list being shown again after back().
        QTRY_COMPARE(f.clientReads(), 2);
        QCOMPARE(f.h.log->count("context c-1"), 0); // this list was given no callbacks
    }

    // "Add" waits for a non-blank name and an idle model; it sends the texts as typed and
    // closes only when the client was created; a failure keeps what was typed and is told
    // in the sheet, the focus left in the field; once the sheet is closed, in the window.
    void newClientSheet()
    {
        Fixture f({});
        QTRY_COMPARE(f.clientReads(), 1);
        f.addClient()->trigger();
        NewClientSheet *sheet = f.view->newClientSheet();
        QVERIFY(sheet && sheet->isVisible());
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        QVERIFY(!sheet->addButton()->isEnabled());
        sheet->nameField()->setText(QStringLiteral("   "));
        QVERIFY(!sheet->addButton()->isEnabled());
        sheet->nameField()->setText(QStringLiteral(" Cy "));
        sheet->emailField()->setText(QStringLiteral(" cy@example.com "));
        sheet->notesField()->setPlainText(QStringLiteral("Met at the fair\n"));
        QVERIFY(sheet->addButton()->isEnabled());
        viewtest::screenshot(sheet, QStringLiteral("client-new-sheet"));

        f.h.once("POST /clients", HttpPeer::Reply::json(422, errorReply("invalid")));
        sheet->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(sheet));
        sheet->nameField()->setFocus();
        QTest::keyClick(sheet->nameField(), Qt::Key_Return);
        // Checked right after the key press, before the event loop can deliver the 422 reply.
        QVERIFY(!sheet->addButton()->isEnabled()); // busy while it runs
        QTRY_VERIFY(sheet->addButton()->isEnabled());
        QVERIFY(sheet->isVisible());
        QCOMPARE(sheet->nameField()->text(), QStringLiteral(" Cy "));
        QLabel *failure = sheet->failureLabel();
        QVERIFY(failure->isVisible());
        QCOMPARE(failure->text(), QStringLiteral("The client could not be added. Server error 422: invalid"));
        // The failure text must lie wholly inside the sheet and be tall enough for its wrapped
        // lines at its width.
        QVERIFY(sheet->rect().contains(QRect(failure->mapTo(sheet, QPoint()), failure->size())));
        QVERIFY(failure->height() >= failure->heightForWidth(failure->width()));
        QCOMPARE(QApplication::focusWidget(), sheet->nameField());
        QCOMPARE(QApplication::activeModalWidget(), sheet);
        // While the sheet is open the failure is shown there and the model's error message stays
        // empty.
        QCOMPARE(f.h.model->errorMessage(), std::nullopt);
        viewtest::screenshot(sheet, QStringLiteral("client-new-sheet-failed"));
        // The name goes as typed, spaces included, while the email is trimmed and the notes lose
        // their trailing line break.
        QCOMPARE(f.h.body("POST /clients"),
                 (QJsonObject{{"name", " Cy "}, {"email", "cy@example.com"}, {"notes_private", "Met at the fair"}}));

        f.h.once("POST /clients", HttpPeer::Reply::json(201, clientReply(clientObject("c-9", " Cy "))));
        // This one-off reply answers the read after creation, so the list then holds the new
        // client.
        f.h.once(kClients, HttpPeer::Reply::json(200, clientsReply({clientObject("c-9", " Cy ")})));
        // The guard goes null only when the sheet is deleted, so the wait below needs it deleted,
        // not just hidden.
        QPointer<NewClientSheet> closing = sheet;
        QTest::mouseClick(sheet->addButton(), Qt::LeftButton);
        QTRY_VERIFY(!closing);
        QCOMPARE(f.view->list()->model()->rowCount(), 1);
        QVERIFY(f.view->list()->isVisible());

        // A new sheet starts empty.
        f.view->showNewClientSheet();
        sheet = f.view->newClientSheet();
        QCOMPARE(sheet->nameField()->text(), QString());

        // Closed before its failure came: the window tells it.
        sheet->nameField()->setText(QStringLiteral("Di"));
        // The POST is held unanswered; heldCount reaching 1 shows it arrived before the sheet is
        // rejected.
        f.h.once("POST /clients", HttpPeer::Reply::hang());
        sheet->addButton()->click();
        QTRY_COMPARE(f.h.peer.heldCount(), 1);
        sheet->reject();
        // The 500 arrives after the sheet has gone, so the failure can only surface as the model's
        // error message.
        QVERIFY(f.h.peer.answerHeld(HttpPeer::Reply::json(500, errorReply("down"))));
        QTRY_COMPARE(
            f.h.model->errorMessage(),
            std::optional(QStringLiteral(
                "The client may have been added: Add looks for it before adding it again. Server error 500: down")));
    }

    // The backend makes the client and answers 502, and the list read back fails: the sheet
    // says the client may have been added. Add again reads the list, finds it there and
    // closes without making another.
    void anUnclearAddIsFoundBeforeAnother()
    {
        Fixture f({});
        QTRY_COMPARE(f.clientReads(), 1);
        f.addClient()->trigger();
        NewClientSheet *sheet = f.view->newClientSheet();
        sheet->nameField()->setText(QStringLiteral("Cy"));
        // When any POST arrives, the list reply switches to one that holds c-9, so the client
        // exists on the backend even though the POST is answered 502.
        connect(&f.h.peer, &HttpPeer::requestReceived, this, [&f](const HttpPeer::Request &request) {
            if (request.method == "POST")
                f.h.on(kClients, HttpPeer::Reply::json(200, clientsReply({clientObject("c-9", "Cy")})));
        });
        // The first POST fails with 502; the 201 after it stands ready for a second POST, which
        // the final request list shows is never sent.
        f.h.once("POST /clients", HttpPeer::Reply::json(502, errorReply("Bad gateway")));
        f.h.on("POST /clients", HttpPeer::Reply::json(201, clientReply(clientObject("c-10", "Cy"))));
        // One-off 503 for the read that follows the failed POST, so the sheet cannot tell whether
        // the client was made.
        f.h.once(kClients, HttpPeer::Reply::json(503, errorReply("down")));
        // Drops the requests recorded so far, including the fixture's first read, so the final
        // comparison starts at this click.
        f.h.peer.takeRequests();
        sheet->addButton()->click();
        QLabel *failure = sheet->failureLabel();
        QTRY_VERIFY(failure->isVisible());
        QCOMPARE(failure->text(),
                 QStringLiteral("The client may have been added: Add looks for it before adding it "
                                "again. Server error 502: Bad gateway"));
        QVERIFY(failure->height() >= failure->heightForWidth(failure->width()));
        QCOMPARE(f.h.model->errorMessage(), std::nullopt);
        viewtest::screenshot(sheet, QStringLiteral("client-new-sheet-maybe-added"));

        QPointer<NewClientSheet> closing = sheet;
        // This second Add first reads the list, which now answers with c-9, finds the client and
        // closes without posting again.
        sheet->addButton()->click();
        QTRY_VERIFY(!closing);
        QTRY_COMPARE(f.view->list()->model()->rowCount(), 1);
        // Exactly one POST, its failed read-back, and the read made before the second Add.
        QCOMPARE(f.h.requests(), (QStringList{"POST /clients", "GET /clients", "GET /clients"}));
    }
};

// QTEST_MAIN builds the application and runs every private slot; the moc include is needed because
// the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestClientList)
#include "tst_client_list.moc"
