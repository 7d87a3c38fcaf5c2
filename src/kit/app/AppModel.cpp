#include "app/AppModel.h"

#include "api/APIClient.h"
#include "api/APIError.h"
#include "api/GoogleAuth.h"
#include "api/GoogleAuthError.h"
#include "api/GoogleAuthNetworkError.h"
#include "app/StoredTranscriptMatch.h"
#include "app/TranscriptJournal.h"
#include "model/DevToken.h"
#include "model/JsonCoding.h"
#include "platform/BrowserSignIn.h"
#include "platform/BrowserSignInError.h"
#include "platform/Cancelled.h"
#include "transcription/CaptionEchoSuppression.h"
#include "transcription/recognizer/RecognizerError.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QFileInfo>
#include <QFuture>
#include <QMap>
#include <QPointer>
#include <QPromise>

#include <algorithm>
#include <tuple>

namespace cobblewick {

const QString AppModel::calendarScope = QStringLiteral("https://www.googleapis.com/auth/calendar.readonly");
// A reserved domain: the stand-in backend's demo mode is its only taker.
const QString AppModel::demoEmail = QStringLiteral("demo@cobblewick.example");
const QString AppModel::newNoteTitle = QStringLiteral("New note");
const QString AppModel::cloudUnavailableText = QStringLiteral("Cloud transcription isn't configured on the backend.");
const QString AppModel::anotherRecordingText = QStringLiteral("Another meeting is being recorded. Stop it first.");
const QString AppModel::anotherSendingText =
    QStringLiteral("The transcript of another meeting is being sent. Try again once it has been sent.");
const QString AppModel::meetingRecordingText = QStringLiteral("This meeting is being recorded. Stop it first.");
const QString AppModel::meetingSendingText =
    QStringLiteral("The transcript of this meeting is being sent. Try again once it has been sent.");
const QString AppModel::meetingUnsentText =
    QStringLiteral("The transcript of this meeting has not been sent yet. Send it again or discard it first.");
const QString AppModel::unknownErrorText = QStringLiteral("Something went wrong.");
const QString AppModel::nothingCapturedText =
    QStringLiteral("Nothing was captured: no audio reached Cobblewick from the microphone or the computer.");
const QString AppModel::uncheckedText = QStringLiteral(
    "The backend could not be asked whether it already holds this transcript. Send Again asks it first.");
const QString AppModel::checkingArrivalText =
    QStringLiteral("The backend is processing a transcript of this meeting. Once it is done, Cobblewick checks whether "
                   "it is this one before offering to send it again.");
const QString AppModel::secondProcessText =
    QStringLiteral("Cobblewick is already open for this account in another process, which keeps its words on this "
                   "computer. Until that one ends, this one keeps nothing here: what it has not sent is lost if it "
                   "ends first.");
const QString AppModel::tookOverText =
    QStringLiteral("The other Cobblewick process of this account has ended. This one now keeps your words on this "
                   "computer, and offers or sends what the other one left there.");
const QString AppModel::sessionRefusedText =
    QStringLiteral("The server no longer accepts this sign-in; sending waits until you sign in again");
const QString AppModel::readingTakenOverText =
    QStringLiteral("Cobblewick is still reading what the other process of this account left on this computer. Try "
                   "again in a moment.");
const QString AppModel::readingKeptText =
    QStringLiteral("Cobblewick is still reading the transcripts this account kept on this computer. Try again in a "
                   "moment.");

namespace {

const QString kGoogleSignInNotConfigured = QStringLiteral("Google sign-in is not configured for this build.");
const QString kCalendarNotConfigured = QStringLiteral("Google Calendar is not configured for this build.");
const QString kDevName = QStringLiteral("Coach");

// The request left and no reply said the backend refused it (a drop, a timeout, a 2xx
// reply that did not read, a server error, which a gateway may give after the backend took
// the request): it may have done its work all the same.
bool mayHaveArrived(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const APIError &e) {
        switch (e.kind()) {
        case APIError::Kind::network:
            return e.mayHaveArrived();
        case APIError::Kind::decoding:
            return true;
        case APIError::Kind::http:
            return e.statusCode() >= 500;
        }
        return true;
    } catch (...) {
        return false;
    }
}

// The backend took the request and gave no sign of progress within the client's time-out.
bool timedOut(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const APIError &e) {
        return e.isTimeout();
    } catch (...) {
        return false;
    }
}

// A note that is processing or processed: the backend has a transcript of its meeting,
// though maybe of an earlier recording.
bool holdsTranscript(const Note &note)
{
    return note.state == Note::stateProcessing || note.state == Note::stateReadyForReview;
}

QStringList textsOf(const QList<Segment> &lines)
{
    QStringList texts;
    for (const Segment &line : lines)
        texts << line.text;
    return texts;
}

// Where the words not yet on the backend are kept.
QString keptFolder(const AppModel::Services &services)
{
    return services.unsentFolder.isEmpty() ? UnsentTranscriptStore::defaultFolder() : services.unsentFolder;
}

// The backend will never take this request as it is: the item is gone, or the text is
// invalid. Sending it again cannot help.
bool refusedForGood(const std::exception_ptr &error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const APIError &e) {
        return e.isHttpStatus(400) || e.isHttpStatus(404) || e.isHttpStatus(410) || e.isHttpStatus(422);
    } catch (...) {
        return false;
    }
}

// Two failures of one operation in one text, the operation's own first.
std::optional<QString> joined(const std::optional<QString> &first, const std::optional<QString> &second)
{
    if (first && second)
        return *first + QLatin1Char('\n') + *second;
    return first ? first : second;
}

} // namespace

// Holds busy up for one operation; lowered when the operation's body has ended, after any
// error text is in place. A count, so overlapping operations keep it up until the last ends.
class AppModel::BusyScope {
public:
    explicit BusyScope(AppModel &model) : m_model(model)
    {
        ++m_model.m_busyCount;
        emit m_model.busyChanged();
    }
    ~BusyScope()
    {
        --m_model.m_busyCount;
        emit m_model.busyChanged();
    }
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    AppModel &m_model;
};

// Marks a start of a recording for the account that began it, which refuses every other
// start meanwhile; its end wakes the starts that wait for the meeting it starts.
class AppModel::StartScope {
public:
    explicit StartScope(AppModel &model)
        : m_model(model)
        , m_account(model.m_account)
    {
        m_model.m_startAccount = m_account;
    }
    ~StartScope()
    {
        if (m_model.m_startAccount == m_account)
            m_model.m_startAccount.reset();
        emit m_model.startEnded();
    }
    StartScope(const StartScope &) = delete;
    StartScope &operator=(const StartScope &) = delete;

private:
    AppModel &m_model;
    const quint64 m_account;
};

template<class T>
bool AppModel::Outcome<T>::notFound() const
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const APIError &e) {
        return e.isHttpStatus(404);
    } catch (...) {
        return false;
    }
}

AppModel::AppModel(QObject *parent)
    : AppModel(Services{std::make_unique<APIClient>(AppConfig::apiBaseURL()), GoogleAuth::shared(),
                        RecordingSeam::landed()},
               parent)
{
}

AppModel::AppModel(Services services, QObject *parent)
    : QObject(parent)
    , m_scheduler(std::move(services.scheduler))
    , m_writer(services.writer ? std::move(services.writer) : std::make_shared<KeptWriter>())
    , m_api(std::move(services.api))
    , m_googleAuth(services.googleAuth)
    , m_capture(std::move(services.recording.capture))
    , m_transcriber(std::move(services.recording.transcriber))
    , m_live(std::move(services.recording.live))
    , m_editOutbox(std::make_unique<EditOutbox>(
          keptFolder(services), m_scheduler, *m_writer,
          [this](EditOutbox::Key key, EditOutbox::Fields fields) {
              return storeEdit(std::move(key), std::move(fields));
          },
          [this](EditOutbox::Key key, QString owner) { return fetchEdit(std::move(key), std::move(owner)); }))
    , m_keeper(std::make_unique<TranscriptKeeper>(keptFolder(services), m_scheduler, *m_writer, *m_live, keepInterval))
{
    connect(m_editOutbox.get(), &EditOutbox::told, this, &AppModel::setLastingMessage);
    connect(m_editOutbox.get(), &EditOutbox::replaced, this, &AppModel::followBackendEdit);
    connect(this, &AppModel::backendAnswered, m_editOutbox.get(), &EditOutbox::tryNow);
    connect(&m_googleAuth.browser(), &BrowserSignIn::pendingChanged, this, &AppModel::signInPendingChanged);
    connect(m_keeper.get(), &TranscriptKeeper::told, this, &AppModel::setLastingMessage);
    connect(m_keeper.get(), &TranscriptKeeper::keepFailureChanged, this, &AppModel::transcriptKeepFailureChanged);
    connect(m_keeper.get(), &TranscriptKeeper::stoppedChanged, this, [this] {
        emit transcriptInHandChanged();
        emit uploadFailureChanged();
    });
}

AppModel::~AppModel()
{
    m_lockCheck.cancel();
    // As at a sign-out: another process may take the account only once the writes asked for
    // are done, and the writer may outlive this model.
    if (m_accountLock)
        m_writer->post([lock = std::move(m_accountLock)] {});
}

// --- State -------------------------------------------------------------------------------

void AppModel::setErrorMessage(std::optional<QString> message)
{
    tell(std::move(message), false);
}

void AppModel::tell(std::optional<QString> message, bool outage, bool ofRead)
{
    if (!message)
        m_lastingError.reset();
    else if (m_lastingError && !message->contains(*m_lastingError))
        message = m_lastingError->contains(*message) ? *m_lastingError : *m_lastingError + QLatin1Char('\n') + *message;
    m_outageTold = outage && message;
    m_readOutageTold = m_outageTold && ofRead;
    m_errorMessage = std::move(message);
    emit errorMessageChanged();
}

std::optional<QString> AppModel::noticeText() const
{
    const bool cardTellsSends = m_editOutbox->sendFailure() && !m_sessionRefused;
    return m_readOutageTold && cardTellsSends ? m_lastingError : m_errorMessage;
}

void AppModel::setLastingMessage(const QString &text)
{
    keepTelling(text);
    setErrorMessage(text);
}

void AppModel::keepTelling(const QString &text)
{
    if (!m_lastingError || !m_lastingError->contains(text))
        m_lastingError = joined(m_lastingError, text);
}

void AppModel::setUser(std::optional<User> user)
{
    m_user = std::move(user);
    emit userChanged();
}

void AppModel::setClients(QList<Client> clients)
{
    m_clients = std::move(clients);
    clientsWritten();
}

void AppModel::clientsWritten()
{
    m_clientNames.clear();
    m_clientNames.reserve(m_clients.size());
    for (const Client &client : std::as_const(m_clients)) {
        if (!m_clientNames.contains(client.id))
            m_clientNames.insert(client.id, client.name);
    }
    emit clientsChanged();
}

void AppModel::setMeetings(QList<Meeting> meetings)
{
    m_meetings = std::move(meetings);
    emit meetingsChanged();
}

void AppModel::setActiveSession(std::optional<UploadSession> session)
{
    m_activeSession = std::move(session);
    emit activeSessionChanged();
    emit transcriptInHandChanged();
}

