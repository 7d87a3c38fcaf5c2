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
    const QString text = PlainText::oneLine(m_text);
    const int width = contentsRect().width();
    QStringList lines;
    QTextLayout layout(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (lines.size() + 1 == m_maximumLines) {
            // The last line allowed takes the rest, cut to its width.
            const QString rest = text.mid(line.textStart());
            lines << fontMetrics().elidedText(rest, Qt::ElideRight, width);
            break;
        }
        // The space a line broke at stays behind.
        QString part = text.mid(line.textStart(), line.textLength());
        while (part.endsWith(u' '))
            part.chop(1);
        lines << part;
    }
    layout.endLayout();
    setText(lines.join(u'\n'));
}

} // namespace cobblewick
