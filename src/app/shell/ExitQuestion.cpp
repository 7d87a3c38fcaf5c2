#include "shell/ExitQuestion.h"

#include "app/AppModel.h"
#include "app/EditOutbox.h"
#include "shell/HeldEdits.h"

#include <QStringList>

namespace cobblewick {

bool ExitQuestion::needed(const AppModel &model)
{
    return model.transcriptInHand() || model.editOutbox().hasUnsaved();
}

QString ExitQuestion::detail(const AppModel &model, Way way)
{
    const bool quit = way == Way::quit;
    QStringList sentences;
    if (model.transcriptInHand()) {
        const bool kept = !model.transcriptKeepFailure();
        if (model.isCapturing() && kept)
            sentences << (quit ? QObject::tr("A meeting is being recorded. If you quit now, the recording stops and its "
                                             "transcript is kept for this account, to be offered again when you next "
                                             "sign in with it.")
                               : QObject::tr("A meeting is being recorded. If you sign out now, the recording stops and "
                                             "its transcript is kept for this account, to be offered again when you "
                                             "next sign in with it."));
        else if (model.isCapturing())
            sentences << (quit ? QObject::tr("A meeting is being recorded, and its transcript could not be kept on this "
                                             "computer. If you quit now, the recording stops and its transcript will "
                                             "be lost.")
                               : QObject::tr("A meeting is being recorded, and its transcript could not be kept on this "
                                             "computer. If you sign out now, the recording stops and its transcript "
                                             "will be lost."));
        else if (kept)
            sentences << QObject::tr("The transcript of the meeting you recorded has not been sent yet. It is kept for "
                                     "this account and offered again when you next sign in with it.");
        else
            sentences << (quit ? QObject::tr("The transcript of the meeting you recorded has not been sent yet and could "
                                             "not be kept on this computer. If you quit now, it will be lost.")
                               : QObject::tr("The transcript of the meeting you recorded has not been sent yet and could "
                                             "not be kept on this computer. If you sign out now, it will be lost."));
    }
    const EditOutbox &notes = model.editOutbox();
    if (notes.hasUnsaved()) {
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
        if (!notes.conflicts().isEmpty())
            sentences << QObject::tr("Some were changed elsewhere meanwhile: nothing is sent over those until you "
                                     "choose which version to keep.");
    }
    return sentences.join(QLatin1Char(' '));
}

} // namespace cobblewick
