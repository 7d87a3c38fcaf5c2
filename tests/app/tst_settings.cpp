#include "MainWindowFixture.h"
#include "audio/WebRTCEchoCanceller.h"
#include "model/AppConfig.h"
#include "shell/ErrorNotice.h"
#include "shell/SettingsView.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

using namespace cobblewick;
using namespace cobblewick::testing;

namespace {

const char *const configVariables[] = {"COBBLEWICK_TRANSCRIPTION_MODE", "COBBLEWICK_DEEPGRAM_MODEL",
                                       "COBBLEWICK_WEBRTC_AEC", "COBBLEWICK_ACOUSTIC_AEC", "COBBLEWICK_NATIVE_AEC",
                                       "COBBLEWICK_API"};

// The form alone, in a host window, recording its dismissals.
struct Settings {
    MainWindowFixture f;
    SettingsView *form = nullptr;
    int dismissed = 0;

    explicit Settings(const QByteArray &fullName = "null", const QByteArray &status = QByteArray())
        : f(fullName)
    {
        f.setConnection(status);
        QCoro::waitFor(f.h.model->loadCalendar());
        form = new SettingsView(*f.h.model, [this] { ++dismissed; });
        f.window = viewtest::host(form, {560, 720}, 0);
    }
    QString value(const char *name) const { return form->findChild<QLabel *>(QLatin1String(name))->text(); }
    QPushButton *button(const char *name) const { return form->findChild<QPushButton *>(QLatin1String(name)); }
    // Shows the form again, as opening the sheet anew does.
    void reshow()
    {
        form->hide();
        form->show();
    }
};

} // namespace

class SettingsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        isolateSettings("tst_settings");
        viewtest::installStyle();
    }
    void init()
    {
        QSettings().clear();
        for (const char *name : configVariables)
            qunsetenv(name);
    }
    void cleanup() { init(); }

    void accountRows_data()
    {
        QTest::addColumn<QByteArray>("fullName");
        QTest::addColumn<QString>("name");
        QTest::newRow("no full name") << QByteArray("null") << "-";
        QTest::newRow("empty full name") << QByteArray("\"\"") << "";
        QTest::newRow("full name") << QByteArray("\"<i>Ada</i> & Co\"") << "<i>Ada</i> & Co";
    }

    void accountRows()
    {
        QFETCH(QByteArray, fullName);
        QFETCH(QString, name);
        Settings s(fullName);
        QCOMPARE(s.value("accountNameValue"), name);
        QCOMPARE(s.form->findChild<QLabel *>(QStringLiteral("accountNameValue"))->textFormat(), Qt::PlainText);
        QCOMPARE(s.value("accountEmailValue"), QStringLiteral("coach@example.com"));
        s.f.h.model->logout();
        QCOMPARE(s.value("accountNameValue"), QStringLiteral("-"));
        QCOMPARE(s.value("accountEmailValue"), QStringLiteral("-"));
    }

    void calendarRowAndButton_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("click"); // what a click starts: the browser or a request
        QTest::newRow("not connected") << QByteArray() << "Not connected" << "Connect Google Calendar" << true
                                       << "browser";
        QTest::newRow("connected") << QByteArray("ok") << "Connected" << "Connect Google Calendar" << false << "";
        QTest::newRow("needs reconnect") << QByteArray("needs_reconnect") << "Needs reconnect"
                                         << "Reconnect Google Calendar" << true << "browser";
        QTest::newRow("sync error") << QByteArray("error") << "Sync error" << "Retry Calendar Sync" << true
                                    << "GET /calendar/connections";
    }

    void calendarRowAndButton()
    {
        QFETCH(QByteArray, status);
        QFETCH(QString, shown);
        QFETCH(QString, title);
        QFETCH(bool, enabled);
        QFETCH(QString, click);
        Settings s("null", status);
        QCOMPARE(s.value("calendarStatusValue"), shown);
        QPushButton *calendar = s.button("calendarButton");
        QCOMPARE(calendar->text(), title);
        QCOMPARE(calendar->isEnabled(), enabled);
        QVERIFY(!s.button("calendarCancelButton")->isVisible());
        if (click.isEmpty())
            return;
        s.f.h.peer.takeRequests();
        s.f.h.browserAnswers = false;
        calendar->click();
        if (click == QLatin1String("browser")) {
            QTRY_COMPARE(s.f.h.opened.size(), 1);
            QVERIFY(!calendar->isEnabled()); // busy while the browser is waited for
            QTRY_VERIFY(s.button("calendarCancelButton")->isVisible());
            s.button("calendarCancelButton")->click();
            QTRY_VERIFY(calendar->isEnabled());
            QVERIFY(!s.button("calendarCancelButton")->isVisible());
        } else {
            s.f.waitForRequest(click);
            QVERIFY(s.f.h.opened.isEmpty());
        }
    }

    // Google refuses the calendar's sign-in: the window says so in a sentence, never in what
    // Google's server sent, which the log names by its status and error code alone.
    void refusedCalendarSignInIsToldInWords()
    {
        MainWindowFixture f;
        MainView *view = f.open({1040, 720});
        f.h.on("POST /token",
               HttpPeer::Reply::json(400, R"({"error":"invalid_grant","error_description":"Bad Request"})"));
        view->showSettings();
        QWidget *sheet = view->settingsSheet();
        auto *calendar = sheet->findChild<QPushButton *>(QStringLiteral("calendarButton"));
        QTest::ignoreMessage(QtWarningMsg, "Google refused the token exchange: status 400, invalid_grant");
        calendar->click();
        QTRY_VERIFY(f.h.requests().contains(QStringLiteral("POST /token")));
        QTRY_VERIFY(!f.h.model->busy());
        QCOMPARE(f.h.model->errorMessage(), QStringLiteral("Google did not accept the sign-in. Try again."));
        QCOMPARE(sheet->findChild<QLabel *>(QStringLiteral("calendarStatusValue"))->text(),
                 QStringLiteral("Not connected"));
        QVERIFY(calendar->isEnabled());
        sheet->findChild<QPushButton *>(QStringLiteral("settingsDoneButton"))->click();
        viewtest::settle();
        ErrorNotice *notice = f.find<ErrorNotice>("errorNotice");
        QVERIFY(notice->isVisible());
        QCOMPARE(notice->text(), *f.h.model->errorMessage());
        viewtest::screenshot(f.window.get(), QStringLiteral("settings-calendar-refused"));
    }

    void busyDisablesTheButtonUntilItFalls()
    {
        Settings s;
        s.f.setMeetings({meetingJson("m-1")});
        QCoro::waitFor(s.f.h.model->loadMeetings());
        s.f.h.once("DELETE /meetings/m-1", HttpPeer::Reply::hang());
        auto pending = s.f.h.model->deleteMeeting(QStringLiteral("m-1"));
        QVERIFY(!s.button("calendarButton")->isEnabled());
        QTRY_COMPARE(s.f.h.peer.heldCount(), 1);
        QVERIFY(s.f.h.peer.answerHeld(HttpPeer::Reply::json(500, errorReply("no"))));
        QCoro::waitFor(std::move(pending));
        QVERIFY(s.button("calendarButton")->isEnabled());
    }

    void themeButtons_data()
    {
        QTest::addColumn<QVariant>("stored"); // invalid: nothing stored
        QTest::addColumn<QString>("checked");
        QTest::newRow("nothing stored") << QVariant() << "System";
        QTest::newRow("dark") << QVariant(QStringLiteral("dark")) << "Dark";
        QTest::newRow("unknown value") << QVariant(QStringLiteral("sepia")) << "";
        QTest::newRow("other case") << QVariant(QStringLiteral("Light")) << "";
    }

    void themeButtons()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, checked);
        if (stored.isValid())
            QSettings().setValue(QString(ThemeSetting::key), stored);
        Settings s;
        const auto checkedTitles = [&s] {
            QStringList out;
            for (const char *name : {"themeSystemButton", "themeLightButton", "themeDarkButton"}) {
                if (s.button(name)->isChecked())
                    out << s.button(name)->text();
            }
            return out;
        };
        QCOMPARE(checkedTitles(), checked.isEmpty() ? QStringList() : QStringList{checked});
        s.button("themeLightButton")->click();
        QCOMPARE(QSettings().value(QString(ThemeSetting::key)).toString(), QStringLiteral("light"));
        QCOMPARE(checkedTitles(), QStringList{"Light"});
        // A write from elsewhere (another window's form) shows here at once.
        ThemeSetting().setTheme(AppTheme::dark);
        QCOMPARE(checkedTitles(), QStringList{"Dark"});
    }

    void audioRows_data()
    {
        QTest::addColumn<QStringList>("environment"); // NAME=value
        QTest::addColumn<QStringList>("shown");       // transcription, model, echo, WebRTC, native
        const bool webrtc = WebRTCEchoCanceller::isAvailable();
        const QString available = webrtc ? QStringLiteral("Available (off)") : QStringLiteral("Not compiled in");
        const QString on = webrtc ? QStringLiteral("On") : QStringLiteral("Not compiled in");
        const QString model = AppConfig::deepgramModel();

        QTest::newRow("defaults") << QStringList{}
                                  << QStringList{"Deepgram", model, webrtc ? "WebRTC AEC3" : "Lightweight", on, "Off"};
        QTest::newRow("local in mixed case, a model")
            << QStringList{"COBBLEWICK_TRANSCRIPTION_MODE=LoCaL", "COBBLEWICK_DEEPGRAM_MODEL=nova-2-meeting"}
            << QStringList{"Local", "nova-2-meeting", webrtc ? "WebRTC AEC3" : "Lightweight", on, "Off"};
        QTest::newRow("another mode") << QStringList{"COBBLEWICK_TRANSCRIPTION_MODE=whisper"}
                                      << QStringList{"Deepgram", model, webrtc ? "WebRTC AEC3" : "Lightweight", on, "Off"};
        QTest::newRow("WebRTC off, acoustic on") << QStringList{"COBBLEWICK_WEBRTC_AEC=off"}
                                                 << QStringList{"Deepgram", model, "Lightweight", available, "Off"};
        QTest::newRow("both off, native on")
            << QStringList{"COBBLEWICK_WEBRTC_AEC=0", "COBBLEWICK_ACOUSTIC_AEC=NO", "COBBLEWICK_NATIVE_AEC=yes"}
            << QStringList{"Deepgram", model, "Off", available, "On"};
    }

    void audioRows()
    {
        QFETCH(QStringList, environment);
        QFETCH(QStringList, shown);
        Settings s;
        for (const QString &pair : environment)
            qputenv(pair.section(QLatin1Char('='), 0, 0).toLatin1(), pair.section(QLatin1Char('='), 1).toUtf8());
        s.reshow(); // read anew on each show
        QCOMPARE((QStringList{s.value("transcriptionValue"), s.value("deepgramModelValue"),
                              s.value("echoCancellationValue"), s.value("webRTCValue"),
                              s.value("nativeEchoCancellationValue")}),
                 shown);
    }

    void apiRowLeavesOutUserInfo_data()
    {
        QTest::addColumn<QByteArray>("address");
        QTest::addColumn<QString>("shown");
        QTest::newRow("default") << QByteArray() << AppConfig::apiBaseURL().toString(QUrl::FullyEncoded);
        QTest::newRow("user and password") << QByteArray("https://coach:s3cret@api.example.com/v1")
                                           << "https://api.example.com/v1";
        QTest::newRow("plain") << QByteArray("https://api.example.com:8443/") << "https://api.example.com:8443/";
    }

    void apiRowLeavesOutUserInfo()
    {
        QFETCH(QByteArray, address);
        QFETCH(QString, shown);
        if (!address.isNull())
            qputenv("COBBLEWICK_API", address);
        Settings s;
        QCOMPARE(s.value("apiValue"), shown);
        QVERIFY(!s.value("apiValue").contains(QStringLiteral("s3cret")));
    }

    void privacyNoteIsVerbatimAndSelectable()
    {
        Settings s;
        auto *note = s.form->findChild<QLabel *>(QStringLiteral("privacyNote"));
        QCOMPARE(note->text(),
                 QStringLiteral("Coaching data is private to your account. In cloud transcription mode, audio is "
                                "streamed to Deepgram and only the transcript is uploaded to Cobblewick. Confirm "
                                "client consent before recording."));
        QVERIFY(note->textInteractionFlags() & Qt::TextSelectableByMouse);
    }

    void signOutClosesTheSheet()
    {
        Settings s;
        s.button("signOutButton")->click();
        QCOMPARE(s.dismissed, 1);
        QTRY_VERIFY(!s.f.h.model->isAuthenticated());
    }

    void signOutAsksFirstWhileRecording()
    {
        Settings s;
        s.f.startRecording("m-rec");
        s.button("signOutButton")->click();
        auto *box = s.f.window->findChild<QMessageBox *>(QStringLiteral("signOutConfirmation"));
        QVERIFY(box);
        QCOMPARE(s.dismissed, 0);
        box->findChild<QPushButton *>(QStringLiteral("confirmSignOutButton"))->click();
        QCOMPARE(s.dismissed, 1);
        QTRY_VERIFY(!s.f.h.model->isAuthenticated());
    }

    void screenshots()
    {
        MainWindowFixture f("\"Ada Lovelace\"");
        f.setConnection("needs_reconnect");
        MainView *view = f.open({1040, 720});
        view->showSettings();
        viewtest::settle();
        viewtest::screenshot(view->settingsSheet(), QStringLiteral("settings-sheet"));
    }
};

QTEST_MAIN(SettingsTest)
#include "tst_settings.moc"
