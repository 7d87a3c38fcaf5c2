#pragma once

#include "platform/Scheduler.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QMultiHash>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace cobblewick {

// The meetings' notes the coach typed that the backend has not confirmed yet: for each note
// the latest text sent for it, per signed-in account, in memory and in one owner-only file
// per account, until a save of that very text succeeds. Held text is sent again on a
// backoff while the backend fails, at the account's next sign-in and on flush(). Every
// save of a note's raw notes goes through here. Main thread; whoever owns it outlives its
// tasks.
class NotesOutbox final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasUnsaved READ hasUnsaved NOTIFY unsavedChanged)
    Q_PROPERTY(std::optional<QString> keepFailure READ keepFailure NOTIFY keepFailureChanged)

public:
    // How one send ended.
    struct Sent {
        bool stored = false; // the backend holds the text
        bool stale = false; // the account changed meanwhile: nothing of it counts
        std::optional<QString> failure; // what to tell of a failure, if anything
    };
    // Stores the text as the note's raw notes on the backend, reporting nothing itself.
    using Send = std::function<QCoro::Task<Sent>(QString noteId, QString text)>;

    // The wait before the first retry after a failure; each failed retry doubles it, up to
    // the last.
    static constexpr std::chrono::seconds firstRetry{2};
    static constexpr std::chrono::seconds lastRetry{60};

    // Files in `folder`, made when the first is written.
    NotesOutbox(QString folder, std::shared_ptr<Scheduler> scheduler, Send send, QObject *parent = nullptr);
    ~NotesOutbox() override;

    // An account signed in: what its file holds from an earlier run or sign-in is held
    // again and sent.
    void open(const QString &userId);
    // The account signed out: its held notes leave memory; its file stays for its next
    // sign-in, and its sends still under way count for nothing.
    void close();

    // Holds text as the note's latest (on disk before the task first waits) and sends it.
    // Signed out, it is only sent.
    QCoro::Task<Sent> save(QString noteId, QString text);
    // The text held for the note: typed, and not confirmed by the backend yet.
    std::optional<QString> held(const QString &noteId) const;
    bool hasUnsaved() const { return !m_held.isEmpty(); }
    // While what is held cannot be written to disk: the coach's text saying so.
    const std::optional<QString> &keepFailure() const { return m_keepFailure; }

    // Before the session or the application ends: screens hand over their waiting saves
    // (flushRequested), everything held is on disk before the task first waits, then it is
    // sent; the task ends once no send is under way. The caller bounds the wait.
    QCoro::Task<void> flush();

    // The file of an account: its id only hashed into the name.
    QString filePath(const QString &userId) const;

signals:
    void unsavedChanged();
    void keepFailureChanged();
    // A flush begins: a screen with a waiting save saves now.
    void flushRequested();
    // The backend holds text as the note's raw notes, whoever sent it.
    void stored(const QString &noteId, const QString &text);
    // No send is under way any more.
    void sendsEnded();

private:
    QCoro::Task<Sent> send(QString noteId, QString text);
    // Sends every held text that is not on its way already.
    void resend();
    void scheduleRetry();
    void hold(const QString &noteId, const QString &text);
    void release(const QString &noteId);
    // Writes what is held to the account's file (removes it when nothing is).
    void keep();
    // Emits unsavedChanged() when hasUnsaved() is no longer `had`.
    void unsavedWritten(bool had);
    void setKeepFailure(std::optional<QString> failure);

    const QString m_folder;
    const std::shared_ptr<Scheduler> m_scheduler;
    const Send m_send;
    std::optional<QString> m_userId;
    // Bumped by open() and close(): a send of another account counts for nothing.
    quint64 m_account = 0;
    // Note id -> latest text.
    QMap<QString, QString> m_held;
    // Note id -> each text on its way.
    QMultiHash<QString, QString> m_sending;
    std::optional<QString> m_keepFailure;
    ScheduledCall m_retry;
    Scheduler::Duration m_retryDelay{0};
};

} // namespace cobblewick