void AppModel::setStopping(bool stopping)
{
    m_stopping = stopping;
    emit transcriptInHandChanged();
}

void AppModel::setUploadFailure(const UploadSession &session, QString failure)
{
    if (PendingUpload *kept = m_keeper->stopped(session)) {
        kept->failure = std::move(failure);
        emit uploadFailureChanged();
    }
}

std::optional<QString> AppModel::uploadFailure(const QString &meetingId) const
{
    const PendingUpload *kept = m_keeper->stopped(meetingId);
    return kept ? kept->failure : std::nullopt;
}

bool AppModel::transcriptOnItsWay(const QString &meetingId) const
{
    const PendingUpload *kept = m_keeper->stopped(meetingId);
    return kept && !kept->failure;
}

bool AppModel::transcriptSending(const QString &meetingId) const
{
    const PendingUpload *kept = m_keeper->stopped(meetingId);
    return kept && kept->sending;
}

bool AppModel::checkingArrival(const QString &meetingId) const
{
    const PendingUpload *kept = m_keeper->stopped(meetingId);
    return kept && kept->checking;
}

qsizetype AppModel::otherTranscriptLines(const QString &meetingId) const
{
    const PendingUpload *kept = m_keeper->stopped(meetingId);
    return kept ? kept->heldOther : 0;
}

std::optional<UploadSession> AppModel::sessionOf(const QString &meetingId) const
{
    if (m_activeSession && m_activeSession->meetingId == meetingId)
        return m_activeSession;
    const PendingUpload *kept = m_keeper->stopped(meetingId);
    return kept ? std::optional(kept->session) : std::nullopt;
}

void AppModel::setModelProgress(double progress)
{
    m_modelProgress = progress;
    emit modelProgressChanged();
}

void AppModel::setModelDownloading(bool downloading)
{
    m_modelDownloading = downloading;
    emit modelDownloadingChanged();
}

void AppModel::setModelReady(bool ready)
{
    m_modelReady = ready;
    emit modelReadyChanged();
}

void AppModel::setCalendarFlags(bool connected, bool needsReconnect, bool syncError)
{
    m_calendarConnected = connected;
    emit calendarConnectedChanged();
    m_calendarNeedsReconnect = needsReconnect;
    emit calendarNeedsReconnectChanged();
    m_calendarSyncError = syncError;
    emit calendarSyncErrorChanged();
}

void AppModel::setEvents(QList<CalendarEvent> events)
{
    m_events = std::move(events);
    emit eventsChanged();
}

void AppModel::setTemplates(QList<Template> templates)
{
    m_templates = std::move(templates);
    emit templatesChanged();
}

bool AppModel::signInPending() const
{
    return m_googleAuth.browser().isPending();
}

QString AppModel::clientName(const std::optional<QString> &clientId) const
{
    if (!clientId)
        return QStringLiteral("No client");
    const auto found = m_clientNames.constFind(*clientId);
    return found != m_clientNames.cend() ? *found : QStringLiteral("Unknown client");
}

std::optional<QString> AppModel::nilIfBlank(const QString &value)
{
    QString trimmed = value.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// --- Errors ------------------------------------------------------------------------------

std::optional<QString> AppModel::errorText(const std::exception_ptr &error)
{
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const Cancelled &) {
        return std::nullopt;
    } catch (const GoogleAuthError &e) {
        if (e.kind() == GoogleAuthError::Kind::cancelled)
            return std::nullopt;
        return e.errorDescription();
    } catch (const APIError &e) {
        return e.errorDescription();
    } catch (const BrowserSignInError &e) {
        return e.message();
    } catch (const GoogleAuthNetworkError &e) {
        return e.errorDescription();
    } catch (const RecognizerError &e) {
        return e.message();
    } catch (const DecodingError &e) {
        return QString::fromUtf8(e.what());
    } catch (const EncodingError &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return unknownErrorText;
    }
}

void AppModel::setError(const std::exception_ptr &error, bool ofRead)
{
    // A failure that tells nothing (a cancelled call) leaves what is told as it is.
    if (std::optional<QString> text = errorText(error))
        tell(std::move(text), unreachable(error, true), ofRead);
}

bool AppModel::answered(const std::exception_ptr &error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const APIError &e) {
        return e.kind() == APIError::Kind::http && !unreachable(error, true);
    } catch (...) {
        return false;
    }
}

bool AppModel::refusesSession(const std::exception_ptr &error, const std::optional<QString> &token) const
{
    if (!error || !m_user || !token || token != m_accountToken)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const APIError &e) {
        return e.isHttpStatus(401);
    } catch (...) {
        return false;
    }
}

void AppModel::setSessionRefused(bool refused)
{
    if (std::exchange(m_sessionRefused, refused) != refused)
        emit sessionRefusedChanged();
}

void AppModel::renewSession()
{
    m_accountToken = m_api->token();
    endFailureTold();
    setSessionRefused(false);
    // Held edits and the screens' reads waiting on their backoff go now.
    emit backendAnswered();
    const QList<UploadSession> waiting = std::exchange(m_uploadsAwaitingSignIn, {});
    for (const UploadSession &session : waiting) {
        if (keepsUploadOf(session))
            QCoro::connect(uploadKept(session, std::nullopt, false), this, [](const std::optional<QString> &) {});
    }
}

bool AppModel::unreachable(const std::exception_ptr &error, bool orUnavailable)
{
    try {
        std::rethrow_exception(error);
    } catch (const APIError &e) {
        return e.kind() == APIError::Kind::network
            || (orUnavailable && (e.isHttpStatus(502) || e.isHttpStatus(503) || e.isHttpStatus(504)));
    } catch (...) {
        return false;
    }
}

void AppModel::endFailureTold()
{
    if (m_errorMessage == m_lastingError)
        return;
    m_outageTold = false;
    m_readOutageTold = false;
    m_errorMessage = m_lastingError;
    emit errorMessageChanged();
}

// gcc 12 destroys some temporaries twice when a co_await sits in a condition or beside a
// conditional expression: throughout, awaited results go into a variable first.
template<class T>
QCoro::Task<AppModel::Outcome<AppModel::Value<T>>> AppModel::settle(QCoro::Task<T> call, Report report)
{
    const quint64 account = m_account;
    // The call was made with it just now: one made before a new sign-in does not refuse it.
    const std::optional<QString> token = m_api->token();
    Outcome<Value<T>> outcome;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(call);
            outcome.value.emplace();
        } else {
            outcome.value.emplace(co_await std::move(call));
        }
    } catch (...) {
        outcome.error = std::current_exception();
    }
    if (account != m_account) {
        Outcome<Value<T>> stale;
        stale.stale = true;
        co_return stale;
    }
    if (outcome.error)
        m_backendOut = m_backendOut || unreachable(outcome.error, false);
    // The refusal is told by its own card, which offers signing in again.
    const bool refused = refusesSession(outcome.error, token);
    if (refused)
        setSessionRefused(true);
    if (outcome.error && !refused
        && (report == Report::always || report == Report::read
            || (report == Report::unlessNotFound && !outcome.notFound())))
        setError(outcome.error, report == Report::read);
    else if (m_outageTold && (outcome.value || answered(outcome.error)))
        endFailureTold(); // the server answers: it can be reached again
    if (outcome.value && m_backendOut) {
        m_backendOut = false;
        emit backendAnswered();
    }
    co_return outcome;
}

// --- Sign-in and account -----------------------------------------------------------------

std::optional<QString> AppModel::googleClientID()
{
    return nilIfBlank(AppConfig::googleClientID());
}

QCoro::Task<void> AppModel::loadLists()
{
    const quint64 account = m_account;
    co_await loadClients();
    if (account != m_account)
        co_return;
    co_await loadMeetings();
    if (account != m_account)
        co_return;
    co_await loadTemplates();
}

QCoro::Task<AppModel::SignInEnd> AppModel::takeSignIn(QCoro::Task<AuthResponse> call)
{
    auto auth = co_await settle(std::move(call));
    // The client kept the token of a reply that arrived after signing out or after another
    // sign-in: the account signed in now, if any, gets its own back.
    if (auth.stale)
        m_api->setToken(m_accountToken);
    // A refused sign-in is told even while the session it would renew is refused.
    if (!auth && m_sessionRefused)
        setError(auth.error);
    if (!auth)
        co_return (auth.error && unreachable(auth.error, true)) ? SignInEnd::unreached : SignInEnd::failed;
    if (m_user && m_user->id == auth.value->user.id) {
        // The same account again: everything it holds, its recording and its screens stay.
        renewSession();
        co_return SignInEnd::signedIn;
    }
    if (m_user) {
        // Another account: the signed-in one's words stay on this computer for its next sign-in.
        const std::optional<QString> token = m_api->token();
        logout();
        m_api->setToken(token);
    }
    // Earlier failures were of signing in, or of the account signed out: they no longer hold.
    endFailureTold();
    ++m_account;
    m_accountToken = m_api->token();
    takeAccountLock(auth.value->user.id);
    m_keeper->open(auth.value->user.id, notOwnedReason());
    if (m_heldElsewhere) {
        setErrorMessage(secondProcessText);
        m_lockCheck = m_scheduler->schedule(this, lockRecheck, [this] { retakeAccount(); });
    } else {
        const std::optional<bool> current = co_await restoreUnsentWithinBound();
        if (current == false)
            co_return SignInEnd::failed;
    }
    m_editOutbox->open(auth.value->user.id, notOwnedReason());
    setUser(auth.value->user);
    co_return SignInEnd::signedIn;
}

QCoro::Task<AppModel::SignInEnd> AppModel::signIn(QCoro::Task<AuthResponse> call)
{
    const SignInEnd end = co_await takeSignIn(std::move(call));
    if (end == SignInEnd::signedIn)
        co_await loadLists();
    co_return end;
}

QCoro::Task<bool> AppModel::connectGoogleCalendar(const GoogleTokens &tokens)
{
    const QList<QString> scopes{calendarScope};
    auto connected = co_await settle(
        m_api->connectGoogleCalendar(tokens.accessToken, tokens.refreshToken, tokens.expiresAt, scopes));
    if (!connected)
        co_return false;
    setCalendarFlags(true, false, false);
    co_return true;
}

QCoro::Task<void> AppModel::signInWithGoogle()
{
    const std::optional<QString> clientID = googleClientID();
    if (!clientID) {
        setErrorMessage(kGoogleSignInNotConfigured);
        co_return;
    }
    BusyScope busy(*this);
    auto tokens = co_await settle(m_googleAuth.signIn(*clientID));
    if (!tokens)
        co_return;
    const SignInEnd signedIn = co_await takeSignIn(m_api->oauthGoogle(tokens.value->idToken));
    if (signedIn != SignInEnd::signedIn)
        co_return;
    const bool connected = co_await connectGoogleCalendar(*tokens.value);
    if (!connected)
        co_return;
    co_await loadLists();
}

void AppModel::cancelSignIn()
{
    m_googleAuth.browser().cancel();
}

QCoro::Task<void> AppModel::login(QString email, QString password)
{
    BusyScope busy(*this);
    co_await signIn(m_api->login(email, password));
}

