// The main window while a sign-out waits for the notes saves: the editors take no typing,
// since what they took then would be neither sent nor kept, and the window says why.

#include "ClientPageHarness.h"
#include "MainWindowFixture.h"
#include "NoteScreenHarness.h"
#include "client/ClientDetailView.h"
#include "meeting/PlainNoteTextEditor.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QMessageBox>

using namespace cobblewick;
using namespace cobblewick::testing;

namespace {

// Routes of the two saves, matched against the peer's request log and its recorded bodies; the
// loop below converts them with fromUtf8, so they must read exactly as logged.
const QByteArray kPatchNotes = "PATCH /notes/n-1";
const QByteArray kPatchClient = "PATCH /clients/c-1";

// Client c-1 with the given private notes; the same builder feeds the summary read and the client
// save's reply, so both describe one client.
QJsonObject ada(const QString &notes)
{
    return clientObject("c-1", "Ada Lovelace", {{"email", "ada@example.com"}, {"notes_private", notes}});
}

} // namespace

class MainWindowEndingTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        isolateSettings("tst_mainwindow_ending");
        viewtest::installStyle();
    }

    // Runs the test twice: once with typing only in the meeting's notes, once with typing also in
    // the client page's notes, so each editor is shown to refuse input during the wait.
    void typingWaitsOutTheSignOut_data()
    {
        QTest::addColumn<bool>("clientPage");
        QTest::newRow("meeting notes") << false;
        QTest::newRow("client notes") << true;
    }

    // The meeting's notes save hangs, so the sign-out waits its full bound; typing in that
    // wait must not look taken and then vanish.
    void typingWaitsOutTheSignOut()
    {
        QFETCH(bool, clientPage);
        MainWindowFixture f;
        f.setMeetings({meetingJson("m-1", R"("title":"Weekly","starts_at":"2025-03-05T15:00:00Z")")});
        f.setClients({compactJson(ada("Mornings."))});
        f.h.on("GET /meetings/m-1/note", HttpPeer::Reply::json(200, noteJson("draft")));
        f.h.on("GET /meetings/m-1/feedback", HttpPeer::Reply::json(404, errorReply("none")));
        f.h.on("GET /meetings/m-1/transcript", HttpPeer::Reply::json(200, segmentsJson()));
        f.h.on("GET /ai/chat/latest", HttpPeer::Reply::json(200, R"({"session":null})"));
        f.h.on("GET /clients/c-1/summary", HttpPeer::Reply::json(200, summaryReply(ada("Mornings."))));
        // The notes save is never answered, which keeps the sign-out waiting; the client save
        // answers at once.
        f.h.on(kPatchNotes, HttpPeer::Reply::hang());
        f.h.on(kPatchClient, HttpPeer::Reply::json(200, clientReply(ada("Mornings. Before."))));
        MainView *view = f.open({1100, 760});

        view->setSelection(SidebarItem::meeting(QStringLiteral("m-1")));
        auto *note = qobject_cast<NoteView *>(view->detail());
        QVERIFY(note);
        QTRY_VERIFY(!note->screen().loading());
        auto *editor = f.find<PlainNoteTextEditor>("rawNotesEditor");
        // Typing before the editor is enabled would be dropped, so the test waits for the load to
        // finish first.
        QTRY_VERIFY(editor->isEnabled());
        QTest::keyClicks(editor, QStringLiteral("Before."));
        // Passing the debounce on the harness clock sends the notes save; the next check waits
        // until the peer holds exactly that one unanswered request.
        f.h.clock->advance(NoteScreenModel::saveDebounce);
        QTRY_COMPARE(f.h.peer.heldCount(), 1);
        if (clientPage) {
            view->setSelection(SidebarItem::client(QStringLiteral("c-1")));
            QTRY_VERIFY(f.find<ClientDetailView>("clientDetailView"));
            editor = f.find<PlainNoteTextEditor>("clientNotesEditor");
            QTRY_COMPARE(editor->text(), QStringLiteral("Mornings."));
            // Ctrl+End moves the cursor to the end, so the text becomes "Mornings. Before.".
            QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
            QTest::keyClicks(editor, QStringLiteral(" Before."));
        }
        // Snapshot of whichever editor was typed in last: the client notes in the client row, the
        // meeting notes otherwise.
        const QString typed = editor->text();

        f.find<QAction>("signOutAction")->trigger();
        QMessageBox *box = nullptr;
        QTRY_VERIFY((box = f.find<QMessageBox>("signOutConfirmation")));
        box->findChild<QAbstractButton *>(QStringLiteral("confirmSignOutButton"))->click();
        auto *notice = f.find<QLabel>("endingNotice");
        QTRY_VERIFY(notice->isVisible());
        QCOMPARE(notice->text(), QStringLiteral("Signing out… Editing is paused while your notes are saved."));
        QTest::keyClicks(editor, QStringLiteral(" Late."));
        // Equal to the snapshot only if none of " Late." got into the editor.
        QCOMPARE(editor->text(), typed);
        viewtest::screenshot(f.window.get(), QStringLiteral("main-signing-out"));

        // Advancing by the end bound ends the wait while the notes save is still held, so the
        // model signs out without its answer.
        f.h.clock->advance(AppModel::endBound);
        QTRY_VERIFY(!f.h.model->isAuthenticated());
        // The held save is answered only after the sign-out, and drain lets any follow-up run, so
        // the loop checks every save body, early or late, for "Late".
        QVERIFY(f.h.peer.answerHeld(HttpPeer::Reply::json(200, noteJson("draft"))));
        f.h.drain();
        const QStringList requests = f.h.requests();
        for (const QByteArray &route : {kPatchNotes, kPatchClient}) {
            for (int nth = 0; nth < requests.count(QString::fromUtf8(route)); ++nth)
                QVERIFY(!compact(f.h.body(route, nth)).contains("Late"));
        }
        // One client save in the client row, from the typing before the sign-out; none in the
        // meeting row.
        QCOMPARE(requests.count(QString::fromUtf8(kPatchClient)), clientPage ? 1 : 0);
        // The unanswered notes stay on disk for the account, as they were before the wait.
        QFile kept(f.h.model->editOutbox().filePath(QStringLiteral("u-1")));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // The outbox file must hold "Before." from before the wait and nothing typed during it.
        const QByteArray keptText = kept.readAll();
        QVERIFY(keptText.contains("Before."));
        QVERIFY(!keptText.contains("Late"));
    }
};

QTEST_MAIN(MainWindowEndingTest)
#include "tst_mainwindow_ending.moc"
