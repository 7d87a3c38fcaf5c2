#include "app/EditOutbox.h"

#include "app/KeptFile.h"
#include "model/JsonCoding.h"

#include <QCoro/QCoroFuture>
#include <QPromise>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <algorithm>

namespace cobblewick {

namespace {

Q_LOGGING_CATEGORY(lcEdits, "app.cobblewick.EditOutbox")

struct KeptEdit {
    QString kind;
    QString id;
    QString owner;
    QString field;
    QString text;

    static constexpr auto jsonFields()
    {
        using R = KeptEdit;
        return std::tuple(json::field("kind", &R::kind), json::field("id", &R::id), json::field("owner", &R::owner),
                          json::field("field", &R::field), json::field("text", &R::text));
    }
};

struct KeptEdits {
    QList<KeptEdit> edits;

    static constexpr auto jsonFields() { return std::tuple(json::field("edits", &KeptEdits::edits)); }
};

// The file of earlier versions, which kept raw notes only.
struct KeptNote {
    QString noteId;
    QString text;

    static constexpr auto jsonFields()
    {
        using R = KeptNote;
        return std::tuple(json::field("noteId", &R::noteId), json::field("text", &R::text));
    }
};

struct KeptNotes {
    QList<KeptNote> notes;

    static constexpr auto jsonFields() { return std::tuple(json::field("notes", &KeptNotes::notes)); }
};

struct KindName {
    EditOutbox::Kind kind;
    QLatin1String name; // in the file and the set-aside file's name
    const char *what; // told to the coach
};

constexpr KindName kKinds[] = {
    {EditOutbox::Kind::notes, QLatin1String("notes"), "notes of a meeting"},
    {EditOutbox::Kind::title, QLatin1String("title"), "title of a meeting"},
    {EditOutbox::Kind::client, QLatin1String("client"), "changes to a client"},
};

const KindName &kindName(EditOutbox::Kind kind)
{
    return *std::find_if(std::begin(kKinds), std::end(kKinds), [&](const KindName &k) { return k.kind == kind; });
}

EditOutbox::Kind kindNamed(const QString &name)
{
    const auto found =
        std::find_if(std::begin(kKinds), std::end(kKinds), [&](const KindName &k) { return k.name == name; });
    if (found == std::end(kKinds))
        throw DecodingError(QStringLiteral("unknown kind of edit: %1").arg(name));
    return found->kind;
}

// The text as the coach finds it in the set-aside file.
QByteArray plainText(EditOutbox::Kind kind, const EditOutbox::Fields &fields)
{
    if (kind != EditOutbox::Kind::client)
        return fields.value(EditOutbox::textField).toUtf8();
    QStringList lines;
    if (fields.contains(EditOutbox::nameField))
        lines << QStringLiteral("Name: ") + fields.value(EditOutbox::nameField);
    if (fields.contains(EditOutbox::emailField))
        lines << QStringLiteral("E-mail: ") + fields.value(EditOutbox::emailField);
    if (fields.contains(EditOutbox::notesPrivateField))
        lines << QStringLiteral("Private notes:\n") + fields.value(EditOutbox::notesPrivateField);
    return lines.join(QLatin1Char('\n')).toUtf8();
}

} // namespace

EditOutbox::EditOutbox(QString folder, std::shared_ptr<Scheduler> scheduler, KeptWriter &writer, Send send,
                       QObject *parent)
    : QObject(parent)
    , m_folder(std::move(folder))
    , m_scheduler(std::move(scheduler))
    , m_send(std::move(send))
    , m_writer(writer)
{
}

EditOutbox::~EditOutbox()
{
    m_retry.cancel();
}

QString EditOutbox::filePath(const QString &userId) const
{
    return KeptFile::accountPath(m_folder, userId, u"edits-", u".json");
}

QString EditOutbox::setAsidePath(const Key &key) const
{
    // Backend ids are opaque: nothing of one may reach outside the folder.
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_.-]"));
    const QString id = QString(key.id).replace(unsafe, QStringLiteral("_"));
    return m_folder + QStringLiteral("/unsaved-%1-%2.txt").arg(kindName(key.kind).name, id);
}

void EditOutbox::open(const QString &userId, std::optional<QString> notKept)
{
    close();
    m_userId = userId;
    m_notKept = std::move(notKept);
    if (m_notKept) {
        keep();
        return;
    }
    QMap<Key, Item> items;
    bool legacy = false;
    if (!readKept(userId, items, legacy) || items.isEmpty())
        return;
    const bool had = hasUnsaved();
    m_held = std::move(items);
    unsavedWritten(had);
    // In the new file before the old one goes.
    if (legacy)
        keep(legacyPath(userId));
    resend();
}

QString EditOutbox::legacyPath(const QString &userId) const
{
    return KeptFile::accountPath(m_folder, userId, u"notes-", u".json");
}

