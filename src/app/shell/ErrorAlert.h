#pragma once

#include <QMessageBox>

class QLabel;

namespace cobblewick {

class AppModel;

// A window's "Something went wrong" alert over the model's error text. Every window has
// one, but an error shows in one window only: the one the coach is using, the window the focus
// was in last. "OK" clears the text. So one failure gives one alert, and no window's alert
// takes the focus from the window the coach is in.
class ErrorAlert : public QMessageBox {
    Q_OBJECT
public:
    explicit ErrorAlert(AppModel &model, QWidget *window);
    ~ErrorAlert() override;

    // The label showing the error text; none while the text is empty.
    QLabel *messageLabel() const;

private:
    void follow();
    // Whether this alert is the one to show the model's error.
    bool showsTheError() const;

    AppModel &m_model;
};

} // namespace cobblewick
