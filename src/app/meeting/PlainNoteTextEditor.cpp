#include "PlainNoteTextEditor.h"

#include "meeting/EditorText.h"
#include "style/AppStyle.h"

#include <QEvent>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>
#include <utility>

namespace cobblewick {

PlainNoteTextEditor::PlainNoteTextEditor(Metrics metrics, QWidget *parent)
    : PasteSafe(parent)
    , m_metrics(metrics)
{
    setObjectName(QStringLiteral("plainNoteTextEditor"));
    setAcceptRichText(false);
    setUndoRedoEnabled(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setTabChangesFocus(false);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    document()->setDocumentMargin(0);
    applyLook();
    m_witness = QTextCursor(document());
    connect(document(), &QTextDocument::contentsChange, this, &PlainNoteTextEditor::followBlankness);
    connect(document(), &QTextDocument::contentsChange, this, &PlainNoteTextEditor::followText);
    connect(this, &QTextEdit::textChanged, this, [this] {
        m_editedSince = true;
        emit edited();
    });
}

QString PlainNoteTextEditor::text() const
{
    m_value = current();
    m_editedSince = false;
    return m_value;
}

void PlainNoteTextEditor::followText(int position, int /*removed*/, int added)
{
    // Qt may report more than changed (the whole document for a new text or a look), never less;
    // it leaves unreported only a change made while it reports one, and none is made here.
    m_changedFrom = std::min(m_changedFrom, position);
    m_unchangedTail = std::min(m_unchangedTail, std::max(document()->characterCount() - position - added, 0));
}

const QString &PlainNoteTextEditor::current() const
{
    if (m_changedFrom == unchanged)
        return m_text;
    const QTextDocument &document = *this->document();
    const int from = std::exchange(m_changedFrom, unchanged);
    const int unchangedTail = std::exchange(m_unchangedTail, unchanged);
    // The document's last position is the end of its last paragraph: no text follows it.
    const int end = document.characterCount() - 1;
    const int to = std::min(document.characterCount() - unchangedTail, end);
    // Each paragraph break but the marked ones is written as m_lineBreak: the text's offset of a
    // position follows from the paragraphs before it.
    const qsizetype stretch = m_lineBreak.size() - 1;
    const auto offset = [&](int position) {
        return position + qsizetype(document.findBlock(position).blockNumber()) * stretch;
    };
    const qsizetype length = end + qsizetype(document.blockCount() - 1) * stretch;
    const auto whole = [&]() -> const QString & { return m_text = EditorText::of(document, m_lineBreak); };
    if (m_marked || from > to)
        return whole();
    const qsizetype head = offset(from);
    const qsizetype tail = length - offset(to);
    QTextCursor changed(this->document());
    changed.setPosition(from);
    changed.setPosition(to, QTextCursor::KeepAnchor);
    // Its paragraph breaks read as U+2029, which a paragraph's own text never holds.
    const QString middle = changed.selectedText().replace(QChar::ParagraphSeparator, m_lineBreak);
    if (head + tail > m_text.size() || head + middle.size() + tail != length)
        return whole();
    QString text;
    text.reserve(length);
    text.append(QStringView(m_text).first(head)).append(middle).append(QStringView(m_text).last(tail));
    m_text = std::move(text);
    return m_text;
}

void PlainNoteTextEditor::followBlankness(int position, int /*removed*/, int added)
{
    if (m_witnessed) {
        const QChar at = document()->characterAt(m_witness.position());
        if (!at.isNull() && !at.isSpace())
            return;
    }
    // Only the added text can end blank notes. The witness gone (removed), the notes are
    // searched once; notes of empty lines alone, or their empty lines, are passed over unread.
    const bool wasBlank = !m_witnessed;
    int found = nonSpaceIn(position, position + added);
    if (found < 0 && !wasBlank && document()->characterCount() > document()->blockCount())
        found = nonSpaceIn(0, document()->characterCount());
    // The cursor is moved, never made or dropped here: the document walks its cursors after
    // this signal, and one it lost meanwhile would be read freed.
    m_witnessed = found >= 0;
    if (m_witnessed)
        m_witness.setPosition(found);
}

int PlainNoteTextEditor::nonSpaceIn(int from, int to) const
{
    for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() < to;
         block = block.next()) {
        if (block.length() <= 1)
            continue;
        const QString line = block.text();
        const int end = std::min(to - block.position(), int(line.size()));
        for (int i = std::max(from - block.position(), 0); i < end; ++i) {
            if (!line[i].isSpace())
                return block.position() + i;
        }
    }
    return -1;
}

void PlainNoteTextEditor::setText(const QString &text)
{
    if (!m_editedSince && text == m_value)
        return;
    m_value = text;
    m_editedSince = false;
    const QString before = current();
    // Shown already: the document's marks write it so with the breaks they were made for.
    if (before == text)
        return;
    m_lineBreak = EditorText::lineBreakOf(text);
    const QSignalBlocker blocker(this);
    // Positions, not the cursor: the document's cursors all go to its start with its text.
    const int anchor = textCursor().anchor();
    const int position = textCursor().position();
    // The caret follows in the document's positions, where a break is one, whatever its kind.
    const QString shownBefore = toPlainText();
    // A replacement is not an edit the user can undo into.
    document()->setUndoRedoEnabled(false);
    setPlainText(text);
    EditorText::keepLineBreaks(*document(), text);
    applyLook();
    // The caret and the selection stay by the words they were at, so typing goes on there:
    // the text changed elsewhere (another window of the same note) only in its middle.
    const QString after = EditorText::of(*document(), m_lineBreak);
    m_text = after;
    m_changedFrom = m_unchangedTail = unchanged;
    m_marked = EditorText::marked(*document());
    const QString shownAfter = toPlainText();
    const qsizetype shorter = std::min(shownBefore.size(), shownAfter.size());
    qsizetype head = 0;
    while (head < shorter && shownBefore[head] == shownAfter[head])
        ++head;
    qsizetype tail = 0;
    while (tail < shorter - head
           && shownBefore[shownBefore.size() - 1 - tail] == shownAfter[shownAfter.size() - 1 - tail])
        ++tail;
    const auto follow = [&](int position) {
        if (position <= head)
            return position;
        if (position >= shownBefore.size() - tail)
            return int(position + shownAfter.size() - shownBefore.size());
        return int(shownAfter.size() - tail);
    };
    QTextCursor kept(document());
    kept.setPosition(follow(anchor));
    kept.setPosition(follow(position), QTextCursor::KeepAnchor);
    setTextCursor(kept);
    // Qt's layout, still going through the new text in steps when the look's edits come,
    // stops where it was and leaves the rest of a long note unlaid: not shown, and out of
    // the scroll range. The page size set anew lays it out from the start.
    document()->setPageSize(document()->pageSize());
    document()->setUndoRedoEnabled(true);
}

void PlainNoteTextEditor::applyLook()
{
    const QFont font = AppStyle::font(m_metrics.fontPixelSize);
    document()->setDefaultFont(font);
    QTextBlockFormat block;
    block.setLineHeight(m_metrics.lineSpacing, QTextBlockFormat::LineDistanceHeight);
    block.setBottomMargin(m_metrics.paragraphSpacing);
    // No colour of its own: the palette's text colour follows light and dark.
    QTextCharFormat chars;
    chars.setFont(font, QTextCharFormat::FontPropertiesAll);
    // The text takes the font from the document's default; every block takes the spacing,
    // in one edit so that the layout takes it once rather than block by block. Typing takes
    // both from the attributes below.
    QTextCursor all(document());
    all.beginEditBlock();
    all.select(QTextCursor::Document);
    all.mergeBlockFormat(block);
    all.endEditBlock();
    QTextCursor typing = textCursor();
    typing.mergeBlockFormat(block);
    setTextCursor(typing);
    setCurrentCharFormat(chars);
}

void PlainNoteTextEditor::keyPressEvent(QKeyEvent *event)
{
    // Qt's editor takes Return on an empty line whose block has a format of its own, as every
    // line of the notes has, for "back to the default format": it drops the line's spacing
    // and adds no line. Here every Return adds a line in the notes' look; so does Shift+Return,
    // whose line separator would reach the stored notes as U+2028 rather than a line break.
    if ((event->matches(QKeySequence::InsertParagraphSeparator) || event->matches(QKeySequence::InsertLineSeparator))
        && !isReadOnly()) {
        QTextCursor cursor = textCursor();
        EditorText::breakLine(cursor);
        setTextCursor(cursor);
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void PlainNoteTextEditor::changeEvent(QEvent *event)
{
    QTextEdit::changeEvent(event);
    // The document takes the widget's font as its default on a font change; the notes keep theirs.
    if (event->type() == QEvent::FontChange)
        document()->setDefaultFont(AppStyle::font(m_metrics.fontPixelSize));
}

} // namespace cobblewick
