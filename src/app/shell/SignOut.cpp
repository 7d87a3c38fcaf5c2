/*
 * Signs out, first asking when ExitQuestion says a question is needed. signOut either goes
 * straight to signOutNow or opens a window-modal box whose Sign Out button calls it. signOutNow
 * runs `leaving` at once and posts keepForEnd, whose completion logs the model out.
 */
#include "shell/SignOut.h"

#include "app/AppModel.h"
#include "shell/ExitQuestion.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace cobblewick {
namespace {

void signOutNow(AppModel &model, const std::function<void()> &leaving)
{
    // An empty `leaving` is skipped.
    if (leaving)
        leaving();
    // Notes typed until now are sent while the token is still valid, and a running recording
    // is stopped and kept for the account, before the account goes.
    QTimer::singleShot(0, &model, [model = &model] {
        // logout runs in keepForEnd's callback whatever the bool it reports.
        model->keepForEnd(AppModel::End::signOut, model, [model](bool) { model->logout(); });
    });
}

} // namespace

void signOut(AppModel &model, QWidget *over, std::function<void()> leaving)
{
    if (!ExitQuestion::needed(model)) {
        signOutNow(model, leaving);
        return;
    }
    auto *box = new QMessageBox(QMessageBox::Warning, QObject::tr("Sign Out?"), QObject::tr("Sign out of Cobblewick?"),
                                QMessageBox::NoButton, over);
    box->setObjectName(QStringLiteral("signOutConfirmation"));
    // The box deletes itself when closed, and Cancel is the default button, so pressing Enter does
    // not sign out.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    ExitQuestion::keepTold(*box, model, ExitQuestion::Way::signOut);
    QPushButton *confirm = box->addButton(QObject::tr("Sign Out"), QMessageBox::DestructiveRole);
    confirm->setObjectName(QStringLiteral("confirmSignOutButton"));
    box->addButton(QMessageBox::Cancel)->setObjectName(QStringLiteral("cancelSignOutButton"));
    box->setDefaultButton(QMessageBox::Cancel);
    // The model is the connection's context, so the lambda is dropped if the model goes first.
    // `leaving` is moved into the capture.
    QObject::connect(confirm, &QPushButton::clicked, &model,
                     [model = &model, leaving = std::move(leaving)] { signOutNow(*model, leaving); });
    // open() returns at once, unlike exec(); the sign-out happens later, from the button's click.
    box->open();
}

} // namespace cobblewick
