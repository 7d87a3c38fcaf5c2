// The shared views' hot paths beside their floors, in one run:
// - a 2,000-line note rendered into a MarkdownView document, beside Qt's own
//   QTextDocument::setMarkdown of the same text (goal: within 3x);
// - hostile Markdown blocks, each shown in a view and laid out at 560 px (goal: under 50 ms
//   a block), and a 20,000-line note made of such lines as a whole;
// - DateText::date on 10,000 backend texts beside QDateTime::fromString with
//   Qt::ISODateWithMs (goal: within 2x), and DateText::relative (goal: under 5 us a call).
#include "components/DateText.h"
#include "components/MarkdownView.h"
#include "style/AppStyle.h"

#include "RealTimeReporter.h"

#include <QApplication>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace cobblewick;

namespace {

// Repeats an eight-line unit (heading, marked-up paragraph, plain sentence, blank line, two-level
// bullet list, rule) until at least `lines` lines exist. For 2000 lines that is exactly 250 units.
// Each unit's %1 places are filled with the unit's index, so every unit's text differs; zero lines
// give an empty string.
QString note(int lines)
{
    QStringList out;
    for (int i = 0; out.size() < lines; ++i) {
        out << QStringLiteral("## Session part %1").arg(i);
        out << QStringLiteral("The client described **pressure %1** at work and *one* at home; see `plan-%1` and "
                              "[the notes](https://example.com/%1).").arg(i);
        out << QStringLiteral("We agreed to try a small change first and to review it together next week.");
        out << QString();
        out << QStringLiteral("- Delegate the **weekly** status report");
        out << QStringLiteral("  - Trust the new lead with the *first* draft");
        out << QStringLiteral("- Keep Friday mornings for planning");
        out << QStringLiteral("---");
    }
    // mid trims the surplus when `lines` is not a multiple of eight: 10 lines keep the first unit
    // plus the heading and paragraph of the second.
    return out.mid(0, lines).join(u'\n');
}

// The static builds the text on the first call only, so the benchmark loops time the parsing and
// not the building.
const QString &noteText()
{
    static const QString text = note(2000);
    return text;
}

// The single reserve keeps the loop from reallocating; a count of zero gives an empty string.
QString repeated(const QString &unit, qsizetype count)
{
    QString out;
    out.reserve(unit.size() * count);
    for (qsizetype i = 0; i < count; ++i)
        out += unit;
    return out;
}

// Blocks that cost Qt's inline parser or the layout the most, by name.
const std::vector<std::pair<std::string, QString>> &hostileBlocks()
{
    // Built once, in this order, because main registers one benchmark per index and later reads
    // the results back by the same index and name.
    static const std::vector<std::pair<std::string, QString>> blocks = [] {
        // Each unit is at least 64 characters, so (1 << 20) / 64 + 1 copies pass 1,048,576
        // characters. The truncate then cuts the block to exactly that length, possibly in the
        // middle of a marker.
        QString prose = repeated(QStringLiteral("The client **said** *this* and `that`, see [notes](https://e.com). "),
                                 (1 << 20) / 64 + 1);
        prose.truncate(1 << 20);
        return std::vector<std::pair<std::string, QString>>{
            {"10,000 emphasis pairs on one line", repeated(QStringLiteral("*a"), 10000)},
            {"a 1 MB line of prose with markup", prose},
            {"500 levels of nested emphasis",
             repeated(QStringLiteral("*_"), 250) + u'x' + repeated(QStringLiteral("_*"), 250)},
            {"500 levels of nested links",
             repeated(QStringLiteral("["), 500) + u'x' + repeated(QStringLiteral("](u)"), 500)},
            {"a bullet nested 500 levels deep", QString(1000, u' ') + QStringLiteral("- deep **item** text")},
            // The costliest blocks within the bounds.
            {"emphasis at the piece bound", repeated(QStringLiteral("*a"), MarkdownView::maxStyledPieces)},
            {"links at the piece bound", repeated(QStringLiteral("[a](u) "), MarkdownView::maxStyledPieces / 2)},
            {"entities at the length bound", repeated(QStringLiteral("&amp;"), MarkdownView::maxBlockLength / 5)},
            {"web addresses at the length bound",
             repeated(QStringLiteral("https://x.io "), MarkdownView::maxBlockLength / 13)},
            {"plain words at the length bound", repeated(QStringLiteral("word "), MarkdownView::maxBlockLength / 5)},
        };
    }();
    return blocks;
}

// 20,000 lines, each its own block: headings, bullets at every depth and paragraphs, each
// holding about a hundred characters of the markup above.
QString hostileNote()
{
    const QStringList bodies{repeated(QStringLiteral("*a"), 50), repeated(QStringLiteral("`a"), 50),
                             repeated(QStringLiteral("&amp;"), 20), repeated(QStringLiteral("[a](u) "), 14),
                             repeated(QStringLiteral("https://x.io "), 8),
                             repeated(QStringLiteral("*_"), 25) + u'x' + repeated(QStringLiteral("_*"), 25)};
    QStringList lines;
    for (int i = 0; i < 20000; ++i) {
        // Six bodies against kinds that cycle every three lines: body i % 6 always gets kind i %
        // 3. So bodies 0 and 3 are always headings, 1 and 4 bullets, 2 and 5 paragraphs.
        const QString &body = bodies[i % bodies.size()];
        switch (i % 3) {
        case 0:
            lines << QStringLiteral("## ") + body;
            break;
        case 1:
            // The indent is 2 × (i % 500) spaces, so i = 4 gives 8 spaces and i = 499 gives 998.
            // Over 20,000 lines the indents cover every even depth up to 998.
            lines << QString(2 * (i % 500), u' ') + QStringLiteral("- ") + body;
            break;
        default:
            lines << body; // the next line, a heading, ends the paragraph
        }
    }
    return lines.join(u'\n');
}

// What a window pays for a text: the document built and laid out at the view's width of
// 560 px, and the layout's questions answered (its natural size, its height at 560 px).
void showInView(MarkdownView &view, const QString &markdown)
{
    view.setMarkdown(markdown);
    // Keeping these results makes the document size, size hint and height for width part of what
    // is timed.
    benchmark::DoNotOptimize(view.document()->size());
    benchmark::DoNotOptimize(view.sizeHint());
    benchmark::DoNotOptimize(view.heightForWidth(560));
}

MarkdownView *viewAt560()
{
    // The caller owns the view. The 560 px width matches the heightForWidth(560) asked in
    // showInView, so both questions concern the same layout.
    auto *view = new MarkdownView;
    view->resize(560, 400);
    return view;
}

void BM_HostileBlock(benchmark::State &state, std::size_t index)
{
    // The view is made once outside the loop. Every iteration after the first replaces a document
    // that already holds the same block.
    std::unique_ptr<MarkdownView> view(viewAt560());
    const QString &block = hostileBlocks().at(index).second;
    for (auto _ : state)
        showInView(*view, block);
}

void BM_HostileNote(benchmark::State &state)
{
    std::unique_ptr<MarkdownView> view(viewAt560());
    // Built before the loop so only the showing is timed. Registered with one iteration, so it is
    // reported as "BM_HostileNote/iterations:1", the name main reads.
    const QString note = hostileNote();
    for (auto _ : state)
        showInView(*view, note);
}

const QList<QString> &dateTexts()
{
    // 10,000 texts cycling by i % 3 through three forms: whole seconds with Z, milliseconds with
    // Z, and a +02:00 offset. Days run 1 to 28 and hours 0 to 23; i = 5, for example, takes the
    // offset form with day 06 and hour 05.
    static const QList<QString> texts = [] {
        QList<QString> out;
        for (int i = 0; i < 10000; ++i) {
            const int day = 1 + i % 28;
            const int hour = i % 24;
            switch (i % 3) {
            case 0:
                // The first arg fills %1 with the day, the second fills %2 with the hour, each
                // padded to two digits with '0'.
                out << QStringLiteral("2025-03-%1T%2:30:00Z").arg(day, 2, 10, QLatin1Char('0')).arg(hour, 2, 10, QLatin1Char('0'));
                break;
            case 1:
                out << QStringLiteral("2025-04-%1T%2:05:09.250Z").arg(day, 2, 10, QLatin1Char('0')).arg(hour, 2, 10, QLatin1Char('0'));
                break;
            default:
                out << QStringLiteral("2025-05-%1T%2:45:00+02:00").arg(day, 2, 10, QLatin1Char('0')).arg(hour, 2, 10, QLatin1Char('0'));
            }
        }
        return out;
    }();
    return texts;
}

void BM_QtSetMarkdown(benchmark::State &state)
{
    // The floor: Qt's own parser on the same 2,000-line text, GitHub dialect without HTML, reusing
    // one document across iterations.
    QTextDocument doc;
    for (auto _ : state) {
        doc.setMarkdown(noteText(), QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub
                                                                    | QTextDocument::MarkdownNoHTML));
        benchmark::DoNotOptimize(doc.blockCount());
    }
}

