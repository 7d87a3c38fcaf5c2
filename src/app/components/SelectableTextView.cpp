#include "SelectableTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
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
    // The font as the document's default rather than a format over every character, and
    // the line gap set over the whole document in one edit after the plain text: a cursor
    // inserting formatted text lays the document out to its end, which a long note feels.
    m_spacedFont = font;
    document()->setDefaultFont(font);
    document()->setPlainText(text);
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    QTextBlockFormat block;
    block.setLineHeight(lineGap, QTextBlockFormat::LineDistanceHeight);
    cursor.setBlockFormat(block);
    cursor.endEditBlock();
}

void SelectableTextView::changeEvent(QEvent *event)
{
    QTextEdit::changeEvent(event);
    // The document takes the widget's font as its default without telling of a change;
    // spaced text keeps its own.
    if (event->type() == QEvent::FontChange) {
        if (m_spacedFont)
            document()->setDefaultFont(*m_spacedFont);
        invalidateMeasure();
    }
}

void SelectableTextView::invalidateMeasure()
{
    const bool scrolls = document()->characterCount() > longText;
    if (scrolls != m_scrollsItself) {
        m_scrollsItself = scrolls;
        setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    }
    m_measure.reset();
    m_heights.clear();
    m_measuredWidths.clear();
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

int SelectableTextView::keep(int width, qreal height) const
{
    if (m_heights.size() >= keptWidths) {
        m_heights.clear();
        m_measuredWidths.clear();
    }
    const int rounded = int(std::ceil(height));
    m_heights.insert(width, rounded);
    m_measuredWidths.append(width);
    return rounded;
}

int SelectableTextView::heightForWidth(int width) const
{
    if (m_scrollsItself)
        return -1;
    if (const auto kept = m_heights.constFind(width); kept != m_heights.constEnd())
        return *kept;
    measure()->setTextWidth(std::max(1, width));
    return keep(width, measure()->size().height());
}

QSize SelectableTextView::sizeHint() const
{
    if (m_scrollsItself)
        return QTextEdit::sizeHint();
    if (m_idealWidth < 0) {
        measure()->setTextWidth(unwrappedWidth);
        m_idealWidth = int(std::ceil(measure()->idealWidth())) + 1;
        // Nothing wraps at the ideal width either: the height is the unwrapped one.
        keep(m_idealWidth, measure()->size().height());
    }
    return {m_idealWidth, heightForWidth(m_idealWidth)};
}

QSize SelectableTextView::minimumSizeHint() const { return {0, 0}; }

} // namespace cobblewick
