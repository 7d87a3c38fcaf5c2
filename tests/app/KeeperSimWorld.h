#pragma once

// The world of the keeper simulation: up to two application processes (AppModels over the
// recording fakes, each with its own writer thread) on one folder of kept files and one
// backend, on virtual time, with a disk that can fill up or hang. Beside them the ledger of
// what the coach typed and what the captions heard, which checkPromises() holds against the
// backend, the processes' memory and the files.

#include "AppModelHarness.h"
#include "FileSizeLimit.h"
#include "GivenUpCalls.h"
#include "KeeperSimBackend.h"
#include "app/EditJournal.h"
#include "app/UnsentTranscriptStore.h"
#include "model/JsonCoding.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cctype>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>

namespace cobblewick::testing {

class KeeperSimWorld {
public:
    using Duration = Scheduler::Duration;

    struct Process {
        std::unique_ptr<AppModel> model;
        FakeCaptions *live = nullptr;
        std::shared_ptr<KeptWriter> writer;
        // The writer's jobs ended when the world last looked.
        quint64 jobsSeen = 0;
        // The account signed in, as the simulation expects it, and the world's count of
        // events when it did.
        std::optional<QString> account;
        int signedIn = 0;
        // Notes read since the sign-in, as a screen reads a note before it takes typing.
        QSet<QString> opened;
        // Fields typed since their last save: what a screen's save would send.
        QSet<KeeperSimBackend::Field> unsaved;
        // Every text typed here, as typingKey() names it.
        QSet<QString> typedHere;
        // The meetings this process made by recording them.
        QSet<QString> made;
        // The running recording's number and its lines.
        int recording = 0;
        QList<TranscriptSegmentDTO> lines;
        // The caption not final yet, if any, and its entry among the world's captions.
        std::optional<TranscriptSegmentDTO> interim;
        qsizetype interimCaption = -1;
        // Whether the recogniser commits that caption as the captions finish (a stop, an exit).
        bool finalAtFinish = true;
        // When the captions last changed, the meeting was listed while they ran, or the
        // keeper last wrote at once (a stop, an end).
        std::optional<Duration> lastChange;
    };

    // A field typed: the coach's latest text of it, what it replaced, and since when.
    struct Typed {
        QString account;
        QString kind;
        QString meetingId;
        QStringList texts; // every text typed, the latest last
        QString before; // the backend's text when the coach first typed
        Duration at{};
        int storesBefore = 0;
        // Owed no more: lost as the coach was told, or superseded by a change elsewhere.
        bool waived = false;
        // Seen on disk: a failed write never takes it off.
        bool kept = false;
        // The process the latest text was typed in.
        int process = 0;
    };
    struct Caption {
        QString account;
        QString meetingId;
        QString text;
        Duration at{};
        // After a quiet keep interval: on disk at once.
        bool prompt = false;
        bool waived = false;
        bool kept = false;
        bool interim = false;
        // The world's count of events when it came.
        int event = 0;
    };

    // The kinds of unkindness the world may show, all unless COBBLEWICK_SIM_WITHOUT names them
    // (comma-separated): interim (captions not final yet), unfinal (one never made final at a
    // Stop), create (creates stored and answered unclearly), read (reads failing),
    // forget (a backend that restarts and forgets its tokens), torn (a kill within a write),
    // flip (a byte flipped in a record synced), fields (typing into a note not read yet),
    // earlier (files an earlier version left).
    static bool has(const char *kind)
    {
        static const QStringList without =
            qEnvironmentVariable("COBBLEWICK_SIM_WITHOUT").split(u',', Qt::SkipEmptyParts);
        return !without.contains(QLatin1String(kind));
    }

    AppModelHarness h;
    KeeperSimBackend backend{h.peer};
    std::array<Process, 2> procs;
    std::map<std::tuple<QString, QString, QString>, Typed> typed;
    // (account, field, text) -> how often the coach typed it, and when last, in the count of
    // typings (a conflict resolved as the coach's own counts as typed then)
    QMap<QString, int> typings;
    QMap<QString, int> lastTyped;
    int typingCount = 0;
    QList<Caption> captions;
    // Everything the coach was told, by any process.
    QStringList told;
    // (account, name) -> how many clients of the name the coach asked for, however often it
    // pressed Add for them.
    QMap<std::pair<QString, QString>, int> clientsAsked;
    std::optional<FileSizeLimit> diskFull;
    // When the disk last took writes again (it was full, or hung).
    Duration diskBack{};
    int words = 0;
    int recordings = 0;
    // Captions and sign-ins, counted: which came first, where virtual time stands still.
    int events = 0;
    int steps = 0;

    static constexpr qint64 fullDiskLimit = 16;
    // The connections Qt's HTTP layer opens to one server at most.
    static constexpr int connectionsPerHost = 6;

    // A digest of what each step did and left: its name, the requests and calls it made (in
    // any order: two reads at once may reach the backend either way), what the backend holds
    // and what the coach was told. The same seed gives the same trace, on any machine.
    QCryptographicHash trace{QCryptographicHash::Sha1};

    void traceStep(const std::string &step)
    {
        // Stamps in names, and the wall-clock time a recording is named by.
        static const QRegularExpression stamp(QStringLiteral("\\d{8}T\\d{6}Z(-\\d+)?|\\d{1,2}:\\d{2}\\W{1,3}[AP]M"));
        QStringList calls = h.log->mid(m_traced);
        m_traced = h.log->size();
        calls.sort();
        QStringList state{QString::fromStdString(step), calls.join(u'|')};
        for (const auto &[id, m] : backend.meetings)
            state << id << m.title << m.notes << QString::fromUtf8(QJsonDocument(m.transcript).toJson());
        for (auto c = backend.clientNotes.cbegin(); c != backend.clientNotes.cend(); ++c)
            state << c.key() << c.value();
        for (auto c = backend.clientNames.cbegin(); c != backend.clientNames.cend(); ++c)
            state << c.key() << c.value() << backend.clientEmails.value(c.key());
        for (const auto &[id, added] : backend.addedClients)
            state << id << added.first << added.second;
        state << backend.violations << QStringList(told.mid(m_toldTraced)).replaceInStrings(stamp, QStringLiteral("T"));
        m_toldTraced = told.size();
        const QByteArray text = state.join(u'\n').replace(h.unsentFolder.path(), QStringLiteral("<folder>")).toUtf8();
        trace.addData(text);
        // COBBLEWICK_SIM_TRACE names a file that gets every step's trace, to compare two runs.
        static const QString traceFile = qEnvironmentVariable("COBBLEWICK_SIM_TRACE");
        if (traceFile.isEmpty())
            return;
        // Past a full disk's limit the file would lose the step; the writers are idle now.
        const bool full = diskFull.has_value();
        diskFull.reset();
        if (QFile f(traceFile); f.open(QIODevice::Append))
            f.write(text + "\n\n");
        if (full)
            diskFull.emplace(fullDiskLimit);
    }

    KeeperSimWorld()
    {
        // The harness's own model: the processes below take its place.
        h.model.reset();
        backend.has = &KeeperSimWorld::has;
        backend.typed = [this](const QString &account, const KeeperSimBackend::Field &field, const QString &text) {
            return typings.value(typingKey(account, field, text)) > 0;
        };
        backend.typedWhen = [this](const QString &account, const KeeperSimBackend::Field &field, const QString &text) {
            return lastTyped.value(typingKey(account, field, text), -1);
        };
        // A recording follows its meeting as listed, which may keep its journal.
        backend.listed = [this](const QString &account) {
            for (Process &p : procs) {
                if (p.model && p.account == account && p.model->activeSession())
                    p.lastChange = h.clock->now();
            }
        };
        startProcess(0);
    }

    ~KeeperSimWorld()
    {
        release();
        diskFull.reset();
        backend.down = false;
        while (backend.answerHeld(false)) { }
        settle();
        for (Process &p : procs)
            endProcess(p);
    }

    UnsentTranscriptStore store() const { return UnsentTranscriptStore(h.unsentFolder.path()); }

