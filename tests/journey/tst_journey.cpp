// One whole coaching session, as a coach goes through it, in the application's own window:
// the real model, windows and screens against the stand-in backend served on loopback, the
// headless sound server and, per row, on-device captions or the speech-service peer. Every
// widget is found by its object name; every step is saved in the light and the dark look.
// The backend's processing and the screens' timing rules run on one virtual clock, the
// captions' passes and stream grace on another.

#include "AppModelHarness.h"
#include "SoundPlayback.h"
#include "SpeechServicePeer.h"
#include "StandinBackend.h"
#include "StandinServer.h"
#include "ViewTest.h"
#include "VirtualScheduler.h"

#include "api/APIClient.h"
#include "api/GoogleAuth.h"
#include "app/AppModel.h"
#include "app/RecordingSeam.h"
#include "client/ClientSessionButton.h"
#include "components/AskChatPanel.h"
#include "components/MarkdownView.h"
#include "meeting/TranscriptChatModel.h"
#include "meeting/TranscriptChatPanel.h"
#include "shell/CobblewickApp.h"
#include "shell/DevSignIn.h"
#include "shell/MainView.h"
#include "shell/RootView.h"
#include "shell/UpdaterController.h"
#include "shell/WindowShell.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolBar>
#include <QUrlQuery>

using namespace cobblewick;
using namespace cobblewick::testing;
using namespace std::chrono_literals;

namespace {

// Put in the environment as the speech-service key for the cloud row; the peer is told to expect
// it in the Authorization header after "Token ".
const QString kDeepgramKey = QStringLiteral("journey-key");
// Typed into the new-client sheet, then sought in the client list and among the model's clients to
// find the new client's id.
const QString kClientName = QStringLiteral("Priya Raman");
// Also the address the follow-up mailto: URL must go to.
const QString kClientEmail = QStringLiteral("priya@example.com");
// Two lines typed with Return between them; the first line's words are sought in the enhanced
// notes, the second line in the answer to the question.
const QString kNotes = QStringLiteral("- wants a calmer start to the day\n- try a morning plan");

// Takes the mailto: URLs the desktop would hand to its mail program.
class MailOpener : public QObject {
    Q_OBJECT
public:
    // Cleared at the start of each row, so the follow-up check sees only that row's URL.
    QList<QUrl> opened;
public slots:
    // A slot because QDesktopServices::setUrlHandler calls it by name with each mailto: URL opened
    // through it.
    void open(const QUrl &url) { opened << url; }
};

// The caption lines the live panel shows: (speaker, text); "Live" names the tentative words.
QList<std::pair<QString, QString>> liveRows(QWidget *window)
{
    // Stays empty while the transcript panel is not open.
    QList<std::pair<QString, QString>> rows;
    auto *panel = window->findChild<TranscriptChatPanel *>(QStringLiteral("transcriptOverlay"));
    if (!panel)
        return rows;
    const TranscriptChatModel *model = panel->model();
    for (int i = 0; i < model->rowCount(); ++i) {
        const QModelIndex index = model->index(i);
        // The speaker comes from SpeakerRole, the text from the display role.
        rows.append({index.data(TranscriptChatModel::SpeakerRole).toString(), index.data().toString()});
    }
    return rows;
}

bool hasLineOf(const QList<std::pair<QString, QString>> &rows, const QString &speaker)
{
    // A row counts only when its text is not blank, so a row with no words yet does not satisfy
    // the wait.
    return std::any_of(rows.begin(), rows.end(),
                       [&](const auto &row) { return row.first == speaker && !row.second.trimmed().isEmpty(); });
}

QModelIndex rowWithText(QListView *list, const QString &text)
{
    // Matches the first column's display text exactly and returns the first match, or an invalid
    // index when none matches.
    QAbstractItemModel *model = list->model();
    for (int i = 0; i < model->rowCount(); ++i) {
        if (model->index(i, 0).data().toString() == text)
            return model->index(i, 0);
    }
    return {};
}

// A click on a list's row, as the mouse gives it.
bool clickRow(QListView *list, const QString &text)
{
    const QModelIndex index = rowWithText(list, text);
    if (!index.isValid())
        return false;
    // Scrolled into view first, so the row's rectangle lies inside the viewport where the click
    // lands.
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
    return true;
}

} // namespace

