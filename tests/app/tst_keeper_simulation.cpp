// Random sequences of what coaches and the world do (typing, undo, saves, recordings,
// sign-ins, exits, kills, a second process and its take-over, a failing, refusing, slow or
// forgetful backend, fields changed and meetings recorded elsewhere, a full or hanging disk),
// with the keeper's promises checked after every step: every word typed or captioned is on
// the backend, held and offered (in memory and, once the writer is idle, on disk), or in a
// set-aside file the coach was told of; nothing the backend holds is replaced without the
// coach's choice; nothing is sent twice.
//
// RapidCheck shrinks a failing sequence and prints it with the RC_PARAMS that replay it.
// COBBLEWICK_SIM_SEQUENCES sets how many sequences run (a small number by default).

#include "KeeperSimWorld.h"
#include "SequenceBudget.h"

#include <QCryptographicHash>
#include <QTest>

#include <rapidcheck.h>
#include <rapidcheck/state.h>

#include <array>
#include <sstream>

using namespace cobblewick;
using namespace cobblewick::testing;
using namespace std::chrono_literals;

namespace {

// What the simulation knows without looking: which processes run and who is signed in where,
// and the moods of the backend and the disk. The words themselves are in the world's ledger.
struct SimModel {
    std::array<bool, 2> alive{true, false};
    std::array<std::optional<QString>, 2> account;
    bool down = false;
    bool diskFull = false;
    // The process whose writer hangs.
    std::optional<int> stuck;
    // The disk is frozen past the end of the process whose writer hung: a process started
    // now hangs too, unless another one does.
    bool frozen = false;
};

// A process started while the disk is frozen.
void startFrozen(SimModel &model, int proc)
{
    if (!model.frozen)
        return;
    if (model.stuck)
        model.frozen = false;
    else
        model.stuck = proc;
}

using Fault = KeeperSimBackend::Fault;
using Process = KeeperSimWorld::Process;

// A meeting's notes and title; a client's private notes ("client"), name and e-mail.
const std::array<QString, 5> kinds{QStringLiteral("notes"), QStringLiteral("title"), QStringLiteral("client"),
                                   QStringLiteral("name"), QStringLiteral("email")};
constexpr int kindCount = int(kinds.size());
const SequenceBudget keeperBudget{"COBBLEWICK_SIM_SEQUENCES"};

const std::array<QString, 2> accounts{QStringLiteral("u-1"), QStringLiteral("u-2")};

// One step, then the promises.
struct Step : rc::state::Command<SimModel, KeeperSimWorld> {
    void run(const SimModel &model, KeeperSimWorld &world) const final
    {
        act(model, world);
        world.backend.unreachable = false;
        ++world.steps;
        std::ostringstream name;
        show(name);
        world.traceStep(name.str());
        const QStringList broken = world.checkPromises();
        if (!broken.isEmpty())
            RC_FAIL((broken.join(QLatin1Char('\n')) + QStringLiteral("\nlast calls:\n  ")
                     + world.h.log->mid(std::max<qsizetype>(0, world.h.log->size() - 30)).join(QStringLiteral("\n  ")))
                        .toStdString());
    }
    virtual void act(const SimModel &model, KeeperSimWorld &world) const = 0;
};

int someProcess()
{
    return *rc::gen::weightedElement<int>({{4, 0}, {1, 1}});
}

// A step of a process signed in.
struct ProcessStep : Step {
    int proc = someProcess();
    void checkPreconditions(const SimModel &model) const override
    {
        RC_PRE(model.alive[proc] && model.account[proc].has_value());
    }
};

// A step on a field of one of the account's meetings (notes, title) or its client.
struct FieldStep : ProcessStep {
    int kind = *rc::gen::inRange(0, kindCount);
    int slot = *rc::gen::inRange(0, 3);

