#include "app/EditOutbox.h"

#include "app/EditJournal.h"
#include "app/KeptFile.h"
#include "model/JsonCoding.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPromise>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace cobblewick {

namespace {

Q_LOGGING_CATEGORY(lcEdits, "app.cobblewick.EditOutbox")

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
    {EditOutbox::Kind::unreadNotes, QLatin1String("unreadNotes"), "notes of a meeting"},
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

} // namespace

QString EditOutbox::plainText(Kind kind, const Fields &fields)
{
    if (kind != Kind::client)
        return fields.value(textField);
    QStringList lines;
    if (fields.contains(nameField))
        lines << QStringLiteral("Name: ") + fields.value(nameField);
    if (fields.contains(emailField))
        lines << QStringLiteral("E-mail: ") + fields.value(emailField);
    if (fields.contains(notesPrivateField))
        lines << QStringLiteral("Private notes:\n") + fields.value(notesPrivateField);
    return lines.join(QLatin1Char('\n'));
}

EditOutbox::EditOutbox(QString folder, std::shared_ptr<Scheduler> scheduler, KeptWriter &writer, Send send, Fetch fetch,
                       QObject *parent)
    : QObject(parent)
    , m_folder(std::move(folder))
    , m_scheduler(std::move(scheduler))
    , m_send(std::move(send))
    , m_fetch(std::move(fetch))
    , m_writer(writer)
{
}

EditOutbox::~EditOutbox()
{
    m_retry.cancel();
    m_keepSoon.cancel();
}

QString EditOutbox::filePath(const QString &userId) const
{
    return KeptFile::accountPath(m_folder, userId, u"edits-", u".json");
}

QString EditOutbox::storedForm(Kind kind, const QString &text)
{
    return kind == Kind::client ? text.trimmed() : text;
}

QString EditOutbox::setAsideStem(const Key &key) const
{
    // Backend ids are opaque: nothing of one may reach outside the folder.
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_.-]"));
    const QString id = QString(key.id).replace(unsafe, QStringLiteral("_"));
    // Every account and process sets aside in this folder, and the same item more than once.
    return m_folder
        + QStringLiteral("/unsaved-%1-%2-%3-%4")
              .arg(kindName(key.kind).name, id, KeptFile::accountTag(m_userId.value_or(QString())),
                   QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")));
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
    QCoro::connect(takeKept(true), this, [this](const std::optional<QString> &aside) {
        if (aside)
            emit told(*aside);
    });
}

QString EditOutbox::legacyPath(const QString &userId) const
{
    return KeptFile::accountPath(m_folder, userId, u"notes-", u".json");
}

EditOutbox::Kept EditOutbox::readKept(const QString &file, const QString &legacyFile, const QString &wordsStem)
{
    Kept kept;
    // Once the new file was written (even emptied), the old one is an earlier copy: never
    // read again, and removed.
    const bool legacy = !QFileInfo::exists(file);
    kept.legacyLeft = QFileInfo::exists(legacyFile);
    const QString path = legacy ? legacyFile : file;
    const KeptFile::Read read = KeptFile::read(path);
    if (read.status == KeptFile::Read::Status::absent)
        return kept;
    try {
        if (read.status != KeptFile::Read::Status::read)
            throw DecodingError(QStringLiteral("the file is too large or cannot be read"));
        if (legacy) {
            // What these started from is not known: found holding anything but nothing or
            // themselves, the note was changed since.
            for (KeptNote &note : decodeJson<KeptNotes>(read.bytes).notes) {
                Item &item = kept.items[Key{Kind::notes, note.noteId}];
                item.fields.insert(textField, std::move(note.text));
                item.base.insert(textField, QString());
            }
        } else {
            const EditJournal::Recovered recovered = EditJournal::recover(read.bytes);
            const EditJournal::Entries &entries = recovered.entries;
            // Nothing to use and nothing to read: the file is set aside as it is.
            if (entries.isEmpty() && recovered.unused.records > 0 && recovered.unused.words.isEmpty())
                throw DecodingError(QStringLiteral("nothing of it can be used"));
            for (auto entry = entries.cbegin(); entry != entries.cend(); ++entry) {
                const EditJournal::Where &where = entry.key();
                Item &item = kept.items[Key{kindNamed(where.kind), where.id}];
                item.fields.insert(where.field, entry->text);
                if (entry->base)
                    item.base.insert(where.field, *entry->base);
                if (!entry->tried.isEmpty())
                    item.tried.insert(where.field, entry->tried);
                item.owner = entry->owner;
            }
            if (recovered.unused.records > 0)
                kept.told = setAsideDamaged(path, wordsStem, recovered.unused);
        }
    } catch (const DecodingError &error) {
        kept.items.clear();
        // Set aside, not overwritten by the account's next held edits.
        const std::optional<QString> aside = KeptFile::setAside(path);
        qCWarning(lcEdits, "the kept edits do not read: %s%s", error.what(), aside ? "; set aside" : "");
        kept.told = QStringLiteral("Edits kept on this computer could not be read.")
            + (aside ? QStringLiteral(" They were set aside as %1.").arg(QFileInfo(*aside).fileName())
                     : QStringLiteral(" They could not be set aside (%1).").arg(path));
    }
    return kept;
}