QCoro::Task<void> AppModel::signup(QString email, QString password, QString fullName)
{
    BusyScope busy(*this);
    std::optional<QString> name;
    if (!fullName.isEmpty())
        name = fullName;
    co_await signIn(m_api->signup(email, password, name));
}

QCoro::Task<void> AppModel::oauthApple(QString idToken)
{
    BusyScope busy(*this);
    co_await signIn(m_api->oauthApple(idToken));
}

QCoro::Task<bool> AppModel::oauthDev(QString provider, QString email, QString name)
{
    const QString address = email.isEmpty() ? demoEmail : email;
    const QString token = DevToken::make(provider + QLatin1Char('-') + address, address,
                                         name.isEmpty() ? kDevName : name);
    BusyScope busy(*this);
    QCoro::Task<AuthResponse> call =
        provider == QLatin1String("apple") ? m_api->oauthApple(token) : m_api->oauthGoogle(token);
    const SignInEnd end = co_await signIn(std::move(call));
    co_return end != SignInEnd::unreached;
}

QCoro::Task<void> AppModel::refreshAll()
{
    co_await loadLists();
}

void AppModel::logout()
{
    const std::optional<QString> userId = m_user ? std::optional(m_user->id) : std::nullopt;
    ++m_account;
    m_accountToken.reset();
    m_api->setToken(std::nullopt);
    setSessionRefused(false);
    m_uploadsAwaitingSignIn.clear();
    setUser(std::nullopt);
    setClients({});
    m_clientRecords.clear();
    setMeetings({});
    m_notesRead.clear();
    setCalendarFlags(false, false, false);
    setEvents({});
    // Held edits stay on disk for the account's next sign-in.
    m_editOutbox->close();
    m_transcriptAtStart.clear();
    const bool recording = m_activeSession.has_value();
    m_stopping = false;
    // The running lines and the unsent transcript stay on disk for the account; the sign-out
    // confirmation says so.
    m_keeper->close();
    setActiveSession(std::nullopt);
    if (recording) {
        m_capture->stop();
        m_live->stop();
    }
    // A sign-in or calendar connection still waiting for the browser belongs to the account
    // that is gone; it ends silently.
    cancelSignIn();
    // The signed-out window takes typing again; an exit under way does not end here.
    if (m_ending == End::signOut)
        setEnding(std::nullopt);
    // Let go once the account's writes asked for so far are done: a process that takes the
    // account next must not find a file still being written, nor remove its temporary copy.
    // Until then the same account signing in again here takes it back.
    m_lockCheck.cancel();
    if (m_accountLock && userId) {
        m_leavingLocks.insert(*userId, m_accountLock);
        QCoro::connect(m_writer->idle(), this, [lock = std::move(m_accountLock)] {});
    }
    m_accountLock.reset();
    m_heldElsewhere = false;
}

void AppModel::takeAccountLock(const QString &userId)
{
    std::shared_ptr<AccountLock> lock = m_leavingLocks.take(userId).lock();
    KeptFile::Failure failure;
    if (!lock) {
        AccountLock::Taken taken = AccountLock::take(m_keeper->store().folder(), userId);
        failure = std::move(taken.failure);
        if (taken.lock)
            lock = std::make_shared<AccountLock>(std::move(*taken.lock));
    }
    m_leavingLocks.removeIf([](const auto &left) { return left.value().expired(); });
    // One process at a time reads, writes and removes an account's files. One whose lock
    // cannot even be tried keeps its files all the same: their own writes tell what fails.
    m_accountLock = std::move(lock);
    m_heldElsewhere = !m_accountLock && !failure;
    if (failure)
        qWarning("the account's files are not locked: %s", qUtf8Printable(*failure));
    // On the writer: after the writes an earlier sign-in of this process left queued, whose
    // temporary files are not left over.
    if (m_accountLock)
        m_writer->post([folder = m_keeper->store().folder(), userId] { KeptFile::removeUnfinishedWrites(folder, userId); });
}

void AppModel::retakeAccount()
{
    if (!m_user || !m_heldElsewhere)
        return;
    // What this process holds was never written to disk: it goes first, as it would have at
    // this process's end.
    if (!transcriptInHand())
        takeAccountLock(m_user->id);
    if (m_heldElsewhere) {
        m_lockCheck = m_scheduler->schedule(this, lockRecheck, [this] { retakeAccount(); });
        return;
    }
    m_keeper->open(m_user->id, std::nullopt);
    setLastingMessage(tookOverText);
    QCoro::connect(m_editOutbox->takeOver(), this, [this](const std::optional<QString> &setAside) {
        if (setAside)
            setLastingMessage(*setAside);
    });
    m_takeOverAccount = m_account;
    QCoro::connect(restoreUnsent(), this, [this, account = m_account](bool current) {
        if (m_takeOverAccount == account)
            m_takeOverAccount.reset();
        // As at a sign-in, what was taken whose meeting is gone is told now.
        if (current)
            QCoro::connect(replaceMeetings(Report::never), this, [](const std::optional<std::exception_ptr> &) {});
    });
}

std::optional<QString> AppModel::notOwnedReason() const
{
    if (!m_heldElsewhere)
        return std::nullopt;
    return QStringLiteral("another Cobblewick process is open for this account and keeps its files");
}

// --- Clients and lists -------------------------------------------------------------------

QCoro::Task<void> AppModel::loadClients()
{
    co_await replaceClients(Report::read);
}

QCoro::Task<std::optional<QString>> AppModel::replaceClients(Report report)
{
    auto clients = co_await settle(m_api->listClients(), report);
    if (clients) {
        for (const Client &client : std::as_const(*clients.value))
            clientRead(client);
        setClients(std::move(*clients.value));
    }
    co_return errorText(clients.error);
}

QCoro::Task<void> AppModel::loadMeetings()
{
    co_await replaceMeetings(Report::read);
}

QCoro::Task<std::optional<std::exception_ptr>> AppModel::replaceMeetings(Report report)
{
    const quint64 read = ++m_meetingsClock;
    auto meetings = co_await settle(m_api->listMeetings(), report);
    if (meetings && read > m_meetingsReadAt) {
        m_meetingsReadAt = read;
        for (const Meeting &meeting : std::as_const(*meetings.value))
            m_editOutbox->seen(EditOutbox::Key{EditOutbox::Kind::title, meeting.id}, titleFields(meeting));
        setMeetings(withLaterChanges(std::move(*meetings.value), read));
        const QList<std::pair<UploadSession, QString>> gone = followRecordedMeeting();
        // Changes before this read are in every list shown from now on.
        m_meetingChangedAt.removeIf([read](const auto &change) { return change.value() < read; });
        // Told now, never offered to be sent or discarded.
        const quint64 account = m_account;
        for (const auto &[session, why] : gone) {
            if (account == m_account && keepsUploadOf(session))
                co_await setAsideUnsent(session, why, true);
        }
        if (account == m_account)
            co_await endStrandedMeetings();
    }
    co_return meetings.error ? std::optional(meetings.error) : std::nullopt;
}

QCoro::Task<void> AppModel::endStrandedMeetings()
{
    const quint64 account = m_account;
    m_strandedStarts.removeIf([account](const StrandedStart &start) { return start.account != account; });
    // A start still waiting for its reply may have made a meeting of the same title.
    if (m_startAccount == account)
        co_return;
    QList<QString> stranded;
    for (const Meeting &meeting : std::as_const(m_meetings)) {
        if (meeting.status != QLatin1String("recording") || sessionOf(meeting.id))
            continue;
        const auto start = std::find_if(m_strandedStarts.begin(), m_strandedStarts.end(), [&](const StrandedStart &s) {
            return !s.known.contains(meeting.id) && meeting.title == s.title && meeting.clientId == s.clientId;
        });
        if (start == m_strandedStarts.end())
            continue;
        m_strandedStarts.erase(start);
        stranded.append(meeting.id);
    }
    // Ended as a recording without a line is: its upload session goes by the meeting's id.
    for (const QString &meetingId : std::as_const(stranded)) {
        auto ended = co_await settle(m_api->completeUpload(meetingId, {}), Report::never);
        if (ended.stale)
            co_return;
    }
}

QList<Meeting> AppModel::withLaterChanges(QList<Meeting> listed, quint64 read) const
{
    for (auto change = m_meetingChangedAt.cbegin(); change != m_meetingChangedAt.cend(); ++change) {
        if (change.value() < read)
            continue;
        const auto sameId = [&](const Meeting &meeting) { return meeting.id == change.key(); };
        const auto local = std::find_if(m_meetings.cbegin(), m_meetings.cend(), sameId);
        const auto entry = std::find_if(listed.begin(), listed.end(), sameId);
        if (local == m_meetings.cend())
            listed.removeIf(sameId);
        else if (entry != listed.end())
            *entry = *local;
        else
            listed.append(*local);
    }
    return listed;
}

void AppModel::meetingChanged(const QString &meetingId)
{
    m_meetingChangedAt.insert(meetingId, ++m_meetingsClock);
}

QCoro::Task<void> AppModel::loadTemplates()
{
    auto templates = co_await settle(m_api->templates(), Report::read);
    if (templates)
        setTemplates(std::move(*templates.value));
}

QCoro::Task<AppModel::CommandEnd> AppModel::createClient(QString name, QString email, QString notesPrivate)
{
    BusyScope busy(*this);
    const quint64 account = m_account;
    const QString user = m_user ? m_user->id : QString();
    const QString trimmed = name.trimmed();
    const auto sameName = [&](const UnclearClient &unclear) { return unclear.user == user && unclear.name == trimmed; };
    if (std::any_of(m_unclearClients.cbegin(), m_unclearClients.cend(), sameName)) {
        // An earlier Add of this name may have made it: find out before making another.
        const std::optional<QString> failure = co_await replaceClients(Report::never);
        if (account != m_account)
            co_return CommandEnd{};
        if (failure)
            co_return CommandEnd{false, failure, true};
        if (unclearClientListed(trimmed))
            co_return CommandEnd{true, std::nullopt};
    }
    QSet<QString> known;
    for (const Client &client : std::as_const(m_clients))
        known.insert(client.id);
    const std::optional<QString> address = nilIfBlank(email);
    const std::optional<QString> notes = nilIfBlank(notesPrivate);
    auto created = co_await settle(m_api->createClient(name, address, notes), Report::never);
    if (created) {
        m_unclearClients.removeIf(sameName);
        co_await loadClients();
        co_return CommandEnd{true, std::nullopt};
    }
    if (created.stale || !mayHaveArrived(created.error))
        co_return CommandEnd{false, errorText(created.error)};
    // Read back: the list shows it if the backend made it.
    if (std::none_of(m_unclearClients.cbegin(), m_unclearClients.cend(), sameName))
        m_unclearClients.append({user, trimmed, std::move(known)});
    const std::optional<QString> readFailure = co_await replaceClients(Report::never);
    if (account == m_account && !readFailure && unclearClientListed(trimmed))
        co_return CommandEnd{true, std::nullopt};
    co_return CommandEnd{false, errorText(created.error), true};
}

