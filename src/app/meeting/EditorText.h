#pragma once

#include <QString>

class QTextCursor;
class QTextDocument;

namespace cobblewick {

// A plain-text editor's text as it was handed in. A document turns CR LF, a lone CR, "\n"
// and U+2029 alike into paragraph breaks, and its plain text reads U+2028 back as "\n" and
// U+00A0 as a space: a stored text read back so would change in places the coach never
// touched. Its raw text keeps those; each paragraph break is written as the text handed in
// wrote it, and a break the coach adds as the text's first kind.
struct EditorText {
    // "\r\n", "\r" or "\n": the first kind of line break the text uses, "\n" when none.
    static QString lineBreakOf(const QString &text);
    // Marks, in a document that has just taken `text` as its plain text, each paragraph after
    // a break other than `lineBreakOf(text)` with that break. The marks are the paragraphs'
    // own: they go with a break the coach deletes, and come back with its undo.
    static void keepLineBreaks(QTextDocument &document, const QString &text);
    // Breaks the line at the cursor, as the coach does with Return: the new break is unmarked.
    static void breakLine(QTextCursor &cursor);
    static QString of(const QTextDocument &document, const QString &lineBreak);
    // Whether a paragraph of the document carries a mark: then only of() reads its text.
    static bool marked(const QTextDocument &document);
};

} // namespace cobblewick
