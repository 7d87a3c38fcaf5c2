#pragma once

#include <QString>

class QTextDocument;

namespace cobblewick {

// A plain-text editor's text as it was handed in. A document turns CR LF, a lone CR and
// "\n" alike into paragraph breaks, and its plain text reads U+2028 back as "\n" and
// U+00A0 as a space: a stored text read back so would change in places the coach never
// touched. Its raw text keeps those; paragraph breaks are written as the text handed in
// wrote its line breaks.
struct EditorText {
    // "\r\n", "\r" or "\n": the first kind of line break the text uses, "\n" when none.
    static QString lineBreakOf(const QString &text);
    static QString of(const QTextDocument &document, const QString &lineBreak);
};

} // namespace cobblewick
