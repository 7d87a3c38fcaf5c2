/*
 * Runs the ask chat of one screen: the field's text, the exchange, the backend session id, the
 * overlay flag and the pending flag, each setter emitting its signal only when the value changes.
 * askCurrentQuestion posts the user's message, awaits the model's answer, records the session,
 * then hands the answer to appendStreamingAssistantMessage, which reveals it step by step on the
 * scheduler's clock. loadLatestAskChat fills an empty exchange from the scope's stored chat.
 * resetAskChat bumps m_generation, and askCurrentQuestion and loadLatestAskChat compare it after
 * their awaits so that results arriving after a reset write nothing. Each coroutine holds
 * shared_from_this() so the controller lives until the coroutine ends.
 */
#include "meeting/AskChatController.h"

#include "app/AppModel.h"
#include "meeting/SchedulerPause.h"

#include <QTextBoundaryFinder>
#include <QUuid>

namespace cobblewick {
namespace {

// A random UUID without braces, so every message gets its own id and replaceMessage finds only the
// message it created.
QString newMessageId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Where each user-perceived character ends.
QList<qsizetype> graphemeEnds(const QString &text)
{
    // Each entry is the UTF-16 offset just past one grapheme, so left(end) never cuts a surrogate
    // pair or a combining sequence in half.
    QList<qsizetype> ends;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // toNextBoundary() returns -1 once past the end, which ends the loop; empty text yields an
    // empty list.
    while (finder.toNextBoundary() > 0)
        ends << finder.position();
    return ends;
}

} // namespace

std::shared_ptr<AskChatController> AskChatController::create(AppModel &model, QString scope,
                                                             std::shared_ptr<Scheduler> scheduler)
{
    // The constructor is private, so std::make_shared cannot reach it; the object is built with
    // new and then wrapped.
    return std::shared_ptr<AskChatController>(new AskChatController(model, std::move(scope), std::move(scheduler)));
}

AskChatController::AskChatController(AppModel &model, QString scope, std::shared_ptr<Scheduler> scheduler)
    : m_model(model), m_scope(std::move(scope)), m_scheduler(std::move(scheduler))
{
}

int AskChatController::revealStep(qsizetype characters)
{
    // Longer answers reveal more per step: 300 characters take 100 steps of 3 (about 1.2 s at 12
    // ms each), 700 take 117 steps of 6, and 2000 take 200 steps of 10.
    if (characters <= 450)
        return 3;
    return characters <= 900 ? 6 : 10;
}

void AskChatController::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    emit textChanged();
}

bool AskChatController::hasDraft() const
{
    return !m_text.trimmed().isEmpty();
}

void AskChatController::setShowChat(bool show)
{
    if (m_showChat == show)
        return;
    m_showChat = show;
    emit showChatChanged();
}

QCoro::Task<void> AskChatController::askCurrentQuestion()
{
    // Keeps the controller alive across the await even if every other owner lets go.
    const auto self = shared_from_this();
    // Read before setText({}) below clears the field.
    const QString question = m_text.trimmed();
    if (question.isEmpty() || m_asking)
        co_return;
    setText({});
    setShowChat(true);
    setMessages(m_messages + QList{AskChatMessage{newMessageId(), AskChatMessage::Role::User, question}});
    setAsking(true);
    // Counted before the await so a restore already on its way sees the question and drops its
    // stored chat.
    ++m_questionsSent;
    const quint64 generation = m_generation;
    // The context is computed now, before the wait, and goes with this question only.
    const std::optional<QString> context = m_contextProvider ? m_contextProvider() : std::nullopt;

    const std::optional<ChatResponse> response = co_await m_model.ask(question, m_scope, m_scopeId, m_sessionId, context);
    if (generation != m_generation)
        co_return; // asked of a chat that has been reset since
    // A failed request leaves the user's message in place with no answer and frees the bar for
    // another question.
    if (!response) {
        setAsking(false);
        co_return;
    }
    // The session id is stored before the reveal, so a question asked during the reveal continues
    // the same session; asking is cleared first for the same reason.
    setSessionId(response->sessionId);
    setAsking(false);
    co_await appendStreamingAssistantMessage(response->answer);
}

