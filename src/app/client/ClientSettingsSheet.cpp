/*
 * Runs the Client Settings dialog: two fields, a Save button and a Remove button behind a
 * confirmation box, each handing its work to the caller's asynchronous callbacks. `save` and
 * `remove` are static coroutines that hold the sheet through a `QPointer`, because the sheet can
 * be closed and deleted while a callback is awaited. After each await they touch the sheet only if
 * it still exists. The saving and removing flags both feed `updateEnabled`, which keeps Save and
 * Remove disabled while either operation runs.
 */
#include "client/ClientSettingsSheet.h"

#include "client/SheetForm.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>

namespace cobblewick {

const QString ClientSettingsSheet::removeMessage = QStringLiteral(
    "Meeting transcripts, notes, and summaries stay saved. The client will be hidden from active client lists.");

ClientSettingsSheet::ClientSettingsSheet(Client client, OnSave onSave, OnRemove onRemove, QWidget *parent)
    : QDialog(parent), m_client(std::move(client)), m_onSave(std::move(onSave)), m_onRemove(std::move(onRemove)),
      m_name(new QLineEdit(this)), m_email(new QLineEdit(this)),
      m_save(nullptr), m_remove(new QPushButton(QStringLiteral("Remove from Clients"), this))
{
    setObjectName(QStringLiteral("clientSettingsSheet"));
    setWindowTitle(QStringLiteral("Client Settings"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(minimumSheetSize);
    m_name->setObjectName(QStringLiteral("nameField"));
    m_email->setObjectName(QStringLiteral("emailField"));
    m_remove->setObjectName(QStringLiteral("removeButton"));
    // With auto-default off, the removal button never becomes the button that Enter presses.
    m_remove->setAutoDefault(false);

    SheetForm form(this, QStringLiteral("Client Settings"));
    form.addSection(QStringLiteral("Profile"), {{QStringLiteral("Name"), m_name}, {QStringLiteral("Email"), m_email}});
    form.addWidget(m_remove);
    // `m_save` is null until `addButtons` returns it, so `updateEnabled`, which dereferences it,
    // is first called only after this point.
    m_save = form.addButtons(QStringLiteral("Save"));

    // Only the name is watched, because a blank name is the one thing that disables Save; the
    // e-mail may be left empty.
    connect(m_name, &QLineEdit::textChanged, this, &ClientSettingsSheet::updateEnabled);
    connect(m_save, &QPushButton::clicked, this, [this] {
        // The click is honoured only while Save is enabled; the texts are passed untrimmed, as
        // typed.
        if (m_save->isEnabled())
            save(this, m_onSave, m_name->text(), m_email->text());
    });
    connect(m_remove, &QPushButton::clicked, this, &ClientSettingsSheet::confirmRemoval);
    updateEnabled();
}

void ClientSettingsSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when the window is
    // restored. Only a show requested by the program refills the fields, so restoring the window
    // keeps what was typed.
    if (event->spontaneous())
        return;
    m_name->setText(m_client.name);
    m_email->setText(m_client.email.value_or(QString()));
}

void ClientSettingsSheet::confirmRemoval()
{
    // At most one confirmation at a time. `m_confirmation` clears itself when the box, deleted on
    // close, goes away, and no confirmation opens while a removal is still running.
    if (m_confirmation || m_removing)
        return;
    auto *box = new QMessageBox(this);
    m_confirmation = box;
    box->setObjectName(QStringLiteral("removeConfirmation"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setTextFormat(Qt::PlainText);
    box->setText(QStringLiteral("Remove ") + m_client.name + QStringLiteral("?"));
    box->setInformativeText(removeMessage);
    QPushButton *confirm = box->addButton(QStringLiteral("Remove from Clients"), QMessageBox::DestructiveRole);
    confirm->setObjectName(QStringLiteral("confirmRemoveButton"));
    QPushButton *cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelRemoveButton"));
    // Cancel is the default, so pressing Enter in the box dismisses it without removing the
    // client.
    box->setDefaultButton(cancel);
    connect(box, &QMessageBox::buttonClicked, this, [this, confirm](QAbstractButton *button) {
        // The `m_removing` check keeps a second removal from starting while the first is still
        // awaited.
        if (button == confirm && !m_removing)
            remove(this, m_onRemove);
    });
    // `open()` shows the box window-modal and returns at once; the outcome arrives through
    // `buttonClicked`.
    box->open();
}

QCoro::Task<void> ClientSettingsSheet::save(QPointer<ClientSettingsSheet> sheet, OnSave onSave, QString name,
                                            QString email)
{
    sheet->setSaving(true);
    const bool saved = co_await onSave(name, email);
    // The sheet may have been deleted while `onSave` ran; in that case the coroutine ends without
    // touching it.
    if (!sheet)
        co_return;
    sheet->setSaving(false);
    // A failed save re-enables the buttons and leaves the sheet open with the typed text.
    if (saved)
        sheet->accept();
}

QCoro::Task<void> ClientSettingsSheet::remove(QPointer<ClientSettingsSheet> sheet, OnRemove onRemove)
{
    sheet->setRemoving(true);
    const bool removed = co_await onRemove();
    if (!sheet)
        co_return;
    sheet->setRemoving(false);
    // As with a save, a failed removal keeps the sheet open; success closes it with `accept()`.
    if (removed)
        sheet->accept();
}

void ClientSettingsSheet::setSaving(bool saving)
{
    m_saving = saving;
    updateEnabled();
}

void ClientSettingsSheet::setRemoving(bool removing)
{
    m_removing = removing;
    updateEnabled();
}

void ClientSettingsSheet::updateEnabled()
{
    const bool idle = !m_saving && !m_removing;
    // For example, a name of "   " trims to empty, so Save stays disabled even while the sheet is
    // idle.
    m_save->setEnabled(idle && !m_name->text().trimmed().isEmpty());
    m_remove->setEnabled(idle);
}

} // namespace cobblewick
