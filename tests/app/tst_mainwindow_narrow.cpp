// The main window at its narrowest, in the C locale, in German and in Persian (a calendar and
// digits of its own): each screen keeps its controls and texts inside the window, wrapped or
// cut with "…", never cut off; the sidebar keeps one width from screen to screen.

#include "ClientPageHarness.h"
#include "LayoutCheck.h"
#include "MainWindowFixture.h"
#include "meeting/MetadataChip.h"
#include "shell/SidebarDelegate.h"
#include "style/AppIcons.h"

#include <QSplitter>
#include <QToolBar>
#include <QToolButton>

using namespace cobblewick;
using namespace cobblewick::testing;

namespace {

const QString kClientName = QStringLiteral("Alexandra Montgomery");

// A window with something on every screen: a scheduled meeting and a processed one for the
// client, two upcoming events with long titles (one linked, with a video link), and the
// client's brief, memory and meetings.
struct NarrowWindow {
    MainWindowFixture f;

    explicit NarrowWindow(const QString &locale)
    {
        const QJsonObject client = clientObject("c-1", kClientName, {{"email", "alexandra.montgomery@example.com"}});
        f.setClients({compactJson(client)});
        f.setMeetings({meetingJson("m-1",
                                   R"("title":"Quarterly leadership goals","status":"scheduled",)"
                                   R"("client_id":"c-1","starts_at":"2025-12-14T09:30:00Z")"),
                       meetingJson("m-2",
                                   R"("title":"Intro call","client_id":"c-1",)"
                                   R"("starts_at":"2025-03-04T09:00:00Z","status":"done")")});
        f.setConnection("ok");
        f.setEvents({R"({"id":"e-1","title":"Leadership coaching: quarterly goals and the next review",)"
                     R"("starts_at":"2025-03-06T10:00:00Z","ends_at":"2025-03-06T11:00:00Z",)"
                     R"("meeting_url":"https://meet.example.com/abc","linked_client_id":"c-1"})",
                     R"({"id":"e-2","title":"Chemistry session with a new client",)"
                     R"("starts_at":"2025-03-07T14:00:00Z","ends_at":"2025-03-07T14:45:00Z"})"});
        const QJsonObject summary{
            {"summary_markdown",
             "Alexandra wants to delegate more and to prepare the quarterly review with her team."}};
        const QJsonArray sessions{sessionObject("m-2", {{"title", "Intro call"}, {"starts_at", "2025-03-04T09:00:00Z"}},
                                                QJsonObject{{"id", "n-2"},
                                                            {"state", "ready_for_review"},
                                                            {"summary_markdown", summary.value("summary_markdown")}})};
        f.h.on("GET /clients/c-1/summary",
               HttpPeer::Reply::json(200,
                                     summaryReply(client, 1, sessions,
                                                  {memoryObject("mem-1", "Prefers morning sessions.")},
                                                  QStringLiteral("2025-03-04T09:00:00Z"))));
        f.h.on("GET /meetings/m-1/note", HttpPeer::Reply::json(200, noteReply("n-1")));
        f.h.on("GET /ai/chat/latest", HttpPeer::Reply::json(200, R"({"session":null})"));
        f.open({960, 680});
        DateText::setContext(DateContext{QTimeZone("UTC"), QLocale(locale), [] { return pinnedNow; }});
        // The lists again, so that every date shows in the locale.
        f.load();
        f.h.drain();
        viewtest::settle();
    }

    void show(const SidebarItem &item)
    {
        f.view->setSelection(item);
        QTRY_VERIFY(!f.h.model->busy());
        f.h.drain();
        viewtest::settle();
    }

    int narrowest() const { return f.window->minimumSizeHint().width(); }

    void resize(int width)
    {
        f.window->resize(width, 680);
        viewtest::settle();
        viewtest::finishTransitions(f.window.get());
    }
};

// The colour of a symbol's opaque pixels.
QColor symbolColour(const QIcon &icon)
{
    const QImage image = icon.pixmap(16, 16).toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() == 255)
                return pixel;
        }
    }
    return {};
}

} // namespace

class NarrowWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        isolateSettings("tst_mainwindow_narrow");
        viewtest::installStyle();
    }

    // Home, the scheduled meeting, the client list and the client page, each at the window's
    // narrowest and at 800 px.
    void everyScreenFits_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("screen");
        for (const char *locale : {"C", "de_DE", "fa_IR"}) {
            for (const char *screen : {"home", "meeting", "clients", "client"})
                QTest::addRow("%s, %s", screen, locale) << QString::fromLatin1(locale) << QString::fromLatin1(screen);
        }
    }

    void everyScreenFits()
    {
        QFETCH(QString, locale);
        QFETCH(QString, screen);
        NarrowWindow w(locale);
        const QList<std::pair<QString, SidebarItem>> items{{"home", SidebarItem::home()},
                                                           {"meeting", SidebarItem::meeting(QStringLiteral("m-1"))},
                                                           {"clients", SidebarItem::clients()},
                                                           {"client", SidebarItem::client(QStringLiteral("c-1"))}};
        for (const auto &[name, item] : items) {
            if (name == screen)
                w.show(item);
        }
        if (screen == QLatin1String("client")) {
            // The page with its brief and memory.
            w.f.waitForRequest(QStringLiteral("GET /clients/c-1/summary"));
            w.f.h.drain();
            QTRY_VERIFY(w.f.find("briefRow"));
            QCOMPARE(w.f.find<MetadataChip>("meetingCountPill")->title(), QStringLiteral("1 meeting"));
            viewtest::settle();
        }
        for (const int width : {0, 800}) {
            w.resize(width ? width : w.narrowest());
            const QString at = width ? QStringLiteral("800") : QStringLiteral("narrowest");
            const QStringList faults = layoutFaults(w.f.window.get());
            QVERIFY2(faults.isEmpty(), qPrintable(at + QStringLiteral(":\n") + faults.join(u'\n')));
            // The sidebar keeps its width, whatever the screen.
            QCOMPARE(w.f.find("sidebar")->width(), MainView::sidebarIdealWidth);
            // A page ends above the ask bar at its screen's foot: nothing on it lies under the bar.
            for (const char *page : {"noteScroll", "clientPageScroll"}) {
                auto *scroll = w.f.find<QAbstractScrollArea>(page);
                QWidget *bar = w.f.find(page == QLatin1String("noteScroll") ? "noteBottomBar" : "askBar");
                if (!scroll || !scroll->isVisible())
                    continue;
                const auto inWindow = [&w](QWidget *widget) {
                    return QRect(widget->mapTo(w.f.window.get(), QPoint()), widget->size());
                };
                QVERIFY2(!inWindow(scroll->viewport()).intersects(inWindow(bar)), page);
            }
            if (screen == QLatin1String("meeting")) {
                // The client's name reads whole in the header, and the banner says when.
                auto *chip = w.f.find<MetadataChip>("clientChip");
                QCOMPARE(chip->title(), kClientName);
                QVERIFY(chip->width() >= chip->sizeHint().width());
                QVERIFY(w.f.find("scheduledMeetingBanner")->isVisible());
            }
            viewtest::screenshot(w.f.window.get(), QStringLiteral("narrow-%1-%2-%3").arg(screen, locale, at));
        }
    }

    // Going from screen to screen at the narrowest never moves the divider; a drag moves it
    // within 220-320 px, and the sidebar keeps the width it was given.
    void sidebarKeepsItsWidth()
    {
        NarrowWindow w(QStringLiteral("C"));
        w.show(SidebarItem::meeting(QStringLiteral("m-1")));
        w.resize(w.narrowest());
        QWidget *sidebar = w.f.find("sidebar");
        for (const SidebarItem &item :
             {SidebarItem::home(), SidebarItem::clients(), SidebarItem::client(QStringLiteral("c-1")),
              SidebarItem::meeting(QStringLiteral("m-1"))}) {
            w.show(item);
            QCOMPARE(sidebar->width(), MainView::sidebarIdealWidth);
        }

        auto *split = w.f.find<QSplitter>("splitView");
        w.resize(1040);
        QWidget *handle = split->handle(1);
        const auto drag = [&](int by) {
            const QPoint from = handle->rect().center();
            QTest::mousePress(handle, Qt::LeftButton, {}, from);
            QTest::mouseMove(handle, from + QPoint(by, 0));
            QTest::mouseRelease(handle, Qt::LeftButton, {}, from + QPoint(by, 0));
            viewtest::settle();
            return sidebar->width();
        };
        QCOMPARE(drag(-200), MainView::sidebarMinimumWidth);
        QCOMPARE(drag(300), MainView::sidebarMaximumWidth);
        QCOMPARE(drag(-20), MainView::sidebarMaximumWidth - 20);
        w.show(SidebarItem::home());
        w.resize(w.narrowest());
        QCOMPARE(sidebar->width(), MainView::sidebarMaximumWidth - 20);
    }

    // A subtitle too long for its row cuts the client's name and keeps the date whole.
    void subtitleKeepsItsDate_data()
    {
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("date");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("shown"); // "…": the name cut, the date whole
        QTest::newRow("room") << "Ada Lovelace"
                              << "Today" << 200 << "Ada Lovelace - Today";
        QTest::newRow("a long name") << "Alexandra Montgomery-Smythe of Kensington"
                                     << "Dec 23, 2026" << 170 << "…";
        QTest::newRow("a Persian date") << "Alexandra Montgomery-Smythe" << QStringLiteral("۲۳ آذر ۱۴۰۵") << 150 << "…";
        QTest::newRow("no room for the date") << "Alexandra Montgomery"
                                              << "Dec 23, 2026" << 40 << "end";
    }

    void subtitleKeepsItsDate()
    {
        QFETCH(QString, client);
        QFETCH(QString, date);
        QFETCH(int, width);
        QFETCH(QString, shown);
        const QFont font = AppStyle::font(11, QFont::Medium);
        const QString rest = QStringLiteral(" - ") + date;
        const QString line = SidebarDelegate::shownSubtitle(client + rest, client, font, width);
        QVERIFY(QFontMetrics(font).horizontalAdvance(line) <= width);
        if (shown == QStringLiteral("…")) {
            QVERIFY2(line.endsWith(QChar(0x2026) + rest), qPrintable(line));
            QVERIFY(line.size() > rest.size() + 2);
        } else if (shown == QLatin1String("end")) {
            QVERIFY(line.endsWith(QChar(0x2026)));
        } else {
            QCOMPARE(line, shown);
        }
    }

    // "Add Client" and "New Meeting" make something new: both pluses in the accent colour.
    void plusesShareTheAccent()
    {
        NarrowWindow w(QStringLiteral("C"));
        w.show(SidebarItem::clients());
        auto *toolbar = w.f.find<QToolBar>("mainToolbar");
        QAction *add = w.f.view->findChild<QAction *>(QStringLiteral("addClientAction"));
        QAction *create = w.f.view->findChild<QAction *>(QStringLiteral("newMeetingAction"));
        QVERIFY(add && create && toolbar->actions().contains(add));
        for (ColorScheme scheme : {ColorScheme::Dark, ColorScheme::Light}) {
            AppStyle::apply(scheme);
            viewtest::settle();
            const QColor accent = AppStyle::accent(AppStyle::palette(scheme));
            QCOMPARE(symbolColour(add->icon()).rgb(), accent.rgb());
            QCOMPARE(symbolColour(create->icon()).rgb(), accent.rgb());
        }
    }
};

QTEST_MAIN(NarrowWindowTest)
#include "tst_mainwindow_narrow.moc"
