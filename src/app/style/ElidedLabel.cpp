/*
 * A one-line label that keeps the full text, shows PlainText::oneLine of it, and elides that at
 * paint time to the contents width, so a resize needs no new text.
 */
#include "ElidedLabel.h"

#include "PlainText.h"

#include <QPainter>
#include <QStyle>

namespace cobblewick {

ElidedLabel::ElidedLabel(QWidget *parent, qreal opacity)
    : ToneLabel(opacity, {}, parent)
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    setText(PlainText::oneLine(text));
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode)
{
    // std::exchange hands back the old mode, so a repaint happens only on a real change.
    if (std::exchange(m_mode, mode) != mode)
        update();
}

QString ElidedLabel::shownText() const
{
    return fontMetrics().elidedText(text(), m_mode, contentsRect().width());
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {0, QLabel::minimumSizeHint().height()};
}

// Drawn in the foreground role, whose colour ToneLabel has already tinted.
void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), int(alignment()), palette(), isEnabled(), shownText(),
                          foregroundRole());
}

} // namespace cobblewick
