/*
 * Keeps recordings' transcripts on this computer for the signed-in account and tells when it
 * cannot. A running recording gets a TranscriptJournal, fed from the live captions at most once
 * per interval, and a stopped one is saved whole through UnsentTranscriptStore. All disk work goes
 * through KeptWriter. Each write is tracked in m_writes and bounded by KeptWriter::keepBound, and
 * any failure or stall is published as one keep-failure message. m_account changes with each open
 * and close, so work that ends under another account is dropped.
 */
#include "app/TranscriptKeeper.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QUuid>

#include <algorithm>

namespace cobblewick {

TranscriptKeeper::TranscriptKeeper(QString folder, std::shared_ptr<Scheduler> scheduler, KeptWriter &writer,
                                   LiveCaptions &live, std::chrono::milliseconds interval)
    : m_store(std::move(folder))
    , m_scheduler(std::move(scheduler))
    , m_writer(writer)
    , m_live(live)
    , m_interval(interval)
{
    // Both kinds of caption change schedule a keep, and scheduleKeep merges them into one pending
    // call.
    connect(&m_live, &LiveCaptions::linesChanged, this, &TranscriptKeeper::scheduleKeep);
    connect(&m_live, &LiveCaptions::tentativeChanged, this, &TranscriptKeeper::scheduleKeep);
}

TranscriptKeeper::~TranscriptKeeper()
{
    m_keepCall.cancel();
}

void TranscriptKeeper::open(const QString &userId, std::optional<QString> notKept)
{
    // Bumped on open as on close, so any load or write started under the previous account sees a
    // different number and drops its result.
    ++m_account;
    m_userId = userId;
    // A reason set here stands in for every keep: beginRunning makes no journal, and each save
    // reports the reason as its failure.
    m_notKept = std::move(notKept);
}

void TranscriptKeeper::close()
{
    // The lines so far stay on disk for the account's next sign-in.
    if (m_journal)
        keepNow();
    // The keep asked for above still runs on the writer, but its outcome is dropped because
    // m_account changes below.
    m_journal.reset();
    m_running.reset();
    m_keepCall.cancel();
    // Cleared without waiting: writes still in flight end under an old account number and are
    // ignored.
    m_writes.clear();
    clearKeepFailures();
    for (const Stopped &stopped : m_stopped)
        stopped.recheck.cancel();
    m_stopped.clear();
    emit stoppedChanged();
    m_userId.reset();
    m_notKept.reset();
    ++m_account;
}

QCoro::Task<QList<UnsentTranscriptStore::Entry>> TranscriptKeeper::load()
{
    if (!owns())
        co_return {};
    // Taken before the await: if the account changed meanwhile, the loaded entries belong to
    // another account and are dropped.
    const quint64 account = m_account;
    auto loading = m_writer.call<UnsentTranscriptStore::Loaded>(
        [store = m_store, userId = *m_userId] { return store.load(userId); });
    UnsentTranscriptStore::Loaded kept = co_await std::move(loading);
    if (account != m_account)
        co_return {};
    if (kept.problem)
        emit told(*kept.problem);
    // Entries already sent, entries held as stopped and the running meeting's entry are left out,
    // so none is offered twice.
    kept.entries.removeIf([this](const UnsentTranscriptStore::Entry &entry) {
        const QString &meetingId = entry.session.meetingId;
        return m_sent.contains(entry.session) || stopped(meetingId) || (m_running && m_running->meetingId == meetingId);
    });
    co_return kept.entries;
}

UploadSession TranscriptKeeper::newRecording(UploadSession session)
{
    // An existing meeting's recordings share their upload session's id, which is the meeting's.
    session.recordingId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return session;
}

void TranscriptKeeper::beginRunning(const UploadSession &session, const RecordedMeeting &meeting)
{
    m_runningMeeting = meeting;
    m_running = session;
    // With a reason for not keeping, the recording is marked not kept at once and gets no journal.
    if (m_notKept)
        setKeepFailure(session.meetingId, m_notKept);
    else if (m_userId)
        m_journal =
            std::make_unique<TranscriptJournal>(m_store.journalPath(*m_userId, session.meetingId), session, m_writer);
    // The meeting is written with the journal's next keep, not now.
    if (m_journal)
        m_journal->setMeeting(m_runningMeeting);
}

void TranscriptKeeper::followRunning(const Meeting &listed)
{
    // follow is true only when something changed, so an unchanged listing schedules nothing.
    if (m_runningMeeting.follow(listed) && m_journal) {
        m_journal->setMeeting(m_runningMeeting);
        scheduleKeep();
    }
}

void TranscriptKeeper::scheduleKeep()
{
    // There is nothing to do with no journal and no failed save to retry, and a pending call
    // already covers this change.
    if ((!m_journal && m_failures.empty()) || m_keepCall.isPending())
        return;
    const Scheduler::Duration interval(m_interval);
    // Example: with an interval of 2000 ms and the last keep 500 ms ago, the call comes in 1500
    // ms. With the last keep 3000 ms ago, or no keep yet, it comes at once, since the delay is
    // clamped at zero.
    const Scheduler::Duration sinceLast = m_lastKeep ? m_scheduler->now() - *m_lastKeep : interval;
    m_keepCall =
        m_scheduler->schedule(this, std::max(Scheduler::Duration::zero(), interval - sinceLast), [this] { keepNow(); });
}

void TranscriptKeeper::keepNow()
{
    m_keepCall.cancel();
    // Stamped before the writes, so scheduleKeep counts the interval from when a keep was asked
    // for, not from when it ended.
    m_lastKeep = m_scheduler->now();
    if (m_journal && m_running)
        keepWith(*m_running, m_journal->keep(m_live.lines(), m_live.interim()));
    // Stopped recordings whose save failed are saved again with each keep.
    for (const Stopped &stopped : std::as_const(m_stopped)) {
        if (m_failures.contains(stopped.session.meetingId))
            save(stopped.session.meetingId);
    }
}

void TranscriptKeeper::keepWith(const UploadSession &session, QCoro::Task<KeptFile::Failure> write)
{
    // A disk that does not end a write within the bound may never end it: until it does, the
    // transcript counts as not kept, and what waits for the write waits no longer.
    const quint64 id = ++m_lastWrite;
    m_writes.emplace(id, Write{session});
    // A new write queued behind a late one is stalled from the start, so the failure is published
    // now rather than at its own bound.
    if (anyOpen([this](const Write &write, bool stalled) { return stalled && holds(write.session); }))
        publishKeepFailure();
    // The stall timer marks the write late only if it is still open, since an ended write has been
    // erased from m_writes.
    const ScheduledCall stall = m_scheduler->schedule(this, KeptWriter::keepBound, [this, id] {
        if (const auto open = m_writes.find(id); open != m_writes.end()) {
            open->second.late = true;
            publishKeepFailure();
        }
    });
    // stall is captured by value so that the ended write can cancel its own timer.
    const auto ended = [this, id, stall, session, account = m_account](const KeptFile::Failure &failure) {
        stall.cancel();
        if (account != m_account)
            return;
        m_writes.erase(id);
        // The recording was sent, discarded or set aside meanwhile: its write tells nothing.
        if (!holds(session)) {
            publishKeepFailure(); // the writes behind it may have ended in time after all
            return;
        }
        // A success clears this meeting's failure. A failure records it and schedules another
        // keep, which retries.
        setKeepFailure(session.meetingId, failure);
        if (failure)
            scheduleKeep();
    };
    QCoro::connect(std::move(write), this, ended);
}

bool TranscriptKeeper::anyOpen(const std::function<bool(const Write &, bool stalled)> &test) const
{
    // Writes end in turn: one asked for behind a late one cannot end in time either.
    bool late = false;
    for (const auto &[id, write] : m_writes) {
        // Example: with writes 1 (late), 2 and 3 open, writes 2 and 3 are tested as stalled too.
        late = late || write.late;
        if (test(write, late))
            return true;
    }
    return false;
}

bool TranscriptKeeper::holds(const UploadSession &session) const
{
    // A session is held while it is the running one or the stopped one of its meeting; the same
    // meeting id with another recording id is not held.
    return m_running == session || stopped(session);
}

bool TranscriptKeeper::stalled(const QString &meetingId) const
{
    return anyOpen([&](const Write &write, bool stalled) {
        return stalled && write.session.meetingId == meetingId && holds(write.session);
    });
}

bool TranscriptKeeper::keepFailed(const QString &meetingId) const
{
    return m_failures.contains(meetingId) || stalled(meetingId);
}

QCoro::Task<void> TranscriptKeeper::settled()
{
    const auto open = [this] {
        return anyOpen([this](const Write &write, bool stalled) { return !stalled && holds(write.session); });
    };
    // A loop, because the signal may come from a write of another session: it waits until no write
    // of a held session is both open and not yet stalled.
    while (open()) {
        // Each write's end, or its stall, publishes the keep failure.
        const QFuture<void> changed = QtFuture::connect(this, &TranscriptKeeper::keepFailureChanged);
        co_await changed;
        if (changed.isCanceled()) // the keeper is gone
            co_return;
    }
}

void TranscriptKeeper::stop(Stopped stopped)
{
    // The journal goes first so that no later keep appends to it, and the whole stopped transcript
    // is then saved as one entry.
    m_journal.reset();
    m_running.reset();
    m_keepCall.cancel();
    const QString meetingId = stopped.session.meetingId;
    add(std::move(stopped));
    save(meetingId);
}

TranscriptKeeper::Stopped *TranscriptKeeper::stopped(const QString &meetingId)
{
    const auto found = std::find_if(m_stopped.begin(), m_stopped.end(),
                                    [&](const Stopped &s) { return s.session.meetingId == meetingId; });
    return found == m_stopped.end() ? nullptr : &*found;
}

const TranscriptKeeper::Stopped *TranscriptKeeper::stopped(const QString &meetingId) const
{
    // Reuses the non-const search and hands back only a const pointer.
    return const_cast<TranscriptKeeper *>(this)->stopped(meetingId);
}

TranscriptKeeper::Stopped *TranscriptKeeper::stopped(const UploadSession &session)
{
    Stopped *kept = stopped(session.meetingId);
    return kept && kept->session == session ? kept : nullptr;
}

const TranscriptKeeper::Stopped *TranscriptKeeper::stopped(const UploadSession &session) const
{
    return const_cast<TranscriptKeeper *>(this)->stopped(session);
}

// Replacing in place keeps m_stopped at one entry per meeting, which the meetingId lookups rely on
// when they return the first match.
void TranscriptKeeper::add(Stopped stopped)
{
    // One a meeting: a recording of a meeting whose transcript is kept does not start.
    if (Stopped *held = this->stopped(stopped.session.meetingId))
        *held = std::move(stopped);
    else
        m_stopped.push_back(std::move(stopped));
    emit stoppedChanged();
}

void TranscriptKeeper::save(const QString &meetingId)
{
    const Stopped *upload = stopped(meetingId);
    if (!upload || !m_userId)
        return;
    if (m_notKept) {
        setKeepFailure(meetingId, m_notKept);
        return;
    }
    keepWith(upload->session,
             m_writer.call<KeptFile::Failure>(
                 [store = m_store, userId = *m_userId,
                  entry = UnsentTranscriptStore::Entry{upload->session, upload->segments, upload->mayHaveArrived,
                                                       upload->meeting, upload->interim}] {
                     return store.save(userId, entry);
                 }));
}

QCoro::Task<void> TranscriptKeeper::markLeaving(UploadSession session)
{
    Stopped *upload = stopped(session);
    if (!upload)
        co_return;
    // Set in memory before the ownership check, so any later save of this recording carries the
    // mark too.
    upload->mayHaveArrived = true;
    // Nothing of it is on disk to be offered again.
    if (!owns())
        co_return;
    // keepWith tracks this write like any other, so settled below waits for it to end or to stall.
    keepWith(session,
             m_writer.call<KeptFile::Failure>([store = m_store, userId = *m_userId,
                                               entry = UnsentTranscriptStore::Entry{session, upload->segments, true,
                                                                                    upload->meeting, upload->interim}] {
                 const KeptFile::Failure saved = store.save(userId, entry);
                 // The kept file that would be offered as plainly unsent carries the mark beside it.
                 if (saved && store.keepsAny(userId, entry.session.meetingId))
                     store.markLeaving(userId, entry.session.meetingId);
                 return saved;
             }));
    // The upload leaves whatever the disk does, once the mark is on it or counts as not kept.
    co_await settled();
}

void TranscriptKeeper::forget(UploadSession session)
{
    const auto found =
        std::find_if(m_stopped.begin(), m_stopped.end(), [&](const Stopped &s) { return s.session == session; });
    if (found == m_stopped.end())
        return;
    // The recheck is cancelled while the entry still holds it, before the entry is erased.
    found->recheck.cancel();
    m_stopped.erase(found);
    emit stoppedChanged();
    // Clearing the failure also republishes the message, so a message about this meeting alone
    // goes away.
    setKeepFailure(session.meetingId, std::nullopt);
    if (owns()) {
        // Recorded as sent, so a load that read the file before its removal still leaves it out.
        m_sent.append(session);
        m_writer.post(
            [store = m_store, userId = *m_userId, meetingId = session.meetingId] { store.remove(userId, meetingId); });
    }
}

void TranscriptKeeper::forgetKept(const UnsentTranscriptStore::Entry &entry)
{
    if (!owns())
        return;
    m_sent.append(entry.session);
    m_writer.post([store = m_store, userId = *m_userId, meetingId = entry.session.meetingId] {
        store.remove(userId, meetingId);
    });
}

QCoro::Task<UnsentTranscriptStore::SetAside> TranscriptKeeper::setAside(UnsentTranscriptStore::Entry entry,
                                                                        QString heading)
{
    auto writing = m_writer.call<UnsentTranscriptStore::SetAside>(
        [store = m_store, userId = m_userId.value_or(QString()), entry = std::move(entry),
         heading = std::move(heading)] { return store.setAsideRefused(userId, entry, heading); });
    co_return co_await std::move(writing);
}

void TranscriptKeeper::setKeepFailure(const QString &meetingId, const KeptFile::Failure &failure)
{
    // One reason per meeting: a later failure replaces the earlier one.
    if (failure)
        m_failures[meetingId] = *failure;
    else
        m_failures.erase(meetingId);
    publishKeepFailure();
}

void TranscriptKeeper::clearKeepFailures()
{
    m_failures.clear();
    publishKeepFailure();
}

void TranscriptKeeper::publishKeepFailure()
{
    const bool wasTold = m_keepFailure.has_value();
    std::optional<QString> why;
    // With several failures the message gives the first reason in m_failures' order; a stalled
    // write is named only when no failure is recorded.
    if (!m_failures.empty())
        why = m_failures.begin()->second;
    else if (anyOpen([this](const Write &write, bool stalled) { return stalled && holds(write.session); }))
        why = QStringLiteral("the disk has not finished writing it");
    if (why)
        m_keepFailure = QStringLiteral("The transcript could not be kept on this computer: %1. It will be lost if "
                                       "Cobblewick quits before it is sent.")
                            .arg(*why);
    else
        m_keepFailure.reset();
    // told fires only when a message appears where there was none, while keepFailureChanged fires
    // on every publish, which is what settled waits on.
    if (m_keepFailure && !wasTold)
        emit told(*m_keepFailure);
    emit keepFailureChanged();
}

} // namespace cobblewick
