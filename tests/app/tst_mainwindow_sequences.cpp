// Random sequences of what coaches do in the real main window (New Meeting, Stop, the
// transcript, moving between screens, opening meetings from the sidebar's list, the search, sheets, signing out and in,
// pasting from every kind of clipboard) while the backend fails, refuses or answers late, with typing after every step;
// after each, the window's promises (WindowSimWorld) are checked, and the process must live.
//
// Each sequence runs in a child process of this program, so a crash is a failure RapidCheck
// shrinks like any other. A failing sequence prints the RC_PARAMS that replay it.
// COBBLEWICK_WINDOW_SEQUENCES sets how many sequences run (a small number by default).

#include "SequenceBudget.h"
#include "WindowSimWorld.h"
#include "shell/SidebarListModel.h"

#include <QListView>
#include <QProcess>
#include <QTest>

#include <rapidcheck.h>
#include <rapidcheck/state.h>

#include <array>
#include <iostream>

using namespace cobblewick;
using namespace cobblewick::testing;
using namespace std::chrono_literals;

namespace {

const SequenceBudget windowBudget{"COBBLEWICK_WINDOW_SEQUENCES"};

enum class Act {
    newMeeting,
    newMeetingForClient,
    stop,
    showTranscript,
    go,
    openFromList,
    clickInto,
    search,
    openSheet,
    closeSheet,
    signOut,
    signIn,
    paste,
    mood,
    hold,
    answerHeld,
    wait,
    dismiss,
};

struct ActInfo {
    const char *name;
    int arity; // how many values its argument takes
};

constexpr std::array<ActInfo, 18> acts{{{"NewMeeting", 1},
                                        {"NewMeetingForClient", 1},
                                        {"Stop", 1},
                                        {"ShowTranscript", 1},
                                        {"Go", 6},
                                        {"OpenFromList", 3},
                                        {"ClickInto", 4},
                                        {"Search", 1},
                                        {"OpenSheet", 3},
                                        {"CloseSheet", 1},
                                        {"SignOut", 1},
                                        {"SignIn", 1},
                                        {"Paste", 4},
                                        {"Mood", 3},
                                        {"Hold", 3},
                                        {"AnswerHeld", 1},
                                        {"Wait", 4},
                                        {"Dismiss", 1}}};

// --- The child: one sequence in the real window ---------------------------------------------

QAction *actionIn(QWidget *window, const char *name)
{
    return window->findChild<QAction *>(QLatin1String(name));
}

void click(QWidget *widget)
{
    auto *area = qobject_cast<QAbstractScrollArea *>(widget);
    QTest::mouseClick(area ? area->viewport() : widget, Qt::LeftButton);
}

// Clicks the widget of a toolbar action that shows and takes clicks.
bool clickAction(QWidget *window, const char *name)
{
    QAction *action = actionIn(window, name);
    auto *toolbar = window->findChild<QToolBar *>(QStringLiteral("mainToolbar"));
    QWidget *button = action && toolbar ? toolbar->widgetForAction(action) : nullptr;
    if (!button || !button->isVisible() || !button->isEnabled())
        return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

// The editors the coach can click into: in the sheet while one is open, else on the screen
// shown (the sidebar's search has a step of its own).
QList<QWidget *> editors(WindowSimWorld &w)
{
    QWidget *root = w.sheet ? static_cast<QWidget *>(w.sheet) : w.window;
    QList<QWidget *> out;
    for (QWidget *widget : root->findChildren<QWidget *>()) {
        if (WindowSimWorld::editable(widget) && widget->isVisible() && widget->isEnabled() && widget->window() == root)
            out << widget;
    }
    std::sort(out.begin(), out.end(), [](QWidget *a, QWidget *b) { return a->objectName() < b->objectName(); });
    return out;
}

QDialog *openDialog(WindowSimWorld &w)
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QDialog *>(top); dialog && dialog->isVisible() && top != w.window)
            return dialog;
    }
    return nullptr;
}

