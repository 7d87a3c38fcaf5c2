#pragma once

#include "style/ToneLabel.h"

namespace cobblewick {

// A one-line plain-text label that cuts its text with "…" (at the end unless told
// otherwise) when it is narrower than the text, and never asks for more width than it gets.
// Line breaks, separators and tabs show as spaces: text() is the text on one line,
// fullText() the text as handed in. Drawn in the primary text colour at `opacity`.
class ElidedLabel : public ToneLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr, qreal opacity = 1.0);

    QString fullText() const { return m_text; }
    void setFullText(const QString &text);
    void setElideMode(Qt::TextElideMode mode);
    // The text as it shows at the label's width.
    QString shownText() const;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    Qt::TextElideMode m_mode = Qt::ElideRight;
};

} // namespace cobblewick
