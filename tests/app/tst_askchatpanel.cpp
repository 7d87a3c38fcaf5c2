/*
 * Tests the ask-chat panel through its widget tree. Each test builds a Fixture that owns a panel
 * in a window and drives it with setMessages and setThinking. It then finds inner widgets by
 * object name or by their "messageId" property, and checks the shown page, bubble geometry, text
 * handling and scroll position. Scroll checks go through finishScroll, which jumps the panel's
 * scroll animation to its end and reports whether one had started, so a test can tell an eased
 * scroll from an instant one or none. The order is always: build a fixture, apply updates, call
 * finishScroll, then read the scroll bar.
 */
#include "RevealedAnswer.h"
#include "ViewTest.h"
#include "components/AppPopupPanel.h"
#include "components/AskChatPanel.h"
#include "components/MarkdownView.h"
#include "components/OverlayShadow.h"

#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextDocument>
#include <QTextEdit>

using namespace cobblewick;

namespace {

using Role = AskChatMessage::Role;

// Builds a user message with the given id and text; the next line builds the assistant
// counterpart.
AskChatMessage question(const QString &id, const QString &text) { return {id, Role::User, text}; }
AskChatMessage answer(const QString &id, const QString &text) { return {id, Role::Assistant, text}; }

// Returns 2 × pairs messages alternating question and answer with ids q0, a0, q1, a1 and so on,
// each answer a three-item markdown list. For example, conversation(8) gives 16 messages, which
// the tests expect to overflow the default 560×420 panel.
QList<AskChatMessage> conversation(int pairs)
{
    QList<AskChatMessage> out;
    for (int i = 0; i < pairs; ++i) {
        out << question(QStringLiteral("q%1").arg(i), QStringLiteral("What came up in part %1?").arg(i));
        out << answer(QStringLiteral("a%1").arg(i),
                      QStringLiteral("- The client named **goal %1**\n- One obstacle\n- A next step").arg(i));
    }
    return out;
}

// Members are declared closes, panel, window, so closes is zeroed and panel is built before window
// is made from it. Reordering them would hand floated or host an unset pointer.
struct Fixture {
    // overlay: floated as the meeting screen floats it, at a fixed size over a larger
    // screen with its shadow; otherwise in a window's layout.
    Fixture(const QList<AskChatMessage> &messages, bool thinking, QSize size = {560, 420}, bool overlay = false)
        : panel(new AskChatPanel(QStringLiteral("Ask about this meeting"), messages, thinking, [this] { ++closes; }))
        , window(overlay ? floated(panel, size) : viewtest::host(panel, size, 0))
    {
    }

    // Puts the panel, at its fixed size, in a window 400 px wider and 300 px taller. For example,
    // 560×420 gives a 960×720 window with the panel at x 34 and y 720 − 96 − 420 = 204, so the
    // panel ends 96 px above the window's bottom.
    static std::unique_ptr<QWidget> floated(QWidget *panel, QSize size)
    {
        auto window = std::make_unique<QWidget>();
        window->resize(size + QSize(400, 300));
        panel->setParent(window.get());
        panel->setFixedSize(size);
        addOverlayShadow(panel);
        panel->move(34, window->height() - 96 - size.height());
        window->show();
        viewtest::settle();
        return window;
    }
    // Releases the window from the unique_ptr and deletes it through the event loop instead of at
    // once; in floated the panel is the window's child and goes with it.
    ~Fixture() { window.release()->deleteLater(); }

