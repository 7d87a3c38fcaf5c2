#pragma once

#include <QPlainTextEdit>

namespace cobblewick {

// The note's title: plain text at 38 px semibold that grows from one line to two, with the
// placeholder "New note". Return submits instead of breaking the line; the screen hears
// edits, submits and the focus leaving or entering. While not being edited, a title longer
// than two lines shows its start with "…" at the end of the second; with the focus in the
// field the whole text is there to edit. setText() touches the field only when the value
// differs from the last one handed in or edited. The text reads back as it was handed in
// (EditorText).
class NoteTitleField : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit NoteTitleField(QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    // What the field shows while it is not being edited: the text, or its elided start.
    QString restingText() const;

signals:
    void textEdited(const QString &text);
    void submitted();
    void focusChanged(bool focused);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    void fit();
    bool overflows() const;
    // The lines drawn while not being edited, the last one elided.
    QStringList restingLines() const;

    // The last value handed in, or the text of the last edit.
    QString m_value;
    // The first kind of line break of the text handed in: the breaks the coach adds.
    QString m_lineBreak = QStringLiteral("\n");
};

} // namespace cobblewick
