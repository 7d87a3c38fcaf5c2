#include "SelectableTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QTextDocument>

#include <cmath>

namespace cobblewick {

SelectableTextView::SelectableTextView(QWidget *parent)
    : QTextEdit(parent)
{
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    documentChanged();
}

void SelectableTextView::documentChanged()
{
    document()->setDocumentMargin(0);
    connect(document(), &QTextDocument::contentsChanged, this, [this] {
        m_cachedWidth = -1;
        m_idealWidth = -1;
        updateGeometry();
    }, Qt::UniqueConnection);
    m_cachedWidth = -1;
    m_idealWidth = -1;
    updateGeometry();
}

int SelectableTextView::heightForWidth(int width) const
{
    if (width != m_cachedWidth) {
        // Measure at the asked width, then give the document back its own width.
        QTextDocument *doc = document();
        const qreal previous = doc->textWidth();
        doc->setTextWidth(std::max(1, width));
        m_cachedHeight = int(std::ceil(doc->size().height()));
        doc->setTextWidth(previous);
        m_cachedWidth = width;
    }
    return m_cachedHeight;
}

QSize SelectableTextView::sizeHint() const
{
    if (m_idealWidth < 0) {
        QTextDocument *doc = document();
        const qreal previous = doc->textWidth();
        doc->setTextWidth(-1);
        m_idealWidth = int(std::ceil(doc->idealWidth())) + 1;
        doc->setTextWidth(previous);
    }
    return {m_idealWidth, heightForWidth(m_idealWidth)};
}

QSize SelectableTextView::minimumSizeHint() const { return {0, 0}; }

} // namespace cobblewick