void BM_MarkdownViewRender(benchmark::State &state)
{
    // Target and scratch documents are reused across iterations, as a view reuses its own.
    QTextDocument target;
    QTextDocument scratch;
    const QPalette palette = AppStyle::palette(ColorScheme::Light);
    for (auto _ : state) {
        MarkdownView::render(noteText(), false, palette, &target, &scratch);
        benchmark::DoNotOptimize(target.blockCount());
    }
}

void BM_QtIsoParse(benchmark::State &state)
{
    for (auto _ : state) {
        for (const QString &text : dateTexts()) {
            QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
            benchmark::DoNotOptimize(parsed);
        }
    }
    // Items are iterations × 10,000, so the rate reported is per text.
    state.SetItemsProcessed(state.iterations() * dateTexts().size());
}

void BM_DateTextDate(benchmark::State &state)
{
    for (auto _ : state) {
        for (const QString &text : dateTexts()) {
            auto parsed = DateText::date(QStringView(text));
            benchmark::DoNotOptimize(parsed);
        }
    }
    state.SetItemsProcessed(state.iterations() * dateTexts().size());
}

void BM_DateTextRelative(benchmark::State &state)
{
    // Each text is converted to std::optional<QString> once, outside the timing, so the loop times
    // only relative.
    std::vector<std::optional<QString>> texts(dateTexts().begin(), dateTexts().end());
    for (auto _ : state) {
        for (const auto &text : texts) {
            QString shown = DateText::relative(text);
            benchmark::DoNotOptimize(shown);
        }
    }
    state.SetItemsProcessed(state.iterations() * texts.size());
}

