/*
 * Shows selectable text with a line gap and a toned colour. setText passes the text, the
 * application font at the given pixel size and the gap to the base view. applyTone recolours the
 * text whenever the palette or the parent changes.
 */
#include "SpacedTextView.h"

#include "style/AppStyle.h"

#include <QApplication>
#include <QEvent>

namespace cobblewick {

SpacedTextView::SpacedTextView(int fontPixelSize, int lineGap, qreal opacity, QWidget *parent)
    : SelectableTextView(parent)
    , m_fontPixelSize(fontPixelSize)
    , m_lineGap(lineGap)
    , m_opacity(opacity)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    applyTone();
}

void SpacedTextView::setText(const QString &text)
{
    // m_shown starts false, so the first call always lays the text out, even an empty one. After
    // that, only a different text does.
    if (m_shown && text == m_text)
        return;
    m_shown = true;
    m_text = text;
    setSpacedText(text, AppStyle::font(m_fontPixelSize), m_lineGap);
}

void SpacedTextView::changeEvent(QEvent *event)
{
    SelectableTextView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
        applyTone();
}

void SpacedTextView::applyTone()
{
    // At full opacity the inherited colour is kept as it is. m_toning stops the palette change
    // made below from starting this again.
    if (m_opacity >= 1.0 || m_toning)
        return;
    // Our own palette change comes back here; the colour is the inherited text's.
    m_toning = true;
    const QPalette inherited = parentWidget() ? parentWidget()->palette() : QApplication::palette();
    QPalette own = palette();
    own.setColor(QPalette::Text, AppStyle::primary(inherited, m_opacity));
    setPalette(own);
    m_toning = false;
}

} // namespace cobblewick
