/*
 * Shows stored notes read-only in the selectable view, applying the font and spacing on each new
 * text.
 */
#include "RawNotesText.h"

#include "style/AppStyle.h"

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
    // The same text is skipped only when the document already holds something; an empty document
    // is always filled.
    if (text == m_text && !document()->isEmpty())
        return;
    m_text = text;
    setSpacedText(text, AppStyle::font(16), 5);
}

} // namespace cobblewick
