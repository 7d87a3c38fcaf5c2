#pragma once

// A signed-in model on the backend peer with standing replies for every list the main window
// loads, dates pinned to 2025-03-05 12:00 UTC, and the theme stored in a test-only place.

#include "AppModelHarness.h"
#include "ViewTest.h"
#include "components/DateText.h"
#include "shell/HomeDashboard.h"
#include "shell/MainView.h"
#include "meeting/NoteView.h"
#include "shell/ThemeSetting.h"

#include <QSettings>
#include <QStandardPaths>
#include <QToolBar>

namespace cobblewick::testing {

inline const QDateTime pinnedNow(QDate(2025, 3, 5), QTime(12, 0), Qt::UTC);

inline void pinDates()
{
    DateText::setContext(DateContext{QTimeZone("UTC"), QLocale(QStringLiteral("en_US")), [] { return pinnedNow; }});
}

// Call once per test program, before any fixture.
inline void isolateSettings(const char *program)
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("cobblewick-tests"));
    QCoreApplication::setApplicationName(QLatin1String(program));
    QSettings().clear();
}

inline QByteArray listReply(const char *key, const QList<QByteArray> &items)
{
    return "{\"" + QByteArray(key) + "\":[" + QByteArrayList(items).join(',') + "]}";
}

inline QByteArray connectionsReply(const QByteArray &syncStatus)
{
    return syncStatus.isNull() ? QByteArray(R"({"connections":[]})")
                               : R"({"connections":[{"id":"cc-1","provider":"google","sync_status":")" + syncStatus
                                     + R"("}]})";
}

struct MainWindowFixture {
    AppModelHarness h;
    std::unique_ptr<QWidget> window;
    MainView *view = nullptr;
    // The clock of the window and its screens; a test may give them one apart from the
    // model's before open(), so that its pending calls are theirs alone.
    std::shared_ptr<VirtualScheduler> screenClock = h.clock;

    // A user with this full name ("null": none) signs in; the lists start empty. The model
    // records through makeSeam's objects.
    explicit MainWindowFixture(const QByteArray &fullName = "null",
                               const AppModelHarness::SeamMaker &makeSeam = &AppModelHarness::fakeSeam)
        : h(makeSeam)
    {
        pinDates();
        h.once("POST /auth/login",
               HttpPeer::Reply::json(200, R"({"token":"tok-1","user":{"id":"u-1","email":"coach@example.com",)"
                                          R"("full_name":)" + fullName + "}}"));
        setClients({});
        setMeetings({});
        h.on("GET /templates", HttpPeer::Reply::json(200, R"({"templates":[]})"));
        setConnection(QByteArray());
        setEvents({});
        QCoro::waitFor(h.model->login(QStringLiteral("coach@example.com"), QStringLiteral("pw")));
        if (!h.model->isAuthenticated())
            qFatal("the fixture's sign-in failed");
        h.peer.takeRequests();
        h.log->clear();
    }
    ~MainWindowFixture()
    {
        window.reset();
        h.drain();
        DateText::resetContext();
    }

    void setClients(const QList<QByteArray> &clients)
    {
        h.on("GET /clients", HttpPeer::Reply::json(200, listReply("clients", clients)));
    }
    void setMeetings(const QList<QByteArray> &meetings)
    {
        h.on("GET /meetings", HttpPeer::Reply::json(200, listReply("meetings", meetings)));
    }
    void setEvents(const QList<QByteArray> &events)
    {
        h.on("GET /calendar/events", HttpPeer::Reply::json(200, listReply("events", events)));
    }
    // A null status: no connection at all.
    void setConnection(const QByteArray &syncStatus)
    {
        connected = !syncStatus.isNull();
        h.on("GET /calendar/connections", HttpPeer::Reply::json(200, connectionsReply(syncStatus)));
    }
    // Loads what the scripts say into the model.
    void load()
    {
        QCoro::waitFor(h.model->loadClients());
        QCoro::waitFor(h.model->loadMeetings());
        QCoro::waitFor(h.model->loadCalendar());
    }

    // Starts recording a meeting the backend knows.
    void startRecording(const QByteArray &meetingId)
    {
        h.once("POST /meetings/" + meetingId + "/start-recording",
               HttpPeer::Reply::json(200, "{\"meeting\":" + meetingJson(meetingId) + "}"));
        QVERIFY(QCoro::waitFor(h.model->startExistingSession(QString::fromUtf8(meetingId), QStringLiteral("n-1"))));
        QVERIFY(h.model->isRecording());
    }

    // Opens the window and waits for its start-up loads (and the home page's calendar load).
    MainView *open(QSize size = {1040, 700})
    {
        view = new MainView(*h.model, screenClock);
        window = viewtest::host(view, size, 0);
        waitForStartUp();
        return view;
    }
    void waitForStartUp()
    {
        waitForRequest(QStringLiteral("GET /templates"));
        QTRY_COMPARE(h.peer.requests().size(), startupRequestCount());
        QTRY_VERIFY(!h.model->busy());
        h.drain();
        viewtest::settle();
    }
    // The requests a window's opening makes: the home page's calendar load, then the
    // start-up's clients, meetings, templates and calendar (events too when connected).
    int startupRequestCount() const { return 3 + 2 * (connected ? 3 : 1); }
    bool connected = false;

    void waitForRequest(const QString &request)
    {
        QTRY_VERIFY(h.requests().contains(request));
    }

    template<typename T = QWidget>
    T *find(const char *name) const
    {
        return window->findChild<T *>(QLatin1String(name));
    }
};

// Meeting m-1 "Weekly" with its note n-1 and client c-1 Ann, both read with nothing typed yet.
inline void serveWeeklyAndAnn(MainWindowFixture &f)
{
    f.setMeetings({meetingJson("m-1", R"("title":"Weekly")")});
    f.setClients({clientJson("c-1", "Ann")});
    f.h.on("GET /meetings/m-1/note", noteHolding(""));
    f.h.on("GET /meetings/m-1/feedback", HttpPeer::Reply::json(404, errorReply("none")));
    f.h.on("GET /meetings/m-1/transcript", HttpPeer::Reply::json(200, R"({"segments":[]})"));
    f.h.on("GET /clients/c-1/summary", clientHolding(""));
    f.h.on("GET /ai/chat/latest", HttpPeer::Reply::json(200, R"({"session":null})"));
}

// The texts of a toolbar's actions, in order.
inline QStringList toolbarTexts(QToolBar *toolbar)
{
    QStringList out;
    for (QAction *action : toolbar->actions()) {
        if (!action->text().isEmpty())
            out << action->text();
    }
    return out;
}

inline QByteArray clientJson(const QByteArray &id, const QByteArray &name, const QByteArray &email)
{
    return R"({"id":")" + id + R"(","name":")" + name + R"(","email":")" + email + R"("})";
}

} // namespace cobblewick::testing
