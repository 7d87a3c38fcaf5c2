#pragma once

#include "model/Client.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>

#include <functional>

class QLineEdit;
#include <QMessageBox>
class QPushButton;

namespace cobblewick {

// The window-modal "Client Settings" sheet: the client's name and e-mail, passed untrimmed
// to onSave, and "Remove from Clients" behind a confirmation. It closes once a save or a
// removal has succeeded; a failure keeps it open with what was typed. Save and Remove wait
// while either runs. The fields are filled from the client each time the sheet is shown.
class ClientSettingsSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr QSize minimumSheetSize{420, 300};
    static const QString removeMessage;

    using OnSave = std::function<QCoro::Task<bool>(QString name, QString email)>;
    using OnRemove = std::function<QCoro::Task<bool>()>;

    ClientSettingsSheet(Client client, OnSave onSave, OnRemove onRemove, QWidget *parent = nullptr);

    QLineEdit *nameField() const { return m_name; }
    QLineEdit *emailField() const { return m_email; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *removeButton() const { return m_remove; }
    // The removal confirmation while it is open.
    QMessageBox *confirmation() const { return m_confirmation; }
    bool saving() const { return m_saving; }
    bool removing() const { return m_removing; }

    // Opens the removal confirmation.
    void confirmRemoval();

protected:
    void showEvent(QShowEvent *event) override;

private:
    static QCoro::Task<void> save(QPointer<ClientSettingsSheet> sheet, OnSave onSave, QString name, QString email);
    static QCoro::Task<void> remove(QPointer<ClientSettingsSheet> sheet, OnRemove onRemove);
    void setSaving(bool saving);
    void setRemoving(bool removing);
    void updateEnabled();

    const Client m_client;
    const OnSave m_onSave;
    const OnRemove m_onRemove;
    QLineEdit *m_name;
    QLineEdit *m_email;
    QPushButton *m_save;
    QPushButton *m_remove;
    QPointer<QMessageBox> m_confirmation;
    bool m_saving = false;
    bool m_removing = false;
};

} // namespace cobblewick