bool EditOutbox::readKept(const QString &userId, QMap<Key, Item> &items, bool &legacy)
{
    QString path = filePath(userId);
    KeptFile::Read file = KeptFile::read(path);
    legacy = file.status == KeptFile::Read::Status::absent;
    if (legacy) {
        path = legacyPath(userId);
        file = KeptFile::read(path);
        if (file.status == KeptFile::Read::Status::absent)
            return true;
    }
    try {
        if (file.status != KeptFile::Read::Status::read)
            throw DecodingError(QStringLiteral("the file is too large or cannot be read"));
        if (legacy) {
            for (KeptNote &note : decodeJson<KeptNotes>(file.bytes).notes)
                items.insert(Key{Kind::notes, note.noteId}, Item{{{textField, std::move(note.text)}}, {}});
        } else {
            for (KeptEdit &edit : decodeJson<KeptEdits>(file.bytes).edits) {
                Item &item = items[Key{kindNamed(edit.kind), edit.id}];
                item.fields.insert(edit.field, std::move(edit.text));
                item.owner = edit.owner;
            }
        }
    } catch (const DecodingError &error) {
        // Set aside, not overwritten by the account's next held edits.
        const std::optional<QString> aside = KeptFile::setAside(path);
        qCWarning(lcEdits, "the kept edits do not read: %s%s", error.what(), aside ? "; set aside" : "");
        emit told(QStringLiteral("Edits kept on this computer could not be read.")
                  + (aside ? QStringLiteral(" They were set aside as %1.").arg(QFileInfo(*aside).fileName())
                           : QStringLiteral(" They could not be set aside (%1).").arg(path)));
        return false;
    }
    return true;
}

void EditOutbox::close()
{
    ++m_account;
    m_retry.cancel();
    m_retryDelay = {};
    m_userId.reset();
    m_notKept.reset();
    m_sending.clear();
    m_outcomes.clear();
    const bool had = hasUnsaved();
    m_held.clear();
    unsavedWritten(had);
    setKeepFailure(std::nullopt);
}

std::optional<QString> EditOutbox::held(const Key &key, const QString &field) const
{
    const auto item = m_held.constFind(key);
    if (item == m_held.cend() || !item->fields.contains(field))
        return std::nullopt;
    return item->fields.value(field);
}

void EditOutbox::dropOwnedBy(const QString &owner)
{
    const bool had = hasUnsaved();
    const qsizetype dropped = m_held.removeIf([&](const auto &item) { return item.value().owner == owner; });
    if (dropped == 0)
        return;
    unsavedWritten(had);
    keep();
}

QCoro::Task<EditOutbox::Sent> EditOutbox::save(Key key, Fields fields, QString owner)
{
    const quint64 account = m_account;
    // Signed out, there is no account to keep it for: it is only sent.
    if (m_userId)
        hold(key, fields, owner);
    // Two sends of one item could arrive in either order and leave the older text stored.
    bool waited = false;
    while (m_sending.contains(key)) {
        waited = true;
        const QFuture<void> ended = m_sending.value(key);
        co_await ended;
        if (account != m_account)
            co_return Sent{false, true, false, std::nullopt};
    }
    if (!m_userId) {
        const Sent sent = co_await send(std::move(key), std::move(fields), false);
        co_return sent;
    }
    const auto item = m_held.constFind(key);
    const Outcome last = m_outcomes.value(key);
    // What the send waited on did: stored this text or a newer one, refused it, or failed
    // with the very text held, which the backoff sends again.
    if (waited && (item == m_held.cend() || item->fields == last.fields))
        co_return last.sent;
    if (item == m_held.cend()) // dropped meanwhile
        co_return Sent{};
    const Sent sent = co_await send(std::move(key), item->fields, false);
    co_return sent;
}

QCoro::Task<void> EditOutbox::flush()
{
    emit flushRequested();
    if (hasUnsaved())
        keep();
    resend();
    while (!m_sending.isEmpty()) {
        const QFuture<void> ended = m_sending.cbegin().value();
        co_await ended;
    }
}

QCoro::Task<EditOutbox::Sent> EditOutbox::send(Key key, Fields fields, bool tell)
{
    const quint64 account = m_account;
    // Ends however the send ends: a save or flush may wait for it.
    const auto ended = std::shared_ptr<QPromise<void>>(new QPromise<void>, [](QPromise<void> *promise) {
        promise->finish();
        delete promise;
    });
    ended->start();
    m_sending.insert(key, ended->future());
    Sent sent = co_await m_send(key, fields);
    // Another sign-in's sends are its own: this one leaves them alone.
    if (account != m_account)
        co_return Sent{false, true, false, std::nullopt};
    m_sending.remove(key);
    if (!sent.stale) {
        m_outcomes.insert(key, Outcome{fields, sent});
        const auto item = m_held.constFind(key);
        const bool latest = item != m_held.cend() && item->fields == fields;
        if (sent.stored) {
            m_retryDelay = {};
            if (latest)
                release(key);
            emit stored(key, fields);
        } else if (sent.refused && item != m_held.cend()) {
            sent.failure = setAside(key, sent.failure);
            m_outcomes[key].sent = sent;
            if (tell)
                emit told(*sent.failure);
        }
        // A failure, or a newer text that still waits.
        scheduleRetry();
    }
    if (m_sending.isEmpty())
        emit sendsEnded();
    co_return sent;
}

