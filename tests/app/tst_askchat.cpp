// The ask chat shared by the meeting screen and the client page: questions and sessions,
// the paced reveal, the restore of the latest chat, reset and reopen; and the meeting
// screen's send button and context.

#include "NoteScreenHarness.h"

#include <QSignalSpy>
#include <QTextBoundaryFinder>

using namespace cobblewick;
using namespace cobblewick::testing;

namespace {

// The key names only method and path: the reply registered for kLatest is also served to a request
// that carries a query string, as restore shows.
const QByteArray kChat = "POST /ai/chat";
const QByteArray kLatest = "GET /ai/chat/latest";

// Builds the body of a successful chat reply: the session to continue, the answer, no citations
// and insufficient_context false.
QByteArray answerReply(const QString &session, const QString &answer)
{
    return compact(QJsonObject{{"session_id", session}, {"answer", answer}, {"citations", QJsonArray()},
                                {"insufficient_context", false}});
}

using Role = AskChatMessage::Role;

// Test fixture: a signed-in harness and a controller for scope id "c-1", driven by the harness's
// screenClock. Reveal pauses therefore pass only when the test advances that clock.
struct Chat {
    NoteScreenHarness h;
    std::shared_ptr<AskChatController> chat;

    explicit Chat(const QString &scope = QStringLiteral("client"))
    {
        h.signIn();
        chat = AskChatController::create(*h.model, scope, h.screenClock);
        chat->setScopeId(QStringLiteral("c-1"));
    }

    // Sends a question and lets the whole reveal run.
    void ask(const QString &question)
    {
        chat->setText(question);
        auto task = chat->askCurrentQuestion();
        // Each advance of revealPause releases one reveal step, and processEvents lets the HTTP
        // reply and coroutine continuations run. The loop ends once both the request and the whole
        // reveal are done.
        while (!task.isReady()) {
            h.screenClock->advance(AskChatController::revealPause);
            QCoreApplication::processEvents();
        }
    }
};

// n user-perceived characters: a base letter with a combining accent, a flag made of two
// regional indicators, a family joined by zero-width joiners, cycling.
QString graphemes(int n)
{
    // Each piece is one grapheme but takes 2, 4, 8 and 1 UTF-16 units, so graphemes(4) is 15 units
    // long. Counting units would therefore disagree with counting characters.
    const QStringList pieces{QStringLiteral("e\u0301"), QStringLiteral("\U0001F1E9\U0001F1EA"),
                             QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"), QStringLiteral("a")};
    QString out;
    for (int i = 0; i < n; ++i)
        out += pieces[i % pieces.size()];
    return out;
}

// True only if position falls between two graphemes; used to prove a partial reveal never splits
// one.
bool endsOnBoundary(const QString &whole, qsizetype position)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, whole);
    finder.setPosition(position);
    return finder.isAtBoundary();
}

} // namespace

class TestAskChat : public QObject {
    Q_OBJECT

private slots:
    // The first question starts a session, the next continues it; the context comes from
    // the screen's provider; the overlay opens and asking covers the wait only.
    void questionsContinueTheSession()
    {
        Chat c;
        c.h.on(kChat, HttpPeer::Reply::json(200, answerReply("sess-1", "One")));
        QSignalSpy asking(c.chat.get(), &AskChatController::askingChanged);
        // The provider is set only for the first question and cleared before the second, so only
        // the first body carries "context".
        c.chat->setContextProvider([] { return std::optional<QString>(QStringLiteral("ctx")); });
        c.ask(QStringLiteral("  First?\n"));
        c.chat->setContextProvider({});
        c.ask(QStringLiteral("Second?"));

        QCOMPARE(c.h.requests(), (QStringList{"POST /ai/chat", "POST /ai/chat"}));
        // The question is trimmed from "  First?\n" to "First?". There is no session_id yet
        // because no answer has named one.
        QCOMPARE(c.h.body(kChat, 0),
                 (QJsonObject{{"scope", "client"}, {"scope_id", "c-1"}, {"question", "First?"}, {"context", "ctx"}}));
        QCOMPARE(c.h.body(kChat, 1),
                 (QJsonObject{{"scope", "client"}, {"scope_id", "c-1"}, {"question", "Second?"}, {"session_id", "sess-1"}}));
        QCOMPARE(c.chat->sessionId(), QStringLiteral("sess-1"));
        // askingChanged fires once when each question starts and once when it ends: two questions
        // × 2 = 4.
        QCOMPARE(asking.count(), 4);
        QVERIFY(!c.chat->asking());
        QVERIFY(c.chat->showChat());
        QCOMPARE(c.chat->text(), QString());
        const auto messages = c.chat->messages();
        QCOMPARE(messages.size(), 4);
        QCOMPARE(messages[0].role, Role::User);
        QCOMPARE(messages[0].text, QStringLiteral("First?"));
        QCOMPARE(messages[1].role, Role::Assistant);
        QCOMPARE(messages[1].text, QStringLiteral("One"));
        // 36 is the length of a UUID written with hyphens. The user and assistant messages get
        // distinct ids.
        QCOMPARE(messages[0].id.size(), 36);
        QVERIFY(messages[0].id != messages[1].id);
    }

