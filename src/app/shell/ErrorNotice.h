#pragma once

#include <QMargins>
#include <QPointer>
#include <QWidget>

class QAbstractButton;

namespace cobblewick {

class AppModel;
class SelectableTextView;

// The model's error text as a card at the top of the window's screen, in every window. It
// never takes the focus, so typing goes on where it was; it stays until the coach dismisses
// it, which clears the text, or until the model clears it. The text is plain, wraps anywhere
// a long file name needs to and can be selected and copied. A failure the window's card of
// unsaved changes tells already (a save held for a retry) is not told here a second time.
class ErrorNotice : public QWidget {
    Q_OBJECT
public:
    explicit ErrorNotice(AppModel &model, QWidget *parent = nullptr);

    // The text shown; empty while hidden.
    QString text() const;
    QAbstractButton *dismissButton() const { return m_dismiss; }

    // Floats over the top of `area`, a widget beside it under the same parent, rather than
    // sitting in a layout: showing, growing or going, it moves nothing the coach may be
    // about to click.
    void floatOver(QWidget *area);

    // From the edges of the area it floats over: in line with the cards above it.
    static constexpr QMargins floatMargins{20, 12, 20, 12};

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow();
    void place();

    AppModel &m_model;
    QPointer<QWidget> m_area;
    SelectableTextView *m_text;
    QAbstractButton *m_dismiss;
    QString m_shown;
};

} // namespace cobblewick