    // Expects the panel to hold a scroll area named askChatList and returns its vertical bar,
    // whose value and maximum the scroll tests compare.
    QScrollBar *bar() const { return panel->findChild<QScrollArea *>(QStringLiteral("askChatList"))->verticalScrollBar(); }
    // Expects the animation object to exist whether or not a scroll ever ran, since finishScroll
    // dereferences it in the empty state too.
    QPropertyAnimation *animation() const
    {
        return panel->findChild<QPropertyAnimation *>(QStringLiteral("askChatScrollAnimation"));
    }
    // The visible page of the askChatContent stack; tests expect askChatEmpty with no messages and
    // no thinking, and askChatList otherwise.
    QWidget *current() const { return panel->findChild<QStackedWidget *>(QStringLiteral("askChatContent"))->currentWidget(); }
    // Counts only children shown relative to the panel, so rows the panel keeps hidden do not
    // count.
    QList<QWidget *> rows(const QString &name) const
    {
        QList<QWidget *> out;
        for (QWidget *w : panel->findChildren<QWidget *>(name))
            if (w->isVisibleTo(panel))
                out << w;
        return out;
    }
    // First child whose messageId property equals id, or nullptr when none does. Callers
    // dereference the result directly, and the thinking row answers to "thinking".
    QWidget *row(const QString &id) const
    {
        for (QWidget *w : panel->findChildren<QWidget *>())
            if (w->property("messageId").toString() == id)
                return w;
        return nullptr;
    }
    // Lets the posted scroll run and its animation reach its end; false when none started.
    bool finishScroll()
    {
        viewtest::settle();
        QPropertyAnimation *a = animation();
        if (a->state() != QAbstractAnimation::Running)
            return false;
        // Setting the time to the duration applies the animation's end value, so the bar lands
        // where the eased scroll would have stopped.
        a->setCurrentTime(a->duration());
        return true;
    }

    // Counts calls of the close callback passed to the panel.
    int closes = 0;
    AskChatPanel *panel;
    std::unique_ptr<QWidget> window;
};

} // namespace

class AskChatPanelTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { viewtest::installStyle(); }

    // Walks the panel through empty, thinking only, one question, then empty again, checking the
    // page and row counts at each step.
    void showsTheEmptyStateTheListOrTheThinkingRowAlone()
    {
        Fixture f({}, false);
        QCOMPARE(f.current()->objectName(), QStringLiteral("askChatEmpty"));
        QVERIFY(f.panel->findChild<QWidget *>(QStringLiteral("emptyStateTitle")));

        f.panel->setThinking(true);
        QCOMPARE(f.current()->objectName(), QStringLiteral("askChatList"));
        QCOMPARE(f.rows(QStringLiteral("askThinkingRow")).size(), 1);
        QCOMPARE(f.rows(QStringLiteral("askChatBubble")).size(), 0);

        f.panel->setMessages({question("q", "Hello?")});
        // Messages are set before thinking is cleared, so the list page stays up and only the
        // thinking row should go.
        f.panel->setThinking(false);
        QCOMPARE(f.rows(QStringLiteral("askThinkingRow")).size(), 0);
        QCOMPARE(f.rows(QStringLiteral("askChatQuestionRow")).size(), 1);

        f.panel->setMessages({});
        QCOMPARE(f.current()->objectName(), QStringLiteral("askChatEmpty"));
        // Falling back to the empty state must not start a scroll.
        QVERIFY(!f.finishScroll());
    }

    void closeCallsTheHostOnce()
    {
        Fixture f(conversation(1), false);
        // Clicking popupClose must call the callback once and leave the panel shown, since hiding
        // is left to the host.
        QTest::mouseClick(f.panel->findChild<QWidget *>(QStringLiteral("popupClose")), Qt::LeftButton);
        QCOMPARE(f.closes, 1);
        QVERIFY(f.panel->isVisible());
    }

    // The always-shown scroll bar ends above the card's rounded bottom corner.
    void theScrollBarStaysInsideTheCard()
    {
        // Six pairs make the list long enough for the bar to be visible.
        Fixture f(conversation(6), false);
        QScrollBar *bar = f.bar();
        QVERIFY(bar->isVisible());
        // The bar's rectangle in panel coordinates: its right edge must be the panel's last column
        // and its bottom must stay above the corner radius.
        const QRect onPanel(bar->mapTo(f.panel, QPoint(0, 0)), bar->size());
        QCOMPARE(onPanel.right(), f.panel->width() - 1);
        QVERIFY(onPanel.bottom() < f.panel->height() - AppPopupPanel::cornerRadius);
    }

    void bubblesSitAtTheirSidesAndWidths()
    {
        const QString longQuestion = QStringLiteral("Could you list every commitment the client made today, with the "
                                                    "dates they gave and who else is involved in each one?");
        Fixture f({question("q1", "Why?"), answer("a1", "Yes."), question("q2", longQuestion)}, false);
        const QList<QWidget *> frames = f.rows(QStringLiteral("askChatBubble"));
        QCOMPARE(frames.size(), 3);
        QWidget *shortQ = f.row("q1")->findChild<QWidget *>(QStringLiteral("askChatBubble"));
        QWidget *oneWordAnswer = f.row("a1")->findChild<QWidget *>(QStringLiteral("askChatBubble"));
        QWidget *longQ = f.row("q2")->findChild<QWidget *>(QStringLiteral("askChatBubble"));
        const int rowWidth = f.row("q1")->width();

        // A question hugs its text at the trailing edge.
        auto *text = shortQ->findChild<QTextEdit *>(QStringLiteral("askChatQuestion"));
        QCOMPARE(shortQ->geometry().right(), rowWidth - 1);
        // A short question's bubble may be no wider than its text's ideal width plus 30 px.
        QVERIFY2(shortQ->width() <= int(text->document()->idealWidth()) + 28 + 2, qPrintable(QString::number(shortQ->width())));
        QVERIFY(shortQ->width() < 100);
        // An answer takes the full 410 at the leading edge, however short.
        QCOMPARE(oneWordAnswer->x(), 0);
        QCOMPARE(oneWordAnswer->width(), AskChatPanel::bubbleMaxWidth);
        // A long question wraps within 410 and shows whole.
        QCOMPARE(longQ->width(), AskChatPanel::bubbleMaxWidth);
        QCOMPARE(longQ->geometry().right(), rowWidth - 1);
        auto *longText = longQ->findChild<QTextEdit *>(QStringLiteral("askChatQuestion"));
        QVERIFY(longText->height() >= longText->heightForWidth(longText->width()));
        QVERIFY(longText->height() > 2 * longText->fontMetrics().height());

        // In a narrow panel bubbles keep 80 px from the opposite edge.
        Fixture narrow({question("q1", longQuestion), answer("a1", "Yes.")}, false, {360, 420});
        QWidget *q = narrow.row("q1")->findChild<QWidget *>(QStringLiteral("askChatBubble"));
        QWidget *a = narrow.row("a1")->findChild<QWidget *>(QStringLiteral("askChatBubble"));
        const int width = narrow.row("q1")->width();
        QVERIFY(q->x() >= 80);
        QVERIFY(a->geometry().right() <= width - 1 - 80);
        QVERIFY(a->width() >= width - 80 - 12);
    }

    void questionsArePlainAnswersAreMarkdown()
    {
        // The question's markdown and tag must appear literally, while the answer is rendered, so
        // its asterisks are gone.
        Fixture f({question("q", "**bold** and <b>tag</b>"), answer("a", "**bold** answer")}, false);
        auto *q = f.row("q")->findChild<QTextEdit *>(QStringLiteral("askChatQuestion"));
        QCOMPARE(q->document()->toPlainText(), QStringLiteral("**bold** and <b>tag</b>"));
        QVERIFY(q->textInteractionFlags() & Qt::TextSelectableByMouse);
        auto *a = f.row("a")->findChild<MarkdownView *>(QStringLiteral("askChatAnswer"));
        QVERIFY(a->isCompact());
        QCOMPARE(a->document()->toPlainText(), QStringLiteral("bold answer"));
    }

    void initialValuesShowTheBeginning()
    {
        // Starting with eight pairs and thinking already on shows the top: no scroll runs although
        // the list overflows.
        Fixture f(conversation(8), true);
        QVERIFY(!f.finishScroll());
        QVERIFY(f.bar()->maximum() > 0);
        QCOMPARE(f.bar()->value(), 0);

        // The empty state giving way to a long restored conversation scrolls nothing either.
        Fixture g({}, false);
        g.panel->setMessages(conversation(8));
        QVERIFY(!g.finishScroll());
        QCOMPARE(g.bar()->value(), 0);
    }

    void appendsRevealStepsAndThinkingScrollToTheEnd()
    {
        Fixture f(conversation(6), false);
        QList<AskChatMessage> messages = conversation(6);
        // Asserts one eased scroll of scrollDurationMs with OutCubic easing that ends at the bar's
        // maximum; step labels the failing stage.
        const auto expectScrollToEnd = [&f](const char *step) {
            QVERIFY2(f.finishScroll(), step);
            QCOMPARE(f.animation()->duration(), AskChatPanel::scrollDurationMs);
            QCOMPARE(f.animation()->easingCurve().type(), QEasingCurve::OutCubic);
            QVERIFY2(f.bar()->maximum() > 0, step);
            QCOMPARE(f.bar()->value(), f.bar()->maximum());
        };

        messages << question("q-new", "And the next step?");
        f.panel->setMessages(messages);
        expectScrollToEnd("append");

        // The bar is reset to the top before each step, so a passing check proves the step itself
        // scrolled.
        f.bar()->setValue(0);
        f.panel->setThinking(true);
        expectScrollToEnd("thinking rises");

        // Thinking falls: the row goes, nothing scrolls.
        f.bar()->setValue(0);
        f.panel->setThinking(false);
        QVERIFY(!f.finishScroll());
        QCOMPARE(f.bar()->value(), 0);

        // An answer revealed step by step (a few characters every 12 ms) follows its
        // bottom at once: after every step, however little it grew, the view sits at its
        // maximum, with no eased scroll left to trail it.
        const QString full = QStringLiteral("The next step is a short daily note.\n\n- Write it at 5 pm\n- Share it "
                                            "on Fridays\n- Review it together in two weeks\n\nThat keeps it small.");
        // The answer starts empty, so its bubble's appearance is the eased scroll; the growth
        // steps after it must not animate.
        messages << answer("a-new", QString());
        f.panel->setMessages(messages);
        expectScrollToEnd("the answer's bubble");
        // Grows the answer 6 characters a step. At shown = 60, 120 and so on the bar is first put
        // back to the top, and the step must still end at the maximum with no animation running.
        for (int shown = 6; shown <= full.size(); shown += 6) {
            messages.last() = answer("a-new", full.left(shown));
            if (shown % 60 == 0)
                f.bar()->setValue(0); // the reader scrolled away meanwhile
            f.panel->setMessages(messages);
            QVERIFY(!f.finishScroll());
            QVERIFY2(f.bar()->value() == f.bar()->maximum(),
                     qPrintable(QStringLiteral("after %1 characters: %2 of %3")
                                    .arg(shown)
                                    .arg(f.bar()->value())
                                    .arg(f.bar()->maximum())));
        }
    }

    // An answer revealed a few characters at a time keeps its end in view: after every
    // step, the last one too where it starts a new line, the view sits at its maximum,
    // alone and floated as the meeting screen floats the panel.
    void everyRevealStepEndsAtTheBottom_data()
    {
        // One run with the panel in a window's layout and one floated over a larger window with
        // its shadow.
        QTest::addColumn<bool>("overlay");
        QTest::newRow("alone") << false;
        QTest::newRow("floated over a screen") << true;
    }

    void everyRevealStepEndsAtTheBottom()
    {
        QFETCH(bool, overlay);
        Fixture f(conversation(6), false, {560, 420}, overlay);
        QList<AskChatMessage> messages = conversation(6);
        // Appending the question and an empty answer together starts the eased scroll that
        // finishScroll completes on the next line.
        messages << question("q-new", "And the next step?") << answer("a-new", QString());
        f.panel->setMessages(messages);
        QVERIFY(f.finishScroll());
        auto *view = f.row("a-new")->findChild<MarkdownView *>(QStringLiteral("askChatAnswer"));
        // The full text comes from testing::answerEndingOnANewLine for the answer view's current
        // width.
        const QString full = testing::answerEndingOnANewLine(view->width());
        int heightBefore = 0;
        // Steps by 3 and clamps to the full length, so the last step shows the whole text exactly
        // once; for a 50-character text the steps are 3, 6, …, 48, 50, and the break follows that
        // final check.
        for (qsizetype shown = 3;; shown = std::min(full.size(), shown + 3)) {
            // Recorded before each step, so after the loop it holds the height before the final
            // step, which the check after the loop must see exceeded.
            heightBefore = view->height();
            messages.last() = answer("a-new", full.left(shown));
            f.panel->setMessages(messages);
            QVERIFY(!f.finishScroll());
            viewtest::settle();
            QVERIFY2(f.bar()->value() == f.bar()->maximum(),
                     qPrintable(QStringLiteral("after %1 of %2 characters: %3 of %4")
                                    .arg(shown)
                                    .arg(full.size())
                                    .arg(f.bar()->value())
                                    .arg(f.bar()->maximum())));
            if (shown == full.size())
                break;
        }
        QVERIFY2(view->height() > heightBefore, "the last step starts a line");
        QVERIFY(view->height() >= view->heightForWidth(view->width()));
    }

    // A reset empties the list; the next conversation in the same panel opens at its start,
    // also when the reset came while a scroll was under way.
    void aResetThenANewConversationOpensAtItsStart_data()
    {
        // Runs the reset once after the append's scroll has finished and once while that scroll is
        // still animating.
        QTest::addColumn<bool>("midScroll");
        QTest::newRow("after the scroll") << false;
        QTest::newRow("during the scroll") << true;
    }

    void aResetThenANewConversationOpensAtItsStart()
    {
        QFETCH(bool, midScroll);
        Fixture f(conversation(8), false);
        QList<AskChatMessage> messages = conversation(8);
        messages << question("q-new", "Anything else?");
        f.panel->setMessages(messages);
        viewtest::settle();
        // The appended question must have started a scroll that is still running when the reset
        // comes.
        QCOMPARE(f.animation()->state(), QAbstractAnimation::Running);
        if (!midScroll) {
            f.finishScroll();
            QVERIFY(f.bar()->value() > 0);
        }
        f.panel->setMessages({});
        QList<AskChatMessage> next = conversation(8);
        // Suffixing every id keeps the next conversation from sharing any id with the one before
        // the reset.
        for (AskChatMessage &message : next)
            message.id += QStringLiteral("-next");
        f.panel->setMessages(next);
        // Loading the next conversation scrolls nothing, and a scroll cut short by the reset does
        // not carry into it.
        QVERIFY(!f.finishScroll());
        QVERIFY(f.bar()->maximum() > 0);
        QCOMPARE(f.bar()->value(), 0);
    }

    void thinkingWinsWhenOneUpdateDoesBoth()
    {
        Fixture f(conversation(6), false);
        QList<AskChatMessage> messages = conversation(6);
        messages << question("q-new", "What else?");
        // Both updates arrive before the posted scroll runs, and the one scroll that follows must
        // reach the thinking row.
        f.panel->setMessages(messages);
        f.panel->setThinking(true);
        QVERIFY(f.finishScroll());
        QWidget *thinking = f.row("thinking");
        QVERIFY(thinking->isVisible());
        QCOMPARE(f.bar()->value(), f.bar()->maximum());
        // The thinking row's bottom is in view.
        const QRect visible(QPoint(0, f.bar()->value()), f.panel->findChild<QScrollArea *>()->viewport()->size());
        QVERIFY(visible.contains(thinking->geometry().bottomLeft()));
    }

    void anEqualValueScrollsNothing()
    {
        Fixture f(conversation(6), false);
        // Setting an equal message list again must not start a scroll.
        f.panel->setMessages(conversation(6));
        QVERIFY(!f.finishScroll());
        QCOMPARE(f.bar()->value(), 0);
    }

    // Captures the empty state, then a chat with a markdown answer, a short question and the
    // thinking row.
    void screenshots()
    {
        Fixture empty({}, false);
        viewtest::screenshot(empty.window.get(), QStringLiteral("ask-chat-empty"));
        QList<AskChatMessage> messages{
            question("q1", "What did the client commit to?"),
            answer("a1", "Two things:\n- **Delegate** the weekly status report\n- Block *Friday mornings* for "
                         "planning\n\nBoth start next week."),
            question("q2", "Ok"),
        };
        Fixture chat(messages, true);
        viewtest::screenshot(chat.window.get(), QStringLiteral("ask-chat"));
    }
};

QTEST_MAIN(AskChatPanelTest)
#include "tst_askchatpanel.moc"
