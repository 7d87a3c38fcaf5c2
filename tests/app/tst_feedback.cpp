/*
 * Checks the coach feedback view through its text helpers and its panel widget.
 * FeedbackText::percent and FeedbackText::detail are driven by data rows. The panel is built from
 * no feedback, from a blank record or from the sample record, and its labels, text views and
 * metric pills are found by object name and read back. Layout tests host the panel in a window of
 * a given width and measure geometry, and the screenshots record the three states of the panel.
 */
#include "ViewTest.h"
#include "meeting/CoachFeedbackPanel.h"
#include "meeting/FeedbackText.h"
#include "meeting/SpacedTextView.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScrollArea>

#include <limits>

using namespace cobblewick;

namespace {

// Sample record that covers the row cases: a strength with a time, one with blank evidence and no
// time, a repeated title with time 0, and one improvement with both a why and an alternative. The
// goal carries surrounding whitespace that the panel must trim.
CoachFeedback sample()
{
    CoachFeedback feedback;
    // The last value, 4500000 ms, becomes the 75:00 duration pill that metricsAndRows expects, and
    // 0.38 and 0.62 become the two talk percentages.
    feedback.metricsJson = {0.38, 0.62, 7, 3, 1, 10, 20, 4500000};
    feedback.strengthsJson = {{"Active listening", "You reflected the client's words back.", "At 4:10 you paraphrased.", 250000},
                              {"Presence", "Calm pace throughout.", "  \n ", std::nullopt},
                              // The same computed id as the row before: both are shown.
                              {"Presence", "Calm pace throughout.", "Again.", 0}};
    feedback.improvementsJson = {{"Powerful questions", "Two closed questions in a row.", "They narrow the client's options.",
                                  "What else might be possible?", 61500}};
    feedback.practiceGoal = QStringLiteral("\n  Ask one open question before offering any idea.  \n");
    return feedback;
}

// Gathers the text of each descendant with this object name that is a QLabel or a SpacedTextView,
// in the order findChildren returns them. Other widget types with the name are skipped, and a
// section that is absent gives an empty list rather than a failure.
QStringList texts(QWidget *root, const QString &name)
{
    QStringList out;
    for (QWidget *widget : root->findChildren<QWidget *>(name)) {
        if (auto *label = qobject_cast<QLabel *>(widget))
            out << label->text();
        else if (auto *text = qobject_cast<SpacedTextView *>(widget))
            out << text->text();
    }
    return out;
}

// Reads each metric pill through its metricTitle and metricValue properties as "title=value", so
// tests compare the shown metrics without depending on the pill's inner labels.
QStringList pills(QWidget *root)
{
    QStringList out;
    for (QWidget *pill : root->findChildren<QWidget *>(QStringLiteral("feedbackMetricPill")))
        out << pill->property("metricTitle").toString() + '=' + pill->property("metricValue").toString();
    return out;
}

} // namespace

class FeedbackTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { viewtest::installStyle(); }

    // Rounding is half away from zero on the percentage: 0.125 gives 12.5 and shows 13%, and
    // -0.005 gives -0.5 and shows -1%. Values are not clamped. Anything non-finite, or whose
    // percentage leaves the signed 64-bit range, shows a dash: 9.0e16 times 100 is 9.0e18, under
    // the limit of about 9.22e18, while 9.3e16 gives 9.3e18, above it.
    void percent_data()
    {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<QString>("text");
        QTest::newRow("half") << 0.5 << "50%";
        QTest::newRow("eighth rounds up") << 0.125 << "13%";
        QTest::newRow("0.005") << 0.005 << "1%";
        QTest::newRow("0.004") << 0.004 << "0%";
        QTest::newRow("whole") << 1.0 << "100%";
        QTest::newRow("not clamped") << 1.5 << "150%";
        QTest::newRow("negative") << -0.25 << "-25%";
        QTest::newRow("negative half away from zero") << -0.005 << "-1%";
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << "—";
        QTest::newRow("+inf") << std::numeric_limits<double>::infinity() << "—";
        QTest::newRow("-inf") << -std::numeric_limits<double>::infinity() << "—";
        QTest::newRow("1e300") << 1e300 << "—";
        QTest::newRow("-1e300") << -1e300 << "—";
        QTest::newRow("just beyond 64 bits") << 9.3e16 << "—";
        QTest::newRow("large but fits") << 9.0e16 << "9000000000000000000%";
    }

    void percent()
    {
        QFETCH(double, fraction);
        QTEST(FeedbackText::percent(fraction), "text");
    }

    // The detail joins a non-blank why and a non-empty alternative with a blank line and puts
    // "Try: " before the alternative. A why of only whitespace is dropped, but an alternative of
    // spaces still counts, and neither part is trimmed.
    void detail_data()
    {
        QTest::addColumn<QString>("why");
        QTest::addColumn<QString>("alternative");
        QTest::addColumn<QString>("detail");
        QTest::newRow("both") << "It matters." << "Ask more" << "It matters.\n\nTry: Ask more";
        QTest::newRow("blank why") << " \n " << "Ask more" << "Try: Ask more";
        QTest::newRow("only why") << "It matters." << "" << "It matters.";
        QTest::newRow("neither") << "" << "" << "";
        QTest::newRow("alternative of blanks counts") << "" << "   " << "Try:    ";
        QTest::newRow("kept untrimmed") << " why " << "" << " why ";
    }

    void detail()
    {
        QFETCH(QString, why);
        QFETCH(QString, alternative);
        // The time is left unset, and only the why and the alternative vary between rows.
        FeedbackImprovement improvement{"Competency", "Observation", why, alternative, std::nullopt};
        QTEST(FeedbackText::detail(improvement), "detail");
    }

    // With no feedback the panel shows an unavailable state with no scroll area and no section
    // titles, but it keeps its popup header. One click on its close button gives one call to the
    // callback passed to the constructor.
    void withoutFeedback()
    {
        int closes = 0;
        CoachFeedbackPanel panel(std::nullopt, [&] { ++closes; });
        QVERIFY(panel.findChild<QWidget *>(QStringLiteral("feedbackUnavailable")));
        QVERIFY(!panel.findChild<QScrollArea *>());
        QCOMPARE(texts(&panel, QStringLiteral("emptyStateTitle")), QStringList{"No Coach Feedback"});
        QVERIFY(texts(&panel, QStringLiteral("feedbackSectionTitle")).isEmpty());
        QCOMPARE(texts(&panel, QStringLiteral("popupTitle")), QStringList{"Coach Feedback"});
        QCOMPARE(texts(&panel, QStringLiteral("popupSubtitle")), QStringList{"Private supervision notes for this meeting"});
        panel.findChild<QAbstractButton *>(QStringLiteral("popupClose"))->click();
        QCOMPARE(closes, 1);
    }

    // Section titles appear even when their lists are empty, and each empty list then shows its
    // own empty line. The practice goal section appears only for a goal that is not blank, which
    // the first row tests with a goal of only whitespace.
    void sections_data()
    {
        QTest::addColumn<bool>("full");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("emptyLines");
        QTest::newRow("empty lists, no goal") << false << QStringList{"Session Shape", "Strengths", "Opportunities"}
                                              << QStringList{"No strengths returned.", "No opportunities returned."};
        QTest::newRow("full") << true << QStringList{"Session Shape", "Strengths", "Opportunities", "Practice Goal"}
                              << QStringList{};
    }

    void sections()
    {
        QFETCH(bool, full);
        CoachFeedback feedback;
        if (full)
            feedback = sample();
        else
            feedback.practiceGoal = QStringLiteral(" \n ");
        CoachFeedbackPanel panel(feedback, {});
        QTEST(texts(&panel, QStringLiteral("feedbackSectionTitle")), "titles");
        QTEST(texts(&panel, QStringLiteral("feedbackEmptyLine")), "emptyLines");
        // A default record still yields six pills, the same count as the sample.
        QCOMPARE(pills(&panel).size(), 6);
    }

    void metricsAndRows()
    {
        CoachFeedbackPanel panel(sample(), {});
        // Duration 4500000 ms is 4500 s, shown as 75:00 because minutes are not carried into
        // hours.
        QCOMPARE(pills(&panel), (QStringList{"Coach talk=38%", "Client talk=62%", "Open questions=7", "Closed questions=3",
                                             "Interruptions=1", "Duration=75:00"}));
        // Both Presence rows are listed: the shared id does not merge them.
        QCOMPARE(texts(&panel, QStringLiteral("observationTitle")),
                 (QStringList{"Active listening", "Presence", "Presence", "Powerful questions"}));
        // Times only where the record has one; 0 shows as 0:00.
        QCOMPARE(texts(&panel, QStringLiteral("observationTime")), (QStringList{"4:10", "0:00", "1:01"}));
        // A blank evidence shows no detail line; details are shown trimmed.
        QCOMPARE(texts(&panel, QStringLiteral("observationDetail")),
                 (QStringList{"At 4:10 you paraphrased.", "Again.",
                              "They narrow the client's options.\n\nTry: What else might be possible?"}));
        // The goal is shown with its leading and trailing newlines and spaces trimmed.
        QCOMPARE(texts(&panel, QStringLiteral("feedbackGoal")), QStringList{"Ask one open question before offering any idea."});
        // Details are secondary text in either look.
        auto *detail = panel.findChild<SpacedTextView *>(QStringLiteral("observationDetail"));
        // Each scheme is applied and the style settled before the detail's text colour is compared
        // with the secondary colour of that scheme's palette.
        for (ColorScheme scheme : {ColorScheme::Dark, ColorScheme::Light}) {
            AppStyle::apply(scheme);
            viewtest::settle();
            QCOMPARE(detail->palette().color(QPalette::Text), AppStyle::secondary(AppStyle::palette(scheme)));
        }
    }

    // Seconds are truncated, not rounded: 59999 ms is 59.999 s and shows 0:59, and 60000 ms is the
    // first value that shows 1:00.
    void durations_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << "0:00";
        QTest::newRow("59999") << qint64(59999) << "0:59";
        QTest::newRow("60000") << qint64(60000) << "1:00";
        QTest::newRow("an hour and a quarter") << qint64(4500000) << "75:00";
    }

    void durations()
    {
        QFETCH(qint64, ms);
        CoachFeedback feedback;
        feedback.metricsJson.durationMs = ms;
        CoachFeedbackPanel panel(feedback, {});
        QFETCH(QString, text);
        // Duration is the last pill in order, so only its text is checked for each row.
        QCOMPARE(pills(&panel).last(), QStringLiteral("Duration=") + text);
    }

    void pillsFlowInColumnsOfAtLeast128_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("sheet") << 760;
        QTest::newRow("narrow") << 420;
    }

    void pillsFlowInColumnsOfAtLeast128()
    {
        QFETCH(int, width);
        auto *panel = new CoachFeedbackPanel(sample(), {});
        auto window = viewtest::host(panel, {width, 560}, 0);
        const QList<QWidget *> all = panel->findChildren<QWidget *>(QStringLiteral("feedbackMetricPill"));
        QSet<int> lefts;
        for (QWidget *pill : all) {
            // The number of distinct left edges is the number of columns the pills use.
            QVERIFY(pill->width() >= 128);
            lefts << pill->x();
        }
        const int grid = panel->findChild<QWidget *>(QStringLiteral("feedbackMetrics"))->width();
        // If n columns of at least 128 px have 10 px between them, they need n * 128 + (n - 1) *
        // 10 px, so up to (grid + 10) / 138 columns fit. A grid of 420 px gives 430 / 138 = 3
        // columns, and six pills cap the count.
        QCOMPARE(lefts.size(), std::min<int>(6, (grid + 10) / 138));
        // release() takes the window out of the smart pointer, and deleteLater leaves its deletion
        // to the event loop.
        window.release()->deleteLater();
    }

    // A title wraps only when the row lacks room for it; a short one sits on one line with
    // its time 8 px after it.
    void titleWrapsOnlyWhenShort_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("oneLine");
        QTest::newRow("sheet") << 760 << "Powerful questioning" << true;
        QTest::newRow("narrow") << 420 << "Powerful questioning" << true;
        QTest::newRow("narrow, long") << 420 << "Powerful questioning that opens up the client's own options" << false;
    }

    void titleWrapsOnlyWhenShort()
    {
        QFETCH(int, width);
        QFETCH(QString, title);
        CoachFeedback feedback;
        // Why and alternative are empty, so the row holds just the title and the time of 31000 ms,
        // which shows as 0:31.
        feedback.improvementsJson = {{title, "Two closed questions in a row.", "", "", 31000}};
        auto *panel = new CoachFeedbackPanel(feedback, {});
        auto window = viewtest::host(panel, {width, 560}, 0);
        auto *label = panel->findChild<QLabel *>(QStringLiteral("observationTitle"));
        auto *time = panel->findChild<QLabel *>(QStringLiteral("observationTime"));
        QCOMPARE(time->text(), QStringLiteral("0:31"));
        const int lineSpacing = label->fontMetrics().lineSpacing();
        QFETCH(bool, oneLine);
        // A one-line label is shorter than two line spacings, and the time sits 8 px after it.
        // geometry().right() is the label's last pixel column, so 1 is subtracted to measure the
        // gap.
        if (oneLine) {
            QVERIFY2(label->height() < 2 * lineSpacing, qPrintable(QString::number(label->height())));
            QCOMPARE(time->x() - label->geometry().right() - 1, 8);
        } else {
            QVERIFY(label->height() >= 2 * lineSpacing);
            auto *column = panel->findChild<QWidget *>(QStringLiteral("feedbackColumn"));
            // When the title wraps, the time's right edge, mapped into the column, must not pass
            // the column's width.
            QVERIFY(time->mapTo(column, QPoint(time->width(), 0)).x() <= column->width());
        }
        // Only the wide one-line case is captured, under its own screenshot name.
        if (oneLine && width == 760)
            viewtest::screenshot(window.get(), QStringLiteral("feedback-title-one-line"));
        window.release()->deleteLater();
    }

    // Records the sheet in its three states: the full sample, no feedback, and a record whose
    // lists and goal are all empty. Each window is released to deleteLater only after all three
    // screenshots are taken.
    void screenshots()
    {
        auto *panel = new CoachFeedbackPanel(sample(), [] {});
        auto window = viewtest::host(panel, {760, 560}, 0);
        viewtest::screenshot(window.get(), QStringLiteral("feedback-sheet"));
        auto *none = new CoachFeedbackPanel(std::nullopt, [] {});
        auto empty = viewtest::host(none, {760, 560}, 0);
        viewtest::screenshot(empty.get(), QStringLiteral("feedback-none"));
        CoachFeedback bare;
        auto *sparse = new CoachFeedbackPanel(bare, [] {});
        auto sparseWindow = viewtest::host(sparse, {760, 560}, 0);
        viewtest::screenshot(sparseWindow.get(), QStringLiteral("feedback-empty-lists"));
        window.release()->deleteLater();
        empty.release()->deleteLater();
        sparseWindow.release()->deleteLater();
    }
};

// QTEST_MAIN provides main to run the slots. The moc file is included because the Q_OBJECT class
// is declared in this source file.
QTEST_MAIN(FeedbackTest)
#include "tst_feedback.moc"
