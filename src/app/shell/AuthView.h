#pragma once

#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;

namespace cobblewick {

class AppModel;

// The whole window while nobody is signed in: the product's title and one way in, Google
// sign-in, or in a development build its development sign-in too. Progress comes from the
// model's busy flag; failures show in a notice at the top. While the browser is awaited the
// sign-in can be cancelled.
class AuthView : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize minimumViewSize{620, 440};

    explicit AuthView(AppModel &model, QWidget *parent = nullptr);

    // Offers the development build's sign-in beside Google's; none offers nothing.
    void setDevelopmentSignIn(std::function<void()> signIn);

private:
    void signIn();
    void updateState();

    AppModel &m_model;
    QAbstractButton *m_signInButton;
    QAbstractButton *m_devSignInButton;
    std::function<void()> m_devSignIn;
    QWidget *m_spinner;
    QWidget *m_arrow;
    QLabel *m_pendingLabel;
    QAbstractButton *m_cancelButton;
};

} // namespace cobblewick
