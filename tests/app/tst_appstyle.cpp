/*
 * Checks the application's style layer under Qt Test: icon lookup and tinting, colour scheme
 * switching, the opacity-based text roles, tone labels, and the plain-text helpers behind
 * one-line, elided and line-limited labels. initTestCase installs the style once before any test
 * runs. Tests that call AppStyle::apply then call viewtest::settle, so the new palette reaches
 * widgets that already exist before it is read. The opaquePixels helper renders a pixmap to an
 * image and counts fully opaque pixels, which proves a tinted icon draws something in the asked
 * colour.
 */
#include "ViewTest.h"
#include "style/AppIcons.h"
#include "style/AppStyle.h"
#include "style/ElidedLabel.h"
#include "style/LineLimitedLabel.h"
#include "style/PlainText.h"
#include "style/ToneLabel.h"

#include <QLabel>
#include <QStyle>
#include <QTextDocument>

using namespace cobblewick;

namespace {

// Counts only pixels with alpha exactly 255, so soft antialiased edges are skipped. When seen is
// given it ends up holding the colour of the last opaque pixel in row-by-row scan order, and stays
// untouched if none was found.
int opaquePixels(const QPixmap &pixmap, QColor *seen = nullptr)
{
    const QImage image = pixmap.toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) == 255) {
                ++count;
                if (seen)
                    *seen = image.pixelColor(x, y);
            }
    return count;
}

} // namespace

class AppStyleTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { viewtest::installStyle(); }

    void everySymbolResolvesToAThemeIcon()
    {
        // The floor of 40 stops the loop below from passing without checking anything when the
        // symbol list comes back short or empty.
        QVERIFY(AppIcons::symbols().size() >= 40);
        for (const QString &symbol : AppIcons::symbols()) {
            const QIcon icon = AppIcons::icon(symbol);
            QVERIFY2(!icon.isNull(), qPrintable(symbol));
            QColor seen;
            QVERIFY2(opaquePixels(AppIcons::tinted(symbol, 16, Qt::red), &seen) > 0, qPrintable(symbol));
            // Only the last opaque pixel is compared, which is enough to show the tint reached the
            // solid body of the glyph.
            QCOMPARE(seen, QColor(Qt::red));
        }
        QVERIFY(AppIcons::icon(QStringLiteral("no.such.symbol")).isNull());
    }

    void schemesChangeTheApplicationPalette()
    {
        AppStyle::apply(ColorScheme::Dark);
        viewtest::settle();
        // The label is created after the switch and picks up the dark palette; after the Light
        // switch the same label must follow without being recreated.
        QVERIFY(AppStyle::isDark(QApplication::palette()));
        QLabel label;
        QVERIFY(AppStyle::isDark(label.palette()));
        AppStyle::apply(ColorScheme::Light);
        viewtest::settle();
        QVERIFY(!AppStyle::isDark(QApplication::palette()));
        QVERIFY(!AppStyle::isDark(label.palette()));
        // Both schemes keep the Fusion style; the name is lower-cased before comparing.
        QCOMPARE(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
    }

    void rolesAreTheTextAtAnOpacity()
    {
        const QPalette palette = AppStyle::palette(ColorScheme::Dark);
        const QColor text = palette.color(QPalette::WindowText);
        // secondary keeps the RGB of WindowText and changes only alpha. The 0.002 tolerance allows
        // for 8-bit alpha: 0.55 × 255 = 140.25 is stored as 140, which reads back as about 0.549.
        QCOMPARE(AppStyle::secondary(palette).rgb(), text.rgb());
        QVERIFY(qAbs(AppStyle::secondary(palette).alphaF() - 0.55) < 0.002);
        QVERIFY(qAbs(AppStyle::tertiary(palette).alphaF() - 0.30) < 0.002);
        QVERIFY(qAbs(AppStyle::separator(palette).alphaF() - 0.12) < 0.002);
        // primary takes the opacity as an argument; 0.045 is about 11 of 255.
        QVERIFY(qAbs(AppStyle::primary(palette, 0.045).alphaF() - 0.045) < 0.002);
        QCOMPARE(AppStyle::accent(palette).rgb(), palette.color(QPalette::Highlight).rgb());
        // font takes its size in pixels, not points.
        QCOMPARE(AppStyle::font(14, QFont::DemiBold).pixelSize(), 14);
    }

    void toneLabelsFollowTheLook()
    {
        ToneLabel label(ToneLabel::secondary, QStringLiteral("<b>x</b>"));
        // The markup is shown literally because ToneLabel forces plain text.
        QCOMPARE(label.textFormat(), Qt::PlainText);
        AppStyle::apply(ColorScheme::Dark);
        viewtest::settle();
        // The label was built before the switch, so its colour must be recomputed when the scheme
        // changes.
        QCOMPARE(label.palette().color(QPalette::WindowText),
                 AppStyle::secondary(AppStyle::palette(ColorScheme::Dark)));
        AppStyle::apply(ColorScheme::Light);
        viewtest::settle();
        QCOMPARE(label.palette().color(QPalette::WindowText),
                 AppStyle::secondary(AppStyle::palette(ColorScheme::Light)));
    }

    // One-line labels show line breaks, separators, tabs and C1 controls as spaces, at the
    // height of one line and whole when there is room; menu and button texts too.
    void oneLineTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("line feed") << "Weekly\nsync";
        QTest::newRow("carriage return") << "Weekly\rsync";
        QTest::newRow("CR LF") << "Weekly\r\nsync";
        QTest::newRow("line separator") << QStringLiteral("Weekly\u2028sync");
        QTest::newRow("paragraph separator") << QStringLiteral("Weekly\u2029sync");
        QTest::newRow("tab") << "Weekly\tsync";
        // Qt's elision reads U+009C as a separator of length variants and shows one of them.
        QTest::newRow("string terminator") << QStringLiteral("Weekly\u009Csync");
        // U+0080 and U+009F are the two ends of the C1 range, so both bounds of the replacement
        // are covered.
        QTest::newRow("next line") << QStringLiteral("Weekly\u0085sync");
        QTest::newRow("first C1 control") << QStringLiteral("Weekly\u0080sync");
        QTest::newRow("last C1 control") << QStringLiteral("Weekly\u009Fsync");
        QTest::newRow("plain") << "Weekly sync";
    }

    void oneLineTexts()
    {
        QFETCH(QString, text);
        const QString shown = QStringLiteral("Weekly sync");
        QCOMPARE(PlainText::oneLine(text), shown);
        // mnemonicSafe also flattens to one line and doubles the ampersand, so "&" is drawn rather
        // than marking a shortcut.
        QCOMPARE(PlainText::mnemonicSafe(text + QStringLiteral(" & co")), shown + QStringLiteral(" && co"));

        ElidedLabel plain;
        plain.setFullText(shown);
        ElidedLabel label;
        label.setFullText(text);
        // fullText keeps the raw string with its control character, while text() holds the
        // flattened one.
        QCOMPARE(label.fullText(), text);
        QCOMPARE(label.text(), shown);
        // Equal size hints show the hint is measured from the flattened text at one line's height.
        QCOMPARE(label.sizeHint(), plain.sizeHint());
        label.resize(1000, label.sizeHint().height());
        QCOMPARE(label.shownText(), shown);

        // Even with room for two lines, the line break does not start a second line.
        LineLimitedLabel lines(2);
        lines.resize(400, 100);
        lines.setFullText(text);
        QCOMPARE(lines.text(), shown);
        QCOMPARE(lines.fullText(), text);
    }

    void elidedLabelsCutWhereTold()
    {
        ElidedLabel label;
        label.setFullText(QStringLiteral("coach.with.a.long.address@example.com"));
        // Half the text's advance forces elision. The default mode cuts at the right and ends in
        // U+2026.
        label.resize(label.fontMetrics().horizontalAdvance(label.text()) / 2, 20);
        QVERIFY(label.shownText().startsWith(QStringLiteral("coach")));
        QVERIFY(label.shownText().endsWith(QChar(0x2026)));
        // Changing the mode recomputes shownText at once, without a resize.
        label.setElideMode(Qt::ElideMiddle);
        QVERIFY(label.shownText().startsWith(QStringLiteral("coach")));
        QVERIFY(label.shownText().endsWith(QStringLiteral(".com")));
        QVERIFY(label.shownText().contains(QChar(0x2026)));
        label.resize(1000, 20);
        QCOMPARE(label.shownText(), label.text());
    }

    void plainTextHelpers()
    {
        // Every ampersand is doubled, so an existing "&&" becomes "&&&&".
        QCOMPARE(PlainText::mnemonicSafe(QStringLiteral("Smith & Jones &&")), QStringLiteral("Smith && Jones &&&&"));
        QLabel label;
        PlainText::setLabel(&label, QStringLiteral("<i>x</i>"));
        QCOMPARE(label.textFormat(), Qt::PlainText);
        QTextDocument tip;
        // toolTip escapes markup, so the rendered document shows the literal tags; text without
        // markup comes back unchanged.
        tip.setHtml(PlainText::toolTip(QStringLiteral("<img src=x> & <b>y</b>")));
        QCOMPARE(tip.toPlainText(), QStringLiteral("<img src=x> & <b>y</b>"));
        QCOMPARE(PlainText::toolTip(QStringLiteral("Open client")), QStringLiteral("Open client"));

        // A text of exactly alertLimit characters is not cut.
        const QString exact(PlainText::alertLimit, u'a');
        QCOMPARE(PlainText::alert(exact), exact);
        // With limit L, an input of L+2 characters keeps the first L and appends one ellipsis,
        // giving L+1.
        const QString cut = PlainText::alert(exact + QStringLiteral("bc"));
        QCOMPARE(cut.size(), PlainText::alertLimit + 1);
        QVERIFY(cut.endsWith(QStringLiteral("a\u2026")));
        // A character outside the BMP straddling the limit is not split.
        const QString emoji = QString(PlainText::alertLimit - 1, u'a') + QString::fromUtf8("\U0001F600") + u'z';
        // The emoji is a surrogate pair at positions L-1 and L, so the cut falls back to L-1 units
        // plus the ellipsis, L in total.
        QCOMPARE(PlainText::alert(emoji), QString(PlainText::alertLimit - 1, u'a') + QChar(0x2026));
    }
};

// QTEST_MAIN builds a full QApplication, which the widgets and pixmaps here need.
QTEST_MAIN(AppStyleTest)
#include "tst_appstyle.moc"