QString EditOutbox::setAsideDamaged(const QString &path, const QString &wordsStem, const KeptFile::Unused &unused)
{
    // The file as it is stays beside; the next keep writes what is held anew.
    const std::optional<QString> aside = KeptFile::setAside(path);
    QString text =
        QStringLiteral("Edits kept on this computer were damaged: %1 could not be used; the rest is kept.")
            .arg(unused.records == 1 ? QStringLiteral("a change") : QStringLiteral("%1 changes").arg(unused.records));
    if (!unused.words.isEmpty()) {
        text += KeptFile::toldWhere(KeptFile::writeWords(
            wordsStem,
            QStringLiteral("Words of edits that were damaged on this computer and could not be used. They are as "
                           "they could be read, and may hold errors."),
            unused.words));
    }
    qCWarning(lcEdits, "kept edits are damaged: %d records%s", unused.records, aside ? "; the file was set aside" : "");
    return text;
}

QCoro::Task<std::optional<QString>> EditOutbox::takeOver()
{
    if (!m_userId || !m_notKept)
        co_return std::nullopt;
    m_notKept.reset();
    co_return co_await takeKept(false);
}

QCoro::Task<std::optional<QString>> EditOutbox::takeKept(bool keptBefore)
{
    const quint64 account = m_account;
    const QString path = filePath(*m_userId);
    // The file is this process's to write from now on.
    m_journal = std::make_shared<EditJournal>(path);
    // Read after the keeps an earlier sign-in of this account asked for, and before any of
    // this one's, which wait for it: the file is never written anew from a copy older than
    // what it holds.
    m_reading = true;
    const quint64 read = ++m_keeps;
    watchKeep();
    const QString legacy = legacyPath(*m_userId);
    const QString words = m_folder + QStringLiteral("/damaged-edits-") + KeptFile::accountTag(*m_userId);
    QCoro::Task<Kept> reading = m_writer.call<Kept>([path, legacy, words] { return readKept(path, legacy, words); });
    const Kept kept = co_await std::move(reading);
    if (account != m_account)
        co_return std::nullopt;
    m_reading = false;
    writerEnded(read);
    m_legacyLeft = kept.legacyLeft;
    if (kept.told)
        emit told(*kept.told);
    // The screens' latest typing is the coach's text the file's is merged with.
    readEdits();
    const Before was = before();
    // Asked of the writer before the file is written anew.
    std::vector<std::pair<Key, QCoro::Task<KeptFile::Made>>> asides;
    for (auto file = kept.items.cbegin(); file != kept.items.cend(); ++file) {
        // Another device may have changed them since.
        Item item = *file;
        item.check = true;
        // Kept before this sign-in (a write the disk held back lands only now), it is older than
        // what the coach typed and stored since: never sent over it, but set aside.
        if (const auto stored = m_stored.constFind(file.key()); keptBefore && stored != m_stored.cend()) {
            Fields older;
            for (auto field = stored->cbegin(); field != stored->cend(); ++field) {
                if (!item.fields.contains(field.key()))
                    continue;
                if (item.fields.value(field.key()) != field.value())
                    older.insert(field.key(), item.fields.value(field.key()));
                item.fields.remove(field.key());
                item.base.remove(field.key());
                item.tried.remove(field.key());
            }
            if (!older.isEmpty())
                asides.emplace_back(file.key(), writeAside(file.key(), older));
            if (item.fields.isEmpty())
                continue;
        }
        const auto here = m_held.find(file.key());
        if (here == m_held.end()) {
            m_held.insert(file.key(), item);
            continue;
        }
        Fields other;
        for (auto field = item.fields.cbegin(); field != item.fields.cend(); ++field) {
            if (!here->fields.contains(field.key())) {
                here->fields.insert(field.key(), field.value());
                if (item.base.contains(field.key()))
                    here->base.insert(field.key(), item.base.value(field.key()));
                here->tried.insert(field.key(), item.tried.value(field.key()));
                here->check = true;
            } else if (here->fields.value(field.key()) != field.value()) {
                other.insert(field.key(), field.value());
            }
        }
        if (!other.isEmpty())
            asides.emplace_back(file.key(), writeAside(file.key(), other));
    }
    heldWritten(was);
    // Written anew as one record, the next keeps append to it; a file left holding nothing
    // goes.
    keep();
    if (!kept.items.isEmpty())
        resend();
    QStringList told;
    for (auto &[key, writing] : asides) {
        const KeptFile::Made aside = co_await std::move(writing);
        told << (aside.failure
                     ? QStringLiteral("Text of the %1 that was kept on this computer could not be set aside (%2).")
                           .arg(QLatin1String(kindName(key.kind).what), *aside.failure)
                     : QStringLiteral("Text of the %1 that was kept on this computer was set aside as %2 in %3.")
                           .arg(QLatin1String(kindName(key.kind).what), QFileInfo(*aside.path).fileName(),
                                QDir::toNativeSeparators(m_folder)));
    }
    if (told.isEmpty())
        co_return std::nullopt;
    co_return told.join(QLatin1Char('\n'));
}

