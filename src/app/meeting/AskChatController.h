#pragma once

#include "components/AskChatMessage.h"
#include "platform/Scheduler.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace cobblewick {

class AppModel;

// The ask chat of one screen: the field's text, the exchange, the backend chat session it
// continues, the overlay flag and the pending question. Shared by the meeting screen and
// the client page, which differ in scope, scope id and context. Held by shared_ptr: its
// coroutines keep it alive until they end. Main thread.
class AskChatController final : public QObject, public std::enable_shared_from_this<AskChatController> {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QList<cobblewick::AskChatMessage> messages READ messages NOTIFY messagesChanged)
    Q_PROPERTY(std::optional<QString> sessionId READ sessionId NOTIFY sessionIdChanged)
    Q_PROPERTY(bool showChat READ showChat WRITE setShowChat NOTIFY showChatChanged)
    Q_PROPERTY(bool asking READ asking NOTIFY askingChanged)

public:
    using ContextProvider = std::function<std::optional<QString>()>;

    // The reveal shows this many user-perceived characters per step, by answer length.
    static int revealStep(qsizetype characters);
    static constexpr std::chrono::milliseconds revealPause{12};

    // scope is "meeting" or "client". The model must outlive the controller's work.
    static std::shared_ptr<AskChatController> create(AppModel &model, QString scope,
                                                     std::shared_ptr<Scheduler> scheduler = Scheduler::system());

    const QString &text() const { return m_text; }
    void setText(const QString &text);
    // The field holds more than white space.
    bool hasDraft() const;
    const QList<AskChatMessage> &messages() const { return m_messages; }
    const std::optional<QString> &sessionId() const { return m_sessionId; }
    bool showChat() const { return m_showChat; }
    // The overlay's close action passes false.
    void setShowChat(bool show);
    bool asking() const { return m_asking; }

    // The meeting or client questions are about; read when a question or restore starts.
    void setScopeId(std::optional<QString> scopeId) { m_scopeId = std::move(scopeId); }
    // Computed when a question goes out; none sends no context.
    void setContextProvider(ContextProvider provider) { m_contextProvider = std::move(provider); }

    // Sends the field's question; a blank one, or one while another waits, is ignored.
    QCoro::Task<void> askCurrentQuestion();
    // Appends an assistant message and reveals the answer in steps.
    QCoro::Task<void> appendStreamingAssistantMessage(QString answer);
    // Restores the scope's latest stored chat when the exchange is empty.
    QCoro::Task<void> loadLatestAskChat();
    // Forgets the exchange, the session and the field; answers and restores still on
    // their way are dropped.
    void resetAskChat();
    // Shows the overlay again when there is an exchange to show; emits reopened().
    void reopenAskChatIfNeeded();

signals:
    void textChanged();
    void messagesChanged();
    void sessionIdChanged();
    void showChatChanged();
    // The overlay was brought back by the field (the view animates this one).
    void reopened();
    void askingChanged();

private:
    AskChatController(AppModel &model, QString scope, std::shared_ptr<Scheduler> scheduler);

    void setMessages(QList<AskChatMessage> messages);
    void setSessionId(std::optional<QString> id);
    void setAsking(bool asking);
    void replaceMessage(const QString &id, const QString &text);

    AppModel &m_model;
    const QString m_scope;
    const std::shared_ptr<Scheduler> m_scheduler;
    std::optional<QString> m_scopeId;
    ContextProvider m_contextProvider;

    QString m_text;
    QList<AskChatMessage> m_messages;
    std::optional<QString> m_sessionId;
    bool m_showChat = false;
    bool m_asking = false;
    // Bumped by every reset: work begun before it writes nothing when its wait ends.
    quint64 m_generation = 0;
    // Counts questions sent; a restore that saw one go out is dropped.
    quint64 m_questionsSent = 0;
};

} // namespace cobblewick
