/*
 * Tests how the stored theme text becomes an AppTheme and a palette. init removes the key before
 * every test function, so each data row sees only what it writes itself. storedText and
 * paletteApplied share one table, in which any text other than the three exact lowercase raw
 * values falls back to system. paletteApplied records the three Window colours and then puts the
 * application in the opposite look, so a correct read must visibly change both the application and
 * a new window. The last test checks that a write through one ThemeSetting reaches every live
 * instance and the QSettings store.
 */
#include "AppModelHarness.h"
#include "ShellTest.h"
#include "ViewTest.h"
#include "shell/AppTheme.h"
#include "shell/CobblewickApp.h"
#include "shell/ThemeSetting.h"
#include "shell/UpdaterController.h"
#include "shell/WindowShell.h"

#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace cobblewick;
using namespace cobblewick::testing;
using namespace cobblewick::shelltest;

class TestShellTheme : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Test mode moves QSettings and standard paths away from the user's real locations, and
        // the organization and application names give this test a settings store of its own.
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("cobblewick-tests"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_shell_theme"));
        viewtest::installStyle();
    }

    // Runs before every test function and every data row, so the "absent" row really starts with
    // no key.
    void init() { QSettings().remove(QString(ThemeSetting::key)); }

    void storedText_data()
    {
        QTest::addColumn<QVariant>("stored"); // invalid: the key is absent
        QTest::addColumn<int>("theme");
        QTest::newRow("light") << QVariant(QStringLiteral("light")) << int(AppTheme::light);
        QTest::newRow("dark") << QVariant(QStringLiteral("dark")) << int(AppTheme::dark);
        QTest::newRow("system") << QVariant(QStringLiteral("system")) << int(AppTheme::system);
        // Matching is exact: "Dark" and " dark" fall back to system just as unknown text does.
        QTest::newRow("other case") << QVariant(QStringLiteral("Dark")) << int(AppTheme::system);
        QTest::newRow("leading space") << QVariant(QStringLiteral(" dark")) << int(AppTheme::system);
        QTest::newRow("other text") << QVariant(QStringLiteral("sepia")) << int(AppTheme::system);
        QTest::newRow("absent") << QVariant() << int(AppTheme::system);
    }

    void storedText()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, theme);
        if (stored.isValid())
            QSettings().setValue(QString(ThemeSetting::key), stored);
        ThemeSetting setting;
        // rawValue returns the stored text unchanged even when it names no theme, and "system"
        // when nothing is stored. For example, the "sepia" row expects "sepia" here but system as
        // the theme.
        QCOMPARE(setting.rawValue(), stored.isValid() ? stored.toString() : QStringLiteral("system"));
        QCOMPARE(int(setting.theme().value()), theme);
    }

    // Uses the same rows, so the palette follows exactly the parsing that storedText checks.
    void paletteApplied_data() { storedText_data(); }

    void paletteApplied()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, theme);
        AppStyle::apply(std::nullopt);
        const QColor system = QApplication::palette().color(QPalette::Window);
        const QColor light = AppStyle::palette(ColorScheme::Light).color(QPalette::Window);
        const QColor dark = AppStyle::palette(ColorScheme::Dark).color(QPalette::Window);
        // The three colours must differ, or the comparisons below could pass without any change
        // being applied.
        QVERIFY(system != light && system != dark);
        // The application starts in the other look, so the stored text must change it.
        AppStyle::apply(theme == int(AppTheme::dark) ? ColorScheme::Light : ColorScheme::Dark);
        if (stored.isValid())
            QSettings().setValue(QString(ThemeSetting::key), stored);

        // The value is written before the app and its window are built, so it is already in the
        // store when they start.
        ShellApp s;
        WindowShell *window = s.app.newWindow();
        // Example: the "light" row expects the light Window colour, while the "Dark" row parses to
        // system and expects the colour that AppStyle::apply(std::nullopt) produced.
        const QColor expected = theme == int(AppTheme::light) ? light : theme == int(AppTheme::dark) ? dark : system;
        QCOMPARE(QApplication::palette().color(QPalette::Window), expected);
        QCOMPARE(window->palette().color(QPalette::Window), expected);
    }

    void themeValues()
    {
        QStringList raw, titles;
        for (AppTheme theme : AppTheme::allCases()) {
            raw << theme.rawValue();
            titles << theme.title();
            // Each case round-trips through its raw value, and its id equals that raw value.
            QCOMPARE(AppTheme::fromRawValue(theme.rawValue()), std::optional(theme));
            QCOMPARE(theme.id(), theme.rawValue());
        }
        // The order of allCases is checked as well as the texts.
        QCOMPARE(raw, (QStringList{"system", "light", "dark"}));
        QCOMPARE(titles, (QStringList{"System", "Light", "Dark"}));
        QCOMPARE(AppTheme(AppTheme::system).colorScheme(), std::nullopt);
        QCOMPARE(AppTheme(AppTheme::light).colorScheme(), std::optional(ColorScheme::Light));
        QCOMPARE(AppTheme(AppTheme::dark).colorScheme(), std::optional(ColorScheme::Dark));
        // fromRawValue is case-sensitive, which is why the "other case" row falls back to system.
        QVERIFY(!AppTheme::fromRawValue(QStringLiteral("LIGHT")));
    }

    void aWriteReachesEverySetting()
    {
        ThemeSetting first;
        auto second = std::make_unique<ThemeSetting>();
        QSignalSpy firstChanged(&first, &ThemeSetting::changed);
        QSignalSpy secondChanged(second.get(), &ThemeSetting::changed);
        // The write goes through the second instance, yet each instance emits changed exactly
        // once.
        second->setTheme(AppTheme::dark);
        QCOMPARE(firstChanged.size(), 1);
        QCOMPARE(secondChanged.size(), 1);
        QCOMPARE(first.theme(), AppTheme(AppTheme::dark));
        QCOMPARE(QSettings().value(QString(ThemeSetting::key)).toString(), QStringLiteral("dark"));

        // A setting that is gone hears nothing, and one that goes in the middle is skipped.
        connect(&first, &ThemeSetting::changed, second.get(), [&second] { second.reset(); });
        // While this emission runs, first's changed slot destroys second; the test expects first's
        // own signal still counted and no emission into the dead object.
        first.setTheme(AppTheme::light);
        QCOMPARE(firstChanged.size(), 2);
        QVERIFY(!second);
        // With second gone, writes through first must still work and reach the store.
        first.setTheme(AppTheme::system);
        QCOMPARE(first.rawValue(), QStringLiteral("system"));
    }
};

QTEST_MAIN(TestShellTheme)
#include "tst_shell_theme.moc"
