#include "model/Citation.h"

#include <QTextBoundaryFinder>

namespace cobblewick {

QString Citation::id() const
{
    // Count user-perceived characters, so a letter with its combining mark is one.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, snippet);
    qsizetype end = 0;
    for (int count = 0; count < 8; ++count) {
        const qsizetype next = graphemes.toNextBoundary();
        if (next < 0)
            break;
        end = next;
    }
    return sourceType + sourceId + snippet.first(end);
}

} // namespace cobblewick
