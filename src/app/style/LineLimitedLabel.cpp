/*
 * A label whose shown text fit() recomputes whenever the full text, the width or the font changes.
 * fit() flattens the text with PlainText::oneLine, wraps it with lines() and joins the result with
 * newlines. Because the horizontal size policy is Ignored, the layout decides the width and the
 * text follows.
 */
#include "LineLimitedLabel.h"

#include "PlainText.h"

#include <QEvent>
#include <QTextLayout>

namespace cobblewick {

LineLimitedLabel::LineLimitedLabel(int maximumLines, QWidget *parent)
    : QLabel(parent)
    , m_maximumLines(std::max(1, maximumLines))
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void LineLimitedLabel::setFullText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    fit();
}

QSize LineLimitedLabel::minimumSizeHint() const
{
    return {0, QLabel::minimumSizeHint().height()};
}

void LineLimitedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    fit();
}

void LineLimitedLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fit();
}

void LineLimitedLabel::fit()
{
    // oneLine has already turned breaks into spaces, so the label's lines come from wrapping
    // alone.
    setText(lines(PlainText::oneLine(m_text), font(), contentsRect().width(), m_maximumLines,
                  QTextOption::WrapAtWordBoundaryOrAnywhere)
                .join(u'\n'));
}

QStringList LineLimitedLabel::lines(const QString &text, const QFont &font, int width, int maximumLines,
                                    QTextOption::WrapMode wrapMode)
{
    const QFontMetrics metrics(font);
    QStringList lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(wrapMode);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // Once the line about to be made is the last one allowed, the rest of the text is elided
        // to width and the loop ends. With maximumLines 2, the first line wraps normally and the
        // second holds all the rest.
        if (lines.size() + 1 >= maximumLines) {
            const QString rest = text.mid(line.textStart()).replace(QChar::LineSeparator, u' ');
            lines << metrics.elidedText(rest, Qt::ElideRight, width);
            break;
        }
        QString part = text.mid(line.textStart(), line.textLength());
        while (part.endsWith(u' ') || part.endsWith(QChar::LineSeparator))
            part.chop(1);
        lines << part;
    }
    layout.endLayout();
    return lines;
}

} // namespace cobblewick