bool AppModel::unclearClientListed(const QString &name)
{
    const QString user = m_user ? m_user->id : QString();
    const auto unclear = std::find_if(m_unclearClients.begin(), m_unclearClients.end(),
                                      [&](const UnclearClient &c) { return c.user == user && c.name == name; });
    if (unclear == m_unclearClients.end())
        return false;
    const bool listed = std::any_of(m_clients.cbegin(), m_clients.cend(), [&](const Client &client) {
        return !unclear->known.contains(client.id) && client.name.trimmed() == name;
    });
    if (listed)
        m_unclearClients.erase(unclear);
    return listed;
}

QCoro::Task<std::optional<Client>> AppModel::updateClient(QString clientId, EditOutbox::Fields edit)
{
    if (edit.contains(EditOutbox::nameField)) {
        const QString trimmedName = edit.value(EditOutbox::nameField).trimmed();
        if (trimmedName.isEmpty())
            co_return std::nullopt;
        edit.insert(EditOutbox::nameField, trimmedName);
    }
    BusyScope busy(*this);
    const EditOutbox::Key key{EditOutbox::Kind::client, clientId};
    const bool stored = co_await keepEdit(key, edit, clientId);
    const auto entry =
        std::find_if(m_clients.cbegin(), m_clients.cend(), [&](const Client &client) { return client.id == clientId; });
    if (!stored || entry == m_clients.cend())
        co_return std::nullopt;
    co_return *entry;
}

QCoro::Task<AppModel::Outcome<Client>> AppModel::storeClient(QString clientId, EditOutbox::Fields fields)
{
    std::optional<Client> record;
    if (const auto known = m_clientRecords.constFind(clientId); known != m_clientRecords.cend())
        record = *known;
    const bool allSet = fields.contains(EditOutbox::nameField) && fields.contains(EditOutbox::emailField)
        && fields.contains(EditOutbox::notesPrivateField);
    // A field the coach did not set is sent as the backend last had it, never as it was
    // when the edit began: a retry does not revert a change made elsewhere.
    if (!record && !allSet) {
        auto read = co_await settle(m_api->clientSummary(clientId), Report::never);
        if (!read) {
            Outcome<Client> failed;
            failed.error = read.error;
            failed.stale = read.stale;
            co_return failed;
        }
        record = read.value->client;
        clientRead(*record);
    }
    const Client base = record.value_or(Client{});
    const auto field = [&](const QString &name, const std::optional<QString> &current) {
        return fields.contains(name) ? nilIfBlank(fields.value(name)) : current;
    };
    const QString name = fields.value(EditOutbox::nameField, base.name);
    const std::optional<QString> email = field(EditOutbox::emailField, base.email);
    const std::optional<QString> notes = field(EditOutbox::notesPrivateField, base.notesPrivate);
    auto updated = co_await settle(m_api->updateClient(clientId, name, email, notes), Report::never);
    if (updated) {
        clientRead(*updated.value);
        const auto entry = std::find_if(m_clients.begin(), m_clients.end(),
                                        [&](const Client &client) { return client.id == clientId; });
        if (entry != m_clients.end())
            *entry = *updated.value;
        else
            m_clients.append(*updated.value);
        clientsWritten();
    }
    co_return updated;
}

void AppModel::clientRead(const Client &client)
{
    m_clientRecords.insert(client.id, client);
    m_editOutbox->seen(EditOutbox::Key{EditOutbox::Kind::client, client.id}, clientFields(client));
}

EditOutbox::Fields AppModel::clientFields(const Client &client)
{
    return EditOutbox::Fields{{EditOutbox::nameField, client.name},
                              {EditOutbox::emailField, client.email.value_or(QString())},
                              {EditOutbox::notesPrivateField, client.notesPrivate.value_or(QString())}};
}

EditOutbox::Fields AppModel::titleFields(const Meeting &meeting)
{
    return EditOutbox::Fields{{EditOutbox::textField, meeting.title.value_or(QString())}};
}

EditOutbox::Fields AppModel::notesFields(const Note &note)
{
    return EditOutbox::Fields{{EditOutbox::textField, note.rawUserNotesMarkdown.value_or(QString())}};
}

QCoro::Task<bool> AppModel::deleteClient(Client client)
{
    BusyScope busy(*this);
    auto deleted = co_await settle(m_api->deleteClient(client.id));
    if (!deleted)
        co_return false;
    m_editOutbox->dropOwnedBy(client.id);
    co_await loadClients();
    co_return true;
}

// --- Recording ---------------------------------------------------------------------------

std::optional<QString> AppModel::startRefusal(bool thisMeeting) const
{
    // A second recording would replace this one, whose transcript would never be sent; a
    // second start would leave an empty meeting behind.
    if (m_startAccount == m_account || isCapturing())
        return thisMeeting ? meetingRecordingText : anotherRecordingText;
    // Its Stop keeps its transcript in a moment.
    if (m_activeSession)
        return thisMeeting ? meetingSendingText : anotherSendingText;
    return std::nullopt;
}

std::optional<QString> AppModel::keptRefusal(const QString &meetingId) const
{
    const PendingUpload *kept = m_keeper->stopped(meetingId);
    if (!kept)
        return std::nullopt;
    // Without a failure yet (the notes save, or the first upload), it is on its way.
    return kept->failure ? meetingUnsentText : meetingSendingText;
}

bool AppModel::startRefused(bool thisMeeting)
{
    const std::optional<QString> refusal = startRefusal(thisMeeting);
    if (refusal)
        setErrorMessage(*refusal);
    return refusal.has_value();
}

std::optional<QString> AppModel::deleteRefusal(const QString &meetingId) const
{
    if (m_activeSession && m_activeSession->meetingId == meetingId)
        return startRefusal(true);
    return keptRefusal(meetingId);
}

QCoro::Task<std::optional<QString>> AppModel::startNewSession(std::optional<Client> client, QString title,
                                                              std::optional<QString> templateId)
{
    if (startRefused(false))
        co_return std::nullopt;
    StartScope starting(*this);
    BusyScope busy(*this);
    std::optional<QString> clientId;
    if (client)
        clientId = client->id;
    if (title.isEmpty())
        title = newNoteTitle;
    QSet<QString> known;
    for (const Meeting &meeting : std::as_const(m_meetings))
        known.insert(meeting.id);
    auto session = co_await settle(m_api->createUploadSession(clientId, title, templateId));
    // The backend may have made the meeting after all, recording with nothing behind it: the
    // next list finds it.
    if (!session && !session.stale && mayHaveArrived(session.error))
        m_strandedStarts.append({m_account, title, clientId, std::move(known)});
    if (!session)
        co_return std::nullopt;
    setActiveSession(TranscriptKeeper::newRecording(*session.value));
    // Made now with this title and no notes: what typing into them begins from.
    m_editOutbox->seen(EditOutbox::Key{EditOutbox::Kind::title, session.value->meetingId},
                       EditOutbox::Fields{{EditOutbox::textField, title}});
    m_editOutbox->seen(EditOutbox::Key{EditOutbox::Kind::notes, session.value->noteId},
                       EditOutbox::Fields{{EditOutbox::textField, QString()}});
    // The meeting's times come with the next list of meetings.
    RecordedMeeting recorded{title, std::nullopt, std::nullopt};
    recorded.beginNow();
    m_keeper->beginRunning(*m_activeSession, recorded);
    const quint64 account = m_account;
    co_await beginCapture();
    if (account != m_account)
        co_return std::nullopt;
    co_return session.value->meetingId;
}

QCoro::Task<void> AppModel::startSession(std::optional<Client> client, QString title,
                                         std::optional<QString> templateId)
{
    co_await startNewSession(std::move(client), std::move(title), std::move(templateId));
}

QCoro::Task<std::optional<QString>> AppModel::newNote(std::optional<Client> client, QString title,
                                                      std::optional<QString> templateId)
{
    // The window shows the meeting in the way next.
    if (startRefused(true))
        return runningMeeting();
    return startNewSession(std::move(client), std::move(title), std::move(templateId));
}

QCoro::Task<std::optional<QString>> AppModel::runningMeeting()
{
    // A start still waiting for the backend decides which meeting runs.
    const quint64 account = m_account;
    while (m_startAccount == account && m_account == account) {
        // Awaited as a future: a signal awaited in a loop is resumed once per queued emission.
        const QFuture<void> ended = QtFuture::connect(this, &AppModel::startEnded);
        co_await ended;
        if (ended.isCanceled()) // the model is gone
            co_return std::nullopt;
    }
    std::optional<QString> meetingId;
    if (account == m_account && m_activeSession)
        meetingId = m_activeSession->meetingId;
    co_return meetingId;
}

QCoro::Task<bool> AppModel::startExistingSession(QString meetingId, QString noteId)
{
    if (startRefused(false))
        co_return false;
    if (m_takeOverAccount == m_account) {
        setErrorMessage(readingTakenOverText);
        co_return false;
    }
    if (m_restoringAccount == m_account) {
        setErrorMessage(readingKeptText);
        co_return false;
    }
    // One transcript a meeting waits: a second would take the first one's place.
    if (const std::optional<QString> refusal = keptRefusal(meetingId)) {
        setErrorMessage(*refusal);
        co_return false;
    }
    StartScope starting(*this);
    BusyScope busy(*this);
    auto started = co_await settle(m_api->startRecording(meetingId));
    if (!started)
        co_return false;
    RecordedMeeting recorded = RecordedMeeting::of(*started.value);
    recorded.beginNow();
    for (const Meeting &listed : std::as_const(m_meetings)) {
        if (listed.id == meetingId)
            recorded.follow(listed);
    }
    setActiveSession(TranscriptKeeper::newRecording(UploadSession{meetingId, meetingId, noteId}));
    m_keeper->beginRunning(*m_activeSession, recorded);
    const UploadSession recording = *m_activeSession;
    const quint64 account = m_account;
    // Until the read below tells what the meeting holds, its upload knows of nothing it may
    // replace: it asks before it replaces any stored line.
    m_transcriptAtStart.insert(meetingId, std::nullopt);
    co_await beginCapture();
    if (account != m_account)
        co_return false;
    // What this recording replaces: a transcript stored since (another recording of the
    // meeting) is not, and its upload then asks first.
    auto held = co_await settle(m_api->transcript(meetingId), Report::never);
    if (account != m_account)
        co_return false;
    // Unless its upload began meanwhile, or it is another recording's.
    const bool waits =
        m_transcriptAtStart.contains(meetingId) && (m_activeSession == recording || keepsUploadOf(recording));
    if ((held || held.notFound()) && waits)
        m_transcriptAtStart.insert(meetingId, textsOf(held.value.value_or(QList<Segment>())));
    co_await loadMeetings();
    co_return account == m_account;
}

QCoro::Task<std::optional<QString>> AppModel::deepgramAuthorizationHeader()
{
    // Any failure, an empty token included, falls back to the configured key.
    auto token = co_await settle(m_api->deepgramTemporaryToken(), Report::never);
    if (token && !token.value->token.isEmpty())
        co_return QStringLiteral("Bearer ") + token.value->token;
    const QString key = AppConfig::deepgramApiKey().trimmed();
    if (!key.isEmpty())
        co_return QStringLiteral("Token ") + key;
    co_return std::nullopt;
}