    // A blank question, and one while another waits, are not sent and stay in the field.
    void ignoredQuestions()
    {
        Chat c;
        c.chat->setText(QStringLiteral(" \n "));
        // hasDraft is false for whitespace only. Asking then returns without sending, clearing the
        // field or adding a message.
        QVERIFY(!c.chat->hasDraft());
        QCoro::waitFor(c.chat->askCurrentQuestion());
        QCOMPARE(c.chat->text(), QStringLiteral(" \n "));
        QVERIFY(c.chat->messages().isEmpty());

        // hang holds the first request open, so the second ask arrives while the first is still
        // waiting.
        c.h.on(kChat, HttpPeer::Reply::hang());
        c.chat->setText(QStringLiteral("First"));
        auto first = c.chat->askCurrentQuestion();
        c.chat->setText(QStringLiteral("Second"));
        // The second ask is ignored: the field keeps "Second" and only one request is ever made.
        QCoro::waitFor(c.chat->askCurrentQuestion());
        QCOMPARE(c.chat->text(), QStringLiteral("Second"));
        QVERIFY(c.h.waitForRequests(1));
        // answerHeld releases the held request, here with a 500 error.
        QVERIFY(c.h.peer.answerHeld(HttpPeer::Reply::json(500, errorReply("down"))));
        QCoro::waitFor(std::move(first));
        // The failed question stays, without an answer.
        QCOMPARE(c.chat->messages().size(), 1);
        QVERIFY(!c.chat->asking());
        QCOMPARE(c.chat->sessionId(), std::nullopt);
        // The failure reaches the user through the model's errorMessage, and no session is
        // adopted.
        QCOMPARE(c.h.model->errorMessage(), QStringLiteral("Server error 500: down"));
        QCOMPARE(c.h.requests().size(), 1);
    }

    void reveal_data()
    {
        QTest::addColumn<int>("characters");
        QTest::addColumn<int>("updates");
        QTest::addColumn<int>("step");
        // Worked counts: updates is characters divided by step, rounded up. For example 451 / 6 =
        // 75.2 gives 76, 901 / 10 gives 91, 2 / 3 gives 1, and an empty answer gives 0 updates.
        QTest::newRow("2") << 2 << 1 << 3;
        QTest::newRow("450") << 450 << 150 << 3;
        QTest::newRow("451") << 451 << 76 << 6;
        QTest::newRow("900") << 900 << 150 << 6;
        QTest::newRow("901") << 901 << 91 << 10;
        QTest::newRow("empty") << 0 << 0 << 3;
    }

