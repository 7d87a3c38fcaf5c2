#pragma once

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace cobblewick {

// The lines a document shows once wrapped (a block not laid out yet counts as one).
inline int visualLines(const QTextDocument *document)
{
    int lines = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    return lines;
}

} // namespace cobblewick