QCoro::Task<void> AskChatController::appendStreamingAssistantMessage(QString answer)
{
    const auto self = shared_from_this();
    const QString id = newMessageId();
    // The empty assistant message appears at once; the loop below fills it in place by id.
    setMessages(m_messages + QList{AskChatMessage{id, AskChatMessage::Role::Assistant, QString()}});
    const QList<qsizetype> ends = graphemeEnds(answer);
    const qsizetype n = ends.size();
    if (n == 0)
        co_return;
    const int step = revealStep(n);
    // Each pause ends on the reveal's own beat, a whole number of pauses from its start, so
    // the time the window takes to show a step is not added to the reveal's length.
    const Scheduler::Duration start = m_scheduler->now();
    qsizetype steps = 0;
    // With 7 graphemes and a step of 3, shown runs 3, 6, 7; a pause follows every step, the last
    // one included, and the loop returns after it.
    for (qsizetype shown = std::min<qsizetype>(n, step);; shown = std::min<qsizetype>(n, shown + step)) {
        // If a reset has cleared the exchange meanwhile, the id is gone and replaceMessage changes
        // nothing.
        replaceMessage(id, answer.left(ends[shown - 1]));
        const Scheduler::Duration beat = start + ++steps * Scheduler::Duration(revealPause);
        // If the previous step ran late the wait shrinks, and it is clamped at zero rather than
        // going negative.
        co_await SchedulerPause{*m_scheduler, this, std::max(beat - m_scheduler->now(), Scheduler::Duration::zero())};
        if (shown == n)
            co_return;
    }
}

QCoro::Task<void> AskChatController::loadLatestAskChat()
{
    const auto self = shared_from_this();
    // An exchange already on screen, restored or asked, is never overwritten by the stored one.
    if (!m_messages.isEmpty())
        co_return;
    const quint64 generation = m_generation;
    const quint64 questionsSent = m_questionsSent;
    const std::optional<ChatSession> session = co_await m_model.latestChat(m_scope, m_scopeId);
    // A reset or a question since the request went out makes the stored chat out of date.
    if (!session || generation != m_generation || questionsSent != m_questionsSent)
        co_return;
    QList<AskChatMessage> restored;
    for (const ChatHistoryMessage &stored : session->messages) {
        // Stored messages with any other role are skipped.
        if (stored.role == ChatHistoryMessage::roleUser)
            restored << AskChatMessage{stored.id, AskChatMessage::Role::User, stored.content};
        else if (stored.role == ChatHistoryMessage::roleAssistant)
            restored << AskChatMessage{stored.id, AskChatMessage::Role::Assistant, stored.content};
    }
    setSessionId(session->id);
    setMessages(std::move(restored));
}

void AskChatController::resetAskChat()
{
    // Bumped first, so every coroutine now waiting drops its result on resuming.
    ++m_generation;
    setText({});
    setMessages({});
    setSessionId(std::nullopt);
    setShowChat(false);
    // The question still out belongs to the forgotten chat.
    setAsking(false);
}

void AskChatController::reopenAskChatIfNeeded()
{
    // Nothing to show, or already shown: no signal, so reopened() fires only when the overlay
    // really comes back.
    if (m_messages.isEmpty() || m_showChat)
        return;
    setShowChat(true);
    emit reopened();
}

void AskChatController::setMessages(QList<AskChatMessage> messages)
{
    // Whole lists are compared, so an identical list sends no signal.
    if (m_messages == messages)
        return;
    m_messages = std::move(messages);
    emit messagesChanged();
}

void AskChatController::setSessionId(std::optional<QString> id)
{
    if (m_sessionId == id)
        return;
    m_sessionId = std::move(id);
    emit sessionIdChanged();
}

void AskChatController::setAsking(bool asking)
{
    if (m_asking == asking)
        return;
    m_asking = asking;
    emit askingChanged();
}

void AskChatController::replaceMessage(const QString &id, const QString &text)
{
    // The first message with the id is replaced as an assistant message; no match means no change
    // and no signal.
    for (qsizetype i = 0; i < m_messages.size(); ++i) {
        if (m_messages[i].id == id) {
            m_messages[i] = AskChatMessage{id, AskChatMessage::Role::Assistant, text};
            emit messagesChanged();
            return;
        }
    }
}

} // namespace cobblewick
