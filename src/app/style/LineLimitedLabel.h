#pragma once

#include <QLabel>

namespace cobblewick {

// A plain-text label that wraps its text over at most a given number of lines and ends
// the last one with "…" when the text needs more. A word longer than a line is broken
// where the line ends; line breaks and tabs show as spaces. It takes the width it is
// given and never asks for more. text() is what shows, fullText() the text as handed in.
class LineLimitedLabel : public QLabel {
    Q_OBJECT
public:
    explicit LineLimitedLabel(int maximumLines, QWidget *parent = nullptr);

    QString fullText() const { return m_text; }
    void setFullText(const QString &text);
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void fit();

    const int m_maximumLines;
    QString m_text;
};

} // namespace cobblewick