void EditOutbox::resend()
{
    for (auto item = m_held.cbegin(); item != m_held.cend(); ++item) {
        if (!m_sending.contains(item.key()))
            send(item.key(), item->fields, true);
    }
}

void EditOutbox::scheduleRetry()
{
    if (m_retry.isPending() || m_held.isEmpty())
        return;
    using std::chrono::duration_cast;
    m_retryDelay = m_retryDelay == Scheduler::Duration::zero()
        ? duration_cast<Scheduler::Duration>(firstRetry)
        : std::min<Scheduler::Duration>(2 * m_retryDelay, lastRetry);
    m_retry = m_scheduler->schedule(this, m_retryDelay, [this] {
        m_retry = {};
        resend();
    });
}

void EditOutbox::hold(const Key &key, const Fields &fields, const QString &owner)
{
    const bool had = hasUnsaved();
    Item &item = m_held[key];
    item.fields.insert(fields);
    item.owner = owner;
    unsavedWritten(had);
    keep();
}

void EditOutbox::release(const Key &key)
{
    const bool had = hasUnsaved();
    m_held.remove(key);
    if (m_held.isEmpty()) {
        m_retry.cancel();
        m_retryDelay = {};
    }
    unsavedWritten(had);
    keep();
}

QString EditOutbox::setAside(const Key &key, const std::optional<QString> &why)
{
    const QString path = setAsidePath(key);
    const QString refused =
        QStringLiteral("The server refused the %1 you typed%2.")
            .arg(QLatin1String(kindName(key.kind).what), why ? QStringLiteral(" (%1)").arg(*why) : QString());
    if (const KeptFile::Failure failure = KeptFile::write(path, plainText(key.kind, m_held.value(key).fields))) {
        // Still held: better sent again in vain than lost.
        qCWarning(lcEdits, "a refused edit cannot be set aside: %s", qUtf8Printable(*failure));
        return refused + QStringLiteral(" It could not be set aside (%1) and is sent again later.").arg(*failure);
    }
    release(key);
    return refused
        + QStringLiteral(" It is no longer sent; its text was set aside as %1 in %2.")
              .arg(QFileInfo(path).fileName(), QDir::toNativeSeparators(m_folder));
}

void EditOutbox::keep(const std::optional<QString> &replaced)
{
    if (!m_userId)
        return;
    // Another process's file is neither read nor written.
    if (m_notKept) {
        kept(m_notKept);
        return;
    }
    std::optional<QByteArray> bytes;
    if (!m_held.isEmpty()) {
        KeptEdits edits;
        for (auto item = m_held.cbegin(); item != m_held.cend(); ++item) {
            for (auto field = item->fields.cbegin(); field != item->fields.cend(); ++field)
                edits.edits << KeptEdit{kindName(item.key().kind).name, item.key().id, item->owner, field.key(),
                                        field.value()};
        }
        bytes = encodeJson(edits);
    }
    auto writing = m_writer.call<KeptFile::Failure>([path = filePath(*m_userId), bytes, replaced] {
        KeptFile::Failure failure;
        if (!bytes && !KeptFile::removeOrEmpty(path))
            failure = QStringLiteral("the file cannot be removed");
        else if (bytes)
            failure = KeptFile::write(path, *bytes);
        if (!failure && replaced)
            KeptFile::removeOrEmpty(*replaced);
        return failure;
    });
    QCoro::connect(std::move(writing), this, [this, account = m_account](const KeptFile::Failure &failure) {
        if (account == m_account)
            kept(failure);
    });
}

void EditOutbox::kept(const KeptFile::Failure &failure)
{
    if (failure) {
        qCWarning(lcEdits, "the unsaved edits cannot be kept: %s", qUtf8Printable(*failure));
        setKeepFailure(
            QStringLiteral(
                "Notes, titles or client details that are not saved yet cannot be kept on this computer (%1): "
                "they are lost if Cobblewick ends before they are saved.")
                .arg(*failure));
    } else {
        setKeepFailure(std::nullopt);
    }
}

void EditOutbox::unsavedWritten(bool had)
{
    if (had != hasUnsaved())
        emit unsavedChanged();
}

void EditOutbox::setKeepFailure(std::optional<QString> failure)
{
    if (m_keepFailure == failure)
        return;
    m_keepFailure = std::move(failure);
    emit keepFailureChanged();
}

} // namespace cobblewick