void EditOutbox::close()
{
    // The next sign-in reads the file as one record.
    if (m_journal)
        m_writer.post([journal = std::exchange(m_journal, {})] { journal->compact(); });
    ++m_account;
    m_retry.cancel();
    m_keepSoon.cancel();
    m_backoff.reset();
    m_unread.clear();
    m_userId.reset();
    m_notKept.reset();
    m_legacyLeft = false;
    m_reading = false;
    m_keepStall.cancel();
    m_keptThrough = m_keeps;
    m_earlier.removeIf([](const auto &send) { return send.value().isFinished(); });
    for (auto send = m_sending.cbegin(); send != m_sending.cend(); ++send) {
        if (!send->isFinished())
            m_earlier.insert(send.key(), *send);
    }
    m_sending.clear();
    m_outcomes.clear();
    m_known.clear();
    m_stored.clear();
    m_lastEdit.clear();
    const Before was = before();
    m_held.clear();
    heldWritten(was);
    setEditsKeepFailure(std::nullopt);
}

void EditOutbox::edit(const Key &key, Reader read, const QString &owner)
{
    if (!m_userId)
        return;
    const Before was = before();
    m_lastEdit.insert(key, ++m_edits);
    m_held[key].owner = owner;
    m_unread.insert(key, std::move(read));
    heldWritten(was);
    keepSoon();
    emit edited(key);
}

void EditOutbox::edit(const Key &key, const Fields &fields, const QString &owner)
{
    if (!m_userId)
        return;
    const Before was = before();
    m_lastEdit.insert(key, ++m_edits);
    m_unread.remove(key);
    hold(key, fields, owner);
    releaseKnown(key);
    heldWritten(was);
    keepSoon();
    emit edited(key);
}

void EditOutbox::noteFound(const QString &meetingId, const QString &noteId, const Fields &fields)
{
    const Key to{Kind::notes, noteId};
    const Key from{Kind::unreadNotes, meetingId};
    readEdits();
    const auto typed = m_held.find(from);
    if (typed == m_held.end()) {
        seen(to, fields);
        return;
    }
    // Typed into the note since, the coach's newer text there was sent or let go: the
    // meeting's older one is not sent over it.
    if (!m_held.contains(to) && m_lastEdit.value(to) > m_lastEdit.value(from)) {
        seen(to, fields);
        setAsideAndTell(from, QStringLiteral("its note was typed into since"));
        return;
    }
    const Before was = before();
    Item &item = m_held[to];
    item.owner = meetingId;
    // Neither copy is the newer for sure: the note's stays, the other is set aside.
    for (auto field = typed->fields.begin(); field != typed->fields.end();) {
        if (item.fields.contains(field.key()) && item.fields.value(field.key()) != field.value()) {
            ++field;
            continue;
        }
        item.fields.insert(field.key(), field.value());
        field = typed->fields.erase(field);
    }
    const bool other = !typed->fields.isEmpty();
    if (!other)
        m_held.erase(typed);
    heldWritten(was);
    // Begun before any read: checked against the fields as any such edit.
    seen(to, fields);
    keep();
    emit edited(to);
    if (const auto moved = m_held.constFind(to);
        moved != m_held.cend() && moved->theirs.isEmpty() && !m_sending.contains(to))
        send(to, moved->fields, true);
    if (other)
        setAsideAndTell(from, QStringLiteral("other notes of it were held already"));
}

void EditOutbox::noNote(const QString &meetingId)
{
    const Key key{Kind::unreadNotes, meetingId};
    readEdits();
    if (m_held.contains(key) && !m_sending.contains(key))
        setAsideAndTell(key, QStringLiteral("the meeting has no notes"));
}

