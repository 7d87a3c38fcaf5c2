#include "PlainNoteTextEditor.h"

#include "style/AppStyle.h"

#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>

namespace cobblewick {

PlainNoteTextEditor::PlainNoteTextEditor(Metrics metrics, QWidget *parent)
    : QTextEdit(parent)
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
    connect(this, &QTextEdit::textChanged, this, [this] {
        m_value = toPlainText();
        emit textEdited(m_value);
    });
}

void PlainNoteTextEditor::setText(const QString &text)
{
    if (text == m_value)
        return;
    m_value = text;
    if (toPlainText() == text)
        return;
    const QSignalBlocker blocker(this);
    // A replacement is not an edit the user can undo into.
    document()->setUndoRedoEnabled(false);
    setPlainText(text);
    applyLook();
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
    // Every block, and the typing attributes for what comes next.
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    all.mergeBlockFormat(block);
    all.mergeCharFormat(chars);
    QTextCursor typing = textCursor();
    typing.mergeBlockFormat(block);
    setTextCursor(typing);
    setCurrentCharFormat(chars);
}

} // namespace cobblewick
