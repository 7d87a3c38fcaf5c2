/*
 * Implements a plain-text title editor that sizes itself to one or two visual lines, turns Return
 * into a submit and pasted line breaks into spaces, and, while unfocused, paints an overflowing
 * title itself as the two wrapped lines that LineLimitedLabel gives. Every document change, typed
 * or pasted, updates m_value and emits textEdited. setText() replaces the document with signals
 * blocked, so values handed in are not echoed back as edits. fit() resizes the field at
 * construction, on resize, on each layout size change and after each setText().
 */
#include "NoteTitleField.h"

#include "meeting/EditorText.h"
#include "meeting/VisualLines.h"
#include "style/AppStyle.h"
#include "style/LineLimitedLabel.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>

namespace cobblewick {

namespace {
constexpr int maxLines = 2;
}

NoteTitleField::NoteTitleField(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("noteTitleField"));
    setPlaceholderText(QStringLiteral("New note"));
    setFont(AppStyle::font(38, QFont::DemiBold));
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setBackgroundVisible(false);
    viewport()->setAutoFillBackground(false);
    setTabChangesFocus(true);
    document()->setDocumentMargin(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // m_value follows each edit, so a later setText() with that same value returns early instead
    // of resetting the document and cursor.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        m_value = text();
        emit textEdited(m_value);
    });
    // The layout's size changes as wrapping changes, so the height follows typing without a
    // resize.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this, &NoteTitleField::fit);
    fit();
}

void NoteTitleField::setText(const QString &text)
{
    if (text == m_value)
        return;
    m_value = text;
    // The document may already hold this text: replacing it would move the cursor and, as
    // setPlainText does, clear the undo history.
    if (this->text() == text)
        return;
    // Taken before the document is replaced, so text() reads back with the same kind of line
    // breaks as the text handed in.
    m_lineBreak = EditorText::lineBreakOf(text);
    // Without the blocker, textChanged would report the screen's own value to it as a coach's
    // edit.
    const QSignalBlocker blocker(this);
    setPlainText(text);
    EditorText::keepLineBreaks(*document(), text);
    moveCursor(QTextCursor::End);
    // At rest the start shows; a click then lands where it is drawn.
    if (!hasFocus())
        verticalScrollBar()->setValue(0);
    fit();
}

QString NoteTitleField::text() const
{
    return EditorText::of(*document(), m_lineBreak);
}

QString NoteTitleField::restingText() const
{
    return overflows() ? restingLines().join(QLatin1Char('\n')) : toPlainText();
}

void NoteTitleField::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit submitted();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void NoteTitleField::focusInEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusInEvent(event);
    viewport()->update();
    emit focusChanged(true);
}

void NoteTitleField::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    verticalScrollBar()->setValue(0);
    viewport()->update();
    emit focusChanged(false);
}

void NoteTitleField::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    fit();
}

void NoteTitleField::paintEvent(QPaintEvent *event)
{
    // Only an unfocused, overflowing title is drawn by hand; otherwise the editor paints its
    // document.
    if (hasFocus() || !overflows()) {
        QPlainTextEdit::paintEvent(event);
        return;
    }
    QPainter painter(viewport());
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::Text));
    const QFontMetrics metrics(font());
    int baseline = metrics.ascent();
    for (const QString &line : restingLines()) {
        painter.drawText(QPoint(0, baseline), line);
        baseline += metrics.lineSpacing();
    }
}

void NoteTitleField::insertFromMimeData(const QMimeData *source)
{
    // A title is one paragraph: pasted line breaks become spaces.
    QString text = source->text();
    // Each character is replaced on its own, so "a\r\nb" becomes "a  b" with two spaces.
    text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    insertPlainText(text);
}

void NoteTitleField::fit()
{
    // An empty document still takes one line; three wrapped lines clamp to two, giving 2 ×
    // lineSpacing + 6 pixels.
    const int lines = std::clamp(visualLines(document()), 1, maxLines);
    setFixedHeight(lines * QFontMetrics(font()).lineSpacing() + 6);
}

bool NoteTitleField::overflows() const
{
    return visualLines(document()) > maxLines;
}

QStringList NoteTitleField::restingLines() const
{
    // The document's breaks as forced line breaks, wrapped as the field wraps.
    const QString shown = toPlainText().replace(QLatin1Char('\n'), QChar::LineSeparator);
    return LineLimitedLabel::lines(shown, font(), viewport()->width(), maxLines, wordWrapMode());
}

} // namespace cobblewick
