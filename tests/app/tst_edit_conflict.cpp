// An edit held across a failure that meets a change made elsewhere: the window tells it on
// every screen and the coach compares both texts and chooses.

#include "FileContents.h"
#include "LayoutCheck.h"
#include "MainWindowFixture.h"
#include "shell/EditConflictBanner.h"
#include "shell/EditConflictDialog.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>

using namespace cobblewick;
using namespace cobblewick::testing;

namespace {

// One kind of edit as the window's model saves it and the backend reads it back.
struct Edit {
    // The request line the edit saves through; sends() counts requests matching it.
    QByteArray route;
    // The JSON key in the saved body that carries the edited text.
    QString bodyKey;
    // The read the retry uses to learn what the backend holds now.
    QByteArray readRoute;
    // Builds the reply for readRoute that holds the other text, so the retry finds a change made
    // elsewhere.
    HttpPeer::Reply (*holding)(const QByteArray &text);
    // The reply the save route gives once a save is allowed through.
    HttpPeer::Reply stored;
};

// Only "notes" and "title" are matched by name; any other kind, "client" in these tests, becomes
// the client's private notes edit.
Edit edit(const QByteArray &kind)
{
    if (kind == "notes")
        return {"PATCH /notes/n-1", QStringLiteral("raw_user_notes_markdown"), "GET /meetings/m-1/note", noteHolding,
                HttpPeer::Reply::json(200, noteReply("n-1"))};
    if (kind == "title")
        return {"PATCH /meetings/m-1", QStringLiteral("title"), "GET /meetings", titleHolding,
                HttpPeer::Reply::json(200, R"({"meeting":)" + meetingJson("m-1") + '}')};
    return {"PATCH /clients/c-1", QStringLiteral("notes_private"), "GET /clients/c-1/summary", clientHolding,
            HttpPeer::Reply::json(200, R"({"client":)" + clientJson("c-1", "Ann") + '}')};
}

// The window open on meeting m-1 "Weekly" and client c-1 Ann, with the coach's `mine`
// of the kind held after a failed save and the backend holding `theirs`, read on the retry.
struct ConflictFixture {
    MainWindowFixture f;
    Edit route;

    // The order matters: the note is read first so the edit has a known starting version, the save
    // then fails so the outbox holds it, and only after the routes are swapped does the clock
    // reach the retry that meets the other text.
    ConflictFixture(const QByteArray &kind, const QString &mine, const QByteArray &theirs, QSize size = {1040, 700})
        : route(edit(kind))
    {
        f.setMeetings({meetingJson("m-1", R"("title":"Weekly")")});
        f.setClients({clientJson("c-1", "Ann")});
        f.h.on("GET /meetings/m-1/note", HttpPeer::Reply::json(200, noteReply("n-1")));
        f.open(size);
        AppModel &model = *f.h.model;
        // What the coach's edit starts from, as a screen reads it.
        QCoro::waitFor(model.note(QStringLiteral("m-1")));
        // A 503 makes the save fail, so the edit is held in the outbox instead of being applied.
        f.h.on(route.route, HttpPeer::Reply::json(503, errorReply("no")));
        if (kind == "notes")
            QCoro::waitFor(model.saveRawNotes(QStringLiteral("m-1"), QStringLiteral("n-1"), mine));
        else if (kind == "title")
            QCoro::waitFor(model.setMeetingTitle(QStringLiteral("m-1"), mine));
        else
            QCoro::waitFor(model.updateClient(QStringLiteral("c-1"), {{EditOutbox::notesPrivateField, mine}}));
        // Clears the failed save's message, so later checks of errorMessage see only what the
        // conflict itself reports.
        model.setErrorMessage(std::nullopt);
        // Only now does the read return the other text, so the retry, not the first save, meets
        // the change.
        f.h.on(route.readRoute, route.holding(theirs));
        // From here the save route is given the stored reply, for a later keep-mine send.
        f.h.on(route.route, route.stored);
        // Takes the setup's requests off the peer before the retry, so the send counts start from
        // the conflict.
        f.h.peer.takeRequests();
        // The retry waits on the test clock, so nothing retries before both routes above are in
        // place.
        f.h.clock->advance(EditOutbox::firstRetry);
        // The retry completes asynchronously; QTRY waits until exactly one conflict is recorded.
        QTRY_COMPARE(model.editOutbox().conflicts().size(), 1);
        viewtest::settle();
    }

