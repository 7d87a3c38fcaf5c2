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
    m_keepCall.cancel();
    setKeepFailure(std::nullopt);
    setStopped(std::nullopt);
    m_userId.reset();
    m_notKept.reset();
    ++m_account;
}

QCoro::Task<std::optional<UnsentTranscriptStore::Entry>> TranscriptKeeper::load()
{
    if (m_stopped || m_journal || !owns())
        co_return std::nullopt;
    const quint64 account = m_account;
    auto loading = m_writer.call<UnsentTranscriptStore::Loaded>(
        [store = m_store, userId = *m_userId] { return store.load(userId); });
    UnsentTranscriptStore::Loaded kept = co_await std::move(loading);
    if (account != m_account)
        co_return std::nullopt;
    if (kept.problem)
        emit told(*kept.problem);
    if (kept.entry && m_sent.contains(kept.entry->session.uploadSessionId))
        kept.entry.reset();
    co_return kept.entry;
}

void TranscriptKeeper::beginRunning(const UploadSession &session, const RecordedMeeting &meeting)
{
    m_runningMeeting = meeting;
    if (m_notKept)
        setKeepFailure(m_notKept);
    else if (m_userId)
        m_journal = std::make_unique<TranscriptJournal>(m_store.journalPath(*m_userId), session, m_writer);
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
    if ((!m_journal && !m_keepFailure) || m_keepCall.isPending())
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
    if (m_journal)
        keepWith(m_journal->keep(m_live.lines(), m_live.interim()));
    else if (m_keepFailure && m_stopped)
        save();
}

void TranscriptKeeper::keepWith(QCoro::Task<KeptFile::Failure> write)
{
    QCoro::connect(std::move(write), this, [this, account = m_account](const KeptFile::Failure &failure) {
        if (account != m_account)
            return;
        setKeepFailure(failure);
        if (failure)
            scheduleKeep();
    });
}

void TranscriptKeeper::stop(Stopped stopped)
{
    m_journal.reset();
    m_keepCall.cancel();
    setStopped(std::move(stopped));
    save();
}

void TranscriptKeeper::setStopped(std::optional<Stopped> stopped)
{
    m_stopped = std::move(stopped);
    emit stoppedChanged();
}

void TranscriptKeeper::save()
{
    if (!m_stopped || !m_userId)
        return;
    if (m_notKept) {
        setKeepFailure(m_notKept);
        return;
    }
    const Stopped &upload = *m_stopped;
    keepWith(m_writer.call<KeptFile::Failure>(
        [store = m_store, userId = *m_userId,
         entry = UnsentTranscriptStore::Entry{upload.session, upload.segments, upload.mayHaveArrived, upload.meeting}] {
            return store.save(userId, entry);
        }));
}

QCoro::Task<bool> TranscriptKeeper::markLeaving()
{
    m_stopped->mayHaveArrived = true;
    // Nothing of it is on disk to be offered again.
    if (!owns())
        co_return true;
    struct Marked {
        KeptFile::Failure saved;
        bool marked = true;
    };
    const UploadSession session = m_stopped->session;
    auto marking = m_writer.call<Marked>(
        [store = m_store, userId = *m_userId,
         entry = UnsentTranscriptStore::Entry{session, m_stopped->segments, true, m_stopped->meeting}] {
            Marked result{store.save(userId, entry)};
            // The kept file that would be offered as plainly unsent carries the mark beside it.
            if (result.saved && store.keepsAny(userId))
                result.marked = !store.markLeaving(userId);
            return result;
        });
    const Marked marked = co_await std::move(marking);
    if (!m_stopped || !(m_stopped->session == session))
        co_return false;
    setKeepFailure(marked.saved);
    if (marked.saved)
        scheduleKeep();
    if (!marked.marked)
        m_stopped->mayHaveArrived = false;
    co_return marked.marked;
}

void TranscriptKeeper::forget()
{
    const UploadSession session = m_stopped->session;
    setStopped(std::nullopt);
    setKeepFailure(std::nullopt);
    if (owns()) {
        m_sent.insert(session.uploadSessionId);
        m_writer.post([store = m_store, userId = *m_userId] { store.remove(userId); });
    }
}

void TranscriptKeeper::forgetKept(const UnsentTranscriptStore::Entry &entry)
{
    if (!owns())
        return;
    m_sent.insert(entry.session.uploadSessionId);
    m_writer.post([store = m_store, userId = *m_userId] { store.remove(userId); });
}

QCoro::Task<UnsentTranscriptStore::SetAside> TranscriptKeeper::setAside(UnsentTranscriptStore::Entry entry,
                                                                        QString heading)
{
    auto writing = m_writer.call<UnsentTranscriptStore::SetAside>(
        [store = m_store, userId = m_userId.value_or(QString()), entry = std::move(entry),
         heading = std::move(heading)] { return store.setAsideRefused(userId, entry, heading); });
    co_return co_await std::move(writing);
}

void TranscriptKeeper::setKeepFailure(const KeptFile::Failure &failure)
{
    const bool wasTold = m_keepFailure.has_value();
    if (failure)
        m_keepFailure = QStringLiteral("The transcript could not be kept on this computer: %1. It will be lost if "
                                       "Cobblewick quits before it is sent.")
                            .arg(*failure);
    else
        m_keepFailure.reset();
    if (failure && !wasTold)
        emit told(*m_keepFailure);
    emit keepFailureChanged();
}

} // namespace cobblewick