    // Each process signs in with a password of its own, which the backend's token carries: the
    // requests of two processes never look the same.
    QString password(const Process &p) const { return QStringLiteral("pw-%1").arg(&p - procs.data()); }

    // Runs the event loop until no call is under way but those the backend holds and every
    // writer that is not stuck is idle. The writers are drained here, before the loop runs
    // again, so that no outcome turns on how fast a thread or the disk is: a world that will
    // not settle is a failure of its own, never a run that goes on with work still open.
    // Whenever nothing else moves, the backend answers one request (answerNext()): replies
    // never race each other or the writers.
    void settle()
    {
        QElapsedTimer spent;
        spent.start();
        for (int quiet = 0; quiet < 3;) {
            // The jobs asked for so far end before the timers due run, and again before the
            // events: a job's end never lands amid them at a point that turns on real time.
            bool busy = drainWriters();
            h.clock->runDue();
            busy = drainWriters() || busy;
            QCoreApplication::processEvents();
            busy = drainWriters() || busy;
            int inFlight = 0;
            for (const Process &p : procs) {
                if (p.model)
                    inFlight += p.model->api().callsInFlight();
            }
            // A held request the client gave up on holds its connection until the client's HTTP
            // thread closes it: until then it would pass for a call still under way.
            const QList<HttpPeer::Request> heldNow = h.peer.heldRequests();
            for (auto given = m_givenUp.begin(); given != m_givenUp.end();) {
                const bool open = std::all_of(given->cbegin(), given->cend(), [&](quint64 serial) {
                    return std::any_of(heldNow.cbegin(), heldNow.cend(),
                                       [&](const HttpPeer::Request &r) { return r.serial == serial; });
                });
                given = open ? std::next(given) : m_givenUp.erase(given);
            }
            // Every call under way must be one the backend holds open, but for those queued
            // behind a client's held connections.
            if (const int held = int(heldNow.size());
                !m_givenUp.isEmpty() || inFlight < held || (inFlight > held && held < connectionsPerHost)) {
                busy = true;
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
            }
            // A request the backend holds has its time-out counted from its last upload
            // progress, which the HTTP thread reports after the backend has read it: let that
            // report land before virtual time moves on.
            if (backend.heldCount() > m_heldSeen) {
                for (QElapsedTimer landing; !landing.isValid() || landing.elapsed() < 50;) {
                    if (!landing.isValid())
                        landing.start();
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
                }
                busy = true;
            }
            m_heldSeen = backend.heldCount();
            quiet = busy ? 0 : quiet + 1;
            if (quiet == 3)
                gate();
            // Once nothing else moves, the backend answers one request.
            if (quiet == 3 && backend.answerNext())
                quiet = 0;
            if (spent.elapsed() > 120'000)
                qFatal("the world has not settled in two minutes");
        }
    }

    // Waits for each writer that is not stuck to end the jobs asked for so far; true when one had
    // any.
    bool drainWriters()
    {
        bool busy = false;
        for (Process &p : procs) {
            if (!p.writer || stuck(p))
                continue;
            if (!p.writer->isIdle() && !p.writer->waitUntilIdle(std::chrono::minutes(1)))
                qFatal("a writer that is not stuck has not ended its jobs in a minute");
            // A job that ended before this look is news as much as one still running: what
            // it answers waits in the event loop.
            if (const quint64 ended = p.writer->jobsEnded(); ended != p.jobsSeen) {
                p.jobsSeen = ended;
                busy = true;
            }
        }
        if (busy)
            stampWrites();
        return busy;
    }

    // The world's disk stamps what was written with times of its own, in the order the writers
    // ended it and by name among what one drain found: an order by modification time never
    // turns on whether two writes fell within one tick of the machine's clock.
    void stampWrites()
    {
        constexpr qint64 worldEpoch = 1'000'000'000; // 2001: older than any real write
        constexpr qint64 realFloor = 1'500'000'000;
        const QFileInfoList files = QDir(h.unsentFolder.path()).entryInfoList(QDir::Files, QDir::Name);
        for (const QFileInfo &file : files) {
            if (file.lastModified().toSecsSinceEpoch() < realFloor)
                continue;
            const timespec at{worldEpoch + ++m_stamps, 0};
            const timespec times[2] = {at, at};
            ::utimensat(AT_FDCWD, QFile::encodeName(file.filePath()).constData(), times, 0);
        }
    }

    void advance(Duration d)
    {
        const Duration step = std::chrono::milliseconds(100);
        for (Duration gone{}; gone < d; gone += step) {
            h.clock->advance(std::min(step, d - gone));
            settle();
        }
    }

    void startProcess(int i)
    {
        Process &p = procs[i];
        p = Process{};
        p.writer = std::make_shared<KeptWriter>();
        RecordingSeam recording = AppModelHarness::fakeSeam(h.log, h.clock);
        p.live = dynamic_cast<FakeCaptions *>(recording.live.get());
        p.live->finishing = [this, &p] {
            if (p.interim && p.finalAtFinish)
                caption(p, false, false);
        };
        p.model = std::make_unique<AppModel>(AppModel::Services{std::make_unique<APIClient>(h.peer.baseUrl(), h.clock),
                                                                *h.google, std::move(recording), h.unsentFolder.path(),
                                                                h.clock, p.writer});
        AppModel *model = p.model.get();
        QObject::connect(model, &AppModel::errorMessageChanged, model, [this, model] {
            if (model->errorMessage())
                told << *model->errorMessage();
        });
        QObject::connect(&model->editOutbox(), &EditOutbox::told, model, [this](const QString &text) { told << text; });
        QObject::connect(&model->transcriptKeeper(), &TranscriptKeeper::told, model,
                         [this](const QString &text) { told << text; });
        // A failed keep is tried again each keep interval until one succeeds: keeps of their own.
        QObject::connect(model, &AppModel::transcriptKeepFailureChanged, model,
                         [this, &p] { p.lastChange = h.clock->now(); });
        // As the screens: a text stored, whoever sent it, is saved; no save of it waits.
        QObject::connect(&model->editOutbox(), &EditOutbox::stored, model,
                         [this, &p](const EditOutbox::Key &key, const EditOutbox::Fields &fields) {
                             if (!p.account)
                                 return;
                             for (auto field = p.unsaved.begin(); field != p.unsaved.end();) {
                                 const auto t = typed.find({*p.account, field->first, meetingOf(*field)});
                                 const bool same = keyOf(*field) == key && t != typed.end()
                                     && fields.value(fieldName(field->first)) == t->second.texts.last();
                                 field = same ? p.unsaved.erase(field) : std::next(field);
                             }
                         });
        QObject::connect(&model->editOutbox(), &EditOutbox::editsKeepFailureChanged, model, [this, model] {
            if (model->editOutbox().editsKeepFailure())
                told << *model->editOutbox().editsKeepFailure();
        });
        // Started on a frozen disk, its writer waits behind the ended one's writes; started
        // beside another that waits, the disk thaws.
        if (!m_thawing.empty()) {
            if (m_stuck)
                thaw();
            else
                stick(p);
        }
    }

    // The process ends as the application ends after its exit steps, or is killed: then only
    // what its files held at that moment is left of it.
    // torn: the files as a kill within a write leaves them, in place of what they hold.
    void endProcess(Process &p, bool killed = false, const std::map<QString, std::optional<QByteArray>> &torn = {})
    {
        if (!p.model)
            return;
        std::map<QString, std::optional<QByteArray>> files;
        // Ended while its writer hangs, it leaves what the disk held, told unkept unless it came
        // within the bound of a write: what it handed the writer lands at the thaw, or not.
        std::vector<Files> thawing;
        if (stuck(p)) {
            for (const QString &account : std::as_const(m_stuck->accounts))
                files.merge(accountFiles(account));
            waiveUnkept(p, true);
            thawing = releaseEnding(files);
        }
        if (killed && p.account)
            files.merge(accountFiles(*p.account));
        for (const auto &[path, bytes] : torn)
            files[path] = bytes;
        waiveUnkept(p);
        if (killed && p.account)
            waiveUndue(*p.account, !torn.empty());
        // Nothing more of it reaches the backend. Its tasks end before it goes (it must
        // outlive them): the held writes fail (a connection dropped before a reply would have
        // Qt send them again), and the calls that follow find no backend.
        // The backend answers them with a failure rather than by dropping connections: a
        // dropped connection the other process keeps alive would fail its next call or not,
        // as its HTTP thread noticed the drop in time or not.
        while (backend.answerHeld(false)) { }
        settle();
        backend.gone = true;
        settle();
        backend.gone = false;
        p.model.reset();
        if (!p.writer->waitUntilIdle(std::chrono::minutes(1)))
            qFatal("the ending process's writer has not ended its jobs in a minute");
        // What the disk held stays as it was, full or not.
        land(files);
        p = Process{};
        if (!thawing.empty()) {
            m_thawing = std::move(thawing);
            // The other process's writes would wait for the disk too: it thaws now.
            if (std::any_of(procs.cbegin(), procs.cend(), [](const Process &q) { return q.model != nullptr; }))
                thaw();
        }
        settle();
    }

    // The files of an account's keeping, and what each holds (none: absent).
    std::map<QString, std::optional<QByteArray>> accountFiles(const QString &account) const
    {
        std::map<QString, std::optional<QByteArray>> files;
        QStringList paths{procs[0].model ? procs[0].model->editOutbox().filePath(account) : editsPath(account)};
        const UnsentTranscriptStore s = store();
        for (const auto &[id, meeting] : backend.meetings)
            paths << s.filePath(account, id) << s.journalPath(account, id) << s.leavingMarkPath(account, id);
        for (const QString &path : std::as_const(paths)) {
            QFile f(path);
            files[path] = f.open(QIODevice::ReadOnly) ? std::optional(f.readAll()) : std::nullopt;
        }
        return files;
    }

    QString editsPath(const QString &account) const
    {
        for (const Process &p : procs) {
            if (p.model)
                return p.model->editOutbox().filePath(account);
        }
        return KeptFile::accountPath(h.unsentFolder.path(), account, u"edits-", u".json");
    }

    void fillDisk(bool full)
    {
        if (full) {
            diskFull.emplace(fullDiskLimit);
        } else {
            diskFull.reset();
            diskBack = h.clock->now();
        }
        settle();
    }

    // A job on the process's writer that blocks it until release().
    void stick(Process &p)
    {
        if (m_stuck || !p.writer)
            return;
        m_stuck = std::make_shared<Stuck>();
        m_stuck->writer = p.writer.get();
        if (p.account)
            m_stuck->accounts.insert(*p.account);
        p.writer->post([stuck = m_stuck] {
            std::unique_lock lock(stuck->mutex);
            stuck->wake.wait(lock, [&] { return stuck->released; });
        });
    }
    void release()
    {
        thaw();
        if (!m_stuck)
            return;
        {
            std::lock_guard lock(m_stuck->mutex);
            m_stuck->released = true;
        }
        m_stuck->wake.notify_all();
        m_stuck.reset();
        diskBack = h.clock->now();
        settle();
    }
    bool stuck(const Process &p) const { return m_stuck && m_stuck->writer == p.writer.get(); }
    // The stuck writer may hold the account's writes in its queue: its process had the account
    // signed in since it stuck. Until it ends, the account's files may be what those replace.
    bool stuckOn(const QString &account) const { return m_stuck && m_stuck->accounts.contains(account); }
    // Past this since a text came, a keep that the stuck writer holds is told unkept: a keep
    // handed to the writer (at once, or within `within`) and not ended within keepBound.
    static bool toldStuckBy(Duration since, Duration within)
    {
        return since >= within + Duration(KeptWriter::keepBound);
    }

    // The hang ends and the writer's queued jobs land, but no process sees their outcome yet:
    // what a kill right after them leaves.
    void releaseUnseen()
    {
        if (!m_stuck)
            return;
        KeptWriter *writer = m_stuck->writer;
        {
            std::lock_guard lock(m_stuck->mutex);
            m_stuck->released = true;
        }
        m_stuck->wake.notify_all();
        m_stuck.reset();
        diskBack = h.clock->now();
        if (!writer->waitUntilIdle(std::chrono::minutes(1)))
            qFatal("a writer released has not ended its jobs in a minute");
        stampWrites();
    }

    using Files = std::map<QString, std::optional<QByteArray>>;

    // A mark in the stuck writer's queue: what the world handed it so far ends before it.
    void gate()
    {
        if (!m_stuck)
            return;
        m_stuck->writer->post([stuck = m_stuck] {
            std::lock_guard lock(stuck->mutex);
            if (!stuck->ending)
                return;
            Files now;
            for (const auto &[path, bytes] : stuck->landed.front())
                now[path] = read(path);
            stuck->landed.push_back(std::move(now));
        });
    }

    // The stuck writer's process ends: the writes it handed over run on what the disk held
    // (`held`, after any earlier thaw's), as they would land once the disk thaws. Each state
    // they may leave (none landed, up to each mark, all), as the files that differ from held.
    std::vector<Files> releaseEnding(Files &held)
    {
        // An earlier process's writes, handed over first, land first and whole.
        const Files earlier = m_thawing.empty() ? Files() : m_thawing.back();
        m_thawing.clear();
        for (const auto &[path, bytes] : earlier) {
            if (!held.contains(path))
                held[path] = read(path);
        }
        Files base = held;
        for (const auto &[path, bytes] : earlier)
            base[path] = bytes;
        land(earlier);
        const std::shared_ptr<Stuck> stuck = m_stuck;
        {
            std::lock_guard lock(stuck->mutex);
            stuck->ending = true;
            stuck->landed = {base};
        }
        gate();
        releaseUnseen();
        // Its process sees their outcomes before it goes on to its end, as at any release.
        settle();
        std::vector<Files> states;
        for (const Files &landed : stuck->landed) {
            Files state = earlier;
            for (const auto &[path, bytes] : landed) {
                if (bytes != base.at(path))
                    state[path] = bytes;
            }
            if (states.empty() || states.back() != state)
                states.push_back(std::move(state));
        }
        return states;
    }

    static std::optional<QByteArray> read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? std::optional(f.readAll()) : std::nullopt;
    }