// Runs the session once per row of oneSession_data; everything a run builds lives in a Run local
// to that row, while the fake desktop, the mail catcher and the Google sign-in outlive all rows.
class TestJourney : public QObject {
    Q_OBJECT

    QTemporaryDir m_desktop; // a desktop that names a mail program for mailto:
    // Registered as the mailto: handler in initTestCase and released in cleanupTestCase.
    MailOpener m_mail;
    // Passed by reference into each run's AppModel, so it must outlive every Run, which a member
    // does.
    GoogleAuth m_google{GoogleAuth::Options{}};

    // The pieces of one run.
    struct Run {
        // "local" or "cloud"; part of every screenshot name.
        QString mode;
        QTemporaryDir keptFolder; // a run's own, so no file of an earlier run is sent or set aside
        std::shared_ptr<VirtualScheduler> clock = std::make_shared<VirtualScheduler>();
        // A separate clock for the caption stream, so its passes and grace move only under
        // advanceCaptionsUntil.
        std::shared_ptr<VirtualScheduler> captionClock = std::make_shared<VirtualScheduler>();
        // Members are destroyed in reverse order: the app goes before the updater and model it was
        // built on, and the server before the backend it serves.
        std::unique_ptr<StandinBackend> backend;
        std::unique_ptr<StandinServer> server;
        std::unique_ptr<SpeechServicePeer> speech;
        std::unique_ptr<AppModel> model;
        std::unique_ptr<UpdaterController> updater;
        std::unique_ptr<CobblewickApp> app;
        // Set from newWindow; every find searches beneath it.
        WindowShell *window = nullptr;
        // Counts screenshots so their names sort in the order they were taken.
        int step = 0;

        template<typename T = QWidget>
        T *find(const char *name) const
        {
            // Searches all descendants by object name and gives null when none matches, which
            // callers check before use.
            return window->findChild<T *>(QLatin1String(name));
        }
        MainView *mainView() const { return find<MainView>("mainView"); }
        // Object name of the root view's current content, such as "authView" or "mainView".
        QString screen() const { return window->rootView()->content()->objectName(); }

        // Saves the window as it is now, or a sheet over it (a window of its own), light and dark.
        void shot(const char *what, QWidget *sheet = nullptr)
        {
            viewtest::settle();
            // Named by platform too: the same run also paints on a real X server.
            viewtest::screenshot(sheet ? sheet : window, QStringLiteral("%1-%2-%3-%4")
                                             .arg(QGuiApplication::platformName(), mode)
                                             .arg(++step, 2, 10, QChar(u'0'))
                                             .arg(QLatin1String(what)));
        }

        // Moves the screens' clock in steps until `done`; false when it never came.
        bool advanceUntil(const std::function<bool()> &done, Scheduler::Duration step = 100ms)
        {
            // Each poll moves the clock by step, then tests done; QTest::qWaitFor processes events
            // between polls and gives up after 20 s of real time.
            return QTest::qWaitFor([&] {
                clock->advance(step);
                return done();
            }, 20000);
        }
        bool advanceCaptionsUntil(const std::function<bool()> &done)
        {
            // The same, but on the caption clock in 100 ms steps with a 30 s real limit.
            return QTest::qWaitFor([&] {
                captionClock->advance(100ms);
                return done();
            }, 30000);
        }
        bool toolbarShows(const char *actionName) const
        {
            auto *action = find<QAction>(actionName);
            // The action must exist and be on the main toolbar right now.
            return action && find<QToolBar>("mainToolbar")->actions().contains(action);
        }
    };

private slots:
    void initTestCase()
    {
        // The ctest fixture starts the headless sound server and names it here; without it the
        // sound steps cannot run.
        QVERIFY2(!qEnvironmentVariableIsEmpty("PULSE_SERVER"), "run through ctest: the pulseaudio fixture sets PULSE_SERVER");
        // Unset so values in the caller's environment cannot change the run.
        qunsetenv("COBBLEWICK_NATIVE_AEC");
        qunsetenv("COBBLEWICK_UPDATE_FEED");
        // Test mode moves settings and data to test locations; the organisation and application
        // names are set before QSettings() so the clear hits this test's own settings.
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("cobblewick-tests"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_journey"));
        QSettings().clear();
        // Keeps the event loop running when a sheet or window closes.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        viewtest::installStyle();

        // The desktop's mail program is a name in its settings; what it would open comes here.
        QVERIFY(m_desktop.isValid());
        const QDir desktop(m_desktop.path());
        QVERIFY(desktop.mkpath(QStringLiteral("config")) && desktop.mkpath(QStringLiteral("data/applications")));
        QFile list(desktop.filePath(QStringLiteral("config/mimeapps.list")));
        QVERIFY(list.open(QIODevice::WriteOnly));
        // Names journey-mail.desktop as the mailto: handler; its Exec runs true, which does
        // nothing.
        list.write("[Default Applications]\nx-scheme-handler/mailto=journey-mail.desktop\n");
        list.close();
        QFile entry(desktop.filePath(QStringLiteral("data/applications/journey-mail.desktop")));
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Mail\nExec=true %u\nMimeType=x-scheme-handler/mailto;\n");
        entry.close();
        // Point the desktop's lookup of settings and application entries at these folders.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(desktop.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(desktop.filePath(QStringLiteral("data"))));
        // mailto: URLs opened through QDesktopServices in this process go to m_mail.open.
        QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &m_mail, "open");
    }