void EditOutbox::readEdits()
{
    if (m_unread.isEmpty())
        return;
    const Before was = before();
    const QHash<Key, Reader> unread = std::exchange(m_unread, {});
    for (auto edit = unread.cbegin(); edit != unread.cend(); ++edit) {
        const auto item = m_held.find(edit.key());
        if (item == m_held.end()) // dropped meanwhile
            continue;
        if (const std::optional<Fields> fields = edit.value()())
            hold(edit.key(), *fields, item->owner);
        else if (item->fields.isEmpty())
            m_held.erase(item);
        releaseKnown(edit.key());
    }
    heldWritten(was);
}

void EditOutbox::releaseKnown(const Key &key)
{
    const auto item = m_held.find(key);
    // A send under way or failed may have left another text on the backend: the held one
    // goes after it.
    if (item == m_held.end() || m_sending.contains(key) || item->check || !item->theirs.isEmpty())
        return;
    const auto known = m_known.constFind(key);
    if (known == m_known.cend())
        return;
    const auto stored = m_stored.constFind(key);
    // A read answered after this run's last store of the field may show the text before it.
    const auto readBeforeStore = [&](const QString &field) {
        return stored != m_stored.cend() && stored->contains(field)
            && storedForm(key.kind, stored->value(field)) != storedForm(key.kind, known->value(field));
    };
    for (auto field = item->fields.begin(); field != item->fields.end();) {
        if (known->contains(field.key()) && known->value(field.key()) == field.value()
            && item->tried.value(field.key()).isEmpty() && !readBeforeStore(field.key())) {
            item->base.remove(field.key());
            field = item->fields.erase(field);
        } else {
            ++field;
        }
    }
    if (item->fields.isEmpty())
        m_held.erase(item);
}

EditOutbox::Fields EditOutbox::fieldsOf(const Key &key, const Item &item) const
{
    const auto unread = m_unread.constFind(key);
    if (unread == m_unread.cend())
        return item.fields;
    Fields fields = item.fields;
    if (const std::optional<Fields> read = unread.value()())
        fields.insert(*read);
    return fields;
}

void EditOutbox::keepSoon()
{
    if (!m_keepSoon.isPending())
        m_keepSoon = m_scheduler->schedule(this, keepWithin, [this] { keep(); });
}

std::optional<QString> EditOutbox::held(const Key &key, const QString &field) const
{
    const auto item = m_held.constFind(key);
    if (item == m_held.cend())
        return std::nullopt;
    const Fields fields = fieldsOf(key, *item);
    if (!fields.contains(field))
        return std::nullopt;
    return fields.value(field);
}

std::optional<EditOutbox::Key> EditOutbox::heldOf(Kind kind, const QString &owner) const
{
    for (auto item = m_held.cbegin(); item != m_held.cend(); ++item) {
        if (item.key().kind == kind && item->owner == owner)
            return item.key();
    }
    return std::nullopt;
}

std::optional<QString> EditOutbox::shown(const Key &key, const QString &field) const
{
    if (std::optional<QString> text = held(key, field))
        return text;
    const auto known = m_known.constFind(key);
    if (known == m_known.cend() || !known->contains(field))
        return std::nullopt;
    return known->value(field);
}

void EditOutbox::seen(const Key &key, const Fields &fields)
{
    // An edit not taken in yet began from the text known before this read.
    if (m_unread.contains(key))
        readEdits();
    m_known[key].insert(fields);
    const auto item = m_held.find(key);
    // A send under way reads the item itself; a conflict waits for the coach.
    if (item == m_held.end() || m_sending.contains(key) || !item->theirs.isEmpty())
        return;
    // An edit begun before any read: what is there replaces nothing of the coach's unless
    // it was changed elsewhere.
    Fields theirs;
    for (auto field = item->fields.cbegin(); field != item->fields.cend(); ++field) {
        if (item->base.contains(field.key()) || !fields.contains(field.key()))
            continue;
        const QString there = storedForm(key.kind, fields.value(field.key()));
        if (storedForm(key.kind, field.value()) != there && changedElsewhere(key, *item, field.key(), there))
            theirs.insert(field.key(), there);
        else
            item->base.insert(field.key(), fields.value(field.key()));
    }
    const Before was = before();
    if (!theirs.isEmpty())
        item->theirs = theirs;
    else // a field the backend holds now is no longer held
        releaseKnown(key);
    heldWritten(was);
}

