#include "EditorText.h"

#include <QTextDocument>

namespace cobblewick {

QString EditorText::lineBreakOf(const QString &text)
{
    const qsizetype cr = text.indexOf(QLatin1Char('\r'));
    const qsizetype lf = text.indexOf(QLatin1Char('\n'));
    if (cr < 0 || (lf >= 0 && lf < cr))
        return QStringLiteral("\n");
    return lf == cr + 1 ? QStringLiteral("\r\n") : QStringLiteral("\r");
}

QString EditorText::of(const QTextDocument &document, const QString &lineBreak)
{
    return document.toRawText().replace(QChar::ParagraphSeparator, lineBreak);
}

} // namespace cobblewick
