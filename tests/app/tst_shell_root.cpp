/*
 * Tests the shell around the windows against a shared model harness: screens following sign-in and
 * sign-out, and the shared error notice, update banner and theme. It also covers the questions
 * asked before quitting or signing out, and how the app ends on a desktop logout or on signals.
 * ShellApp bundles the app with the harness; helpers start a recording with fixed ids, read back
 * the transcript kept on disk, and find visible quit questions by object name. The tests drive a
 * fake clock and fake HTTP peer, so retries and bounds pass at once. Settings are cleared once,
 * and closing the last window does not end the test process, so quitting tests watch the app's
 * window list.
 */
#include "AppModelHarness.h"
#include "FileContents.h"
#include "ShellTest.h"
#include "ViewTest.h"
#include "meeting/PlainNoteTextEditor.h"
#include "platform/ExitSignals.h"
#include "shell/AuthView.h"
#include "shell/CobblewickApp.h"
#include "shell/ExitQuestion.h"
#include "shell/MainView.h"
#include "shell/RootView.h"
#include "shell/SignInAgainBanner.h"
#include "shell/SignOut.h"
#include "shell/ThemeSetting.h"
#include "shell/UpdateAvailableBanner.h"
#include "shell/UpdaterController.h"
#include "shell/WindowShell.h"
#include "style/PlainText.h"

#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>

#include <csignal>
#include <unistd.h>

using namespace cobblewick;
using namespace cobblewick::testing;
using namespace cobblewick::shelltest;
using namespace std::chrono_literals;

class TestShellRoot : public QObject {
    Q_OBJECT

    static QString screenOf(WindowShell *window)
    {
        // Screens are told apart by object name, e.g. "authView" before sign-in and "mainView"
        // after.
        return window->rootView()->content()->objectName();
    }

    static TranscriptSegmentDTO line(int startMs, const char *text)
    {
        // A caption segment of 1.5 s from startMs, e.g. line(2000, "Last words.") spans 2000 to
        // 3500 ms.
        TranscriptSegmentDTO segment;
        segment.startMs = startMs;
        segment.endMs = startMs + 1500;
        segment.speakerLabel = QStringLiteral("Coach");
        segment.text = QString::fromUtf8(text);
        return segment;
    }

    static void startRecording(ShellApp &s)
    {
        // Single-use replies for one recording: upload session s-1 for meeting m-1 with note n-1,
        // and a transcription token. The caller must already be signed in, and the new note must
        // be meeting m-1.
        s.h.once("POST /audio/upload-session", HttpPeer::Reply::json(200, uploadSessionReply("s-1", "m-1", "n-1")));
        s.h.once("POST /transcription/deepgram-token", HttpPeer::Reply::json(200, R"({"token":"dg-1","expires_in":60})"));
        QCOMPARE(QCoro::waitFor(s.h.model->newNote(std::nullopt, QStringLiteral("New note"), std::nullopt)),
                 std::optional(QStringLiteral("m-1")));
    }

    // The texts of the account's transcript on disk.
    static QStringList keptTexts(ShellApp &s)
    {
        // Reads the store for account u-1 from the harness's unsent folder and flattens every
        // entry's segment texts in order.
        const UnsentTranscriptStore::Loaded loaded = UnsentTranscriptStore(s.h.unsentFolder.path()).load(QStringLiteral("u-1"));
        QStringList texts;
        for (const UnsentTranscriptStore::Entry &entry : loaded.entries) {
            for (const TranscriptSegmentDTO &segment : entry.segments)
                texts << segment.text;
        }
        return texts;
    }

    static QList<QMessageBox *> confirmations()
    {
        // Only visible boxes count, so a question answered and hidden drops out of the list.
        QList<QMessageBox *> open;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QStringLiteral("quitConfirmation") && w->isVisible())
                open << static_cast<QMessageBox *>(w);
        }
        return open;
    }

    static void quitFrom(WindowShell *window)
    {
        // Triggers the same action the Quit menu entry uses.
        window->findChild<QAction *>(QStringLiteral("quitAction"))->trigger();
    }

    // Notes of m-1 that the backend keeps refusing, held.
    static void holdRefusedNotes(ShellApp &s)
    {
        // Registered with on, not once, so every later save of n-1 is refused with 503 too and the
        // edit stays held.
        s.h.on("PATCH /notes/n-1", HttpPeer::Reply::json(503, errorReply("down")));
        s.h.on("GET /meetings/m-1/note", HttpPeer::Reply::json(200, noteReply("n-1")));
        QCoro::waitFor(s.h.model->saveRawNotes(QStringLiteral("m-1"), QStringLiteral("n-1"), QStringLiteral("Typed.")));
    }

