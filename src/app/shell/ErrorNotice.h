#pragma once

#include <QWidget>

class QAbstractButton;

namespace cobblewick {

class AppModel;
class SelectableTextView;

// The model's error text as a card at the top of the window's screen, in every window. It
// never takes the focus, so typing goes on where it was; it stays until the coach dismisses
// it, which clears the text, or until the model clears it. The text is plain, wraps anywhere
// a long file name needs to and can be selected and copied.
class ErrorNotice : public QWidget {
    Q_OBJECT
public:
    explicit ErrorNotice(AppModel &model, QWidget *parent = nullptr);

    // The text shown; empty while hidden.
    QString text() const;
    QAbstractButton *dismissButton() const { return m_dismiss; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();

    AppModel &m_model;
    SelectableTextView *m_text;
    QAbstractButton *m_dismiss;
    QString m_shown;
};

} // namespace cobblewick
