#pragma once

#include "MarkdownBlock.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace cobblewick {

// The line-based block reader behind MarkdownView: blank lines, rules, headings,
// nested bullets and paragraphs. Inline markup is left in the block texts.
class MarkdownParser {
public:
    struct Marker {
        int level = 0;
        QString text;
        friend bool operator==(const Marker &, const Marker &) = default;
    };

    static QList<MarkdownBlock> parse(const QString &markdown);
    // A trimmed line in; the heading's level and text, or nothing.
    static std::optional<Marker> heading(QStringView trimmedLine);
    // An untrimmed line in; the bullet's level and text, or nothing.
    static std::optional<Marker> bullet(QStringView line);

    // Horizontal white space only (space, tab, Unicode space separators), never line breaks.
    static QStringView trimmed(QStringView text);

    // A block's text as Markdown that holds inline markup only: whatever would open a block
    // of a full-syntax parser at a line start (heading, quote, list item, rule, underline,
    // fence, table row, link definition) is escaped, and every line break is a hard one, so
    // the parse shows the block's own text and lines.
    static QString inlineSource(QStringView blockText);
    // True when `blockText` holds nothing inline markup or autolinks could start on: the
    // parse of inlineSource() would show the text itself, each line a line of its own.
    // False may still be plain.
    static bool isPlainInline(QStringView blockText);

    MarkdownParser() = delete;
};

} // namespace cobblewick
