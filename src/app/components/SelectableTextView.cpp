#include "SelectableTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>
#include <memory>

namespace cobblewick {

namespace {
// Wide enough that no line of a message or note wraps.
constexpr qreal unwrappedWidth = 100000;
}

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

SelectableTextView::~SelectableTextView() = default;

void SelectableTextView::documentChanged()
{
    document()->setDocumentMargin(0);
    connect(document(), &QTextDocument::contentsChanged, this, &SelectableTextView::invalidateMeasure,
            Qt::UniqueConnection);
    invalidateMeasure();
}

void SelectableTextView::setSpacedText(const QString &text, const QFont &font, int lineGap)
{
    document()->clear();
    QTextCursor cursor(document());
    QTextBlockFormat block;
    block.setLineHeight(lineGap, QTextBlockFormat::LineDistanceHeight);
    cursor.setBlockFormat(block);
    QTextCharFormat format;
    format.setFont(font, QTextCharFormat::FontPropertiesAll);
    cursor.setBlockCharFormat(format);
    cursor.insertText(text, format);
}

void SelectableTextView::invalidateMeasure()
{
    m_measure.reset();
    m_cachedWidth = -1;
    m_idealWidth = -1;
    updateGeometry();
}

QTextDocument *SelectableTextView::measure() const
{
    // Sizes are taken on a copy: the view's own document keeps the layout of its width,
    // and a copy lays out at once at any width it is asked for.
    if (!m_measure)
        m_measure.reset(document()->clone());
    return m_measure.get();
}

int SelectableTextView::heightForWidth(int width) const
{
    if (width != m_cachedWidth) {
        measure()->setTextWidth(std::max(1, width));
        m_cachedHeight = int(std::ceil(measure()->size().height()));
        m_cachedWidth = width;
    }
    return m_cachedHeight;
}

QSize SelectableTextView::sizeHint() const
{
    if (m_idealWidth < 0) {
        measure()->setTextWidth(unwrappedWidth);
        m_idealWidth = int(std::ceil(measure()->idealWidth())) + 1;
        m_cachedWidth = -1;
    }
    return {m_idealWidth, heightForWidth(m_idealWidth)};
}

QSize SelectableTextView::minimumSizeHint() const { return {0, 0}; }

} // namespace cobblewick
