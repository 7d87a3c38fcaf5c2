// Every screen of the main window while the backend fails every read and save (503s and
// closed connections), the coach typing all along: what fails is told in the window's notice,
// no box ever opens, and every key lands in the field it was typed into. A second process of
// the account ending meanwhile is told the same way, with the file its text was set aside in.
// Once the backend is back, it holds every key typed into every field, as the fields show it.

#include "FileContents.h"
#include "LayoutCheck.h"
#include "MainWindowFixture.h"
#include "api/APIClient.h"
#include "app/KeptFile.h"
#include "client/ClientDetailView.h"
#include "client/ClientSettingsSheet.h"
#include "meeting/NoteTitleField.h"
#include "meeting/PlainNoteTextEditor.h"
#include "meeting/SpacedTextView.h"
#include "shell/ErrorNotice.h"
#include "shell/UnsavedEditsBanner.h"

#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QTextEdit>

using namespace cobblewick;
using namespace cobblewick::testing;
using namespace std::chrono_literals;

namespace {

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The backend's store of meetings m-1 "Weekly" and m-2 "Monthly" with their notes n-1 and
// n-2, and of client c-1 Ann: while the harness's backend answers, what the application saves
// is stored and its reads answer from it. Every text each field was stored with, in order.
struct StoredTexts {
    AppModelHarness &h;
    QMap<QString, QString> notes{{"n-1", {}}, {"n-2", {}}};
    QMap<QString, QString> titles{{"m-1", "Weekly"}, {"m-2", "Monthly"}};
    QJsonObject client{{"id", "c-1"}, {"name", "Ann"}};
    // "PATCH /notes/n-1 raw_user_notes_markdown" -> each text sent, and each stored, in order.
    QMap<QString, QStringList> sends;
    QMap<QString, QStringList> stores;

    explicit StoredTexts(AppModelHarness &harness)
        : h(harness)
    {
        for (const QString &meeting : titles.keys()) {
            const QByteArray route = "GET /meetings/" + meeting.toUtf8();
            h.on(route + "/feedback", HttpPeer::Reply::json(404, errorReply("none")));
            h.on(route + "/transcript", HttpPeer::Reply::json(200, R"({"segments":[]})"));
        }
        h.on("GET /ai/chat/latest", HttpPeer::Reply::json(200, R"({"session":null})"));
        answerReads();
        m_storing = QObject::connect(&h.peer, &HttpPeer::requestReceived, &h.peer,
                                     [this](const HttpPeer::Request &request) { store(request); });
    }
    ~StoredTexts() { QObject::disconnect(m_storing); }

    static QJsonObject noteJson(const QString &meeting, const QString &id, const QString &text)
    {
        return {{"id", id}, {"meeting_id", meeting}, {"state", "ready"}, {"raw_user_notes_markdown", text}};
    }
    QJsonObject meetingJson(const QString &id) const { return {{"id", id}, {"title", titles.value(id)}}; }

    // Runs before the harness answers the request, so its reply is the store's.
    void store(const HttpPeer::Request &request)
    {
        if (request.method != "PATCH")
            return;
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        const QString route = QString::fromUtf8(request.method + ' ' + request.path());
        for (auto field = body.begin(); field != body.end(); ++field)
            (h.down || h.hung ? sends : stores)[route + QLatin1Char(' ') + field.key()] << field->toString();
        if (h.down || h.hung)
            return;
        const QString id = route.section(QLatin1Char('/'), 2);
        if (route.startsWith(QLatin1String("PATCH /notes/")))
            notes[id] = body.value("raw_user_notes_markdown").toString();
        else if (route.startsWith(QLatin1String("PATCH /meetings/")) && body.contains("title"))
            titles[id] = body.value("title").toString();
        else if (route == QLatin1String("PATCH /clients/c-1"))
            for (const char *field : {"name", "email", "notes_private"})
                client[field] = body.value(field);
        answerReads();
    }

    void answerReads()
    {
        QJsonArray meetings;
        for (const QString &meeting : titles.keys()) {
            meetings.append(meetingJson(meeting));
            const QString note = QStringLiteral("n-") + meeting.section(QLatin1Char('-'), 1);
            const QJsonObject held{{"note", noteJson(meeting, note, notes.value(note))}};
            h.on("GET /meetings/" + meeting.toUtf8() + "/note", HttpPeer::Reply::json(200, compact(held)));
            h.on("PATCH /notes/" + note.toUtf8(), HttpPeer::Reply::json(200, compact(held)));
            h.on("PATCH /meetings/" + meeting.toUtf8(),
                 HttpPeer::Reply::json(200, compact({{"meeting", meetingJson(meeting)}})));
        }
        h.on("GET /meetings", HttpPeer::Reply::json(200, compact({{"meetings", meetings}})));
        h.on("GET /clients", HttpPeer::Reply::json(200, compact({{"clients", QJsonArray{client}}})));
        h.on("GET /clients/c-1/summary", HttpPeer::Reply::json(200, clientSummaryReply(compact(client))));
        h.on("PATCH /clients/c-1", HttpPeer::Reply::json(200, compact({{"client", client}})));
    }

private:
    QMetaObject::Connection m_storing;
};

// The window on meeting m-1 "Weekly" and client c-1 Ann, signed in while another process of
// the account holds its files and an edit of the meeting's notes; or, the account's files its
// own, on the store of StoredTexts.
struct OutageWindow {
    MainWindowFixture f;
    QProcess holder;
    QString typed;
    std::optional<StoredTexts> stored;