QList<EditOutbox::Conflict> EditOutbox::conflicts() const
{
    QList<Conflict> found;
    for (auto item = m_held.cbegin(); item != m_held.cend(); ++item) {
        if (item->theirs.isEmpty())
            continue;
        Conflict conflict{item.key(), item->owner, {}, item->theirs};
        const Fields mine = fieldsOf(item.key(), *item);
        for (auto field = item->theirs.cbegin(); field != item->theirs.cend(); ++field)
            conflict.mine.insert(field.key(), mine.value(field.key()));
        found << conflict;
    }
    return found;
}

void EditOutbox::keepMine(const Key &key)
{
    readEdits();
    const auto item = m_held.find(key);
    if (item == m_held.end() || item->theirs.isEmpty())
        return;
    const Before was = before();
    // Chosen over the other text: that is what the edit now replaces. Read once more before
    // it goes: the other text may have changed again meanwhile.
    item->base.insert(item->theirs);
    item->theirs.clear();
    item->check = true;
    const Fields fields = item->fields;
    heldWritten(was);
    keep();
    if (!m_sending.contains(key))
        send(key, fields, true);
}

QCoro::Task<std::optional<QString>> EditOutbox::keepTheirs(Key key)
{
    const quint64 account = m_account;
    std::optional<QString> written;
    const auto whereWritten = [this, &written] {
        return QStringLiteral("Your text was set aside as %1 in %2.")
            .arg(QFileInfo(*written).fileName(), QDir::toNativeSeparators(m_folder));
    };
    Fields mine;
    QMap<Key, Item>::iterator item;
    // Written on the writer's thread: what was typed meanwhile is set aside as well.
    for (;;) {
        readEdits();
        item = m_held.find(key);
        if (account != m_account || item == m_held.end() || item->theirs.isEmpty())
            co_return written ? std::optional(whereWritten()) : std::nullopt;
        Fields now;
        for (auto field = item->theirs.cbegin(); field != item->theirs.cend(); ++field)
            now.insert(field.key(), item->fields.value(field.key()));
        if (written && now == mine)
            break;
        mine = now;
        const KeptFile::Made aside = co_await writeAside(key, mine);
        if (aside.failure)
            co_return QStringLiteral("Your text could not be set aside (%1), so it is kept as it is.")
                .arg(*aside.failure);
        written = aside.path;
    }
    const Before was = before();
    const Fields theirs = item->theirs;
    for (auto field = theirs.cbegin(); field != theirs.cend(); ++field) {
        item->fields.remove(field.key());
        item->base.remove(field.key());
        item->tried.remove(field.key());
    }
    item->theirs.clear();
    m_known[key].insert(theirs);
    const bool rest = !item->fields.isEmpty();
    const Fields fields = item->fields;
    if (!rest)
        m_held.erase(item);
    heldWritten(was);
    keep();
    emit replaced(key, theirs);
    if (rest && !m_sending.contains(key))
        send(key, fields, true);
    co_return whereWritten();
}

void EditOutbox::dropOwnedBy(const QString &owner)
{
    const Before was = before();
    const qsizetype dropped = m_held.removeIf([&](const auto &item) { return item.value().owner == owner; });
    if (dropped == 0)
        return;
    heldWritten(was);
    keep();
}

QCoro::Task<EditOutbox::Sent> EditOutbox::save(Key key, Fields fields, QString owner)
{
    const quint64 account = m_account;
    // Signed out, there is no account to keep it for: it is only sent.
    if (m_userId) {
        // These fields are the edit's latest text.
        m_unread.remove(key);
        const Before was = before();
        m_lastEdit.insert(key, ++m_edits);
        hold(key, fields, owner);
        heldWritten(was);
        keep();
    }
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
    readEdits();
    const auto item = m_held.constFind(key);
    const Outcome last = m_outcomes.value(key);
    // What the send waited on did: stored this text or a newer one, refused it, or failed
    // with the very text held, which the backoff sends again.
    if (waited && (item == m_held.cend() || item->fields == last.fields))
        co_return last.sent;
    // Dropped meanwhile, or waiting for the coach's choice.
    if (item == m_held.cend() || !item->theirs.isEmpty())
        co_return Sent{};
    const Sent sent = co_await send(std::move(key), item->fields, false);
    co_return sent;
}

