// Signing out from a meeting screen with typed notes still waiting for their save: the
// question asks first, as they are held from the keystroke; then they go out with the
// account's token before the sign-out, or, when the backend does not answer in time, stay
// on disk for the account's next sign-in; the screen leaving afterwards sends nothing
// without a token.

#include "NoteScreenHarness.h"
#include "shell/SignOut.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMessageBox>

using namespace cobblewick;
using namespace cobblewick::testing;

namespace {

const QByteArray kPatchNotes = "PATCH /notes/n-1";

} // namespace

class TestNoteSignOut : public QObject {
    Q_OBJECT

private slots:
    void pendingNotesGoOutWithTheToken_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::newRow("backend answers") << true;
        QTest::newRow("backend holds the save") << false;
    }

    void pendingNotesGoOutWithTheToken()
    {
        QFETCH(bool, answered);
        NoteScreenHarness h;
        h.prepare(R"([{"id":"m-1","title":"Weekly"}])");
        auto screen = h.openLoaded("draft");
        h.on(kPatchNotes, answered ? HttpPeer::Reply::json(200, noteJson("draft")) : HttpPeer::Reply::hang());
        QStringList seen;
        QObject::connect(&h.peer, &HttpPeer::requestReceived, &h.peer, [&](const HttpPeer::Request &request) {
            seen << QString::fromUtf8(request.method + ' ' + request.header("Authorization"))
                    + (h.model->isAuthenticated() ? QStringLiteral(" signed in") : QStringLiteral(" signed out"));
        });
        screen->setRawNotes(QStringLiteral("last words"));
        h.screenClock->advance(300ms);
        const QString file = h.model->editOutbox().filePath(QStringLiteral("u-1"));

        signOut(*h.model, nullptr, [] {});
        // Held from the keystroke: the question asks first.
        QMessageBox *box = nullptr;
        QTRY_VERIFY((box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())));
        QCOMPARE(box->objectName(), QStringLiteral("signOutConfirmation"));
        box->findChild<QAbstractButton *>(QStringLiteral("confirmSignOutButton"))->click();
        // The save reads the note first, with the token too.
        QTRY_COMPARE(seen, (QStringList{"GET Bearer tok-1 signed in", "PATCH Bearer tok-1 signed in"}));
        QCOMPARE(h.body(kPatchNotes), (QJsonObject{{"raw_user_notes_markdown", "last words"}}));
        if (!answered) {
            QVERIFY(QFile::exists(file));
            QCoreApplication::processEvents();
            h.clock->advance(AppModel::endBound - 1ms);
            QVERIFY(h.model->isAuthenticated());
            h.clock->advance(1ms);
        }
        QTRY_VERIFY(!h.model->isAuthenticated());
        QVERIFY(!h.model->editOutbox().hasUnsaved());
        QCOMPARE(QFile::exists(file), !answered);
        // The screen goes with the signed-in window.
        screen->leave();
        if (!answered)
            QVERIFY(h.peer.answerHeld(HttpPeer::Reply::json(200, noteJson("draft"))));
        h.drain();
        QCOMPARE(seen.size(), 2);
        QCOMPARE(h.model->errorMessage(), std::nullopt);
        QCOMPARE(QFile::exists(file), !answered);
    }
};

QTEST_MAIN(TestNoteSignOut)
#include "tst_note_signout.moc"
