/*
 * Keeps each note's latest unconfirmed text for the signed-in account and sends it until the
 * backend confirms that very text. hold() puts the text in m_held and writes the whole map to the
 * account's file through keep() before send() first waits. send() lists each text in flight in
 * m_sending, releases a note only when its held text is still the one confirmed, and schedules a
 * backoff retry for what stays held. open() takes back a file left by an earlier run and resends
 * it; close() bumps m_account so sends still under way come back stale.
 */
#include "app/NotesOutbox.h"

#include "app/KeptFile.h"
#include "model/JsonCoding.h"

#include <QCoro/QCoroSignal>
#include <QLoggingCategory>

#include <algorithm>

namespace cobblewick {

namespace {

Q_LOGGING_CATEGORY(lcNotes, "app.cobblewick.NotesOutbox")

struct KeptNote {
    QString noteId;
    QString text;

    static constexpr auto jsonFields()
    {
        using R = KeptNote;
        return std::tuple(json::field("noteId", &R::noteId), json::field("text", &R::text));
    }
};

// The file's form: {"notes": [{"noteId": …, "text": …}, …]}, one entry per held note.
struct KeptNotes {
    QList<KeptNote> notes;

    static constexpr auto jsonFields() { return std::tuple(json::field("notes", &KeptNotes::notes)); }
};

} // namespace

NotesOutbox::NotesOutbox(QString folder, std::shared_ptr<Scheduler> scheduler, Send send, QObject *parent)
    : QObject(parent)
    , m_folder(std::move(folder))
    , m_scheduler(std::move(scheduler))
    , m_send(std::move(send))
{
}

NotesOutbox::~NotesOutbox()
{
    m_retry.cancel();
}

QString NotesOutbox::filePath(const QString &userId) const
{
    return KeptFile::accountPath(m_folder, userId, u"notes-", u".json");
}

void NotesOutbox::open(const QString &userId)
{
    // The previous account's notes leave memory, and its sends turn stale, before this account's
    // file is read.
    close();
    m_userId = userId;
    const QString path = filePath(userId);
    const KeptFile::Read file = KeptFile::read(path);
    if (file.status == KeptFile::Read::Status::absent)
        return;
    QMap<QString, QString> held;
    try {
        // A file too large or unreadable goes the way of one that does not decode: set aside, and
        // nothing of it is held.
        if (file.status != KeptFile::Read::Status::read)
            throw DecodingError(QStringLiteral("the file is too large or cannot be read"));
        for (KeptNote &note : decodeJson<KeptNotes>(file.bytes).notes)
            held.insert(note.noteId, std::move(note.text));
    } catch (const DecodingError &error) {
        // Set aside, not overwritten by the account's next held notes.
        const bool setAside = KeptFile::setAside(path).has_value();
        qCWarning(lcNotes, "the kept notes do not read: %s%s", error.what(), setAside ? "; set aside" : "");
        return;
    }
    // m_held takes the notes only once the whole file has decoded, so a file that fails partway
    // holds nothing.
    const bool had = hasUnsaved();
    m_held = std::move(held);
    unsavedWritten(had);
    resend();
}

void NotesOutbox::close()
{
    ++m_account;
    m_retry.cancel();
    m_retryDelay = {};
    m_userId.reset();
    const bool had = hasUnsaved();
    m_held.clear();
    unsavedWritten(had);
    setKeepFailure(std::nullopt);
}

std::optional<QString> NotesOutbox::held(const QString &noteId) const
{
    const auto found = m_held.constFind(noteId);
    return found != m_held.cend() ? std::optional(*found) : std::nullopt;
}

QCoro::Task<NotesOutbox::Sent> NotesOutbox::save(QString noteId, QString text)
{
    // Signed out, there is no account to keep it for: it is only sent.
    if (m_userId)
        hold(noteId, text);
    const Sent sent = co_await send(std::move(noteId), std::move(text));
    co_return sent;
}

QCoro::Task<void> NotesOutbox::flush()
{
    emit flushRequested();
    if (hasUnsaved())
        keep();
    resend();
    while (!m_sending.isEmpty()) {
        // Checks again after each sendsEnded, since a send may have started before this task
        // resumes.
        auto ended = qCoro(this, &NotesOutbox::sendsEnded);
        co_await ended;
    }
}

QCoro::Task<NotesOutbox::Sent> NotesOutbox::send(QString noteId, QString text)
{
    // Taken before the wait: if open() or close() ran meanwhile, the result becomes stale, so
    // nothing is released, stored or retried.
    const quint64 account = m_account;
    m_sending.insert(noteId, text);
    Sent sent = co_await m_send(noteId, text);
    // Only this pair is erased: the same text may be on its way twice for one note.
    m_sending.erase(m_sending.find(noteId, text));
    if (account != m_account)
        sent = Sent{false, true, std::nullopt};
    if (!sent.stale) {
        if (sent.stored) {
            m_retryDelay = {};
            // "a" is sent, then "ab" is typed and held; when "a" is confirmed the held "ab"
            // differs, so it stays held and is still owed a send.
            if (held(noteId) == text)
                release(noteId);
            emit stored(noteId, text);
        }
        // A failure, or a newer text that still waits.
        scheduleRetry();
    }
    if (m_sending.isEmpty())
        emit sendsEnded();
    co_return sent;
}

void NotesOutbox::resend()
{
    for (auto note = m_held.cbegin(); note != m_held.cend(); ++note) {
        if (!m_sending.contains(note.key(), note.value()))
            send(note.key(), note.value());
    }
}

void NotesOutbox::scheduleRetry()
{
    if (m_retry.isPending() || m_held.isEmpty())
        return;
    using std::chrono::duration_cast;
    // From zero the delay is 2 s, then 4, 8, 16, 32, and 64 clamps to 60; any stored send resets
    // it to zero.
    m_retryDelay = m_retryDelay == Scheduler::Duration::zero()
        ? duration_cast<Scheduler::Duration>(firstRetry)
        : std::min<Scheduler::Duration>(2 * m_retryDelay, lastRetry);
    m_retry = m_scheduler->schedule(this, m_retryDelay, [this] {
        // Cleared before resend, so the isPending() check lets a later failure schedule the next
        // retry.
        m_retry = {};
        resend();
    });
}

void NotesOutbox::hold(const QString &noteId, const QString &text)
{
    const bool had = hasUnsaved();
    m_held.insert(noteId, text);
    unsavedWritten(had);
    keep();
}

void NotesOutbox::release(const QString &noteId)
{
    const bool had = hasUnsaved();
    m_held.remove(noteId);
    // With nothing held no retry is owed, and the next failure starts over from firstRetry.
    if (m_held.isEmpty()) {
        m_retry.cancel();
        m_retryDelay = {};
    }
    unsavedWritten(had);
    keep();
}

void NotesOutbox::keep()
{
    // Signed out, the account's file is left as it is.
    if (!m_userId)
        return;
    const QString path = filePath(*m_userId);
    std::optional<QString> failure;
    if (m_held.isEmpty()) {
        // removeOrEmpty() empties a file it cannot remove, which reads as no file at the next
        // open().
        if (!KeptFile::removeOrEmpty(path))
            failure = QStringLiteral("the file cannot be removed");
    } else {
        KeptNotes kept;
        for (auto note = m_held.cbegin(); note != m_held.cend(); ++note)
            kept.notes << KeptNote{note.key(), note.value()};
        failure = KeptFile::write(path, encodeJson(kept));
    }
    if (failure) {
        qCWarning(lcNotes, "the unsaved notes cannot be kept: %s", qUtf8Printable(*failure));
        setKeepFailure(QStringLiteral("Notes that are not saved yet cannot be kept on this computer (%1): "
                                      "they are lost if Cobblewick ends before they are saved.")
                           .arg(*failure));
    } else {
        setKeepFailure(std::nullopt);
    }
}

void NotesOutbox::unsavedWritten(bool had)
{
    if (had != hasUnsaved())
        emit unsavedChanged();
}

void NotesOutbox::setKeepFailure(std::optional<QString> failure)
{
    // keepFailureChanged is emitted only when the text actually changes, so each successful keep()
    // stays quiet.
    if (m_keepFailure == failure)
        return;
    m_keepFailure = std::move(failure);
    emit keepFailureChanged();
}

} // namespace cobblewick