// New Meeting, from the screen shown (or a client's page): the backend makes the meeting.
QString newMeeting(WindowSimWorld &w)
{
    const QByteArray n = QByteArray::number(w.meetings().size() + 1);
    const QByteArray meeting = "m-" + n;
    if (w.mood == WindowSimWorld::Mood::refusing)
        w.s.h.once("POST /audio/upload-session", HttpPeer::Reply::json(422, errorReply("refused")));
    else if (w.mood == WindowSimWorld::Mood::up)
        w.s.h.once("POST /audio/upload-session",
                   HttpPeer::Reply::json(200, uploadSessionReply("s-" + n, meeting, "n-" + n)));
    if (!clickAction(w.window, "newMeetingAction"))
        return {};
    if (w.mood == WindowSimWorld::Mood::up) {
        w.addMeeting(meeting, "n-" + n, "New note");
        w.s.h.on("POST /audio/upload-session/s-" + n + "/complete", HttpPeer::Reply::json(200, "{}"));
        w.script();
    }
    w.settle();
    return QString::fromUtf8(meeting);
}

// Opens a meeting from the sidebar's list: a click on its first meeting (0), or the arrow keys
// from "Home" to its last, there (1) or with Return (2). A meeting opened takes the typing in
// its notes; the arrow keys leave the focus in the list.
void openFromList(WindowSimWorld &w, int how)
{
    auto *list = w.find<QListView>("sidebarList");
    const auto clickRow = [list](int row) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(row, 0)).center());
    };
    const int row = how == 0 ? SidebarListModel::firstMeetingRow : list->model()->rowCount() - 1;
    const QString meeting = list->model()->index(row, 0).data(SidebarListModel::IdRole).toString();
    if (meeting.isEmpty()) // the search shows none
        return;
    if (how == 0) {
        clickRow(row);
    } else {
        clickRow(0);
        QTest::keyClick(list, Qt::Key_End);
        if (how == 2)
            QTest::keyClick(list, Qt::Key_Return);
    }
    w.settle();
    if (w.view()->selection() != SidebarItem::meeting(meeting))
        w.fail(QStringLiteral("the list did not open %1").arg(meeting));
    else if (how == 1 && QApplication::focusWidget() != list)
        w.fail(QStringLiteral("the arrow keys opened %1, but the focus left the list for %2")
                   .arg(meeting, WindowSimWorld::describe(QApplication::focusWidget())));
    else if (how != 1)
        w.expectNotesFocused(meeting, QStringLiteral("the sidebar's list"));
}