QCoro::Task<void> AppModel::beginCapture()
{
    // The engine hands its callbacks and buffering switch to the system side as it starts,
    // so they are always set first.
    if (transcriptionMode() == AppConfig::TranscriptionMode::deepgram) {
        const quint64 account = m_account;
        const std::optional<QString> header = co_await deepgramAuthorizationHeader();
        if (account != m_account)
            co_return;
        if (header) {
            m_live->startDeepgram(*header, AppConfig::deepgramModel());
            m_capture->start();
        } else {
            m_capture->setBufferingEnabled(false);
            m_capture->clearPCMCallbacks();
            m_capture->start();
            m_live->markUnavailable(cloudUnavailableText);
        }
        co_return;
    }
    m_capture->setBufferingEnabled(true);
    m_capture->clearPCMCallbacks();
    m_capture->start();
    m_live->startLocal();
    if (!m_modelReady)
        prepareModel(); // runs on by itself; the recording does not wait for the model
}

QCoro::Task<void> AppModel::prepareModel()
{
    if (m_modelReady || m_modelDownloading)
        co_return;
    setModelDownloading(true);
    setModelProgress(0);
    // Progress comes from the fetch's thread; only the main thread writes it, and only while
    // the model lives (the pointer is read there too).
    auto model = std::make_shared<QPointer<AppModel>>(this);
    auto onProgress = [model](double progress) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [model, progress] {
                if (*model)
                    (*model)->setModelProgress(progress);
            },
            Qt::QueuedConnection);
    };
    const quint64 account = m_account;
    std::exception_ptr error;
    try {
        co_await m_transcriber->warmUp(onProgress);
    } catch (...) {
        error = std::current_exception();
    }
    if (!error)
        setModelReady(true);
    else if (account == m_account)
        setError(error);
    setModelDownloading(false);
}

QCoro::Task<std::optional<QString>> AppModel::stopAndProcess()
{
    const std::optional<QString> meetingId = co_await stopAndUpload(std::nullopt);
    co_return meetingId;
}

QCoro::Task<void> AppModel::stopCapture()
{
    if (!m_activeSession || m_stopping)
        co_return;
    const UploadSession session = *m_activeSession;
    const quint64 account = m_account;
    BusyScope busy(*this);
    setStopping(true);
    // The captions take what was heard until now; nothing said after Stop is captured while
    // they complete.
    auto finishing = m_live->finish();
    m_capture->stop();
    // What is committed is on disk before the captions take their time to finish: an exit
    // meanwhile loses nothing of it.
    keepNow();
    co_await finishing;
    // A sign-out stopped everything meanwhile.
    if (account != m_account)
        co_return;
    QList<TranscriptSegmentDTO> segments = m_live->committedSegments();
    // Captions the recogniser never made final are the coach's words too: they go as they
    // stood, as a kill's journal would have kept them.
    QList<TranscriptSegmentDTO> unfinished = TranscriptJournal::standing(segments, m_live->interim());
    segments += unfinished;
    CaptionEchoSuppression::sortByStart(segments);
    m_live->stop();
    m_stopping = false;
    PendingUpload stopped{session, std::move(segments), std::nullopt};
    stopped.interim = std::move(unfinished);
    stopped.meeting = m_keeper->runningMeeting();
    m_keeper->stop(std::move(stopped));
    // Kept: another recording may start while it is sent.
    setActiveSession(std::nullopt);
}

QCoro::Task<std::optional<QString>> AppModel::stopAndUpload(std::optional<QString> notesFailure)
{
    if (!m_activeSession) {
        reportBesideNotes({}, notesFailure);
        co_return std::nullopt;
    }
    const UploadSession session = *m_activeSession;
    const quint64 account = m_account;
    co_await stopCapture();
    if (account != m_account)
        co_return std::nullopt;
    const std::optional<QString> meetingId = co_await uploadKept(session, std::move(notesFailure), false);
    co_return meetingId;
}

QCoro::Task<std::optional<QString>> AppModel::uploadKept(UploadSession session, std::optional<QString> notesFailure,
                                                         bool replaceHeld)
{
    const quint64 account = m_account;
    PendingUpload *kept = m_keeper->stopped(session);
    if (!kept || kept->sending)
        co_return std::nullopt;
    kept->sending = true;
    emit uploadFailureChanged();
    const std::optional<QString> meetingId = co_await sendKept(session, std::move(notesFailure), replaceHeld);
    if (account == m_account) {
        if (PendingUpload *left = m_keeper->stopped(session))
            left->sending = false;
        emit uploadFailureChanged();
    }
    co_return meetingId;
}

QCoro::Task<std::optional<QString>> AppModel::sendKept(UploadSession session, std::optional<QString> notesFailure,
                                                       bool replaceHeld)
{
    const quint64 account = m_account;
    // A session that heard nothing still ends and keeps its notes, but its first upload is
    // told as such with whatever else the stop reports.
    if (!m_keeper->stopped(session)->failure && !m_capture->hasCaptured())
        notesFailure = joined(nothingCapturedText, notesFailure);
    if (m_keeper->stopped(session)->checking) {
        reportBesideNotes({}, notesFailure);
        co_return std::nullopt;
    }
    // Nothing is sent with a token the backend refuses.
    if (m_sessionRefused) {
        awaitSignIn(session, notesFailure);
        co_return std::nullopt;
    }
    bool sent = false;
    std::exception_ptr error;
    // Kept by an earlier run: never sent into a meeting that is gone or another one.
    if (!m_keeper->stopped(session)->verified) {
        const bool same = co_await verifyMeeting(session, error);
        if (account != m_account || (!same && !error)) {
            if (account == m_account)
                reportBesideNotes({}, notesFailure);
            co_return std::nullopt;
        }
    }
    // Every upload but the first at Stop reads the backend's transcript first: an earlier try
    // may have arrived, and the backend may hold another transcript of the meeting by now. So
    // does the first of a meeting recorded again, which replaces only what it held at the start.
    const PendingUpload *before = m_keeper->stopped(session);
    const bool retry = before->mayHaveArrived || before->failure;
    // The lines of another transcript the coach was told a Replace removes.
    const qsizetype toldOther = before->heldOther;
    // What the meeting held when the recording began; none when that read did not succeed.
    std::optional<std::optional<QStringList>> atStart;
    if (!retry && m_transcriptAtStart.contains(session.meetingId))
        atStart = m_transcriptAtStart.take(session.meetingId);
    // Read after the disk's wait, right before the upload: a transcript stored meanwhile is found.
    const bool readFirst = retry || atStart;
    const bool marked = readFirst && !error;
    if (marked) {
        co_await m_keeper->markLeaving(session);
        if (account != m_account || !keepsUploadOf(session))
            co_return std::nullopt;
    }
    // Sent over the stored lines: this recording's among them go too.
    std::optional<QList<TranscriptSegmentDTO>> sendOver;
    if (!error && readFirst) {
        const Arrival arrival = co_await settleArrival(session, atStart.value_or(std::nullopt));
        if (account != m_account || (arrival != Arrival::arrived && !keepsUploadOf(session)))
            co_return std::nullopt;
        // Never sent over another transcript of the meeting unless the coach chose so, told
        // how many of its lines go.
        if (arrival == Arrival::processing
            || (arrival == Arrival::other && (!replaceHeld || arrival.held != toldOther))) {
            reportBesideNotes({}, notesFailure);
            co_return std::nullopt;
        }
        if (arrival == Arrival::unknown)
            error = std::make_exception_ptr(APIError::network(QStringLiteral("The backend's transcript could not be read")));
        sent = arrival == Arrival::arrived;
        sendOver = arrival.send;
    }
    if (!sent && !error) {
        // Until a reply tells, the backend may have it: a restart then asks the backend first.
        if (!marked)
            co_await m_keeper->markLeaving(session);
        if (account != m_account || !keepsUploadOf(session))
            co_return std::nullopt;
        const QList<TranscriptSegmentDTO> segments = sendOver.value_or(m_keeper->stopped(session)->segments);
        auto uploaded = co_await settle(m_api->completeUpload(session.uploadSessionId, segments), Report::never);
        if (uploaded.stale)
            co_return std::nullopt;
        sent = bool(uploaded);
        error = uploaded.error;
        if (!sent && mayHaveArrived(error) && keepsUploadOf(session)) {
            m_keeper->stopped(session)->told = joined(errorText(error), notesFailure);
            const Arrival arrival = co_await settleArrival(session);
            if (account != m_account)
                co_return std::nullopt;
            sent = arrival == Arrival::arrived;
            // Its state says what the backend holds.
            if (arrival == Arrival::processing || arrival == Arrival::other) {
                reportBesideNotes(error, notesFailure);
                co_return std::nullopt;
            }
        } else if (!sent && keepsUploadOf(session) && refusedForGood(error)) {
            co_await setAsideUnsent(session, errorText(error).value_or(unknownErrorText), false);
            if (account == m_account)
                reportBesideNotes({}, notesFailure);
            co_return std::nullopt;
        } else if (!sent && keepsUploadOf(session)) {
            // Refused: it did not arrive.
            m_keeper->stopped(session)->mayHaveArrived = false;
            m_keeper->save(session.meetingId);
        }
    }
    // Discarded meanwhile, the kept transcript is gone.
    const bool kept = keepsUploadOf(session);
    if (!sent && m_sessionRefused) {
        if (kept)
            awaitSignIn(session, notesFailure);
        else
            reportBesideNotes({}, notesFailure);
        co_return std::nullopt;
    }
    if (!sent) {
        const std::optional<QString> failure = errorText(error);
        if (kept)
            setUploadFailure(session, failure.value_or(QString()));
        reportBesideNotes(error, notesFailure);
        co_return std::nullopt;
    }
    if (kept)
        m_keeper->forget(session);
    // The notes failure outlives a failed reload: both are told.
    const std::optional<std::exception_ptr> reloadFailure = co_await replaceMeetings(Report::never);
    if (account != m_account)
        co_return session.meetingId;
    reportBesideNotes(reloadFailure.value_or(nullptr), notesFailure);
    co_return session.meetingId;
}

void AppModel::awaitSignIn(const UploadSession &session, const std::optional<QString> &notesFailure)
{
    if (!m_uploadsAwaitingSignIn.contains(session))
        m_uploadsAwaitingSignIn.append(session);
    setUploadFailure(session, sessionRefusedText);
    reportBesideNotes({}, notesFailure);
}

void AppModel::reportBesideNotes(const std::exception_ptr &failure, const std::optional<QString> &notesFailure)
{
    if (notesFailure)
        keepTelling(*notesFailure);
    // The notes failure lasts; an outage's ends with it.
    if (const std::optional<QString> text = joined(errorText(failure), notesFailure))
        tell(*text, failure && unreachable(failure, true));
}

