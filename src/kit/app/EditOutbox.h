#pragma once

#include "app/EditJournal.h"
#include "app/KeptFile.h"
#include "app/KeptWriter.h"
#include "platform/Backoff.h"
#include "platform/Scheduler.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace cobblewick {

// Every edit the coach typed that the backend has not confirmed yet: a meeting's raw notes,
// a meeting's title, a client's profile and private notes. For each item the latest text of
// each field the coach set, and the backend's text it started from, per signed-in account, in
// memory and in one owner-only file per account, until a save of that very text succeeds.
// One send per item at a time: a newer text goes right after the reply of the one in flight.
// Held text is sent again on a backoff while the backend fails, at the account's next sign-in
// and on flush(); before each send the item is read: text changed elsewhere since the edit
// began is not replaced, the coach chooses (conflicts()).
// Text the backend refuses for good is set aside in a plain file beside the account's. Main
// thread; whoever owns it outlives its tasks.
class EditOutbox final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasUnsaved READ hasUnsaved NOTIFY unsavedChanged)
    Q_PROPERTY(std::optional<QString> editsKeepFailure READ editsKeepFailure NOTIFY editsKeepFailureChanged)
    Q_PROPERTY(std::optional<QString> sendFailure READ sendFailure NOTIFY sendFailureChanged)

