#pragma once

#include <QLabel>

namespace cobblewick {

// A one-line plain-text label that ends its text with "…" when it is narrower than the
// text, and never asks for more width than it gets. text() stays the full text.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr);

    QString fullText() const { return m_text; }
    void setFullText(const QString &text);
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};

} // namespace cobblewick