    EditConflictBanner *banner() const { return f.find<EditConflictBanner>("editConflictBanner"); }
    QString title() const { return f.find<QLabel>("editConflictBannerTitle")->text(); }
    // Counts requests on this kind's save route; the route is converted because requests() is
    // keyed by QString.
    int sends() const { return int(f.h.requests().count(QString::fromUtf8(route.route))); }

    EditConflictDialog *compare()
    {
        // The dialog is opened through the banner's compare button, the same path the coach takes.
        banner()->compareButton()->click();
        viewtest::settle();
        // Found by object name under the window; the tests keep it in a QPointer because choosing
        // deletes it.
        return f.window->findChild<EditConflictDialog *>(QStringLiteral("editConflictDialog"));
    }
};

} // namespace

class EditConflictTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Runs once before every test: settings are isolated under this test's name and the view
        // style is installed.
        isolateSettings("tst_edit_conflict");
        viewtest::installStyle();
    }

    // The banner names the item and stays on every screen until the coach chooses; the
    // dialog shows both texts and does what its button says.
    void theCoachComparesAndChooses_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<QByteArray>("button");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("mineShown");
        // sends is how many saves the choice must make; settled is whether the conflict list ends
        // up empty.
        QTest::addColumn<int>("sends");
        QTest::addColumn<bool>("settled");
        const QString notes =
            QStringLiteral("The notes of “Weekly” were changed elsewhere while yours waited to be saved.");
        const QString client =
            QStringLiteral("The details of Ann were changed elsewhere while yours waited to be saved.");
        // Keep-mine sends the held text once; keep-theirs and later send nothing.
        QTest::newRow("notes, mine kept") << QByteArray("notes") << QByteArray("editConflictKeepMineButton") << notes
                                          << QStringLiteral("mine") << 1 << true;
        QTest::newRow("notes, theirs kept") << QByteArray("notes") << QByteArray("editConflictKeepTheirsButton")
                                            << notes << QStringLiteral("mine") << 0 << true;
        QTest::newRow("title, theirs kept")
            << QByteArray("title") << QByteArray("editConflictKeepTheirsButton")
            << QStringLiteral("The title of “Weekly” was changed elsewhere while yours waited to be saved.")
            << QStringLiteral("mine") << 0 << true;
        // Client notes are labelled by field in the panes, so "mine" is shown under "Private
        // notes:"; later leaves the conflict open, so the banner stays.
        QTest::newRow("client, later") << QByteArray("client") << QByteArray("editConflictLaterButton") << client
                                       << QStringLiteral("Private notes:\nmine") << 0 << false;
        QTest::newRow("client, mine kept") << QByteArray("client") << QByteArray("editConflictKeepMineButton") << client
                                           << QStringLiteral("Private notes:\nmine") << 1 << true;
    }
    void theCoachComparesAndChooses()
    {
        QFETCH(QByteArray, kind);
        QFETCH(QByteArray, button);
        QFETCH(QString, title);
        QFETCH(QString, mineShown);
        QFETCH(int, sends);
        QFETCH(bool, settled);
        // The coach's text is "mine" and the backend holds "theirs", so the theirs pane must equal
        // the mine pane with that one word swapped.
        ConflictFixture c(kind, QStringLiteral("mine"), "theirs");
        QVERIFY(c.banner()->isVisible());
        QCOMPARE(c.title(), title);
        QCOMPARE(c.f.find<QLabel>("editConflictBannerDetail")->text(),
                 QStringLiteral("Nothing was replaced. Compare the two versions and choose which to keep."));
        // The banner must stay visible as the sidebar moves to other screens.
        for (const SidebarItem &item : {SidebarItem::clients(), SidebarItem::home()}) {
            c.f.view->setSelection(item);
            viewtest::settle();
            QVERIFY(c.banner()->isVisible());
        }
        // Nothing is sent before the coach chooses.
        QCOMPARE(c.sends(), 0);

        const QPointer<EditConflictDialog> dialog = c.compare();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        // Window-modal, so it blocks the main window rather than the whole application.
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        QCOMPARE(dialog->findChild<LineLimitedLabel *>(QStringLiteral("editConflictHeading"))->fullText(), title);
        QCOMPARE(dialog->mineView()->toPlainText(), mineShown);
        QCOMPARE(dialog->theirsView()->toPlainText(),
                 QString(mineShown).replace(QStringLiteral("mine"), QStringLiteral("theirs")));
        QVERIFY(dialog->mineView()->isReadOnly());
        QVERIFY(dialog->theirsView()->isReadOnly());

        // The button is found by the object name given in the row.
        dialog->findChild<QPushButton *>(QLatin1String(button))->click();
        // Any choice closes and deletes the dialog, which nulls the QPointer.
        QTRY_VERIFY(!dialog);
        QCOMPARE(c.f.h.model->editOutbox().conflicts().isEmpty(), settled);
        // The keep-mine send runs asynchronously, so the test waits for it, then settles and
        // checks again that no extra send followed.
        if (sends > 0)
            QTRY_COMPARE(c.sends(), sends);
        viewtest::settle();
        QCOMPARE(c.sends(), sends);
        if (sends > 0)
            QCOMPARE(c.f.h.body(c.route.route).value(c.route.bodyKey).toString(), QStringLiteral("mine"));
        QCOMPARE(c.banner()->isVisible(), !settled);
        // Where the coach's own text went.
        const QStringList aside = setAsideNames(c.f.h.unsentFolder.path());
        if (button == "editConflictKeepTheirsButton") {
            QCOMPARE(aside.size(), 1);
            QVERIFY(c.f.h.model->errorMessage());
            QVERIFY2(
                c.f.h.model->errorMessage()->startsWith(QStringLiteral("Your text was set aside as ") + aside.first()),
                qPrintable(*c.f.h.model->errorMessage()));
        } else {
            QVERIFY(aside.isEmpty());
            QVERIFY(!c.f.h.model->errorMessage());
        }
    }

    // The other version of a title kept: the meetings list shows it, not the title it had
    // before either edit.
    void theSidebarShowsTheKeptTitle()
    {
        // Before any choice the list still shows the title from before both edits.
        ConflictFixture c("title", QStringLiteral("mine"), "theirs");
        QCOMPARE(c.f.view->meetingRows().size(), 1);
        QCOMPARE(c.f.view->meetingRows().first().title, QStringLiteral("Weekly"));
        const QPointer<EditConflictDialog> dialog = c.compare();
        QVERIFY(dialog);
        dialog->keepTheirsButton()->click();
        QTRY_VERIFY(!dialog);
        QCOMPARE(c.f.view->meetingRows().first().title, QStringLiteral("theirs"));
        // The filtered rows are checked too, so a view with a filter shows the kept title as well.
        QCOMPARE(c.f.view->filteredMeetingRows().first().title, QStringLiteral("theirs"));
        QCOMPARE(c.sends(), 0);
    }

    // Settled elsewhere (here, through the outbox itself), the comparison goes away.
    void theComparisonClosesWhenTheConflictEndsElsewhere()
    {
        ConflictFixture c("notes", QStringLiteral("mine"), "theirs");
        const QPointer<EditConflictDialog> dialog = c.compare();
        QVERIFY(dialog);
        // Settling through the outbox with the dialog's key must close the dialog just as its own
        // buttons would.
        c.f.h.model->editOutbox().keepMine(dialog->key());
        QTRY_VERIFY(!dialog);
        QTRY_COMPARE(c.sends(), 1);
        QVERIFY(c.banner()->isHidden());
    }

    // When the coach's text cannot be set aside, nothing is replaced and the window says why.
    void aTextThatCannotBeSetAsideIsKept()
    {
        ConflictFixture c("notes", QStringLiteral("mine"), "theirs");
        const QPointer<EditConflictDialog> dialog = c.compare();
        const QString folder = c.f.h.unsentFolder.path();
        // Puts a file where the unsent folder should be, so the text cannot be written there.
        QVERIFY(replaceByFile(folder));
        dialog->keepTheirsButton()->click();
        QTRY_VERIFY(!dialog);
        QVERIFY(c.f.h.model->errorMessage());
        QVERIFY2(c.f.h.model->errorMessage()->startsWith(QStringLiteral("Your text could not be set aside")),
                 qPrintable(*c.f.h.model->errorMessage()));
        // The failed set-aside leaves the conflict in place, the banner shown and nothing sent.
        QCOMPARE(c.f.h.model->editOutbox().conflicts().size(), 1);
        QVERIFY(c.banner()->isVisible());
        QCOMPARE(c.sends(), 0);
        // Makes the path a folder again so later tests can set texts aside.
        QVERIFY(QFile::remove(folder) && QDir().mkpath(folder));
    }

    // The banner counts the conflicts behind the first.
    void theBannerCountsTheOthers()
    {
        ConflictFixture c("notes", QStringLiteral("mine"), "theirs");
        // A second edit, of the client, fails the same way and is held as well.
        c.f.h.on("PATCH /clients/c-1", HttpPeer::Reply::json(503, errorReply("no")));
        QCoro::waitFor(c.f.h.model->updateClient(QStringLiteral("c-1"),
                                                 {{EditOutbox::notesPrivateField, QStringLiteral("mine")}}));
        c.f.h.on("GET /clients/c-1/summary", clientHolding("theirs"));
        // Advancing by lastRetry moves the clock far enough for the client edit's retry to meet
        // its change too.
        c.f.h.clock->advance(EditOutbox::lastRetry);
        QTRY_COMPARE(c.f.h.model->editOutbox().conflicts().size(), 2);
        viewtest::settle();
        // The banner shows the first conflict and counts the rest: two conflicts give "1 more".
        QCOMPARE(c.f.find<QLabel>("editConflictBannerDetail")->text(),
                 QStringLiteral("Nothing was replaced. Compare the two versions and choose which to keep. 1 more is "
                                "waiting too."));
    }

    // At the window's least width, with long texts holding CR LF, tabs and markup, the banner
    // and the dialog show everything whole and the texts as typed.
    void longTextsFitTheNarrowestWindow()
    {
        QString mine;
        // Sixty lines with tabs, markup and CR LF, longer than the view can show, to force
        // wrapping and scrolling.
        for (int line = 0; line < 60; ++line)
            mine +=
                QStringLiteral("Line %1\tof <b>my</b> notes & more words to wrap over the view's width\r\n").arg(line);
        // The backslashes are escapes in the reply's JSON, so the backend's text holds a real CR
        // LF and a tab, as the theirs check below expects.
        ConflictFixture c("notes", mine, "Their <i>version</i>\\r\\n\\twith a tab");
        // The window's minimum size hint width is its least width, so this is the narrowest
        // layout.
        c.f.window->resize(c.f.window->minimumSizeHint().width(), 680);
        viewtest::settle();
        QVERIFY(c.banner()->isVisible());
        QCOMPARE(layoutFaults(c.f.window.get()), QStringList());
        viewtest::screenshot(c.f.window.get(), QStringLiteral("edit-conflict-banner"));

        EditConflictDialog *dialog = c.compare();
        QVERIFY(dialog);
        // boundedTo keeps the dialog within the window; the following check then requires the
        // minimum size itself to fit.
        dialog->resize(dialog->minimumSize().boundedTo(c.f.window->size()));
        viewtest::settle();
        QCOMPARE(dialog->size(), dialog->minimumSize());
        QCOMPARE(layoutFaults(dialog), QStringList());
        QCOMPARE(dialog->mineView()->toPlainText(),
                 QString(mine).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        QCOMPARE(dialog->theirsView()->toPlainText(), QStringLiteral("Their <i>version</i>\n\twith a tab"));
        // The long text scrolls in its view instead of growing the dialog.
        QVERIFY(dialog->mineView()->verticalScrollBar()->isVisible());
        viewtest::screenshot(dialog, QStringLiteral("edit-conflict-dialog-narrow"));
        // A second screenshot at a roomier size, for comparison with the narrow one.
        dialog->resize(720, 480);
        viewtest::settle();
        viewtest::screenshot(dialog, QStringLiteral("edit-conflict-dialog"));
    }
};

// QTEST_MAIN creates a full application, which the shown widgets need.
QTEST_MAIN(EditConflictTest)
#include "tst_edit_conflict.moc"
