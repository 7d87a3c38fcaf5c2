/*
 * Tests the helpers that register a URL scheme handler on a freedesktop system. They cover scheme
 * validation, quoting the program path for the desktop entry's Exec line, and rewriting the
 * [Default Applications] group of a mimeapps.list text. They also cover install(), which writes
 * both files. QtTest runs the slots in declaration order, and all of them share the temporary XDG
 * folders set once in initTestCase, so installRefusesWhatCannotBeWrittenSafely compares against
 * the desktop file that installWritesEntryAndDefault left behind.
 */
#include "platform/SchemeHandlerRegistration.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace cobblewick;

namespace {
// Returns an empty string when the file cannot be opened, so a missing file and an empty one
// compare equal.
QString readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}
} // namespace

class TestSchemeHandlerRegistration : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;

private slots:
    void initTestCase()
    {
        // Never the real home: both XDG folders point into a temporary one.
        QVERIFY(m_home.isValid());
        qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")).toUtf8());
    }

    void schemeSyntax_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<bool>("valid");
        // The accepted rows show the allowed form: a leading ASCII letter, then letters, digits,
        // '+', '-' or '.'.
        QTest::newRow("google form") << "com.googleusercontent.apps.123-abc" << true;
        QTest::newRow("plus and digits") << "a1+b" << true;
        QTest::newRow("fallback") << "app-cobblewick" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("leading digit") << "1abc" << false;
        QTest::newRow("space") << "com.example app" << false;
        // With a line break the scheme could begin a new key line in the desktop entry, so it must
        // be refused.
        QTest::newRow("line break") << "a\nExec=evil" << false;
        QTest::newRow("semicolon") << "a;b" << false;
        // Accented letters are rejected even though they are letters: only ASCII ones count.
        QTest::newRow("non-ascii letter") << QString::fromUtf8("\xc3\xa9t\xc3\xa9") << false;
    }

    void schemeSyntax()
    {
        QFETCH(QString, scheme);
        QFETCH(bool, valid);
        QCOMPARE(SchemeHandlerRegistration::isValidScheme(scheme), valid);
    }

    void execQuoting_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/usr/bin/cobblewick" << "\"/usr/bin/cobblewick\" %u";
        QTest::newRow("space") << "/opt/My App/cw" << "\"/opt/My App/cw\" %u";
        // The whole path is wrapped in double quotes and followed by %u. In the resulting text, a
        // quote, backtick or dollar gets two backslashes before it, a backslash becomes four, and
        // a percent sign is doubled.
        QTest::newRow("quote, backtick, dollar") << "/a\"b`c$d" << "\"/a\\\\\"b\\\\`c\\\\$d\" %u";
        QTest::newRow("backslash") << "/a\\b" << "\"/a\\\\\\\\b\" %u";
        QTest::newRow("percent") << "/100%u/cw" << "\"/100%%u/cw\" %u";
        // A line break or an empty path yields an empty string instead of an Exec value.
        QTest::newRow("line break") << "/a\nb" << "";
        QTest::newRow("empty") << "" << "";
    }

    void execQuoting()
    {
        QFETCH(QString, path);
        QFETCH(QString, exec);
        QCOMPARE(SchemeHandlerRegistration::execLine(path), exec);
    }

    void defaultHandlerEdit_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        const QString e = QStringLiteral("x-scheme-handler/s=h.desktop;");
        // A missing group is created: alone in an empty file, or after a blank line at the end
        // when other groups exist.
        QTest::newRow("empty file") << "" << "[Default Applications]\n" + e + "\n";
        QTest::newRow("other group only")
            << "[Added Associations]\ntext/plain=ed.desktop;\n"
            << "[Added Associations]\ntext/plain=ed.desktop;\n\n[Default Applications]\n" + e + "\n";
        // The entry goes at the end of the [Default Applications] group, before the blank line and
        // the following group. The same key under [Added Associations] is left alone.
        QTest::newRow("appended to the group, not after the next")
            << "[Default Applications]\ntext/html=b.desktop;\n\n[Added Associations]\nx-scheme-handler/s=o.desktop;\n"
            << "[Default Applications]\ntext/html=b.desktop;\n" + e
                   + "\n\n[Added Associations]\nx-scheme-handler/s=o.desktop;\n";
        // The key matches case-insensitively and despite spaces around '='. The old line is
        // replaced in place, the leading comment line is kept, and a missing final newline is
        // added.
        QTest::newRow("replaces the old default")
            << "# mine\n[Default Applications]\nx-scheme-handler/S = old.desktop;\ntext/html=b.desktop;"
            << "# mine\n[Default Applications]\n" + e + "\ntext/html=b.desktop;\n";
    }

    void defaultHandlerEdit()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QCOMPARE(SchemeHandlerRegistration::withDefaultHandler(before, QStringLiteral("x-scheme-handler/s"),
                                                               QStringLiteral("h.desktop")),
                 after);
    }

    void installWritesEntryAndDefault()
    {
        // Both paths follow the XDG variables set in initTestCase, not the real home.
        QCOMPARE(SchemeHandlerRegistration::desktopFilePath(),
                 m_home.filePath(QStringLiteral("data/applications/cobblewick-url-handler.desktop")));
        QCOMPARE(SchemeHandlerRegistration::mimeAppsListPath(), m_home.filePath(QStringLiteral("config/mimeapps.list")));

        QFile list(SchemeHandlerRegistration::mimeAppsListPath());
        QVERIFY(QDir().mkpath(m_home.filePath(QStringLiteral("config"))));
        QVERIFY(list.open(QIODevice::WriteOnly));
        // An existing default for another MIME type must survive the install.
        list.write("[Default Applications]\ntext/html=firefox.desktop;\n");
        list.close();

        // The mixed-case scheme comes out lower-cased in the MimeType value and in the list key.
        QVERIFY(SchemeHandlerRegistration::install(QStringLiteral("Com.Example.App"), QStringLiteral("/opt/cw/cobblewick")));
        QCOMPARE(readAll(SchemeHandlerRegistration::desktopFilePath()),
                 QStringLiteral("[Desktop Entry]\nType=Application\nName=Cobblewick\n"
                                "Exec=\"/opt/cw/cobblewick\" %u\nNoDisplay=true\nTerminal=false\n"
                                "MimeType=x-scheme-handler/com.example.app;\n"));
        QCOMPARE(readAll(SchemeHandlerRegistration::mimeAppsListPath()),
                 QStringLiteral("[Default Applications]\ntext/html=firefox.desktop;\n"
                                "x-scheme-handler/com.example.app=cobblewick-url-handler.desktop;\n"));

        // Installing again leaves one line per scheme.
        QVERIFY(SchemeHandlerRegistration::install(QStringLiteral("com.example.app"), QStringLiteral("/opt/cw/cobblewick")));
        // Counting keys shows the second install replaced the earlier line instead of appending a
        // new one.
        QCOMPARE(readAll(SchemeHandlerRegistration::mimeAppsListPath())
                     .count(QStringLiteral("x-scheme-handler/com.example.app=")),
                 1);
    }

    void installRefusesWhatCannotBeWrittenSafely()
    {
        const QString before = readAll(SchemeHandlerRegistration::desktopFilePath());
        // Both a scheme and a path containing a line break are refused, and the desktop file stays
        // byte for byte as before, so a refusal writes nothing.
        QVERIFY(!SchemeHandlerRegistration::install(QStringLiteral("a\nExec=/bin/sh"), QStringLiteral("/opt/cw")));
        QVERIFY(!SchemeHandlerRegistration::install(QStringLiteral("ok"), QStringLiteral("/opt/cw\nExec=/bin/sh")));
        QCOMPARE(readAll(SchemeHandlerRegistration::desktopFilePath()), before);
    }

    void relativeXdgValuesAreIgnored()
    {
        const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", "relative/config");
        // A relative XDG_CONFIG_HOME is ignored in favour of ~/.config; the saved value is
        // restored on the next line.
        QCOMPARE(SchemeHandlerRegistration::mimeAppsListPath(), QDir::homePath() + QStringLiteral("/.config/mimeapps.list"));
        qputenv("XDG_CONFIG_HOME", saved);
    }
};

QTEST_GUILESS_MAIN(TestSchemeHandlerRegistration)
#include "tst_schemehandlerregistration.moc"