QCoro::Task<void> EditOutbox::flush()
{
    emit flushRequested();
    // A text taken back to the backend's leaves a file that still holds it until the keep.
    if (hasUnsaved() || m_keepSoon.isPending())
        keep();
    resend();
    while (!m_sending.isEmpty()) {
        const QFuture<void> ended = m_sending.cbegin().value();
        co_await ended;
    }
    // The texts the backend stored leave the file before the end: only what is held stays.
    if (m_journal && !m_reading)
        m_writer.post([journal = m_journal] { journal->compact(); });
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
    if (m_earlier.contains(key)) {
        // An earlier sign-in's send of the item may still land: this one goes after its end,
        // reading first what it did.
        co_await endOrBound(m_earlier.take(key));
        if (account != m_account)
            co_return Sent{false, true, false, std::nullopt};
        if (const auto item = m_held.find(key); item != m_held.end()) {
            item->check = true;
            fields = item->fields;
        }
    }
    const Outcome done = co_await checkedSend(key, std::move(fields));
    fields = done.fields;
    Sent sent = done.sent;
    // Another sign-in's sends are its own: this one leaves them alone.
    if (account != m_account)
        co_return Sent{false, true, false, std::nullopt};
    m_sending.remove(key);
    readEdits();
    if (!sent.stale) {
        m_outcomes.insert(key, Outcome{fields, sent});
        const auto item = m_held.find(key);
        const bool latest = item != m_held.end() && item->fields == fields;
        if (sent.stored) {
            m_backoff.reset();
            m_known[key].insert(fields);
            m_stored[key].insert(fields);
            if (latest) {
                release(key, true);
            } else if (item != m_held.end()) {
                // The newer text held now replaces this one.
                for (auto field = fields.cbegin(); field != fields.cend(); ++field) {
                    if (item->fields.contains(field.key()))
                        item->base.insert(field.key(), field.value());
                }
                item->tried.clear();
                item->retrying = false;
                keep();
            }
            emit stored(key, fields);
        } else if (sent.refused && item != m_held.end()) {
            sent.failure = co_await setAside(key, sent.failure);
            // The coach hears where the text went, whoever signed in meanwhile.
            if (account != m_account) {
                emit told(*sent.failure);
                co_return Sent{false, true, false, std::nullopt};
            }
            m_outcomes[key].sent = sent;
            if (tell)
                emit told(*sent.failure);
        } else if (item != m_held.end() && item->theirs.isEmpty()) {
            // It may have arrived, or the item changed elsewhere meanwhile.
            item->check = true;
            item->retrying = sent.failure.has_value();
        }
        // A failure, or a newer text that still waits.
        scheduleRetry();
        showSendFailure(sent.stored || sent.refused ? std::nullopt : sent.failure);
    }
    if (m_sending.isEmpty())
        emit sendsEnded();
    co_return sent;
}

QCoro::Task<EditOutbox::Outcome> EditOutbox::checkedSend(Key key, Fields fields)
{
    const auto item = m_held.constFind(key);
    // Another device may have written since any read or save of this run, even while the
    // page stayed open: only a read of the backend's text now tells.
    if (item != m_held.cend()) {
        const quint64 account = m_account;
        const Read read = co_await m_fetch(key, item->owner);
        if (account != m_account)
            co_return Outcome{fields, Sent{false, true, false, std::nullopt}};
        if (!read.fields && !read.unknown)
            co_return Outcome{fields, read.failed};
        readEdits();
        const auto now = m_held.find(key);
        if (now == m_held.end()) // dropped meanwhile
            co_return Outcome{fields, Sent{}};
        if (!read.owner.isEmpty())
            now->owner = read.owner;
        const Before was = before();
        const Checked checked = read.fields ? check(key, *now, *read.fields) : Checked::send;
        heldWritten(was);
        if (checked == Checked::conflict) {
            keep();
            co_return Outcome{fields, Sent{}};
        }
        if (read.fields)
            m_known[key].insert(*read.fields);
        // Typed on while the read was under way: the newest goes.
        fields = now->fields;
        if (checked == Checked::stored)
            co_return Outcome{fields, Sent{true, false, false, std::nullopt}};
    }
    if (const auto item = m_held.find(key); item != m_held.end()) {
        // Its effect is unknown until the reply: found on the backend later, even after a
        // restart, it is the coach's own text. Once each: an outage retries the same text.
        bool added = false;
        for (auto field = fields.cbegin(); field != fields.cend(); ++field) {
            QStringList &tried = item->tried[field.key()];
            if (!tried.contains(field.value())) {
                tried << field.value();
                added = true;
            }
        }
        if (added)
            keep();
    }
    const Sent sent = co_await m_send(key, fields);
    co_return Outcome{std::move(fields), sent};
}

QCoro::Task<void> EditOutbox::endOrBound(QFuture<void> ended)
{
    const auto open = std::make_shared<QPromise<void>>();
    open->start();
    const ScheduledCall bound = m_scheduler->schedule(this, earlierSendWait, [open] { open->finish(); });
    ended.then(this, [open] { open->finish(); });
    co_await open->future();
    bound.cancel();
}

