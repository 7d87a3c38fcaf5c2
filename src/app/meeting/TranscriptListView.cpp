/*
 * Turns a list view into a chat transcript whose bubbles TranscriptBubbleDelegate draws, with text
 * selection inside one bubble and a reading place that survives relayouts. Presses, drags and
 * double clicks set an anchor and a cursor within one row's shown text through select(), which
 * passes the ordered range to the delegate. Copy, the desktop selection offer and the context menu
 * all read that range back through selectedText(). Each scroll records the rows at the top of the
 * viewport, and each doItemsLayout() puts the first surviving one back at its edge, or jumps to
 * the end while following it.
 */
#include "TranscriptListView.h"

#include "meeting/TranscriptBubbleDelegate.h"
#include "meeting/TranscriptChatModel.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>

namespace cobblewick {

namespace {

bool isWordCharacter(QChar c)
{
    // Straight and typographic apostrophes and underscores count as word characters, so a double
    // click on "don't" takes the whole word instead of stopping at the apostrophe.
    return c.isLetterOrNumber() || c == u'\'' || c == u'\u2019' || c == u'_';
}

QString rowText(const QModelIndex &row)
{
    return row.data(Qt::DisplayRole).toString();
}

} // namespace

TranscriptListView::TranscriptListView(QWidget *parent)
    : QListView(parent)
    , m_delegate(new TranscriptBubbleDelegate(this))
{
    // Half a row gap comes off the padding: with listPadding 12 and rowGap 8, the margin above and
    // below is 8 pixels.
    const int pad = TranscriptBubbleDelegate::listPadding - TranscriptBubbleDelegate::rowGap / 2;
    setViewportMargins(0, pad, 0, pad);
    setItemDelegate(m_delegate);
    setFrameShape(QFrame::NoFrame);
    // The view's own item selection is off; text selection lives in m_selectedRow, m_anchor and
    // m_cursor instead.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Focus on a click, for the copy keys; no focus by Tab.
    setFocusPolicy(Qt::ClickFocus);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(false);
    setResizeMode(QListView::Adjust);
    // Every change lays the whole list out at once: heights come from the delegate's
    // cache, and a complete layout is what lets the reader's place be put back.
    setLayoutMode(QListView::SinglePass);
    // Tracking lets mouseMoveEvent switch between the I-beam and the arrow while no button is
    // held.
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    // A scroll by the reader records the place again; during doItemsLayout the flag stops the
    // layout's passing values and restorePlace's own scrolling from overwriting the place being
    // restored.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!m_layingOut)
            rememberPlace();
    });
}

QString TranscriptListView::selectedText() const
{
    if (!m_selectedRow.isValid())
        return {};
    // The ends are ordered so a backward drag works: anchor 10 and cursor 4 give mid(4, 6).
    const int start = std::min(m_anchor, m_cursor);
    const int end = std::max(m_anchor, m_cursor);
    // Offsets index the delegate's shown text, not the raw display text; line separators become
    // "\n" for the clipboard.
    return TranscriptBubbleDelegate::shownText(rowText(m_selectedRow))
        .mid(start, end - start)
        .replace(QChar(QChar::LineSeparator), u'\n');
}

void TranscriptListView::copy() const
{
    const QString text = selectedText();
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

void TranscriptListView::offerSelection() const
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    const QString text = selectedText();
    // This only happens where the platform has a selection clipboard; elsewhere nothing is
    // offered.
    if (!text.isEmpty() && clipboard->supportsSelection())
        clipboard->setText(text, QClipboard::Selection);
}

void TranscriptListView::selectText(const QModelIndex &row)
{
    select(row, 0, int(TranscriptBubbleDelegate::shownText(rowText(row)).size()));
    offerSelection();
}

QMenu *TranscriptListView::contextMenu(const QPoint &pos, QWidget *parent)
{
    // The index is persistent, so the Select All action still points at the right row, or at none,
    // if rows change while the menu is open.
    const QPersistentModelIndex row = bubbleAt(pos);
    if (!row.isValid())
        return nullptr;
    auto *menu = new QMenu(parent);
    QAction *copyAction = menu->addAction(QStringLiteral("Copy"));
    copyAction->setObjectName(QStringLiteral("transcriptCopyAction"));
    copyAction->setShortcut(QKeySequence::Copy);
    // A right press keeps the selection, so right-clicking the selected bubble can copy it; Copy
    // stays disabled on any other bubble and on an empty caret.
    copyAction->setEnabled(row == m_selectedRow && m_anchor != m_cursor);
    connect(copyAction, &QAction::triggered, this, &TranscriptListView::copy);
    QAction *all = menu->addAction(QStringLiteral("Select All"));
    all->setObjectName(QStringLiteral("transcriptSelectAllAction"));
    all->setShortcut(QKeySequence::SelectAll);
    connect(all, &QAction::triggered, this, [this, row] {
        if (row.isValid())
            selectText(row);
    });
    return menu;
}

QModelIndex TranscriptListView::bubbleAt(const QPoint &pos) const
{
    const QModelIndex row = indexAt(pos);
    if (!row.isValid())
        return {};
    // A row's rectangle spans the full width, so only points inside the drawn bubble count; a
    // click beside a bubble clears the selection.
    const QRect bubble = TranscriptBubbleDelegate::bubbleRect(visualRect(row), rowText(row),
                                                              row.data(TranscriptChatModel::IsCoachRole).toBool());
    return bubble.contains(pos) ? row : QModelIndex();
}

