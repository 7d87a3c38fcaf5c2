#pragma once

#include <QMessageBox>

class QLabel;

namespace cobblewick {

class AppModel;

// A window's "Something went wrong" alert over the model's error text. Every window has
// one; they all show the same text, and "OK" in any of them clears it, closing them all.
class ErrorAlert : public QMessageBox {
    Q_OBJECT
public:
    explicit ErrorAlert(AppModel &model, QWidget *window);

    // The label showing the error text; none while the text is empty.
    QLabel *messageLabel() const;

private:
    void follow();

    AppModel &m_model;
};

} // namespace cobblewick
