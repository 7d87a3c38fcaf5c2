#include "RawNotesText.h"

#include "style/AppStyle.h"

#include <QTextCursor>
#include <QTextDocument>

namespace cobblewick {

RawNotesText::RawNotesText(QWidget *parent)
    : SelectableTextView(parent)
{
    setObjectName(QStringLiteral("rawNotesText"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void RawNotesText::setText(const QString &text)
{
    if (text == m_text && !document()->isEmpty())
        return;
    m_text = text;
    document()->clear();
    QTextCursor cursor(document());
    QTextBlockFormat block;
    block.setLineHeight(5, QTextBlockFormat::LineDistanceHeight);
    cursor.setBlockFormat(block);
    QTextCharFormat chars;
    chars.setFont(AppStyle::font(16), QTextCharFormat::FontPropertiesAll);
    cursor.setBlockCharFormat(chars);
    cursor.insertText(text, chars);
}

} // namespace cobblewick