    // Released before m_mail is destroyed.
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("mailto")); }

    void oneSession_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("on-device captions") << QStringLiteral("local");
        QTest::newRow("cloud captions") << QStringLiteral("cloud");
    }

    void oneSession()
    {
        QFETCH(QString, mode);
        // Any mode other than "cloud" runs on-device captions.
        const bool cloud = mode == QLatin1String("cloud");
        m_mail.opened.clear();
        Run run;
        run.mode = mode;

        // The stand-in backend, its processing on the screens' clock.
        StandinBackend::Options backendOptions;
        backendOptions.scheduler = run.clock;
        run.backend = std::make_unique<StandinBackend>(backendOptions);
        run.server = std::make_unique<StandinServer>(*run.backend);
        // A port of 0 means listening failed.
        const quint16 port = run.server->listen();
        QVERIFY(port != 0);
        const QUrl base(QStringLiteral("http://127.0.0.1:%1").arg(port));

        DeepgramStreamOptions captions;
        captions.scheduler = run.captionClock;
        if (cloud) {
            // The stand-in gives no speech-service token: the key comes from the settings.
            qputenv("COBBLEWICK_TRANSCRIPTION_MODE", "deepgram");
            qputenv("COBBLEWICK_DEEPGRAM_API_KEY", kDeepgramKey.toUtf8());
            run.speech = std::make_unique<SpeechServicePeer>();
            QVERIFY(run.speech->listen());
            // The peer is told which Authorization header the application must send.
            run.speech->expectAuthorization("Token " + kDeepgramKey.toUtf8());
            captions.host = run.speech->host();
            // The peer's own certificate is added so the TLS connection to it is accepted.
            captions.extraCaCertificates = {SpeechServicePeer::certificate()};
        } else {
            qputenv("COBBLEWICK_TRANSCRIPTION_MODE", "local");
            qunsetenv("COBBLEWICK_DEEPGRAM_API_KEY");
        }
        QVERIFY(run.keptFolder.isValid());
        run.model = std::make_unique<AppModel>(AppModel::Services{
            std::make_unique<APIClient>(base), m_google, RecordingSeam::landed(captions), run.keptFolder.path()});
        run.updater = std::make_unique<UpdaterController>(nullptr, run.clock);
        run.app = std::make_unique<CobblewickApp>(*run.model, *run.updater, run.clock);
        run.window = run.app->newWindow();
        QVERIFY(QTest::qWaitForWindowExposed(run.window));
        // A fresh model over cleared settings starts signed out.
        QCOMPARE(run.screen(), QStringLiteral("authView"));
        run.shot("sign-in");

        // Sign in (development): home lists the coming events and the recent sessions.
        DevSignIn::start(*run.model);
        QTRY_VERIFY_WITH_TIMEOUT(run.model->isAuthenticated() && !run.model->busy(), 10000);
        QCOMPARE(run.screen(), QStringLiteral("mainView"));
        QTRY_COMPARE(run.find<QWidget>("upcomingEvents")->findChildren<QWidget *>(QStringLiteral("calendarEventRow")).size(), 3);
        QTRY_VERIFY(!run.find<QWidget>("recentSessions")->findChildren<QWidget *>(QStringLiteral("recentSessionRow")).isEmpty());
        run.shot("home");

        // Add a client.
        auto *sidebar = run.find<QListView>("sidebarList");
        QVERIFY(clickRow(sidebar, QStringLiteral("Clients")));
        QTRY_VERIFY(run.find<QWidget>("clientsView"));
        // Three clients before the new one is added.
        QTRY_COMPARE(run.find<QListView>("clientList")->model()->rowCount(), 3);
        QVERIFY(run.toolbarShows("addClientAction"));
        QTest::mouseClick(run.find<QToolBar>("mainToolbar")->widgetForAction(run.find<QAction>("addClientAction")),
                          Qt::LeftButton);
        QTRY_VERIFY(run.find<QWidget>("newClientSheet") && run.find<QWidget>("newClientSheet")->isVisible());
        auto *sheet = run.find<QWidget>("newClientSheet");
        QTest::keyClicks(sheet->findChild<QLineEdit *>(QStringLiteral("nameField")), kClientName);
        QTest::keyClicks(sheet->findChild<QLineEdit *>(QStringLiteral("emailField")), kClientEmail);
        run.shot("new-client", sheet);
        QAbstractButton *add = nullptr;
        // The last button labelled "Add" wins.
        for (auto *button : sheet->findChildren<QAbstractButton *>()) {
            if (button->text() == QLatin1String("Add"))
                add = button;
        }
        QVERIFY(add && add->isEnabled());
        QTest::mouseClick(add, Qt::LeftButton);
        auto *clientList = run.find<QListView>("clientList");
        QTRY_VERIFY(rowWithText(clientList, kClientName).isValid());
        // The sheet may be deleted or only hidden; either passes.
        QTRY_VERIFY(!run.find<QWidget>("newClientSheet") || !run.find<QWidget>("newClientSheet")->isVisible());
        run.shot("clients");

        // New Meeting for that client, from the client's page.
        QVERIFY(clickRow(clientList, kClientName));
        QTRY_VERIFY(run.find<QWidget>("clientDetailView") && run.find<QWidget>("clientDetailView")->isVisible());
        QTRY_VERIFY(!run.model->busy());
        QString clientId;
        // The model's client list gives the id the new meeting must carry.
        for (const Client &c : run.model->clients()) {
            if (c.name == kClientName)
                clientId = c.id;
        }
        QVERIFY(!clientId.isEmpty());
        run.shot("client-page");
        QTest::mouseClick(run.find<QAbstractButton>("newMeetingButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(run.model->isRecording(), 10000);
        QTRY_VERIFY(run.find<QWidget>("noteView") && run.find<QWidget>("recordingPill"));
        const QString meetingId = run.mainView()->selection().id();
        QVERIFY(!meetingId.isEmpty());
        // The new meeting is expected first in the model's list and tied to the new client.
        QCOMPARE(run.model->meetings().value(0).clientId, std::optional<QString>(clientId));

        // The coach speaks into the microphone, the client (other speech) through the speakers.
        if (cloud) {
            // Cloud: the caption stream must be connected and live before sound plays; local: the
            // on-device model must be loaded, allowed up to 30 s.
            QVERIFY(run.speech->waitForConnections(1));
            QTRY_COMPARE(run.model->live().status(), LiveStatus::live());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(run.model->modelReady(), 30000);
        }
        // The action toggles the panel, so it is triggered only when the panel is missing.
        if (!run.find<TranscriptChatPanel>("transcriptOverlay"))
            run.find<QAction>("noteToggleTranscriptAction")->trigger();
        QTRY_VERIFY(run.find<TranscriptChatPanel>("transcriptOverlay"));
        // The client's speech goes to the speakers and the coach's phrase to the microphone feed;
        // both must finish playing before captions are awaited.
        auto client = startPlaying(QStringLiteral("speakers"), clientSpeech());
        auto coach = startPlaying(QStringLiteral("mic_feed"), coachPhrase());
        QVERIFY(finished(*client) && finished(*coach));
        if (cloud) {
            // The service hears both channels and answers for each.
            QVERIFY(run.advanceCaptionsUntil([&] { return run.speech->binaryMessages().size() >= 10; }));
            run.speech->sendText(SpeechServicePeer::result(QStringLiteral("he was not an ill disposed young man"), true, 0.4, 2.0, 1));
            run.speech->sendText(SpeechServicePeer::result(QStringLiteral("what would you like to focus on today?"), true, 3.1, 2.5, 0));
        }
        // Both speaker labels must appear with words, whether the captions came from the device or
        // from the two results sent above.
        QVERIFY2(run.advanceCaptionsUntil([&] {
                     const auto rows = liveRows(run.window);
                     return hasLineOf(rows, QStringLiteral("Coach")) && hasLineOf(rows, QStringLiteral("Client"));
                 }),
                 "the live panel never showed both speakers");
        run.shot("live-captions");

        // Notes typed while recording.
        auto *editor = run.find<QTextEdit>("rawNotesEditor");
        QVERIFY(editor && editor->isEnabled());
        editor->setFocus();
        const QStringList lines = kNotes.split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                QTest::keyClick(editor, Qt::Key_Return);
            QTest::keyClicks(editor, lines[i]);
        }
        QCOMPARE(editor->toPlainText(), kNotes);
        run.shot("notes");

        // Stop and Process: the processing banner, then the enhanced notes.
        auto *stop = run.find<QAbstractButton>("recordingStopButton");
        QVERIFY(stop && stop->isEnabled());
        QTest::mouseClick(stop, Qt::LeftButton);
        // The stop completes on the caption clock, where the stream's grace runs, so that is the
        // clock advanced here.
        QVERIFY(run.advanceCaptionsUntil([&] { return !run.model->isRecording() && !run.model->busy(); }));
        // Any error message is printed when the check fails.
        QVERIFY2(!run.model->errorMessage(), qPrintable(run.model->errorMessage().value_or(QString())));
        QTRY_VERIFY(run.find<QWidget>("processingBanner") && run.find<QWidget>("processingBanner")->isVisible());
        run.shot("processing");
        QVERIFY(run.advanceUntil([&] {
            auto *notes = run.find<MarkdownView>("noteMarkdown");
            return notes && notes->isVisible() && notes->markdown().contains(QStringLiteral("calmer start to the day"));
        }, 500ms));
        QVERIFY(!run.find<QWidget>("processingBanner") || !run.find<QWidget>("processingBanner")->isVisible());
        run.shot("enhanced-notes");

        // The coach feedback and its metrics.
        QTRY_VERIFY(run.toolbarShows("noteFeedbackAction") && run.find<QAction>("noteFeedbackAction")->isEnabled());
        // The action must be on the toolbar and enabled before it is triggered.
        run.find<QAction>("noteFeedbackAction")->trigger();
        QTRY_VERIFY(run.find<QWidget>("coachFeedbackPanel") && run.find<QWidget>("coachFeedbackPanel")->isVisible());
        QTRY_VERIFY(!run.find<QWidget>("coachFeedbackPanel")->findChildren<QWidget *>(QStringLiteral("feedbackMetricPill")).isEmpty());
        auto *feedbackSheet = run.find<QDialog>("noteSheet");
        QVERIFY(feedbackSheet);
        run.shot("feedback", feedbackSheet);
        // Closes the sheet; the next check waits until it is gone or hidden.
        feedbackSheet->reject();
        QTRY_VERIFY(!run.find<QDialog>("noteSheet") || !run.find<QDialog>("noteSheet")->isVisible());

        // A question about the session: the answer cites its lines.
        auto *askField = run.find<QPlainTextEdit>("askField");
        QVERIFY(askField);
        QTest::keyClicks(askField, QStringLiteral("What did we say about a morning plan?"));
        QTest::mouseClick(run.find<QAbstractButton>("askSendButton"), Qt::LeftButton);
        // At least two messages, the question and the answer; the last must be the assistant's and
        // quote the notes' second line.
        QVERIFY2(run.advanceUntil([&] {
                     auto *panel = run.find<AskChatPanel>("askOverlay");
                     if (!panel || panel->messages().size() < 2 || run.model->busy())
                         return false;
                     const AskChatMessage &answer = panel->messages().last();
                     return answer.role == AskChatMessage::Role::Assistant
                         && answer.text.contains(QStringLiteral("try a morning plan"));
                 }, 12ms),
                 "no cited answer");
        // Waits for the work to end before the screenshot.
        QVERIFY(run.advanceUntil([&] { return !run.find<AskChatPanel>("askOverlay") || !run.model->busy(); }, 12ms));
        run.shot("ask");

        // The follow-up e-mail, drafted to the client and handed to the mail program.
        askField->clear();
        auto *send = run.find<QAbstractButton>("askSendButton");
        QTRY_VERIFY(send->isEnabled() && send->text().contains(QStringLiteral("follow-up")));
        QTest::mouseClick(send, Qt::LeftButton);
        // Exactly one URL: its path must be the client's address and its body must not be empty.
        QTRY_COMPARE_WITH_TIMEOUT(m_mail.opened.size(), 1, 10000);
        const QUrl mail = m_mail.opened.first();
        QCOMPARE(mail.scheme(), QStringLiteral("mailto"));
        QCOMPARE(mail.path(), kClientEmail);
        QVERIFY(!QUrlQuery(mail).queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded).isEmpty());
        run.shot("follow-up");

        // The client's page lists the meeting; delete it there.
        QVERIFY(clickRow(sidebar, QStringLiteral("Clients")));
        QTRY_VERIFY(run.find<QListView>("clientList") && run.find<QListView>("clientList")->isVisible());
        QVERIFY(clickRow(run.find<QListView>("clientList"), kClientName));
        const auto sessionRow = [&]() -> ClientSessionButton * {
            auto *page = run.find<QWidget>("clientDetailView");
            return page ? page->findChild<ClientSessionButton *>(QStringLiteral("sessionRow")) : nullptr;
        };
        QTRY_VERIFY(sessionRow());
        // The brief holds the session's summary.
        auto *summary = run.find<QWidget>("briefSection")->findChild<MarkdownView *>(QStringLiteral("briefSummary"));
        QVERIFY(summary);
        // The brief's summary is printed when the check fails.
        QVERIFY2(summary->markdown().startsWith(QStringLiteral("A session of")), qPrintable(summary->markdown()));
        QScrollBar *pageScroll = run.find<QScrollArea>("clientPageScroll")->verticalScrollBar();
        pageScroll->setValue(pageScroll->maximum()); // the sessions end the page
        // Exactly one session row: the meeting made in this run.
        QCOMPARE(run.find<QWidget>("clientDetailView")->findChildren<ClientSessionButton *>(QStringLiteral("sessionRow")).size(), 1);
        run.shot("client-page-with-meeting");
        // The context menu is owned here and deleted at the end of the scope.
        std::unique_ptr<QMenu> menu(sessionRow()->contextMenu(run.window));
        QAction *remove = menu->findChild<QAction *>(QStringLiteral("deleteMeetingAction"));
        QVERIFY(remove && remove->isEnabled());
        remove->trigger();
        // The row must leave the page and the meeting the model.
        QTRY_VERIFY(!sessionRow());
        QTRY_VERIFY(std::none_of(run.model->meetings().begin(), run.model->meetings().end(),
                                 [&](const Meeting &m) { return m.id == meetingId; }));
        run.shot("meeting-deleted");

        // Sign out.
        auto *accountMenu = run.find<QMenu>("accountMenu");
        QVERIFY(accountMenu);
        accountMenu->findChild<QAction *>(QStringLiteral("signOutAction"))->trigger();
        // The confirmation button is clicked only when it exists.
        if (auto *confirm = run.find<QAbstractButton>("confirmSignOutButton"))
            QTest::mouseClick(confirm, Qt::LeftButton);
        QTRY_COMPARE(run.screen(), QStringLiteral("authView"));
        QVERIFY(!run.model->isAuthenticated());
        run.shot("signed-out");

        // The cloud row fails on any problem the speech-service peer recorded.
        if (cloud)
            QVERIFY2(run.speech->problems().isEmpty(), qPrintable(run.speech->problems().join(u'\n')));
        // Loads the window started end before the model goes.
        AppModelHarness::waitForQuiet(*run.model, [] { return qsizetype(0); });
        // Unset so the next row or test starts without them.
        qunsetenv("COBBLEWICK_TRANSCRIPTION_MODE");
        qunsetenv("COBBLEWICK_DEEPGRAM_API_KEY");
    }
};

// QTEST_MAIN makes a full QApplication, which the windows and widgets need.
QTEST_MAIN(TestJourney)
#include "tst_journey.moc"
