#include "PlainText.h"

#include <QLabel>
#include <QTextDocument>

namespace cobblewick {

void PlainText::setLabel(QLabel *label, const QString &text)
{
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
}

QString PlainText::toolTip(const QString &text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

QString PlainText::mnemonicSafe(QString text) { return text.replace(u'&', QLatin1String("&&")); }

QString PlainText::alert(const QString &text)
{
    if (text.size() <= alertLimit)
        return text;
    // Never split a surrogate pair at the cut.
    qsizetype cut = alertLimit;
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + QChar(0x2026);
}

} // namespace cobblewick
