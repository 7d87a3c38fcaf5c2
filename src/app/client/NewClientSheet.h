#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace cobblewick {

class AppModel;

// The window-modal "New Client" sheet: name, e-mail and private notes, sent as typed. It
// closes once the client is created; a failure keeps it open with what was typed and is
// told in the sheet, above its buttons, without taking the focus (closed meanwhile, in
// the window); after an unclear answer, as a client that may have been added. "Add" waits
// for a name and for the model to be idle.
class NewClientSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr QSize minimumSheetSize{440, 360};

    explicit NewClientSheet(AppModel &model, QWidget *parent = nullptr);

    QLineEdit *nameField() const { return m_name; }
    QLineEdit *emailField() const { return m_email; }
    QPlainTextEdit *notesField() const { return m_notes; }
    QPushButton *addButton() const { return m_add; }
    // The last failure to add the client; hidden until one.
    QLabel *failureLabel() const { return m_failure; }

    // maybeAdded: the answer was unclear, and the backend may have made the client.
    void showFailure(const QString &failure, bool maybeAdded);

private:
    void updateEnabled();
    void add();

    AppModel &m_model;
    QLineEdit *m_name;
    QLineEdit *m_email;
    QPlainTextEdit *m_notes;
    QLabel *m_failure;
    QPushButton *m_add;
};

} // namespace cobblewick
