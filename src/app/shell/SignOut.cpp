#include "shell/SignOut.h"

#include "app/AppModel.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace cobblewick {
namespace {

void signOutNow(AppModel &model, const std::function<void()> &leaving)
{
    if (leaving)
        leaving();
    // A running recording is stopped and kept for the account first, as at its next sign-in.
    QTimer::singleShot(0, &model, [model = &model] {
        QCoro::connect(model->keepForExit(), model, [model] { model->logout(); });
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
