#pragma once

// The application's real window over the backend peer, driven as a coach drives it, step by
// step, with the window's promises checked after each step: the keys typed land in the editor
// that shows the caret and reach the model; New Meeting, or a meeting opened from the sidebar's
// list, leaves its notes taking the typing (the list's arrow keys leave it in the list); no
// window opens that the coach did not ask for; and what the window says about saving, sending
// and the server is true of the model's state at that moment.

#include "MainWindowFixture.h"
#include "ShellTest.h"
#include "client/ClientDetailView.h"
#include "meeting/NoteTitleField.h"
#include "meeting/NoteView.h"
#include "meeting/PlainNoteTextEditor.h"
#include "shell/MainView.h"
#include "shell/RootView.h"
#include "shell/WindowShell.h"

#include <QAbstractButton>
#include <QAction>
#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QTextEdit>
#include <QToolBar>

#include <chrono>
#include <set>

namespace cobblewick::testing {

class WindowSimWorld {
public:
    enum class Mood { up, down, refusing };

    WindowSimWorld()
        : window(s.app.newWindow())
    {
        pinDates();
        AppModelHarness &h = s.h;
        h.servesSaved();
        h.on("POST /auth/oauth/google", HttpPeer::Reply::json(200, authReply("tok-1")));
        h.on("POST /calendar/connect/google", HttpPeer::Reply::json(200, "{}"));
        h.on("GET /calendar/events", HttpPeer::Reply::json(200, R"({"events":[]})"));
        h.on("GET /clients", HttpPeer::Reply::json(200, listReply("clients", {clientJson("c-1", "Ann")})));
        h.on("GET /clients/c-1/summary", clientHolding(""));
        h.on("GET /ai/chat/latest", HttpPeer::Reply::json(200, R"({"session":null})"));
        h.on("POST /clients", HttpPeer::Reply::json(200, R"({"client":{"id":"c-2","name":"New"}})"));
        h.on("POST /transcription/deepgram-token", HttpPeer::Reply::json(200, R"({"token":"dg-1"})"));
        addMeeting("m-1", "n-1", "Weekly");
        script();
        m_watch = QObject::connect(&h.peer, &HttpPeer::requestReceived, &h.peer,
                                   [this](const HttpPeer::Request &request) { seen(request); });
        h.signIn();
        activate();
        h.drain();
        viewtest::settle();
    }
    ~WindowSimWorld()
    {
        QObject::disconnect(m_watch);
        AppModelHarness &h = s.h;
        h.down = false;
        while (h.answerHeld(HttpPeer::Reply::json(504, errorReply("timeout"))))
            h.drain();
        if (sheet)
            sheet->reject();
        delete window;
        h.drain();
        QGuiApplication::clipboard()->clear();
        DateText::resetContext();
    }

    shelltest::ShellApp s{{}, true};
    WindowShell *window;
    Mood mood = Mood::up;
    // The sheet the coach opened and has not closed.
    QPointer<QDialog> sheet;
    int steps = 0;
    int words = 0;
    // What the steps broke.
    QStringList broken;

    AppModel &model() const { return *s.h.model; }
    MainView *view() const { return window->findChild<MainView *>(QStringLiteral("mainView")); }
    template<typename T = QWidget> T *find(const char *name) const
    {
        return window->findChild<T *>(QLatin1String(name));
    }

    void fail(const QString &what) { broken << QStringLiteral("step %1: %2").arg(steps).arg(what); }

    // The replies the backend's mood gives the writes of every item it holds.
    void script()
    {
        AppModelHarness &h = s.h;
        const bool refusing = mood == Mood::refusing;
        const auto answer = [refusing](const QByteArray &body) {
            return refusing ? HttpPeer::Reply::json(422, errorReply("refused")) : HttpPeer::Reply::json(200, body);
        };
        for (const auto &[meeting, note] : m_meetings.asKeyValueRange()) {
            h.on("PATCH /notes/" + note,
                 answer(R"({"note":{"id":")" + note + R"(","meeting_id":")" + meeting + R"(","state":"ready"}})"));
            h.on("PATCH /meetings/" + meeting, answer("{\"meeting\":" + meetingJson(meeting) + '}'));
        }
        h.on("PATCH /clients/c-1", answer(R"({"client":{"id":"c-1","name":"Ann"}})"));
        h.on("POST /clients", answer(R"({"client":{"id":"c-2","name":"New"}})"));
        h.down = mood == Mood::down;
    }