    // The answer grows by whole user-perceived characters, 3, 6 or 10 at a time, 12 ms
    // apart, with one last pause after the whole text is shown.
    void reveal()
    {
        QFETCH(int, characters);
        QFETCH(int, updates);
        QFETCH(int, step);
        Chat c;
        const QString answer = graphemes(characters);
        QList<std::pair<Scheduler::Duration, QString>> shown;
        // Records the clock time and last message text at each change. The first record is the
        // empty assistant message, added before any pause.
        connect(c.chat.get(), &AskChatController::messagesChanged, this, [&] {
            shown << std::pair(c.h.screenClock->now(), c.chat->messages().last().text);
        });
        auto task = c.chat->appendStreamingAssistantMessage(answer);
        int pauses = 0;
        // The number of pauses equals the number of updates: the first update lands at time 0,
        // each later one a pause after the previous, and one pause follows the last.
        while (!task.isReady()) {
            c.h.screenClock->advance(AskChatController::revealPause);
            ++pauses;
        }
        QCOMPARE(shown.size(), updates + 1); // the empty message first
        QCOMPARE(shown.first().second, QString());
        QCOMPARE(pauses, updates);
        QCOMPARE(c.chat->messages().last().text, answer);
        QCOMPARE(c.chat->messages().last().role, Role::Assistant);
        for (int i = 1; i < shown.size(); ++i) {
            const QString &text = shown[i].second;
            QCOMPARE(shown[i].first, AskChatController::revealPause * (i - 1));
            QVERIFY(answer.startsWith(text));
            QVERIFY(endsOnBoundary(answer, text.size()));
            // graphemes(0) is empty, so count is just the number of boundaries after the start,
            // that is, the graphemes shown so far.
            const qsizetype count = graphemes(0).size() + [&] {
                QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
                qsizetype n = 0;
                while (finder.toNextBoundary() > 0)
                    ++n;
                return n;
            }();
            // Update i shows step × i graphemes, capped at the total. With 451 characters, update
            // 76 shows min(456, 451) = 451.
            QCOMPARE(count, std::min<qsizetype>(qsizetype(step) * i, characters));
        }
    }

    // Only "user" and "assistant" messages come back, in order with their stored ids; the
    // overlay stays as it was; a chat with messages is not restored over.
    void restore()
    {
        Chat c;
        // Only the exact lowercase roles survive, so "User" is dropped along with "system" and
        // "tool".
        c.h.on(kLatest, HttpPeer::Reply::json(200, R"({"session":{"id":"chat-9","scope_type":"client","messages":[)"
                                                   R"({"id":"a","role":"user","content":"Q1"},)"
                                                   R"({"id":"b","role":"system","content":"S"},)"
                                                   R"({"id":"c","role":"assistant","content":"A1"},)"
                                                   R"({"id":"d","role":"User","content":"X"},)"
                                                   R"({"id":"e","role":"tool","content":"T"}]}})"));
        QCoro::waitFor(c.chat->loadLatestAskChat());
        // The scope and scope id travel as query parameters.
        QCOMPARE(c.h.requests(), QStringList{"GET /ai/chat/latest?scope=client&scope_id=c-1"});
        QCOMPARE(c.chat->sessionId(), QStringLiteral("chat-9"));
        QCOMPARE(c.chat->messages(), (QList<AskChatMessage>{{"a", Role::User, "Q1"}, {"c", Role::Assistant, "A1"}}));
        QVERIFY(!c.chat->showChat());
        // A second load while messages exist sends no request, so the count stays at 1.
        QCoro::waitFor(c.chat->loadLatestAskChat());
        QCOMPARE(c.h.requests().size(), 1);

        // The field brings the overlay back; closing keeps the messages.
        QSignalSpy reopened(c.chat.get(), &AskChatController::reopened);
        // With messages present, reopening shows the overlay and emits reopened. It does so again
        // after the overlay is closed, hence a count of 2.
        c.chat->reopenAskChatIfNeeded();
        QVERIFY(c.chat->showChat());
        c.chat->setShowChat(false);
        QCOMPARE(c.chat->messages().size(), 2);
        c.chat->reopenAskChatIfNeeded();
        QCOMPARE(reopened.count(), 2);
    }

