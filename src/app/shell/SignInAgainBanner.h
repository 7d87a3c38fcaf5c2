#pragma once

#include "meeting/NoticeCard.h"

class QPushButton;

namespace cobblewick {

class AppModel;

// The card at the top of the window's detail column, on every screen, while the backend
// refuses the session's token: it says so and offers signing in again, without taking the
// focus from what the coach types. Hidden while the session is accepted.
class SignInAgainBanner : public NoticeCard {
    Q_OBJECT
public:
    explicit SignInAgainBanner(AppModel &model, QWidget *parent = nullptr);

    QPushButton *signInButton() const { return m_signIn; }

signals:
    // The coach asks to sign in again: the same sign-in as the sign-in screen's.
    void signInRequested();

private:
    void present();

    AppModel &m_model;
    QPushButton *m_signIn;
};

} // namespace cobblewick
