/*
 * Builds the coach feedback popup: a grid of metric pills, strengths and opportunities as
 * observation rows, and an optional practice goal, stacked in sections inside a scroll area, or an
 * empty-state view when there is no feedback. The helpers create widgets without a parent, and
 * section() and rows() reparent them into the frame that holds them. setFeedback rebuilds the
 * whole body only when the feedback differs, and showFeedback deletes the previous content before
 * adding the new one to m_body's layout.
 */
#include "CoachFeedbackPanel.h"

#include "components/AppPopupPanel.h"
#include "components/EmptyStateView.h"
#include "meeting/FeedbackText.h"
#include "meeting/MinutesSeconds.h"
#include "meeting/SpacedTextView.h"
#include "style/AppStyle.h"
#include "style/Divider.h"
#include "style/PlainText.h"
#include "style/SymbolLabel.h"
#include "style/ToneLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtMath>

namespace cobblewick {

namespace {

// With these, columnsFor(404) is (404 + 10) / 138 = 3 columns of (404 − 20) / 3 = 128 px, while
// 403 px gives 413 / 138 = 2 columns of 196 px.
constexpr int pillMinWidth = 128;
constexpr int pillSpacing = 10;

QLabel *setUpLabel(QLabel *label, const QString &text, int size, QFont::Weight weight)
{
    PlainText::setLabel(label, text);
    label->setFont(AppStyle::font(size, weight));
    label->setWordWrap(true);
    return label;
}

// A tone below 1.0 picks a ToneLabel, otherwise a plain QLabel is used.
QLabel *textLabel(const QString &text, int size, QFont::Weight weight, QWidget *parent, qreal tone = 1.0)
{
    return setUpLabel(tone < 1.0 ? new ToneLabel(tone, {}, parent) : new QLabel(parent), text, size, weight);
}

// Selectable text with 4 px between its lines.
QWidget *spaced(const QString &text, int size, qreal tone, const char *name)
{
    auto *view = new SpacedTextView(size, 4, tone);
    view->setObjectName(QLatin1String(name));
    view->setText(text);
    return view;
}

// A title that wraps only when its row lacks room for it on one line: QLabel's own hint
// for wrapped text picks a width of its own, which breaks a short title beside its time.
class ObservationTitle : public QLabel {
public:
    explicit ObservationTitle(QWidget *parent)
        : QLabel(parent)
    {
    }

    // The hint is the text's single-line width, plus 1 px for rounding and the margins on both
    // sides, so the layout asks for one line and wraps only when the row is narrower.
    QSize sizeHint() const override
    {
        const QMargins margins = contentsMargins();
        const int width = qCeil(QFontMetricsF(font()).horizontalAdvance(text())) + 1 + 2 * margin() + margins.left()
                          + margins.right();
        return {width, heightForWidth(width)};
    }
};

class MetricPill : public QWidget {
public:
    MetricPill(const QString &title, const QString &value, QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("feedbackMetricPill"));
        setProperty("metricTitle", title);
        setProperty("metricValue", value);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(12, 10, 12, 10);
        column->setSpacing(3);
        // Neither label wraps, so each pill's height hint stays at one line of each.
        auto *valueLabel = textLabel(value, 16, QFont::DemiBold, this);
        valueLabel->setWordWrap(false);
        auto *titleLabel = textLabel(title, 12, QFont::Medium, this, ToneLabel::secondary);
        titleLabel->setWordWrap(false);
        column->addWidget(valueLabel);
        column->addWidget(titleLabel);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The card background is the pill's only drawing; its labels paint themselves on top.
        AppStyle::paintCard(painter, rect(), palette(), 10, 0.055);
    }
};

// The pills in as many columns of at least 128 px as fit, 10 px apart.
class MetricGrid : public QWidget {
public:
    explicit MetricGrid(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("feedbackMetrics"));
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Height-for-width tells the layout to ask heightForWidth, so the grid grows taller as its
        // columns drop.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // Only records the pill; resizeEvent places it.
    void add(MetricPill *pill) { m_pills << pill; }

    static int columnsFor(int width) { return std::max(1, (width + pillSpacing) / (pillMinWidth + pillSpacing)); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const int columns = columnsFor(width);
        // Rows round up: 6 pills in 4 columns give 2 rows, 2 × rowHeight + 10 px.
        const int rows = int((m_pills.size() + columns - 1) / columns);
        return rows * rowHeight() + std::max(0, rows - 1) * pillSpacing;
    }
    // 404 px is exactly the width where columnsFor gives three columns.
    QSize sizeHint() const override { return {3 * pillMinWidth + 2 * pillSpacing, heightForWidth(3 * pillMinWidth + 2 * pillSpacing)}; }
    QSize minimumSizeHint() const override { return {pillMinWidth, heightForWidth(pillMinWidth)}; }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        const int columns = columnsFor(width());
        // The remainder of the integer division is left empty at the right edge.
        const int cell = (width() - (columns - 1) * pillSpacing) / columns;
        for (int i = 0; i < m_pills.size(); ++i) {
            const int row = i / columns;
            const int column = i % columns;
            m_pills[i]->setGeometry(column * (cell + pillSpacing), row * (rowHeight() + pillSpacing), cell, rowHeight());
        }
    }

private:
    // Every row takes the first pill's height hint; with no pills it is zero, and so is the grid's
    // height.
    int rowHeight() const { return m_pills.isEmpty() ? 0 : m_pills.first()->sizeHint().height(); }

