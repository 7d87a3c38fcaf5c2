#pragma once

#include <QWidget>

class QAbstractButton;
class QLabel;

namespace cobblewick {

class AppModel;

// The whole window while nobody is signed in: the product's title and one way in, Google
// sign-in. Progress comes from the model's busy flag; failures reach the user through the
// root view's alert. While the browser is awaited the sign-in can be cancelled.
class AuthView : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize minimumViewSize{620, 440};

    explicit AuthView(AppModel &model, QWidget *parent = nullptr);

private:
    void signIn();
    void updateState();

    AppModel &m_model;
    QAbstractButton *m_signInButton;
    QWidget *m_spinner;
    QWidget *m_arrow;
    QLabel *m_pendingLabel;
    QAbstractButton *m_cancelButton;
};

} // namespace cobblewick
