#include "AskChatPanel.h"

#include "AppPopupPanel.h"
#include "EmptyStateView.h"
#include "MarkdownView.h"
#include "style/AppStyle.h"
#include "style/ToneLabel.h"

#include <QCoreApplication>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

namespace cobblewick {

namespace {

constexpr int sideSpace = 80;
constexpr int radius = 13;
constexpr int thinkingMaxWidth = 180;
const char *const thinkingId = "thinking";

// The rounded body of a bubble: the control background with a separator border for the
// assistant's side, the accent at low opacity for the user's.
class BubbleFrame : public QWidget {
public:
    BubbleFrame(bool accent, QWidget *parent)
        : QWidget(parent)
        , m_accent(accent)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(14, 10, 14, 10);
        layout->setSpacing(0);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(m_accent ? AppStyle::accent(palette(), 0.3) : AppStyle::separator(palette()), 1));
        painter.setBrush(m_accent ? AppStyle::accent(palette(), 0.18) : palette().color(QPalette::Base));
        painter.drawRoundedRect(shape, radius, radius);
    }

private:
    bool m_accent;
};

// A question as typed: plain, selectable, 14 px with 3 px between lines.
class QuestionText : public SelectableTextView {
public:
    explicit QuestionText(QWidget *parent)
        : SelectableTextView(parent)
    {
        setObjectName(QStringLiteral("askChatQuestion"));
    }

    void setQuestion(const QString &text) { setSpacedText(text, AppStyle::font(14), 3); }
};

// Activates the layouts in `root` from the innermost out, each handing its new size up.
void settleLayouts(QWidget *root)
{
    const QList<QWidget *> inner = root->findChildren<QWidget *>();
    for (auto it = inner.crbegin(); it != inner.crend(); ++it) {
        if ((*it)->layout())
            (*it)->layout()->activate();
    }
    if (root->layout())
        root->layout()->activate();
}

} // namespace

// One message's row: the bubble at its side, with at least 80 px left free at the other.
class AskChatPanel::Bubble : public QWidget {
public:
    Bubble(const AskChatMessage &message, QWidget *parent)
        : QWidget(parent)
        , m_message(message)
    {
        const bool user = message.role == AskChatMessage::Role::User;
        setObjectName(user ? QStringLiteral("askChatQuestionRow") : QStringLiteral("askChatAnswerRow"));
        setProperty("messageId", message.id);
        auto *frame = new BubbleFrame(user, this);
        frame->setObjectName(QStringLiteral("askChatBubble"));
        frame->setMaximumWidth(AskChatPanel::bubbleMaxWidth);
        if (user) {
            m_question = new QuestionText(frame);
            m_question->setQuestion(message.text);
            frame->layout()->addWidget(m_question);
            frame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        } else {
            m_answer = new MarkdownView(message.text, true, frame);
            m_answer->setObjectName(QStringLiteral("askChatAnswer"));
            frame->layout()->addWidget(m_answer);
            frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        }
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        auto *space = new QSpacerItem(sideSpace, 0, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum);
        if (user) {
            row->addSpacerItem(space);
            row->addWidget(frame, 0, Qt::AlignVCenter);
        } else {
            row->addWidget(frame, 1, Qt::AlignVCenter);
            row->addSpacerItem(space);
        }
    }

    const AskChatMessage &message() const { return m_message; }

    // Takes a new value of the same message (the same id and role).
    void update(const AskChatMessage &message)
    {
        if (message.text != m_message.text) {
            if (m_question)
                m_question->setQuestion(message.text);
            else
                m_answer->setMarkdown(message.text);
        }
        m_message = message;
    }

private:
    AskChatMessage m_message;
    QuestionText *m_question = nullptr;
    MarkdownView *m_answer = nullptr;
};

AskChatPanel::AskChatPanel(const QString &title, const QList<AskChatMessage> &messages, bool isThinking,
                           std::function<void()> onClose, QWidget *parent)
    : QWidget(parent)
    , m_messages(messages)
    , m_thinking(isThinking)
{
    setObjectName(QStringLiteral("askChatPanel"));

    m_stack = new QStackedWidget;
    m_stack->setObjectName(QStringLiteral("askChatContent"));
    m_stack->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    m_empty = new EmptyStateView(QStringLiteral("bubble.left.and.text.bubble.right"),
                                 QStringLiteral("Ask anything about this context."));
    m_empty->setObjectName(QStringLiteral("askChatEmpty"));
    m_stack->addWidget(m_empty);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("askChatList"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->viewport()->setAutoFillBackground(false);
    // The scroll bar ends above the card's rounded corner.
    auto *corner = new QWidget;
    corner->setObjectName(QStringLiteral("askChatScrollCorner"));
    corner->setFixedHeight(AppPopupPanel::cornerRadius);
    m_scroll->addScrollBarWidget(corner, Qt::AlignBottom);
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("askChatRows"));
    m_rows = new QVBoxLayout(list);
    m_rows->setContentsMargins(18, 18, 18, 18);
    m_rows->setSpacing(14);

    m_thinkingRow = new QWidget(list);
    m_thinkingRow->setObjectName(QStringLiteral("askThinkingRow"));
    m_thinkingRow->setProperty("messageId", QString::fromLatin1(thinkingId));
    {
        auto *frame = new BubbleFrame(false, m_thinkingRow);
        frame->setObjectName(QStringLiteral("askThinkingBubble"));
        frame->setFixedWidth(thinkingMaxWidth);
        auto *inner = new QHBoxLayout;
        inner->setSpacing(8);
        auto *spinner = new QProgressBar(frame);
        spinner->setObjectName(QStringLiteral("askThinkingIndicator"));
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedSize(28, 6);
        auto *label = new ToneLabel(ToneLabel::secondary, QStringLiteral("Thinking..."), frame);
        label->setFont(AppStyle::font(14));
        inner->addWidget(spinner);
        inner->addWidget(label);
        inner->addStretch(1);
        static_cast<QVBoxLayout *>(frame->layout())->addLayout(inner);
        auto *row = new QHBoxLayout(m_thinkingRow);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(frame);
        row->addStretch(1);
    }
    m_rows->addWidget(m_thinkingRow);
    m_rows->addStretch(1);
    m_scroll->setWidget(list);
    // The content area's tint shows through the list (the scroll area fills its widget).
    list->setAutoFillBackground(false);
    m_stack->addWidget(m_scroll);

    m_scrollAnimation = new QPropertyAnimation(m_scroll->verticalScrollBar(), "value", this);
    m_scrollAnimation->setObjectName(QStringLiteral("askChatScrollAnimation"));
    m_scrollAnimation->setDuration(scrollDurationMs);
    m_scrollAnimation->setEasingCurve(QEasingCurve::OutCubic);

    m_panel = new AppPopupPanel(title, std::nullopt, std::move(onClose), {}, m_stack, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_panel);

    // The values the panel opens with show the list's beginning: no scroll.
    syncBubbles();
    showContent(listShown());
}

