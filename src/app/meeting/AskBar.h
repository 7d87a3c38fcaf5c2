#pragma once

#include "MaterialPanel.h"

#include <QMargins>
#include <QString>

class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace cobblewick {

// The ask bar at the foot of a screen: a question field that grows from one to three
// lines, a progress indicator while the screen waits, and a send button whose look the
// screen decides. Return sends (submitted()), Shift+Return breaks the line; a click or
// typing in the field, or the coach moving the focus into it, emits activated() (the screen
// reopens its chat); focus that only comes back to it does not.
// The screen owns the text: setText() touches the field only when the text differs.
class AskBar : public MaterialPanel {
    Q_OBJECT
public:
    struct Options {
        QString placeholder;
        QMargins padding;
        int radius = 18;
    };
    // The send button: the symbol alone (in a 24 × 24 frame) when there is no title.
    struct Button {
        QString title;
        QString symbol;
        QString help;
        bool enabled = true;
        friend bool operator==(const Button &, const Button &) = default;
    };

    explicit AskBar(const Options &options, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    void setButton(const Button &button);
    const Button &button() const { return m_button; }
    void setBusy(bool busy);

    QPlainTextEdit *field() const { return m_field; }
    QPushButton *sendButton() const { return m_send; }

signals:
    void textEdited(const QString &text);
    void submitted();
    void sendClicked();
    void activated();

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitField();
    void paintButton();

    QPlainTextEdit *m_field;
    QProgressBar *m_progress;
    QPushButton *m_send;
    Button m_button;
};

} // namespace cobblewick
