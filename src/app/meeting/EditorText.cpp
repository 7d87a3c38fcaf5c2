#include "EditorText.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace cobblewick {

namespace {

// The block format property that holds the break before a paragraph, where it is not the
// text's first kind.
constexpr int breakBefore = QTextFormat::UserProperty + 1;

// The length of the line break at `at` in `text` (0 for none), split as the document splits
// plain text into paragraphs.
qsizetype breakAt(const QString &text, qsizetype at)
{
    switch (text.at(at).unicode()) {
    case u'\r':
        return at + 1 < text.size() && text.at(at + 1) == u'\n' ? 2 : 1;
    case u'\n':
    case QChar::ParagraphSeparator:
    case 0xfdd0: // the document's frame marks
    case 0xfdd1:
        return 1;
    default:
        return 0;
    }
}

} // namespace

QString EditorText::lineBreakOf(const QString &text)
{
    const qsizetype cr = text.indexOf(QLatin1Char('\r'));
    const qsizetype lf = text.indexOf(QLatin1Char('\n'));
    if (cr < 0 || (lf >= 0 && lf < cr))
        return QStringLiteral("\n");
    return lf == cr + 1 ? QStringLiteral("\r\n") : QStringLiteral("\r");
}

void EditorText::keepLineBreaks(QTextDocument &document, const QString &text)
{
    const QString usual = lineBreakOf(text);
    // Marking is part of taking the text, not an edit the coach can undo.
    const bool undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    QTextBlock block = document.begin();
    for (qsizetype at = 0; at < text.size() && block.isValid(); ++at) {
        const qsizetype length = breakAt(text, at);
        if (length == 0)
            continue;
        block = block.next();
        const QString written = text.mid(at, length);
        at += length - 1;
        if (written == usual || !block.isValid())
            continue;
        QTextBlockFormat mark;
        mark.setProperty(breakBefore, written);
        cursor.setPosition(block.position());
        cursor.mergeBlockFormat(mark);
    }
    cursor.endEditBlock();
    document.setUndoRedoEnabled(undo);
}

void EditorText::breakLine(QTextCursor &cursor)
{
    QTextBlockFormat format = cursor.blockFormat();
    format.clearProperty(breakBefore);
    cursor.insertBlock(format);
}

QString EditorText::of(const QTextDocument &document, const QString &lineBreak)
{
    QString text;
    text.reserve(document.characterCount());
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block != document.begin()) {
            const QVariant mark = block.blockFormat().property(breakBefore);
            text += mark.isValid() ? mark.toString() : lineBreak;
        }
        text += block.text();
    }
    return text;
}

bool EditorText::marked(const QTextDocument &document)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().hasProperty(breakBefore))
            return true;
    }
    return false;
}

} // namespace cobblewick
