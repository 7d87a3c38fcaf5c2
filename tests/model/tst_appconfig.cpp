/*
 * Checks how AppConfig resolves each setting on every call: from an environment variable first,
 * then from the information list that InfoList::dictionary returns, then from a built-in default.
 * Before every test, init unsets each variable in allVariables. setOrUnset lets a null QString in
 * a data row mean "unset", while an empty one sets the variable to empty text. Tests that depend
 * on the list install an InfoList::ScopedOverride as a local, so AppConfig reads that dictionary
 * instead of the compiled-in one. The file also checks how Google client ids convert to and from
 * redirect schemes, and it checks the module version text.
 */
#include "model/AppConfig.h"
#include "model/CobblewickKit.h"
#include "model/GoogleClientId.h"
#include "model/InfoList.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace cobblewick;

namespace {

// Each variable the tests touch. init unsets every entry, so a variable that a test sets but that
// is missing here would carry its value into later tests and rows.
const char *const allVariables[] = {
    "COBBLEWICK_API", "COBBLEWICK_TRANSCRIPTION_MODE", "COBBLEWICK_DEEPGRAM_MODEL",
    "COBBLEWICK_DEEPGRAM_API_KEY", "COBBLEWICK_DEEPGRAM_HOST", "COBBLEWICK_GOOGLE_CLIENT_ID",
    "COBBLEWICK_WHISPER_MODEL", "COBBLEWICK_NATIVE_AEC", "COBBLEWICK_WEBRTC_AEC",
    "COBBLEWICK_ACOUSTIC_AEC",
};

// A null QString in a data row means "leave the variable unset".
void setOrUnset(const char *name, const QString &value)
{
    // This tests isNull, not isEmpty, on purpose. A row of "" must set the variable to empty text,
    // and several settings treat that differently from an unset variable.
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value.toUtf8());
}