QCoro::Task<AppModel::Arrival> AppModel::transcriptArrival(QString meetingId, QList<TranscriptSegmentDTO> lines,
                                                           QList<TranscriptSegmentDTO> interim,
                                                           std::optional<QStringList> replaced)
{
    auto held = co_await settle(m_api->transcript(meetingId), Report::never);
    if (!held && !held.notFound())
        co_return Arrival{Arrival::unknown};
    const QList<Segment> heldLines = held.value.value_or(QList<Segment>());
    const StoredTranscriptMatch match(heldLines, lines, interim);
    if (match.holdsAll())
        co_return Arrival{Arrival::arrived};
    if (replaced && textsOf(heldLines) == *replaced)
        co_return Arrival{Arrival::absent};
    // The note tells whether processing began on an empty transcript, or is still under way
    // on one that may be this upload's.
    auto note = co_await settle(m_api->note(meetingId), Report::never);
    if (!note && !note.notFound())
        co_return Arrival{Arrival::unknown};
    const std::optional<Note> read = note.value;
    if (lines.isEmpty() && heldLines.isEmpty())
        co_return Arrival{read && holdsTranscript(*read) ? Arrival::arrived : Arrival::absent};
    if (read && read->state == Note::stateProcessing)
        co_return Arrival{Arrival::processing};
    if (match.others() > 0)
        co_return Arrival{Arrival::other, match.others(), match.merged()};
    // Only lines of this recording are stored, and not all of them: none are sent over.
    if (!heldLines.isEmpty())
        co_return Arrival{Arrival::absent, 0, match.merged()};
    co_return Arrival{Arrival::absent};
}

QCoro::Task<AppModel::Arrival> AppModel::settleArrival(UploadSession session, std::optional<QStringList> replaced)
{
    PendingUpload *kept = m_keeper->stopped(session);
    if (!kept)
        co_return Arrival{};
    kept->recheck.cancel();
    const Arrival arrival =
        co_await transcriptArrival(session.meetingId, kept->segments, kept->interim, std::move(replaced));
    kept = m_keeper->stopped(session);
    if (!kept)
        co_return arrival;
    if (arrival == Arrival::arrived) {
        // The failure told of it was not one after all.
        if (kept->told && m_errorMessage == kept->told)
            setErrorMessage(std::nullopt);
        m_keeper->forget(session);
        co_return arrival;
    }
    setChecking(session, arrival == Arrival::processing);
    setHeldOther(session, arrival == Arrival::other ? arrival.held : 0);
    co_return arrival;
}

void AppModel::setChecking(const UploadSession &session, bool checking)
{
    PendingUpload *kept = m_keeper->stopped(session);
    if (checking) {
        kept->checking = true;
        setUploadFailure(session, checkingArrivalText);
        kept->recheck = m_scheduler->schedule(this, arrivalRecheck, [this, session] {
            if (keepsUploadOf(session))
                settleArrival(session);
        });
    } else if (std::exchange(kept->checking, false)) {
        kept->recheck.cancel();
        setUploadFailure(session, QString());
    }
}

QString AppModel::otherTranscriptText(qsizetype heldLines, qsizetype keptLines)
{
    const auto count = [](qsizetype n) {
        return n == 1 ? QStringLiteral("1 line") : QStringLiteral("%1 lines").arg(n);
    };
    return QStringLiteral("The backend already holds another transcript of this meeting (%1). Sending this one (%2) "
                          "would replace it.")
        .arg(count(heldLines), count(keptLines));
}

void AppModel::setHeldOther(const UploadSession &session, qsizetype lines)
{
    PendingUpload *kept = m_keeper->stopped(session);
    if (lines > 0) {
        kept->heldOther = lines;
        setUploadFailure(session, otherTranscriptText(lines, kept->segments.size()));
    } else if (std::exchange(kept->heldOther, 0) > 0) {
        setUploadFailure(session, QString());
    }
}

QString AppModel::setAsideText(const QString &title, const QString &why, const QString &path)
{
    const QFileInfo file(path);
    return QStringLiteral("The backend refused the transcript of %1 for good (%2). It is no longer offered; its lines "
                          "were set aside as %3 in the folder %4.")
        .arg(title, why, file.fileName(), file.absolutePath());
}

QString AppModel::meetingGoneText(const QString &title, const QString &why, const KeptFile::Failure &failure,
                                  const std::optional<QString> &path)
{
    const QString gone = QStringLiteral("The meeting %1 is no longer on the server (%2), so its transcript cannot be "
                                        "sent.")
                             .arg(title, why);
    if (!path) {
        return gone
            + QStringLiteral(" It could not be set aside in a file (%1): it stays here until it can be.")
                  .arg(failure.value_or(unknownErrorText));
    }
    const QFileInfo file(*path);
    return gone
        + QStringLiteral(" Its lines were set aside as %1 in the folder %2.").arg(file.fileName(), file.absolutePath());
}

QString AppModel::notSetAsideText(const QString &why, const QString &failure)
{
    return QStringLiteral("The backend refused this transcript for good (%1), and it could not be set aside in a file "
                          "(%2): it stays here until it can be.")
        .arg(why, failure);
}

std::optional<QString> AppModel::keptTranscriptName(const QString &meetingId) const
{
    const PendingUpload *kept = m_keeper->stopped(meetingId);
    if (!kept)
        return std::nullopt;
    std::optional<QString> title = keptTranscriptTitle(meetingId);
    for (const Meeting &meeting : m_meetings) {
        if (!title && meeting.id == meetingId && meeting.title && !meeting.title->trimmed().isEmpty())
            title = meeting.title;
    }
    return kept->meeting.name(title ? QStringLiteral("\u201C%1\u201D").arg(*title)
                                    : QStringLiteral("meeting %1").arg(meetingId));
}

std::optional<QString> AppModel::keptTranscriptTitle(const QString &meetingId) const
{
    const PendingUpload *kept = m_keeper->stopped(meetingId);
    if (!kept)
        return std::nullopt;
    const std::optional<QString> &title = kept->meeting.title;
    if (!title || title->trimmed().isEmpty())
        return std::nullopt;
    return title;
}

QList<TranscriptSegmentDTO> AppModel::keptTranscript(const QString &meetingId) const
{
    const PendingUpload *kept = m_keeper->stopped(meetingId);
    return kept ? kept->segments : QList<TranscriptSegmentDTO>();
}

QList<std::pair<UploadSession, QString>> AppModel::followRecordedMeeting()
{
    const auto listedAs = [this](const QString &meetingId) -> const Meeting * {
        const auto listed = std::find_if(m_meetings.cbegin(), m_meetings.cend(),
                                         [&](const Meeting &m) { return m.id == meetingId; });
        return listed == m_meetings.cend() ? nullptr : &*listed;
    };
    if (m_activeSession) {
        if (const Meeting *listed = listedAs(m_activeSession->meetingId))
            m_keeper->followRunning(*listed);
    }
    // A kept transcript of an earlier run follows nothing before its meeting is known to be
    // the one recorded; one whose send checks that itself is left to it.
    QList<std::pair<UploadSession, QString>> gone;
    bool followed = false;
    for (const PendingUpload &each : m_keeper->stopped()) {
        PendingUpload &kept = *m_keeper->stopped(each.session.meetingId);
        if (!kept.verified && !kept.sending) {
            const std::optional<QString> why = goneReason(kept, m_meetings);
            kept.verified = !why;
            if (why)
                gone.append({kept.session, *why});
        }
        const Meeting *listed = listedAs(kept.session.meetingId);
        if (!listed || !kept.verified || !kept.meeting.follow(*listed))
            continue;
        m_keeper->save(kept.session.meetingId);
        followed = true;
    }
    if (followed)
        emit uploadFailureChanged();
    return gone;
}

std::optional<QString> AppModel::goneReason(const PendingUpload &kept, const QList<Meeting> &meetings)
{
    const auto found = std::find_if(meetings.cbegin(), meetings.cend(),
                                    [&](const Meeting &m) { return m.id == kept.session.meetingId; });
    if (found == meetings.cend())
        return QStringLiteral("it is no longer listed");
    if (kept.meeting.isNot(*found))
        return QStringLiteral("its id now belongs to another meeting");
    return std::nullopt;
}

QCoro::Task<bool> AppModel::verifyMeeting(UploadSession session, std::exception_ptr &error)
{
    auto listed = co_await settle(m_api->listMeetings(), Report::never);
    if (listed.stale || !keepsUploadOf(session))
        co_return false;
    if (!listed) {
        error = listed.error;
        co_return false;
    }
    const std::optional<QString> gone = goneReason(*m_keeper->stopped(session), *listed.value);
    if (!gone) {
        m_keeper->stopped(session)->verified = true;
        co_return true;
    }
    co_await setAsideUnsent(session, *gone, true);
    co_return false;
}

QCoro::Task<void> AppModel::setAsideUnsent(UploadSession session, QString why, bool meetingGone)
{
    const quint64 account = m_account;
    const QString title = keptTranscriptName(session.meetingId).value_or(session.meetingId);
    const PendingUpload *kept = m_keeper->stopped(session);
    UnsentTranscriptStore::Entry entry{session, kept->segments, false, kept->meeting};
    // The file is read later: it names the time itself, not a day relative to now.
    const QString recorded = QStringLiteral("%1, recorded %2")
                                 .arg(keptTranscriptTitle(session.meetingId).value_or(session.meetingId),
                                      kept->meeting.at().value_or(QStringLiteral("at an unknown time")));
    const QString heading =
        (meetingGone ? QStringLiteral("Transcript of %1 (upload %2), whose meeting is no longer on the server: %3")
                     : QStringLiteral("Transcript of %1 (upload %2), refused by the backend: %3"))
            .arg(recorded, session.uploadSessionId, why);
    auto writing = m_keeper->setAside(std::move(entry), heading);
    const UnsentTranscriptStore::SetAside aside = co_await std::move(writing);
    if (account != m_account || !keepsUploadOf(session))
        co_return;
    if (!aside.path) {
        const QString failure = meetingGone
            ? meetingGoneText(title, why, aside.failure.value_or(unknownErrorText), std::nullopt)
            : notSetAsideText(why, aside.failure.value_or(unknownErrorText));
        m_keeper->stopped(session)->mayHaveArrived = false;
        m_keeper->save(session.meetingId);
        setUploadFailure(session, failure);
        setErrorMessage(failure);
        co_return;
    }
    m_keeper->forget(session);
    setLastingMessage(meetingGone ? meetingGoneText(title, why, std::nullopt, *aside.path)
                                  : setAsideText(title, why, *aside.path));
}

void AppModel::keepNow()
{
    m_keeper->keepNow();
}

QCoro::Task<bool> AppModel::restoreUnsent()
{
    const quint64 account = m_account;
    auto loading = m_keeper->load();
    QList<UnsentTranscriptStore::Entry> entries = co_await std::move(loading);
    if (account != m_account)
        co_return false;
    for (UnsentTranscriptStore::Entry &kept : entries) {
        // Asked even of one that never left by its files: a write the disk held past the end of
        // an earlier run may have landed after the one that recorded its upload.
        const Arrival arrival = co_await transcriptArrival(kept.session.meetingId, kept.segments, kept.interim);
        if (account != m_account)
            co_return false;
        if (arrival == Arrival::arrived) {
            m_keeper->forgetKept(kept);
            continue;
        }
        // A recording of its meeting began meanwhile, or it came back another way.
        if (m_keeper->stopped(kept.session.meetingId)
            || (m_activeSession && m_activeSession->meetingId == kept.session.meetingId))
            continue;
        // Shown as a transcript whose upload did not go through, with no failure to tell unless
        // the backend could not say whether it holds it: its send then asks first.
        const bool unchecked = arrival == Arrival::unknown;
        PendingUpload restored{kept.session, std::move(kept.segments), unchecked ? uncheckedText : QString(),
                               kept.mayHaveArrived};
        restored.meeting = kept.meeting;
        restored.interim = std::move(kept.interim);
        restored.verified = false;
        m_keeper->add(std::move(restored));
        if (arrival == Arrival::processing)
            setChecking(kept.session, true);
        else if (arrival == Arrival::other)
            setHeldOther(kept.session, arrival.held);
    }
    co_return true;
}

