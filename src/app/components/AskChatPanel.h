#pragma once

#include "AskChatMessage.h"

#include <QList>
#include <QWidget>

#include <functional>

class QPropertyAnimation;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace cobblewick {

class AppPopupPanel;

// The ask chat popup: the host's conversation as bubbles (questions plain at the trailing
// edge, answers as compact Markdown at the leading edge) and a thinking row while an answer
// is pending. The host owns the conversation and hands every new value in; the panel keeps
// the newest entry in view: after each change of the messages it scrolls to the last one
// (eased, or at once while an answer grows step by step), when thinking starts to the
// thinking row (that one wins when one update does both), never for the values shown when
// the list first appears; a list that comes back after being emptied opens at its start.
class AskChatPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int scrollDurationMs = 180;
    static constexpr int bubbleMaxWidth = 410;

    AskChatPanel(const QString &title, const QList<AskChatMessage> &messages, bool isThinking,
                 std::function<void()> onClose, QWidget *parent = nullptr);
    ~AskChatPanel() override;

    void setMessages(const QList<AskChatMessage> &messages);
    void setThinking(bool isThinking);
    const QList<AskChatMessage> &messages() const { return m_messages; }
    bool isThinking() const { return m_thinking; }

private:
    // GrownMessage: the last message took a longer text under its id (a reveal's step).
    enum class ScrollTarget { None, LastMessage, GrownMessage, Thinking };
    class Bubble;

    bool listShown() const { return !m_messages.isEmpty() || m_thinking; }
    void syncBubbles();
    // Shows the list or the empty state; wasShown: the list showed before the change.
    void showContent(bool wasShown);
    void requestScroll(ScrollTarget target);
    void applyScroll();

    QList<AskChatMessage> m_messages;
    bool m_thinking = false;
    ScrollTarget m_pendingScroll = ScrollTarget::None;

    AppPopupPanel *m_panel;
    QStackedWidget *m_stack;
    QWidget *m_empty;
    QScrollArea *m_scroll;
    QVBoxLayout *m_rows;
    QList<Bubble *> m_bubbles;
    QWidget *m_thinkingRow;
    QPropertyAnimation *m_scrollAnimation;
};

} // namespace cobblewick
