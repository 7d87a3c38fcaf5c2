// The application model's state and conventions: a new model, the error texts, busy.

#include "AppModelHarness.h"
#include "api/APIError.h"
#include "api/GoogleAuthError.h"
#include "api/GoogleAuthNetworkError.h"
#include "model/JsonCoding.h"
#include "platform/BrowserSignInError.h"
#include "platform/Cancelled.h"
#include "transcription/recognizer/RecognizerError.h"

#include <QSignalSpy>
#include <QTest>

using namespace cobblewick;
using namespace cobblewick::testing;

// Runs AppModel against an AppModelHarness, which supplies an HTTP peer (routes set with on or
// once, held requests answered with answerHeld), a log, a browserAnswers switch and a list of
// opened pages. Most slots are data-driven: QTest runs each row of a _data function through its
// matching test. Some tests set environment variables with qputenv that the model reads. Other
// tests use signal spies and lambdas to record what observers see as each operation ends.
// Registering std::exception_ptr as a metatype lets the error rows carry thrown exceptions through
// QTest's data columns.
Q_DECLARE_METATYPE(std::exception_ptr)

class TestAppModelConventions : public QObject {
    Q_OBJECT

private slots:
    void newModelIsAtRestAndSendsNothing_data()
    {
        // False checks the harness's model; true builds a fresh AppModel of its own, constructed
        // after COBBLEWICK_API points at the peer.
        QTest::addColumn<bool>("landed");
        QTest::newRow("with services") << false;
        QTest::newRow("application's own") << true;
    }

    void newModelIsAtRestAndSendsNothing()
    {
        QFETCH(bool, landed);
        AppModelHarness h;
        // The address is set before the row's own AppModel is constructed, so any request that
        // model sends reaches the peer, where the empty request list below would catch it.
        qputenv("COBBLEWICK_API", h.peer.baseUrl().toString().toUtf8());
        // own holds a model only in the landed row and stays null otherwise; model binds to
        // whichever one the row picks.
        std::unique_ptr<AppModel> own = landed ? std::make_unique<AppModel>() : nullptr;
        const AppModel &model = landed ? *own : *h.model;
        // Running queued events first means work a constructor only scheduled has happened before
        // the checks, so a deferred request or log entry still fails the test.
        QCoreApplication::processEvents();

        QCOMPARE(model.user(), std::nullopt);
        QVERIFY(!model.isAuthenticated());
        QVERIFY(!model.isRecording());
        QVERIFY(!model.transcriptInHand());
        QVERIFY(!model.signInPending());
        QVERIFY(model.clients().isEmpty() && model.meetings().isEmpty());
        QVERIFY(model.events().isEmpty() && model.templates().isEmpty());
        QCOMPARE(model.errorMessage(), std::nullopt);
        QVERIFY(!model.busy());
        QCOMPARE(model.activeSession().has_value(), false);
        QCOMPARE(model.modelProgress(), 0.0);
        QVERIFY(!model.modelDownloading() && !model.modelReady());
        QVERIFY(!model.calendarConnected() && !model.calendarNeedsReconnect() && !model.calendarSyncError());
        QVERIFY(!model.api().token());
        QCOMPARE(model.live().status(), LiveStatus::idle());
        QVERIFY(h.peer.requests().isEmpty());
        QVERIFY(h.log->isEmpty());
        // Unset so later tests do not inherit the peer's address.
        qunsetenv("COBBLEWICK_API");
    }