    QList<MetricPill *> m_pills;
};

QWidget *section(const QString &name, const QString &title, const QString &subtitle, const QString &symbol,
                 QWidget *content)
{
    auto *frame = new QWidget;
    frame->setObjectName(name);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    // A divider heads each section, separating it from the one above.
    column->addWidget(new Divider(0.55, frame));
    auto *header = new QHBoxLayout;
    header->setSpacing(11);
    auto *icon = new QWidget(frame);
    // The fixed 22 × 22 box keeps titles aligned across sections whatever the symbol's own size.
    icon->setFixedSize(22, 22);
    auto *iconLayout = new QHBoxLayout(icon);
    iconLayout->setContentsMargins(0, 0, 0, 0);
    iconLayout->addWidget(new SymbolLabel(symbol, 15, ToneLabel::secondary, icon), 0, Qt::AlignCenter);
    header->addWidget(icon, 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(3);
    auto *titleLabel = textLabel(title, 20, QFont::DemiBold, frame);
    titleLabel->setObjectName(QStringLiteral("feedbackSectionTitle"));
    titles->addWidget(titleLabel);
    if (!subtitle.isEmpty())
        titles->addWidget(textLabel(subtitle, 13, QFont::Normal, frame, ToneLabel::secondary));
    header->addLayout(titles, 1);
    column->addLayout(header);
    // The content is reparented into the frame; callers pass widgets built without a parent.
    content->setParent(frame);
    column->addWidget(content);
    return frame;
}

QWidget *emptyLine(const QString &text)
{
    auto *label = textLabel(text, 15, QFont::Normal, nullptr, ToneLabel::secondary);
    label->setObjectName(QStringLiteral("feedbackEmptyLine"));
    return label;
}

QWidget *observationRow(const QString &title, const QString &text, const QString &detail,
                        const std::optional<qint64> &timestampMs)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("feedbackObservation"));
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(7);
    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    QLabel *titleLabel = setUpLabel(new ObservationTitle(row), title, 14, QFont::DemiBold);
    titleLabel->setObjectName(QStringLiteral("observationTitle"));
    // Titles longer than two lines are clipped at two lines plus 2 px.
    titleLabel->setMaximumHeight(2 * titleLabel->fontMetrics().lineSpacing() + 2);
    top->addWidget(titleLabel, 0, Qt::AlignBaseline);
    if (timestampMs) {
        auto *time = textLabel(minutesSeconds(*timestampMs), 12, QFont::Medium, row, ToneLabel::tertiary);
        time->setObjectName(QStringLiteral("observationTime"));
        time->setWordWrap(false);
        top->addWidget(time, 0, Qt::AlignBaseline);
    }
    // The stretch keeps title and time together at the left instead of spreading them apart.
    top->addStretch(1);
    column->addLayout(top);
    column->addWidget(spaced(text, 15, 1.0, "observationText"));
    // A detail that is only white space gets no row.
    const QString shownDetail = detail.trimmed();
    if (!shownDetail.isEmpty())
        column->addWidget(spaced(shownDetail, 14, ToneLabel::secondary, "observationDetail"));
    return row;
}

// Rows in the record's order, kept by position even when their ids repeat.
QWidget *rows(const QList<QWidget *> &items, const QString &emptyText)
{
    // An empty list becomes one secondary-toned line instead of an empty stack.
    if (items.isEmpty())
        return emptyLine(emptyText);
    auto *stack = new QWidget;
    auto *column = new QVBoxLayout(stack);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    for (QWidget *item : items) {
        item->setParent(stack);
        column->addWidget(item);
    }
    return stack;
}