    void restoreWithoutMessages_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<std::optional<QString>>("session");
        // An empty stored session still sets its id, while a null session leaves none. Neither
        // case is an error, and neither reopens the overlay, because there are no messages.
        QTest::newRow("empty session") << QByteArray(R"({"session":{"id":"chat-2","scope_type":"client","messages":[]}})")
                                       << std::optional<QString>(QStringLiteral("chat-2"));
        QTest::newRow("none stored") << QByteArray(R"({"session":null})") << std::optional<QString>();
    }

    void restoreWithoutMessages()
    {
        QFETCH(QByteArray, reply);
        QFETCH(std::optional<QString>, session);
        Chat c;
        c.h.on(kLatest, HttpPeer::Reply::json(200, reply));
        QSignalSpy reopened(c.chat.get(), &AskChatController::reopened);
        QCoro::waitFor(c.chat->loadLatestAskChat());
        QCOMPARE(c.chat->sessionId(), session);
        QVERIFY(c.chat->messages().isEmpty());
        QCOMPARE(c.h.model->errorMessage(), std::nullopt);
        c.chat->reopenAskChatIfNeeded();
        QVERIFY(!c.chat->showChat());
        QCOMPARE(reopened.count(), 0);
    }

    // An answer that arrives after a reset belongs to the forgotten chat: dropped, and the
    // new chat is free to ask at once.
    void answerAfterResetIsDropped()
    {
        Chat c;
        c.h.on(kChat, HttpPeer::Reply::hang());
        c.chat->setText(QStringLiteral("Old question"));
        auto old = c.chat->askCurrentQuestion();
        QVERIFY(c.h.waitForRequests(1));
        // Reset while the request is held: asking ends at once and the messages and overlay are
        // cleared.
        c.chat->resetAskChat();
        QVERIFY(!c.chat->asking());
        QVERIFY(!c.chat->showChat());
        QVERIFY(c.chat->messages().isEmpty());

        // Releasing the old answer afterwards must neither add it nor adopt its session id.
        QVERIFY(c.h.peer.answerHeld(HttpPeer::Reply::json(200, answerReply("sess-old", "Old answer"))));
        QCoro::waitFor(std::move(old));
        QVERIFY(c.chat->messages().isEmpty());
        QCOMPARE(c.chat->sessionId(), std::nullopt);
        QVERIFY(!c.chat->asking());
    }

    // A restore that comes back after a reset, or after a question went out, is dropped.
    void staleRestoreIsDropped_data()
    {
        QTest::addColumn<bool>("question");
        QTest::newRow("question meanwhile") << true;
        QTest::newRow("reset meanwhile") << false;
    }

    void staleRestoreIsDropped()
    {
        QFETCH(bool, question);
        Chat c;
        c.h.on(kLatest, HttpPeer::Reply::hang());
        c.h.on(kChat, HttpPeer::Reply::json(200, answerReply("sess-new", "A")));
        // The restore is held while either a full question-and-answer runs or the chat is reset.
        // It is then released with a stored chat, which must be ignored.
        auto restore = c.chat->loadLatestAskChat();
        QVERIFY(c.h.waitForRequests(1));
        if (question)
            c.ask(QStringLiteral("New"));
        else
            c.chat->resetAskChat();
        QVERIFY(c.h.peer.answerHeld(HttpPeer::Reply::json(200, chatReply())));
        QCoro::waitFor(std::move(restore));
        // In the question case the two messages are the question and its answer, and the session
        // comes from that answer.
        QCOMPARE(c.chat->messages().size(), question ? 2 : 0);
        QCOMPARE(c.chat->sessionId(), question ? std::optional(QStringLiteral("sess-new")) : std::nullopt);
    }

    // A reveal whose message was cleared runs out without touching the new chat.
    void revealAfterResetChangesNothing()
    {
        Chat c;
        auto task = c.chat->appendStreamingAssistantMessage(graphemes(9));
        // The reset removes the message the reveal was filling. The clock then runs the task out
        // without emitting messagesChanged or touching the new draft.
        c.chat->resetAskChat();
        c.chat->setText(QStringLiteral("draft"));
        QSignalSpy changed(c.chat.get(), &AskChatController::messagesChanged);
        while (!task.isReady())
            c.h.screenClock->advance(AskChatController::revealPause);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(c.chat->text(), QStringLiteral("draft"));
    }

    void sendButton_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("scheduled");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("help");
        QTest::addColumn<bool>("enabled");
        using M = NoteScreenModel::SendMode;
        // A non-blank field gives the send mode; a blank one gives the follow-up mode. That mode
        // is disabled only for a scheduled meeting, so the "blanks" row stays enabled.
        QTest::newRow("draft") << "Why?" << false << int(M::send) << "" << "paperplane.circle" << "Send" << true;
        QTest::newRow("draft, scheduled") << "Why?" << true << int(M::send) << "" << "paperplane.circle" << "Send" << true;
        QTest::newRow("blanks") << "  " << false << int(M::writeFollowUp) << "Write follow-up email" << "envelope"
                                << "Write follow-up email" << true;
        QTest::newRow("scheduled, no draft") << "" << true << int(M::writeFollowUp) << "Write follow-up email"
                                             << "envelope" << "Write follow-up email" << false;
    }

    // The send button of a screen that is not recording (the recording rows run against
    // the sound server).
    void sendButton()
    {
        QFETCH(QString, field);
        QFETCH(bool, scheduled);
        QFETCH(int, mode);
        QFETCH(QString, title);
        QFETCH(QString, symbol);
        QFETCH(QString, help);
        QFETCH(bool, enabled);
        NoteScreenHarness h;
        // The harness serves one meeting, either with status "scheduled" or with no status.
        h.prepare(scheduled ? R"([{"id":"m-1","status":"scheduled"}])" : R"([{"id":"m-1"}])");
        auto screen = h.openLoaded();
        screen->askChat().setText(field);
        const NoteScreenModel::SendButton button = screen->sendButton();
        QCOMPARE(int(button.mode), mode);
        QCOMPARE(button.title, title);
        QCOMPARE(button.symbol, symbol);
        QCOMPARE(button.help, help);
        QCOMPARE(button.enabled, enabled);
        // hasAskDraft is true only if the field is non-empty after trimming.
        QCOMPARE(screen->hasAskDraft(), !field.trimmed().isEmpty());
    }

    // The meeting screen asks in its scope with its notes as context, and none when blank.
    void meetingQuestions()
    {
        NoteScreenHarness h;
        h.prepare(R"([{"id":"m-1"}])");
        auto screen = h.openLoaded();
        h.on(kChat, HttpPeer::Reply::json(200, answerReply("chat-1", "A")));
        screen->setRawNotes(QStringLiteral("\n  Talked about goals  \n"));
        // The context is the raw notes, trimmed, placed under a fixed heading.
        QCOMPARE(screen->currentAskContext(), QStringLiteral("# Current draft notes\nTalked about goals"));
        screen->askChat().setText(QStringLiteral("What next?"));
        QVERIFY(screen->sendButton().enabled);
        screen->pressSendButton();
        QVERIFY(screen->askChat().asking());
        // The button is disabled while the question is waiting.
        QVERIFY(!screen->sendButton().enabled);
        QVERIFY(h.waitForRequests(1));
        QTRY_VERIFY(!screen->askChat().asking());
        QCOMPARE(h.body(kChat), (QJsonObject{{"scope", "meeting"}, {"scope_id", "m-1"}, {"question", "What next?"},
                                             {"session_id", "chat-1"},
                                             {"context", "# Current draft notes\nTalked about goals"}}));
        h.screenClock->advance(1s);

        screen->setRawNotes(QStringLiteral(" \n"));
        // Notes that are only whitespace give no context, and the request then leaves the key out
        // entirely.
        QCOMPARE(screen->currentAskContext(), std::nullopt);
        screen->askChat().setText(QStringLiteral("Again?"));
        // submitAsk is a second way to ask; here it sends without going through the button.
        screen->submitAsk();
        QVERIFY(h.waitForRequests(2));
        QTRY_VERIFY(!screen->askChat().asking());
        QVERIFY(!h.body(kChat, 1).contains("context"));
        h.screenClock->advance(1s);
    }
};

// QTEST_GUILESS_MAIN runs on a QCoreApplication, since these tests create no widgets.
QTEST_GUILESS_MAIN(TestAskChat)
#include "tst_askchat.moc"
