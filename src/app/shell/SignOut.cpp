#include "shell/SignOut.h"

#include "app/AppModel.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <memory>
#include <utility>

namespace cobblewick {
namespace {

// How long a sign-out waits for the notes to be sent; what is not sent by then stays on
// disk for the account's next sign-in.
constexpr std::chrono::seconds kNotesSendBound{5};

void signOutNow(AppModel &model, const std::function<void()> &leaving)
{
    if (leaving)
        leaving();
    QTimer::singleShot(0, &model, [model = &model] {
        // Notes typed until now are sent while the token is still valid; then a running
        // recording is stopped and kept for the account first, as at its next sign-in.
        struct Ending {
            bool begun = false;
            ScheduledCall bound;
        };
        auto ending = std::make_shared<Ending>();
        const auto signOut = [model, ending] {
            if (std::exchange(ending->begun, true))
                return;
            ending->bound.cancel();
            QCoro::connect(model->keepForExit(), model, [model] { model->logout(); });
        };
        QCoro::connect(model->notesOutbox().flush(), model, signOut);
        if (!ending->begun)
            ending->bound = model->api().scheduler()->schedule(model, kNotesSendBound, signOut);
    });
}

} // namespace

void signOut(AppModel &model, QWidget *over, std::function<void()> leaving)
{
    if (!model.hasUnsentTranscript()) {
        signOutNow(model, leaving);
        return;
    }
    auto *box = new QMessageBox(QMessageBox::Warning, QObject::tr("Sign Out?"), QObject::tr("Sign out of Cobblewick?"),
                                QMessageBox::NoButton, over);
    box->setObjectName(QStringLiteral("signOutConfirmation"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setInformativeText(
        model.isCapturing()
            ? QObject::tr("A meeting is being recorded. If you sign out now, the recording stops and its "
                          "transcript is kept for this account, to be offered again when you next sign in with it.")
            : QObject::tr("The transcript of the meeting you recorded has not been sent yet. It is kept for "
                          "this account and offered again when you next sign in with it."));
    QPushButton *confirm = box->addButton(QObject::tr("Sign Out"), QMessageBox::DestructiveRole);
    confirm->setObjectName(QStringLiteral("confirmSignOutButton"));
    box->addButton(QMessageBox::Cancel)->setObjectName(QStringLiteral("cancelSignOutButton"));
    box->setDefaultButton(QMessageBox::Cancel);
    QObject::connect(confirm, &QPushButton::clicked, &model,
                     [model = &model, leaving = std::move(leaving)] { signOutNow(*model, leaving); });
    box->open();
}

} // namespace cobblewick