bool EditOutbox::changedElsewhere(const Key &key, const Item &item, const QString &field, const QString &there) const
{
    // Compared as the backend stores them; an edit begun before any read began from nothing.
    const auto storedAs = [&](const QString &text) { return storedForm(key.kind, text) == there; };
    const QStringList tried = item.tried.value(field);
    const auto stored = m_stored.constFind(key);
    if (stored != m_stored.cend() && stored->contains(field) && storedAs(stored->value(field)))
        return false;
    return !storedAs(item.base.value(field)) && std::none_of(tried.cbegin(), tried.cend(), storedAs);
}

EditOutbox::Checked EditOutbox::check(const Key &key, Item &item, const Fields &backend)
{
    const Kind kind = key.kind;
    Fields theirs;
    bool same = true;
    for (auto field = item.fields.cbegin(); field != item.fields.cend(); ++field) {
        const QString there = storedForm(kind, backend.value(field.key()));
        if (storedForm(kind, field.value()) == there)
            continue;
        same = false;
        if (changedElsewhere(key, item, field.key(), there))
            theirs.insert(field.key(), there);
    }
    if (!theirs.isEmpty()) {
        item.theirs = theirs;
        return Checked::conflict;
    }
    // What is there now is what the held text replaces.
    for (auto field = item.fields.cbegin(); field != item.fields.cend(); ++field)
        item.base.insert(field.key(), backend.value(field.key()));
    item.tried.clear();
    item.check = false;
    return same ? Checked::stored : Checked::send;
}

void EditOutbox::resend()
{
    readEdits();
    for (auto item = m_held.cbegin(); item != m_held.cend(); ++item) {
        if (!m_sending.contains(item.key()) && item->theirs.isEmpty())
            send(item.key(), item->fields, true);
    }
}

void EditOutbox::tryNow()
{
    if (!m_retry.isPending())
        return;
    m_retry.cancel();
    retryAfter(Scheduler::Duration::zero());
}

void EditOutbox::scheduleRetry()
{
    if (m_retry.isPending() || m_held.isEmpty())
        return;
    retryAfter(m_backoff.next());
}

void EditOutbox::retryAfter(Scheduler::Duration wait)
{
    m_retry = m_scheduler->schedule(this, wait, [this] {
        m_retry = {};
        resend();
    });
}

void EditOutbox::hold(const Key &key, const Fields &fields, const QString &owner)
{
    Item &item = m_held[key];
    const Fields known = m_known.value(key);
    for (auto field = fields.cbegin(); field != fields.cend(); ++field) {
        if (!item.fields.contains(field.key()) && known.contains(field.key()))
            item.base.insert(field.key(), known.value(field.key()));
    }
    item.fields.insert(fields);
    item.owner = owner;
}

void EditOutbox::release(const Key &key, bool stored)
{
    const Before was = before();
    m_held.remove(key);
    if (m_held.isEmpty()) {
        m_retry.cancel();
        m_backoff.reset();
    }
    heldWritten(was);
    keep(stored);
}

QCoro::Task<QString> EditOutbox::setAside(Key key, std::optional<QString> why)
{
    const QString refused =
        QStringLiteral("The server refused the %1 you typed%2.")
            .arg(QLatin1String(kindName(key.kind).what), why ? QStringLiteral(" (%1)").arg(*why) : QString());
    const quint64 account = m_account;
    const Fields fields = m_held.value(key).fields;
    const KeptFile::Made aside = co_await writeAside(key, fields);
    if (aside.failure) {
        // Still held: better sent again in vain than lost.
        qCWarning(lcEdits, "a refused edit cannot be set aside: %s", qUtf8Printable(*aside.failure));
        co_return refused
            + QStringLiteral(" It could not be set aside (%1) and is sent again later.").arg(*aside.failure);
    }
    // A text typed on meanwhile stays held: sent again, it is set aside in turn.
    if (account == m_account) {
        readEdits();
        if (m_held.value(key).fields == fields)
            release(key);
    }
    co_return refused
        + QStringLiteral(" It is no longer sent; its text was set aside as %1 in %2.")
              .arg(QFileInfo(*aside.path).fileName(), QDir::toNativeSeparators(m_folder));
}

QCoro::Task<void> EditOutbox::setAsideAndTell(Key key, QString why)
{
    const QString text = co_await setAside(key, std::move(why));
    emit told(text);
}

QCoro::Task<KeptFile::Made> EditOutbox::writeAside(const Key &key, const Fields &fields) const
{
    return m_writer.call<KeptFile::Made>([stem = setAsideStem(key), text = plainText(key.kind, fields)] {
        return KeptFile::writeNew(stem, QStringLiteral(".txt"), text.toUtf8());
    });
}