AskChatPanel::~AskChatPanel() = default;

void AskChatPanel::setMessages(const QList<AskChatMessage> &messages)
{
    if (messages == m_messages)
        return;
    const bool wasShown = listShown();
    // The same last message with a new text: a step of an answer's reveal.
    const bool grown = !m_messages.isEmpty() && !messages.isEmpty() && m_messages.last().id == messages.last().id;
    m_messages = messages;
    syncBubbles();
    showContent(wasShown);
    if (wasShown && !m_messages.isEmpty())
        requestScroll(grown ? ScrollTarget::GrownMessage : ScrollTarget::LastMessage);
}

void AskChatPanel::setThinking(bool isThinking)
{
    if (isThinking == m_thinking)
        return;
    const bool wasShown = listShown();
    m_thinking = isThinking;
    showContent(wasShown);
    if (wasShown && isThinking)
        requestScroll(ScrollTarget::Thinking);
}

void AskChatPanel::syncBubbles()
{
    // Rows are kept while their message keeps its id and role, so a growing answer keeps
    // its bubble; from the first mismatch on, rows are made anew.
    qsizetype kept = 0;
    while (kept < m_bubbles.size() && kept < m_messages.size()
           && m_bubbles[kept]->message().id == m_messages[kept].id
           && m_bubbles[kept]->message().role == m_messages[kept].role) {
        m_bubbles[kept]->update(m_messages[kept]);
        ++kept;
    }
    while (m_bubbles.size() > kept)
        delete m_bubbles.takeLast();
    for (qsizetype i = kept; i < m_messages.size(); ++i) {
        auto *bubble = new Bubble(m_messages[i], m_scroll->widget());
        m_rows->insertWidget(int(i), bubble);
        bubble->show();
        m_bubbles.append(bubble);
    }
}

void AskChatPanel::showContent(bool wasShown)
{
    m_thinkingRow->setVisible(m_thinking);
    const bool shown = listShown();
    m_stack->setCurrentWidget(shown ? static_cast<QWidget *>(m_scroll) : m_empty);
    if (shown == wasShown)
        return;
    // The list went or came back: what was on its way scrolls nothing more, and a new
    // conversation opens at its beginning, not at the old one's offset.
    m_pendingScroll = ScrollTarget::None;
    m_scrollAnimation->stop();
    m_scroll->verticalScrollBar()->setValue(0);
}

void AskChatPanel::requestScroll(ScrollTarget target)
{
    const bool posted = m_pendingScroll != ScrollTarget::None;
    if (m_pendingScroll != ScrollTarget::Thinking)
        m_pendingScroll = target;
    if (!posted)
        QMetaObject::invokeMethod(this, &AskChatPanel::applyScroll, Qt::QueuedConnection);
}

void AskChatPanel::applyScroll()
{
    const ScrollTarget target = std::exchange(m_pendingScroll, ScrollTarget::None);
    QWidget *row = target == ScrollTarget::Thinking ? m_thinkingRow
                   : m_bubbles.isEmpty()            ? nullptr
                                                    : static_cast<QWidget *>(m_bubbles.last());
    if (!row || !row->isVisible())
        return;
    // A changed height climbs the nested layouts one posted request per level (text, bubble,
    // row, list), so the list may not know it yet: settle them from the inside out, then let
    // the scroll area take the list's new height.
    for (QWidget *bubble : std::as_const(m_bubbles))
        settleLayouts(bubble);
    settleLayouts(m_thinkingRow);
    m_rows->activate();
    QEvent layoutRequest(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(m_scroll, &layoutRequest);

    // The row's bottom, with the list's bottom inset, at the bottom of the visible area.
    QScrollBar *bar = m_scroll->verticalScrollBar();
    const int bottom = row->geometry().bottom() + 1 + m_rows->contentsMargins().bottom();
    const int value = std::clamp(bottom - m_scroll->viewport()->height(), bar->minimum(), bar->maximum());
    m_scrollAnimation->stop();
    if (value == bar->value())
        return;
    // A revealed answer grows every few milliseconds: an eased scroll started again at each
    // step would trail it by a step for as long as it grows, so it follows at once.
    if (target == ScrollTarget::GrownMessage) {
        bar->setValue(value);
        return;
    }
    m_scrollAnimation->setStartValue(bar->value());
    m_scrollAnimation->setEndValue(value);
    m_scrollAnimation->start();
}

} // namespace cobblewick
