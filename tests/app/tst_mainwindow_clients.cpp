// The client workspace end to end in the main window, driven as a user would: "Clients" in
// the sidebar, a client's page, its notes, back to the list; a new client that fails, then
// succeeds; a client removed from its settings.

#include "ClientPageHarness.h"
#include "MainWindowFixture.h"
#include "client/ClientDetailView.h"
#include "client/ClientSettingsSheet.h"
#include "client/ClientsView.h"
#include "client/NewClientSheet.h"
#include "meeting/PlainNoteTextEditor.h"
#include "shell/ErrorNotice.h"
#include "shell/NavigationStack.h"
#include "shell/SidebarItem.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QToolBar>

using namespace cobblewick;
using namespace cobblewick::testing;
using namespace std::chrono_literals;

namespace {

QJsonObject ada(const QString &notes = QStringLiteral("Prefers morning sessions."))
{
    return clientObject("c-1", "Ada Lovelace", {{"email", "ada@example.com"}, {"notes_private", notes}});
}

QJsonObject grace()
{
    return clientObject("c-2", "Grace Hopper", {{"email", "grace@example.com"}});
}

QJsonObject ken()
{
    return clientObject("c-3", "Ken Adams", {{"email", "ken@example.com"}});
}

QByteArray adaSummary()
{
    const QJsonArray sessions{
        sessionObject("m-1", {{"title", "Quarterly goals"}, {"starts_at", "2025-03-03T15:00:00Z"}},
                      QJsonObject{{"id", "n-1"}, {"state", "ready_for_review"},
                                  {"summary_markdown", "Agreed to **hire a lead** before the launch."}}),
        sessionObject("m-2", {{"title", "Check-in"}, {"starts_at", "2025-02-24T10:00:00Z"}}),
    };
    const QJsonArray memory{memoryObject("k-1", "Runs a team of twelve."), memoryObject("k-2", "Launch in April.")};
    return summaryReply(ada(), 2, sessions, memory, QStringLiteral("2025-03-03T15:00:00Z"));
}

QStringList rowNames(QListView *list)
{
    QStringList names;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        names << list->model()->index(row, 0).data().toString();
    return names;
}

void clickRow(QListView *list, int row)
{
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    QVERIFY(rect.isValid());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

// The window toolbar's button for the action with this text.
QWidget *toolbarButton(QToolBar *toolbar, const QString &text)
{
    for (QAction *action : toolbar->actions()) {
        if (action->text() == text)
            return toolbar->widgetForAction(action);
    }
    return nullptr;
}

} // namespace

class MainWindowClientsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        isolateSettings("tst_mainwindow_clients");
        viewtest::installStyle();
    }

    void clientWorkspace()
    {
        MainWindowFixture f;
        f.setClients({compactJson(ada()), compactJson(grace())});
        f.h.on("GET /clients/c-1/summary", HttpPeer::Reply::json(200, adaSummary()));
        f.h.on("GET /clients/c-2/summary", HttpPeer::Reply::json(200, summaryReply(grace())));
        f.h.on("GET /ai/chat/latest", HttpPeer::Reply::json(200, R"({"session":null})"));
        MainView *view = f.open({1100, 760});
        auto *notice = f.find<ErrorNotice>("errorNotice");
        f.h.peer.takeRequests();

        // "Clients" in the sidebar: the list, read anew as it shows.
        auto *sidebar = f.find<QListView>("sidebarList");
        const QModelIndexList clientsRow =
            sidebar->model()->match(sidebar->model()->index(0, 0), Qt::DisplayRole, QStringLiteral("Clients"));
        QCOMPARE(clientsRow.size(), 1);
        clickRow(sidebar, clientsRow.first().row());
        auto *stack = qobject_cast<NavigationStack *>(view->detail());
        QVERIFY(stack);
        auto *clients = qobject_cast<ClientsView *>(stack->root());
        QVERIFY(clients);
        QVERIFY(!stack->backButton()->isVisible());
        QTRY_COMPARE(f.h.requests(), QStringList{"GET /clients"});
        QListView *list = f.find<QListView>("clientList");
        QCOMPARE(rowNames(list), (QStringList{"Ada Lovelace", "Grace Hopper"}));
        auto *toolbar = f.find<QToolBar>("mainToolbar");
        QCOMPARE(toolbarTexts(toolbar), (QStringList{"Add Client", "New Meeting"}));
        viewtest::screenshot(f.window.get(), QStringLiteral("main-clients-list"));

        // Ada's page over the list, with her summary and stored notes.
        f.h.peer.takeRequests();
        clickRow(list, 0);
        QCOMPARE(stack->depth(), 2);
        QPointer<ClientDetailView> page = qobject_cast<ClientDetailView *>(stack->top());
        QVERIFY(page);
        QTRY_VERIFY(f.h.requests().contains("GET /calendar/connections"));
        f.h.drain();
        QCOMPARE(f.h.requests().first(), QStringLiteral("GET /clients/c-1/summary"));
        QCOMPARE(view->currentClientContextId(), QStringLiteral("c-1"));
        QVERIFY(stack->backButton()->isVisible());
        QCOMPARE(f.find<QLabel>("clientName")->text(), QStringLiteral("Ada Lovelace"));
        QCOMPARE(toolbarTexts(toolbar), (QStringList{"Client Settings", "New Meeting"}));
        auto *notes = f.find<PlainNoteTextEditor>("clientNotesEditor");
        QCOMPARE(notes->text(), QStringLiteral("Prefers morning sessions."));

        // Typing, then a pause of 0.9 s: one save while the page stays.
        f.h.peer.takeRequests();
        f.h.on("PATCH /clients/c-1",
               HttpPeer::Reply::json(200, clientReply(ada("Prefers morning sessions.\nAsk about the hire."))));
        f.h.servesSaved();
        QTest::mouseClick(notes->viewport(), Qt::LeftButton);
        QTest::keyClick(notes, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(notes, Qt::Key_Return);
        QTest::keyClicks(notes, QStringLiteral("Ask about the hire."));
        f.h.clock->advance(899ms);
        viewtest::settle();
        QVERIFY(!f.h.model->busy()); // a save raises it as it starts
        QVERIFY(f.h.requests().isEmpty());
        f.h.clock->advance(1ms);
        QVERIFY(f.h.model->busy());
        // The save reads the client first.
        QTRY_COMPARE(f.h.requests(), (QStringList{"GET /clients/c-1/summary", "PATCH /clients/c-1"}));
        QCOMPARE(f.h.body("PATCH /clients/c-1"),
                 (QJsonObject{{"name", "Ada Lovelace"},
                              {"email", "ada@example.com"},
                              {"notes_private", "Prefers morning sessions.\nAsk about the hire."}}));
        QTRY_VERIFY(!f.h.model->busy());
        viewtest::screenshot(f.window.get(), QStringLiteral("main-client-page"));

        // More typing, then Back at once: the page saves as it goes, the list reads anew.
        f.h.peer.takeRequests();
        QTest::keyClicks(notes, QStringLiteral(" Send the agenda."));
        QTest::mouseClick(stack->backButton(), Qt::LeftButton);
        QCOMPARE(stack->depth(), 1);
        QCOMPARE(stack->top(), clients);
        QVERIFY(!stack->backButton()->isVisible());
        QCOMPARE(toolbarTexts(toolbar), (QStringList{"Add Client", "New Meeting"}));
        QCOMPARE(view->currentClientContextId(), std::nullopt);
        QTRY_COMPARE(f.h.requests().size(), 3);
        QVERIFY(f.h.requests().contains("GET /clients"));
        QCOMPARE(f.h.requests().count("GET /clients/c-1/summary"), 1);
        QCOMPARE(f.h.body("PATCH /clients/c-1").value("notes_private"),
                 QJsonValue("Prefers morning sessions.\nAsk about the hire. Send the agenda."));
        QTRY_VERIFY(!page);
        f.h.drain();
        f.h.clock->advance(2s); // the pending pause was dropped with the page
        f.h.drain();
        QCOMPARE(f.h.requests().size(), 3);

        // "Add Client": the backend refuses first; the sheet stays with its text and says why,
        // where the coach looks: the window's notice, behind the sheet, says nothing.
        f.h.peer.takeRequests();
        QTest::mouseClick(toolbarButton(toolbar, QStringLiteral("Add Client")), Qt::LeftButton);
        NewClientSheet *sheet = clients->newClientSheet();
        QVERIFY(sheet && sheet->isVisible());
        QTest::keyClicks(sheet->nameField(), QStringLiteral("Ken Adams"));
        QTest::keyClicks(sheet->emailField(), QStringLiteral("ken@example.com"));
        f.h.once("POST /clients", HttpPeer::Reply::json(422, errorReply("The email address is not valid.")));
        QTest::mouseClick(sheet->addButton(), Qt::LeftButton);
        QTRY_VERIFY(sheet->failureLabel()->isVisible());
        QCOMPARE(sheet->failureLabel()->text(),
                 QStringLiteral("The client could not be added. Server error 422: The email address is not valid."));
        QVERIFY(!notice->isVisible());
        QVERIFY(sheet->isVisible());
        QCOMPARE(sheet->nameField()->text(), QStringLiteral("Ken Adams"));
        QCOMPARE(sheet->emailField()->text(), QStringLiteral("ken@example.com"));
        QCOMPARE(f.h.requests(), QStringList{"POST /clients"}); // nothing reloaded
        viewtest::screenshot(sheet, QStringLiteral("main-clients-add-failed"));
        QCOMPARE(f.h.model->errorMessage(), std::nullopt);

        // Then it succeeds: the sheet closes and the new row is in the list.
        f.h.once("POST /clients", HttpPeer::Reply::json(201, clientReply(ken())));
        f.setClients({compactJson(ada()), compactJson(grace()), compactJson(ken())});
        QPointer<NewClientSheet> closing = sheet;
        QTest::mouseClick(sheet->addButton(), Qt::LeftButton);
        QTRY_VERIFY(!closing);
        QTRY_COMPARE(rowNames(list), (QStringList{"Ada Lovelace", "Grace Hopper", "Ken Adams"}));
        QCOMPARE(f.h.requests(), (QStringList{"POST /clients", "POST /clients", "GET /clients"}));
        QCOMPARE(f.h.body("POST /clients", 1), f.h.body("POST /clients", 0));
        QCOMPARE(f.h.body("POST /clients").value("name"), QJsonValue("Ken Adams"));
        QCOMPARE(f.h.body("POST /clients").value("email"), QJsonValue("ken@example.com"));
        QVERIFY(!notice->isVisible());
        viewtest::screenshot(f.window.get(), QStringLiteral("main-clients-added"));

        // Grace's settings, "Remove from Clients", confirmed: her page closes over the list,
        // which no longer has her.
        clickRow(list, 1);
        page = qobject_cast<ClientDetailView *>(stack->top());
        QVERIFY(page);
        QCOMPARE(page->client().id, QStringLiteral("c-2"));
        QTRY_VERIFY(f.h.requests().contains("GET /clients/c-2/summary"));
        f.h.drain();
        f.h.peer.takeRequests();
        QTest::mouseClick(toolbarButton(toolbar, QStringLiteral("Client Settings")), Qt::LeftButton);
        QPointer<ClientSettingsSheet> settings = page->settingsSheet();
        QVERIFY(settings && settings->isVisible());
        QCOMPARE(settings->nameField()->text(), QStringLiteral("Grace Hopper"));
        QTest::mouseClick(settings->removeButton(), Qt::LeftButton);
        QMessageBox *confirmation = settings->confirmation();
        QVERIFY(confirmation && confirmation->isVisible());
        QCOMPARE(confirmation->text(), QStringLiteral("Remove Grace Hopper?"));
        viewtest::screenshot(confirmation, QStringLiteral("main-client-remove-confirmation"));
        f.h.on("DELETE /clients/c-2", HttpPeer::Reply::empty(204));
        f.setClients({compactJson(ada()), compactJson(ken())});
        QTest::mouseClick(confirmation->findChild<QPushButton *>("confirmRemoveButton"), Qt::LeftButton);
        QTRY_VERIFY(!page);
        QVERIFY(!settings);
        QCOMPARE(stack->depth(), 1);
        QCOMPARE(view->detail(), stack);
        QTRY_COMPARE(rowNames(list), (QStringList{"Ada Lovelace", "Ken Adams"}));
        f.h.drain();
        f.h.clock->advance(2s);
        f.h.drain();
        // The removal, the model's reload and the list's own read as it shows again; no
        // notes save for the removed client.
        QCOMPARE(f.h.requests(), (QStringList{"DELETE /clients/c-2", "GET /clients", "GET /clients"}));
        QCOMPARE(f.h.model->errorMessage(), std::nullopt);
        viewtest::screenshot(f.window.get(), QStringLiteral("main-clients-removed"));
    }

    // A name of one 300-character word: two lines ending in "…", clear of the toolbar's
    // "Client Settings" and inside the detail column, at the window's default size and
    // narrower.
    // A meeting the coach opens from a client's page takes the typing in its notes, whose
    // editor shows while they load; a click elsewhere meanwhile stays where the coach put it.
    void aMeetingOpenedFromItsClientTakesTheTyping_data()
    {
        QTest::addColumn<bool>("typesFirst");
        QTest::newRow("waits") << false;
        QTest::newRow("types into the search first") << true;
    }

    void aMeetingOpenedFromItsClientTakesTheTyping()
    {
        QFETCH(bool, typesFirst);
        MainWindowFixture f;
        serveWeeklyAndAnn(f);
        f.h.on("GET /clients/c-1/summary",
               HttpPeer::Reply::json(200, summaryReply(clientObject("c-1", "Ann"), 1, {sessionObject("m-1")})));
        // The note's read waits: the notes are still loading when the meeting opens.
        f.h.once("GET /meetings/m-1/note", HttpPeer::Reply::hang());
        f.open({1100, 760});
        f.view->setSelection(SidebarItem::client(QStringLiteral("c-1")));
        QWidget *row = nullptr;
        QTRY_VERIFY((row = f.find("sessionRow")) && row->isVisible());
        QTest::mouseClick(row, Qt::LeftButton);
        QTRY_VERIFY(f.h.requests().contains(QStringLiteral("GET /meetings/m-1/note")));
        auto *search = f.find<QLineEdit>("sidebarSearch");
        if (typesFirst)
            QTest::mouseClick(search, Qt::LeftButton);
        QVERIFY(f.h.peer.answerHeld(noteHolding("")));
        PlainNoteTextEditor *editor = nullptr;
        QTRY_VERIFY((editor = f.find<PlainNoteTextEditor>("rawNotesEditor")) && editor->isEnabled());
        f.h.drain();
        viewtest::settle();
        QCOMPARE(QApplication::focusWidget(), typesFirst ? static_cast<QWidget *>(search) : editor);
    }

    // A screen replaced under the focus hands it on, never to the sidebar's search: a meeting's
    // notes take the typing once they show; another screen holds it itself.
    void aReplacedScreenKeepsTheFocus_data()
    {
        QTest::addColumn<QString>("to");
        QTest::newRow("a meeting") << "meeting";
        QTest::newRow("the client list") << "clients";
        QTest::newRow("home") << "home";
    }

    void aReplacedScreenKeepsTheFocus()
    {
        QFETCH(QString, to);
        MainWindowFixture f;
        serveWeeklyAndAnn(f);
        f.open({1100, 760});
        f.view->setSelection(SidebarItem::client(QStringLiteral("c-1")));
        PlainNoteTextEditor *clientNotes = nullptr;
        QTRY_VERIFY((clientNotes = f.find<PlainNoteTextEditor>("clientNotesEditor")) && clientNotes->isVisible()
                    && clientNotes->isEnabled());
        QTest::mouseClick(clientNotes->viewport(), Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), clientNotes);

        f.view->setSelection(to == u"meeting"       ? SidebarItem::meeting(QStringLiteral("m-1"))
                                 : to == u"clients" ? SidebarItem::clients()
                                                    : SidebarItem::home());
        if (to == u"meeting") {
            PlainNoteTextEditor *notes = nullptr;
            QTRY_VERIFY((notes = f.find<PlainNoteTextEditor>("rawNotesEditor")) && notes->isEnabled());
            f.h.drain();
            viewtest::settle();
            QCOMPARE(QApplication::focusWidget(), notes);
        } else {
            f.h.drain();
            viewtest::settle();
            QCOMPARE(QApplication::focusWidget(), f.view->detail());
        }
    }

    // The focus goes back to where it was: to the screen after a sheet, even when the coach had
    // clicked nowhere yet, and to the client list after a client's page.
    void theFocusComesBack()
    {
        MainWindowFixture f;
        serveWeeklyAndAnn(f);
        f.open({1100, 760});
        QCOMPARE(QApplication::focusWidget(), f.view->detail());
        f.view->showSettings();
        QPointer<QDialog> sheet = f.view->settingsSheet();
        QTRY_VERIFY(sheet && sheet->isActiveWindow());
        sheet->close();
        f.window->activateWindow();
        QTRY_VERIFY(f.window->isActiveWindow());
        QCOMPARE(QApplication::focusWidget(), f.view->detail());

        f.view->setSelection(SidebarItem::clients());
        auto *list = f.find<QListView>("clientList");
        QTRY_COMPARE(rowNames(list), QStringList{"Ann"});
        clickRow(list, 0);
        auto *stack = qobject_cast<NavigationStack *>(f.view->detail());
        QCOMPARE(stack->depth(), 2);
        QTest::mouseClick(stack->backButton(), Qt::LeftButton);
        QCOMPARE(stack->depth(), 1);
        QCOMPARE(QApplication::focusWidget(), list);
    }

    void longNameBesideTheToolbar_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("960") << 960;
        QTest::newRow("800") << 800;
    }

    void longNameBesideTheToolbar()
    {
        QFETCH(int, width);
        MainWindowFixture f;
        const QString name(300, u'W');
        f.setClients({compactJson(clientObject("c-1", name))});
        f.h.on("GET /clients/c-1/summary", HttpPeer::Reply::json(200, summaryReply(clientObject("c-1", name))));
        f.h.on("GET /ai/chat/latest", HttpPeer::Reply::json(200, R"({"session":null})"));
        MainView *view = f.open({width, 680});
        view->setSelection(SidebarItem::client(QStringLiteral("c-1")));
        QTRY_VERIFY(f.h.requests().contains("GET /clients/c-1/summary"));
        f.h.drain();
        viewtest::settle();

        auto *label = f.find<QLabel>("clientName");
        const QStringList lines = label->text().split(u'\n');
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.last().endsWith(QChar(0x2026)));
        const QRect shown(label->mapTo(f.window.get(), QPoint(0, 0)),
                          QSize(label->fontMetrics().horizontalAdvance(lines.first()), label->height()));
        QWidget *detail = view->detail();
        QVERIFY(QRect(detail->mapTo(f.window.get(), QPoint(0, 0)), detail->size()).contains(shown));
        QWidget *settings = toolbarButton(f.find<QToolBar>("mainToolbar"), QStringLiteral("Client Settings"));
        QVERIFY(settings && settings->isVisible());
        QVERIFY(!QRect(settings->mapTo(f.window.get(), QPoint(0, 0)), settings->size()).intersects(shown));
        if (width == 800)
            viewtest::screenshot(f.window.get(), QStringLiteral("main-client-long-name"));
    }
};

QTEST_MAIN(MainWindowClientsTest)
#include "tst_mainwindow_clients.moc"