    bool holdAccountElsewhere()
    {
        const QString edits = f.h.model->editOutbox().filePath(QStringLiteral("u-1"));
        f.h.model->logout();
        if (KeptFile::write(edits,
                            R"({"edits":[{"kind":"notes","id":"n-1","owner":"m-1","field":"text",)"
                            R"("text":"words of the other"}]})"))
            return false;
        holder.start(QStringLiteral(HOLD_ACCOUNT_LOCK_PATH), {f.h.unsentFolder.path(), QStringLiteral("u-1")});
        if (!holder.waitForReadyRead() || holder.readLine() != "held\n")
            return false;
        f.h.once("POST /auth/login", HttpPeer::Reply::json(200, authReply("tok-1")));
        QCoro::waitFor(f.h.model->login(QStringLiteral("coach@example.com"), QStringLiteral("pw")));
        return f.h.model->errorMessage() == AppModel::secondProcessText;
    }

    // With `elsewhere`, another process holds the account's files as the window opens.
    explicit OutageWindow(bool elsewhere = true)
    {
        serveWeeklyAndAnn(f);
        if (!elsewhere)
            stored.emplace(f.h);
        if (elsewhere && !holdAccountElsewhere())
            qFatal("the other process could not take the account");
        f.h.peer.takeRequests();
        f.open();
        f.window->activateWindow();
        if (!QTest::qWaitForWindowActive(f.window.get()))
            qFatal("the window did not become active");
    }
    ~OutageWindow()
    {
        f.h.down = false;
        holder.closeWriteChannel();
        holder.waitForFinished();
        f.h.model->editOutbox().dropOwnedBy(QStringLiteral("m-1"));
    }

    ErrorNotice *notice() const { return f.find<ErrorNotice>("errorNotice"); }

    // Meeting m-1's notes, read while the backend is up and clicked into; then the backend
    // goes down. Null if they did not show.
    PlainNoteTextEditor *notesWhenDown()
    {
        f.view->setSelection(SidebarItem::meeting(QStringLiteral("m-1")));
        PlainNoteTextEditor *editor = nullptr;
        if (!QTest::qWaitFor(
                [&] { return (editor = f.find<PlainNoteTextEditor>("rawNotesEditor")) && editor->isEnabled(); }))
            return nullptr;
        f.h.drain();
        QTest::mouseClick(editor->viewport(), Qt::LeftButton);
        f.h.down = true;
        return editor;
    }

    // The backend answering again, the retries' backoff ends within its longest wait and
    // nothing stays held. False once a check failed.
    bool retriesEmptyTheOutbox()
    {
        for (int second = 0; second < 3 * EditOutbox::lastRetry.count(); ++second) {
            f.h.clock->advance(1s);
            if (second % 10 == 0)
                f.h.drain();
        }
        f.h.drain();
        [this] { QTRY_VERIFY(!f.h.model->editOutbox().hasUnsaved()); }();
        return !QTest::currentTestFailed();
    }