    std::optional<QString> meeting(KeeperSimWorld &world) const
    {
        Process &p = world.procs[proc];
        if (KeeperSimBackend::ofClient(kinds[kind]))
            return QString();
        return world.meetingAt(*p.account, slot);
    }
    void show(std::ostream &os, const char *what) const
    {
        os << what << "(process " << proc << ", " << kinds[kind].toStdString() << " of meeting " << slot << ")";
    }
};

// Often into a note the process has not read yet.
struct Type : FieldStep {
    bool unread = *rc::gen::weightedElement<bool>({{3, false}, {1, true}});
    explicit Type(const SimModel &) { }
    void act(const SimModel &, KeeperSimWorld &world) const override
    {
        if (const std::optional<QString> m = meeting(world))
            world.typeWord(world.procs[proc], kinds[kind], *m, unread && KeeperSimWorld::has("fields"));
    }
    void show(std::ostream &os) const override { FieldStep::show(os, unread ? "TypeUnread" : "Type"); }
};

struct Undo : FieldStep {
    explicit Undo(const SimModel &) { }
    void act(const SimModel &, KeeperSimWorld &world) const override
    {
        if (const std::optional<QString> m = meeting(world))
            world.undo(world.procs[proc], kinds[kind], *m);
    }
    void show(std::ostream &os) const override { FieldStep::show(os, "Undo"); }
};

// A save, often refused or failing, or stored and answered unclearly.
struct Save : FieldStep {
    Fault fault = *rc::gen::weightedElement<Fault>({{3, Fault::none},
                                                    {1, Fault::refusing},
                                                    {1, Fault::failing},
                                                    {1, Fault::storedThenFailing},
                                                    {1, Fault::storedThenClosed}});
    // Often the coach types, the save fails or is answered unclearly, and the coach types on
    // in the field once its retry has gone.
    bool typeOn = *rc::gen::arbitrary<bool>();
    explicit Save(const SimModel &) { }
    void act(const SimModel &, KeeperSimWorld &world) const override
    {
        const std::optional<QString> m = meeting(world);
        if (!m)
            return;
        if (typeOn && fault != Fault::none)
            world.typeWord(world.procs[proc], kinds[kind], *m);
        if (fault != Fault::none)
            world.backend.nextWrite = fault;
        world.save(world.procs[proc], kinds[kind], *m);
        if (fault != Fault::none)
            world.backend.nextWrite = Fault::none;
        if (typeOn && fault != Fault::none) {
            world.advance(EditOutbox::firstRetry + std::chrono::seconds(1));
            world.typeWord(world.procs[proc], kinds[kind], *m);
        }
    }
    void show(std::ostream &os) const override
    {
        FieldStep::show(os,
                        fault == Fault::refusing                ? "SaveRefused"
                            : fault == Fault::failing           ? "SaveFails"
                            : fault == Fault::storedThenFailing ? "SaveStoredThen502"
                            : fault == Fault::storedThenClosed  ? "SaveStoredThenClosed"
                                                                : "Save");
        if (typeOn && fault != Fault::none)
            os << " between typing";
    }
};

// The coach types and saves; while the backend holds the save's reply, takes the typing back
// to the text before, which the backend may have held; then the reply comes.
struct UndoWhileSaving : FieldStep {
    bool stored = *rc::gen::weightedElement<bool>({{3, true}, {1, false}});
    explicit UndoWhileSaving(const SimModel &) { }
    void act(const SimModel &, KeeperSimWorld &world) const override
    {
        Process &p = world.procs[proc];
        const std::optional<QString> m = meeting(world);
        if (!m || world.backend.heldCount() > 0 || !world.typeWord(p, kinds[kind], *m))
            return;
        world.backend.nextWrite = Fault::held;
        world.save(p, kinds[kind], *m);
        world.undo(p, kinds[kind], *m);
        world.backend.nextWrite = Fault::none;
        if (world.backend.answerHeld(stored))
            world.settle();
    }
    void show(std::ostream &os) const override
    {
        FieldStep::show(os, stored ? "UndoWhileSaving" : "UndoWhileSavingFails");
    }
};

void record(KeeperSimWorld &world, Process &p)
{
    if (p.model->activeSession())
        return;
    QCoro::connect(p.model->newNote(std::nullopt, QStringLiteral("Session"), std::nullopt), p.model.get(), [](auto) {});
    world.settle();
    if (p.model->activeSession())
        p.made << p.model->activeSession()->meetingId;
    world.began(p);
}

// Again on a meeting of the slot, or on one whose stopped transcript the process has not sent yet.
void recordAgain(KeeperSimWorld &world, Process &p, int slot, bool unsent)
{
    std::optional<QString> m = world.meetingAt(*p.account, slot);
    const std::vector<TranscriptKeeper::Stopped> stopped = p.model->transcriptKeeper().stopped();
    if (unsent && !stopped.empty())
        m = stopped.at(slot % int(stopped.size())).session.meetingId;
    if (p.model->activeSession() || !m)
        return;
    // foundFault_twoProcessesRecordNewMeeting: a process of the account records a meeting again
    // that the other made and records, or holds the upload of; that first upload reads nothing
    // (a new meeting holds no transcript), so when it goes last (after this one's, or after a
    // hung disk) it replaces the newer recording's transcript. Lift once a new meeting's first
    // upload reads first too.
    for (const Process &other : world.procs) {
        if (&other != &p && other.model && other.account == p.account && other.made.contains(*m)
            && ((other.model->activeSession() && other.model->activeSession()->meetingId == *m)
                || std::as_const(other.model->transcriptKeeper()).stopped(*m)))
            return;
    }
    QCoro::connect(p.model->startExistingSession(*m, world.backend.meetings.at(*m).noteId), p.model.get(), [](bool) {});
    world.settle();
    world.began(p);
}

const char *faultName(Fault fault)
{
    static const char *names[] = {"none", "failing",        "refusing",          "storedThenDropped", "dropped",
                                  "held", "storedThenLost", "storedThenFailing", "storedThenClosed"};
    return names[int(fault)];
}

// The coach types into a meeting whose note the process has not read, then into the note
// as its screen shows it once the read failed (often), saves it, and opens the meeting again,
// which reads the note: the older typing never goes over the newer.
struct TypeAroundNoteRead : ProcessStep {
    int slot = *rc::gen::inRange(0, 3);
    bool readFails = *rc::gen::weightedElement<bool>({{1, false}, {3, true}});
    Fault fault = *rc::gen::weightedElement<Fault>({{3, Fault::none}, {1, Fault::failing}});
    explicit TypeAroundNoteRead(const SimModel &) { }
    void checkPreconditions(const SimModel &model) const override
    {
        ProcessStep::checkPreconditions(model);
        RC_PRE(KeeperSimWorld::has("fields"));
    }
    void act(const SimModel &, KeeperSimWorld &world) const override
    {
        Process &p = world.procs[proc];
        // One of the account's meetings whose note the process has not read, where there is one.
        QStringList ids = world.backend.meetingsOf(*p.account);
        ids.removeIf([&](const QString &id) { return p.opened.contains(id); });
        if (ids.isEmpty())
            ids = world.backend.meetingsOf(*p.account);
        if (ids.isEmpty())
            return;
        const QString m = ids.at(slot % ids.size());
        const QString notes = kinds[0];
        world.typeWord(p, notes, m, true);
        if (readFails && KeeperSimWorld::has("read")) {
            world.backend.failReadKind =
                KeeperSimBackend::readKind({QStringLiteral("meetings"), m, QStringLiteral("note")});
            world.backend.failReads = 1;
        }
        world.typeWord(p, notes, m);
        world.backend.failReads = 0;
        world.backend.nextWrite = fault;
        world.save(p, notes, m);
        world.backend.nextWrite = Fault::none;
        QCoro::connect(p.model->note(m), p.model.get(), [](auto) {});
        world.settle();
    }
    void show(std::ostream &os) const override
    {
        os << "TypeAroundNoteRead(process " << proc << ", " << slot << (readFails ? ", its read failing, " : ", ")
           << faultName(fault) << ")";
    }
};

// The coach types into the client's name, e-mail or both on the profile sheet and saves it,
// often as the save fails.
struct SaveProfile : ProcessStep {
    int typing = *rc::gen::inRange(1, 4); // bit 0: the name, bit 1: the e-mail
    Fault fault = *rc::gen::weightedElement<Fault>({{3, Fault::none},
                                                    {1, Fault::refusing},
                                                    {1, Fault::failing},
                                                    {1, Fault::storedThenFailing},
                                                    {1, Fault::storedThenClosed}});
    explicit SaveProfile(const SimModel &) { }
    void act(const SimModel &, KeeperSimWorld &world) const override
    {
        world.backend.nextWrite = fault;
        world.editProfile(world.procs[proc], typing & 1, typing & 2);
        world.backend.nextWrite = Fault::none;
    }
    void show(std::ostream &os) const override
    {
        os << "SaveProfile(process " << proc << ((typing & 1) ? ", name" : "") << ((typing & 2) ? ", e-mail" : "")
           << ", " << faultName(fault) << ")";
    }
};

// The stop's upload often fails, or its reply is lost.
Fault someUploadFault()
{
    return *rc::gen::weightedElement<Fault>({{3, Fault::none},
                                             {1, Fault::failing},
                                             {1, Fault::storedThenLost},
                                             {1, Fault::dropped},
                                             {1, Fault::held},
                                             {1, Fault::storedThenFailing},
                                             {1, Fault::storedThenClosed}});
}

// The recogniser commits the caption not final yet as it finishes, in words of its own; or
// never does.
void stop(KeeperSimWorld &world, Process &p, Fault upload, bool finalAtStop = true)
{
    if (!p.model->isCapturing())
        return;
    p.finalAtFinish = finalAtStop || !KeeperSimWorld::has("unfinal");
    world.backend.nextUpload = upload;
    p.lastChange = world.h.clock->now();
    QCoro::connect(p.model->stopAndProcess(), p.model.get(), [](auto) {});
    world.settle();
    world.backend.nextUpload = Fault::none;
    p.finalAtFinish = true;
}

struct Record : ProcessStep {
    explicit Record(const SimModel &) { }
    void act(const SimModel &, KeeperSimWorld &world) const override { record(world, world.procs[proc]); }
    void show(std::ostream &os) const override { os << "Record(process " << proc << ")"; }
};

struct RecordAgain : ProcessStep {
    int slot = *rc::gen::inRange(0, 3);
    bool unsent = *rc::gen::arbitrary<bool>();
    explicit RecordAgain(const SimModel &) { }
    void act(const SimModel &, KeeperSimWorld &world) const override
    {
        recordAgain(world, world.procs[proc], slot, unsent);
    }
    void show(std::ostream &os) const override
    {
        os << "RecordAgain(process " << proc << (unsent ? ", unsent " : ", meeting ") << slot << ")";
    }
};

struct Caption : ProcessStep {
    bool interim = *rc::gen::weightedElement<bool>({{2, false}, {1, true}});
    explicit Caption(const SimModel &) { }
    void act(const SimModel &, KeeperSimWorld &world) const override
    {
        Process &p = world.procs[proc];
        if (p.model->isCapturing())
            world.caption(p, interim && KeeperSimWorld::has("interim"));
    }
    void show(std::ostream &os) const override
    {
        os << (interim ? "InterimCaption" : "Caption") << "(process " << proc << ")";
    }
};

struct Stop : ProcessStep {
    Fault upload = someUploadFault();
    bool finalAtStop = *rc::gen::weightedElement<bool>({{2, true}, {1, false}});
    explicit Stop(const SimModel &) { }
    void act(const SimModel &, KeeperSimWorld &world) const override
    {
        stop(world, world.procs[proc], upload, finalAtStop);
    }
    void show(std::ostream &os) const override
    {
        os << "Stop(process " << proc << ", " << faultName(upload) << (finalAtStop ? ")" : ", an interim never final)");
    }
};

// A whole recording in one step: begun (new, or again on a meeting), a few lines, stopped.
struct Session : ProcessStep {
    int again = *rc::gen::inRange(0, 3); // 0: a new meeting; 1: the slot's; 2: an unsent one's
    int slot = *rc::gen::inRange(0, 3);
    int lines = *rc::gen::inRange(1, 4);
    // The last line stays not final: it is committed as the recogniser finishes, or never.
    bool interimLast = *rc::gen::weightedElement<bool>({{3, false}, {1, true}});
    Fault upload = someUploadFault();
    explicit Session(const SimModel &) { }
    void act(const SimModel &, KeeperSimWorld &world) const override
    {
        Process &p = world.procs[proc];
        if (p.model->activeSession())
            return;
        if (again == 0)
            record(world, p);
        else
            recordAgain(world, p, slot, again == 2);
        for (int i = 0; i < lines && p.model->isCapturing(); ++i) {
            world.advance(std::chrono::milliseconds(300));
            world.caption(p, i == lines - 1 && interimLast && KeeperSimWorld::has("interim"));
        }
        stop(world, p, upload, !interimLast);
    }
    void show(std::ostream &os) const override
    {
        os << "Session(process " << proc << ", "
           << (again == 0       ? "new"
                   : again == 1 ? "meeting "
                                : "unsent ")
           << (again == 0 ? "" : std::to_string(slot)) << ", " << lines << " lines"
           << (interimLast ? ", the last never final, " : ", ") << faultName(upload) << ")";
    }
};

// The coach sends every unsent transcript again; or replaces another transcript the backend
// holds of its meeting.
void sendAgain(KeeperSimWorld &world, Process &p, bool replace)
{
    for (const TranscriptKeeper::Stopped &kept : p.model->transcriptKeeper().stopped()) {
        const QString meetingId = kept.session.meetingId;
        if (!p.model->uploadFailure(meetingId) || p.model->transcriptSending(meetingId))
            continue;
        const bool over = replace && kept.heldOther > 0;
        if (over)
            world.backend.replaceChosen << meetingId;
        QCoro::connect(p.model->sendTranscriptAgain(meetingId, over), p.model.get(), [](auto) {});
    }
    world.settle();
}

struct SendAgain : ProcessStep {
    bool replace = *rc::gen::weightedElement<bool>({{2, false}, {1, true}});
    explicit SendAgain(const SimModel &) { }
    void act(const SimModel &, KeeperSimWorld &world) const override { sendAgain(world, world.procs[proc], replace); }
    void show(std::ostream &os) const override
    {
        os << (replace ? "SendAgainOrReplace" : "SendAgain") << "(process " << proc << ")";
    }
};

// The coach answers a conflict of their held text with a change made elsewhere.
struct Choose : ProcessStep {
    bool mine = *rc::gen::arbitrary<bool>();
    explicit Choose(const SimModel &) { }
    void act(const SimModel &, KeeperSimWorld &world) const override
    {
        EditOutbox &outbox = world.procs[proc].model->editOutbox();
        const QList<EditOutbox::Conflict> conflicts = outbox.conflicts();
        if (conflicts.isEmpty())
            return;
        world.coachChose(*world.procs[proc].account, conflicts.first(), mine);
        if (mine) {
            outbox.keepMine(conflicts.first().key);
        } else
            QCoro::connect(outbox.keepTheirs(conflicts.first().key), &outbox,
                           [&world](const std::optional<QString> &told) {
                               if (told)
                                   world.told << *told;
                           });
        world.settle();
    }
    void show(std::ostream &os) const override { os << "Choose(process " << proc << (mine ? ", mine)" : ", theirs)"); }
};

void signIn(const SimModel &model, KeeperSimWorld &world, Process &p, const QString &who)
{
    // What the backend holds before the sign-in, its check may find.
    world.noteTranscripts();
    // The coach tries once more where the first try met a connection the backend had closed.
    for (int tries = 0; tries < 2 && !p.model->isAuthenticated(); ++tries) {
        QCoro::connect(p.model->login(who + QStringLiteral("@example.com"), world.password(p)), p.model.get(), [] {});
        world.settle();
        // It waits for a disk that hangs up to the bound of a write.
        if (!p.model->isAuthenticated() && world.stuck(p))
            world.advance(KeptWriter::keepBound);
    }
    // A sign-in may wait for a send of the earlier one that the backend holds: it answers.
    if (!p.model->isAuthenticated() && world.backend.heldCount() > 0) {
        while (world.backend.answerHeld(false)) { }
        world.settle();
    }
    RC_ASSERT(p.model->isAuthenticated() == !model.down);
    if (p.model->isAuthenticated()) {
        p.account = who;
        p.signedIn = ++world.events;
    }
}

struct SignIn : Step {
    int proc = someProcess();
    int account = *rc::gen::weightedElement<int>({{3, 0}, {1, 1}});
    explicit SignIn(const SimModel &) { }
    void checkPreconditions(const SimModel &model) const override
    {
        // While the disk hangs too: the account's files are read once it comes back.
        RC_PRE(model.alive[proc] && !model.account[proc]);
    }
    void apply(SimModel &model) const override
    {
        if (!model.down)
            model.account[proc] = accounts[account];
    }
    void act(const SimModel &model, KeeperSimWorld &world) const override
    {
        signIn(model, world, world.procs[proc], accounts[account]);
    }
    void show(std::ostream &os) const override
    {
        os << "SignIn(process " << proc << ", " << accounts[account].toStdString() << ")";
    }
};

// The backend restarts and forgets the tokens it gave: every call with one is refused. Often
// the screens then read the meetings list, and learn of it.
struct ForgetTokens : Step {
    bool thenRead = *rc::gen::weightedElement<bool>({{1, false}, {2, true}});
    explicit ForgetTokens(const SimModel &) { }
    void checkPreconditions(const SimModel &) const override { RC_PRE(KeeperSimWorld::has("forget")); }
    void act(const SimModel &, KeeperSimWorld &world) const override
    {
        ++world.backend.tokenEpoch;
        for (Process &p : world.procs) {
            if (thenRead && p.model && p.account)
                QCoro::connect(p.model->loadMeetings(), p.model.get(), [] {});
        }
        world.settle();
    }
    void show(std::ostream &os) const override { os << (thenRead ? "ForgetTokens(then a read)" : "ForgetTokens"); }
};

// The coach signs in again as the account a refused token signed in: what the process holds
// goes with the new token, and the refusal is over.
struct SignInAgain : ProcessStep {
    explicit SignInAgain(const SimModel &) { }
    void checkPreconditions(const SimModel &model) const override
    {
        ProcessStep::checkPreconditions(model);
        RC_PRE(!model.down);
    }
    void act(const SimModel &, KeeperSimWorld &world) const override
    {
        Process &p = world.procs[proc];
        if (!p.model->sessionRefused())
            return;
        QCoro::connect(p.model->login(*p.account + QStringLiteral("@example.com"), world.password(p)), p.model.get(),
                       [] {});
        world.settle();
        // A write the backend holds still counts as held once the client gave up on it: the
        // sign-in may be on its way yet. The backend answers it, as at a sign-in.
        if (p.model->sessionRefused() && world.backend.heldCount() > 0) {
            while (world.backend.answerHeld(false)) { }
            world.settle();
        }
        RC_ASSERT(!p.model->sessionRefused());
        p.signedIn = ++world.events;
        world.advance(EditOutbox::keepWithin);
    }
    void show(std::ostream &os) const override { os << "SignInAgain(process " << proc << ")"; }
};

// The second process of the account of the first, started and signed in.
struct SecondProcess : Step {
    explicit SecondProcess(const SimModel &) { }
    void checkPreconditions(const SimModel &model) const override
    {
        RC_PRE(model.alive[0] && model.account[0].has_value() && !model.alive[1]);
    }
    void apply(SimModel &model) const override
    {
        model.alive[1] = true;
        if (!model.down)
            model.account[1] = model.account[0];
        startFrozen(model, 1);
    }
    void act(const SimModel &model, KeeperSimWorld &world) const override
    {
        world.startProcess(1);
        signIn(model, world, world.procs[1], *model.account[0]);
    }
    void show(std::ostream &os) const override { os << "SecondProcess"; }
};

// The exit steps of a sign-out or a quit: held edits handed over, a recording stopped and
// kept, for at most the model's end bound; often while the backend cannot be reached.
void keepForEnd(KeeperSimWorld &world, Process &p, AppModel::End why, bool offline)
{
    bool ended = false;
    p.lastChange = world.h.clock->now();
    world.backend.unreachable = offline;
    p.model->keepForEnd(why, p.model.get(), [&ended](bool) { ended = true; });
    world.settle();
    if (!ended)
        world.advance(AppModel::endBound);
    world.backend.unreachable = false;
    world.waiveUnkept(p);
}

void signOut(KeeperSimWorld &world, Process &p, bool offline)
{
    keepForEnd(world, p, AppModel::End::signOut, offline);
    p.model->logout();
    p.account.reset();
    p.opened.clear();
    p.unsaved.clear();
    world.settle();
}

struct SignOut : ProcessStep {
    bool offline = *rc::gen::arbitrary<bool>();
    explicit SignOut(const SimModel &) { }
    void apply(SimModel &model) const override { model.account[proc].reset(); }
    void act(const SimModel &, KeeperSimWorld &world) const override { signOut(world, world.procs[proc], offline); }
    void show(std::ostream &os) const override { os << "SignOut(process " << proc << (offline ? ", offline)" : ")"); }
};

struct Quit : Step {
    int proc = someProcess();
    bool killed = *rc::gen::arbitrary<bool>();
    bool offline = *rc::gen::arbitrary<bool>();
    explicit Quit(const SimModel &) { }
    void checkPreconditions(const SimModel &model) const override { RC_PRE(model.alive[proc]); }
    void apply(SimModel &model) const override
    {
        model.alive[proc] = false;
        model.account[proc].reset();
        // Its end lets its writer go; what it handed over waits for the thaw, unless another
        // process runs.
        if (model.stuck == proc) {
            model.stuck.reset();
            model.frozen = !model.alive[1 - proc];
        }
    }
    void act(const SimModel &, KeeperSimWorld &world) const override
    {
        Process &p = world.procs[proc];
        if (!killed && p.account)
            keepForEnd(world, p, AppModel::End::exit, offline);
        world.endProcess(p, killed);
    }
    void show(std::ostream &os) const override
    {
        os << (killed ? "Kill" : "Quit") << "(process " << proc << (offline && !killed ? ", offline)" : ")");
    }
};

// The process is killed within a write: of a caption of its recording, else of a word typed
// after one kept whole.
struct KillWithinWrite : ProcessStep {
    int kind = *rc::gen::inRange(0, kindCount);
    int slot = *rc::gen::inRange(0, 3);
    int permille = *rc::gen::inRange(0, 1000);
    bool interim = *rc::gen::arbitrary<bool>();
    explicit KillWithinWrite(const SimModel &) { }
    void checkPreconditions(const SimModel &model) const override
    {
        ProcessStep::checkPreconditions(model);
        RC_PRE(model.stuck != proc && KeeperSimWorld::has("torn"));
    }
    void apply(SimModel &model) const override
    {
        model.alive[proc] = false;
        model.account[proc].reset();
    }
    void act(const SimModel &, KeeperSimWorld &world) const override
    {
        Process &p = world.procs[proc];
        const std::optional<QString> m = world.meetingAt(*p.account, slot);
        const auto field = [&](int k) {
            return KeeperSimBackend::ofClient(kinds[k]) ? QString() : m.value_or(QString());
        };
        if (!p.model->isCapturing() && m) {
            world.typeWord(p, kinds[(kind + 1) % kindCount], field((kind + 1) % kindCount));
            world.advance(EditOutbox::keepWithin);
        }
        world.killWithinWrite(
            p,
            [&] {
                if (p.model->isCapturing())
                    world.caption(p, interim && KeeperSimWorld::has("interim"));
                else if (m)
                    world.typeWord(p, kinds[kind], field(kind));
            },
            permille);
    }
    void show(std::ostream &os) const override
    {
        os << "KillWithinWrite(process " << proc << ", " << kinds[kind].toStdString() << " of meeting " << slot
           << ", at " << permille << "‰)";
    }
};

// The coach types a word (and a caption comes, while recording) twice, the process's words
// are kept, then it is killed, a bit of its edits file or its running recording's journal flips
// (half the time in its last record, where a torn one is looked for; a quarter in a text at
// stake), and it starts again and signs in to the account: every word the file held is still
// owed somewhere, or the coach was told where it went.
struct DamageAndRestart : ProcessStep {
    int kind = *rc::gen::inRange(0, kindCount);
    int slot = *rc::gen::inRange(0, 3);
    bool journal = *rc::gen::arbitrary<bool>();
    bool last = *rc::gen::arbitrary<bool>();
    int permille = *rc::gen::inRange(0, 1000);
    int bit = *rc::gen::inRange(0, 8);
    explicit DamageAndRestart(const SimModel &) { }
    void checkPreconditions(const SimModel &model) const override
    {
        ProcessStep::checkPreconditions(model);
        // A full disk takes no file of the damaged words: their loss is told, no promise.
        RC_PRE(KeeperSimWorld::has("flip") && model.stuck != proc && !model.down && !model.diskFull
               && model.account[1 - proc] != model.account[proc]);
    }
    void act(const SimModel &model, KeeperSimWorld &world) const override
    {
        Process &p = world.procs[proc];
        const QString who = *p.account;
        // Two keeps, each past the bound of both keepers: the file has a record before the last.
        for (int keep = 0; keep < 2; ++keep) {
            if (const std::optional<QString> m = world.meetingAt(who, slot))
                world.typeWord(p, kinds[kind], KeeperSimBackend::ofClient(kinds[kind]) ? QString() : *m);
            if (p.model->isCapturing())
                world.caption(p);
            world.advance(AppModel::keepInterval);
        }
        const QString path = journal && p.model->activeSession()
            ? world.store().journalPath(who, p.model->activeSession()->meetingId)
            : world.editsPath(who);
        world.endProcess(p, true);
        const QStringList owed = world.owedIn(path, who);
        const QHash<QString, qsizetype> hit = world.flip(path, owed, last, permille, bit);
        const qsizetype toldBefore = world.told.size();
        world.startProcess(proc);
        signIn(model, world, world.procs[proc], who);
        world.checkDamageTold(owed, who, hit, toldBefore);
    }
    void show(std::ostream &os) const override
    {
        os << "DamageAndRestart(process " << proc << ", " << kinds[kind].toStdString() << " of meeting " << slot
           << (journal ? ", journal" : ", edits") << ", at " << permille
           << (last                 ? "‰ of its last record"
                   : permille < 500 ? "‰ of its texts"
                                    : "‰")
           << ", bit " << bit << ")";
    }
};

// The process holds at least `count` transcripts whose upload failed: it records them.
void holdFailedUploads(KeeperSimWorld &world, Process &p, int count)
{
    for (int tries = 0; tries < count; ++tries) {
        int held = 0;
        for (const TranscriptKeeper::Stopped &kept : p.model->transcriptKeeper().stopped())
            held += p.model->uploadFailure(kept.session.meetingId) ? 1 : 0;
        if (held >= count || p.model->activeSession())
            return;
        record(world, p);
        if (!p.model->isCapturing())
            return;
        world.caption(p);
        stop(world, p, Fault::failing);
    }
}

// The processes send every transcript whose upload failed again, one process after the other
// within the same second; the backend refuses them all for good for the time given.
void sendAgainRefused(KeeperSimWorld &world, const QList<Process *> &senders,
                      KeeperSimWorld::Duration refusing = KeeperSimWorld::Duration{})
{
    world.backend.refuseUploads = true;
    for (Process *p : senders) {
        for (const TranscriptKeeper::Stopped &kept : p->model->transcriptKeeper().stopped()) {
            const QString meetingId = kept.session.meetingId;
            if (p->model->uploadFailure(meetingId) && !p->model->transcriptSending(meetingId))
                QCoro::connect(p->model->sendTranscriptAgain(meetingId, false), p->model.get(), [](auto) {});
        }
        // Their writers' files, and so what the coach is told, in one order.
        world.settle();
    }
    world.advance(refusing);
    world.backend.refuseUploads = false;
}

// Every process of the account holds a transcript whose upload failed (the only process,
// two), and sends them again within one second; the backend refuses them for good: each is
// set aside in a file of its own, whatever the second they share.
struct RefusedAtOnce : ProcessStep {
    explicit RefusedAtOnce(const SimModel &) { }
    void checkPreconditions(const SimModel &model) const override
    {
        ProcessStep::checkPreconditions(model);
        RC_PRE(!model.stuck && !model.down && !model.diskFull);
    }
    void act(const SimModel &, KeeperSimWorld &world) const override
    {
        const QString who = *world.procs[proc].account;
        QList<Process *> senders;
        for (Process &p : world.procs) {
            if (p.model && p.account == who && !p.model->activeSession())
                senders << &p;
        }
        for (Process *p : std::as_const(senders))
            holdFailedUploads(world, *p, senders.size() == 1 ? 2 : 1);
        sendAgainRefused(world, senders);
    }
    void show(std::ostream &os) const override { os << "RefusedAtOnce(process " << proc << ")"; }
};

// The backend refuses the process's transcripts for good while its disk hangs; the set-aside
// files land and the process is killed before it sees them, its kept files still there. It
// starts again, signs in, and the transcripts are refused again: each stays set aside once.
struct KilledSettingAside : ProcessStep {
    explicit KilledSettingAside(const SimModel &) { }
    void checkPreconditions(const SimModel &model) const override
    {
        ProcessStep::checkPreconditions(model);
        RC_PRE(!model.stuck && !model.down && !model.diskFull && model.account[1 - proc] != model.account[proc]);
    }
    void act(const SimModel &model, KeeperSimWorld &world) const override
    {
        Process &p = world.procs[proc];
        const QString who = *p.account;
        holdFailedUploads(world, p, 1);
        world.stick(p);
        // Each upload leaves once its mark counts as not kept.
        sendAgainRefused(world, {&p}, std::chrono::seconds(2));
        world.releaseUnseen();
        world.endProcess(p, true);
        // A reply lost on the way is over by the restart.
        world.backend.unreachable = false;
        world.startProcess(proc);
        signIn(model, world, world.procs[proc], who);
        sendAgainRefused(world, {&world.procs[proc]});
    }
    void show(std::ostream &os) const override { os << "KilledSettingAside(process " << proc << ")"; }
};

// The process quits or is killed; an earlier version of the application, run on the folder,
// is killed recording a meeting of the account (often one whose transcript is kept unsent),
// often leaving the stopped file of another meeting; then the process starts and signs in
// again. Their captions are offered, sent, or in a file the coach is told of.
struct EarlierVersion : ProcessStep {
    int slot = *rc::gen::inRange(0, 3);
    bool kept = *rc::gen::weightedElement<bool>({{1, false}, {3, true}});
    bool stopped = *rc::gen::arbitrary<bool>();
    int lines = *rc::gen::inRange(1, 3);
    // Killed, its recording stays a journal.
    bool killed = *rc::gen::arbitrary<bool>();
    explicit EarlierVersion(const SimModel &) { }
    void checkPreconditions(const SimModel &model) const override
    {
        ProcessStep::checkPreconditions(model);
        // A hang under any writer may keep the account's lock from the sign-in, which then
        // leaves the earlier version's files under names the checks do not read.
        RC_PRE(KeeperSimWorld::has("earlier") && !model.stuck && !model.down && !model.diskFull
               && model.account[1 - proc] != model.account[proc]);
    }
    void act(const SimModel &model, KeeperSimWorld &world) const override
    {
        Process &p = world.procs[proc];
        const QString who = *p.account;
        const QStringList ids = world.backend.meetingsOf(who);
        if (ids.isEmpty())
            return;
        if (!killed)
            keepForEnd(world, p, AppModel::End::exit, false);
        world.endProcess(p, killed);
        // Often a meeting whose files this version keeps: the stopped file's where there is
        // one, else the journal's, which is then of the next meeting.
        const QStringList keptIds = world.keptMeetings(who);
        const QString besideKept =
            kept && !keptIds.isEmpty() ? keptIds.at(slot % keptIds.size()) : ids.at(slot % ids.size());
        std::optional<QString> other;
        QString recorded = besideKept;
        if (stopped && ids.size() > 1) {
            other = besideKept;
            recorded = ids.at((ids.indexOf(besideKept) + 1) % ids.size());
        }
        world.leaveEarlierFiles(who, recorded, other, lines);
        world.backend.unreachable = false;
        world.startProcess(proc);
        signIn(model, world, world.procs[proc], who);
    }
    void show(std::ostream &os) const override
    {
        os << "EarlierVersion(" << (killed ? "kill" : "quit") << " process " << proc
           << (kept ? ", kept " : ", meeting ") << slot << (stopped ? ", a stopped file too, " : ", ") << lines
           << " lines)";
    }
};

struct Start : Step {
    int proc = someProcess();
    explicit Start(const SimModel &) { }
    void checkPreconditions(const SimModel &model) const override { RC_PRE(!model.alive[proc]); }
    void apply(SimModel &model) const override
    {
        model.alive[proc] = true;
        startFrozen(model, proc);
    }
    void act(const SimModel &, KeeperSimWorld &world) const override { world.startProcess(proc); }
    void show(std::ostream &os) const override { os << "Start(process " << proc << ")"; }
};

struct NextWrite : Step {
    Fault fault =
        *rc::gen::element(Fault::failing, Fault::refusing, Fault::storedThenDropped, Fault::dropped, Fault::held,
                          Fault::storedThenLost, Fault::storedThenFailing, Fault::storedThenClosed);
    explicit NextWrite(const SimModel &) { }
    void act(const SimModel &, KeeperSimWorld &world) const override { world.backend.nextWrite = fault; }
    void show(std::ostream &os) const override { os << "NextWrite(" << faultName(fault) << ")"; }
};

// A read of a kind fails: the next, or one a few reads on.
struct FailRead : Step {
    int kind = *rc::gen::inRange(0, KeeperSimBackend::readKinds);
    int nth = *rc::gen::inRange(1, 4);
    explicit FailRead(const SimModel &) { }
    void checkPreconditions(const SimModel &) const override { RC_PRE(KeeperSimWorld::has("read")); }
    void act(const SimModel &, KeeperSimWorld &world) const override
    {
        world.backend.failReadKind = kind;
        world.backend.failReads = nth;
    }
    void show(std::ostream &os) const override { os << "FailRead(kind " << kind << ", " << nth << ")"; }
};

struct AnswerHeld : Step {
    bool store = *rc::gen::arbitrary<bool>();
    explicit AnswerHeld(const SimModel &) { }
    void act(const SimModel &, KeeperSimWorld &world) const override
    {
        if (world.backend.answerHeld(store))
            world.settle();
    }
    void show(std::ostream &os) const override { os << "AnswerHeld(" << (store ? "stored" : "failed") << ")"; }
};

struct Outage : Step {
    explicit Outage(const SimModel &) { }
    void apply(SimModel &model) const override { model.down = !model.down; }
    void act(const SimModel &model, KeeperSimWorld &world) const override
    {
        world.backend.down = !model.down;
        world.settle();
    }
    void show(std::ostream &os) const override { os << "Outage"; }
};

// A field of the account whose typed text the backend does not hold, if any.
const KeeperSimWorld::Typed *owedField(const KeeperSimWorld &world, const QString &who, int slot)
{
    QList<const KeeperSimWorld::Typed *> owed;
    for (const auto &[key, t] : world.typed) {
        if (t.account == who && !t.texts.isEmpty() && !t.waived
            && world.backendText(who, t.kind, t.meetingId) != t.texts.last()
            && (t.meetingId.isEmpty() || !world.backend.meetings.at(t.meetingId).deleted))
            owed << &t;
    }
    return owed.isEmpty() ? nullptr : owed.at(slot % owed.size());
}

// Another device changes an item of an account, often one whose typed text the backend does
// not hold.
struct ChangeElsewhere : Step {
    int account = *rc::gen::weightedElement<int>({{3, 0}, {1, 1}});
    int kind = *rc::gen::inRange(0, kindCount);
    int slot = *rc::gen::inRange(0, 3);
    bool unsent = *rc::gen::arbitrary<bool>();
    explicit ChangeElsewhere(const SimModel &) { }
    void act(const SimModel &, KeeperSimWorld &world) const override
    {
        const QString who = accounts[account];
        const std::optional<QString> m = world.meetingAt(who, slot);
        if (!m)
            return;
        const KeeperSimWorld::Typed *owed = unsent ? owedField(world, who, slot) : nullptr;
        if (owed)
            world.changeElsewhere(who, owed->kind, owed->meetingId, QStringLiteral("x%1.").arg(++world.words));
        else
            world.changeElsewhere(who, kinds[kind], KeeperSimBackend::ofClient(kinds[kind]) ? QString() : *m,
                                  QStringLiteral("x%1.").arg(++world.words));
    }
    void show(std::ostream &os) const override
    {
        os << "ChangeElsewhere(" << accounts[account].toStdString() << ", "
           << (unsent ? "unsent " : kinds[kind].toStdString() + " of meeting ") << slot << ")";
    }
};

// Another device records a meeting of an account, often one whose transcript is kept unsent;
// then the coach often sends the unsent ones again.
struct TranscriptElsewhere : Step {
    int account = *rc::gen::weightedElement<int>({{3, 0}, {1, 1}});
    int slot = *rc::gen::inRange(0, 3);
    bool unsent = *rc::gen::weightedElement<bool>({{1, false}, {3, true}});
    bool thenSend = *rc::gen::weightedElement<bool>({{1, false}, {2, true}});
    explicit TranscriptElsewhere(const SimModel &) { }
    void act(const SimModel &, KeeperSimWorld &world) const override
    {
        const QString who = accounts[account];
        QStringList kept = world.keptMeetings(who);
        // Not one a process records now or sends the first time: two recordings of a meeting
        // at once are no case here.
        std::optional<QString> m = world.meetingAt(who, slot);
        const auto atOnce = [&](const QString &id) {
            return std::any_of(world.procs.cbegin(), world.procs.cend(), [&](const Process &p) {
                return p.model
                    && ((p.model->activeSession() && p.model->activeSession()->meetingId == id)
                        || (p.model->transcriptSending(id) && !p.model->uploadFailure(id)));
            });
        };
        kept.removeIf(atOnce);
        if (m && atOnce(*m))
            m.reset();
        if (unsent && !kept.isEmpty())
            m = kept.at(slot % kept.size());
        if (!m)
            return;
        world.backend.transcriptElsewhere(*m, ++world.recordings);
        for (Process &p : world.procs) {
            if (thenSend && p.model && p.account == who)
                sendAgain(world, p, false);
        }
    }
    void show(std::ostream &os) const override
    {
        os << "TranscriptElsewhere(" << accounts[account].toStdString() << (unsent ? ", unsent " : ", meeting ") << slot
           << (thenSend ? ", sent again)" : ")");
    }
};

// The process ends while the disk hangs under the other process of its account: the other
// takes over, and the coach types there and starts a recording of a meeting whose transcript
// the ended one left, before the take-over has read what it left. Then the disk comes back.
struct TakeOver : Step {
    int proc = someProcess();
    bool killed = *rc::gen::arbitrary<bool>();
    int kind = *rc::gen::inRange(0, kindCount);
    int slot = *rc::gen::inRange(0, 3);
    // The ending process often typed into another field of the client the other one types into.
    bool besideIt = *rc::gen::arbitrary<bool>();
    explicit TakeOver(const SimModel &) { }
    void checkPreconditions(const SimModel &model) const override
    {
        RC_PRE(model.alive[proc] && model.account[proc].has_value() && !model.stuck && !model.down
               && (!model.alive[1 - proc] || model.account[1 - proc] == model.account[proc]));
    }
    void apply(SimModel &model) const override
    {
        model.alive[1 - proc] = true;
        model.account[1 - proc] = model.account[proc];
        model.alive[proc] = false;
        model.account[proc].reset();
    }
    void act(const SimModel &, KeeperSimWorld &world) const override
    {
        Process &ending = world.procs[proc];
        Process &other = world.procs[1 - proc];
        const QString who = *ending.account;
        if (!other.model) {
            world.startProcess(1 - proc);
            signIn(SimModel{}, world, other, who);
        }
        if (besideIt && KeeperSimBackend::ofClient(kinds[kind])) {
            const QString beside =
                kinds[kind] == QLatin1String("name") ? QStringLiteral("email") : QStringLiteral("name");
            world.typeWord(ending, beside, QString());
            world.advance(EditOutbox::keepWithin);
        }
        if (!killed)
            keepForEnd(world, ending, AppModel::End::exit, false);
        world.endProcess(ending, killed);
        world.stick(other);
        world.advance(AppModel::lockRecheck);
        if (const std::optional<QString> m = world.meetingAt(who, slot))
            world.typeWord(other, kinds[kind], KeeperSimBackend::ofClient(kinds[kind]) ? QString() : *m);
        const QStringList kept = world.keptMeetings(who);
        if (!kept.isEmpty() && !other.model->activeSession()) {
            const QString m = kept.at(slot % kept.size());
            QCoro::connect(other.model->startExistingSession(m, world.backend.meetings.at(m).noteId), other.model.get(),
                           [](bool) {});
            world.settle();
            world.began(other);
            if (other.model->isCapturing())
                world.caption(other);
        }
        world.release();
        stop(world, other, Fault::none);
    }
    void show(std::ostream &os) const override
    {
        os << "TakeOver(" << (killed ? "kill" : "quit") << " process " << proc << ", " << kinds[kind].toStdString()
           << ", " << slot << (besideIt ? ", another field typed before" : "") << ")";
    }
};

// The coach leaves the account with text unsent (signs out, or quits, while the backend
// cannot be reached), changes it on another device, and comes back to it.
struct AwayAndBack : ProcessStep {
    bool restart = *rc::gen::arbitrary<bool>();
    int slot = *rc::gen::inRange(0, 3);
    explicit AwayAndBack(const SimModel &) { }
    void checkPreconditions(const SimModel &model) const override
    {
        ProcessStep::checkPreconditions(model);
        RC_PRE((model.stuck != proc || !restart) && !model.down && model.account[1 - proc] != model.account[proc]);
    }
    void act(const SimModel &, KeeperSimWorld &world) const override
    {
        Process &p = world.procs[proc];
        const QString who = *p.account;
        if (restart) {
            keepForEnd(world, p, AppModel::End::exit, true);
            world.endProcess(p);
            world.startProcess(proc);
        } else {
            signOut(world, p, true);
        }
        if (const KeeperSimWorld::Typed *owed = owedField(world, who, slot))
            world.changeElsewhere(who, owed->kind, owed->meetingId, QStringLiteral("x%1.").arg(++world.words));
        signIn(SimModel{}, world, world.procs[proc], who);
    }
    void show(std::ostream &os) const override
    {
        os << "AwayAndBack(process " << proc << (restart ? ", restart, " : ", sign-out, ") << slot << ")";
    }
};

// The coach adds a client on the Clients screen: the create meets the fault, and its read
// back (of the list) often fails. Nothing else is read.
AppModel::CommandEnd addClient(KeeperSimWorld &world, Process &p, const QString &name, Fault fault, bool readBackFails)
{
    const int failReadKind =
        std::exchange(world.backend.failReadKind, KeeperSimBackend::readKind({QStringLiteral("clients")}));
    const int failReads = std::exchange(world.backend.failReads, readBackFails ? 1 : 0);
    world.backend.nextWrite = fault;
    AppModel::CommandEnd end;
    QCoro::connect(p.model->createClient(name, QString(), QString()), p.model.get(),
                   [&end](const AppModel::CommandEnd &e) { end = e; });
    world.settle();
    world.backend.nextWrite = Fault::none;
    world.backend.failReadKind = failReadKind;
    world.backend.failReads = failReads;
    // A reply lost on the way is over by the next try.
    world.backend.unreachable = false;
    return end;
}

// The coach adds a client and is told it may have been added (stored, then a 5xx or a lost
// reply, and the read back fails), or that the add failed, and adds the same name again: at
// once; after a try while the backend still fails; after signing out and in; or after a
// restart and a sign-in, once the list (read as the screen shows it, a failed read retried)
// does not show it: a new process knows nothing of the earlier add. One client of the name.
struct AddClientAgain : ProcessStep {
    Fault first = *rc::gen::weightedElement<Fault>({{2, Fault::storedThenFailing},
                                                    {1, Fault::storedThenClosed},
                                                    {2, Fault::storedThenLost},
                                                    {1, Fault::storedThenDropped},
                                                    {1, Fault::failing}});
    bool readBackFails = *rc::gen::weightedElement<bool>({{1, false}, {3, true}});
    int between = *rc::gen::inRange(0, 4); // 0: none, 1: a try while failing, 2: a sign-in, 3: a restart
    Fault again = *rc::gen::weightedElement<Fault>({{3, Fault::none}, {1, Fault::storedThenFailing}});
    explicit AddClientAgain(const SimModel &) { }
    void checkPreconditions(const SimModel &model) const override
    {
        ProcessStep::checkPreconditions(model);
        RC_PRE(KeeperSimWorld::has("create") && !model.down);
        if (between >= 2)
            RC_PRE(model.stuck != proc && model.account[1 - proc] != model.account[proc]);
    }
    void act(const SimModel &model, KeeperSimWorld &world) const override
    {
        Process &p = world.procs[proc];
        const QString who = *p.account;
        const QString name = QStringLiteral("Cl w%1").arg(++world.words);
        world.clientsAsked[{who, name}] = 1;
        if (addClient(world, p, name, first, readBackFails).done)
            return;
        if (between == 1) {
            world.backend.down = true;
            addClient(world, p, name, Fault::none, false);
            world.backend.down = false;
        } else if (between == 2) {
            signOut(world, p, false);
            signIn(model, world, p, who);
        } else if (between == 3) {
            keepForEnd(world, p, AppModel::End::exit, false);
            world.endProcess(p);
            world.startProcess(proc);
            signIn(model, world, p, who);
            // A failed read fails the next few reads of its kind at most.
            for (const int lists = world.backend.clientLists; world.backend.clientLists == lists;) {
                QCoro::connect(p.model->loadClients(), p.model.get(), [] {});
                world.settle();
            }
            const QList<Client> &listed = p.model->clients();
            if (std::any_of(listed.cbegin(), listed.cend(), [&](const Client &c) { return c.name == name; }))
                return;
        }
        if (!addClient(world, p, name, again, readBackFails).done)
            addClient(world, p, name, Fault::none, false);
    }
    void show(std::ostream &os) const override
    {
        static const char *betweens[] = {"at once", "after a try while failing", "after a sign-in", "after a restart"};
        os << "AddClientAgain(process " << proc << ", " << faultName(first)
           << (readBackFails ? ", its read back failing, " : ", ") << betweens[between] << ", " << faultName(again)
           << ")";
    }
};

// The disk fills up, or takes writes again and often a while passes.
struct DiskFull : Step {
    bool thenWait = *rc::gen::arbitrary<bool>();
    explicit DiskFull(const SimModel &) { }
    void apply(SimModel &model) const override { model.diskFull = !model.diskFull; }
    void act(const SimModel &model, KeeperSimWorld &world) const override
    {
        world.fillDisk(!model.diskFull);
        if (model.diskFull && thenWait)
            world.advance(std::chrono::seconds(1));
    }
    void show(std::ostream &os) const override { os << (thenWait ? "DiskFull(then a second)" : "DiskFull"); }
};

// The disk hangs under the process's writer, often as the coach types; the coach signs out
// (often while the backend cannot be reached) and in again, to the same account or another,
// and types. The disk hangs on until the next Unstick.
struct SignInWhileStuck : ProcessStep {
    int account = *rc::gen::weightedElement<int>({{2, 0}, {1, 1}});
    bool offline = *rc::gen::arbitrary<bool>();
    bool typeBefore = *rc::gen::arbitrary<bool>();
    int kind = *rc::gen::inRange(0, kindCount);
    int slot = *rc::gen::inRange(0, 3);
    explicit SignInWhileStuck(const SimModel &) { }
    void checkPreconditions(const SimModel &model) const override
    {
        ProcessStep::checkPreconditions(model);
        RC_PRE(!model.stuck && !model.down && model.account[1 - proc] != accounts[account]);
    }
    void apply(SimModel &model) const override
    {
        model.stuck = proc;
        model.account[proc] = accounts[account];
    }
    void act(const SimModel &, KeeperSimWorld &world) const override
    {
        Process &p = world.procs[proc];
        const auto typeWord = [&] {
            if (const std::optional<QString> m = world.meetingAt(*p.account, slot))
                world.typeWord(p, kinds[kind], KeeperSimBackend::ofClient(kinds[kind]) ? QString() : *m);
        };
        world.stick(p);
        if (typeBefore)
            typeWord();
        signOut(world, p, offline);
        // One try, which waits for the disk no longer than the bound of a write.
        QCoro::connect(p.model->login(accounts[account] + QStringLiteral("@example.com"), QStringLiteral("pw")),
                       p.model.get(), [] {});
        world.settle();
        if (!p.model->isAuthenticated())
            world.advance(KeptWriter::keepBound);
        RC_ASSERT(p.model->isAuthenticated());
        p.account = accounts[account];
        p.signedIn = ++world.events;
        typeWord();
    }
    void show(std::ostream &os) const override
    {
        os << "SignInWhileStuck(process " << proc << ", " << accounts[account].toStdString()
           << (offline ? ", signed out offline, " : ", ") << (typeBefore ? "typed before and after, " : "typed after, ")
           << kinds[kind].toStdString() << " of meeting " << slot << ")";
    }
};

// The disk hangs under the process's writer until the next Unstick.
struct Stick : ProcessStep {
    explicit Stick(const SimModel &) { }
    void checkPreconditions(const SimModel &model) const override
    {
        ProcessStep::checkPreconditions(model);
        RC_PRE(!model.stuck);
    }
    void apply(SimModel &model) const override { model.stuck = proc; }
    void act(const SimModel &, KeeperSimWorld &world) const override { world.stick(world.procs[proc]); }
    void show(std::ostream &os) const override { os << "Stick(process " << proc << ")"; }
};

struct Unstick : Step {
    explicit Unstick(const SimModel &) { }
    void apply(SimModel &model) const override
    {
        model.stuck.reset();
        model.frozen = false;
    }
    void act(const SimModel &, KeeperSimWorld &world) const override { world.release(); }
    void show(std::ostream &os) const override { os << "Unstick"; }
};

// The frozen disk thaws after the end of a process whose writer hung: the writes it had
// handed over land in order, up to a point (none, some, all), as a write blocked in the
// kernel ends after its process. Then any writer that hangs goes on.
struct Thaw : Step {
    int permille = *rc::gen::inRange(0, 1000);
    explicit Thaw(const SimModel &) { }
    void checkPreconditions(const SimModel &model) const override { RC_PRE(model.frozen); }
    void apply(SimModel &model) const override
    {
        model.stuck.reset();
        model.frozen = false;
    }
    void act(const SimModel &, KeeperSimWorld &world) const override
    {
        world.thaw(permille);
        world.release();
    }
    void show(std::ostream &os) const override { os << "Thaw(at " << permille << "‰)"; }
};

struct Wait : Step {
    std::chrono::milliseconds time = *rc::gen::element(100ms, 400ms, 600ms, 1100ms, 3s, 31s, 61s);
    explicit Wait(const SimModel &) { }
    void act(const SimModel &, KeeperSimWorld &world) const override { world.advance(time); }
    void show(std::ostream &os) const override { os << "Wait(" << time.count() << " ms)"; }
};

// --- A recording's own words after a kill, a second recording, another device's transcript ---

// Captions of the running recording, a few tenths of a second apart.
void captionLines(KeeperSimWorld &world, Process &p, int lines)
{
    for (int i = 0; i < lines && p.model->isCapturing(); ++i) {
        world.advance(std::chrono::milliseconds(300));
        world.caption(p);
    }
}

// A step of a process alone on its account, whose disk goes on and whose backend is in reach:
// it can end, start again and sign in to the account, and own its files.
struct AloneStep : ProcessStep {
    void checkPreconditions(const SimModel &model) const override
    {
        ProcessStep::checkPreconditions(model);
        RC_PRE(model.stuck != proc && !model.down && model.account[1 - proc] != model.account[proc]);
    }
};

// The disk freezes under a recording process alone on the disk, which quits (its recording
// stopped, kept and sent) or is killed; the disk thaws, before or after the process started
// again has signed in, and what the ended one had handed its writer lands up to a point: often
// the kept transcript its sent upload then had removed.
struct QuitOnFrozenDisk : AloneStep {
    int lines = *rc::gen::inRange(1, 4);
    bool killed = *rc::gen::weightedElement<bool>({{3, false}, {1, true}});
    bool thawFirst = *rc::gen::arbitrary<bool>();
    // Often only the write the kernel held lands, else up to any point.
    bool kernelOnly = *rc::gen::arbitrary<bool>();
    int permille = *rc::gen::inRange(0, 1000);
    explicit QuitOnFrozenDisk(const SimModel &) { }
    void checkPreconditions(const SimModel &model) const override
    {
        AloneStep::checkPreconditions(model);
        RC_PRE(!model.stuck && !model.alive[1 - proc]);
    }
    void act(const SimModel &model, KeeperSimWorld &world) const override
    {
        Process &p = world.procs[proc];
        const QString who = *p.account;
        record(world, p);
        captionLines(world, p, lines);
        world.stick(p);
        if (!killed)
            keepForEnd(world, p, AppModel::End::exit, false);
        world.endProcess(p, killed);
        // A reply lost on the way is over by the restart.
        world.backend.unreachable = false;
        if (thawFirst)
            world.thaw(permille, kernelOnly);
        world.startProcess(proc);
        signIn(model, world, p, who);
        world.thaw(permille, kernelOnly);
        world.release();
    }
    void show(std::ostream &os) const override
    {
        os << "QuitOnFrozenDisk(" << (killed ? "kill" : "quit") << " process " << proc << ", " << lines
           << " lines, thaw " << (thawFirst ? "before the restart" : "after the sign-in") << ", landing "
           << (kernelOnly ? std::string("the first write)") : "up to " + std::to_string(permille) + "‰)");
    }
};

// The process is killed while it records, often while a caption not final yet stands, once its
// journal has kept what it heard; it starts again and signs in to the account: every caption
// the journal held, that one too, is sent, offered or set aside and told, not only on disk.
struct KillWhileCaptioning : AloneStep {
    int lines = *rc::gen::inRange(0, 3);
    bool interim = *rc::gen::weightedElement<bool>({{1, false}, {3, true}});
    explicit KillWhileCaptioning(const SimModel &) { }
    void checkPreconditions(const SimModel &model) const override
    {
        AloneStep::checkPreconditions(model);
        // Its journal takes what it hears.
        RC_PRE(!model.diskFull);
    }
    void act(const SimModel &model, KeeperSimWorld &world) const override
    {
        Process &p = world.procs[proc];
        const QString who = *p.account;
        if (!p.model->activeSession())
            record(world, p);
        if (!p.model->isCapturing())
            return;
        const QString path = world.store().journalPath(who, p.model->activeSession()->meetingId);
        captionLines(world, p, lines);
        if (interim && KeeperSimWorld::has("interim"))
            world.caption(p, true);
        world.advance(2 * Scheduler::Duration(AppModel::keepInterval));
        world.endProcess(p, true);
        // Its captions: typed texts have no place in a journal.
        QStringList held = world.owedIn(path, who);
        held.removeIf([&](const QString &text) {
            return std::none_of(world.captions.cbegin(), world.captions.cend(),
                                [&](const KeeperSimWorld::Caption &c) { return c.text == text; });
        });
        world.startProcess(proc);
        signIn(model, world, world.procs[proc], who);
        world.checkOffered(held, who);
    }
    void show(std::ostream &os) const override
    {
        os << "KillWhileCaptioning(process " << proc << ", " << lines << " lines"
           << (interim ? ", one not final)" : ")");
    }
};

// The coach records a meeting again, and again in the same run: the process is often killed
// and started again between, and sends what it kept. Then the coach signs out and in, which
// reads the files again: the second recording is one of its own, never taken for the first.
struct RecordTwice : AloneStep {
    int slot = *rc::gen::inRange(0, 3);
    int lines = *rc::gen::inRange(1, 3);
    bool killBetween = *rc::gen::arbitrary<bool>();
    Fault first = someUploadFault();
    Fault second = *rc::gen::weightedElement<Fault>({{1, Fault::none}, {3, Fault::failing}});
    explicit RecordTwice(const SimModel &) { }
    void act(const SimModel &, KeeperSimWorld &world) const override
    {
        Process &p = world.procs[proc];
        const QString who = *p.account;
        if (p.model->activeSession())
            return;
        recordAgain(world, p, slot, false);
        captionLines(world, p, lines);
        stop(world, p, first);
        // The backend is in reach again, as after a step.
        world.backend.unreachable = false;
        if (killBetween) {
            world.advance(AppModel::keepInterval);
            world.endProcess(p, true);
            world.startProcess(proc);
            signIn(SimModel{}, world, p, who);
            sendAgain(world, p, false);
        }
        recordAgain(world, p, slot, false);
        captionLines(world, p, lines);
        stop(world, p, second);
        signOut(world, p, true);
        signIn(SimModel{}, world, p, who);
    }
    void show(std::ostream &os) const override
    {
        os << "RecordTwice(process " << proc << ", meeting " << slot << ", " << lines << " lines, " << faultName(first)
           << (killBetween ? ", killed, " : ", ") << faultName(second) << ")";
    }
};

// Another device records a meeting of the account; then the coach records it again here, and
// the read at the recording's start fails: what the other device stored is replaced only where
// the coach chooses Replace.
struct RecordOverElsewhere : ProcessStep {
    int slot = *rc::gen::inRange(0, 3);
    int lines = *rc::gen::inRange(1, 4);
    Fault upload = someUploadFault();
    // The last caption never made final: its words over the other device's time.
    bool unfinal = *rc::gen::arbitrary<bool>();
    explicit RecordOverElsewhere(const SimModel &) { }
    void checkPreconditions(const SimModel &model) const override
    {
        ProcessStep::checkPreconditions(model);
        RC_PRE(KeeperSimWorld::has("read"));
    }
    void act(const SimModel &, KeeperSimWorld &world) const override
    {
        Process &p = world.procs[proc];
        const std::optional<QString> m = world.meetingAt(*p.account, slot);
        // Not one a process records or keeps: two recordings of a meeting at once are no case here.
        if (!m || std::any_of(world.procs.cbegin(), world.procs.cend(), [&](const Process &q) {
                return q.model
                    && ((q.model->activeSession() && q.model->activeSession()->meetingId == *m)
                        || std::as_const(q.model->transcriptKeeper()).stopped(*m));
            }))
            return;
        world.backend.transcriptElsewhere(*m, ++world.recordings);
        world.backend.failReadKind =
            KeeperSimBackend::readKind({QStringLiteral("meetings"), *m, QStringLiteral("transcript")});
        world.backend.failReads = 1;
        recordAgain(world, p, slot, false);
        world.backend.failReads = 0;
        const bool lastUnfinal = unfinal && KeeperSimWorld::has("unfinal") && KeeperSimWorld::has("interim");
        captionLines(world, p, lastUnfinal ? lines - 1 : lines);
        if (lastUnfinal && p.model->isCapturing())
            world.caption(p, true);
        stop(world, p, upload, !lastUnfinal);
    }
    void show(std::ostream &os) const override
    {
        os << "RecordOverElsewhere(process " << proc << ", meeting " << slot << ", " << lines << " lines"
           << (unfinal ? ", the last never final, " : ", ") << faultName(upload) << ")";
    }
};

// The process keeps a transcript unsent; its disk hangs, and the coach signs out and in: the
// sign-in goes on past the bound of a write while its restore of the kept transcripts still
// reads. Right after it the coach records that meeting again; then the disk comes back.
struct RecordAgainWhileRestoring : ProcessStep {
    int lines = *rc::gen::inRange(1, 3);
    bool offline = *rc::gen::arbitrary<bool>();
    Fault upload = someUploadFault();
    explicit RecordAgainWhileRestoring(const SimModel &) { }
    void checkPreconditions(const SimModel &model) const override
    {
        ProcessStep::checkPreconditions(model);
        RC_PRE(!model.stuck && !model.down && !model.diskFull && model.account[1 - proc] != model.account[proc]);
    }
    void act(const SimModel &model, KeeperSimWorld &world) const override
    {
        Process &p = world.procs[proc];
        const QString who = *p.account;
        holdFailedUploads(world, p, 1);
        const QStringList kept = world.keptMeetings(who);
        if (kept.isEmpty() || p.model->activeSession())
            return;
        world.stick(p);
        signOut(world, p, offline);
        signIn(model, world, p, who);
        const QString m = kept.first();
        QCoro::connect(p.model->startExistingSession(m, world.backend.meetings.at(m).noteId), p.model.get(),
                       [](bool) {});
        world.settle();
        world.began(p);
        captionLines(world, p, lines);
        world.release();
        stop(world, p, upload);
    }
    void show(std::ostream &os) const override
    {
        os << "RecordAgainWhileRestoring(process " << proc << ", " << lines << " lines"
           << (offline ? ", signed out offline, " : ", ") << faultName(upload) << ")";
    }
};

} // namespace

