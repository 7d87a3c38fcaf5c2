/*
 * Decides whether quitting or signing out needs a question, and writes the explanation from three
 * sources: a recording under way, stopped transcripts not yet sent, and edits held in the outbox.
 * detail adds one sentence per case, worded for quit or for sign-out. It separates what is kept
 * for the account from what could not be kept on this computer and would be lost. keepTold fills a
 * message box with that text and rewrites it whenever any source signals a change, so an open
 * question stays accurate while sends finish behind it.
 */
#include "shell/ExitQuestion.h"

#include "app/AppModel.h"
#include "app/EditOutbox.h"
#include "app/LiveCaptions.h"
#include "app/TranscriptKeeper.h"
#include "shell/HeldEdits.h"

#include <QMessageBox>
#include <QStringList>

#include <algorithm>

namespace cobblewick {

namespace {

// Stopped transcripts with lines: one without any has no words to keep, and is sent on the
// way out.
qsizetype waitingTranscripts(const TranscriptKeeper &keeper, bool unkeptOnly)
{
    // Counts stopped transcripts that have lines, and with unkeptOnly only those whose meeting
    // failed to be kept. For example, with three stopped, one empty and one failed: false gives 2
    // and true gives 1.
    return std::count_if(keeper.stopped().cbegin(), keeper.stopped().cend(), [&](const auto &stopped) {
        return !stopped.segments.isEmpty() && (!unkeptOnly || keeper.keepFailed(stopped.session.meetingId));
    });
}

} // namespace

bool ExitQuestion::needed(const AppModel &model)
{
    // Any one source is enough to ask. A stopped transcript without lines never causes the
    // question on its own.
    return model.isRecording() || waitingTranscripts(model.transcriptKeeper(), false) > 0
        || model.editOutbox().hasUnsaved();
}

QString ExitQuestion::detail(const AppModel &model, Way way)
{
    const bool quit = way == Way::quit;
    QStringList sentences;
    const TranscriptKeeper &keeper = model.transcriptKeeper();
    if (model.isRecording()) {
        // Nothing heard yet: no words to keep, and the way out ends the recording on the backend.
        if (model.live().lines().isEmpty() && model.live().interim().isEmpty())
            sentences << (quit ? QObject::tr("A meeting is being recorded, and nothing has been transcribed yet. If you "
                                             "quit now, the recording stops.")
                               : QObject::tr("A meeting is being recorded, and nothing has been transcribed yet. If you "
                                             "sign out now, the recording stops."));
        else if (!keeper.keepFailed(model.activeSession()->meetingId))
            sentences << (quit ? QObject::tr("A meeting is being recorded. If you quit now, the recording stops and its "
                                             "transcript is kept for this account, to be offered again when you next "
                                             "sign in with it.")
                               : QObject::tr("A meeting is being recorded. If you sign out now, the recording stops and "
                                             "its transcript is kept for this account, to be offered again when you "
                                             "next sign in with it."));
        else
            sentences << (quit ? QObject::tr("A meeting is being recorded, and its transcript could not be kept on this "
                                             "computer. If you quit now, the recording stops and its transcript will "
                                             "be lost.")
                               : QObject::tr("A meeting is being recorded, and its transcript could not be kept on this "
                                             "computer. If you sign out now, the recording stops and its transcript "
                                             "will be lost."));
    }
    // The waiting count includes the unkept ones, so the difference is the number kept safely. For
    // example, 3 waiting with 1 unkept gives one sentence about 2 kept transcripts and another
    // about 1 that will be lost.
    const qsizetype waiting = waitingTranscripts(keeper, false);
    const qsizetype unkept = waitingTranscripts(keeper, true);
    if (waiting > unkept) {
        sentences << (waiting - unkept == 1
                          ? QObject::tr("The transcript of the meeting you recorded has not been sent yet. It is kept "
                                        "for this account and offered again when you next sign in with it.")
                          : QObject::tr("The transcripts of %1 meetings you recorded have not been sent yet. They are "
                                        "kept for this account and offered again when you next sign in with it.")
                                .arg(waiting - unkept));
    }
    if (unkept > 0) {
        const QString lost = quit ? QObject::tr("If you quit now, it will be lost.")
                                  : QObject::tr("If you sign out now, it will be lost.");
        const QString allLost = quit ? QObject::tr("If you quit now, they will be lost.")
                                     : QObject::tr("If you sign out now, they will be lost.");
        // The plural sentence carries two placeholders, filled in order by the chained arg calls:
        // the count as %1 and the loss sentence as %2.
        sentences << (unkept == 1 ? QObject::tr("The transcript of the meeting you recorded has not been sent yet and "
                                                "could not be kept on this computer. %1")
                                        .arg(lost)
                                  : QObject::tr("The transcripts of %1 meetings you recorded have not been sent yet "
                                                "and could not be kept on this computer. %2")
                                        .arg(unkept)
                                        .arg(allLost));
    }
    const EditOutbox &notes = model.editOutbox();
    if (notes.hasUnsaved()) {
        // heldEditsText's words fill %1 in both the kept and the lost sentence.
        const QString held = heldEditsText(notes);
        if (!notes.editsKeepFailure())
            sentences << QObject::tr("Your changes to %1 have not been saved yet. They are kept for this account and "
                                     "sent again when you next sign in with it.")
                             .arg(held);
        else
            sentences << (quit ? QObject::tr("Your changes to %1 have not been saved yet and could not be kept on this "
                                             "computer. If you quit now, they will be lost.")
                               : QObject::tr("Your changes to %1 have not been saved yet and could not be kept on this "
                                             "computer. If you sign out now, they will be lost."))
                             .arg(held);
        // Conflicts are mentioned only alongside unsaved edits, as an addition to the sentence
        // about them.
        if (!notes.conflicts().isEmpty())
            sentences << QObject::tr("Some were changed elsewhere meanwhile: nothing is sent over those until you "
                                     "choose which version to keep.");
    }
    // The sentences are joined by single spaces. Nothing pending gives an empty text.
    return sentences.join(QLatin1Char(' '));
}

void ExitQuestion::keepTold(QMessageBox &box, const AppModel &model, Way way)
{
    // The box and the model are captured by reference. Every connection below uses the box as its
    // context, so they all end when the box is destroyed, and the model has to outlive the box.
    const auto tell = [&box, &model, way] {
        const QString text = detail(model, way);
        // The text is set only when it differs, so repeated signals leave the box's label alone.
        if (box.informativeText() != text)
            box.setInformativeText(text);
    };
    tell();
    // unsavedChanged tells only when the outbox empties or fills: an item stored, edited or let
    // go beside others is told by the rest.
    const EditOutbox &edits = model.editOutbox();
    for (auto changed : {&EditOutbox::unsavedChanged, &EditOutbox::editsKeepFailureChanged,
                         &EditOutbox::conflictsChanged, &EditOutbox::sendsEnded})
        QObject::connect(&edits, changed, &box, tell);
    QObject::connect(&edits, &EditOutbox::stored, &box, tell);
    QObject::connect(&edits, &EditOutbox::edited, &box, tell);
    QObject::connect(&edits, &EditOutbox::replaced, &box, tell);
    const TranscriptKeeper &keeper = model.transcriptKeeper();
    for (auto changed : {&TranscriptKeeper::stoppedChanged, &TranscriptKeeper::keepFailureChanged})
        QObject::connect(&keeper, changed, &box, tell);
    // A session starting or ending, and caption lines arriving, change the recording sentence, for
    // example from nothing transcribed to the transcript being kept.
    QObject::connect(&model, &AppModel::activeSessionChanged, &box, tell);
    for (auto changed : {&LiveCaptions::linesChanged, &LiveCaptions::tentativeChanged})
        QObject::connect(&model.live(), changed, &box, tell);
}

} // namespace cobblewick