// Invalid JSON or a non-object top level gives an empty object here, because
// QJsonDocument::fromJson returns a null document and object() on it is empty.
QJsonObject dictionary(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

// Each test reads AppConfig straight after changing the process environment or the list override,
// so the order of steps inside a test matters.
class AppConfigTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this before each test. Clearing everything first gives every check the "nothing
    // set" starting point unless the test sets a value itself.
    void init()
    {
        for (const char *name : allVariables)
            qunsetenv(name);
    }

    // The empty override hides the compiled-in list, so only the hard-coded fallbacks remain. Note
    // that native echo cancellation is off by default while WebRTC and acoustic echo cancellation
    // are on.
    void nothingSetGivesTheBuiltInDefaults()
    {
        InfoList::ScopedOverride empty{QJsonObject()};
        QCOMPARE(AppConfig::apiBaseURL(), QUrl(QStringLiteral("http://127.0.0.1:8080")));
        // The string form is compared as well, so any change to the text, such as an added
        // trailing slash, would fail this check even if the QUrl comparison passed.
        QCOMPARE(AppConfig::apiBaseURL().toString(), QStringLiteral("http://127.0.0.1:8080"));
        QCOMPARE(AppConfig::transcriptionMode(), AppConfig::TranscriptionMode::deepgram);
        QCOMPARE(AppConfig::deepgramModel(), QStringLiteral("nova-3"));
        QCOMPARE(AppConfig::deepgramApiKey(), QString());
        QCOMPARE(AppConfig::deepgramHost(), QStringLiteral("api.deepgram.com"));
        QCOMPARE(AppConfig::googleClientID(), QString());
        QCOMPARE(AppConfig::whisperModel(), QStringLiteral("openai_whisper-large-v3-v20240930_turbo"));
        QVERIFY(!AppConfig::nativeEchoCancellationEnabled());
        QVERIFY(AppConfig::webRTCEchoCancellationEnabled());
        QVERIFY(AppConfig::acousticEchoCancellationEnabled());
    }

    // No override is installed, so this reads the real compiled-in list. Its base-URL entry must
    // be text and its URL types must be an array, and the resolved address must equal the built-in
    // default.
    void compiledInInformationListIsReadable()
    {
        const QJsonObject list = InfoList::dictionary();
        QVERIFY(list.value(QLatin1String("CobblewickAPIBaseURL")).isString());
        QVERIFY(list.value(QLatin1String("CFBundleURLTypes")).isArray());
        QCOMPARE(AppConfig::apiBaseURL(), QUrl(QStringLiteral("http://127.0.0.1:8080")));
    }

    // Order of lookup: an environment value that passes AppConfig's URL checks, then a listed
    // value that passes, then the default. A bare word, "::" and a host containing a space all
    // fail. For example, the row "bad everywhere" rejects "::", then rejects "not a url", and ends
    // on the default. An accepted value comes back unchanged, trailing slash included.
    void apiBaseURL_data()
    {
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("listed");
        QTest::addColumn<QString>("expected");
        // A null QString: in the environment column it leaves the variable unset, and in the
        // listed column it leaves the key out of the list.
        const QString unset;
        QTest::newRow("environment wins") << "https://api.example.test/v1" << "http://listed.test" << "https://api.example.test/v1";
        QTest::newRow("trailing slash kept") << "http://127.0.0.1:9000/" << unset << "http://127.0.0.1:9000/";
        QTest::newRow("empty falls to the list") << "" << "http://listed.test:81" << "http://listed.test:81";
        QTest::newRow("not a URL falls to the list") << "http://exa mple" << "http://listed.test" << "http://listed.test";
        QTest::newRow("bare word is no base address") << "backend" << "http://listed.test" << "http://listed.test";
        QTest::newRow("bad everywhere gives default") << "::" << "not a url" << "http://127.0.0.1:8080";
        QTest::newRow("unset uses the list") << unset << "https://listed.test" << "https://listed.test";
    }
    void apiBaseURL()
    {
        QFETCH(QString, environment);
        QFETCH(QString, listed);
        QFETCH(QString, expected);
        setOrUnset("COBBLEWICK_API", environment);
        QJsonObject list;
        // The key is left out rather than stored as empty text, so "unset" rows test a missing
        // key.
        if (!listed.isNull())
            list.insert(QLatin1String("CobblewickAPIBaseURL"), listed);
        InfoList::ScopedOverride override{list};
        QCOMPARE(AppConfig::apiBaseURL().toString(), expected);
    }

    void listedBaseURLOfAnotherTypeIsIgnored()
    {
        // A number stored under the base-URL key is not turned into text; it is treated as absent,
        // so the default applies.
        InfoList::ScopedOverride override{dictionary(R"({"CobblewickAPIBaseURL": 8080})")};
        QCOMPARE(AppConfig::apiBaseURL().toString(), QStringLiteral("http://127.0.0.1:8080"));
    }

    // Only the word local in any letter case selects local mode. Nothing is trimmed, so a leading
    // space or a trailing newline falls back to deepgram, as do empty, unset and any other word.
    void transcriptionMode_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("local");
        QTest::newRow("unset") << QString() << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("local") << "local" << true;
        QTest::newRow("capitals") << "LOCAL" << true;
        QTest::newRow("mixed case") << "LoCaL" << true;
        QTest::newRow("leading space") << " local" << false;
        QTest::newRow("trailing newline") << "local\n" << false;
        QTest::newRow("other word") << "whisper" << false;
        QTest::newRow("deepgram") << "deepgram" << false;
    }
    void transcriptionMode()
    {
        QFETCH(QString, value);
        QFETCH(bool, local);
        setOrUnset("COBBLEWICK_TRANSCRIPTION_MODE", value);
        QCOMPARE(AppConfig::transcriptionMode(),
                 local ? AppConfig::TranscriptionMode::local : AppConfig::TranscriptionMode::deepgram);
    }

    // Raw values are lower case, and the reverse lookup is case-sensitive, unlike the environment
    // reading. An unknown or null text gives a result that tests false.
    void transcriptionModeRawValues()
    {
        QCOMPARE(AppConfig::rawValue(AppConfig::TranscriptionMode::deepgram), QStringLiteral("deepgram"));
        QCOMPARE(AppConfig::rawValue(AppConfig::TranscriptionMode::local), QStringLiteral("local"));
        QCOMPARE(AppConfig::transcriptionModeFromRawValue(QStringLiteral("local")), AppConfig::TranscriptionMode::local);
        QCOMPARE(AppConfig::transcriptionModeFromRawValue(QStringLiteral("deepgram")), AppConfig::TranscriptionMode::deepgram);
        QVERIFY(!AppConfig::transcriptionModeFromRawValue(QStringLiteral("Local")));
        QVERIFY(!AppConfig::transcriptionModeFromRawValue(QString()));
    }

    // The native switch is opt-in: only 1, true, yes or on, in any case, turn it on. The other two
    // switches are opt-out: only off, no, 0 or false turn them off. No value is trimmed, so "on "
    // leaves native off and " off" leaves the others on. Words such as enabled, disabled and 2 are
    // not recognised.
    void switches_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("enabled");
        const QByteArray native = "COBBLEWICK_NATIVE_AEC";
        QTest::newRow("native unset") << native << QString() << false;
        QTest::newRow("native empty") << native << "" << false;
        QTest::newRow("native 1") << native << "1" << true;
        QTest::newRow("native TRUE") << native << "TRUE" << true;
        QTest::newRow("native Yes") << native << "Yes" << true;
        QTest::newRow("native on") << native << "on" << true;
        QTest::newRow("native 2") << native << "2" << false;
        QTest::newRow("native enabled") << native << "enabled" << false;
        QTest::newRow("native on with space") << native << "on " << false;
        // addRow puts the variable name into each row name, so the same eight cases run once for
        // WebRTC and once for acoustic echo cancellation, with distinct row names.
        for (const QByteArray &name : {QByteArray("COBBLEWICK_WEBRTC_AEC"), QByteArray("COBBLEWICK_ACOUSTIC_AEC")}) {
            const char *n = name.constData();
            QTest::addRow("%s unset", n) << name << QString() << true;
            QTest::addRow("%s empty", n) << name << "" << true;
            QTest::addRow("%s OFF", n) << name << "OFF" << false;
            QTest::addRow("%s No", n) << name << "No" << false;
            QTest::addRow("%s 0", n) << name << "0" << false;
            QTest::addRow("%s false", n) << name << "false" << false;
            QTest::addRow("%s leading space off", n) << name << " off" << true;
            QTest::addRow("%s disabled", n) << name << "disabled" << true;
        }
    }
    // The variable column picks the getter. Any name other than the native or WebRTC variable
    // reads the acoustic switch.
    void switches()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QString, value);
        QFETCH(bool, enabled);
        setOrUnset(variable.constData(), value);
        // The outcome is gathered into one bool so a single QCOMPARE reports every row the same
        // way.
        bool actual = false;
        if (variable == "COBBLEWICK_NATIVE_AEC")
            actual = AppConfig::nativeEchoCancellationEnabled();
        else if (variable == "COBBLEWICK_WEBRTC_AEC")
            actual = AppConfig::webRTCEchoCancellationEnabled();
        else
            actual = AppConfig::acousticEchoCancellationEnabled();
        QCOMPARE(actual, enabled);
    }

    // Empty text is handled differently per setting. The Deepgram model and host treat it as unset
    // and return their defaults. The Whisper model and the API key return the empty text itself,
    // which is not null. None of the four settings trims whitespace.
    void textSettingsTellEmptyFromUnset()
    {
        qputenv("COBBLEWICK_DEEPGRAM_MODEL", "");
        QCOMPARE(AppConfig::deepgramModel(), QStringLiteral("nova-3"));
        qputenv("COBBLEWICK_DEEPGRAM_MODEL", " nova-2 ");
        QCOMPARE(AppConfig::deepgramModel(), QStringLiteral(" nova-2 "));

        qputenv("COBBLEWICK_WHISPER_MODEL", "");
        QCOMPARE(AppConfig::whisperModel(), QString(""));
        QVERIFY(!AppConfig::whisperModel().isNull());

        qputenv("COBBLEWICK_DEEPGRAM_API_KEY", "");
        QCOMPARE(AppConfig::deepgramApiKey(), QString(""));
        qputenv("COBBLEWICK_DEEPGRAM_API_KEY", " key\n");
        QCOMPARE(AppConfig::deepgramApiKey(), QStringLiteral(" key\n"));

        qputenv("COBBLEWICK_DEEPGRAM_HOST", "");
        QCOMPARE(AppConfig::deepgramHost(), QStringLiteral("api.deepgram.com"));
        qputenv("COBBLEWICK_DEEPGRAM_HOST", "127.0.0.1:4711");
        QCOMPARE(AppConfig::deepgramHost(), QStringLiteral("127.0.0.1:4711"));
    }

    // Nothing is cached. Each getter reads the environment again, so changing or removing a
    // variable between two calls changes the second result.
    void everyReadSeesTheCurrentEnvironment()
    {
        qputenv("COBBLEWICK_DEEPGRAM_MODEL", "first");
        QCOMPARE(AppConfig::deepgramModel(), QStringLiteral("first"));
        qputenv("COBBLEWICK_DEEPGRAM_MODEL", "second");
        QCOMPARE(AppConfig::deepgramModel(), QStringLiteral("second"));
        qputenv("COBBLEWICK_API", "http://first.test");
        QCOMPARE(AppConfig::apiBaseURL().host(), QStringLiteral("first.test"));
        qputenv("COBBLEWICK_API", "http://second.test");
        QCOMPARE(AppConfig::apiBaseURL().host(), QStringLiteral("second.test"));
        qputenv("COBBLEWICK_TRANSCRIPTION_MODE", "local");
        QCOMPARE(AppConfig::transcriptionMode(), AppConfig::TranscriptionMode::local);
        qunsetenv("COBBLEWICK_TRANSCRIPTION_MODE");
        QCOMPARE(AppConfig::transcriptionMode(), AppConfig::TranscriptionMode::deepgram);
    }

    // A non-empty environment value is returned exactly as given. Otherwise the URL types are
    // scanned in order, and the first scheme that starts with the exact, case-sensitive prefix
    // com.googleusercontent.apps. is turned back into a client id. For example,
    // "com.googleusercontent.apps.123-abc" becomes "123-abc.apps.googleusercontent.com". A type
    // with no schemes, or whose schemes include a non-text entry, is skipped. If any type is not a
    // dictionary, or the types are not an array, the result is empty.
    void googleClientID_data()
    {
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("urlTypes");
        QTest::addColumn<QString>("expected");
        // A null QString, as in the base-URL rows: an unset variable, or no URL types key at all.
        const QString unset;
        const QString google = R"([{"CFBundleURLSchemes": ["cobblewick", "com.googleusercontent.apps.123-abc"]}])";
        QTest::newRow("environment unchanged, spaces kept") << " 42.apps.googleusercontent.com " << google
                                                           << " 42.apps.googleusercontent.com ";
        QTest::newRow("empty environment uses schemes") << "" << google << "123-abc.apps.googleusercontent.com";
        QTest::newRow("unset uses schemes") << unset << google << "123-abc.apps.googleusercontent.com";
        QTest::newRow("first matching type wins")
            << unset
            << R"([{"CFBundleURLSchemes": ["com.googleusercontent.apps.first"]},
                   {"CFBundleURLSchemes": ["com.googleusercontent.apps.second"]}])"
            << "first.apps.googleusercontent.com";
        QTest::newRow("prefix further in does not match")
            << unset << R"([{"CFBundleURLSchemes": ["x.com.googleusercontent.apps.1"]}])" << "";
        QTest::newRow("prefix is case-sensitive")
            << unset << R"([{"CFBundleURLSchemes": ["COM.googleusercontent.apps.1"]}])" << "";
        QTest::newRow("type without schemes is skipped")
            << unset << R"([{"CFBundleURLName": "x"}, {"CFBundleURLSchemes": ["com.googleusercontent.apps.7"]}])"
            << "7.apps.googleusercontent.com";
        QTest::newRow("schemes not all texts are skipped")
            << unset
            << R"([{"CFBundleURLSchemes": ["com.googleusercontent.apps.bad", 3]},
                   {"CFBundleURLSchemes": ["com.googleusercontent.apps.good"]}])"
            << "good.apps.googleusercontent.com";
        QTest::newRow("types not all dictionaries give none")
            << unset << R"([{"CFBundleURLSchemes": ["com.googleusercontent.apps.1"]}, "x"])" << "";
        QTest::newRow("types not a list give none") << unset << R"({"CFBundleURLSchemes": []})" << "";
        QTest::newRow("nothing anywhere") << unset << unset << "";
    }
    void googleClientID()
    {
        QFETCH(QString, environment);
        QFETCH(QString, urlTypes);
        QFETCH(QString, expected);
        setOrUnset("COBBLEWICK_GOOGLE_CLIENT_ID", environment);
        QJsonObject list;
        // The row's JSON fragment is wrapped under the URL-types key. The QVERIFY catches a
        // malformed fragment, which would otherwise quietly produce an empty list and pass the
        // rows that expect "".
        if (!urlTypes.isNull()) {
            const QByteArray wrapped = "{\"CFBundleURLTypes\": " + urlTypes.toUtf8() + "}";
            list = QJsonDocument::fromJson(wrapped).object();
            QVERIFY(list.contains(QLatin1String("CFBundleURLTypes")));
        }
        InfoList::ScopedOverride override{list};
        QCOMPARE(AppConfig::googleClientID(), expected);
    }

    // The suffix ".apps.googleusercontent.com" and the prefix "com.googleusercontent.apps." both
    // have 27 characters. redirectScheme moves the part before the suffix behind the prefix, and
    // fromRedirectScheme reverses that. Each returns an empty result when its own affix is
    // missing, and the suffix match is case-sensitive.
    void googleFormsAreInverse()
    {
        QCOMPARE(GoogleClientId::suffix.size(), 27);
        QCOMPARE(GoogleClientId::schemePrefix.size(), 27);
        const QString id = QStringLiteral("1234-xyz.apps.googleusercontent.com");
        const auto scheme = GoogleClientId::redirectScheme(id);
        QCOMPARE(scheme, QStringLiteral("com.googleusercontent.apps.1234-xyz"));
        QCOMPARE(GoogleClientId::fromRedirectScheme(*scheme), id);
        QVERIFY(!GoogleClientId::redirectScheme(QStringLiteral("1234-xyz.apps.GoogleUserContent.com")));
        QVERIFY(!GoogleClientId::fromRedirectScheme(QStringLiteral("cobblewick")));
    }

    // The version is compared as text, so this expectation has to change whenever the kit's
    // version constant changes.
    void moduleVersion()
    {
        QCOMPARE(QString(CobblewickKit::version), QStringLiteral("0.1.0"));
    }
};

// The test runs without a GUI application object. The moc include is needed because a Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(AppConfigTest)
#include "tst_appconfig.moc"