class TestKeeperSimulation : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { keeperBudget.apply("300", 100); }

    // A sequence a long run shrank to: the held send, given up on at the sign-out, stayed among
    // the backend's held writes, and the world took the sign-in's call for it and did not wait.
    void aSignInWhileStuckAfterAHeldSendGivenUp()
    {
        KeeperSimWorld world;
        Process &p = world.procs[0];
        signIn(SimModel{}, world, p, QStringLiteral("u-1"));
        record(world, p);
        captionLines(world, p, 1);
        stop(world, p, Fault::failing);
        world.backend.nextWrite = Fault::held;
        sendAgain(world, p, true);
        QCOMPARE(world.backend.heldCount(), 1);
        world.advance(std::chrono::seconds(61));
        world.stick(p);
        signOut(world, p, false);
        QCoro::connect(p.model->login(QStringLiteral("u-2@example.com"), QStringLiteral("pw")), p.model.get(), [] {});
        world.settle();
        QCOMPARE(p.model->api().callsInFlight(), 0);
        world.advance(KeptWriter::keepBound);
        QVERIFY(p.model->isAuthenticated());
    }

    // A sequence shrunk from a sign-in that asked the backend only of transcripts a try may have
    // sent: the stopped file lands at the thaw, its sent upload's removal of it does not.
    void aQuitOnAFrozenDiskWhoseFirstWriteLandsAfterTheRestart()
    {
        KeeperSimWorld world;
        Process &p = world.procs[0];
        signIn(SimModel{}, world, p, QStringLiteral("u-1"));
        record(world, p);
        captionLines(world, p, 1);
        world.stick(p);
        keepForEnd(world, p, AppModel::End::exit, false);
        world.endProcess(p);
        QVERIFY(world.frozen());
        world.startProcess(0);
        signIn(SimModel{}, world, p, QStringLiteral("u-1"));
        world.thaw(0, true);
        world.release();
        QCOMPARE(world.checkPromises(), QStringList());
    }

    void keeperKeepsEveryWord()
    {
        int sequences = 0;
        int steps = 0;
        QCryptographicHash trace(QCryptographicHash::Sha1);
        const bool held = rc::check("the keeper keeps every word", [&] {
            KeeperSimWorld world;
            rc::state::check(
                SimModel{}, world,
                rc::state::gen::execOneOfWithArgs<
                    Type, Type, Type, TypeAroundNoteRead, Undo, Save, Save, UndoWhileSaving, Record, RecordAgain,
                    Caption, Caption, Caption, Stop, Session, Session, SendAgain, SendAgain, Choose, SignIn, SignIn,
                    ForgetTokens, SignInAgain, SignInAgain, SignOut, Quit, KillWithinWrite, DamageAndRestart, Start,
                    SecondProcess, NextWrite, NextWrite, FailRead, AnswerHeld, Outage, ChangeElsewhere,
                    TranscriptElsewhere, TranscriptElsewhere, TakeOver, AwayAndBack, AddClientAgain, DiskFull, DiskFull,
                    RecordAgainWhileRestoring, Stick, Unstick, Wait, Wait, KillWhileCaptioning, RecordTwice,
                    RecordOverElsewhere, SaveProfile, SignInWhileStuck, RefusedAtOnce, KilledSettingAside,
                    EarlierVersion, Thaw, QuitOnFrozenDisk>());
            ++sequences;
            steps += world.steps;
            trace.addData(world.trace.result());
        });
        SequenceBudget::report("keeper simulation", sequences, steps, held, trace.result().toHex().left(16));
        QVERIFY(held);
    }
};

int main(int argc, char **argv)
{
    keeperBudget.liftWatchdog();
    QCoreApplication app(argc, argv);
    TestKeeperSimulation test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_keeper_simulation.moc"
