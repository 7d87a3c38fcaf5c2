// The follow-up e-mail: the subject, the recipient and body handed to the composer, the
// composer's failures, the guard against a second draft, and the desktop composer's
// mailto: URL and its check for a mail handler.

#include "NoteScreenHarness.h"
#include "meeting/DesktopMailComposer.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrlQuery>

using namespace cobblewick;
using namespace cobblewick::testing;

namespace {

// The route key the harness matches: h.on answers it, h.body reads what was posted to it, and
// h.requests lists it as the same text.
const QByteArray kFollowUp = "POST /ai/generate-follow-up";

// Wraps a follow_up_email artifact as the backend returns it; content_markdown is added only when
// content is defined, so an Undefined value gives an artifact with no content field at all.
QByteArray artifactReply(const QJsonValue &content)
{
    QJsonObject artifact{{"id", "a-1"}, {"meeting_id", "m-1"}, {"type", "follow_up_email"}, {"status", "ready"}};
    if (!content.isUndefined())
        artifact.insert("content_markdown", content);
    return compact(QJsonObject{{"artifact", artifact}});
}

// Three clients for the recipient rows: c-1's address is padded with a space and a newline that
// the draft must trim off, c-2's is blank, and c-3 has none; c-9 is deliberately absent.
const QByteArray kClients = R"([{"id":"c-1","name":"Ann","email":" ann@example.com\n"},)"
                            R"({"id":"c-2","name":"Bo","email":"  "},{"id":"c-3","name":"Cy"}])";

} // namespace

// Catches the URLs the desktop would open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Every URL handed to open, in order; empty when nothing was opened.
    QList<QUrl> urls;
public slots:
    // Named by the string "open" in setUrlHandler, so it must stay a slot taking a const QUrl &.
    void open(const QUrl &url) { urls << url; }
};