QCoro::Task<std::optional<bool>> AppModel::restoreUnsentWithinBound()
{
    struct Wait {
        QPromise<std::optional<bool>> ended;
        bool done = false;
        void end(std::optional<bool> current)
        {
            if (std::exchange(done, true))
                return;
            ended.addResult(current);
            ended.finish();
        }
    };
    const auto wait = std::make_shared<Wait>();
    wait->ended.start();
    const quint64 account = m_account;
    const ScheduledCall bound = m_scheduler->schedule(this, KeptWriter::keepBound, [this, wait, account] {
        if (wait->done)
            return;
        m_restoringAccount = account;
        wait->end(std::nullopt);
    });
    QCoro::connect(restoreUnsent(), this, [this, wait, account](bool current) {
        if (m_restoringAccount == account)
            m_restoringAccount.reset();
        // The sign-in read the meetings before these came back: as at a take-over, what was
        // kept whose meeting is gone is told now.
        if (wait->done && current)
            QCoro::connect(replaceMeetings(Report::never), this, [](const std::optional<std::exception_ptr> &) {});
        wait->end(current);
    });
    const std::optional<bool> current = co_await wait->ended.future();
    bound.cancel();
    co_return current;
}

void AppModel::setEnding(std::optional<End> ending)
{
    if (std::exchange(m_ending, ending) != ending)
        emit endingChanged();
}

bool AppModel::keepsUploadOf(const UploadSession &session) const
{
    return std::as_const(*m_keeper).stopped(session) != nullptr;
}

QCoro::Task<std::optional<QString>> AppModel::sendTranscriptAgain(QString meetingId, bool replaceHeld)
{
    const PendingUpload *kept = m_keeper->stopped(meetingId);
    if (!kept)
        co_return std::nullopt;
    const std::optional<QString> sent = co_await uploadKept(kept->session, std::nullopt, replaceHeld);
    co_return sent;
}

void AppModel::discardTranscript(const QString &meetingId)
{
    if (const PendingUpload *kept = m_keeper->stopped(meetingId))
        m_keeper->forget(kept->session);
}

void AppModel::keepForEnd(End why, QObject *context, std::function<void(bool kept)> done)
{
    // An exit outlasts a sign-out under way.
    if (m_ending != End::exit)
        setEnding(why);
    struct Ending {
        int open = 2;
        bool ended = false;
        ScheduledCall bound;
        ScheduledCall diskBound;
        std::function<void(bool)> done;
    };
    auto ending = std::make_shared<Ending>();
    ending->done = std::move(done);
    const auto end = [ending](bool kept) {
        if (std::exchange(ending->ended, true))
            return;
        ending->bound.cancel();
        ending->diskBound.cancel();
        ending->done(kept);
    };
    const auto partEnded = [this, ending, end, context = QPointer<QObject>(context)] {
        // Kept once what both asked of the disk is written too; a write not ended within its
        // bound is not kept, and waits for nothing more.
        if (--ending->open == 0 && context) {
            QCoro::connect(m_writer->idle(), context.data(), [end] { end(true); });
            if (!ending->ended)
                ending->diskBound = m_scheduler->schedule(context, KeptWriter::keepBound, [end] { end(false); });
        }
    };
    // Both begin at once: the edits and the lines so far go to the writer before either waits.
    QCoro::connect(m_editOutbox->flush(), context, partEnded);
    QCoro::connect(stopAndKeep(), context, partEnded);
    if (!ending->ended)
        ending->bound = m_scheduler->schedule(context, endBound, [end] { end(false); });
}

QCoro::Task<void> AppModel::stopAndKeep()
{
    // A Stop under way keeps the transcript by itself.
    while (m_stopping) {
        // A sign-out emits this twice: a future resumes the loop once.
        const QFuture<void> changed = QtFuture::connect(this, &AppModel::transcriptInHandChanged);
        co_await changed;
        if (changed.isCanceled()) // the model is gone
            co_return;
    }
    co_await stopCapture();
    // A write the disk has not ended within its bound counts as not kept.
    co_await m_keeper->settled();
    // Not on disk: sent instead, within the bound of whoever waits for this, all at once. So
    // is one without lines, which keeps no file: its upload ends the recording on the backend,
    // where its meeting would otherwise stay recording.
    QList<UploadSession> unkept;
    for (const PendingUpload &kept : m_keeper->stopped()) {
        if (m_keeper->keepFailed(kept.session.meetingId) || kept.segments.isEmpty())
            unkept.append(kept.session);
    }
    std::vector<QCoro::Task<std::optional<QString>>> sends;
    for (const UploadSession &session : std::as_const(unkept))
        sends.push_back(uploadKept(session, std::nullopt, false));
    for (QCoro::Task<std::optional<QString>> &send : sends)
        co_await std::move(send);
}

QCoro::Task<std::optional<QString>> AppModel::finishSession(QString rawNotes)
{
    if (!m_activeSession) {
        const std::optional<QString> meetingId = co_await stopAndUpload(std::nullopt);
        co_return meetingId;
    }
    const UploadSession session = *m_activeSession;
    // The recording ends now, not once the save has its reply.
    auto stopping = stopCapture();
    const EditOutbox::Key key{EditOutbox::Kind::notes, session.noteId};
    const EditOutbox::Fields notes{{EditOutbox::textField, rawNotes}};
    const EditOutbox::Sent saved = co_await m_editOutbox->save(key, notes, session.meetingId);
    co_await stopping;
    if (saved.stale)
        co_return std::nullopt;
    std::optional<QString> notesFailure;
    if (const std::optional<QString> failure = failureToTell(key, notes, saved))
        notesFailure = QStringLiteral("The notes were not saved. ") + *failure;
    const std::optional<QString> meetingId = co_await uploadKept(session, std::move(notesFailure), false);
    co_return meetingId;
}

QCoro::Task<void> AppModel::saveRawNotes(QString text)
{
    if (m_activeSession)
        co_await saveRawNotes(m_activeSession->meetingId, m_activeSession->noteId, text);
}

QCoro::Task<bool> AppModel::saveRawNotes(QString meetingId, std::optional<QString> noteId, QString text)
{
    // Keys and fields in variables: gcc 12 destroys an aggregate temporary beside a co_await twice.
    const EditOutbox::Key key = noteId ? EditOutbox::Key{EditOutbox::Kind::notes, *noteId}
                                       : EditOutbox::Key{EditOutbox::Kind::unreadNotes, meetingId};
    const EditOutbox::Fields notes{{EditOutbox::textField, text}};
    const bool stored = co_await keepEdit(key, notes, meetingId);
    co_return stored;
}

QCoro::Task<bool> AppModel::keepEdit(EditOutbox::Key key, EditOutbox::Fields fields, QString owner)
{
    const EditOutbox::Sent saved = co_await m_editOutbox->save(key, fields, std::move(owner));
    // A box per retry would take the keys typed meanwhile.
    if (const std::optional<QString> failure = failureToTell(key, fields, saved))
        setErrorMessage(*failure);
    co_return saved.stored;
}

std::optional<QString> AppModel::failureToTell(const EditOutbox::Key &key, const EditOutbox::Fields &fields,
                                               const EditOutbox::Sent &saved) const
{
    if (!saved.refused && !fields.isEmpty() && m_editOutbox->held(key, fields.firstKey()))
        return std::nullopt;
    return saved.failure;
}

void AppModel::followBackendEdit(const EditOutbox::Key &key, const EditOutbox::Fields &fields)
{
    if (key.kind != EditOutbox::Kind::title || !fields.contains(EditOutbox::textField))
        return;
    const auto entry = std::find_if(m_meetings.cbegin(), m_meetings.cend(),
                                    [&](const Meeting &meeting) { return meeting.id == key.id; });
    const QString title = fields.value(EditOutbox::textField);
    if (entry == m_meetings.cend() || entry->title == title)
        return;
    Meeting kept = *entry;
    kept.title = title;
    upsertMeeting(kept);
}

QCoro::Task<EditOutbox::Sent> AppModel::storeEdit(EditOutbox::Key key, EditOutbox::Fields fields)
{
    // Held on this computer until the account signs in again, never sent with a refused token.
    if (m_sessionRefused)
        co_return EditOutbox::Sent{false, false, false, sessionRefusedText};
    const QString text = fields.value(EditOutbox::textField);
    std::exception_ptr error;
    bool stale = false;
    // No co_await inside a switch: gcc 12 mishandles its locals.
    if (key.kind == EditOutbox::Kind::notes) {
        auto saved = co_await settle(m_api->updateNotes(key.id, text), Report::never);
        error = saved.error;
        stale = saved.stale;
        if (saved && !saved.value->meetingId.isEmpty())
            m_notesRead.insert(saved.value->meetingId, *saved.value);
    } else if (key.kind == EditOutbox::Kind::title) {
        auto meeting = co_await settle(m_api->updateMeeting(key.id, std::nullopt, text, std::nullopt), Report::never);
        error = meeting.error;
        stale = meeting.stale;
        if (meeting)
            upsertMeeting(*meeting.value);
    } else {
        auto client = co_await storeClient(key.id, std::move(fields));
        error = client.error;
        stale = client.stale;
    }
    const EditOutbox::Sent sent{!error && !stale, stale, refusedForGood(error), errorText(error)};
    co_return sent;
}