QWidget *feedbackContent(const CoachFeedback &feedback)
{
    const SessionMetrics &metrics = feedback.metricsJson;
    auto *grid = new MetricGrid(nullptr);
    // The six pills keep this order, which resizeEvent fills row by row.
    const QList<std::pair<QString, QString>> pills = {
        {QStringLiteral("Coach talk"), FeedbackText::percent(metrics.coachTalkRatio)},
        {QStringLiteral("Client talk"), FeedbackText::percent(metrics.clientTalkRatio)},
        {QStringLiteral("Open questions"), QString::number(metrics.openQuestionsCount)},
        {QStringLiteral("Closed questions"), QString::number(metrics.closedQuestionsCount)},
        {QStringLiteral("Interruptions"), QString::number(metrics.possibleInterruptionsCount)},
        {QStringLiteral("Duration"), minutesSeconds(metrics.durationMs)},
    };
    for (const auto &[title, value] : pills)
        grid->add(new MetricPill(title, value, grid));

    QList<QWidget *> strengths;
    for (const FeedbackStrength &strength : feedback.strengthsJson)
        strengths << observationRow(strength.competency, strength.observation, strength.evidence, strength.timestampMs);
    QList<QWidget *> improvements;
    for (const FeedbackImprovement &improvement : feedback.improvementsJson)
        improvements << observationRow(improvement.competency, improvement.observation,
                                       FeedbackText::detail(improvement), improvement.timestampMs);

    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("feedbackColumn"));
    // 916 px: 860 of content plus the 28 px margin on each side.
    column->setMaximumWidth(860 + 2 * 28);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(28, 26, 28, 26);
    layout->setSpacing(28);
    layout->addWidget(section(QStringLiteral("feedbackMetricsSection"), QStringLiteral("Session Shape"),
                              QStringLiteral("Computed from transcript timing and speaker turns."),
                              QStringLiteral("chart.bar"), grid));
    layout->addWidget(section(QStringLiteral("feedbackStrengthsSection"), QStringLiteral("Strengths"),
                              QStringLiteral("What supported the client in this session."),
                              QStringLiteral("checkmark.circle"), rows(strengths, QStringLiteral("No strengths returned."))));
    layout->addWidget(section(QStringLiteral("feedbackOpportunitiesSection"), QStringLiteral("Opportunities"),
                              QStringLiteral("Specific moments to refine next time."),
                              QStringLiteral("arrow.up.right.circle"),
                              rows(improvements, QStringLiteral("No opportunities returned."))));
    // A missing or blank goal leaves out the whole Practice Goal section.
    const QString goal = feedback.practiceGoal.value_or(QString()).trimmed();
    if (!goal.isEmpty()) {
        layout->addWidget(section(QStringLiteral("feedbackGoalSection"), QStringLiteral("Practice Goal"),
                                  QStringLiteral("One thing to deliberately try in the next meeting."),
                                  QStringLiteral("target"), spaced(goal, 16, 1.0, "feedbackGoal")));
    }
    layout->addStretch(1);

    auto *page = new QWidget;
    page->setAutoFillBackground(false);
    auto *pageLayout = new QHBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    // The column takes stretch 1 up to its maximum width; space beyond that goes to the trailing
    // stretch, so the column stays at the left.
    pageLayout->addWidget(column, 1);
    pageLayout->addStretch(0);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("feedbackScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The page tracks the viewport's width, and with the horizontal bar off the text wraps instead
    // of scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(page);
    scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    return scroll;
}

} // namespace

CoachFeedbackPanel::CoachFeedbackPanel(const std::optional<CoachFeedback> &feedback, std::function<void()> onClose,
                                       QWidget *parent)
    : QWidget(parent)
    , m_feedback(feedback)
    , m_body(new QWidget)
{
    setObjectName(QStringLiteral("coachFeedbackPanel"));
    // The feedback's scroll area fills the card; the placeholder centres itself within.
    m_body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    // Fills m_body before the popup panel takes it as its body.
    showFeedback();
    auto *panel = new AppPopupPanel(QStringLiteral("Coach Feedback"),
                                    QStringLiteral("Private supervision notes for this meeting"), std::move(onClose),
                                    {}, m_body, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);
}

void CoachFeedbackPanel::setFeedback(const std::optional<CoachFeedback> &feedback)
{
    // A rebuild replaces the scroll area, which would throw the reader back to the top, so equal
    // feedback is left alone.
    if (feedback == m_feedback)
        return;
    m_feedback = feedback;
    showFeedback();
}

void CoachFeedbackPanel::showFeedback()
{
    QWidget *content = nullptr;
    if (m_feedback) {
        content = feedbackContent(*m_feedback);
    } else {
        content = new EmptyStateView(QStringLiteral("waveform.path.ecg"), QStringLiteral("No Coach Feedback"),
                                     QStringLiteral("Private ICF-oriented feedback appears after the meeting transcript is processed."));
        content->setObjectName(QStringLiteral("feedbackUnavailable"));
    }
    // Deleting the old widget also takes it out of m_body's layout before the new content goes in.
    delete m_content;
    m_content = content;
    // Feedback fills the body with no alignment; the placeholder is centred instead.
    static_cast<QVBoxLayout *>(m_body->layout())->addWidget(content, 1, m_feedback ? Qt::Alignment() : Qt::AlignCenter);
}

} // namespace cobblewick