// Does one step; returns the box the step's command asked for, if any.
QWidget *perform(WindowSimWorld &w, Act act, int arg)
{
    MainView *view = w.view();
    const bool signedIn = view && view->isVisible();
    switch (act) {
    case Act::newMeeting:
    case Act::newMeetingForClient:
        if (!signedIn || w.sheet)
            break;
        if (act == Act::newMeetingForClient) {
            view->setSelection(SidebarItem::client(QStringLiteral("c-1")));
            w.settle();
        }
        if (const QString meeting = newMeeting(w);
            !meeting.isEmpty() && w.view()->selection() == SidebarItem::meeting(meeting))
            w.expectNotesFocused(meeting, QStringLiteral("New Meeting"));
        break;
    case Act::stop:
        if (auto *stop = w.find<QAbstractButton>("recordingStopButton");
            !w.sheet && stop && stop->isVisible() && stop->isEnabled()) {
            QTest::mouseClick(stop, Qt::LeftButton);
            w.settle();
        }
        break;
    case Act::showTranscript:
        // A stored transcript shows in a sheet, a live one beside the notes.
        if (!w.sheet
            && (clickAction(w.window, "noteToggleTranscriptAction") || clickAction(w.window, "noteTranscriptAction"))) {
            w.settle();
            w.sheet = openDialog(w);
            return w.sheet;
        }
        break;
    case Act::go:
        if (signedIn && !w.sheet) {
            const QList<QByteArray> meetings = w.meetings();
            const std::array<SidebarItem, 6> screens{
                SidebarItem::home(),
                SidebarItem::clients(),
                SidebarItem::client(QStringLiteral("c-1")),
                SidebarItem::meeting(QStringLiteral("m-1")),
                SidebarItem::meeting(QString::fromUtf8(meetings.last())),
                SidebarItem::meeting(QString::fromUtf8(meetings.at(meetings.size() / 2)))};
            view->setSelection(screens.at(arg));
            w.settle();
        }
        break;
    case Act::openFromList:
        if (signedIn && !w.sheet)
            openFromList(w, arg);
        break;
    case Act::clickInto:
        if (const QList<QWidget *> fields = editors(w); !fields.isEmpty()) {
            click(fields.at(arg % fields.size()));
            viewtest::settle();
        }
        break;
    case Act::search:
        if (auto *search = w.find<QLineEdit>("sidebarSearch"); !w.sheet && search && search->isVisible()) {
            click(search);
            viewtest::settle();
        }
        break;
    case Act::openSheet: {
        if (!signedIn || w.sheet)
            break;
        QAction *action = nullptr;
        if (arg == 0) {
            action = actionIn(w.window, "settingsAction");
        } else {
            view->setSelection(arg == 1 ? SidebarItem::clients() : SidebarItem::client(QStringLiteral("c-1")));
            w.settle();
            action = actionIn(w.view()->detail(), arg == 1 ? "addClientAction" : "clientSettingsAction");
        }
        if (!action || !action->isEnabled())
            break;
        action->trigger();
        w.settle();
        w.sheet = openDialog(w);
        return w.sheet;
    }
    case Act::closeSheet:
        if (w.sheet) {
            QTest::keyClick(w.sheet, Qt::Key_Escape);
            if (w.sheet && w.sheet->isVisible())
                w.sheet->reject();
            w.sheet = nullptr;
            w.settle();
            w.activate();
        }
        break;
    case Act::signOut:
        if (QAction *action = actionIn(w.window, "signOutAction"); signedIn && !w.sheet && action) {
            action->trigger();
            w.settle();
            auto *box = w.window->findChild<QMessageBox *>(QStringLiteral("signOutConfirmation"));
            if (box && box->isVisible()) {
                // Asked: the coach signs out all the same.
                QTest::mouseClick(box->findChild<QAbstractButton *>(QStringLiteral("confirmSignOutButton")),
                                  Qt::LeftButton);
            }
            w.settle(5s);
            w.activate();
            return box;
        }
        break;
    case Act::signIn:
        if (auto *button = w.find<QAbstractButton>("googleSignInButton");
            button && button->isVisible() && button->isEnabled()) {
            QTest::mouseClick(button, Qt::LeftButton);
            w.settle();
        }
        break;
    case Act::paste:
        w.paste(arg);
        w.settle();
        break;
    case Act::mood:
        w.mood = WindowSimWorld::Mood(arg);
        w.script();
        break;
    case Act::hold: {
        const std::array<QByteArray, 3> routes{"GET /meetings/m-1/note", "PATCH /notes/n-1",
                                               "GET /clients/c-1/summary"};
        w.hold(routes.at(arg));
        break;
    }
    case Act::answerHeld:
        if (w.answerHeld())
            w.settle();
        break;
    case Act::wait: {
        const std::array<std::chrono::milliseconds, 4> times{300ms, 1500ms, 5s, 31s};
        w.settle(times.at(arg));
        break;
    }
    case Act::dismiss:
        if (auto *notice = w.window->findChild<ErrorNotice *>(QStringLiteral("errorNotice"));
            notice && notice->isVisible()) {
            QTest::mouseClick(notice->dismissButton(), Qt::LeftButton);
            w.settle();
        }
        break;
    }
    return nullptr;
}

// Runs the sequence on stdin, one "Name argument" a line, and says on stdout what broke.
int replay()
{
    isolateSettings("tst_mainwindow_sequences");
    viewtest::installStyle();
    QGuiApplication::setQuitOnLastWindowClosed(false);
    WindowSimWorld w;
    QTextStream in(stdin);
    QTextStream out(stdout);
    while (!in.atEnd()) {
        const QStringList words = in.readLine().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.size() != 2)
            continue;
        const auto known = std::find_if(acts.begin(), acts.end(),
                                        [&](const ActInfo &info) { return words.at(0) == QLatin1String(info.name); });
        if (known == acts.end())
            qFatal("unknown step %s", qPrintable(words.at(0)));
        ++w.steps;
        out << "step " << w.steps << ": " << words.join(QLatin1Char(' ')) << Qt::endl;
        QWidget *asked = perform(w, Act(known - acts.begin()), words.at(1).toInt());
        w.checkWindows(asked);
        w.checkTexts();
        // Keys send nothing until the clock moves: the model takes them at once.
        out << "  " << w.typeWord() << Qt::endl;
        if (const QString shown = w.shown(); !shown.isEmpty())
            out << "  shows " << shown << Qt::endl;
        w.checkTexts();
        if (!w.broken.isEmpty()) {
            out << "BROKEN " << w.broken.join(QStringLiteral("\nBROKEN ")) << Qt::endl;
            return 1;
        }
    }
    out << "HELD " << w.steps << " steps, " << w.words << " words typed or pasted" << Qt::endl;
    return 0;
}

// --- The parent: RapidCheck's sequences, each run in a child --------------------------------

struct SimModel {
    bool signedIn = true;
    bool sheet = false;
};

