// Saves that fail while the coach types, and edits that cannot be kept on this computer: the
// window says so once, in a banner on every screen, and never in a box that takes the keys
// typed meanwhile; the questions at the way out name what is held.

#include "FileContents.h"
#include "LayoutCheck.h"
#include "MainWindowFixture.h"
#include "meeting/PlainNoteTextEditor.h"
#include "shell/ErrorNotice.h"
#include "shell/ExitQuestion.h"
#include "shell/UnsavedEditsBanner.h"

#include <QLabel>
#include <QSignalSpy>

using namespace cobblewick;
using namespace cobblewick::testing;
using namespace std::chrono_literals;

namespace {

// Where the coach types, as the window shows it, and how the backend stores and reads it.
struct Field {
    SidebarItem screen;
    const char *editor;
    QByteArray route;
    QString bodyKey;
    HttpPeer::Reply (*stored)(const QByteArray &text);
};

HttpPeer::Reply clientStored(const QByteArray &text)
{
    return HttpPeer::Reply::json(200, R"({"client":{"id":"c-1","name":"Ann","notes_private":")" + text + R"("}})");
}

Field field(const QByteArray &kind)
{
    if (kind == "notes")
        return {SidebarItem::meeting(QStringLiteral("m-1")), "rawNotesEditor", "PATCH /notes/n-1",
                QStringLiteral("raw_user_notes_markdown"), noteHolding};
    return {SidebarItem::client(QStringLiteral("c-1")), "clientNotesEditor", "PATCH /clients/c-1",
            QStringLiteral("notes_private"), clientStored};
}

// The window on meeting m-1 "Weekly" and client c-1 Ann, both read with nothing typed yet.
struct Fixture {
    MainWindowFixture f;

    explicit Fixture(QSize size = {1040, 700})
    {
        serveWeeklyAndAnn(f);
        f.open(size);
    }

    ErrorNotice *notice() const { return f.find<ErrorNotice>("errorNotice"); }
    UnsavedEditsBanner *banner() const { return f.find<UnsavedEditsBanner>("unsavedEditsBanner"); }
    QString bannerTitle() const { return f.find<QLabel>("unsavedEditsBannerTitle")->text(); }
    QString bannerDetail() const { return f.find<QLabel>("unsavedEditsBannerDetail")->text(); }
    QStringList sent(const Field &to) const
    {
        QStringList texts;
        for (int n = 0; f.h.request(to.route, n); ++n)
            texts << f.h.body(to.route, n).value(to.bodyKey).toString();
        return texts;
    }
    // Lets the saves the clock started reach the backend and their replies come back.
    void answer(qsizetype sendsBefore, const Field &to)
    {
        QTRY_VERIFY(sent(to).size() > sendsBefore);
        f.h.drain();
        viewtest::settle();
    }
};

} // namespace

class EditFailuresTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        isolateSettings("tst_edit_failures");
        viewtest::installStyle();
    }

    // Words typed with pauses while every save fails: each pause sends, fails and is retried,
    // yet no box opens, every key lands in the field in order, and the banner says it once
    // on every screen until the backend takes the whole text.
    void typingThroughFailingSaves_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::newRow("meeting notes") << QByteArray("notes");
        QTest::newRow("client notes") << QByteArray("client");
    }
    void typingThroughFailingSaves()
    {
        QFETCH(QByteArray, kind);
        const Field to = field(kind);
        Fixture x;
        MainWindowFixture &f = x.f;
        const QSignalSpy alerts(f.h.model.get(), &AppModel::errorMessageChanged);
        f.h.on(to.route, HttpPeer::Reply::json(503, errorReply("down")));
        f.view->setSelection(to.screen);
        PlainNoteTextEditor *editor = nullptr;
        QTRY_VERIFY((editor = f.find<PlainNoteTextEditor>(to.editor)) && editor->isEnabled());
        f.h.drain();
        f.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        QTest::mouseClick(editor->viewport(), Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), editor);

        QString typed;
        for (const char *word : {"one", " two", " three", " four", " five", " six"}) {
            // Through the window, as the keyboard delivers them: a box open over the window
            // would take them.
            for (const char *key = word; *key; ++key)
                QTest::keyClick(f.window->windowHandle(), *key);
            typed += QLatin1String(word);
            QCOMPARE(editor->text(), typed);
            const qsizetype before = x.sent(to).size();
            f.h.clock->advance(1300ms);
            x.answer(before, to);
            QVERIFY(!x.notice()->isVisible());
            QCOMPARE(QApplication::focusWidget(), editor);
            QVERIFY(x.banner()->isVisible());
        }
        QCOMPARE(x.bannerTitle(), QStringLiteral("Some of your changes are not saved yet."));
        QCOMPARE(x.bannerDetail(),
                 QStringLiteral("Server error 503: down. They are kept on this computer and sent "
                                "again until the server takes them."));
        viewtest::screenshot(f.window.get(), QStringLiteral("edits-send-failure-banner"));
        // Leaving the screen saves at once, and fails as quietly.
        f.view->setSelection(SidebarItem::home());
        f.h.drain();
        QVERIFY(x.banner()->isVisible());
        QVERIFY(!x.notice()->isVisible());

        // Every text sent was what the field held at the time: the keys in their order.
        const QStringList texts = x.sent(to);
        QVERIFY(texts.size() >= 6);
        for (qsizetype n = 1; n < texts.size(); ++n)
            QVERIFY2(texts.at(n).startsWith(texts.at(n - 1)), qPrintable(texts.join(QLatin1Char('|'))));

        // The backend heals: the next retry stores the whole text and the banner goes.
        f.h.on(to.route, to.stored(typed.toUtf8()));
        f.h.clock->advance(EditOutbox::lastRetry);
        QTRY_VERIFY(!f.h.model->editOutbox().hasUnsaved());
        f.h.drain();
        QCOMPARE(x.sent(to).last(), typed);
        QVERIFY(!f.h.model->editOutbox().sendFailure());
        QVERIFY(x.banner()->isHidden());
        QCOMPARE(alerts.count(), 0);
    }

    // Held edits that cannot be written to disk are told on every screen while the app runs,
    // beside the save's failure, and the banner goes once both are over.
    void editsThatCannotBeKeptAreShown()
    {
        Fixture x;
        MainWindowFixture &f = x.f;
        const QString folder = f.h.unsentFolder.path();
        QVERIFY(replaceByFile(folder));
        f.h.on("PATCH /meetings/m-1", HttpPeer::Reply::json(503, errorReply("down")));
        QCoro::waitFor(f.h.model->setMeetingTitle(QStringLiteral("m-1"), QStringLiteral("Renamed")));
        const std::optional<QString> notKept = f.h.model->editOutbox().editsKeepFailure();
        QVERIFY(notKept);
        QVERIFY(!f.h.model->errorMessage());
        viewtest::settle();
        for (const SidebarItem &item : {SidebarItem::clients(), SidebarItem::meeting(QStringLiteral("m-1")),
                                        SidebarItem::client(QStringLiteral("c-1")), SidebarItem::home()}) {
            f.view->setSelection(item);
            f.h.drain();
            QVERIFY(x.banner()->isVisible());
            QCOMPARE(x.bannerTitle(), QStringLiteral("Some of your changes are not saved yet."));
            QCOMPARE(x.bannerDetail(),
                     QStringLiteral("Server error 503: down. They are sent again until the server takes them. ")
                         + *notKept);
        }
        QVERIFY2(notKept->startsWith(QStringLiteral("Notes, titles or client details that are not saved yet cannot be "
                                                    "kept on this computer (")),
                 qPrintable(*notKept));
        f.window->resize(f.window->minimumSizeHint().width(), 680);
        viewtest::settle();
        QCOMPARE(layoutFaults(f.window.get()), QStringList());
        viewtest::screenshot(f.window.get(), QStringLiteral("edits-not-kept-banner-narrow"));

        // Changed elsewhere meanwhile: the edit waits for the coach, not for a retry, so only
        // the keep failure is left to tell, beside the conflict.
        f.h.on("GET /meetings", titleHolding("Other"));
        f.h.clock->advance(EditOutbox::firstRetry);
        QTRY_COMPARE(f.h.model->editOutbox().conflicts().size(), 1);
        viewtest::settle();
        QVERIFY(!f.h.model->editOutbox().sendFailure());
        QVERIFY(x.banner()->isVisible());
        QCOMPARE(x.bannerTitle(), QStringLiteral("Changes you type cannot be kept on this computer."));
        QCOMPARE(x.bannerDetail(), *f.h.model->editOutbox().editsKeepFailure());
        QVERIFY(f.find("editConflictBanner")->isVisible());
        QCOMPARE(layoutFaults(f.window.get()), QStringList());
        viewtest::screenshot(f.window.get(), QStringLiteral("edits-not-kept-conflict-narrow"));

        // The folder back and the other version kept: nothing is left to tell.
        QVERIFY(QFile::remove(folder) && QDir().mkpath(folder));
        QVERIFY(QCoro::waitFor(
            f.h.model->editOutbox().keepTheirs(EditOutbox::Key{EditOutbox::Kind::title, QStringLiteral("m-1")})));
        QTRY_VERIFY(!f.h.model->editOutbox().editsKeepFailure());
        viewtest::settle();
        QVERIFY(!f.h.model->editOutbox().hasUnsaved());
        QVERIFY(x.banner()->isHidden());
        QVERIFY(!f.h.model->errorMessage());
    }

    // The questions at Quit and at sign-out name what is held, not "notes" for everything.
    void theQuestionsNameWhatIsHeld_data()
    {
        QTest::addColumn<QStringList>("held");
        QTest::addColumn<bool>("notKept");
        QTest::addColumn<QString>("question");
        const QString kept = QStringLiteral(" have not been saved yet. They are kept for this account and sent again "
                                            "when you next sign in with it.");
        QTest::newRow("a title") << QStringList{"title m-1"} << false
                                 << "Your changes to the title of a meeting" + kept;
        QTest::newRow("a client") << QStringList{"client c-1"} << false << "Your changes to a client's details" + kept;
        QTest::newRow("all kinds") << QStringList{"notes n-1", "title m-1", "title m-2", "client c-1"} << false
                                   << "Your changes to the notes of a meeting, the titles of 2 meetings and a "
                                      "client's details"
                + kept;
        QTest::newRow("notes, one of a meeting never read")
            << QStringList{"notes n-1", "unread m-2"} << false << "Your changes to the notes of 2 meetings" + kept;
        QTest::newRow("a title, not kept")
            << QStringList{"title m-1"} << true
            << QStringLiteral("Your changes to the title of a meeting have not been saved yet and could not be kept "
                              "on this computer. If you quit now, they will be lost.");
    }
    void theQuestionsNameWhatIsHeld()
    {
        QFETCH(QStringList, held);
        QFETCH(bool, notKept);
        QFETCH(QString, question);
        MainWindowFixture f;
        if (notKept)
            QVERIFY(replaceByFile(f.h.unsentFolder.path()));
        for (const QByteArray route : {"PATCH /notes/n-1", "PATCH /meetings/m-1", "PATCH /meetings/m-2",
                                       "PATCH /clients/c-1", "GET /meetings/m-2/note"})
            f.h.on(route, HttpPeer::Reply::json(503, errorReply("down")));
        AppModel &model = *f.h.model;
        for (const QString &item : held) {
            const QString id = item.section(QLatin1Char(' '), 1);
            if (item.startsWith(QLatin1String("notes")))
                QCoro::waitFor(model.saveRawNotes(QStringLiteral("m-1"), id, QStringLiteral("Typed.")));
            else if (item.startsWith(QLatin1String("unread")))
                QCoro::waitFor(model.saveRawNotes(id, std::nullopt, QStringLiteral("Typed.")));
            else if (item.startsWith(QLatin1String("title")))
                QCoro::waitFor(model.setMeetingTitle(id, QStringLiteral("Typed")));
            else
                QCoro::waitFor(model.updateClient(id, {{EditOutbox::notesPrivateField, QStringLiteral("Typed.")}}));
        }
        QCOMPARE(model.editOutbox().heldKeys().size(), held.size());
        QVERIFY(ExitQuestion::needed(model));
        QCOMPARE(ExitQuestion::detail(model, ExitQuestion::Way::quit), question);
        if (!notKept)
            QCOMPARE(ExitQuestion::detail(model, ExitQuestion::Way::signOut), question);
        else
            QVERIFY(QFile::remove(f.h.unsentFolder.path()));
    }
};

QTEST_MAIN(EditFailuresTest)
#include "tst_edit_failures.moc"