QCoro::Task<EditOutbox::Read> AppModel::fetchEdit(EditOutbox::Key key, QString owner)
{
    if (m_sessionRefused)
        co_return EditOutbox::Read{std::nullopt, {false, false, false, sessionRefusedText}, false, {}};
    EditOutbox::Read read;
    std::exception_ptr error;
    bool stale = false;
    if (key.kind == EditOutbox::Kind::notes && owner.isEmpty()) {
        // Kept by an earlier version, which did not note the meeting: the note is looked
        // for among the meetings'.
        auto meetings = co_await settle(m_api->listMeetings(), Report::never);
        error = meetings.error;
        stale = meetings.stale;
        for (const Meeting &meeting : meetings.value.value_or(QList<Meeting>())) {
            auto note = co_await settle(m_api->note(meeting.id), Report::never);
            if (note.stale || (!note && !note.notFound())) {
                error = note.error;
                stale = note.stale;
                break;
            }
            if (note && note.value->id == key.id) {
                read.fields = notesFields(*note.value);
                read.owner = meeting.id;
                break;
            }
        }
        if (meetings && !error && !stale && !read.fields) {
            co_return EditOutbox::Read{
                std::nullopt, {false, false, true, QStringLiteral("its meeting is no longer there")}, false, {}};
        }
    } else if (key.kind == EditOutbox::Kind::notes) {
        auto note = co_await settle(m_api->note(owner), Report::never);
        error = note.error;
        stale = note.stale;
        if (note) {
            read.fields = notesFields(*note.value);
            m_notesRead.insert(owner, *note.value);
        } else if (note.notFound() && recordingNoteId(owner) == key.id)
            read.fields = EditOutbox::Fields{{EditOutbox::textField, QString()}};
    } else if (key.kind == EditOutbox::Kind::unreadNotes) {
        // The read names the meeting's note, and the notes move to it: nothing more is sent
        // of this item. With none there, they are refused.
        auto note = co_await settle(m_api->note(key.id), Report::never);
        error = note.error;
        stale = note.stale;
        noteRead(key.id, note);
    } else if (key.kind == EditOutbox::Kind::title) {
        auto meetings = co_await settle(m_api->listMeetings(), Report::never);
        error = meetings.error;
        stale = meetings.stale;
        const QList<Meeting> listed = meetings.value.value_or(QList<Meeting>());
        const auto meeting =
            std::find_if(listed.cbegin(), listed.cend(), [&](const Meeting &meeting) { return meeting.id == key.id; });
        if (meeting != listed.cend()) {
            read.fields = titleFields(*meeting);
            // The coach's title, stored though its answer failed, shows from now on.
            if (meeting->title && !stale && m_editOutbox->held(key, EditOutbox::textField) == meeting->title)
                followBackendEdit(key, *read.fields);
        }
        // Not listed: the save itself tells whether the meeting is gone.
        read.unknown = meetings && meeting == listed.cend();
    } else {
        auto summary = co_await settle(m_api->clientSummary(key.id), Report::never);
        error = summary.error;
        stale = summary.stale;
        if (summary) {
            clientRead(summary.value->client);
            read.fields = clientFields(summary.value->client);
        }
    }
    if (!read.fields && !read.unknown)
        read.failed = EditOutbox::Sent{false, stale, refusedForGood(error), errorText(error)};
    co_return read;
}

// --- Meetings, notes and the assistant ---------------------------------------------------

void AppModel::upsertMeeting(const Meeting &meeting)
{
    const auto entry = std::find_if(m_meetings.begin(), m_meetings.end(),
                                    [&](const Meeting &m) { return m.id == meeting.id; });
    if (entry != m_meetings.end())
        *entry = meeting;
    else
        m_meetings.append(meeting);
    meetingChanged(meeting.id);
    emit meetingsChanged();
}

QCoro::Task<std::optional<Meeting>> AppModel::editMeeting(QString meetingId,
                                                          std::optional<std::optional<QString>> clientId,
                                                          std::optional<QString> templateId)
{
    auto meeting = co_await settle(m_api->updateMeeting(meetingId, clientId, std::nullopt, templateId));
    if (!meeting)
        co_return std::nullopt;
    upsertMeeting(*meeting.value);
    co_await loadMeetings();
    co_return meeting.value;
}

QCoro::Task<void> AppModel::setMeetingClient(QString meetingId, std::optional<QString> clientId)
{
    co_await editMeeting(meetingId, std::optional(clientId), std::nullopt);
}

QCoro::Task<std::optional<Meeting>> AppModel::setMeetingTitle(QString meetingId, QString title)
{
    const EditOutbox::Key key{EditOutbox::Kind::title, meetingId};
    const EditOutbox::Fields edit{{EditOutbox::textField, title}};
    const bool stored = co_await keepEdit(key, edit, meetingId);
    const auto entry = std::find_if(m_meetings.cbegin(), m_meetings.cend(),
                                    [&](const Meeting &meeting) { return meeting.id == meetingId; });
    if (!stored || entry == m_meetings.cend())
        co_return std::nullopt;
    // The edited meeting, not the reloaded list's.
    const Meeting edited = *entry;
    co_await loadMeetings();
    co_return edited;
}

QCoro::Task<void> AppModel::setMeetingTemplate(QString meetingId, QString templateId)
{
    co_await editMeeting(meetingId, std::nullopt, templateId);
}

QCoro::Task<bool> AppModel::deleteMeeting(QString meetingId)
{
    if (const std::optional<QString> refusal = deleteRefusal(meetingId)) {
        setErrorMessage(*refusal);
        co_return false;
    }
    BusyScope busy(*this);
    auto deleted = co_await settle(m_api->deleteMeeting(meetingId), Report::unlessNotFound);
    // 404: already gone on the backend; removed here too, without a reload.
    if (!deleted && !deleted.notFound())
        co_return false;
    m_meetings.removeIf([&](const Meeting &meeting) { return meeting.id == meetingId; });
    // Its notes and title have nowhere left to go.
    m_editOutbox->dropOwnedBy(meetingId);
    meetingChanged(meetingId);
    emit meetingsChanged();
    if (deleted)
        co_await replaceMeetings(Report::never);
    co_return true;
}

std::optional<QString> AppModel::recordingNoteId(const QString &meetingId) const
{
    const std::optional<UploadSession> session = sessionOf(meetingId);
    return session ? std::optional(session->noteId) : std::nullopt;
}

QCoro::Task<AppModel::NoteRead> AppModel::readNote(QString meetingId)
{
    auto note = co_await settle(m_api->note(meetingId), Report::never);
    noteRead(meetingId, note);
    // The upload's reply was lost, yet the backend has the transcript: it is not sent twice.
    // A note that has ended processing decides a check that waited for it.
    const PendingUpload *kept = m_keeper->stopped(meetingId);
    if (note && kept && kept->mayHaveArrived && (holdsTranscript(*note.value) || kept->checking))
        co_await settleArrival(kept->session);
    co_return NoteRead{note.value, note.error && !note.notFound(), note.error && timedOut(note.error)};
}

void AppModel::noteRead(const QString &meetingId, const Outcome<Note> &note)
{
    if (note) {
        m_editOutbox->noteFound(meetingId, note.value->id, notesFields(*note.value));
        m_notesRead.insert(meetingId, *note.value);
    } else if (note.notFound()) {
        m_notesRead.remove(meetingId);
        // None stored yet for the recording's note: typing into it begins from nothing.
        if (const std::optional<QString> noteId = recordingNoteId(meetingId))
            m_editOutbox->noteFound(meetingId, *noteId, EditOutbox::Fields{{EditOutbox::textField, QString()}});
        else
            m_editOutbox->noNote(meetingId);
    }
}

std::optional<Note> AppModel::lastReadNote(const QString &meetingId) const
{
    const auto note = m_notesRead.constFind(meetingId);
    return note == m_notesRead.cend() ? std::nullopt : std::optional(*note);
}

QCoro::Task<std::optional<Note>> AppModel::note(QString meetingId)
{
    const NoteRead read = co_await readNote(std::move(meetingId));
    co_return read.value;
}

QCoro::Task<AppModel::ScreenRead<QList<Segment>>> AppModel::transcript(QString meetingId)
{
    auto segments = co_await settle(m_api->transcript(meetingId), Report::never);
    co_return ScreenRead<QList<Segment>>{segments ? *segments.value : QList<Segment>(),
                                         segments.error && !segments.notFound(),
                                         segments.error && timedOut(segments.error)};
}

QCoro::Task<AppModel::ScreenRead<std::optional<CoachFeedback>>> AppModel::feedback(QString meetingId)
{
    auto feedback = co_await settle(m_api->feedback(meetingId), Report::never);
    co_return ScreenRead<std::optional<CoachFeedback>>{feedback ? *feedback.value : std::nullopt,
                                                       feedback.error && !feedback.notFound(),
                                                       feedback.error && timedOut(feedback.error)};
}

QCoro::Task<std::optional<Note>> AppModel::reEnhance(QString noteId, std::optional<QString> templateId, bool force)
{
    auto note = co_await settle(m_api->reEnhance(noteId, templateId, force));
    if (!note)
        co_return std::nullopt;
    co_await loadMeetings();
    co_return note.value;
}

QCoro::Task<std::optional<ChatResponse>> AppModel::ask(QString question, QString scope, std::optional<QString> scopeId,
                                                       std::optional<QString> sessionId, std::optional<QString> context)
{
    auto answer = co_await settle(m_api->chat(scope, scopeId, question, sessionId, context));
    co_return answer.value;
}

QCoro::Task<std::optional<ChatSession>> AppModel::latestChat(QString scope, std::optional<QString> scopeId)
{
    // The screens' restore of the last exchange: without it, the chat starts empty.
    auto chat = co_await settle(m_api->latestChat(scope, scopeId), Report::never);
    co_return chat ? *chat.value : std::nullopt;
}

QCoro::Task<std::optional<Artifact>> AppModel::generateFollowUp(QString meetingId)
{
    auto artifact = co_await settle(m_api->generateFollowUp(meetingId));
    co_return artifact.value;
}

// --- Calendar ----------------------------------------------------------------------------

void AppModel::applyCalendarConnectionStatus(const QList<CalendarConnection> &connections)
{
    const auto google = std::find_if(connections.cbegin(), connections.cend(), [](const CalendarConnection &c) {
        return c.provider == QLatin1String("google");
    });
    const CalendarConnection *chosen =
        google != connections.cend() ? &*google : (connections.isEmpty() ? nullptr : &connections.first());
    const std::optional<QString> status = chosen ? chosen->syncStatus : std::nullopt;
    setCalendarFlags(chosen != nullptr, status == QLatin1String("needs_reconnect"),
                     status == QLatin1String("error"));
}

QCoro::Task<void> AppModel::loadEvents()
{
    auto events = co_await settle(m_api->calendarEvents(), Report::read);
    if (events)
        setEvents(std::move(*events.value));
}

QCoro::Task<void> AppModel::loadEventsAndStatus()
{
    const quint64 account = m_account;
    co_await loadEvents();
    if (account != m_account)
        co_return;
    auto connections = co_await settle(m_api->calendarConnections(), Report::never);
    if (connections)
        applyCalendarConnectionStatus(*connections.value);
}

QCoro::Task<void> AppModel::loadCalendar()
{
    auto connections = co_await settle(m_api->calendarConnections(), Report::read);
    if (!connections)
        co_return;
    applyCalendarConnectionStatus(*connections.value);
    if (!m_calendarConnected) {
        // Events of a connection that is gone must not stay on screen.
        setEvents({});
        co_return;
    }
    co_await loadEventsAndStatus();
}

QCoro::Task<void> AppModel::connectCalendar()
{
    BusyScope busy(*this);
    const std::optional<QString> clientID = googleClientID();
    if (!clientID) {
        setErrorMessage(kCalendarNotConfigured);
        co_return;
    }
    auto tokens = co_await settle(m_googleAuth.signIn(*clientID));
    if (!tokens)
        co_return;
    const bool connected = co_await connectGoogleCalendar(*tokens.value);
    if (!connected)
        co_return;
    co_await loadEventsAndStatus();
}

QCoro::Task<void> AppModel::linkEvent(QString eventId, std::optional<QString> clientId)
{
    BusyScope busy(*this);
    auto linked = co_await settle(m_api->linkEventClient(eventId, clientId));
    if (linked)
        co_await loadEvents();
}

QCoro::Task<std::optional<QString>> AppModel::createSessionFromEvent(QString eventId)
{
    BusyScope busy(*this);
    auto meeting = co_await settle(m_api->createMeetingFromEvent(eventId));
    if (!meeting)
        co_return std::nullopt;
    co_await loadMeetings();
    co_return meeting.value->id;
}

} // namespace cobblewick
