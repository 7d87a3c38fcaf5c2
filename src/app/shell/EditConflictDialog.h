#pragma once

#include "app/EditOutbox.h"

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace cobblewick {

class AppModel;
class LineLimitedLabel;

// The window-modal comparison of one edit in conflict: the coach's text beside the one
// changed elsewhere, both plain and selectable, and the choice of which to keep, or none
// yet. It closes itself once the conflict is settled, here or elsewhere. Deletes itself
// when closed.
class EditConflictDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr QSize minimumDialogSize{460, 380};

    EditConflictDialog(AppModel &model, EditOutbox::Key key, QWidget *parent = nullptr);

    const EditOutbox::Key &key() const { return m_key; }
    QPlainTextEdit *mineView() const { return m_mine; }
    QPlainTextEdit *theirsView() const { return m_theirs; }
    QPushButton *keepMineButton() const { return m_keepMine; }
    QPushButton *keepTheirsButton() const { return m_keepTheirs; }
    QPushButton *laterButton() const { return m_later; }

private:
    // Shows the conflict as it is now; closes when it is gone.
    void present();
    void keepTheirs();

    AppModel &m_model;
    const EditOutbox::Key m_key;
    LineLimitedLabel *m_heading;
    QPlainTextEdit *m_mine;
    QPlainTextEdit *m_theirs;
    QPushButton *m_keepMine;
    QPushButton *m_keepTheirs;
    QPushButton *m_later;
    // The fields the views show.
    EditOutbox::Fields m_shownMine;
    EditOutbox::Fields m_shownTheirs;
};

} // namespace cobblewick