void EditOutbox::keep(bool stored)
{
    if (!m_userId)
        return;
    // Whatever asked, this keep writes the edits so far.
    m_keepSoon.cancel();
    // The read of the file ends with a keep of everything.
    if (m_reading)
        return;
    readEdits();
    // Another process's file is neither read nor written.
    if (m_notKept) {
        kept(m_notKept);
        return;
    }
    // What is held, sharing its texts: the writer's thread finds what changed since the last keep.
    EditJournal::Entries entries;
    for (auto item = m_held.cbegin(); item != m_held.cend(); ++item) {
        for (auto field = item->fields.cbegin(); field != item->fields.cend(); ++field) {
            const auto base = item->base.constFind(field.key());
            entries.insert(EditJournal::Where{kindName(item.key().kind).name, item.key().id, field.key()},
                           EditJournal::Entry{item->owner, field.value(),
                                              base == item->base.cend() ? std::nullopt : std::optional(*base),
                                              item->tried.value(field.key())});
        }
    }
    struct Written {
        KeptFile::Failure failure;
        bool legacyGone = true;
    };
    const std::optional<QString> legacy = m_legacyLeft ? std::optional(legacyPath(*m_userId)) : std::nullopt;
    auto writing = m_writer.call<Written>([journal = m_journal, entries = std::move(entries), legacy, stored] {
        Written written;
        if (!entries.isEmpty()) {
            written.failure = journal->keep(entries, false, stored);
            // In the new file before the old one goes.
            written.legacyGone = !legacy || (!written.failure && KeptFile::removeOrEmpty(*legacy));
            return written;
        }
        // Nothing of the new file left beside the old one: it would be read again.
        written.legacyGone = !legacy || KeptFile::removeOrEmpty(*legacy);
        written.failure = journal->keep(entries, !written.legacyGone, stored);
        return written;
    });
    const quint64 keep = ++m_keeps;
    watchKeep();
    QCoro::connect(std::move(writing), this, [this, account = m_account, keep](const Written &written) {
        if (account != m_account)
            return;
        // Tried again at the next keep until it goes.
        if (written.legacyGone)
            m_legacyLeft = false;
        kept(written.failure);
        // A disk that was full or unwritable may take them again before the next keystroke.
        if (written.failure && hasUnsaved())
            keepSoon();
        writerEnded(keep);
    });
}

void EditOutbox::writerEnded(quint64 keep)
{
    m_keptThrough = keep;
    m_keepStall.cancel();
    watchKeep();
}

void EditOutbox::watchKeep()
{
    if (m_keptThrough == m_keeps || m_keepStall.isPending())
        return;
    m_keepStall = m_scheduler->schedule(this, KeptWriter::keepBound, [this, keep = m_keeps] {
        if (m_keptThrough < keep)
            kept(QStringLiteral("the disk has not finished writing them"));
    });
}

void EditOutbox::kept(const KeptFile::Failure &failure)
{
    if (failure) {
        qCWarning(lcEdits, "the unsaved edits cannot be kept: %s", qUtf8Printable(*failure));
        setEditsKeepFailure(
            QStringLiteral(
                "Notes, titles or client details that are not saved yet cannot be kept on this computer (%1): "
                "they are lost if Cobblewick ends before they are saved.")
                .arg(*failure));
    } else {
        setEditsKeepFailure(std::nullopt);
    }
}

EditOutbox::Before EditOutbox::before() const
{
    return Before{hasUnsaved(), inConflict()};
}

bool EditOutbox::inConflict() const
{
    return std::any_of(m_held.cbegin(), m_held.cend(), [](const Item &item) { return !item.theirs.isEmpty(); });
}

void EditOutbox::heldWritten(const Before &was)
{
    if (was.unsaved != hasUnsaved())
        emit unsavedChanged();
    // Any conflict may have changed while some stayed.
    if (was.conflicts || inConflict())
        emit conflictsChanged();
    showSendFailure();
}

void EditOutbox::setEditsKeepFailure(std::optional<QString> failure)
{
    if (m_editsKeepFailure == failure)
        return;
    m_editsKeepFailure = std::move(failure);
    emit editsKeepFailureChanged();
}

void EditOutbox::showSendFailure(const std::optional<QString> &latest)
{
    // One in conflict waits for the coach, not for a retry.
    const bool waiting = std::any_of(m_held.cbegin(), m_held.cend(),
                                     [](const Item &item) { return item.retrying && item.theirs.isEmpty(); });
    std::optional<QString> failure = !waiting ? std::nullopt : latest ? latest : m_sendFailure;
    if (m_sendFailure == failure)
        return;
    m_sendFailure = std::move(failure);
    emit sendFailureChanged();
}

} // namespace cobblewick
