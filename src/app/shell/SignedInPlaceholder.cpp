/*
 * Shows a minimal signed-in screen: a title, the account's name and a Sign Out button, centred
 * between two stretches. showUser fills the account label at construction and on every
 * userChanged. The button calls logout directly, without signOut's question or its posted
 * sign-out.
 */
#include "shell/SignedInPlaceholder.h"

#include "app/AppModel.h"
#include "style/AppStyle.h"
#include "style/PlainText.h"
#include "style/ToneLabel.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace cobblewick {

SignedInPlaceholder::SignedInPlaceholder(AppModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("signedInPlaceholder"));
    setWindowTitle(tr("Cobblewick"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(48, 0, 48, 0);
    column->setSpacing(12);
    column->addStretch(1);
    auto *title = new QLabel(tr("Signed in"), this);
    title->setFont(AppStyle::font(22, QFont::DemiBold));
    column->addWidget(title, 0, Qt::AlignHCenter);
    m_account = new ToneLabel(ToneLabel::secondary, {}, this);
    m_account->setObjectName(QStringLiteral("signedInAccount"));
    m_account->setFont(AppStyle::font(14, QFont::Medium));
    column->addWidget(m_account, 0, Qt::AlignHCenter);
    auto *signOut = new QPushButton(tr("Sign Out"), this);
    signOut->setObjectName(QStringLiteral("signOutButton"));
    column->addWidget(signOut, 0, Qt::AlignHCenter);
    column->addStretch(1);

    // A click logs out at once, with no confirmation and nothing kept first.
    connect(signOut, &QPushButton::clicked, this, [this] { m_model.logout(); });
    connect(&m_model, &AppModel::userChanged, this, &SignedInPlaceholder::showUser);
    showUser();
}

void SignedInPlaceholder::showUser()
{
    const std::optional<User> &user = m_model.user();
    // Shows the full name if set, else the email; with no user the label is empty. A full name
    // that is set but empty is shown as it is.
    PlainText::setLabel(m_account, user ? user->fullName.value_or(user->email) : QString());
}

} // namespace cobblewick