    // The files as given (none: removed), whether the disk is full or not.
    void land(const Files &files)
    {
        const bool full = diskFull.has_value();
        diskFull.reset();
        for (const auto &[path, bytes] : files) {
            if (!bytes)
                QFile::remove(path);
            else if (QFile f(path); f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                f.write(*bytes);
        }
        if (full)
            diskFull.emplace(fullDiskLimit);
    }

    // The frozen disk thaws: the writes of ended processes land up to the mark at `permille`
    // of their states, all of them unless told; first: up to the first that changes a file,
    // the write the kernel held as its process ended.
    void thaw(int permille = 1000, bool first = false)
    {
        if (m_thawing.empty())
            return;
        const std::vector<Files> states = std::exchange(m_thawing, {});
        const size_t at = first ? 1 : states.size() * size_t(permille) / 1000;
        land(states.at(std::min(states.size() - 1, at)));
    }
    bool frozen() const { return !m_thawing.empty(); }

    // --- The coach's words --------------------------------------------------------------------

    static EditOutbox::Key keyOf(const KeeperSimBackend::Field &field)
    {
        const EditOutbox::Kind kind = field.first == QLatin1String("notes") ? EditOutbox::Kind::notes
            : field.first == QLatin1String("title")                         ? EditOutbox::Kind::title
                                                                            : EditOutbox::Kind::client;
        return EditOutbox::Key{kind, field.second};
    }
    // The coach chose between their text and the backend's for the item's fields. Keeping
    // their own is asking for it once more: over the change made elsewhere, it may be stored
    // again.
    void coachChose(const QString &account, const EditOutbox::Conflict &conflict, bool mine)
    {
        for (auto f = conflict.theirs.cbegin(); f != conflict.theirs.cend(); ++f) {
            const EditOutbox::Key &key = conflict.key;
            const QString kind = key.kind == EditOutbox::Kind::notes ? QStringLiteral("notes")
                : key.kind == EditOutbox::Kind::title                ? QStringLiteral("title")
                : f.key() == EditOutbox::nameField                   ? QStringLiteral("name")
                : f.key() == EditOutbox::emailField                  ? QStringLiteral("email")
                                                                     : QStringLiteral("client");
            const KeeperSimBackend::Field field{kind, key.id};
            backend.coachSaw(field);
            if (mine && conflict.mine.contains(f.key())) {
                ++typings[typingKey(account, field, conflict.mine.value(f.key()))];
                lastTyped.insert(typingKey(account, field, conflict.mine.value(f.key())), ++typingCount);
            }
        }
    }
    static QString fieldName(const QString &kind)
    {
        return kind == QLatin1String("client") ? EditOutbox::notesPrivateField
            : kind == QLatin1String("name")    ? EditOutbox::nameField
            : kind == QLatin1String("email")   ? EditOutbox::emailField
                                               : EditOutbox::textField;
    }
    QString backendText(const QString &account, const QString &kind, const QString &meetingId) const
    {
        if (KeeperSimBackend::ofClient(kind))
            return backend.clientText(account, kind);
        const KeeperSimBackend::Meeting &m = backend.meetings.at(meetingId);
        return kind == QLatin1String("title") ? m.title : m.notes;
    }

    // The meeting of a field ("" for the client's).
    QString meetingOf(const KeeperSimBackend::Field &field) const
    {
        if (field.first == QLatin1String("title"))
            return field.second;
        for (const auto &[id, meeting] : backend.meetings) {
            if (field.first == QLatin1String("notes") && meeting.noteId == field.second)
                return id;
        }
        return QString();
    }

    // The meeting a slot names among the account's, or none.
    std::optional<QString> meetingAt(const QString &account, int slot) const
    {
        const QStringList ids = backend.meetingsOf(account);
        if (ids.isEmpty())
            return std::nullopt;
        return ids.at(slot % ids.size());
    }

    // The account's meetings whose transcript a file keeps.
    QStringList keptMeetings(const QString &account) const
    {
        const UnsentTranscriptStore s = store();
        QStringList ids;
        for (const QString &id : backend.meetingsOf(account)) {
            if (QFile::exists(s.filePath(account, id)) || QFile::exists(s.journalPath(account, id)))
                ids << id;
        }
        return ids;
    }

    // The coach's typing reaches the keeper as a screen hands it over: on the text the screen
    // shows (the coach's, else what the application read). False when the screen takes none.
    // Unread: into a note the process has not read, as the screen of a meeting takes notes
    // before its note is known.
    bool type(Process &p, const QString &kind, const QString &meetingId, const std::function<QString(QString)> &edit,
              bool unread = false)
    {
        const QString account = *p.account;
        const KeeperSimBackend::Field field = backend.fieldOf(account, kind, meetingId);
        const bool notRead = kind == QLatin1String("notes") && !p.opened.contains(meetingId);
        const EditOutbox::Key key =
            notRead && unread ? EditOutbox::Key{EditOutbox::Kind::unreadNotes, meetingId} : keyOf(field);
        if (notRead && !unread) {
            QCoro::connect(p.model->note(meetingId), p.model.get(), [](auto) {});
            settle();
            p.opened << meetingId;
        }
        const QString owner = KeeperSimBackend::ofClient(kind) ? field.second : meetingId;
        Typed &t = typed[{account, kind, meetingId}];
        if (t.texts.isEmpty())
            t = Typed{account, kind, meetingId, {}, backend.lastRead.value(field)};
        // The screen of this process shows its held text, else what it last read or stored;
        // an edit that leaves that text as it is reaches nothing.
        std::optional<QString> held = p.model->editOutbox().shown(key, fieldName(kind));
        if (kind == QLatin1String("title") && !p.model->editOutbox().held(key, fieldName(kind))) {
            if (const std::optional<QString> listed = listedTitle(p, t, field))
                held = listed;
        }
        const QString shown = held.value_or(t.texts.isEmpty() ? t.before : t.texts.last());
        if (shown == backendText(account, kind, meetingId))
            backend.coachSaw(field);
        const QString text = edit(shown);
        if (text == shown)
            return false;
        // The profile sheet takes no empty name.
        if (kind == QLatin1String("name") && text.trimmed().isEmpty())
            return false;
        t.texts << text;
        t.at = h.clock->now();
        t.storesBefore = int(backend.stores.value(account).value(field).count(text));
        t.waived = false;
        t.kept = false;
        t.process = int(&p - procs.data());
        ++typings[typingKey(account, field, text)];
        lastTyped.insert(typingKey(account, field, text), ++typingCount);
        p.typedHere << typingKey(account, field, text);
        p.unsaved << field;
        p.model->editOutbox().edit(key, EditOutbox::Fields{{fieldName(kind), text}}, owner);
        settle();
        // Taken back to the text the process last knew, the typing is let go: the coach's
        // change is none, and replaces no change made since (elsewhere, or in the other
        // process). A text this process's own store may have left there is no such change.
        const QString there = backendText(account, kind, meetingId);
        if (!p.model->editOutbox().held(key, fieldName(kind)) && there != text
            && !p.typedHere.contains(typingKey(account, field, there)))
            t.waived = true;
        return true;
    }

    // The coach types a word at the end of the field.
    bool typeWord(Process &p, const QString &kind, const QString &meetingId, bool unread = false)
    {
        const QString word = QStringLiteral("w%1.").arg(++words);
        return type(
            p, kind, meetingId,
            [&](const QString &shown) { return shown.isEmpty() ? word : shown + QLatin1Char(' ') + word; }, unread);
    }

    // A title no longer held shows as the process lists its meeting, as its screen is seeded
    // from the list: never older than the coach's own title this process stored last.
    std::optional<QString> listedTitle(const Process &p, const Typed &t, const KeeperSimBackend::Field &field)
    {
        const QList<Meeting> &meetings = p.model->meetings();
        const auto m = std::find_if(meetings.cbegin(), meetings.cend(),
                                    [&](const Meeting &meeting) { return meeting.id == t.meetingId; });
        if (m == meetings.cend() || !m->title)
            return std::nullopt;
        const QString there = backendText(t.account, t.kind, t.meetingId);
        if (!t.texts.isEmpty() && t.texts.last() == there && *m->title != there && t.process == &p - procs.data()
            && p.typedHere.contains(typingKey(t.account, field, there)))
            m_shownOlder << QStringLiteral("the title of %1 shows \"%2\" where the coach's own \"%3\" is stored")
                                .arg(t.meetingId, *m->title, there);
        return m->title;
    }

    // Undo: the text before the last typing, back to what the backend held when typing began.
    bool undo(Process &p, const QString &kind, const QString &meetingId)
    {
        const auto t = typed.find({*p.account, kind, meetingId});
        if (t == typed.end())
            return false;
        const QStringList texts = t->second.texts;
        const QString back = texts.size() >= 2 ? texts.at(texts.size() - 2) : t->second.before;
        return type(p, kind, meetingId, [&](const QString &) { return back; });
    }

    static QString typingKey(const QString &account, const KeeperSimBackend::Field &field, const QString &text)
    {
        return account + QLatin1Char('/') + field.first + QLatin1Char('/') + field.second + QLatin1Char('/') + text;
    }

    // The screen's save of a field typed since its last one.
    void save(Process &p, const QString &kind, const QString &meetingId)
    {
        const KeeperSimBackend::Field field = backend.fieldOf(*p.account, kind, meetingId);
        const auto t = typed.find({*p.account, kind, meetingId});
        if (!p.unsaved.remove(field) || t == typed.end())
            return;
        const QString text = t->second.texts.last();
        AppModel &model = *p.model;
        if (kind == QLatin1String("notes"))
            QCoro::connect(model.saveRawNotes(meetingId,
                                              p.opened.contains(meetingId) ? std::optional(field.second) : std::nullopt,
                                              text),
                           &model, [](bool) {});
        else if (kind == QLatin1String("title"))
            QCoro::connect(model.setMeetingTitle(meetingId, text), &model, [](auto) {});
        else
            QCoro::connect(model.updateClient(field.second, EditOutbox::Fields{{fieldName(kind), text}}), &model,
                           [](auto) {});
        settle();
    }

    // The client's profile sheet: the coach types into its name, e-mail or both, and its save
    // sends, in one edit, those the coach changed as the sheet shows them.
    void editProfile(Process &p, bool name, bool email)
    {
        const QString account = *p.account;
        if (name)
            typeWord(p, QStringLiteral("name"), QString());
        if (email)
            typeWord(p, QStringLiteral("email"), QString());
        EditOutbox::Fields fields;
        QString client;
        for (const QString &kind : {QStringLiteral("name"), QStringLiteral("email")}) {
            const KeeperSimBackend::Field field = backend.fieldOf(account, kind, QString());
            client = field.second;
            if (!(kind == QLatin1String("name") ? name : email))
                continue;
            const auto t = typed.find({account, kind, QString()});
            const QString last =
                t != typed.end() && !t->second.texts.isEmpty() ? t->second.texts.last() : backend.lastRead.value(field);
            fields.insert(fieldName(kind), p.model->editOutbox().shown(keyOf(field), fieldName(kind)).value_or(last));
            p.unsaved.remove(field);
        }
        QCoro::connect(p.model->updateClient(client, fields), p.model.get(), [](auto) {});
        settle();
    }

    // Another device changes the field: the coach's text the backend held is owed no more.
    void changeElsewhere(const QString &account, const QString &kind, const QString &meetingId, const QString &text)
    {
        const auto t = typed.find({account, kind, meetingId});
        if (t != typed.end() && !t->second.texts.isEmpty()
            && t->second.texts.last() == backendText(account, kind, meetingId))
            t->second.waived = true;
        backend.changeElsewhere(account, kind, meetingId, text);
    }

    // A new caption line of the running recording; or, with interim, its words not final
    // yet (again: other words), as the recogniser shows them before it commits the line in
    // words of its own.
    void caption(Process &p, bool interim = false, bool settled = true)
    {
        const int n = int(p.lines.size());
        const qint64 startMs = 1000 * n;
        const Duration now = h.clock->now();
        // A change a keep interval after the last keep began is kept at once, any other within
        // a keep interval. A keep begins at most a keep interval after a change (a caption,
        // or the meeting as listed): after two quiet ones, none began in the last.
        const Duration quiet = 2 * Duration(AppModel::keepInterval);
        const bool prompt = (!p.lastChange || now - *p.lastChange >= quiet) && !p.model->transcriptKeepFailure();
        p.lastChange = now;
        // What the coach saw of the line before is owed no more once other words take its place.
        if (p.interimCaption >= 0)
            captions[p.interimCaption].waived = true;
        p.interimCaption = -1;
        if (interim) {
            const QString text = QStringLiteral("r%1-l%2 ~%3.").arg(p.recording).arg(n).arg(++words);
            p.interim =
                TranscriptSegmentDTO{QStringLiteral("mic"), QStringLiteral("coach"), startMs, startMs + 700, text, 0.5};
            p.interimCaption = captions.size();
            captions << Caption{*p.account, p.model->activeSession()->meetingId, text, now, prompt, false, false, true,
                                ++events};
            p.live->setInterim({*p.interim});
            settle();
            return;
        }
        const QString text = QStringLiteral("r%1-l%2.").arg(p.recording).arg(n);
        p.lines << TranscriptSegmentDTO{
            QStringLiteral("mic"), QStringLiteral("coach"), startMs, startMs + 700, text, 0.9};
        captions << Caption{*p.account, p.model->activeSession()->meetingId, text, now, prompt, false, false, false,
                            ++events};
        // The committed line replaces the caption not final yet in the same signal's wake.
        p.interim.reset();
        p.live->setLines(p.lines);
        p.live->setInterim({});
        if (settled)
            settle();
    }

    void began(Process &p)
    {
        if (!p.model->activeSession())
            return;
        p.recording = ++recordings;
        // A meeting recorded again: its start read (the last read of its transcript) tells what
        // the recording may replace.
        if (const UploadSession &session = *p.model->activeSession(); session.uploadSessionId == session.meetingId)
            backend.startRead[p.recording] = backend.transcriptRead.value(session.meetingId);
        p.lines.clear();
        p.interim.reset();
        p.interimCaption = -1;
        p.live->setInterim({});
        // The captions begin anew, as the live transcript does at a start: a change.
        if (!p.live->lines().isEmpty()) {
            p.live->setLines({});
            p.lastChange = h.clock->now();
        }
    }

    // --- An earlier version's files --------------------------------------------------------

    // A record of the earlier version's journal, from the format's bytes: the CRC-16
    // (ISO 3309) of the compact JSON in four hex digits, a space, the JSON, a line feed.
    static QByteArray earlierRecord(const QJsonObject &object)
    {
        const QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Compact);
        return QByteArray::number(qChecksum(json, Qt::ChecksumIso3309), 16).rightJustified(4, '0') + ' ' + json + '\n';
    }