public:
    enum class Kind { notes, title, client, unreadNotes };
    // One edited item: a note (by note id), a meeting's title (by meeting id), a client, or
    // the notes typed into a meeting whose note is not known yet (by meeting id): read to find
    // the note before anything is sent, they move to it (noteFound()).
    struct Key {
        Kind kind = Kind::notes;
        QString id;

        friend bool operator==(const Key &, const Key &) = default;
        friend bool operator<(const Key &a, const Key &b) { return a.kind != b.kind ? a.kind < b.kind : a.id < b.id; }
        friend size_t qHash(const Key &key, size_t seed = 0) { return qHashMulti(seed, int(key.kind), key.id); }
    };
    // Field -> text: the fields the coach set. A note and a title have one, textField.
    using Fields = QMap<QString, QString>;
    static inline const QString textField = QStringLiteral("text");
    static inline const QString nameField = QStringLiteral("name");
    static inline const QString emailField = QStringLiteral("email");
    static inline const QString notesPrivateField = QStringLiteral("notesPrivate");

    // How one send ended.
    struct Sent {
        bool stored = false; // the backend holds the text
        bool stale = false; // the account changed meanwhile: nothing of it counts
        bool refused = false; // the backend will never take it (the item is gone or the text invalid)
        std::optional<QString> failure; // what to tell of a failure, if anything
    };
    // Stores the fields on the backend, reporting nothing itself.
    using Send = std::function<QCoro::Task<Sent>(Key key, Fields fields)>;
    // What the backend holds of an item now (every field it has, absent ones empty), or how
    // the read failed; with unknown, the read cannot tell and the text goes as it is. `owner`
    // as given to save().
    struct Read {
        std::optional<Fields> fields;
        Sent failed;
        bool unknown = false;
        // The meeting or client the item belongs to, found by a read of an item kept
        // without it.
        QString owner;
    };
    using Fetch = std::function<QCoro::Task<Read>(Key key, QString owner)>;

    // Held text of an item whose backend text was changed elsewhere after the coach's edit
    // began: neither is sent over the other until the coach chooses.
    struct Conflict {
        Key key;
        QString owner;
        Fields mine; // the coach's text of the fields in conflict
        Fields theirs; // the backend's
    };

    // Reads an item's fields when they are needed: a long text costs as much to read as it
    // is long, so a keystroke only says that it changed. Nothing: what read it is gone, and
    // the text last read stays.
    using Reader = std::function<std::optional<Fields>()>;
    // Typed text is handed to the writer this long after the keystroke at the latest; typing
    // without a pause is written once per this.
    static constexpr std::chrono::milliseconds keepWithin{500};

    // The wait before the first retry after a failure; each failed retry doubles it, up to
    // the last.
    static constexpr std::chrono::seconds firstRetry = Backoff::first;
    static constexpr std::chrono::seconds lastRetry = Backoff::last;
    // The longest a send waits for the end of the item's send begun by an earlier sign-in of
    // this process: the backend client's own timeout, by which such a send has ended unless
    // its reply still trickles in.
    static constexpr std::chrono::seconds earlierSendWait{60};

    // Files in `folder`, made when the first is written, through writer, which outlives it.
    EditOutbox(QString folder, std::shared_ptr<Scheduler> scheduler, KeptWriter &writer, Send send, Fetch fetch,
               QObject *parent = nullptr);
    ~EditOutbox() override;

    // An account signed in: what its file holds from an earlier run or sign-in is held
    // again and sent, read on the writer's thread after the writes asked for before (the
    // keeps wait for it). With notKept, the account's file is not this process's to read or
    // write (why, for the coach): edits are held in memory only.
    void open(const QString &userId, std::optional<QString> notKept = std::nullopt);
    // The account's file became this process's (the process that kept it has ended): what
    // it holds joins what is held here and is sent as at a sign-in. The coach's text held
    // here stays the latest; a different text of the same field from the file is set aside:
    // the coach's text saying where, once written.
    QCoro::Task<std::optional<QString>> takeOver();
    // The account signed out: its held edits leave memory; its file stays for its next
    // sign-in, and its sends still under way count for nothing, though a later send of the
    // same item goes only after their end (earlierSendWait at most) and a read.
    void close();

    // Holds the fields as the item's latest (handed to the writer before the task first
    // waits) and sends them once no other send of the item is under way. `owner` is the
    // meeting or client the item belongs to, for dropOwnedBy(). Signed out, they are only
    // sent.
    QCoro::Task<Sent> save(Key key, Fields fields, QString owner);
    // Holds the fields as the item's latest without sending them (a save() or a retry sends
    // them): in memory at once, handed to the writer within keepWithin. `read` is called
    // when the text is needed (that keep, held(), a save, a flush, a send's end), so whoever
    // edits hands the text itself to edit() before what `read` reads goes. A field back to
    // the text the backend is known to hold, with no send of another text under way or
    // failed, is no longer held. Signed out, nothing is held.
    void edit(const Key &key, Reader read, const QString &owner);
    void edit(const Key &key, const Fields &fields, const QString &owner);
    // A read found the meeting's note holding these fields: as seen(), and notes held for
    // the meeting while its note was not known move to it as an edit begun before any read,
    // sent unless the note holds another text that is not empty (a conflict). A text of the
    // note held already stays; a different one of the meeting's is set aside, the coach told,
    // as is the meeting's when the note was typed into after it.
    void noteFound(const QString &meetingId, const QString &noteId, const Fields &fields);
    // A read found no note of the meeting, or no meeting: notes held for it while its note
    // was not known are set aside, the coach told; unless a send of them is under way, whose
    // own read does the same.
    void noNote(const QString &meetingId);
    // The text held for a field of the item: set, and not confirmed by the backend yet.
    std::optional<QString> held(const Key &key, const QString &field) const;
    // The held item of this kind that belongs to the meeting or client, if any.
    std::optional<Key> heldOf(Kind kind, const QString &owner) const;
    // The text a screen of the item shows: the held text, else the backend's as last read or
    // stored; nothing when neither is known.
    std::optional<QString> shown(const Key &key, const QString &field) const;
    // The backend's text of the item as read: what an edit of a field not held yet starts
    // from. A held field whose edit began before any read is in conflict when the backend
    // holds another text that is not empty.
    void seen(const Key &key, const Fields &fields);
    QList<Conflict> conflicts() const;
    // The coach's choice for a conflict: their own text is sent over the other; or the other
    // stays, and their own is set aside in a plain file first (the coach's text saying where,
    // once written).
    void keepMine(const Key &key);
    QCoro::Task<std::optional<QString>> keepTheirs(Key key);
    // The meeting or client is gone: what is held for it is dropped.
    void dropOwnedBy(const QString &owner);
    bool hasUnsaved() const { return !m_held.isEmpty(); }
    // The items held, in conflict or not.
    QList<Key> heldKeys() const { return m_held.keys(); }
    // While a held text whose send failed waits for its retry: the last failure. Shown as a
    // state, not told per try.
    const std::optional<QString> &sendFailure() const { return m_sendFailure; }
    // While what is held cannot be written to disk: the coach's text saying so.
    const std::optional<QString> &editsKeepFailure() const { return m_editsKeepFailure; }

    // Before the session or the application ends: screens hand over their waiting saves
    // (flushRequested), everything held goes to the writer before the task first waits, then
    // it is sent; the task ends once no send is under way, the file then written anew to
    // hold what is still held alone. The caller bounds the wait.
    QCoro::Task<void> flush();
    // The backend answered after failing: a retry waiting on the backoff goes now.
    void tryNow();

    // The fields as the coach reads them: the text alone, or a client's labelled fields.
    static QString plainText(Kind kind, const Fields &fields);
    // A field's text as the backend stores it, as sent: a client's fields trimmed.
    static QString storedForm(Kind kind, const QString &text);

    // The file of an account: its id only hashed into the name.
    QString filePath(const QString &userId) const;