    void errorText_data()
    {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<QString>("text"); // null: the old text stays
        // The templated lambda keeps each error's concrete type inside the exception_ptr, so
        // errorText sees the real type when it rethrows.
        const auto row = [](const char *name, auto error, const QString &text) {
            QTest::newRow(name) << std::make_exception_ptr(error) << text;
        };
        // Both cancellations expect no text at all, not an empty string.
        row("cancelled", Cancelled(), QString());
        row("google cancelled", GoogleAuthError::cancelled(), QString());
        row("server error", APIError::http(500, QStringLiteral("boom")), QStringLiteral("Server error 500: boom"));
        row("unreadable reply", APIError::decoding(QStringLiteral("bad")),
            QStringLiteral("Could not read server response: bad"));
        row("network", APIError::network(QStringLiteral("down")), QStringLiteral("Network error: down"));
        row("google not configured", GoogleAuthError::notConfigured(),
            QStringLiteral("Google client ID is not configured."));
        row("google no code", GoogleAuthError::noAuthorizationCode(),
            QStringLiteral("Google did not return an authorization code."));
        // The detail passed to the exchange failure never reaches the user; only a fixed sentence
        // does.
        row("google exchange", GoogleAuthError::tokenExchangeFailed(QStringLiteral("status 400, invalid_grant")),
            QStringLiteral("Google did not accept the sign-in. Try again."));
        row("no browser", BrowserSignInError(QStringLiteral("Could not open the web browser.")),
            QStringLiteral("Could not open the web browser."));
        row("google network", GoogleAuthNetworkError(QNetworkReply::TimeoutError, QStringLiteral("The request timed out.")),
            QStringLiteral("The request timed out."));
        row("recognizer", RecognizerError(QStringLiteral("no model")), QStringLiteral("no model"));
        row("decoding", DecodingError(QStringLiteral("expected string at id_token")),
            QStringLiteral("expected string at id_token"));
        row("encoding", EncodingError(QStringLiteral("not finite")), QStringLiteral("not finite"));
        // Any type errorText does not recognise maps to AppModel::unknownErrorText, so the what()
        // text "internal detail" is not shown.
        row("anything else", std::runtime_error("internal detail"), AppModel::unknownErrorText);
    }

    void errorText()
    {
        QFETCH(std::exception_ptr, error);
        QFETCH(QString, text);
        const std::optional<QString> got = AppModel::errorText(error);
        // A null row must give nullopt; any other row must give a value equal to its text.
        QCOMPARE(got.has_value(), !text.isNull());
        if (got)
            QCOMPARE(*got, text);
    }

    // The same rules reach errorMessage through an operation: a failure replaces the text,
    // a cancelled sign-in leaves it.
    void failuresReplaceTheTextCancellationsKeepIt()
    {
        AppModelHarness h;
        // Distinct statuses and messages show that the second failure replaced the first text
        // instead of keeping it.
        h.on("GET /clients", HttpPeer::Reply::json(500, errorReply("first")));
        h.on("GET /meetings", HttpPeer::Reply::json(503, errorReply("second")));
        QCoro::waitFor(h.model->loadClients());
        QCOMPARE(h.model->errorMessage(), QStringLiteral("Server error 500: first"));
        QCoro::waitFor(h.model->loadMeetings());
        QCOMPARE(h.model->errorMessage(), QStringLiteral("Server error 503: second"));

        // With the browser not answering, the sign-in stays waiting, so signInPending holds until
        // cancelSignIn.
        h.browserAnswers = false;
        auto signIn = h.model->signInWithGoogle();
        QVERIFY(h.model->signInPending());
        h.model->cancelSignIn();
        // The cancelled task is still awaited to its end; it sets no text, so the 503 message
        // remains.
        QCoro::waitFor(std::move(signIn));
        QCOMPARE(h.model->errorMessage(), QStringLiteral("Server error 503: second"));
    }

