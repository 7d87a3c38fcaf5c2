// Every screen of the main window while the backend fails every read and save (503s and
// closed connections), the coach typing all along: what fails is told in the window's notice,
// no box ever opens, and every key lands in the field it was typed into. A second process of
// the account ending meanwhile is told the same way, with the file its text was set aside in.

#include "FileContents.h"
#include "MainWindowFixture.h"
#include "app/KeptFile.h"
#include "meeting/PlainNoteTextEditor.h"
#include "shell/ErrorNotice.h"

#include <QDialog>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTextEdit>

using namespace cobblewick;
using namespace cobblewick::testing;
using namespace std::chrono_literals;

namespace {

// The window on meeting m-1 "Weekly" and client c-1 Ann, signed in while another process of
// the account holds its files and an edit of the meeting's notes.
struct OutageWindow {
    MainWindowFixture f;
    QProcess holder;
    QString typed;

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

    OutageWindow()
    {
        serveWeeklyAndAnn(f);
        if (!holdAccountElsewhere())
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
        f.view->setSelection(SidebarItem::meeting(QStringLiteral("m-1")));
        PlainNoteTextEditor *editor = nullptr;
        QTRY_VERIFY((editor = f.find<PlainNoteTextEditor>("rawNotesEditor")) && editor->isEnabled());
        f.h.drain();
        QTest::mouseClick(editor->viewport(), Qt::LeftButton);
        f.h.down = true;
        const auto notes = [editor] { return editor->text(); };
        QVERIFY(x.typeInto(editor, notes, 10));
        QVERIFY(f.h.requests().contains(QStringLiteral("PATCH /notes/n-1")));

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
        QVERIFY(notice->isVisible());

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
};

QTEST_MAIN(MainWindowOutageTest)
#include "tst_mainwindow_outage.moc"