    // No box is open: nothing modal but `sheet`, the one the coach opened, and no other
    // dialog or message box showing.
    static void verifyNoBox(QWidget *sheet = nullptr)
    {
        QCOMPARE(QApplication::activeModalWidget(), sheet);
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && window != sheet && qobject_cast<QDialog *>(window))
                QFAIL(qPrintable(QStringLiteral("a box opened: ") + window->objectName()));
        }
    }

    // `seconds` of the clock, a key typed into the window each second: each lands in `field`,
    // which keeps the focus, and no box opens. False once a check failed.
    bool typeInto(QWidget *field, const std::function<QString()> &text, int seconds)
    {
        typeSeconds(field, text, seconds);
        return !QTest::currentTestFailed();
    }
    // The text a field shows.
    static QString textOf(QWidget *field)
    {
        if (auto *editor = qobject_cast<PlainNoteTextEditor *>(field))
            return editor->text();
        if (auto *plain = qobject_cast<QPlainTextEdit *>(field))
            return plain->toPlainText();
        return qobject_cast<QLineEdit *>(field)->text();
    }

    // Real keys into `field`, which has the focus and keeps it, then `pause` of the clock; the
    // field shows `shown` with the keys added, and no box but the coach's sheet is open.
    bool typeWords(QWidget *field, QString &shown, const QString &keys, std::chrono::milliseconds pause = 300ms)
    {
        [&] {
            QCOMPARE(QApplication::focusWidget(), field);
            QTest::keyClicks(field, keys);
            shown += keys;
            QCOMPARE(textOf(field), shown);
            f.h.clock->advance(pause);
            f.h.drain();
            viewtest::settle();
            verifyNoBox(qobject_cast<QDialog *>(field->window()));
            QCOMPARE(QApplication::focusWidget(), field);
            QCOMPARE(textOf(field), shown);
        }();
        return !QTest::currentTestFailed();
    }
    void typeSeconds(QWidget *field, const std::function<QString()> &text, int seconds)
    {
        QCOMPARE(QApplication::focusWidget(), field);
        for (int second = 0; second < seconds; ++second) {
            const char key = char('a' + typed.size() % 26);
            QTest::keyClick(f.window->windowHandle(), key);
            typed += QLatin1Char(key);
            f.h.clock->advance(1s);
            f.h.drain();
            viewtest::settle();
            verifyNoBox();
            QCOMPARE(QApplication::focusWidget(), field);
            QVERIFY(f.window->isActiveWindow());
            QCOMPARE(text(), typed);
        }
    }
};

} // namespace

class MainWindowOutageTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        isolateSettings("tst_mainwindow_outage");
        viewtest::installStyle();
    }

    void noBoxTakesAKeystroke()
    {
        OutageWindow x;
        MainWindowFixture &f = x.f;
        ErrorNotice *notice = x.notice();
        QVERIFY(notice->isVisible());
        QCOMPARE(notice->text(), AppModel::secondProcessText);
        for (QWidget *part : {static_cast<QWidget *>(notice), notice->findChild<QWidget *>("errorNoticeText"),
                              static_cast<QWidget *>(notice->dismissButton())})
            QCOMPARE(part->focusPolicy(), Qt::NoFocus);

        // The meeting's notes, read while the backend was up; then it goes down.
        PlainNoteTextEditor *editor = x.notesWhenDown();
        QVERIFY(editor);
        const auto notes = [editor] { return editor->text(); };
        QVERIFY(x.typeInto(editor, notes, 10));
        // The saves' reads fail, so nothing is sent blind; the outbox shows the failure.
        QVERIFY(!f.h.requests().contains(QStringLiteral("PATCH /notes/n-1")));
        QVERIFY(f.h.model->editOutbox().sendFailure());

        // The sidebar's search, typed into on every screen in turn as each reads and fails.
        auto *search = f.find<QLineEdit>("sidebarSearch");
        const auto searched = [search] { return search->text(); };
        QTest::mouseClick(search, Qt::LeftButton);
        x.typed.clear();
        for (const SidebarItem &screen :
             {SidebarItem::home(), SidebarItem::clients(), SidebarItem::client(QStringLiteral("c-1")),
              SidebarItem::meeting(QStringLiteral("m-1"))}) {
            f.h.peer.takeRequests();
            f.view->setSelection(screen);
            QVERIFY(x.typeInto(search, searched, 10));
            QVERIFY(!f.h.requests().isEmpty());
        }
        // The reads failed on the server the notes' saves fail on: the card of unsaved
        // changes tells it, and the notice adds nothing of it.
        QVERIFY(f.find("unsavedEditsBanner")->isVisible());
        QVERIFY2(!notice->isVisible(), qPrintable(notice->text()));

        // Settings, a sheet the coach opens, stays the only one while its reads fail too.
        f.view->showSettings();
        QDialog *sheet = f.view->settingsSheet();
        QTRY_VERIFY(sheet->isActiveWindow());
        QWidget *inSheet = QApplication::focusWidget();
        for (int second = 0; second < 10; ++second) {
            f.h.clock->advance(1s);
            f.h.drain();
            x.verifyNoBox(sheet);
            QCOMPARE(QApplication::focusWidget(), inSheet);
        }
        sheet->findChild<QPushButton *>("settingsDoneButton")->click();
        // Offscreen, no window manager hands the focus back.
        f.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        QTest::mouseClick(search, Qt::LeftButton);
        QTest::keyClick(search, Qt::Key_End);

        // The other process ends: this one takes the files over and tells so, naming where
        // the other's text of the notes went, and the coach types on.
        x.holder.closeWriteChannel();
        QVERIFY(x.holder.waitForFinished());
        QVERIFY(x.typeInto(search, searched, int(AppModel::lockRecheck.count())));
        const QStringList aside = setAsideNames(f.h.unsentFolder.path());
        QCOMPARE(aside.size(), 1);
        QVERIFY2(notice->text().startsWith(AppModel::tookOverText), qPrintable(notice->text()));
        QVERIFY2(notice->text().contains(aside.first()), qPrintable(notice->text()));
        // Later failures keep the file's name in the notice until the coach dismisses it.
        QVERIFY(x.typeInto(search, searched, 10));
        QVERIFY2(notice->text().contains(aside.first()), qPrintable(notice->text()));

        // At the window's narrowest the notice keeps all of its text inside the window.
        f.window->resize(f.window->minimumSizeHint().width(), 700);
        viewtest::settle();
        const QRect shown(notice->mapTo(f.window.get(), QPoint()), notice->size());
        QVERIFY(f.window->rect().contains(shown));
        auto *text = notice->findChild<QTextEdit *>("errorNoticeText");
        QVERIFY(text->height() >= text->heightForWidth(text->width()));
        QVERIFY(text->textInteractionFlags() & Qt::TextSelectableByMouse);
        viewtest::screenshot(f.window.get(), QStringLiteral("outage-takeover-notice-minimum"));

        QTest::mouseClick(notice->dismissButton(), Qt::LeftButton);
        QVERIFY(!notice->isVisible());
        QCOMPARE(f.h.model->errorMessage(), std::nullopt);
        QCOMPARE(QApplication::focusWidget(), search);
    }

    // The clients' list read again while the backend is down: the notice that tells so floats
    // over the top of the screen and moves nothing, so the row under the coach's pointer is
    // the one it was. At every width from the window's narrowest it lies whole inside the
    // screen it floats over, taking no focus, and goes with a click on its button.
    void noticeMovesNothing()
    {
        OutageWindow x(false);
        MainWindowFixture &f = x.f;
        f.view->setSelection(SidebarItem::clients());
        f.h.drain();
        viewtest::settle();
        auto *list = f.find<QListView>("clientList");
        QWidget *window = f.window.get();
        const auto inWindow = [window](QWidget *widget) {
            return QRect(widget->mapTo(window, QPoint()), widget->size());
        };
        const QRect rows = inWindow(list);
        const QPoint pointer = list->visualRect(list->model()->index(0, 0)).center();
        QCOMPARE(list->indexAt(pointer).row(), 0);
        ErrorNotice *notice = x.notice();
        QVERIFY(!notice->isVisible());
        // The coach is typing in the search field: the focus stays there throughout.
        auto *search = f.find<QLineEdit>("sidebarSearch");
        QTest::mouseClick(search, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), search);

        f.h.down = true;
        QCoro::waitFor(f.h.model->loadClients());
        viewtest::settle();
        QVERIFY(notice->isVisible());
        QVERIFY(!notice->text().isEmpty());
        QCOMPARE(inWindow(list), rows);
        QCOMPARE(list->indexAt(pointer).row(), 0);
        QVERIFY(!inWindow(notice).intersects(inWindow(list)));

        QWidget *screen = f.find("detailStack");
        const int narrowest = window->minimumSizeHint().width();
        for (const int width : {narrowest, narrowest + 90, 1040}) {
            window->resize(width, 700);
            viewtest::settle();
            const QString at = QString::number(width);
            QVERIFY2(inWindow(screen).contains(inWindow(notice)), qPrintable(at));
            auto *text = notice->findChild<QTextEdit *>("errorNoticeText");
            QVERIFY2(text->height() >= text->heightForWidth(text->width()), qPrintable(at));
            QVERIFY2(notice->rect().contains(
                         QRect(notice->dismissButton()->mapTo(notice, QPoint()), notice->dismissButton()->size())),
                     qPrintable(at));
            if (width == narrowest)
                viewtest::screenshot(window, QStringLiteral("outage-notice-floating-minimum"));
        }
        viewtest::screenshot(window, QStringLiteral("outage-notice-floating"));
        // A longer text while it shows: it grows to show it whole, still inside the screen.
        window->resize(narrowest, 700);
        viewtest::settle();
        const QRect narrowRows = inWindow(list);
        f.h.model->setErrorMessage(QStringLiteral("The meeting could not be deleted. ").repeated(6));
        viewtest::settle();
        auto *text = notice->findChild<QTextEdit *>("errorNoticeText");
        QVERIFY(text->height() >= text->heightForWidth(text->width()));
        QVERIFY(text->height() > 3 * text->fontMetrics().height());
        QVERIFY(inWindow(screen).contains(inWindow(notice)));
        QCOMPARE(inWindow(list), narrowRows);
        QTest::mouseClick(notice->dismissButton(), Qt::LeftButton);
        QVERIFY(!notice->isVisible());
        QCOMPARE(inWindow(list), narrowRows);
        QCOMPARE(QApplication::focusWidget(), search);
    }

    // An edit held for a retry while the backend is down: the window's card of unsaved
    // changes tells it, with why, and the notice adds nothing of the same failure when a read
    // fails on the same server. What lasts, and a failure of another kind, it still tells.
    void noticeLeavesSavingToTheCard()
    {
        OutageWindow x(false);
        MainWindowFixture &f = x.f;
        PlainNoteTextEditor *editor = x.notesWhenDown();
        QVERIFY(editor);
        QString shown;
        QVERIFY(x.typeWords(editor, shown, QStringLiteral("Goals"), 1300ms));
        auto *card = f.find<UnsavedEditsBanner>("unsavedEditsBanner");
        QVERIFY(card->isVisible());
        ErrorNotice *notice = x.notice();

        // The window reads its lists again, and they fail on the same server.
        QCoro::waitFor(f.h.model->loadMeetings());
        viewtest::settle();
        QVERIFY(f.h.model->errorMessage());
        QVERIFY(card->isVisible());
        QVERIFY2(!notice->isVisible(), qPrintable(notice->text()));
        viewtest::screenshot(f.window.get(), QStringLiteral("outage-held-save-no-notice"));

        // Where something was set aside lasts, and is told beside the card; the outage is not.
        const QString aside = QStringLiteral("The other notes were set aside in /tmp/aside.txt.");
        f.h.model->setLastingMessage(aside);
        QCoro::waitFor(f.h.model->loadClients());
        viewtest::settle();
        QCOMPARE(notice->text(), aside);
        // A failure of another kind is told as well.
        f.h.model->setErrorMessage(QStringLiteral("Could not open the mail program."));
        QCOMPARE(notice->text(), aside + QStringLiteral("\nCould not open the mail program."));
        QCOMPARE(QApplication::focusWidget(), editor);
        QTest::mouseClick(notice->dismissButton(), Qt::LeftButton);
        QVERIFY(!notice->isVisible());

        // A command of the coach's that cannot reach the server is told, card or not.
        QVERIFY(!QCoro::waitFor(f.h.model->generateFollowUp(QStringLiteral("m-1"))));
        viewtest::settle();
        QVERIFY(card->isVisible());
        QVERIFY(notice->isVisible());
        QCOMPARE(notice->text(), *f.h.model->errorMessage());
        QCOMPARE(QApplication::focusWidget(), editor);
        QTest::mouseClick(notice->dismissButton(), Qt::LeftButton);

        // Nothing held any more (the meeting's edits dropped): the outage is told again.
        f.h.model->editOutbox().dropOwnedBy(QStringLiteral("m-1"));
        QVERIFY(!card->isVisible());
        QCoro::waitFor(f.h.model->loadMeetings());
        viewtest::settle();
        QVERIFY(notice->isVisible());
        QCOMPARE(notice->text(), *f.h.model->errorMessage());
    }

    // A meeting opened while the backend is down, nothing typed: its card says so, and from
    // the window's narrowest width up, tall or short, the bar at the screen's foot covers
    // none of the page, everything shows whole or cut on purpose, and the bar's button
    // shows its whole title or, short of room, its symbol with the title as its tip.
    void meetingReadFailsAtEverySize()
    {
        OutageWindow x(false);
        MainWindowFixture &f = x.f;
        f.h.down = true;
        f.view->setSelection(SidebarItem::meeting(QStringLiteral("m-1")));
        f.h.drain();
        viewtest::settle();
        auto *banner = f.find<QWidget>("unreachableBanner");
        QTRY_VERIFY(banner->isVisible());
        QWidget *window = f.window.get();
        QWidget *page = f.find<QScrollArea>("noteScroll")->viewport();
        QWidget *bar = f.find("noteBottomBar");
        auto *send = f.find<ElidedButton>("askSendButton");
        QCOMPARE(send->text(), QStringLiteral("Write follow-up email"));
        QCOMPARE(send->toolTip(), send->text());
        const auto inWindow = [window](QWidget *widget) {
            return QRect(widget->mapTo(window, QPoint()), widget->size());
        };
        const int narrowest = window->minimumSizeHint().width();
        for (const int width : {narrowest, narrowest + 90, 1040}) {
            for (const int height : {700, 520, 380}) {
                window->resize(width, height);
                viewtest::settle();
                const QString at = QStringLiteral("%1x%2").arg(width).arg(height);
                const QRect shown = inWindow(banner).intersected(inWindow(page));
                QVERIFY2(!shown.intersects(inWindow(bar)), qPrintable(at));
                const QStringList faults = layoutFaults(window);
                QVERIFY2(faults.isEmpty(), qPrintable(at + QStringLiteral(":\n") + faults.join(u'\n')));
                QVERIFY2(send->shownText() == send->text() || send->shownText().isEmpty(),
                         qPrintable(at + QStringLiteral(": ") + send->shownText()));
                if (width == narrowest && height == 520)
                    viewtest::screenshot(window, QStringLiteral("outage-meeting-unread-minimum"));
            }
        }
        QCOMPARE(send->shownText(), send->text());
    }

    // The backend takes every connection and never answers. A meeting's screen says so
    // after one time-out, with the card of an outage, and the card of unsaved edits tells why
    // once a save's read times out too; every key typed meanwhile is held. Nothing is tried
    // again sooner than a time-out after the last try, and once the backend answers the notes
    // are stored, once.
    void aHungBackendIsToldAsAnOutage()
    {
        OutageWindow x(false);
        MainWindowFixture &f = x.f;
        StoredTexts &backend = *x.stored;
        const auto show = [&f](const char *meeting) {
            f.view->setSelection(SidebarItem::meeting(QLatin1String(meeting)));
            f.h.drain();
            viewtest::settle();
            auto *notes = f.find<PlainNoteTextEditor>("rawNotesEditor");
            QTest::mouseClick(notes->viewport(), Qt::LeftButton);
            QTest::keyClick(notes, Qt::Key_End, Qt::ControlModifier);
            return notes;
        };
        const auto cards = [&f] {
            return std::pair{f.find<QWidget>("unreachableBanner")->isVisible(),
                             f.find<QWidget>("unsavedEditsBanner")->isVisible()};
        };
        const int timeout = int(std::chrono::seconds(APIClient::defaultTimeout).count());
        // Seconds of typing until `shown` are the cards; past `limit`, the cards as they are.
        const auto typeUntil = [&](PlainNoteTextEditor *notes, std::pair<bool, bool> shown, int limit) {
            int seconds = 0;
            while (cards() != shown && seconds < limit
                   && x.typeInto(
                       notes, [notes] { return notes->text(); }, 1))
                ++seconds;
            return seconds;
        };
        show("m-1");
        f.h.drain();
        f.h.peer.takeRequests();
        f.h.hung = true;

        // A meeting never read: its screen reads and tells after one time-out.
        PlainNoteTextEditor *notes = show("m-2");
        QCOMPARE(typeUntil(notes, {true, false}, 3 * timeout), timeout);
        const QString fresh = x.typed;

        // A meeting read before: its save's read times out with its screen's, and the window's
        // card tells why in place of the screen's.
        notes = show("m-1");
        x.typed.clear();
        const int told = typeUntil(notes, {false, true}, 3 * timeout);
        QVERIFY2(told >= timeout && told <= timeout + 1, qPrintable(QString::number(told)));
        const QString detail = f.find<QLabel>("unsavedEditsBannerDetail")->text();
        QVERIFY2(detail.startsWith(QLatin1String("Network error: The request timed out.")), qPrintable(detail));
        // As in an outage, the screens' reads and the saves tell through their cards alone.
        QVERIFY(!x.notice()->isVisible());
        QCOMPARE(typeUntil(notes, {}, timeout), timeout);
        QCOMPARE(cards(), std::pair(false, true));
        QMap<QString, int> asked;
        for (const QString &request : f.h.requests())
            ++asked[request];
        for (auto route = asked.begin(); route != asked.end(); ++route)
            QVERIFY2(*route <= 3, qPrintable(route.key() + QStringLiteral(": ") + QString::number(*route)));
        QCOMPARE(backend.sends.keys(), QStringList());

        // It answers again: the retries store both notes once, and the cards go.
        f.h.hung = false;
        QVERIFY(x.retriesEmptyTheOutbox());
        viewtest::settle();
        QCOMPARE(backend.stores.value(QStringLiteral("PATCH /notes/n-1 raw_user_notes_markdown")),
                 QStringList{x.typed});
        QCOMPARE(backend.stores.value(QStringLiteral("PATCH /notes/n-2 raw_user_notes_markdown")), QStringList{fresh});
        QCOMPARE(notes->text(), x.typed);
        QCOMPARE(cards(), std::pair(false, false));
    }

    // Through a minute of outage the coach opens the meetings, a meeting read before, the
    // client and a meeting never read, and types into every field they have, with pauses
    // that send and fail. Once the backend is back the retries store every key: the backend
    // holds each field as typed, the fields show the same, and no send overtook a newer one.
    void everyKeyReachesTheBackend()
    {
        OutageWindow x(false);
        MainWindowFixture &f = x.f;
        StoredTexts &backend = *x.stored;
        const auto show = [&f](const SidebarItem &screen) {
            f.view->setSelection(screen);
            f.h.drain();
            viewtest::settle();
        };
        const auto click = [](QWidget *field) {
            auto *area = qobject_cast<QAbstractScrollArea *>(field);
            QTest::mouseClick(area ? area->viewport() : field, Qt::LeftButton);
            QTest::keyClick(field, Qt::Key_End, Qt::ControlModifier);
            return QApplication::focusWidget() == field;
        };
        const auto noteScreen = [&f] {
            PlainNoteTextEditor *editor = f.find<PlainNoteTextEditor>("rawNotesEditor");
            return std::pair{editor, f.find<NoteTitleField>("noteTitleField")};
        };

        // Meeting m-1's note and client c-1 read while the backend was up.
        show(SidebarItem::meeting(QStringLiteral("m-1")));
        QTRY_VERIFY(noteScreen().first && noteScreen().first->isEnabled());
        show(SidebarItem::client(QStringLiteral("c-1")));
        show(SidebarItem::home());
        QVERIFY(f.h.requests().contains(QStringLiteral("GET /meetings/m-1/note")));
        QVERIFY(f.h.requests().contains(QStringLiteral("GET /clients/c-1/summary")));
        QVERIFY(!f.h.requests().contains(QStringLiteral("GET /meetings/m-2/note")));

        f.h.down = true;
        const auto downAt = f.h.clock->now();

        f.h.clock->advance(2s);
        show(SidebarItem::meeting(QStringLiteral("m-1")));
        // Its read failed and nothing is unsaved yet: the screen's card says so.
        const auto cards = [&f] {
            return std::pair{f.find<QWidget>("unreachableBanner")->isVisible(),
                             f.find<QWidget>("unsavedEditsBanner")->isVisible()};
        };
        QCOMPARE(cards(), std::pair(true, false));
        auto [notes, title] = noteScreen();
        QString notesShown, titleShown;
        QVERIFY(click(notes));
        for (const QString &words :
             {QStringLiteral("Goals: sleep,"), QStringLiteral(" focus."), QStringLiteral(" Next: walk")})
            QVERIFY(x.typeWords(notes, notesShown, words, 1300ms));
        QVERIFY(click(title));
        QTest::keyClick(title, Qt::Key_A, Qt::ControlModifier);
        // A space before a pause stays where it was typed: the pause's save sends the title
        // trimmed, and fails.
        QVERIFY(x.typeWords(title, titleShown, QStringLiteral("Bravo "), 1600ms));
        QVERIFY(x.typeWords(title, titleShown, QStringLiteral("two")));

        // The meeting page at its narrowest, down, holding what was typed.
        f.window->resize(f.window->minimumSizeHint().width(), 700);
        viewtest::settle();
        // Saves fail too: one card, the window's, tells of the failing server, with why.
        QCOMPARE(cards(), std::pair(false, true));
        viewtest::screenshot(f.window.get(), QStringLiteral("outage-meeting-typed-minimum"));
        f.window->resize(1040, 700);
        viewtest::settle();

        show(SidebarItem::clients());
        f.h.clock->advance(2s);
        show(SidebarItem::client(QStringLiteral("c-1")));
        auto *clientNotes = f.find<PlainNoteTextEditor>("clientNotesEditor");
        QString privateShown;
        QVERIFY(click(clientNotes));
        for (const QString &words : {QStringLiteral("Prefers mornings."), QStringLiteral(" Ask about the move")})
            QVERIFY(x.typeWords(clientNotes, privateShown, words, 1300ms));

        // The profile, in the sheet the coach opens: its save fails, and the sheet keeps
        // what was typed until the coach closes it.
        auto *page = f.find<ClientDetailView>("clientDetailView");
        page->showSettings();
        ClientSettingsSheet *sheet = page->settingsSheet();
        QTRY_VERIFY(sheet->isActiveWindow());
        QString nameShown = QStringLiteral("A"), emailShown;
        QVERIFY(click(sheet->nameField()));
        QTest::keyClick(sheet->nameField(), Qt::Key_Backspace);
        QTest::keyClick(sheet->nameField(), Qt::Key_Backspace);
        QVERIFY(x.typeWords(sheet->nameField(), nameShown, QStringLiteral("nne Lee")));
        QVERIFY(click(sheet->emailField()));
        QVERIFY(x.typeWords(sheet->emailField(), emailShown, QStringLiteral("anne@example.com")));
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        f.h.drain();
        x.verifyNoBox(sheet);
        QCOMPARE(sheet->nameField()->text(), nameShown);
        QCOMPARE(sheet->emailField()->text(), emailShown);
        sheet->reject();
        f.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        f.h.clock->advance(1s);
        f.h.drain();

        // A meeting whose note this run never read.
        show(SidebarItem::meeting(QStringLiteral("m-2")));
        std::tie(notes, title) = noteScreen();
        QString freshShown, freshTitleShown;
        QVERIFY(click(notes));
        QVERIFY(x.typeWords(notes, freshShown, QStringLiteral("Fresh start"), 1300ms));
        QVERIFY(click(title));
        QTest::keyClick(title, Qt::Key_A, Qt::ControlModifier);
        QVERIFY(x.typeWords(title, freshTitleShown, QStringLiteral("Delta"), 1300ms));

        // Back to m-1: it shows what was typed there, and takes more at its end.
        show(SidebarItem::meeting(QStringLiteral("m-1")));
        std::tie(notes, title) = noteScreen();
        QCOMPARE(notes->text(), notesShown);
        QCOMPARE(title->toPlainText(), titleShown);
        QVERIFY(click(notes));
        QVERIFY(x.typeWords(notes, notesShown, QStringLiteral(" daily")));
        while (f.h.clock->now() - downAt < 60s) {
            f.h.clock->advance(1s);
            f.h.drain();
        }
        // The outbox holds every field as typed.
        const EditOutbox &outbox = f.h.model->editOutbox();
        const auto held = [&outbox](EditOutbox::Kind kind, const char *id, const QString &field) {
            return outbox.held({kind, QLatin1String(id)}, field);
        };
        QCOMPARE(held(EditOutbox::Kind::notes, "n-1", EditOutbox::textField), notesShown);
        QCOMPARE(held(EditOutbox::Kind::title, "m-1", EditOutbox::textField), titleShown);
        QCOMPARE(held(EditOutbox::Kind::title, "m-2", EditOutbox::textField), freshTitleShown);
        QCOMPARE(held(EditOutbox::Kind::client, "c-1", EditOutbox::notesPrivateField), privateShown);
        QCOMPARE(held(EditOutbox::Kind::client, "c-1", EditOutbox::nameField), nameShown);
        QCOMPARE(held(EditOutbox::Kind::client, "c-1", EditOutbox::emailField), emailShown);
        // Notes typed into a meeting whose note was never read are held by the meeting until
        // a read names the note.
        QCOMPARE(held(EditOutbox::Kind::unreadNotes, "m-2", EditOutbox::textField), freshShown);

        // The pauses' saves read first: with every read failing, none of it was sent blind.
        QCOMPARE(backend.sends.keys(), QStringList());
        QVERIFY(backend.stores.isEmpty());

        // Back up: the retries' backoff ends within its longest wait, and reads come first.
        f.h.down = false;
        QVERIFY(x.retriesEmptyTheOutbox());

        // The backend answering again, a space before a pause stays as well: the title
        // stored trimmed meanwhile does not take it from the field.
        QVERIFY(click(title));
        QVERIFY(x.typeWords(title, titleShown, QStringLiteral(" and "), 1600ms));
        QVERIFY(x.typeWords(title, titleShown, QStringLiteral("three"), 1600ms));

        // What the backend holds, text for text.
        const QMap<QString, QString> typed{
            {"PATCH /notes/n-1 raw_user_notes_markdown", notesShown},
            {"PATCH /meetings/m-1 title", titleShown},
            {"PATCH /clients/c-1 notes_private", privateShown},
            {"PATCH /clients/c-1 name", nameShown},
            {"PATCH /clients/c-1 email", emailShown},
            {"PATCH /notes/n-2 raw_user_notes_markdown", freshShown},
            {"PATCH /meetings/m-2 title", freshTitleShown},
        };
        QCOMPARE(backend.stores.keys(), typed.keys());
        for (auto field = typed.begin(); field != typed.end(); ++field) {
            const QStringList stores = backend.stores.value(field.key());
            QCOMPARE(stores.last(), *field);
            // A text sent again after a newer one would have replaced it: each store holds
            // a beginning of the next, and every send failed meanwhile a beginning of the last.
            for (qsizetype n = 1; n < stores.size(); ++n)
                QVERIFY2(stores.at(n).startsWith(stores.at(n - 1)), qPrintable(field.key() + ": " + stores.join('|')));
            for (const QString &failed : backend.sends.value(field.key()))
                QVERIFY2(field->startsWith(failed), qPrintable(field.key() + ": " + failed));
        }

        // What the fields show: where the coach typed, and on screens opened again from
        // the backend's reads (stored notes show as text then).
        QCOMPARE(notes->text(), notesShown);
        QCOMPARE(title->toPlainText(), titleShown);
        const auto storedNotes = [&f] {
            auto *text = f.find<SpacedTextView>("rawNotesText");
            return text->isVisible() ? text->text() : QString();
        };
        for (const auto &[meeting, shown, titled] :
             {std::tuple{"m-1", notesShown, titleShown}, std::tuple{"m-2", freshShown, freshTitleShown}}) {
            show(SidebarItem::home());
            show(SidebarItem::meeting(QLatin1String(meeting)));
            QCOMPARE(storedNotes(), shown);
            QCOMPARE(noteScreen().second->toPlainText(), titled);
        }
        show(SidebarItem::client(QStringLiteral("c-1")));
        QCOMPARE(f.find<PlainNoteTextEditor>("clientNotesEditor")->text(), privateShown);
        QCOMPARE(f.find<QLabel>("clientName")->text(), nameShown);
        page = f.find<ClientDetailView>("clientDetailView");
        page->showSettings();
        sheet = page->settingsSheet();
        QTRY_VERIFY(sheet->isVisible());
        QCOMPARE(sheet->nameField()->text(), nameShown);
        QCOMPARE(sheet->emailField()->text(), emailShown);
        sheet->reject();
    }
};

QTEST_MAIN(MainWindowOutageTest)
#include "tst_mainwindow_outage.moc"