    void everyWriteNotifiesAndListsAreShared()
    {
        AppModelHarness h;
        h.on("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-1", "m-2"})));
        QSignalSpy changed(h.model.get(), &AppModel::meetingsChanged);
        QList<Meeting> seen;
        // Copying the list inside the handler captures what an observer gets at notification time;
        // isSharedWith later shows the copy shares the model's data.
        connect(h.model.get(), &AppModel::meetingsChanged, this, [&] { seen = h.model->meetings(); });
        QCoro::waitFor(h.model->loadMeetings());
        QCoro::waitFor(h.model->loadMeetings());
        QCOMPARE(changed.count(), 2); // the same list again still notifies
        QCOMPARE(seen.size(), 2);
        QVERIFY(seen.isSharedWith(h.model->meetings()));

        QSignalSpy error(h.model.get(), &AppModel::errorMessageChanged);
        h.model->setErrorMessage(QStringLiteral("x"));
        h.model->setErrorMessage(QStringLiteral("x"));
        h.model->setErrorMessage(std::nullopt);
        // Three calls give three signals: repeating "x" and clearing to nullopt each notify, with
        // no equality check.
        QCOMPARE(error.count(), 3);
    }

    void busyCountsOverlappingOperations()
    {
        AppModelHarness h;
        // Hanging both writes keeps them in flight together, so busy must cover two overlapping
        // operations.
        h.on("POST /clients", HttpPeer::Reply::hang());
        h.on("DELETE /meetings/m-1", HttpPeer::Reply::hang());
        h.on("GET /clients", HttpPeer::Reply::json(200, R"({"clients":[]})"));
        // What an observer reads at the moment busy falls.
        QList<std::pair<bool, std::optional<QString>>> seen;
        connect(h.model.get(), &AppModel::busyChanged, this,
                [&] { seen << std::pair(h.model->busy(), h.model->errorMessage()); });

        auto create = h.model->createClient(QStringLiteral("Ann"), {}, {});
        auto remove = h.model->deleteMeeting(QStringLiteral("m-1"));
        QVERIFY(h.model->busy());
        // Waiting until the peer holds both requests means the next answerHeld reaches a known
        // request.
        QTRY_COMPARE(h.peer.heldCount(), 2);

        // Replies go to the oldest held request first: end the creation first, then the delete.
        const bool createdFirst = h.peer.requests().first().method == "POST";
        const auto created = HttpPeer::Reply::json(201, R"({"client":{"id":"c-1","name":"Ann"}})");
        const auto failed = HttpPeer::Reply::json(500, errorReply("nope"));
        QVERIFY(h.peer.answerHeld(createdFirst ? created : failed));
        if (createdFirst) {
            QVERIFY(QCoro::waitFor(std::move(create)).done);
            // busy stays up after one operation ends because the other is still in flight, so it
            // counts operations rather than holding a flag.
            QVERIFY(h.model->busy());
            QVERIFY(h.peer.answerHeld(failed));
            QVERIFY(!QCoro::waitFor(std::move(remove)));
        } else {
            QVERIFY(!QCoro::waitFor(std::move(remove)));
            QVERIFY(h.model->busy());
            QVERIFY(h.peer.answerHeld(created));
            QVERIFY(QCoro::waitFor(std::move(create)).done);
        }
        QVERIFY(!h.model->busy());
        // busyChanged fires on every rise and fall: start create (true), start delete (true),
        // first end (true), second end (false), giving four entries.
        QCOMPARE(seen.size(), 4);
        QCOMPARE(seen[2].first, true); // the first operation's end left it up
        // Only when the failing delete ends first does the third entry already carry its error
        // text.
        if (!createdFirst) // the failure's text is in place when its busy falls
            QCOMPARE(seen[2].second, std::optional(QStringLiteral("Server error 500: nope")));
        // In either order the last entry shows busy down with the failure text, so the text is set
        // before busy falls.
        QCOMPARE(seen.last(), std::pair(false, std::optional(QStringLiteral("Server error 500: nope"))));
    }

    // Operations that end at a check made before busy rises never touch it, nor send.
    void checksBeforeBusy_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("message"); // null: none
        QTest::newRow("updateClient blank name") << "updateClient" << QString();
        QTest::newRow("stop without recording") << "stop" << QString();
        QTest::newRow("google sign-in without client id")
            << "signIn" << QStringLiteral("Google sign-in is not configured for this build.");
    }

    void checksBeforeBusy()
    {
        QFETCH(QString, operation);
        QFETCH(QString, message);
        AppModelHarness h;
        // A client ID of only whitespace counts as missing, which yields the not-configured
        // message in the sign-in row.
        qputenv("COBBLEWICK_GOOGLE_CLIENT_ID", " \n ");
        QSignalSpy busy(h.model.get(), &AppModel::busyChanged);
        // A name field of only whitespace is rejected before any send, so updateClient returns
        // nullopt.
        if (operation == "updateClient")
            QCOMPARE(QCoro::waitFor(h.model->updateClient(QStringLiteral("c-1"),
                                                          {{EditOutbox::nameField, QStringLiteral(" \n")}})),
                     std::nullopt);
        else if (operation == "stop")
            QCOMPARE(QCoro::waitFor(h.model->stopAndProcess()), std::nullopt);
        else
            QCoro::waitFor(h.model->signInWithGoogle());
        // Not one busyChanged emission: these checks end the operation before busy is raised.
        QCOMPARE(busy.count(), 0);
        QCOMPARE(h.model->errorMessage(), message.isNull() ? std::nullopt : std::optional(message));
        // opened stays empty, so no browser page was opened.
        QVERIFY(h.opened.isEmpty());
        // Flushing events lets any queued send reach the peer before the check that none arrived.
        QCoreApplication::processEvents();
        QVERIFY(h.peer.requests().isEmpty());
        QVERIFY(h.log->isEmpty());
    }

    void clientName_data()
    {
        QTest::addColumn<std::optional<QString>>("clientId");
        QTest::addColumn<QString>("name");
        QTest::newRow("no id") << std::optional<QString>() << "No client";
        // The list holds c-1 twice ("Ann", then "Cy"); the first entry's name wins.
        QTest::newRow("first of two with one id") << std::optional<QString>("c-1") << "Ann";
        QTest::newRow("other") << std::optional<QString>("c-2") << "Bo";
        // An empty stored name comes back as it is, not as "Unknown client".
        QTest::newRow("empty name") << std::optional<QString>("c-3") << "";
        // Lookup is case-sensitive: "C-1" does not match "c-1".
        QTest::newRow("case differs") << std::optional<QString>("C-1") << "Unknown client";
        QTest::newRow("unknown") << std::optional<QString>("c-9") << "Unknown client";
    }

    void clientName()
    {
        QFETCH(std::optional<QString>, clientId);
        QFETCH(QString, name);
        AppModelHarness h;
        // A null id gives "No client" even before any list has loaded.
        QCOMPARE(h.model->clientName(std::nullopt), QStringLiteral("No client")); // also with no clients
        h.on("GET /clients",
             HttpPeer::Reply::json(200, "{\"clients\":[" + clientJson("c-1", "Ann") + ',' + clientJson("c-2", "Bo") + ','
                                            + clientJson("c-1", "Cy") + ',' + clientJson("c-3", "") + "]}"));
        QCoro::waitFor(h.model->loadClients());
        QCOMPARE(h.model->clientName(clientId), name);
    }

    void clientNameFollowsTheList()
    {
        AppModelHarness h;
        // Replies registered with once are used in order: the first load gets Ann, the second an
        // empty list.
        h.once("GET /clients", HttpPeer::Reply::json(200, "{\"clients\":[" + clientJson("c-1", "Ann") + "]}"));
        h.once("GET /clients", HttpPeer::Reply::json(200, R"({"clients":[]})"));
        QCoro::waitFor(h.model->loadClients());
        QCOMPARE(h.model->clientName(QStringLiteral("c-1")), QStringLiteral("Ann"));
        QCoro::waitFor(h.model->loadClients());
        // The name comes from the current list, so a client dropped by a reload reads as unknown.
        QCOMPARE(h.model->clientName(QStringLiteral("c-1")), QStringLiteral("Unknown client"));
    }

    void nilIfBlank_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<std::optional<QString>>("result");
        // nilIfBlank trims surrounding whitespace, tabs, CR and LF included; if nothing remains it
        // returns nullopt, otherwise the trimmed text.
        QTest::newRow("spaces") << "   " << std::optional<QString>();
        QTest::newRow("newline") << "\n" << std::optional<QString>();
        QTest::newRow("empty") << "" << std::optional<QString>();
        QTest::newRow("trimmed") << "  Ann Lee  " << std::optional<QString>("Ann Lee");
        QTest::newRow("tabs and newlines") << "\t a@b.c\r\n" << std::optional<QString>("a@b.c");
    }

    void nilIfBlank()
    {
        QFETCH(QString, value);
        QFETCH(std::optional<QString>, result);
        QCOMPARE(AppModel::nilIfBlank(value), result);
    }

    void transcriptionModeIsReadEachTime()
    {
        // "LOCAL" in capitals still selects local mode.
        qputenv("COBBLEWICK_TRANSCRIPTION_MODE", "LOCAL");
        QCOMPARE(AppModel::transcriptionMode(), AppConfig::TranscriptionMode::local);
        QVERIFY(!AppModel::usingCloudTranscription());
        // Any other value means cloud transcription, seen at once because the mode is read from
        // the environment on each call.
        qputenv("COBBLEWICK_TRANSCRIPTION_MODE", "other");
        QVERIFY(AppModel::usingCloudTranscription());
        qunsetenv("COBBLEWICK_TRANSCRIPTION_MODE");
    }
};

// A GUI-less main runs the tests under a QCoreApplication event loop, which the awaits and
// processEvents calls rely on.
QTEST_GUILESS_MAIN(TestAppModelConventions)
#include "tst_appmodel_conventions.moc"