struct Script {
    QStringList lines;
};

template<Act A> struct Do : rc::state::Command<SimModel, Script> {
    static constexpr ActInfo info = acts[size_t(A)];
    // Every value alike, however short the sequence: RapidCheck scales ranges by size.
    int arg = *rc::gen::resize(rc::kNominalSize, rc::gen::inRange(0, info.arity));

    explicit Do(const SimModel &) { }
    void checkPreconditions(const SimModel &model) const override
    {
        switch (A) {
        case Act::signIn:
            RC_PRE(!model.signedIn);
            break;
        case Act::closeSheet: // also the sheet a command such as Show Transcript opened
        case Act::paste:
        case Act::mood:
        case Act::hold:
        case Act::answerHeld:
        case Act::wait:
            break;
        default:
            RC_PRE(model.signedIn && !model.sheet);
        }
    }
    void apply(SimModel &model) const override
    {
        if (A == Act::signIn)
            model.signedIn = true;
        else if (A == Act::signOut)
            model.signedIn = false;
        else if (A == Act::openSheet)
            model.sheet = true;
        else if (A == Act::closeSheet)
            model.sheet = false;
    }
    void run(const SimModel &, Script &script) const override
    {
        script.lines << QStringLiteral("%1 %2").arg(QLatin1String(info.name)).arg(arg);
    }
    void show(std::ostream &os) const override { os << info.name << ' ' << arg; }
};

// The child's verdict on a script: empty when it held.
QString runChild(const QStringList &lines, int &steps)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--replay")});
    if (!child.waitForStarted())
        return QStringLiteral("the child did not start");
    child.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    child.closeWriteChannel();
    child.waitForFinished(-1);
    const QStringList said =
        QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (qEnvironmentVariableIsSet("COBBLEWICK_WINDOW_TRACE"))
        std::cout << said.join(QLatin1Char('\n')).toStdString() << std::endl;
    steps +=
        int(std::count_if(said.begin(), said.end(), [](const QString &line) { return line.startsWith(u"step "); }));
    QStringList broken;
    for (const QString &line : said) {
        if (line.startsWith(u"BROKEN "))
            broken << line.mid(7);
    }
    if (child.exitStatus() == QProcess::CrashExit)
        broken << QStringLiteral("the application crashed after %1")
                      .arg(said.isEmpty() ? QStringLiteral("nothing") : said.last());
    else if (child.exitCode() != 0 && broken.isEmpty())
        broken << QStringLiteral("the child ended with %1 after %2")
                      .arg(child.exitCode())
                      .arg(said.value(said.size() - 1));
    return broken.join(QLatin1Char('\n'));
}

} // namespace

class TestMainWindowSequences : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { windowBudget.apply("15", 40); }

    void windowKeepsItsPromises()
    {
        int sequences = 0;
        int steps = 0;
        const bool held = rc::check("the window keeps its promises", [&] {
            Script script;
            rc::state::check(
                SimModel{}, script,
                rc::state::gen::execOneOfWithArgs<
                    Do<Act::newMeeting>, Do<Act::newMeeting>, Do<Act::newMeetingForClient>, Do<Act::stop>,
                    Do<Act::showTranscript>, Do<Act::go>, Do<Act::go>, Do<Act::go>, Do<Act::openFromList>,
                    Do<Act::openFromList>, Do<Act::clickInto>, Do<Act::clickInto>, Do<Act::clickInto>,
                    Do<Act::clickInto>, Do<Act::search>, Do<Act::openSheet>, Do<Act::closeSheet>, Do<Act::signOut>,
                    Do<Act::signIn>, Do<Act::paste>, Do<Act::paste>, Do<Act::paste>, Do<Act::mood>, Do<Act::hold>,
                    Do<Act::answerHeld>, Do<Act::wait>, Do<Act::wait>, Do<Act::dismiss>>());
            ++sequences;
            const QString broken = runChild(script.lines, steps);
            if (!broken.isEmpty())
                RC_FAIL(broken.toStdString());
        });
        SequenceBudget::report("window sequences", sequences, steps, held);
        QVERIFY(held);
    }
};

int main(int argc, char **argv)
{
    if (argc == 2 && qstrcmp(argv[1], "--replay") == 0) {
        QApplication app(argc, argv);
        return replay();
    }
    windowBudget.liftWatchdog();
    QCoreApplication app(argc, argv);
    TestMainWindowSequences test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_mainwindow_sequences.moc"
