/*
 * Helpers that keep backend and user text from being read as rich text or mnemonics, and that put
 * it on one line.
 */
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
    // Text that Qt would not take as rich text is returned unchanged; anything else is escaped
    // into HTML that shows it literally.
    if (!Qt::mightBeRichText(text))
        return text;
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

bool PlainText::isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case 0x0085: // next line
    case QChar::LineSeparator:
    case QChar::ParagraphSeparator:
        return true;
    default:
        return false;
    }
}

QString PlainText::oneLine(QString text)
{
    // CR LF is folded first, so the pair becomes one space rather than two.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    for (QChar &c : text) {
        // C1 controls too: Qt's elision reads U+009C as a separator of length variants.
        if (c == u'\t' || isLineBreak(c) || (c.unicode() >= 0x80 && c.unicode() <= 0x9f))
            c = u' ';
    }
    return text;
}

QString PlainText::mnemonicSafe(QString text)
{
    return oneLine(std::move(text)).replace(u'&', QLatin1String("&&"));
}

QString PlainText::alert(const QString &text)
{
    if (text.size() <= alertLimit)
        return text;
    // Never split a surrogate pair at the cut.
    qsizetype cut = alertLimit;
    // With the limit of 1000, a high surrogate at index 999 is dropped too, which gives 999
    // characters plus "…".
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + QChar(0x2026);
}

} // namespace cobblewick