private slots:
    void initTestCase()
    {
        // Test mode keeps settings and data files away from the user's real ones.
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("cobblewick-tests"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_shell_root"));
        // Cleared so a theme or other setting left by an earlier run cannot change the results.
        QSettings().clear();
        // Closing every window must not quit the test application; the tests check the app's
        // window list instead.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        viewtest::installStyle();
    }

    void followsSignInAndSignOut()
    {
        ShellApp s;
        WindowShell *window = s.app.newWindow();
        QCOMPARE(window->size(), WindowShell::defaultSize);
        QCOMPARE(screenOf(window), QStringLiteral("authView"));
        QCOMPARE(window->windowTitle(), QStringLiteral("Cobblewick"));

        // Signing in switches an already open window from the auth screen to the main one.
        s.h.signIn();
        QCOMPARE(screenOf(window), QStringLiteral("mainView"));
        // A window opened now, from the menu, shows the same side.
        window->findChild<QAction *>(QStringLiteral("newWindowAction"))->trigger();
        QCOMPARE(s.app.windows().size(), 2);
        WindowShell *second = s.app.windows().last();
        QCOMPARE(second->size(), WindowShell::defaultSize);
        QCOMPARE(screenOf(second), QStringLiteral("mainView"));

        // Signing out from the second window switches both windows back.
        second->findChild<QAction *>(QStringLiteral("signOutAction"))->trigger();
        QTRY_VERIFY(!s.h.model->isAuthenticated());
        QCOMPARE(screenOf(window), QStringLiteral("authView"));
        QCOMPARE(screenOf(second), QStringLiteral("authView"));
        // One AuthView only: the main screen is replaced, not stacked under a new one.
        QCOMPARE(window->findChildren<AuthView *>().size(), 1); // the old screen is gone
    }

    // The backend forgets the session's token while the coach types into a meeting's notes:
    // the notes stay on screen with the focus and every key, no box opens, nothing is sent
    // with the refused token however long it waits, and a card says why and offers signing
    // in. Its button runs the sign-in screen's own sign-in without taking the focus; signed
    // in again, the notes go once with the new token, and the card goes.
    void aRefusedSessionOffersSigningInWhereTheCoachIs()
    {
        ShellApp s({}, true);
        int signIns = 0;
        // The callback counts its calls and signs in as the coach with a reply carrying tok-2; the
        // empty continuation runs the login without blocking the click.
        s.app.offerDevelopmentSignIn([&s, &signIns] {
            ++signIns;
            s.h.once("POST /auth/login", HttpPeer::Reply::json(200, authReply("tok-2")));
            QCoro::connect(s.h.model->login(QStringLiteral("coach@example.com"), QStringLiteral("pw")), s.h.model.get(),
                           [] {});
        });
        s.h.on("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-1"})));
        s.h.on("GET /meetings/m-1/note", noteHolding(""));
        s.h.on("GET /meetings/m-1/transcript", HttpPeer::Reply::json(200, R"({"segments":[]})"));
        s.h.on("GET /meetings/m-1/feedback", HttpPeer::Reply::json(404, errorReply("none")));
        s.h.on("GET /ai/chat/latest", HttpPeer::Reply::json(200, R"({"session":null})"));
        s.h.signIn("tok-1", {"m-1"});
        WindowShell *window = s.app.newWindow();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        window->findChild<MainView *>()->setSelection(SidebarItem::meeting(QStringLiteral("m-1")));
        // A QPointer turns null if the editor is deleted, which lets the test tell later whether
        // the screen was rebuilt.
        QPointer<PlainNoteTextEditor> editor;
        // The note is loaded asynchronously, so the editor may appear, and be enabled, only after
        // some event-loop turns.
        QTRY_VERIFY((editor = window->findChild<PlainNoteTextEditor *>(QStringLiteral("rawNotesEditor")))
                    && editor->isEnabled());
        // Finishes the load's outstanding requests before the replies below are switched to
        // refusals.
        s.h.drain();
        auto *card = window->findChild<SignInAgainBanner *>(QStringLiteral("signInAgainBanner"));
        QVERIFY(!card->isVisible());
        QTest::mouseClick(editor->viewport(), Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), editor.data());

        // From now on, both loading and saving the note answer 401, the backend's answer to an
        // unknown token.
        const HttpPeer::Reply refused = HttpPeer::Reply::json(401, errorReply("unknown token"));
        s.h.on("GET /meetings/m-1/note", refused);
        s.h.on("PATCH /notes/n-1", refused);
        QString typed;
        // Each call types into whatever has the focus, remembers the keys, and moves the fake
        // clock 1 s so delayed saves fire. The replies are then delivered and the views settle.
        const auto type = [&](const QString &keys) {
            QTest::keyClicks(QApplication::focusWidget(), keys);
            typed += keys;
            s.h.clock->advance(1s);
            s.h.drain();
            viewtest::settle();
        };
        type(QStringLiteral("Before "));
        QTRY_VERIFY(card->isVisible());
        // The refusal marks the session but does not sign out: the model stays authenticated and
        // the main screen stays.
        QVERIFY(s.h.model->sessionRefused() && s.h.model->isAuthenticated());
        QCOMPARE(screenOf(window), QStringLiteral("mainView"));
        QCOMPARE(card->findChild<QLabel *>(QStringLiteral("signInAgainBannerTitle"))->text(),
                 QStringLiteral("The server no longer accepts this sign-in."));
        // The card tells it, not the server's words, nor the unsaved edits' card again.
        QVERIFY(!noticeOf(window)->isVisible());
        QVERIFY(!window->findChild<QWidget *>(QStringLiteral("unsavedEditsBanner"))->isVisible());
        // Clears the recorded requests, so the empty list checked below covers only the waiting
        // that follows.
        s.h.peer.takeRequests();
        for (int wait = 0; wait < 10; ++wait)
            type(QStringLiteral("x"));
        // Three times the outbox's last retry interval, long enough that any retry would have been
        // sent.
        s.h.clock->advance(EditOutbox::lastRetry * 3);
        s.h.drain();
        QCOMPARE(s.h.requests(), QStringList());
        QCOMPARE(QApplication::focusWidget(), editor.data());
        QCOMPARE(editor->text(), typed);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        viewtest::screenshot(window, QStringLiteral("shell-session-refused"));

        // Replies for after the new sign-in: the note loads empty and the save returns the typed
        // text.
        s.h.on("GET /meetings/m-1/note", noteHolding(""));
        s.h.on("PATCH /notes/n-1", noteHolding(typed.toUtf8()));
        QTest::mouseClick(card->signInButton(), Qt::LeftButton);
        // The card's button ran the offered sign-in exactly once.
        QCOMPARE(signIns, 1);
        QTRY_VERIFY(!s.h.model->sessionRefused());
        s.h.clock->advance(1s);
        s.h.drain();
        viewtest::settle();
        QVERIFY(!card->isVisible());
        QVERIFY(editor); // the same screen, never rebuilt
        QCOMPARE(QApplication::focusWidget(), editor.data());
        // Typing nothing only moves the clock 1 s and delivers replies, letting the held save go
        // out.
        type(QStringLiteral(""));
        QTRY_VERIFY(!s.h.model->editOutbox().hasUnsaved());
        // Exactly one save, carrying the new token and the whole text typed since the refusal,
        // including what was typed while refused.
        QCOMPARE(s.h.requests().count(QStringLiteral("PATCH /notes/n-1")), 1);
        QCOMPARE(s.h.request("PATCH /notes/n-1")->header("Authorization"), QByteArray("Bearer tok-2"));
        QCOMPARE(s.h.body("PATCH /notes/n-1").value("raw_user_notes_markdown").toString(), typed);
        viewtest::screenshot(window, QStringLiteral("shell-session-signed-in-again"));
    }

    // A failure shows in every window, signed in or out, in a notice that leaves the focus
    // where it was and opens no box; dismissed in one window, it goes from all of them.
    void anErrorShowsInEveryWindowWithoutTheFocus_data()
    {
        // Each row runs the test once, with the session signed out and signed in.
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("signed out") << false;
        QTest::newRow("signed in") << true;
    }

    void anErrorShowsInEveryWindowWithoutTheFocus()
    {
        QFETCH(bool, signedIn);
        ShellApp s;
        if (signedIn)
            s.h.signIn();
        WindowShell *first = s.app.newWindow();
        WindowShell *second = s.app.newWindow();
        second->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(second));
        viewtest::settle();
        // The focus inside the active second window, compared after every change to prove the
        // notice never takes it.
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(!noticeOf(first)->isVisible());

        // The error is set once on the shared model, and every window shows it.
        s.h.model->setErrorMessage(QStringLiteral("The backend is unreachable."));
        viewtest::settle();
        for (WindowShell *window : {first, second}) {
            QVERIFY(noticeOf(window)->isVisible());
            QCOMPARE(noticeOf(window)->text(), QStringLiteral("The backend is unreachable."));
        }
        // A new error replaces the text.
        s.h.model->setErrorMessage(QStringLiteral("Another failure."));
        viewtest::settle();
        QCOMPARE(noticeOf(first)->text(), QStringLiteral("Another failure."));
        QVERIFY(second->isActiveWindow());
        QCOMPARE(QApplication::focusWidget(), focus);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        if (signedIn)
            viewtest::screenshot(second, QStringLiteral("shell-notice"));

        // Dismissing clears the shared text, without moving the focus either.
        QTest::mouseClick(noticeOf(first)->dismissButton(), Qt::LeftButton);
        // The dismiss button clears the model's message, which is what hides the notice in the
        // other window too.
        QCOMPARE(s.h.model->errorMessage(), std::nullopt);
        for (WindowShell *window : {first, second})
            QVERIFY(!noticeOf(window)->isVisible());
        QCOMPARE(QApplication::focusWidget(), focus);

        // The model clearing its text takes the notice away too.
        s.h.model->setErrorMessage(QStringLiteral("Once more."));
        QVERIFY(noticeOf(second)->isVisible());
        // Clearing the message from the model side hides the notice just as dismissing does.
        s.h.model->setErrorMessage(std::nullopt);
        QVERIFY(!noticeOf(second)->isVisible());
    }

    void noticeTextIsPlainAndCapped_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("shown");
        // Markup is shown as literal text, character for character, never rendered as rich text.
        const QString html = QStringLiteral("<b>bold</b> <a href=\"https://evil.example\">link</a> &amp; <img src=x>");
        QTest::newRow("markup") << html << html;
        // 1500 characters are cut to PlainText::alertLimit and end in a horizontal ellipsis.
        QTest::newRow("long") << QString(1500, u'x') << QString(PlainText::alertLimit, u'x') + QChar(0x2026);
        // An empty message shows AppModel::unknownErrorText instead of an empty notice.
        QTest::newRow("empty") << QString() << AppModel::unknownErrorText;
    }

    void noticeTextIsPlainAndCapped()
    {
        QFETCH(QString, error);
        QFETCH(QString, shown);
        ShellApp s;
        WindowShell *window = s.app.newWindow();
        // A text first, so that the next must replace it.
        s.h.model->setErrorMessage(QStringLiteral("first"));
        s.h.model->setErrorMessage(error);
        QVERIFY(noticeOf(window)->isVisible());
        QCOMPARE(noticeOf(window)->text(), shown);
        if (QTest::currentDataTag() == QByteArray("markup"))
            viewtest::screenshot(window, QStringLiteral("shell-notice-markup"));
    }

    void windowsShareTheBanner()
    {
        ShellApp s;
        WindowShell *first = s.app.newWindow();
        WindowShell *second = s.app.newWindow();
        auto banner = [](WindowShell *w) { return w->findChild<UpdateAvailableBanner *>(QStringLiteral("updateBanner")); };
        QVERIFY(!banner(first)->isVisible());

        // Setting the update on the shared updater shows the banner in both windows.
        s.updater.setAvailableUpdate(AvailableUpdate{QStringLiteral("2.1"), QStringLiteral("Cobblewick 2.1")});
        for (WindowShell *window : {first, second}) {
            // Visible already at the start of its slide; finishTransitions ends the animation
            // before the check repeats.
            QVERIFY(banner(window)->isVisible()); // sliding in
            finishTransitions(window);
            QVERIFY(banner(window)->isVisible());
        }
        QCOMPARE(banner(first)->update(), s.updater.availableUpdate());

        // Dismissing in one window removes it from all.
        banner(second)->findChild<QAbstractButton *>(QStringLiteral("dismissUpdateButton"))->click();
        // The dismiss button clears the updater's update, and every window's banner follows it.
        QCOMPARE(s.updater.availableUpdate(), std::nullopt);
        for (WindowShell *window : {first, second}) {
            finishTransitions(window);
            QVERIFY(!banner(window)->isVisible());
        }
    }

    // The question names what would be lost: a recording that runs, or a transcript whose
    // upload failed.
    void quitAsksWhileATranscriptIsUnsent_data()
    {
        // Four rows: Quit from the menu or closing the last window, each with a running recording
        // or with a stopped one whose upload failed.
        QTest::addColumn<bool>("viaMenu"); // else: closing the last window
        QTest::addColumn<bool>("uploadFailed");
        QTest::addColumn<QString>("detail");
        const QString recording =
            QStringLiteral("A meeting is being recorded. If you quit now, the recording stops and its transcript is "
                           "kept for this account, to be offered again when you next sign in with it.");
        const QString unsent =
            QStringLiteral("The transcript of the meeting you recorded has not been sent yet. It is kept for this "
                           "account and offered again when you next sign in with it.");
        QTest::newRow("Quit, recording") << true << false << recording;
        QTest::newRow("last window closed, recording") << false << false << recording;
        QTest::newRow("Quit, upload failed") << true << true << unsent;
        QTest::newRow("last window closed, upload failed") << false << true << unsent;
    }

    // The disk stops ending writes (a frozen file system; here a job of the writer that
    // waits): a second later both questions say the transcript could not be kept, of a
    // running recording and of one stopped whose upload failed, until the disk ends them.
    void theQuestionsSayNotKeptWhileTheDiskIsStuck_data()
    {
        QTest::addColumn<bool>("stopped");
        QTest::newRow("recording") << false;
        QTest::newRow("stopped, upload failed") << true;
    }

    void theQuestionsSayNotKeptWhileTheDiskIsStuck()
    {
        QFETCH(bool, stopped);
        AppModelHarness h;
        // A KeptWriter is installed before the harness starts again, so the model keeps
        // transcripts through it.
        h.writer = std::make_shared<KeptWriter>();
        h.startAgain();
        h.signIn();
        h.once("POST /audio/upload-session", HttpPeer::Reply::json(200, uploadSessionReply("s-1", "m-1", "n-1")));
        h.once("POST /transcription/deepgram-token", HttpPeer::Reply::json(200, R"({"token":"dg-1","expires_in":60})"));
        QCOMPARE(QCoro::waitFor(h.model->newNote(std::nullopt, QStringLiteral("New note"), std::nullopt)),
                 std::optional(QStringLiteral("m-1")));
        QSemaphore disk;
        // The first job blocks on the semaphore, so every later write waits behind it until the
        // test releases it.
        h.writer->post([&disk] { disk.acquire(); });
        h.live->setLines({TranscriptSegmentDTO{"mic", "coach", 0, 500, "said", 0.9}});
        if (stopped) {
            h.once("POST /audio/upload-session/s-1/complete", HttpPeer::Reply::json(500, errorReply("down")));
            auto stop = h.model->stopAndProcess();
            // The fake clock passes KeptWriter::keepBound while the write is stuck; the stop then
            // yields nullopt, as the upload failed.
            h.clock->advance(KeptWriter::keepBound);
            QCOMPARE(QCoro::waitFor(std::move(stop)), std::nullopt);
        } else {
            // Runs what is due now, so the keep of the new line is queued before the bound passes.
            h.clock->runDue();
            h.clock->advance(KeptWriter::keepBound);
        }
        // Quit and sign-out both use ExitQuestion::detail, so both must give up promising the
        // transcript.
        for (const ExitQuestion::Way way : {ExitQuestion::Way::quit, ExitQuestion::Way::signOut}) {
            const QString detail = ExitQuestion::detail(*h.model, way);
            QVERIFY2(detail.contains("could not be kept on this computer") && !detail.contains("It is kept")
                         && !detail.contains("transcript is kept"),
                     qPrintable(detail));
        }
        // Releasing the semaphore lets the stuck job and the queued writes end, which clears the
        // keep failure.
        disk.release();
        QVERIFY(h.writer->waitUntilIdle(5s));
        QTRY_COMPARE(h.model->transcriptKeepFailure(), std::nullopt);
        QVERIFY(!ExitQuestion::detail(*h.model, ExitQuestion::Way::quit).contains("could not be kept"));
    }

    // A recording that heard nothing has no words to keep: the question promises nothing of
    // it, and once stopped it asks nothing at all (the way out sends it).
    void aRecordingWithoutWordsIsNotPromisedKept()
    {
        ShellApp s;
        s.h.signIn();
        s.h.once("POST /audio/upload-session", HttpPeer::Reply::json(200, uploadSessionReply("s-1", "m-1", "n-1")));
        s.h.once("POST /transcription/deepgram-token", HttpPeer::Reply::json(200, R"({"token":"dg-1","expires_in":60})"));
        QCOMPARE(QCoro::waitFor(s.h.model->newNote(std::nullopt, QStringLiteral("New note"), std::nullopt)),
                 std::optional(QStringLiteral("m-1")));
        // A running recording needs the question even with nothing transcribed yet.
        QVERIFY(ExitQuestion::needed(*s.h.model));
        QCOMPARE(ExitQuestion::detail(*s.h.model, ExitQuestion::Way::quit),
                 QStringLiteral("A meeting is being recorded, and nothing has been transcribed yet. If you quit now, "
                                "the recording stops."));
        s.h.once("POST /audio/upload-session/s-1/complete", HttpPeer::Reply::json(500, errorReply("down")));
        QCoro::waitFor(s.h.model->stopAndProcess());
        QVERIFY(s.h.model->transcriptInHand());
        QVERIFY(!ExitQuestion::needed(*s.h.model));
    }

    void quitAsksWhileATranscriptIsUnsent()
    {
        QFETCH(bool, viaMenu);
        QFETCH(bool, uploadFailed);
        QFETCH(QString, detail);
        ShellApp s;
        WindowShell *first = s.app.newWindow();
        WindowShell *second = s.app.newWindow();
        s.h.signIn();
        s.h.once("POST /audio/upload-session", HttpPeer::Reply::json(200, uploadSessionReply("s-1", "m-1", "n-1")));
        s.h.once("POST /transcription/deepgram-token", HttpPeer::Reply::json(200, R"({"token":"dg-1","expires_in":60})"));
        QCOMPARE(QCoro::waitFor(s.h.model->newNote(std::nullopt, QStringLiteral("New note"), std::nullopt)),
                 std::optional(QStringLiteral("m-1")));
        // One segment of speech, so there is a transcript to keep.
        s.h.live->setLines({TranscriptSegmentDTO{"mic", "coach", 0, 500, "said", 0.9}});
        if (uploadFailed) {
            s.h.once("POST /audio/upload-session/s-1/complete", HttpPeer::Reply::json(500, errorReply("down")));
            QCoro::waitFor(s.h.model->stopAndProcess());
            s.h.model->setErrorMessage(std::nullopt);
        }
        QVERIFY(s.h.model->transcriptInHand());

        const auto openConfirmations = [] {
            QList<QMessageBox *> open;
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (w->objectName() == QStringLiteral("quitConfirmation") && w->isVisible())
                    open << static_cast<QMessageBox *>(w);
            }
            return open;
        };
        // Quitting is either the menu's Quit in the second window or closing the first window.
        const auto quit = [&] {
            if (viaMenu)
                second->findChild<QAction *>(QStringLiteral("quitAction"))->trigger();
            else
                first->close();
        };
        // When closing is the way out, the second window goes first, so the later close of the
        // first is the last.
        if (!viaMenu) {
            second->close(); // not the last one: no question
            QTRY_COMPARE(s.app.windows().size(), 1);
        }
        quit();
        // One question only, whichever window asked.
        QCOMPARE(openConfirmations().size(), 1);
        QMessageBox *box = openConfirmations().first();
        QCOMPARE(box->informativeText(), detail);
        viewtest::screenshot(box,
                             uploadFailed ? QStringLiteral("shell-quit-confirmation-unsent")
                                          : QStringLiteral("shell-quit-confirmation"));

        // Cancel keeps everything; asking again does not stack a second question.
        box->findChild<QAbstractButton *>(QStringLiteral("cancelQuitButton"))->click();
        // Cancel leaves the first window open and the transcript in hand.
        QTRY_VERIFY(s.app.windows().contains(first));
        QVERIFY(s.h.model->transcriptInHand());
        quit();
        quit();
        QCOMPARE(openConfirmations().size(), 1);
        box = openConfirmations().first();
        // Confirming closes every window and stops capturing, while the transcript stays in hand.
        box->findChild<QAbstractButton *>(QStringLiteral("confirmQuitButton"))->click();
        QTRY_COMPARE(s.app.windows().size(), 0);
        // Quitting keeps the transcript, a running recording's included.
        QVERIFY(s.h.model->transcriptInHand());
        QVERIFY(!s.h.model->isCapturing());
    }

    // The desktop session is about to end while a meeting is recorded: what was said so far
    // is on disk at once and the recording goes on. Closing the windows then asks nothing and
    // keeps the recording; should the desktop cancel its logout, the coach's next input makes
    // quitting ask again.
    void theSessionsEndKeepsTheRecordingAndAsksNothing_data()
    {
        QTest::addColumn<bool>("logoutCancelled");
        QTest::newRow("logout") << false;
        QTest::newRow("logout cancelled") << true;
    }

    void theSessionsEndKeepsTheRecordingAndAsksNothing()
    {
        QFETCH(bool, logoutCancelled);
        ShellApp s;
        WindowShell *first = s.app.newWindow();
        s.app.newWindow();
        s.h.signIn();
        startRecording(s);
        s.h.live->setLines({line(0, "Said before the logout.")});

        // Commits the session-end keep; capturing must go on, and the one line said so far must
        // already be on disk.
        s.app.commitForSessionEnd();
        QVERIFY(s.h.capture->capturing);
        QCOMPARE(keptTexts(s), QStringList{QStringLiteral("Said before the logout.")});

        if (logoutCancelled) {
            // A key press counts as the coach's input after the logout was cancelled, which makes
            // Quit ask again.
            QTest::keyClick(first, Qt::Key_Shift);
            quitFrom(first);
            QCOMPARE(confirmations().size(), 1);
            confirmations().first()->findChild<QAbstractButton *>(QStringLiteral("cancelQuitButton"))->click();
            QVERIFY(s.h.capture->capturing);
            QCOMPARE(s.app.windows().size(), 2);
            // The rest of the test only runs for the logout that goes through.
            return;
        }
        // The windows close without a question, and the recording ends with its transcript file
        // for u-1 and m-1 on disk.
        for (WindowShell *window : s.app.windows())
            window->close();
        QTRY_COMPARE(s.app.windows().size(), 0);
        QVERIFY(confirmations().isEmpty());
        QVERIFY(!s.h.capture->capturing);
        QVERIFY(s.h.model->transcriptInHand() && !s.h.model->isCapturing());
        QVERIFY(QFile::exists(UnsentTranscriptStore(s.h.unsentFolder.path()).filePath(QStringLiteral("u-1"), QStringLiteral("m-1"))));
    }

    // Once Quit is confirmed the windows close only after the transcript is kept: the close
    // button does not cut the write short.
    void theCloseButtonWaitsForTheTranscriptAfterQuit()
    {
        ShellApp s;
        WindowShell *window = s.app.newWindow();
        s.h.signIn();
        startRecording(s);
        s.h.live->setLines({line(0, "First.")});
        // While the gate is closed the captions cannot finish, so the quit has to wait on them.
        s.h.live->finishGate.closed = true;

        quitFrom(window);
        confirmations().first()->findChild<QAbstractButton *>(QStringLiteral("confirmQuitButton"))->click();
        // The confirmed quit began finishing the captions and kept what was said so far at once.
        QVERIFY(s.h.log->contains(QStringLiteral("live.finish")));
        QCOMPARE(keptTexts(s), QStringList{QStringLiteral("First.")}); // before the captions end
        // Closing the window or asking to quit again while waiting must not end the wait; the
        // window stays.
        window->close();
        quitFrom(window);
        QCoreApplication::processEvents();
        QCOMPARE(s.app.windows().size(), 1);

        // A line that arrives while waiting must be kept too, once the gate opens.
        s.h.live->setLines({line(0, "First."), line(2000, "Last words.")});
        s.h.live->finishGate.open();
        QTRY_COMPARE(s.app.windows().size(), 0);
        QCOMPARE(keptTexts(s), (QStringList{QStringLiteral("First."), QStringLiteral("Last words.")}));
    }

    // Real signals, as a logout that is impatient sends them: the first starts keeping the
    // recording, a second one 0.1 s later does not end the process in the middle of it. The
    // process ends once the transcript is kept, or, when the captions still have not finished
    // two seconds after the second signal, at once with the lines committed by then on disk.
    void aSecondSignalWaitsForTheTranscript_data()
    {
        QTest::addColumn<bool>("captionsFinish");
        QTest::newRow("the captions finish") << true;
        QTest::newRow("the captions hang") << false;
    }

    void aSecondSignalWaitsForTheTranscript()
    {
        QFETCH(bool, captionsFinish);
        ShellApp s({}, true);
        s.app.newWindow();
        s.h.signIn();
        startRecording(s);
        s.h.live->setLines({line(0, "First.")});
        s.h.live->finishGate.closed = true;
        ExitSignals exitSignals;
        // The first signal starts the desktop ending, and a repeated one hurries it.
        connect(&exitSignals, &ExitSignals::received, &s.app, &CobblewickApp::endForDesktop);
        connect(&exitSignals, &ExitSignals::repeated, &s.app, &CobblewickApp::hurryForDesktop);
        QSignalSpy exits(&s.app, &CobblewickApp::exitRequested);

        // A real SIGTERM to this process, so ExitSignals handles it as a logout would send it.
        QCOMPARE(::kill(::getpid(), SIGTERM), 0);
        QTRY_VERIFY(s.h.log->contains(QStringLiteral("live.finish")));
        QCOMPARE(keptTexts(s), QStringList{QStringLiteral("First.")});
        s.h.clock->advance(std::chrono::milliseconds(100));
        // A second signal 100 ms later on the fake clock.
        QCOMPARE(::kill(::getpid(), SIGHUP), 0);
        QTRY_VERIFY(s.app.exiting());
        QCoreApplication::processEvents();
        s.h.live->setLines({line(0, "First."), line(2000, "Last words.")});
        // The hurry alone does not exit while the captions are still being finished.
        QCOMPARE(exits.count(), 0);

        if (captionsFinish) {
            s.h.live->finishGate.open();
            QTRY_COMPARE(exits.count(), 1);
            // Exit code 0, with the second argument false because the captions finished in time.
            QCOMPARE(exits.first(), (QVariantList{0, false}));
        } else {
            // Once CobblewickApp::repeatedSignalBound passes, the exit comes at once, its second
            // argument true.
            s.h.clock->advance(CobblewickApp::repeatedSignalBound);
            QCOMPARE(exits.count(), 1);
            QCOMPARE(exits.first(), (QVariantList{0, true}));
            s.h.live->finishGate.open(); // the test's own end
        }
        // In both rows, both lines are on disk, since both were set before the exit.
        QCOMPARE(keptTexts(s), (QStringList{QStringLiteral("First."), QStringLiteral("Last words.")}));
    }

    void everyWaitPausesTheWindows_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("notice");
        const QString quitting = QStringLiteral("Quitting… Editing is paused while your notes are saved.");
        // Sign-out has its own wording; the three ways of quitting share one.
        QTest::newRow("sign-out") << "signOut"
                                  << QStringLiteral("Signing out… Editing is paused while your notes are saved.");
        QTest::newRow("Quit") << "quit" << quitting;
        QTest::newRow("a signal") << "signal" << quitting;
        QTest::newRow("a second signal") << "second signal" << quitting;
    }

    // While a way out waits for the transcript, no window takes typing: the notes saves were
    // handed over as the wait began, and what came after would be neither sent nor kept.
    void everyWaitPausesTheWindows()
    {
        QFETCH(QString, way);
        QFETCH(QString, notice);
        ShellApp s;
        const QList<WindowShell *> windows{s.app.newWindow(), s.app.newWindow()};
        s.h.signIn();
        startRecording(s);
        s.h.live->finishGate.closed = true;
        QSignalSpy exits(&s.app, &CobblewickApp::exitRequested);

        // Each row reaches the waiting state its own way, always with the captions' gate closed.
        if (way == QLatin1String("signOut")) {
            signOut(*s.h.model, windows.first());
            windows.first()->findChild<QAbstractButton *>(QStringLiteral("confirmSignOutButton"))->click();
        } else if (way == QLatin1String("quit")) {
            quitFrom(windows.first());
            confirmations().first()->findChild<QAbstractButton *>(QStringLiteral("confirmQuitButton"))->click();
        } else {
            s.app.endForDesktop();
            if (way == QLatin1String("second signal"))
                s.app.hurryForDesktop();
        }
        for (WindowShell *window : windows) {
            QWidget *content = window->rootView()->content();
            auto *label = content->findChild<QLabel *>(QStringLiteral("endingNotice"));
            QTRY_VERIFY(label->isVisible());
            QCOMPARE(label->text(), notice);
            // The split view and toolbar are disabled, so nothing typed meanwhile can reach the
            // notes.
            QVERIFY(!content->findChild<QWidget *>(QStringLiteral("splitView"))->isEnabled());
            QVERIFY(!content->findChild<QWidget *>(QStringLiteral("mainToolbar"))->isEnabled());
        }
        // A window opened meanwhile is paused as well.
        QVERIFY(
            !s.app.newWindow()->rootView()->content()->findChild<QWidget *>(QStringLiteral("splitView"))->isEnabled());

        // Opening the gate ends the wait, and each way finishes as it would: auth screen, no
        // windows, or an exit request.
        s.h.live->finishGate.open();
        if (way == QLatin1String("signOut"))
            QTRY_COMPARE(screenOf(windows.first()), QStringLiteral("authView"));
        else if (way == QLatin1String("quit"))
            QTRY_COMPARE(s.app.windows().size(), 0);
        else
            QTRY_COMPARE(exits.count(), 1);
    }

    // Notes the backend keeps refusing: quitting asks, says they are kept, and leaves them on
    // disk for the account.
    void quitAsksWhileNotesAreUnsaved()
    {
        ShellApp s;
        WindowShell *window = s.app.newWindow();
        s.h.signIn();
        holdRefusedNotes(s);
        QVERIFY(s.h.model->editOutbox().hasUnsaved());
        const QString file = s.h.model->editOutbox().filePath(QStringLiteral("u-1"));
        // 0x0077 covers the group and other permission bits, so the kept edits are readable only
        // by the owner.
        QCOMPARE(QFile::permissions(file) & 0x0077, QFileDevice::Permissions());

        quitFrom(window);
        QCOMPARE(confirmations().size(), 1);
        QCOMPARE(
            confirmations().first()->informativeText(),
            QStringLiteral("Your changes to the notes of a meeting have not been saved yet. They are kept for this "
                           "account and sent again when you next sign in with it."));
        confirmations().first()->findChild<QAbstractButton *>(QStringLiteral("confirmQuitButton"))->click();
        QTRY_COMPARE(s.app.windows().size(), 0);
        QVERIFY(QFile::exists(file));
        // At least two saves of n-1: the one held, and the retry on the way out.
        QVERIFY(s.h.requests().count(QStringLiteral("PATCH /notes/n-1")) >= 2); // tried once more on the way out
    }

    // A question left open tells what is left at the moment it is answered: a client's
    // details the backend takes meanwhile are no longer named, the notes it refuses still are.
    void anOpenQuestionFollowsTheSaves()
    {
        ShellApp s;
        WindowShell *window = s.app.newWindow();
        s.h.signIn();
        holdRefusedNotes(s);
        // The client's details are refused as well, so two kinds of edits are held when Quit asks.
        s.h.on("PATCH /clients/c-1", HttpPeer::Reply::json(503, errorReply("down")));
        s.h.on("GET /clients/c-1/summary", clientHolding(""));
        s.h.once("GET /clients", HttpPeer::Reply::json(200, "{\"clients\":[" + clientJson("c-1", "Ann") + "]}"));
        QCoro::waitFor(s.h.model->loadClients());
        QCoro::waitFor(
            s.h.model->updateClient(QStringLiteral("c-1"), {{EditOutbox::nameField, QStringLiteral("Ann Lee")}}));
        quitFrom(window);
        QCOMPARE(confirmations().size(), 1);
        QMessageBox *box = confirmations().first();
        QCOMPARE(box->informativeText(),
                 QStringLiteral("Your changes to the notes of a meeting and a client's details have not been saved "
                                "yet. They are kept for this account and sent again when you next sign in with it."));

        // The client save now succeeds; moving the clock by the last retry interval lets the held
        // edit retry and go.
        s.h.servesSaved();
        s.h.on("PATCH /clients/c-1", HttpPeer::Reply::json(200, R"({"client":{"id":"c-1","name":"Ann Lee"}})"));
        s.h.clock->advance(EditOutbox::lastRetry);
        QTRY_VERIFY(!s.h.model->editOutbox().heldOf(EditOutbox::Kind::client, QStringLiteral("c-1")));
        // The same box stays open, its text now naming only the notes.
        QCOMPARE(confirmations(), QList{box});
        QCOMPARE(box->informativeText(),
                 QStringLiteral("Your changes to the notes of a meeting have not been saved yet. They are kept for "
                                "this account and sent again when you next sign in with it."));
        // The text of the live box, compared with that of a question asked anew after Cancel.
        const QString left = box->informativeText();
        // Asked again, the same question, as true; and so is a question asked anew.
        quitFrom(window);
        QCOMPARE(confirmations(), QList{box});
        box->findChild<QAbstractButton *>(QStringLiteral("cancelQuitButton"))->click();
        QTRY_VERIFY(confirmations().isEmpty());
        quitFrom(window);
        QCOMPARE(confirmations().size(), 1);
        QCOMPARE(confirmations().first()->informativeText(), left);
        confirmations().first()->findChild<QAbstractButton *>(QStringLiteral("cancelQuitButton"))->click();
        QTRY_VERIFY(confirmations().isEmpty());
    }

    // What the questions say is what happens: a transcript or notes that could not be written
    // to disk are lost by quitting or signing out, and the questions say so.
    void theQuestionsSayWhatWillBeLost()
    {
        ShellApp s;
        WindowShell *window = s.app.newWindow();
        s.h.signIn();
        startRecording(s);
        const QString folder = s.h.unsentFolder.path();
        // The unsent folder is replaced by a file, so keeping the transcript fails, as the check
        // after keepNow proves.
        QVERIFY(replaceByFile(folder));
        s.h.live->setLines({line(0, "Nowhere to go.")});
        s.h.model->keepNow();
        QVERIFY(s.h.model->transcriptKeepFailure());

        quitFrom(window);
        QCOMPARE(confirmations().size(), 1);
        QCOMPARE(confirmations().first()->informativeText(),
                 QStringLiteral("A meeting is being recorded, and its transcript could not be kept on this computer. If "
                                "you quit now, the recording stops and its transcript will be lost."));
        viewtest::screenshot(confirmations().first(), QStringLiteral("shell-quit-confirmation-lost"));
        confirmations().first()->findChild<QAbstractButton *>(QStringLiteral("cancelQuitButton"))->click();
        QTRY_VERIFY(confirmations().isEmpty());

        // Notes that fail to save and cannot be kept either.
        s.h.on("PATCH /notes/n-1", HttpPeer::Reply::json(503, errorReply("down")));
        QCoro::waitFor(s.h.model->saveRawNotes(QStringLiteral("m-1"), QStringLiteral("n-1"), QStringLiteral("Typed.")));
        QVERIFY(s.h.model->editOutbox().hasUnsaved());
        QVERIFY(s.h.model->editOutbox().editsKeepFailure());
        window->findChild<QAction *>(QStringLiteral("signOutAction"))->trigger();
        QMessageBox *signOut = nullptr;
        // The sign-out confirmation is a child of the window, found by name once it opens.
        QTRY_VERIFY((signOut = window->findChild<QMessageBox *>(QStringLiteral("signOutConfirmation"))));
        QCOMPARE(
            signOut->informativeText(),
            QStringLiteral("A meeting is being recorded, and its transcript could not be kept on this computer. If "
                           "you sign out now, the recording stops and its transcript will be lost. Your changes to "
                           "the notes of a meeting have not been saved yet and could not be kept on this computer. "
                           "If you sign out now, they will be lost."));
        signOut->findChild<QAbstractButton *>(QStringLiteral("cancelSignOutButton"))->click();
        // Removes the file standing in the folder's place, proving it was a file.
        QVERIFY(QFile::remove(folder));
    }

    void quitWithNothingUnsentClosesEverything()
    {
        ShellApp s;
        s.app.newWindow();
        WindowShell *second = s.app.newWindow();
        second->findChild<QAction *>(QStringLiteral("quitAction"))->trigger();
        // Nothing unsent: Quit asks nothing and closes every window.
        QTRY_COMPARE(s.app.windows().size(), 0);
    }

    void windowsShareTheTheme()
    {
        ShellApp s;
        WindowShell *first = s.app.newWindow();
        WindowShell *second = s.app.newWindow();
        const QColor darkWindow = AppStyle::palette(ColorScheme::Dark).color(QPalette::Window);
        // A fresh ThemeSetting changes the theme for both windows, which shows the setting is
        // shared and not per object.
        ThemeSetting().setTheme(AppTheme::dark);
        viewtest::settle();
        QCOMPARE(first->palette().color(QPalette::Window), darkWindow);
        QCOMPARE(second->rootView()->content()->palette().color(QPalette::Window), darkWindow);
        ThemeSetting().setTheme(AppTheme::light);
        viewtest::settle();
        QCOMPARE(second->palette().color(QPalette::Window),
                 AppStyle::palette(ColorScheme::Light).color(QPalette::Window));
        // Removes the stored theme, so later tests start from the default.
        QSettings().remove(QString(ThemeSetting::key));
    }
};

QTEST_MAIN(TestShellRoot)
#include "tst_shell_root.moc"