BENCHMARK(BM_QtSetMarkdown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkdownViewRender)->Unit(benchmark::kMillisecond);
// One iteration only, because each showing of the 20,000-line note is long; the suffix this adds
// to the name is why main looks it up with "/iterations:1".
BENCHMARK(BM_HostileNote)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_QtIsoParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DateTextDate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DateTextRelative)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication, which picks the platform when it is built; a platform the
    // caller already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppStyle::install();
    // A fixed zone, a fixed locale and a clock stuck at noon UTC make DateText's output the same
    // on every run. It must be set before the date benchmarks run.
    DateText::setContext(DateContext{QTimeZone("Europe/Berlin"), QLocale(QStringLiteral("en_US")),
                                     [] { return QDateTime(QDate(2025, 4, 10), QTime(12, 0), Qt::UTC); }});

    // Hostile blocks are registered here rather than statically because their number comes from
    // hostileBlocks(). They are registered before Initialize so command-line filters apply to them
    // too.
    for (std::size_t i = 0; i < hostileBlocks().size(); ++i)
        benchmark::RegisterBenchmark(("BM_HostileBlock/" + std::to_string(i)).c_str(), BM_HostileBlock, i)
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    cobblewick::bench::RealTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // reporter.of gives nanoseconds per iteration: main divides by 1e6 for ms and by 1e3 for us.
    // Each figure is printed only when positive, so filtered-out benchmarks are skipped.
    const double setMarkdown = reporter.of("BM_QtSetMarkdown");
    const double render = reporter.of("BM_MarkdownViewRender");
    const double isoParse = reporter.of("BM_QtIsoParse");
    const double date = reporter.of("BM_DateTextDate");
    const double relative = reporter.of("BM_DateTextRelative");
    const double texts = double(dateTexts().size());
    if (setMarkdown > 0 && render > 0)
        std::printf("\n2,000-line note: QTextDocument::setMarkdown %.2f ms, MarkdownView render %.2f ms, "
                    "ratio %.2f (goal: at most 3.00)\n",
                    setMarkdown / 1e6, render / 1e6, render / setMarkdown);
    for (std::size_t i = 0; i < hostileBlocks().size(); ++i) {
        const double block = reporter.of("BM_HostileBlock/" + std::to_string(i));
        if (block > 0)
            std::printf("%s (%lld characters): %.2f ms in a view (goal: under 50 ms)\n",
                        hostileBlocks()[i].first.c_str(), qlonglong(hostileBlocks()[i].second.size()), block / 1e6);
    }
    if (const double note = reporter.of("BM_HostileNote/iterations:1"); note > 0)
        std::printf("20,000-line hostile note (%.1f MB): %.0f ms in a view, %.2f ms a line\n",
                    double(hostileNote().size()) / 1e6, note / 1e6, note / 1e6 / 20000);
    if (isoParse > 0 && date > 0)
        std::printf("10,000 date texts: QDateTime::fromString %.3f ms, DateText::date %.3f ms, "
                    "ratio %.2f (goal: at most 2.00)\n",
                    isoParse / 1e6, date / 1e6, date / isoParse);
    if (relative > 0)
        std::printf("DateText::relative: %.3f us a call (goal: under 5 us)\n", relative / texts / 1e3);
    benchmark::Shutdown();
    return 0;
}