class TestNoteFollowUp : public QObject {
    Q_OBJECT

private slots:
    // The fallback is used for a blank title and for "New note" once trimmed; the match is
    // case-sensitive, so "new note" gets the usual "Follow-up: " prefix.
    void subject_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subject");
        const QString fallback = QStringLiteral("Follow-up from our coaching session");
        QTest::newRow("New note") << "New note" << fallback;
        QTest::newRow("padded New note") << " New note\n" << fallback;
        QTest::newRow("blank") << " \t" << fallback;
        QTest::newRow("lower-case new note") << "new note" << "Follow-up: new note";
        QTest::newRow("padded title") << "  Weekly sync \n" << "Follow-up: Weekly sync";
    }

    void subject()
    {
        QFETCH(QString, title);
        QFETCH(QString, subject);
        NoteScreenHarness h;
        h.prepare(R"([{"id":"m-1","title":"Weekly"}])");
        auto screen = h.openLoaded();
        // The subject follows the title as just set, not the listed "Weekly".
        screen->setTitle(title);
        QCOMPARE(screen->followUpSubject(), subject);
    }

    void draft_data()
    {
        // An empty id leaves client_id off the meeting entirely.
        QTest::addColumn<QString>("client"); // empty: none on the meeting
        // No value means the draft goes out with no recipient.
        QTest::addColumn<std::optional<QString>>("recipient");
        QTest::newRow("client with e-mail, trimmed") << "c-1" << std::optional<QString>(QStringLiteral("ann@example.com"));
        QTest::newRow("blank e-mail") << "c-2" << std::optional<QString>();
        QTest::newRow("no e-mail") << "c-3" << std::optional<QString>();
        QTest::newRow("client not loaded") << "c-9" << std::optional<QString>();
        QTest::newRow("no client") << "" << std::optional<QString>();
    }

    // The send button of a screen that is not recording, with blanks in the field, drafts
    // the follow-up; the composer gets the trimmed body, the subject and the recipient.
    void draft()
    {
        QFETCH(QString, client);
        QFETCH(std::optional<QString>, recipient);
        NoteScreenHarness h;
        QJsonObject meeting{{"id", "m-1"}, {"title", "Weekly"}};
        if (!client.isEmpty())
            meeting.insert("client_id", client);
        h.prepare(compact(QJsonArray{meeting}), kClients);
        auto screen = h.openLoaded();
        // The body is padded with blank lines and a whitespace-only line; the draft keeps the
        // inner "\n\n" but trims both ends.
        h.on(kFollowUp, HttpPeer::Reply::json(200, artifactReply("\n\n  Hi Ann,\n\n**Next:** goals\n \n")));
        screen->askChat().setText(QStringLiteral("  "));
        QCOMPARE(screen->sendButton().mode, NoteScreenModel::SendMode::writeFollowUp);
        screen->pressSendButton();
        // Drafting is already true when the press returns; QTRY then waits for the reply and the
        // composer.
        QVERIFY(screen->draftingEmail());
        QTRY_VERIFY(!screen->draftingEmail());

        QCOMPARE(h.requests(), QStringList{"POST /ai/generate-follow-up"});
        // The request names only the meeting; the body text never goes to the backend.
        QCOMPARE(h.body(kFollowUp), (QJsonObject{{"meeting_id", "m-1"}}));
        QCOMPARE(h.composer->drafts,
                 (QList<MailComposer::Draft>{{recipient, "Follow-up: Weekly", "Hi Ann,\n\n**Next:** goals"}}));
        QCOMPARE(screen->askChat().text(), QStringLiteral("  "));
        QCOMPARE(h.model->errorMessage(), std::nullopt);
    }

    void nothingToOpen_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonValue>("content");
        QTest::addColumn<std::optional<QString>>("error");
        // Both 200 rows open no composer and raise no error: one has no content field, the other
        // has content that trims to nothing.
        QTest::newRow("no content") << 200 << QJsonValue(QJsonValue::Undefined) << std::optional<QString>();
        QTest::newRow("blank content") << 200 << QJsonValue(" \n ") << std::optional<QString>();
        // Only the failing backend reports an error, formatted from the status and the reply's
        // message.
        QTest::newRow("backend fails") << 500 << QJsonValue() << std::optional<QString>(QStringLiteral("Server error 500: down"));
    }

    void nothingToOpen()
    {
        QFETCH(int, status);
        QFETCH(QJsonValue, content);
        QFETCH(std::optional<QString>, error);
        NoteScreenHarness h;
        h.prepare(R"([{"id":"m-1","client_id":"c-1"}])", kClients);
        auto screen = h.openLoaded();
        h.on(kFollowUp, status == 200 ? HttpPeer::Reply::json(200, artifactReply(content))
                                      : HttpPeer::Reply::json(status, errorReply("down")));
        // waitFor runs the draft task to its end, so every check below sees its final state.
        QCoro::waitFor(screen->draftFollowUpEmail());
        QVERIFY(h.composer->drafts.isEmpty());
        QCOMPARE(h.model->errorMessage(), error);
        QVERIFY(!screen->draftingEmail());
    }

    void composerFailures_data()
    {
        QTest::addColumn<MailComposer::Result>("result");
        QTest::addColumn<std::optional<QString>>("error");
        // The fake composer records the draft whatever result it returns, so each row expects one
        // draft, and only the two failures set an error.
        QTest::newRow("opened") << MailComposer::Result::opened << std::optional<QString>();
        QTest::newRow("no mail handler") << MailComposer::Result::unavailable
                                         << std::optional(QStringLiteral("No email compose service is available on this computer."));
        QTest::newRow("failed to open") << MailComposer::Result::failed
                                        << std::optional(QStringLiteral("Could not open an email compose window."));
    }

    void composerFailures()
    {
        QFETCH(MailComposer::Result, result);
        QFETCH(std::optional<QString>, error);
        NoteScreenHarness h;
        h.prepare(R"([{"id":"m-1"}])");
        auto screen = h.openLoaded();
        h.composer->result = result;
        QCoro::waitFor(screen->openEmailDraft(QStringLiteral("Body")));
        QCOMPARE(h.composer->drafts.size(), 1);
        QCOMPARE(h.model->errorMessage(), error);
    }

    // While a draft is being written the button reads "Drafting email" and is disabled; a
    // second request sends nothing.
    void secondPressWhileDrafting()
    {
        NoteScreenHarness h;
        h.prepare(R"([{"id":"m-1"}])");
        auto screen = h.openLoaded();
        // The reply hangs, keeping the first draft in flight for the whole test.
        h.on(kFollowUp, HttpPeer::Reply::hang());
        auto first = screen->draftFollowUpEmail();
        // Waiting until the request arrives ensures the button is read while the draft is in
        // progress.
        QVERIFY(h.waitForRequests(1));
        const NoteScreenModel::SendButton button = screen->sendButton();
        QCOMPARE(button.mode, NoteScreenModel::SendMode::draftingEmail);
        QCOMPARE(button.title, QStringLiteral("Drafting email"));
        QCOMPARE(button.symbol, QStringLiteral("envelope"));
        QVERIFY(!button.enabled);
        screen->pressSendButton();
        // Neither the press nor a direct second call sends anything; this wait returns without
        // needing the held reply.
        QCoro::waitFor(screen->draftFollowUpEmail());
        // Releasing the held request lets the first task finish and open its single draft.
        QVERIFY(h.peer.answerHeld(HttpPeer::Reply::json(200, artifactReply("Body"))));
        QCoro::waitFor(std::move(first));
        QCOMPARE(h.requests().size(), 1);
        QCOMPARE(h.composer->drafts.size(), 1);
    }

    void mailtoUrl_data()
    {
        QTest::addColumn<std::optional<QString>>("recipient");
        QTest::addColumn<QByteArray>("addressPart");
        const auto address = [](const char *text) { return std::optional<QString>(QString::fromUtf8(text)); };
        QTest::newRow("address") << address("ann+coach@example.com") << QByteArray("ann+coach@example.com");
        QTest::newRow("none") << std::optional<QString>() << QByteArray();
        // Each of these rows puts a character in the address (?, &, comma, semicolon, CR LF) that
        // could add a query field or a second recipient, so the whole address is dropped and the
        // URL begins "mailto:?".
        QTest::newRow("cc smuggled") << address("ann@example.com?cc=eve@example.com") << QByteArray();
        QTest::newRow("ampersand") << address("ann@example.com&bcc=eve@example.com") << QByteArray();
        QTest::newRow("second address") << address("ann@example.com,eve@example.com") << QByteArray();
        QTest::newRow("semicolon") << address("ann@example.com;eve@example.com") << QByteArray();
        QTest::newRow("line break") << address("ann@example.com\r\nBcc: eve@example.com") << QByteArray();
        // The percent sign is encoded as %25, so "%40" never decodes to "@".
        QTest::newRow("percent escape") << address("ann%40x@example.com") << QByteArray("ann%2540x@example.com");
    }

    // Subject and body are encoded in full, so "&cc=", CR LF and "," stay inside them; an
    // address that could add recipients or fields is left out.
    void mailtoUrl()
    {
        QFETCH(std::optional<QString>, recipient);
        QFETCH(QByteArray, addressPart);
        // The subject and body contain every character with a meaning in a mailto query, plus é,
        // which is sent as the UTF-8 bytes %C3%A9.
        const QString subject = QStringLiteral("Follow-up: A&B, C?");
        const QString body = QStringLiteral("Hi,\r\nsee #2 &cc=eve@example.com; 100% done\n\u00e9");
        const QUrl url = DesktopMailComposer::mailtoUrl({recipient, subject, body});
        QVERIFY(url.isValid());
        // Spaces become %20 rather than +, and ":", ",", "?", "#", "&", "=", "@", ";" and "%" are
        // all percent-encoded.
        QCOMPARE(url.toEncoded(),
                 "mailto:" + addressPart
                     + "?subject=Follow-up%3A%20A%26B%2C%20C%3F"
                       "&body=Hi%2C%0D%0Asee%20%232%20%26cc%3Deve%40example.com%3B%20100%25%20done%0A%C3%A9");
        const QUrlQuery query(url);
        // Exactly two items: the "&cc=" inside the body did not open a third field.
        QCOMPARE(query.queryItems(QUrl::FullyDecoded).size(), 2);
        QCOMPARE(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), subject);
        QCOMPARE(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), body);
        // A kept address decodes back to the recipient exactly; a dropped one leaves the path
        // empty.
        QCOMPARE(url.path(QUrl::FullyDecoded), addressPart.isEmpty() ? QString() : *recipient);
    }

    // The desktop composer opens the URL only where the desktop names an installed mail
    // handler for mailto:.
    void desktopComposer_data()
    {
        QTest::addColumn<bool>("handler");
        QTest::addColumn<MailComposer::Result>("result");
        QTest::newRow("handler installed") << true << MailComposer::Result::opened;
        QTest::newRow("no handler") << false << MailComposer::Result::unavailable;
    }

    void desktopComposer()
    {
        QFETCH(bool, handler);
        QFETCH(MailComposer::Result, result);
        // A throwaway home with its own config, data and system folders; the XDG variables set
        // below point only at these.
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QDir dir(home.path());
        QVERIFY(dir.mkpath(QStringLiteral("config")) && dir.mkpath(QStringLiteral("data/applications"))
                && dir.mkpath(QStringLiteral("system")));
        // The default is named either way; only with a handler is its application there.
        QFile list(dir.filePath(QStringLiteral("config/mimeapps.list")));
        QVERIFY(list.open(QIODevice::WriteOnly));
        // The mailto default names testmail.desktop in both rows; the rows differ only in whether
        // its desktop file exists.
        list.write("[Default Applications]\nx-scheme-handler/mailto=testmail.desktop\n");
        list.close();
        // The entry is flushed and closed when the QFile leaves this scope, before the composer
        // looks for it.
        if (handler) {
            QFile entry(dir.filePath(QStringLiteral("data/applications/testmail.desktop")));
            QVERIFY(entry.open(QIODevice::WriteOnly));
            entry.write("[Desktop Entry]\nType=Application\nName=Test mail\nExec=true %u\n"
                        "MimeType=x-scheme-handler/mailto;\n");
        }
        const QHash<QByteArray, QString> env{{"HOME", home.path()},
                                             {"XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config"))},
                                             {"XDG_DATA_HOME", dir.filePath(QStringLiteral("data"))},
                                             {"XDG_CONFIG_DIRS", dir.filePath(QStringLiteral("system"))},
                                             {"XDG_DATA_DIRS", dir.filePath(QStringLiteral("system"))}};
        // The earlier value of each variable, put back once compose has finished.
        QHash<QByteArray, QByteArray> saved;
        for (auto it = env.begin(); it != env.end(); ++it) {
            saved.insert(it.key(), qgetenv(it.key()));
            qputenv(it.key(), it.value().toUtf8());
        }
        qunsetenv("XDG_CURRENT_DESKTOP");
        UrlCatcher catcher;
        // mailto URLs go to the catcher instead of a real program, so the test can see exactly
        // what would have opened.
        QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &catcher, "open");

        DesktopMailComposer composer;
        const MailComposer::Draft draft{QStringLiteral("ann@example.com"), QStringLiteral("S"), QStringLiteral("B")};
        // Opened with a usable handler, unavailable when the named default has no desktop file.
        QCOMPARE(QCoro::waitFor(composer.compose(draft)), result);
        // The handler is removed and the environment restored before the URLs are compared.
        QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
        for (auto it = saved.begin(); it != saved.end(); ++it)
            qputenv(it.key(), it.value());
        // With a handler, exactly the URL mailtoUrl builds for this draft is opened, once; without
        // one, nothing is.
        QCOMPARE(catcher.urls, handler ? QList<QUrl>{DesktopMailComposer::mailtoUrl(draft)} : QList<QUrl>());
    }
};

// No widgets are used, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestNoteFollowUp)
#include "tst_note_followup.moc"