signals:
    void unsavedChanged();
    void editsKeepFailureChanged();
    void sendFailureChanged();
    void conflictsChanged();
    // The item's held text was edited, maybe back to the known text: other screens of it
    // show shown().
    void edited(const cobblewick::EditOutbox::Key &key);
    // A flush begins: a screen with a waiting save saves now.
    void flushRequested();
    // The backend holds the fields, whoever sent them.
    void stored(const cobblewick::EditOutbox::Key &key, const cobblewick::EditOutbox::Fields &fields);
    // The coach chose the backend's text of these fields over their own: screens show it.
    void replaced(const cobblewick::EditOutbox::Key &key, const cobblewick::EditOutbox::Fields &fields);
    // No send is under way any more.
    void sendsEnded();
    // Something the coach must hear of that no caller reports: a kept file set aside, or an
    // edit the backend refused for good on a retry.
    void told(const QString &text);

private:
    struct Item {
        Fields fields;
        QString owner;
        // The backend's text each held field started from, where it was known.
        Fields base;
        // Texts sent whose effect is unknown (the reply failed): finding one of them on the
        // backend is no change made elsewhere.
        QMap<QString, QStringList> tried;
        // The backend may hold another text than the one known (held from an earlier run, or
        // a send failed): a field typed back to the known text stays held until a read.
        bool check = false;
        // In conflict: the backend's text of the fields changed elsewhere.
        Fields theirs;
        // Its last send failed: it waits for a retry.
        bool retrying = false;
    };
    // What an item's read tells.
    enum class Checked { send, stored, conflict };
    struct Outcome {
        Fields fields;
        Sent sent;
    };

    QCoro::Task<Sent> send(Key key, Fields fields, bool tell);
    // Reads the item, then sends unless the backend holds a text changed elsewhere since the
    // edit began (a conflict) or the held text already.
    QCoro::Task<Outcome> checkedSend(Key key, Fields fields);
    Checked check(const Key &key, Item &item, const Fields &backend);
    // The backend's text `there` (as stored) of a held field is neither what its edit began
    // from nor a text sent of it.
    bool changedElsewhere(const Key &key, const Item &item, const QString &field, const QString &there) const;
    // Ends when ended has, or after earlierSendWait.
    QCoro::Task<void> endOrBound(QFuture<void> ended);
    // Sends every held item that is not on its way already.
    void resend();
    void scheduleRetry();
    void retryAfter(Scheduler::Duration wait);
    // Takes the fields into the item's held text; the caller keeps.
    void hold(const Key &key, const Fields &fields, const QString &owner);
    // Reads the edits not read yet into what is held.
    void readEdits();
    // The item's fields that are back to the backend's known text with nothing else sent
    // or failed, and not known from a read older than this run's last store, are no longer
    // held.
    void releaseKnown(const Key &key);
    // The item's fields with an edit not read yet read, without taking them in.
    Fields fieldsOf(const Key &key, const Item &item) const;
    // A keep within keepWithin, unless one is on its way.
    void keepSoon();
    // stored: the backend holds the item's text.
    void release(const Key &key, bool stored = false);
    // Writes the refused item's text to its own plain file and lets it go; the coach's text.
    QCoro::Task<QString> setAside(Key key, std::optional<QString> why);
    QCoro::Task<void> setAsideAndTell(Key key, QString why);
    // Where an item's text is set aside: the start of a name no file has yet, of this account.
    QString setAsideStem(const Key &key) const;
    // Writes the fields' text to a new set-aside file of the item, on the writer's thread.
    QCoro::Task<KeptFile::Made> writeAside(const Key &key, const Fields &fields) const;
    // What an account's file holds.
    struct Kept {
        QMap<Key, Item> items;
        // The file of earlier versions is there.
        bool legacyLeft = false;
        // The file did not read, or part of it was damaged, and it was set aside: the coach's
        // text saying so.
        std::optional<QString> told;
    };
    // The items of the account's file, else, while it has never had one, of the notes-only
    // file of earlier versions; the words of damaged records go to a new file whose name
    // begins with wordsStem. On the writer's thread.
    static Kept readKept(const QString &file, const QString &legacyFile, const QString &wordsStem);
    // Sets the file at path aside, part of it damaged, and writes the words of what could not
    // be used to a new file; the coach's text saying where.
    static QString setAsideDamaged(const QString &path, const QString &wordsStem, const KeptFile::Unused &unused);
    // Reads the account's file through the writer and holds what it holds beside what is
    // held here (which stays the latest: another text of a field from the file is set aside),
    // then keeps and sends it all. The coach's text saying what was set aside, if anything.
    // keptBefore: the file holds what was kept before this sign-in, so a field this sign-in
    // stored since is the coach's newer text (not so for a take-over, whose file the other
    // process wrote meanwhile).
    QCoro::Task<std::optional<QString>> takeKept(bool keptBefore);
    QString legacyPath(const QString &userId) const;
    // Hands what is held to the writer, which brings the account's file to it (removes it
    // when nothing is held, unless the texts dropped are stored: the next edits are written
    // as changes of them), and removes a left-over file of earlier versions once that is
    // written.
    void keep(bool stored = false);
    // Tells the outcome of a keep.
    void kept(const KeptFile::Failure &failure);
    // Watches the oldest keep still open for its bound.
    void watchKeep();
    // The writer ended the keep (or the read) numbered keep, and every one before it.
    void writerEnded(quint64 keep);
    // What the held items' signals tell, before a change.
    struct Before {
        bool unsaved;
        bool conflicts;
    };
    Before before() const;
    bool inConflict() const;
    // Emits the signals of what changed since `was`.
    void heldWritten(const Before &was);
    void setEditsKeepFailure(std::optional<QString> failure);
    // Sets the send failure to `latest` when given, and clears it once no held item waits
    // for a retry.
    void showSendFailure(const std::optional<QString> &latest = std::nullopt);

    const QString m_folder;
    const std::shared_ptr<Scheduler> m_scheduler;
    const Send m_send;
    const Fetch m_fetch;
    KeptWriter &m_writer;
    std::optional<QString> m_userId;
    // See open().
    std::optional<QString> m_notKept;
    // The account's file while it is this process's; used on the writer's thread alone.
    std::shared_ptr<EditJournal> m_journal;
    // The account's file of earlier versions is still there: each keep tries to remove it.
    bool m_legacyLeft = false;
    // The account's file is being read: keeps wait for what it holds.
    bool m_reading = false;
    // Bumped by open() and close(): a send of another account counts for nothing.
    quint64 m_account = 0;
    QMap<Key, Item> m_held;
    // Items edited since their text was last read: how to read it.
    QHash<Key, Reader> m_unread;
    ScheduledCall m_keepSoon;
    // The backend's text of items as last read or stored.
    QHash<Key, Fields> m_known;
    // The text of items this run's sends last stored: found on the backend, it is the coach's
    // own, whatever a read answered after the save found.
    QHash<Key, Fields> m_stored;
    // The items on their way, of this sign-in only: a new sign-in starts its own sends.
    // Item -> the end of its send under way. Awaited as futures: a signal awaited in a loop
    // can resume a coroutine twice when it is emitted twice before the first resumption.
    QHash<Key, QFuture<void>> m_sending;
    // The same of earlier sign-ins' sends, still under way when they signed out.
    QHash<Key, QFuture<void>> m_earlier;
    // How the last send of each item in this sign-in ended, for the saves that waited on it.
    QHash<Key, Outcome> m_outcomes;
    // When each item was last typed into, counted in edits: which of two is the newer.
    QHash<Key, quint64> m_lastEdit;
    quint64 m_edits = 0;
    std::optional<QString> m_editsKeepFailure;
    // The keeps (and reads of the file) asked for and those the writer has ended: one not
    // ended within KeptWriter::keepBound may never end, and counts as not kept until it does.
    quint64 m_keeps = 0;
    quint64 m_keptThrough = 0;
    ScheduledCall m_keepStall;
    std::optional<QString> m_sendFailure;
    ScheduledCall m_retry;
    Backoff m_backoff;
};

} // namespace cobblewick
