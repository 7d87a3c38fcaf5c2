#pragma once

#include <QLabel>
#include <QTextOption>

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

    // `text` wrapped at `width` into at most `maximumLines` lines, the last taking the rest
    // cut with "…". A forced line break (U+2028) ends a line, and shows as a space in the
    // last one; the space or break a line ended at is not kept.
    static QStringList lines(const QString &text, const QFont &font, int width, int maximumLines,
                             QTextOption::WrapMode wrapMode);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void fit();

    const int m_maximumLines;
    QString m_text;
};

} // namespace cobblewick
