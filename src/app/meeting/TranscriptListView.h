#pragma once

#include <QListView>
#include <QPersistentModelIndex>

class QMenu;

namespace cobblewick {

class TranscriptBubbleDelegate;

// The list of transcript bubbles, padded above the first and below the last bubble.
//
// It keeps the reader's place: after rows come, go or change (or the width changes), the
// first row the reader saw that is still there is where it was, so the list moves only
// when the reader scrolls it, and new rows at the end wait for the reader to scroll to
// them. A list that follows its end (live captions) keeps a reader who was at its end there
// instead: its last row, growing or new, shows whole.
//
// A bubble's text is selectable: pressing on a bubble and dragging selects within it, a
// double click selects a word; the selection is copied with the keyboard's copy keys or
// the context menu, which also selects a bubble's whole text.
class TranscriptListView : public QListView {
    Q_OBJECT
public:
    explicit TranscriptListView(QWidget *parent = nullptr);

    // The selected text, line breaks as "\n"; empty without a selection.
    QString selectedText() const;
    // Puts the selected text on the clipboard; nothing without a selection.
    void copy() const;
    // Selects the whole text of `row`.
    void selectText(const QModelIndex &row);
    // The menu for a right click at `pos` (viewport coordinates): "Copy" and "Select All";
    // none away from the bubbles.
    QMenu *contextMenu(const QPoint &pos, QWidget *parent);

    void doItemsLayout() override;
    // Whether a reader at the end stays there as rows come and grow; off at first.
    void setFollowsEnd(bool follows);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles) override;

private:
    // The row whose bubble holds `pos` (viewport coordinates), or an invalid index.
    QModelIndex bubbleAt(const QPoint &pos) const;
    int textPosition(const QModelIndex &row, const QPoint &pos) const;
    void select(const QModelIndex &row, int anchor, int cursor);
    // Offers the selection to the desktop's middle-click paste.
    void offerSelection() const;
    void rememberPlace();
    void restorePlace();

    TranscriptBubbleDelegate *m_delegate;
    QPersistentModelIndex m_selectedRow;
    int m_anchor = 0;
    int m_cursor = 0;
    bool m_dragging = false;
    // The rows seen at the top of the viewport, each with its top edge; the first that is
    // still there after a layout is put back at its edge.
    QList<std::pair<QPersistentModelIndex, int>> m_place;
    bool m_followsEnd = false;
    // The reader was at the end (or the rows fit): a list that follows its end stays there.
    bool m_atEnd = true;
    bool m_layingOut = false;
};

} // namespace cobblewick