    // A new recording of the meeting by an earlier version: its lines, in the ledger as
    // captions kept at once, and its session, as that version wrote them (no recording id).
    std::pair<QJsonObject, QJsonArray> earlierRecording(const QString &account, const QString &meetingId, int lines)
    {
        const int n = ++recordings;
        QJsonArray segments;
        for (int i = 0; i < lines; ++i) {
            const QString text = QStringLiteral("r%1-l%2.").arg(n).arg(i);
            segments.append(QJsonObject{{"channel", "mic"},
                                        {"speakerLabel", "coach"},
                                        {"startMs", 1000 * i},
                                        {"endMs", 1000 * i + 700},
                                        {"text", text},
                                        {"confidence", 0.9}});
            captions << Caption{account, meetingId, text, h.clock->now(), true, false, false, false, ++events};
        }
        const QJsonObject session{{"uploadSessionId", meetingId},
                                  {"meetingId", meetingId},
                                  {"noteId", backend.meetings.at(meetingId).noteId}};
        return {session, segments};
    }

    // What an earlier version, run on the folder while no process of the account runs, leaves
    // as it is killed recording a meeting: its one running journal of the account; and maybe
    // the stopped file of another meeting whose upload failed, its one of that kind.
    void leaveEarlierFiles(const QString &account, const QString &recorded, const std::optional<QString> &stopped,
                           int lines)
    {
        const UnsentTranscriptStore s = store();
        QDir().mkpath(h.unsentFolder.path());
        const auto [session, segments] = earlierRecording(account, recorded, lines);
        QByteArray journal = earlierRecord(QJsonObject{{"session", session}});
        for (const QJsonValue &line : segments)
            journal += earlierRecord(QJsonObject{{"add", line}});
        if (QFile f(s.legacyJournalPath(account)); f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(journal);
        if (!stopped)
            return;
        const auto [stoppedSession, stoppedSegments] = earlierRecording(account, *stopped, lines);
        if (QFile f(s.legacyFilePath(account)); f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(QJsonDocument(QJsonObject{{"session", stoppedSession}, {"segments", stoppedSegments}}).toJson());
    }

    // --- The promises ----------------------------------------------------------------------

    // The file holds the whole text, as a JSON string or a line: not only the start of a
    // longer one.
    static bool fileHolds(const QString &path, const QString &text)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        const QByteArray bytes = f.readAll();
        const QByteArray wanted = text.toUtf8();
        for (qsizetype at = bytes.indexOf(wanted); at >= 0; at = bytes.indexOf(wanted, at + 1)) {
            const qsizetype end = at + wanted.size();
            if (end == bytes.size() || bytes.at(end) == '"' || bytes.at(end) == '\n')
                return true;
        }
        return false;
    }

    // The account's file of held edits, as the application reads it, holds the text as the
    // field's text (not only as the text it began from, nor as another field's): under its
    // item, or under its meeting while the note was not read.
    bool editsHold(const Typed &t, const QString &text) const
    {
        QFile f(editsPath(t.account));
        if (!f.open(QIODevice::ReadOnly))
            return false;
        EditJournal::Entries entries;
        try {
            entries = EditJournal::read(f.readAll());
        } catch (const DecodingError &) {
            return false;
        }
        const QString id = keyOf(backend.fieldOf(t.account, t.kind, t.meetingId)).id;
        return std::any_of(entries.keyValueBegin(), entries.keyValueEnd(), [&](const auto &entry) {
            const EditJournal::Where &where = entry.first;
            return (where.id == id || where.id == t.meetingId) && where.field == fieldName(t.kind)
                && entry.second.text == text;
        });
    }

    // A file of the folder the coach was told of holds the text.
    bool setAside(const QString &text) const
    {
        const QDir folder(h.unsentFolder.path());
        for (const QString &name : folder.entryList(QDir::Files)) {
            const bool toldOf =
                std::any_of(told.cbegin(), told.cend(), [&](const QString &t) { return t.contains(name); });
            if (toldOf && fileHolds(folder.filePath(name), text))
                return true;
        }
        return false;
    }

    // The process keeps the account's files (no other process does).
    static bool keepsFiles(const Process &p)
    {
        const std::optional<QString> &failure = p.model->editOutbox().editsKeepFailure();
        return !failure || !failure->contains(QLatin1String("another Cobblewick process"));
    }

    // What a process lets go of at its end or sign-out that its files do not hold, though it
    // told the coach they cannot: lost, as told.
    // hung: its writer hangs, and whatever it holds that is not on disk is unkept.
    void waiveUnkept(Process &p, bool hung = false)
    {
        if (!p.model || !p.account)
            return;
        const bool toldUnkept = hung || p.model->editOutbox().editsKeepFailure().has_value();
        const bool transcriptUnkept = hung || p.model->transcriptKeepFailure().has_value() || !keepsFiles(p);
        for (auto &[key, t] : typed) {
            if (!t.texts.isEmpty() && t.account == *p.account && toldUnkept && !editsHold(t, t.texts.last()))
                t.waived = true;
        }
        const UnsentTranscriptStore s = store();
        for (Caption &c : captions) {
            if (c.account == *p.account && transcriptUnkept && !fileHolds(s.journalPath(c.account, c.meetingId), c.text)
                && !fileHolds(s.filePath(c.account, c.meetingId), c.text))
                c.waived = true;
        }
    }

    // A kill loses what was not due on disk yet: typing of the last keepWithin, captions of
    // the last keep interval that did not come after a quiet one.
    // Within a write, the kill loses what that write was to keep: typing of keepWithin up to
    // now, and captions of the keep interval, prompt ones too.
    void waiveUndue(const QString &account, bool withinWrite = false)
    {
        const Duration now = h.clock->now();
        for (auto &[key, t] : typed) {
            if (t.account == account
                && (now - t.at < EditOutbox::keepWithin || (withinWrite && now - t.at == EditOutbox::keepWithin)))
                t.waived = true;
        }
        for (Caption &c : captions) {
            if (c.account == account && (!c.prompt || withinWrite) && now - c.at < AppModel::keepInterval)
                c.waived = true;
        }
    }

    // The process writes (what `write` makes it keep) and is killed within that write, when
    // `permille` of the bytes it appends are on disk: a torn record. A file it replaces whole
    // is left as it was (the replacement is made aside and renamed). No write within
    // keepWithin (or a keep told failed before): a kill after it.
    void killWithinWrite(Process &p, const std::function<void()> &write, int permille)
    {
        settle();
        const std::map<QString, std::optional<QByteArray>> before = accountFiles(*p.account);
        write();
        std::map<QString, std::optional<QByteArray>> torn;
        // A write that keeps again what the coach was told is not kept is no promise yet.
        const bool toldUnkept =
            p.model->editOutbox().editsKeepFailure().has_value() || p.model->transcriptKeepFailure().has_value();
        for (Duration gone{}; !toldUnkept && torn.empty() && gone <= EditOutbox::keepWithin;) {
            for (const auto &[path, bytes] : accountFiles(*p.account)) {
                const auto was = before.find(path);
                const std::optional<QByteArray> old = was == before.end() ? std::nullopt : was->second;
                if (bytes == old)
                    continue;
                const QByteArray start = old.value_or(QByteArray());
                if (bytes && bytes->startsWith(start))
                    torn[path] = start + bytes->mid(start.size(), (bytes->size() - start.size()) * permille / 1000);
                else
                    torn[path] = old;
                break;
            }
            if (torn.empty()) {
                advance(std::chrono::milliseconds(100));
                gone += std::chrono::milliseconds(100);
            }
        }
        endProcess(p, true, torn);
    }

    // Every text typed, not only a field's latest, and each caption.
    QStringList ledgerTexts() const
    {
        QStringList texts;
        for (const auto &[key, t] : typed)
            texts << t.texts;
        for (const Caption &c : captions)
            texts << c.text;
        return texts;
    }

    // The texts of the account owed now that the file's bytes hold whole: each field's latest
    // text and each caption.
    QStringList owedIn(const QString &path, const QString &account) const
    {
        QStringList texts;
        for (const auto &[key, t] : typed) {
            if (t.account == account && !t.texts.isEmpty() && !t.waived && fileHolds(path, t.texts.last()))
                texts << t.texts.last();
        }
        for (const Caption &c : captions) {
            if (c.account == account && !c.waived && fileHolds(path, c.text))
                texts << c.text;
        }
        return texts;
    }

    // Flips a bit of the byte at `permille` of the file's records that end in a line feed (of
    // its last one alone with `last`), texts' and quotes too; not in the last, below 500‰ it
    // lands in the texts and their quotes (when one is there). Returns, of texts, those whose
    // bytes or quotes it hit, each with the byte hit (-1: its opening quote, its size: its
    // closing one).
    QHash<QString, qsizetype> flip(const QString &path, const QStringList &texts, bool last, int permille, int bit)
    {
        QHash<QString, qsizetype> hit;
        QFile f(path);
        if (!f.open(QIODevice::ReadWrite))
            return hit;
        QByteArray bytes = f.readAll();
        const qsizetype end = bytes.lastIndexOf('\n') + 1;
        if (end == 0)
            return hit;
        // Where each text stands, its quotes and all.
        QList<std::pair<qsizetype, QString>> quoted;
        QList<qsizetype> textBytes;
        const auto size = [](const QString &text) { return text.toUtf8().size() + 2; };
        for (const QString &text : texts) {
            const QByteArray wanted = '"' + text.toUtf8() + '"';
            for (qsizetype at = bytes.indexOf(wanted); at >= 0 && at + wanted.size() <= end;
                 at = bytes.indexOf(wanted, at + 1)) {
                quoted << std::pair(at, text);
                for (qsizetype i = at; i < at + wanted.size(); ++i)
                    textBytes << i;
            }
        }
        qsizetype at = last && end > 1 ? bytes.lastIndexOf('\n', end - 2) + 1 : 0;
        at += (end - at) * permille / 1000;
        if (!last && permille < 500 && !textBytes.isEmpty())
            at = textBytes.at(textBytes.size() * permille / 500);
        for (const auto &[from, text] : std::as_const(quoted)) {
            if (at >= from && at < from + size(text))
                hit.insert(text, at - from - 1);
        }
        bytes[at] = char(bytes.at(at) ^ (1 << bit));
        f.seek(0);
        f.write(bytes);
        return hit;
    }

    // A file the coach was told of since `toldFrom` holds what a reader can give back of a
    // text whose byte `at` was damaged: each word of letters before and after it, a word the
    // damage cut in two as its two parts. Words without letters are let go, as a reader takes
    // them for numbers once damage broke their quotes.
    bool setAsideDamaged(const QString &text, qsizetype at, qsizetype toldFrom) const
    {
        const QStringList since = told.mid(toldFrom);
        const QByteArray bytes = text.toUtf8();
        QList<QByteArray> parts = bytes.first(std::max<qsizetype>(at, 0)).split(' ');
        parts += bytes.sliced(std::min(at + 1, bytes.size())).split(' ');
        parts.removeIf([](const QByteArray &part) {
            return std::none_of(part.cbegin(), part.cend(), [](char c) { return std::isalpha(uchar(c)) != 0; });
        });
        const QDir folder(h.unsentFolder.path());
        for (const QString &name : folder.entryList(QDir::Files)) {
            QFile f(folder.filePath(name));
            if (std::none_of(since.cbegin(), since.cend(), [&](const QString &t) { return t.contains(name); })
                || !f.open(QIODevice::ReadOnly))
                continue;
            const QByteArray held = f.readAll();
            if (std::all_of(parts.cbegin(), parts.cend(), [&](const QByteArray &part) { return held.contains(part); }))
                return true;
        }
        return false;
    }

    // Each text is, once the process started again has signed in, on the backend, held by a
    // process of the account, or in a file the coach was told of: bytes left in the damaged
    // file offer nothing. A text whose own bytes were hit (hit) may be told as damaged, in
    // what the coach was told since `toldFrom`.
    void checkDamageTold(const QStringList &texts, const QString &account, const QHash<QString, qsizetype> &hit,
                         qsizetype toldFrom)
    {
        for (const QString &text : texts) {
            bool stored = std::any_of(backend.storedLines.cbegin(), backend.storedLines.cend(),
                                      [&](const QSet<QString> &lines) { return lines.contains(text); });
            for (const QStringList &sent : backend.stores.value(account))
                stored = stored || sent.contains(text);
            for (const auto &[key, t] : typed) {
                if (t.account == account && !t.texts.isEmpty() && t.texts.last() == text)
                    stored = stored || backendText(account, t.kind, t.meetingId) == text;
            }
            bool held = false;
            for (const Process &p : procs) {
                if (!p.model || p.account != account)
                    continue;
                for (const auto &[key, t] : typed) {
                    const KeeperSimBackend::Field field = backend.fieldOf(account, t.kind, t.meetingId);
                    const EditOutbox::Key unread{EditOutbox::Kind::unreadNotes, t.meetingId};
                    held = held
                        || (t.account == account
                            && (p.model->editOutbox().held(keyOf(field), fieldName(t.kind)) == text
                                || p.model->editOutbox().held(unread, fieldName(t.kind)) == text));
                }
                for (const auto &[id, meeting] : backend.meetings) {
                    const QList<TranscriptSegmentDTO> lines = p.model->keptTranscript(id);
                    held = held
                        || std::any_of(lines.cbegin(), lines.cend(), [&](const auto &l) { return l.text == text; });
                }
            }
            if (stored || held || setAside(text))
                continue;
            if (hit.contains(text) && setAsideDamaged(text, hit.value(text), toldFrom)) {
                // Told of as damaged: owed as typed no more.
                for (auto &[key, t] : typed)
                    t.waived = t.waived || (t.account == account && !t.texts.isEmpty() && t.texts.last() == text);
                for (Caption &c : captions)
                    c.waived = c.waived || (c.account == account && c.text == text);
                continue;
            }
            m_lostToDamage
                << QStringLiteral("\"%1\" on disk before a byte of it was damaged is lost without a word").arg(text);
        }
    }

    // Each text a killed process's journal held is, once the process started again has signed
    // in, on the backend, offered by a process of the account, or in a file the coach was told
    // of: bytes left on disk offer nothing.
    void checkOffered(const QStringList &texts, const QString &account)
    {
        const auto offers = [&](const Process &p, const QString &text) {
            return p.model && p.account == account
                && std::any_of(backend.meetings.cbegin(), backend.meetings.cend(), [&](const auto &meeting) {
                       const QList<TranscriptSegmentDTO> kept = p.model->keptTranscript(meeting.first);
                       return std::any_of(kept.cbegin(), kept.cend(), [&](const auto &l) { return l.text == text; });
                   });
        };
        for (const QString &text : texts) {
            const bool sent = std::any_of(backend.storedLines.cbegin(), backend.storedLines.cend(),
                                          [&](const QSet<QString> &lines) { return lines.contains(text); });
            const bool offered =
                std::any_of(procs.cbegin(), procs.cend(), [&](const Process &p) { return offers(p, text); });
            if (!sent && !offered && !setAside(text))
                m_unoffered << QStringLiteral("caption \"%1\" the journal held at a kill is neither sent, offered nor "
                                              "set aside once the process started again has signed in")
                                   .arg(text);
        }
    }

    // A transcript refused for good is set aside once: no two of the folder's files of
    // refused transcripts hold the same bytes.
    QStringList setAsideTwice() const
    {
        QStringList broken;
        QMap<QByteArray, QString> seen;
        const QDir folder(h.unsentFolder.path());
        for (const QString &name :
             folder.entryList({QStringLiteral("refused-transcript-*")}, QDir::Files, QDir::Name)) {
            QFile f(folder.filePath(name));
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = f.readAll();
            if (const auto other = seen.constFind(bytes); other != seen.constEnd())
                broken << QStringLiteral("%1 and %2 hold the same transcript set aside").arg(*other, name);
            else
                seen.insert(bytes, name);
        }
        return broken;
    }

    // The texts of each of the backend's transcripts, and since when (the count of events) it holds them.
    void noteTranscripts()
    {
        for (const auto &[id, m] : backend.meetings) {
            QStringList texts;
            for (const QJsonValue &line : m.transcript)
                texts << line[u"text"].toString();
            auto &since = m_transcriptSince[id];
            if (since.first != texts)
                since = {texts, events};
        }
    }

    // Signed out, what a process held waits on disk; while a writer is stuck, in its queue.
    QStringList checkPromises()
    {
        QStringList broken = backend.violations + m_lostToDamage + m_unoffered + m_shownOlder;
        QMap<std::pair<QString, QString>, int> clientsMade;
        for (const auto &[id, added] : backend.addedClients)
            ++clientsMade[added];
        for (auto made = clientsMade.cbegin(); made != clientsMade.cend(); ++made) {
            if (made.value() > clientsAsked.value(made.key()))
                broken << QStringLiteral("%1 clients \"%2\" of %3 were made where the coach asked for %4")
                              .arg(made.value())
                              .arg(made.key().second, made.key().first)
                              .arg(clientsAsked.value(made.key()));
        }
        for (const Process &p : procs) {
            if (stuck(p) && p.account)
                m_stuck->accounts.insert(*p.account);
        }
        // Every text ever set aside stays in a file the coach was told of.
        const QStringList texts = ledgerTexts();
        for (const QString &text : std::as_const(texts)) {
            if (!m_setAside.contains(text) && setAside(text))
                m_setAside.insert(text);
        }
        for (const QString &text : std::as_const(m_setAside)) {
            if (!setAside(text))
                broken << QStringLiteral("\"%1\" was set aside and is in no file the coach was told of any more")
                              .arg(text);
        }
        const Duration now = h.clock->now();
        for (auto &[key, t] : typed) {
            if (t.texts.isEmpty())
                continue;
            const QString &text = t.texts.last();
            const KeeperSimBackend::Field field = backend.fieldOf(t.account, t.kind, t.meetingId);
            const QStringList stored = backend.stores.value(t.account).value(field);
            if (stored.count(text) > typings.value(typingKey(t.account, field, text)))
                broken
                    << QStringLiteral("%1 %2: \"%3\" was stored more often than typed").arg(t.kind, t.meetingId, text);
            if (t.waived || stored.count(text) > t.storesBefore || backendText(t.account, t.kind, t.meetingId) == text
                || (!KeeperSimBackend::ofClient(t.kind) && backend.meetings.at(t.meetingId).deleted && setAside(text))
                || setAside(text))
                continue;
            const bool onDisk = editsHold(t, text);
            if (t.kept && !onDisk)
                broken << QStringLiteral("%1 %2: \"%3\" was on disk and is no more").arg(t.kind, t.meetingId, text);
            // What the files hold while a write is stuck may be what the writes queued behind it replace.
            t.kept = t.kept || (onDisk && !stuckOn(t.account));
            // Held in memory by a process of the account: on disk once due, where it keeps
            // the files and can write them.
            bool held = false;
            for (const Process &p : procs) {
                if (!p.model || p.account != t.account || !p.model->isAuthenticated())
                    continue;
                const EditOutbox &outbox = p.model->editOutbox();
                const EditOutbox::Key k = keyOf(field);
                const QList<EditOutbox::Conflict> conflicts = outbox.conflicts();
                const bool inConflict = std::any_of(conflicts.cbegin(), conflicts.cend(), [&](const auto &c) {
                    return c.key == k && c.mine.value(fieldName(t.kind)) == text;
                });
                const bool heldUnread = t.kind == QLatin1String("notes")
                    && outbox.held(EditOutbox::Key{EditOutbox::Kind::unreadNotes, t.meetingId}, fieldName(t.kind))
                        == text;
                if (outbox.held(k, fieldName(t.kind)) != text && !inConflict && !heldUnread)
                    continue;
                held = true;
                const bool due = now - t.at >= EditOutbox::keepWithin;
                // Its writer stuck, the coach is told it is not kept.
                const bool told = stuck(p) ? toldStuckBy(now - t.at, EditOutbox::keepWithin) : due;
                if (told && keepsFiles(p) && !outbox.editsKeepFailure() && !onDisk)
                    broken << QStringLiteral("%1 %2: \"%3\" held is not on disk %4 ms after it was typed%5")
                                  .arg(t.kind, t.meetingId, text)
                                  .arg(std::chrono::duration_cast<std::chrono::milliseconds>(now - t.at).count())
                                  .arg(stuck(p) ? QStringLiteral(", nor told unkept while the disk hangs") : QString());
            }
            // Else its file offers it to the account's next sign-in or take-over.
            if (!held && !stuckOn(t.account) && !onDisk)
                broken << QStringLiteral("%1 %2: \"%3\" typed is neither on the backend, held, on disk nor set aside")
                              .arg(t.kind, t.meetingId, text);
        }
        // A failed keep is tried again while anything is held: once the disk takes writes
        // again, the coach is no longer told the edits cannot be kept.
        for (const Process &p : procs) {
            if (!p.model || !p.account || !p.model->isAuthenticated() || !keepsFiles(p) || stuckOn(*p.account)
                || diskFull)
                continue;
            const EditOutbox &outbox = p.model->editOutbox();
            if (outbox.editsKeepFailure() && outbox.hasUnsaved() && now - diskBack >= 2 * EditOutbox::keepWithin)
                broken << QStringLiteral("edits are told unkept %1 ms after the disk took writes again")
                              .arg(std::chrono::duration_cast<std::chrono::milliseconds>(now - diskBack).count());
        }
        const UnsentTranscriptStore s = store();
        for (Caption &c : captions) {
            if (c.waived || backend.storedLines.value(c.meetingId).contains(c.text) || setAside(c.text))
                continue;
            const bool onDisk = fileHolds(s.journalPath(c.account, c.meetingId), c.text)
                || fileHolds(s.filePath(c.account, c.meetingId), c.text);
            if (c.kept && !onDisk)
                broken << QStringLiteral("caption \"%1\" of %2 was on disk and is no more").arg(c.text, c.meetingId);
            c.kept = c.kept || (onDisk && !stuckOn(c.account));
            bool held = false;
            for (const Process &p : procs) {
                if (!p.model || p.account != c.account || !p.model->isAuthenticated())
                    continue;
                const auto hasLine = [&](const QList<TranscriptSegmentDTO> &lines) {
                    return std::any_of(lines.cbegin(), lines.cend(), [&](const auto &l) { return l.text == c.text; });
                };
                const bool running = p.model->activeSession() && p.model->activeSession()->meetingId == c.meetingId
                    && (hasLine(p.lines) || (p.interim && p.interim->text == c.text));
                if (!running && !hasLine(p.model->keptTranscript(c.meetingId)))
                    continue;
                held = true;
                const bool due = c.prompt || now - c.at >= AppModel::keepInterval;
                const bool told =
                    stuck(p) ? toldStuckBy(now - c.at, c.prompt ? Duration() : Duration(AppModel::keepInterval)) : due;
                if (told && keepsFiles(p) && !p.model->transcriptKeepFailure() && !onDisk)
                    broken << QStringLiteral("caption \"%1\" of %2 is not on disk %3 ms after it came%4")
                                  .arg(c.text, c.meetingId)
                                  .arg(std::chrono::duration_cast<std::chrono::milliseconds>(now - c.at).count())
                                  .arg(c.prompt ? QStringLiteral(" after a quiet keep interval") : QString());
            }
            if (!held && !stuckOn(c.account) && !onDisk)
                broken << QStringLiteral("caption \"%1\" of %2 is neither on the backend, held, on disk nor set aside")
                              .arg(c.text, c.meetingId);
            // The bytes on disk are no promise by themselves: a process that signed in since
            // has read them and must offer the line.
            for (const Process &p : procs) {
                if (held || !onDisk || stuckOn(c.account) || !p.model || p.account != c.account
                    || !p.model->isAuthenticated() || !keepsFiles(p) || p.signedIn <= c.event
                    || p.model->transcriptKeepFailure()
                    || (p.model->activeSession() && p.model->activeSession()->meetingId == c.meetingId))
                    continue;
                broken << QStringLiteral(
                              "caption \"%1\" of %2 is on disk, and the process signed in since does not offer it")
                              .arg(c.text, c.meetingId);
            }
        }
        // A transcript the backend held whole before a process signed in is not offered there
        // as not sent from what the disk kept (no failure of a try to tell, and its arrival not
        // unknown): the sign-in could ask the backend.
        noteTranscripts();
        for (const auto &[id, m] : backend.meetings) {
            const auto &[texts, since] = m_transcriptSince[id];
            for (const Process &p : procs) {
                if (!p.model || p.account != m.account || !p.model->isAuthenticated() || p.signedIn <= since
                    || p.model->uploadFailure(id) != QString() || p.model->checkingArrival(id)
                    || p.model->backendHoldsOther(id) || p.model->transcriptSending(id))
                    continue;
                const QList<TranscriptSegmentDTO> kept = p.model->keptTranscript(id);
                if (!kept.isEmpty()
                    && std::all_of(kept.cbegin(), kept.cend(), [&](const auto &l) { return texts.contains(l.text); }))
                    broken << QStringLiteral("the transcript of %1 the backend held whole before the sign-in is "
                                             "offered as not sent")
                                  .arg(id);
            }
        }
        broken << setAsideTwice();
        return broken;
    }

private:
    qsizetype m_traced = 0;
    QSet<QString> m_setAside;
    QStringList m_lostToDamage;
    QStringList m_unoffered;
    QStringList m_shownOlder;
    qint64 m_stamps = 0;
    int m_heldSeen = 0;
    // The held requests each call the client gave up on may be, as it ended (alike ones sent
    // again among them): one of them holds its connection until the client closes it.
    QList<QList<quint64>> m_givenUp;
    GivenUpCalls m_givenUpCalls{[this](QNetworkReply *reply) {
        const QNetworkRequest &sent = reply->request();
        const QByteArray method = sent.attribute(QNetworkRequest::CustomVerbAttribute).toByteArray();
        const QByteArray target = sent.url().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
        QList<quint64> held;
        for (const HttpPeer::Request &r : h.peer.heldRequests()) {
            if (r.method == method && r.target == target
                && r.header("Authorization") == sent.rawHeader("Authorization"))
                held << r.serial;
        }
        if (!held.isEmpty())
            m_givenUp << held;
    }};
    qsizetype m_toldTraced = 0;
    // Per meeting: the texts of the backend's transcript, and the count of events when it last changed.
    std::map<QString, std::pair<QStringList, int>> m_transcriptSince;
    struct Stuck {
        KeptWriter *writer = nullptr;
        // The accounts its process had signed in since.
        QSet<QString> accounts;
        std::mutex mutex;
        std::condition_variable wake;
        bool released = false;
        // Its process ended: each gate() notes the files (those of the first state) as the
        // queue runs.
        bool ending = false;
        std::vector<Files> landed;
    };
    std::shared_ptr<Stuck> m_stuck;
    // What ended processes handed their stuck writers, waiting for the disk to thaw: each
    // state the files may be left in.
    std::vector<Files> m_thawing;
};

} // namespace cobblewick::testing
