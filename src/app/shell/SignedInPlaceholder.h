#pragma once

#include <QWidget>

class QLabel;

namespace cobblewick {

class AppModel;

// What a window shows while someone is signed in, until the main window exists: who is
// signed in, and a way to sign out.
class SignedInPlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit SignedInPlaceholder(AppModel &model, QWidget *parent = nullptr);

private:
    void showUser();

    AppModel &m_model;
    QLabel *m_account;
};

} // namespace cobblewick
