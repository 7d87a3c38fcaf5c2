#include "app/TranscriptKeeper.h"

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
    connect(&m_live, &LiveCaptions::linesChanged, this, &TranscriptKeeper::scheduleKeep);
    connect(&m_live, &LiveCaptions::tentativeChanged, this, &TranscriptKeeper::scheduleKeep);
}

TranscriptKeeper::~TranscriptKeeper()
{
    m_keepCall.cancel();
}

void TranscriptKeeper::open(const QString &userId, std::optional<QString> notKept)
{
    ++m_account;
    m_userId = userId;
    m_notKept = std::move(notKept);
}

void TranscriptKeeper::close()
{
    // The lines so far stay on disk for the account's next sign-in.
    if (m_journal)
        keepNow();
    m_journal.reset();
    m_runningMeetingId.reset();
    m_keepCall.cancel();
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
    const quint64 account = m_account;
    auto loading = m_writer.call<UnsentTranscriptStore::Loaded>(
        [store = m_store, userId = *m_userId] { return store.load(userId); });
    UnsentTranscriptStore::Loaded kept = co_await std::move(loading);
    if (account != m_account)
        co_return {};
    if (kept.problem)
        emit told(*kept.problem);
    kept.entries.removeIf([this](const UnsentTranscriptStore::Entry &entry) {
        const QString &meetingId = entry.session.meetingId;
        return m_sent.contains(entry.session.uploadSessionId) || stopped(meetingId) || m_runningMeetingId == meetingId;
    });
    co_return kept.entries;
}

void TranscriptKeeper::beginRunning(const UploadSession &session, const RecordedMeeting &meeting)
{
    m_runningMeeting = meeting;
    m_runningMeetingId = session.meetingId;
    if (m_notKept)
        setKeepFailure(session.meetingId, m_notKept);
    else if (m_userId)
        m_journal =
            std::make_unique<TranscriptJournal>(m_store.journalPath(*m_userId, session.meetingId), session, m_writer);
    if (m_journal)
        m_journal->setMeeting(m_runningMeeting);
}

void TranscriptKeeper::followRunning(const Meeting &listed)
{
    if (m_runningMeeting.follow(listed) && m_journal) {
        m_journal->setMeeting(m_runningMeeting);
        scheduleKeep();
    }
}

void TranscriptKeeper::scheduleKeep()
{
    if ((!m_journal && m_failures.empty()) || m_keepCall.isPending())
        return;
    const Scheduler::Duration interval(m_interval);
    const Scheduler::Duration sinceLast = m_lastKeep ? m_scheduler->now() - *m_lastKeep : interval;
    m_keepCall =
        m_scheduler->schedule(this, std::max(Scheduler::Duration::zero(), interval - sinceLast), [this] { keepNow(); });
}

void TranscriptKeeper::keepNow()
{
    m_keepCall.cancel();
    m_lastKeep = m_scheduler->now();
    if (m_journal && m_runningMeetingId)
        keepWith(*m_runningMeetingId, m_journal->keep(m_live.lines(), m_live.interim()));
    for (const Stopped &stopped : std::as_const(m_stopped)) {
        if (m_failures.contains(stopped.session.meetingId))
            save(stopped.session.meetingId);
    }
}

void TranscriptKeeper::keepWith(const QString &meetingId, QCoro::Task<KeptFile::Failure> write)
{
    QCoro::connect(std::move(write), this, [this, meetingId, account = m_account](const KeptFile::Failure &failure) {
        if (account != m_account)
            return;
        setKeepFailure(meetingId, failure);
        if (failure)
            scheduleKeep();
    });
}

void TranscriptKeeper::stop(Stopped stopped)
{
    m_journal.reset();
    m_runningMeetingId.reset();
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
    keepWith(meetingId,
             m_writer.call<KeptFile::Failure>(
                 [store = m_store, userId = *m_userId,
                  entry = UnsentTranscriptStore::Entry{upload->session, upload->segments, upload->mayHaveArrived,
                                                       upload->meeting, upload->interim}] {
                     return store.save(userId, entry);
                 }));
}

QCoro::Task<bool> TranscriptKeeper::markLeaving(UploadSession session)
{
    Stopped *upload = stopped(session);
    if (!upload)
        co_return false;
    upload->mayHaveArrived = true;
    // Nothing of it is on disk to be offered again.
    if (!owns())
        co_return true;
    struct Marked {
        KeptFile::Failure saved;
        bool marked = true;
    };
    auto marking = m_writer.call<Marked>(
        [store = m_store, userId = *m_userId,
         entry = UnsentTranscriptStore::Entry{session, upload->segments, true, upload->meeting, upload->interim}] {
            Marked result{store.save(userId, entry)};
            // The kept file that would be offered as plainly unsent carries the mark beside it.
            if (result.saved && store.keepsAny(userId, entry.session.meetingId))
                result.marked = !store.markLeaving(userId, entry.session.meetingId);
            return result;
        });
    const Marked marked = co_await std::move(marking);
    upload = stopped(session);
    if (!upload)
        co_return false;
    setKeepFailure(session.meetingId, marked.saved);
    if (marked.saved)
        scheduleKeep();
    if (!marked.marked)
        upload->mayHaveArrived = false;
    co_return marked.marked;
}

void TranscriptKeeper::forget(UploadSession session)
{
    const auto found =
        std::find_if(m_stopped.begin(), m_stopped.end(), [&](const Stopped &s) { return s.session == session; });
    if (found == m_stopped.end())
        return;
    found->recheck.cancel();
    m_stopped.erase(found);
    emit stoppedChanged();
    setKeepFailure(session.meetingId, std::nullopt);
    if (owns()) {
        m_sent.insert(session.uploadSessionId);
        m_writer.post(
            [store = m_store, userId = *m_userId, meetingId = session.meetingId] { store.remove(userId, meetingId); });
    }
}

void TranscriptKeeper::forgetKept(const UnsentTranscriptStore::Entry &entry)
{
    if (!owns())
        return;
    m_sent.insert(entry.session.uploadSessionId);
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
    if (!m_failures.empty())
        m_keepFailure = QStringLiteral("The transcript could not be kept on this computer: %1. It will be lost if "
                                       "Cobblewick quits before it is sent.")
                            .arg(m_failures.begin()->second);
    else
        m_keepFailure.reset();
    if (m_keepFailure && !wasTold)
        emit told(*m_keepFailure);
    emit keepFailureChanged();
}

} // namespace cobblewick