int TranscriptListView::textPosition(const QModelIndex &row, const QPoint &pos) const
{
    return TranscriptBubbleDelegate::textPosition(visualRect(row), rowText(row),
                                                  row.data(TranscriptChatModel::IsCoachRole).toBool(), pos);
}

void TranscriptListView::select(const QModelIndex &row, int anchor, int cursor)
{
    m_selectedRow = row;
    m_anchor = anchor;
    m_cursor = cursor;
    // The delegate gets ordered bounds, while the view keeps the anchor and cursor unordered so a
    // drag can keep extending from the anchor.
    m_delegate->setSelection(row, std::min(anchor, cursor), std::max(anchor, cursor));
    viewport()->update();
}

void TranscriptListView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return; // a right press keeps the selection for the context menu
    const QModelIndex row = bubbleAt(event->position().toPoint());
    // A left press away from every bubble clears the selection.
    if (!row.isValid()) {
        select({}, 0, 0);
        return;
    }
    // A press places an empty caret and starts a drag from it.
    const int at = textPosition(row, event->position().toPoint());
    select(row, at, at);
    m_dragging = true;
}

void TranscriptListView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    // During a drag the anchor stays fixed and the cursor follows the mouse, even outside the
    // bubble, with the position mapped within the selected row.
    if (m_dragging && m_selectedRow.isValid()) {
        select(m_selectedRow, m_anchor, textPosition(m_selectedRow, pos));
        return;
    }
    const Qt::CursorShape shape = bubbleAt(pos).isValid() ? Qt::IBeamCursor : Qt::ArrowCursor;
    if (viewport()->cursor().shape() != shape)
        viewport()->setCursor(shape);
}

void TranscriptListView::mouseReleaseEvent(QMouseEvent *event)
{
    // The selection is offered to middle-click paste only once, on release, with its final extent.
    if (event->button() != Qt::LeftButton || !m_dragging)
        return;
    m_dragging = false;
    offerSelection();
}

void TranscriptListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex row = event->button() == Qt::LeftButton ? bubbleAt(event->position().toPoint()) : QModelIndex();
    if (!row.isValid())
        return;
    const QString text = TranscriptBubbleDelegate::shownText(rowText(row));
    int start = textPosition(row, event->position().toPoint());
    int end = start;
    while (start > 0 && isWordCharacter(text.at(start - 1)))
        --start;
    while (end < text.size() && isWordCharacter(text.at(end)))
        ++end;
    select(row, start, end);
    // This ends the drag that the double click's first press started.
    m_dragging = false;
    offerSelection();
}

void TranscriptListView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        copy();
    } else if (event->matches(QKeySequence::SelectAll)) {
        if (m_selectedRow.isValid())
            selectText(m_selectedRow);
    } else {
        // Nothing else here is for the keyboard: Escape and the like go to the panel.
        event->ignore();
        return;
    }
    event->accept();
}

void TranscriptListView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = contextMenu(event->pos(), this);
    if (!menu)
        return;
    // The menu deletes itself once closed, and popup() returns without blocking.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void TranscriptListView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                     const QList<int> &roles)
{
    QListView::dataChanged(topLeft, bottomRight, roles);
    // A selection stays within a text that shrank.
    if (m_selectedRow.isValid() && m_selectedRow.row() >= topLeft.row() && m_selectedRow.row() <= bottomRight.row()) {
        const int size = int(TranscriptBubbleDelegate::shownText(rowText(m_selectedRow)).size());
        // Both ends are clamped: if a text shrinks from 20 to 12 characters with anchor 5 and
        // cursor 18, the selection becomes 5 to 12.
        select(m_selectedRow, std::min(m_anchor, size), std::min(m_cursor, size));
    }
}

void TranscriptListView::doItemsLayout()
{
    // The flag spans the base layout and the restore so their scrolling is not recorded; the place
    // is then recorded from the final result.
    m_layingOut = true;
    QListView::doItemsLayout();
    restorePlace();
    m_layingOut = false;
    rememberPlace();
}

void TranscriptListView::setFollowsEnd(bool follows)
{
    m_followsEnd = follows;
}

void TranscriptListView::rememberPlace()
{
    // When the rows fit, both the value and the maximum are 0, so the reader counts as at the end.
    m_atEnd = verticalScrollBar()->value() >= verticalScrollBar()->maximum();
    m_place.clear();
    const int height = viewport()->height();
    // The walk starts from the row at the top-left and stops at the first row starting below the
    // viewport; a partly scrolled-off first row records a negative top.
    for (QModelIndex row = indexAt(QPoint(0, 0)); row.isValid(); row = row.siblingAtRow(row.row() + 1)) {
        const int top = visualRect(row).top();
        if (top >= height)
            break;
        m_place.append({QPersistentModelIndex(row), top});
    }
}

void TranscriptListView::restorePlace()
{
    // Following the end takes precedence over the recorded place.
    if (m_followsEnd && m_atEnd) {
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
        return;
    }
    // Rows removed since the record have invalid persistent indices and are skipped; the first
    // survivor is scrolled by how far it moved, so a row recorded at -10 that now lies at 40
    // raises the scroll value by 50.
    for (const auto &[row, top] : std::as_const(m_place)) {
        if (!row.isValid())
            continue;
        const QRect rect = visualRect(row);
        // A surviving row without a valid rectangle ends the search without any scrolling.
        if (rect.isValid())
            verticalScrollBar()->setValue(verticalScrollBar()->value() + rect.top() - top);
        return;
    }
}

} // namespace cobblewick