    // A meeting the backend holds, with its note and nothing read yet of its transcript.
    void addMeeting(const QByteArray &meeting, const QByteArray &note, const QByteArray &title)
    {
        AppModelHarness &h = s.h;
        m_meetings.insert(meeting, note);
        m_listed << meetingJson(meeting, R"("title":")" + title + '"');
        h.on("GET /meetings", HttpPeer::Reply::json(200, listReply("meetings", m_listed)));
        h.on("GET /meetings/" + meeting + "/note",
             HttpPeer::Reply::json(200,
                                   R"({"note":{"id":")" + note + R"(","meeting_id":")" + meeting
                                       + R"(","state":"ready","raw_user_notes_markdown":""}})"));
        h.on("GET /meetings/" + meeting + "/feedback", HttpPeer::Reply::json(404, errorReply("none")));
        h.on("GET /meetings/" + meeting + "/transcript", HttpPeer::Reply::json(200, R"({"segments":[]})"));
        h.on("POST /meetings/" + meeting + "/start-recording",
             HttpPeer::Reply::json(200, "{\"meeting\":" + meetingJson(meeting) + '}'));
    }
    QList<QByteArray> meetings() const { return m_meetings.keys(); }

    // Lets the window and the model do what the step set off, `time` of the clock passing.
    void settle(std::chrono::milliseconds time = std::chrono::milliseconds(0))
    {
        AppModelHarness &h = s.h;
        viewtest::settle();
        h.drain();
        if (time.count() > 0) {
            h.clock->advance(time);
            h.drain();
        }
        shelltest::finishTransitions(window);
    }

    // The window the focus is back in after a sheet or a box: the window manager's doing on
    // a desktop, the test's offscreen.
    void activate()
    {
        if (QGuiApplication::platformName() == QLatin1String("offscreen"))
            window->activateWindow();
        if (!QTest::qWaitFor([this] { return window->isActiveWindow(); }, 2000))
            fail(QStringLiteral("the window did not become active again"));
        viewtest::settle();
    }

    // A request whose reply is held until AnswerHeld.
    void hold(const QByteArray &route)
    {
        s.h.once(route, HttpPeer::Reply::hang());
        m_holding.insert(route);
    }
    // The oldest held request gives up: a gateway's timeout.
    bool answerHeld()
    {
        if (!s.h.answerHeld(HttpPeer::Reply::json(504, errorReply("timeout"))))
            return false;
        m_lastAnswered = false;
        return true;
    }

    // --- The promises -----------------------------------------------------------------------

    // The widget that shows a caret: the focus widget, editable, enabled and showing in the
    // active window, the main one or the coach's sheet.
    QWidget *caretWidget() const
    {
        QWidget *focus = QApplication::focusWidget();
        if (!focus || !editable(focus) || !focus->isEnabled() || !focus->isVisible()
            || !focus->window()->isActiveWindow())
            return nullptr;
        return focus->window() == window || focus->window() == sheet ? focus : nullptr;
    }
    static bool editable(QWidget *widget)
    {
        if (auto *line = qobject_cast<QLineEdit *>(widget))
            return !line->isReadOnly();
        if (auto *plain = qobject_cast<QPlainTextEdit *>(widget))
            return !plain->isReadOnly();
        if (auto *text = qobject_cast<QTextEdit *>(widget))
            return !text->isReadOnly();
        return false;
    }
    static QString textOf(QWidget *widget)
    {
        if (auto *line = qobject_cast<QLineEdit *>(widget))
            return line->text();
        if (auto *plain = qobject_cast<QPlainTextEdit *>(widget))
            return plain->toPlainText();
        if (auto *text = qobject_cast<QTextEdit *>(widget))
            return text->toPlainText();
        return {};
    }
    static QString describe(QWidget *widget)
    {
        if (!widget)
            return QStringLiteral("nothing");
        return QStringLiteral("%1 \"%2\"").arg(QLatin1String(widget->metaObject()->className()), widget->objectName());
    }

    // What the model holds of the text the widget edits; none when the widget's own text is
    // the model (a sheet's field before its save).
    std::optional<QString> modelText(QWidget *widget) const
    {
        const QString name = widget->objectName();
        if (name == QLatin1String("sidebarSearch"))
            return view()->search();
        for (QWidget *up = widget; up; up = up->parentWidget()) {
            if (auto *note = qobject_cast<NoteView *>(up)) {
                if (name == QLatin1String("rawNotesEditor"))
                    return note->screen().rawNotes();
                if (name == QLatin1String("noteTitleField"))
                    return note->screen().title();
                if (name == QLatin1String("askField"))
                    return note->screen().askChat().text();
            }
            if (auto *client = qobject_cast<ClientDetailView *>(up);
                client && name == QLatin1String("clientNotesEditor"))
                return model()
                    .editOutbox()
                    .held({EditOutbox::Kind::client, client->page().client().id}, EditOutbox::notesPrivateField)
                    .value_or(client->page().coachNotes());
        }
        return std::nullopt;
    }

    // Types a word of its own into the widget that shows the caret, with real key events: it
    // shows there and reaches the model. Without a caret, nothing is typed. Says where it typed.
    QString typeWord()
    {
        QWidget *field = caretWidget();
        if (!field)
            return QStringLiteral("no caret, the focus on ") + describe(QApplication::focusWidget());
        const QString word = QStringLiteral(" w%1").arg(++words);
        QTest::keyClicks(field, word);
        viewtest::settle();
        const std::optional<QString> held = modelText(field);
        if (!textOf(field).contains(word))
            fail(QStringLiteral("\"%1\" typed into %2 is not in it: \"%3\"").arg(word, describe(field), textOf(field)));
        else if (held && !held->contains(word))
            fail(QStringLiteral("\"%1\" typed into %2 did not reach the model: \"%3\"")
                     .arg(word, describe(field), *held));
        return QStringLiteral("typed into ") + describe(field);
    }

    // The coach pastes from a clipboard: plain text, rich text, rich text alone, or a clipboard
    // that offers no format at all (as one does after the program that filled it ended).
    void paste(int kind)
    {
        QWidget *field = caretWidget();
        if (!field)
            return;
        const QString word = QStringLiteral("p%1").arg(++words);
        auto *data = new QMimeData;
        if (kind == 0 || kind == 1)
            data->setText(word);
        if (kind == 1 || kind == 2)
            data->setHtml(QStringLiteral("<b>%1</b>").arg(word));
        QGuiApplication::clipboard()->setMimeData(data);
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        viewtest::settle();
        if (kind <= 1 && !textOf(field).contains(word))
            fail(
                QStringLiteral("\"%1\" pasted into %2 is not in it: \"%3\"").arg(word, describe(field), textOf(field)));
    }

    // After a command (`by`) opened a meeting for typing: its notes take it.
    void expectNotesFocused(const QString &meetingId, const QString &by)
    {
        auto *note = qobject_cast<NoteView *>(view() ? view()->detail() : nullptr);
        if (!note || note->meetingId() != meetingId)
            return;
        auto *editor = note->findChild<PlainNoteTextEditor *>(QStringLiteral("rawNotesEditor"));
        if (editor && editor->isVisible() && editor->isEnabled() && QApplication::focusWidget() != editor)
            fail(QStringLiteral("%1 opened %2, but the focus is on %3, not its notes")
                     .arg(by, meetingId, describe(QApplication::focusWidget())));
    }

    // No window but the main one, the coach's sheet and the box the step's command asked for.
    void checkWindows(QWidget *asked)
    {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top->isVisible() && top != window && top != sheet && top != asked)
                fail(QStringLiteral("a window opened unasked: %1 %2").arg(describe(top), top->windowTitle()));
        }
    }

    // The cards and notices tell what is so.
    void checkTexts()
    {
        const auto shows = [this](const char *name) {
            QWidget *widget = find(name);
            return widget && widget->isVisible();
        };
        if (shows("unsavedEditsBanner") && !model().editOutbox().hasUnsaved())
            fail(QStringLiteral("the unsaved-edits card shows with no edit held"));
        auto *note = qobject_cast<NoteView *>(view() ? view()->detail() : nullptr);
        if (note && shows("unreachableBanner")) {
            const QByteArray route = "GET /meetings/" + note->meetingId().toUtf8() + "/note";
            if (m_lastFailed.value(route) == false)
                fail(QStringLiteral("the unreachable card shows, but the last read of the note was answered"));
        }
        auto *notice = window->findChild<ErrorNotice *>(QStringLiteral("errorNotice"));
        if (notice && notice->isVisible() && m_lastAnswered && outage(notice->text()))
            fail(QStringLiteral("the notice tells of an unreachable server after it answered: %1").arg(notice->text()));
    }
    // The cards and the notice that show, for the trace.
    QString shown() const
    {
        QStringList out;
        for (const char *name : {"unsavedEditsBanner", "unreachableBanner"}) {
            if (QWidget *card = find(name); card && card->isVisible())
                out << QLatin1String(name);
        }
        if (auto *notice = window->findChild<ErrorNotice *>(QStringLiteral("errorNotice"));
            notice && notice->isVisible())
            out << QStringLiteral("notice \"%1\"").arg(notice->text().simplified());
        return out.join(QStringLiteral(", "));
    }

    // A text of the backend out of reach: no connection, or a gateway's or a busy server's
    // answer (what the model ends once the backend answers).
    static bool outage(const QString &text)
    {
        static const QRegularExpression unreachable(QStringLiteral("Network error: |Server error 50[234]: "));
        return text.contains(unreachable);
    }

private:
    // The last reply of each route, and of all: true when it failed.
    void seen(const HttpPeer::Request &request)
    {
        const QByteArray route = request.method + ' ' + request.path();
        if (m_holding.contains(route)) {
            m_holding.erase(route);
            return;
        }
        const bool failed = s.h.down;
        m_lastFailed.insert(route, failed);
        m_lastAnswered = !failed;
    }

    QMap<QByteArray, QByteArray> m_meetings;
    QList<QByteArray> m_listed;
    QMap<QByteArray, bool> m_lastFailed;
    bool m_lastAnswered = false;
    std::set<QByteArray> m_holding;
    QMetaObject::Connection m_watch;
};

} // namespace cobblewick::testing
